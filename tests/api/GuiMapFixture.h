/*
 * Runs a real map view over a recording engine, so tests can compare the messages its GUI layers
 * send and the events its GUIs deliver as plain values. SetUp creates the map first, because the
 * manager and then both layers are obtained from it. recordEvents ties its handlers to the shared
 * `target`, and a delegate built on the same list appends there too, so one list shows their
 * order.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/RecordingGuiManager.h"
#include "api/RecordingMapBridges.h"
#include "varmo/api/gui/GuiEventDelegate.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk::gui_tests {

using Message = doubles::LabelMessage;
using Messages = std::vector<Message>;
using Lines = std::vector<std::string>;

constexpr char kGuiView[] = "map-7";

// Leaves the last member empty; a test that cares which object travelled checks `objects` on the
// recorded message itself.
inline Message guiMessage(std::string name, std::vector<std::string> args) {
    return Message{std::move(name), std::move(args), {}};
}

inline std::string componentText(std::optional<std::string> const& name) {
    return name ? *name : "none";
}

// What a host's handler target records.
struct GuiLines {
    Lines lines;
};

// A delegate that implements only the tap.
class TapOnlyDelegate : public GuiEventDelegate {
public:
    // Keeps a reference, so the list must outlive the delegate.
    explicit TapOnlyDelegate(Lines& into) : lines_(into) {}
    void guiDidTapped(std::shared_ptr<GuiBase> const& gui, std::optional<std::string> const& componentName) override {
        lines_.push_back(gui->name() + " delegate tap " + componentText(componentName));
    }

private:
    Lines& lines_;
};

// A real map view over recording bridges; `gui` records the GUI bridge's
// messages.
class GuiMapTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so tests use the layers without
    // checking them.
    void SetUp() override {
        map = VarmoMap::create(kGuiView, platform::Rect{{0, 0}, {320, 480}}, engine);
        manager = map->getGuiManager();
        ASSERT_NE(manager, nullptr);
        sprites = manager->spriteGuiLayer();
        windows = manager->infoWindowLayer();
        ASSERT_NE(sprites, nullptr);
        ASSERT_NE(windows, nullptr);
    }

    // Adds tap, animation and move handlers that record a line each.
    void recordEvents(GuiBase& gui) {
        handles.push_back(gui.addTapEventHandler<GuiLines>(target, [](GuiLines& t, auto const& p) {
            t.lines.push_back(p.gui->name() + " handler tap " + componentText(p.guiComponentName));
        }));
        // The state is written as its number: Pause on "spinner" of GUI "p" gives "p handler
        // animation spinner 2".
        handles.push_back(gui.addAnimationEventHandler<GuiLines>(target, [](GuiLines& t, auto const& p) {
            t.lines.push_back(p.gui->name() + " handler animation " + componentText(p.guiComponentName) + " " +
                              std::to_string(static_cast<std::int64_t>(p.state)));
        }));
        handles.push_back(gui.addMoveEndEventHandler<GuiLines>(target, [](GuiLines& t, auto const& p) {
            t.lines.push_back(p.gui->name() + " handler move " + doubles::label_render::render(p.position));
        }));
    }

    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    // A reference to the engine's own pointer, so `engine` must be declared, and thereby
    // initialised, before it.
    std::shared_ptr<doubles::RecordingGuiManager>& gui = engine->gui;
    std::shared_ptr<VarmoMap> map;
    std::shared_ptr<GuiManager> manager;
    std::shared_ptr<SpriteGuiLayer> sprites;
    std::shared_ptr<InfoWindowLayer> windows;
    std::shared_ptr<GuiLines> target = std::make_shared<GuiLines>();
    std::vector<std::shared_ptr<DisposableEventHandler>> handles;
};

}  // namespace varmo::sdk::gui_tests
