// The GUI bridge on a map view built through the controller: the compass,
// scale bar and logo placed and shown (the scale bar's fading on the test
// clock), the sprite GUIs under their engine IDs with their two position
// scales, the duplicate and unknown names, the getters' frame, and a sprite
// GUI of the public layer drawn, hidden and tapped.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "bridge/GuiBridgeFixture.h"
#include "bridge/SolidHostImage.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiEventDelegate.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/gui/Compass.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/api/gui/ScaleBar.h"
#include "varmo/app/api/gui/Sprite.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/managers/GuiComponentConverter.h"
#include "varmo/bridge/managers/MapGuiManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

namespace gui = app::api::gui;
using sdk::GuiAlignment;
using sdk::HorizontalAlign;
using sdk::VerticalAlign;
using LayoutInfo = gui::LayoutInfo;

// Added to a small number, this gives a 64-bit value whose low 32 bits are that number:
// kAbove32Bits + 7 is 4294967303, and a narrowing to 32 bits leaves 7. The tests pass such values
// through the bridge and expect the small number on the engine's side.
constexpr std::int64_t kAbove32Bits = std::int64_t{1} << 32;

// A sprite GUI holding one image component named `componentId`.
std::shared_ptr<sdk::SpriteGui> spriteGui(std::string const& name, std::string const& componentId = "image") {
    // The image is set here because a GuiImage without one logs "Image is nil" and takes a
    // placeholder. A test that needs another size or colour replaces it through getChild() under
    // the component's name before adding the GUI.
    auto const gui = sdk::SpriteGui::create(name);
    auto const image = sdk::GuiImage::create(componentId);
    image->setImage(solidHostImage(8, 8, 0x20A040FFu));
    gui->addChild(image);
    return gui;
}

// Sends calls through the bridge and looks at the result in the engine's own layers. Bridge calls
// take effect when a frame runs their commands, so the tests call frame() between sending and
// checking; a check before the frame still sees the old state.
class GuiBridgeTest : public GuiBridgeFixture {
protected:
    // Virtual so that a derived suite changes the scale alone and keeps the other options. SetUp()
    // asks for the options once the object is fully constructed, so the override of the derived
    // class is the one used.
    virtual double screenScale() const { return 3.0; }

    ControllerHarness::Options harnessOptions() const override {
        ControllerHarness::Options options;
        options.defaultLevel = 30;
        options.screenScale = screenScale();
        return options;
    }

    // The casts are to references: a layer of another class throws std::bad_cast at the call
    // instead of handing a null on to the test.
    gui::SpriteLayer& sprites() const { return dynamic_cast<gui::SpriteLayer&>(*manager->getSpriteLayer()); }
    gui::SystemGuiLayer& system() const {
        return dynamic_cast<gui::SystemGuiLayer&>(*manager->getSystemGuiLayer());
    }
    // The engine sprite of an ID; null for one the layer does not hold.
    std::shared_ptr<gui::Sprite> sprite(std::string const& id) const {
        // Looked up in the layer's map, not through getSprite(), which answers an unknown ID with
        // a placeholder object. Only the map lets a test tell a missing sprite from a present one.
        auto const found = sprites().getSprites().find(id);
        return found != sprites().getSprites().end() ? found->second : nullptr;
    }
    // Where the drawable of an engine sprite was placed.
    gui::IGui::ViewTransform const& placed(std::string const& id) const {
        // The layer must hold the ID: sprite() gives null for an unknown one and the result is
        // dereferenced here. Read the transform at once and ask again after an update, which puts
        // a new sprite under the same ID.
        return sprite(id)->getDrawable()->getViewTransform();
    }
    // Frames of 16 ms on the test clock, counted per fade state of the shown
    // bar until it has faded out again (or `limit` frames).
    std::map<std::int32_t, int> fadeFrames(gui::ScaleBar const& bar, int limit) {
        // Hidden ends the loop only after FadingOut has been counted, since a bar that has not
        // begun to fade in may be Hidden too. The check uses count(), which adds no entry to the
        // map.
        std::map<std::int32_t, int> frames;
        for (int i = 0; i < limit && !(frames.count(gui::ScaleBar::FadingOut) != 0 &&
                                       bar.getFadeState() == gui::ScaleBar::Hidden);
             ++i) {
            // The state is read before the frame runs, so an entry counts the frames that began in
            // that state. Times 16 it is the state's length in milliseconds, give or take a frame
            // at either end.
            ++frames[bar.getFadeState()];
            frame();
        }
        return frames;
    }
};

// --- Compass, scale bar and logo -----------------------------------------------

TEST_F(GuiBridgeTest, SystemGuisArePlacedFromTheirOriginAtOffsetsTimesTheReferenceScale) {
    using Transform = gui::IGui::ViewTransform;
    // One row for each system GUI: how to place it, how to read its transform back, and what that
    // must be. The transform is returned by value and fetched only after the frame, so a row
    // compares the state the command left.
    struct Case {
        char const* name;
        std::function<void(GuiAlignment, platform::Point)> set;
        std::function<Transform()> transform;
        GuiAlignment origin;
        platform::Point offset;
        LayoutInfo expectedOrigin;
        float x;
        float y;
    };
    auto& layer = system();
    // Both coordinates are doubled: 10 becomes 20, 7.25 becomes 14.5 and -3 becomes -6. With the
    // screen scale they would be 30, 21.75 and -9. The scale bar's vertical alignment carries a
    // bit above the low 32, which hold 1, and has to arrive as Center.
    std::vector<Case> const cases{
        {"compass",
         [&](GuiAlignment a, platform::Point p) { bridge->setCompassPosition(a, p, "map"); },
         [&] { return std::dynamic_pointer_cast<gui::Compass>(layer.getCompass())->getViewTransform(); },
         {VerticalAlign::Top, HorizontalAlign::Right},
         {10.0, 10.0},
         {LayoutInfo::Vertical::Top, LayoutInfo::Horizontal::Right},
         20.0f,
         20.0f},
        {"scale bar",
         [&](GuiAlignment a, platform::Point p) { bridge->setScaleBarPosition(a, p, "map"); },
         [&] { return std::dynamic_pointer_cast<gui::ScaleBar>(layer.getScaleBar())->getViewTransform(); },
         {static_cast<VerticalAlign>(kAbove32Bits + 1), HorizontalAlign::Left},
         {5.0, 7.25},
         {LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Left},
         10.0f,
         14.5f},
        {"logo",
         [&](GuiAlignment a, platform::Point p) { bridge->setLogoPosition(a, p, "map"); },
         [&] { return std::dynamic_pointer_cast<gui::Logo>(layer.getLogo())->getViewTransform(); },
         {VerticalAlign::Bottom, HorizontalAlign::Center},
         {-3.0, 0.0},
         {LayoutInfo::Vertical::Bottom, LayoutInfo::Horizontal::Center},
         -6.0f,
         0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(c.origin, c.offset);
        frame();
        auto const transform = c.transform();
        EXPECT_EQ(transform.origin.vertical, c.expectedOrigin.vertical);
        EXPECT_EQ(transform.origin.horizontal, c.expectedOrigin.horizontal);
        // The reference scale, not the screen's 3.
        EXPECT_EQ(transform.position.x, c.x);
        // Exact comparison works because the offsets and their doubles, 14.5 among them, have
        // exact float values.
        EXPECT_EQ(transform.position.y, c.y);
    }
}

TEST_F(GuiBridgeTest, ShowingAShownScaleBarRestartsItsFadeInWhileShowingAShownCompassChangesNothing) {
    auto const bar = std::dynamic_pointer_cast<gui::ScaleBar>(system().getScaleBar());
    ASSERT_NE(bar, nullptr);
    // Short fades and a visible time of 60000 ms: the bar is soon fully shown and then stays in
    // Waiting long enough for the second show to meet it there.
    bridge->setScaleBarFadeInOutOptions({100, 100, 60000}, "map");
    bridge->showScaleBar("map");
    frame();
    ASSERT_TRUE(bar->isShow());
    // The restart can only be seen from a bar that has finished fading in, so the test stops here
    // if Waiting is not reached.
    ASSERT_TRUE(harness.pumpUntil([&] { return bar->getFadeState() == gui::ScaleBar::Waiting; },
                                  std::chrono::seconds(20)));
    EXPECT_EQ(bar->getAlpha(), 1.0f);

    bridge->showScaleBar("map");
    frame();
    EXPECT_TRUE(bar->isShow());
    // One frame of 16 ms into a fade of 100 ms the bar is still partly transparent. A second show
    // that changed nothing would leave it in Waiting with an alpha of 1.
    EXPECT_EQ(bar->getFadeState(), gui::ScaleBar::FadingIn);
    EXPECT_LT(bar->getAlpha(), 1.0f);

    bridge->hideScaleBar("map");
    frame();
    EXPECT_FALSE(bar->isShow());
    EXPECT_EQ(bar->getFadeState(), gui::ScaleBar::Hidden);

    auto const compass = std::dynamic_pointer_cast<gui::Compass>(system().getCompass());
    ASSERT_NE(compass, nullptr);
    bridge->showCompass("map");
    frame();
    ASSERT_TRUE(compass->isShow());
    // Kept to compare after the second call: the same drawable means that the compass was not
    // built again.
    auto const drawable = compass->getDrawable();
    bridge->showCompass("map");
    frame();
    EXPECT_TRUE(compass->isShow());
    EXPECT_EQ(compass->getDrawable(), drawable);
    bridge->hideCompass("map");
    frame();
    EXPECT_FALSE(compass->isShow());
}

TEST_F(GuiBridgeTest, FadeOptionsArriveInTheirOrderAsFadeInFadeOutAndVisibleTime) {
    auto const bar = std::dynamic_pointer_cast<gui::ScaleBar>(system().getScaleBar());
    ASSERT_NE(bar, nullptr);
    // Hidden before the options change, so that the show below starts a whole cycle with the new
    // times.
    bridge->hideScaleBar("map");
    bridge->setScaleBarAutoDisappear(true, "map");
    // The two fade times differ by 100 ms, more than the tolerance of 32 below, so swapped values
    // would fail both checks.
    bridge->setScaleBarFadeInOutOptions({200, 300, 0}, "map");
    bridge->showScaleBar("map");
    frame();
    ASSERT_TRUE(bar->isShow());
    // The limit of 200 frames is 3200 ms, far above the 500 ms that the two fades take together.
    // Reaching it means that the bar did not fade out, which the next check reports.
    auto frames = fadeFrames(*bar, 200);
    ASSERT_EQ(bar->getFadeState(), gui::ScaleBar::Hidden);
    // The tolerance is two frames. 200 ms is 12.5 frames, so 11 to 14 pass (176 to 224 ms); for
    // 300 ms it is 17 to 20. A state that was not met reads as 0 here, because operator[] adds the
    // missing entry.
    EXPECT_NEAR(frames[gui::ScaleBar::FadingIn] * 16, 200, 32);
    EXPECT_NEAR(frames[gui::ScaleBar::FadingOut] * 16, 300, 32);
    // A visible time of 0: out at the next update.
    EXPECT_LE(frames[gui::ScaleBar::Waiting], 2);
}

// A host that sends a default-made value gets the engine's own fading back,
// not a bar that pops in and vanishes as soon as the camera stops.
TEST_F(GuiBridgeTest, DefaultMadeFadeOptionsAreTheEnginesOwnTimes) {
    auto const bar = std::dynamic_pointer_cast<gui::ScaleBar>(system().getScaleBar());
    ASSERT_NE(bar, nullptr);
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    map->hideScaleBar();
    map->setScaleBarAutoDisappear(true);
    // Other times are set first, so the defaults found below must come from the second call. Had
    // that call been ignored, the fades would last 200 and 300 ms.
    map->setScaleBarFadeInOutOption({200, 300, 0});
    map->setScaleBarFadeInOutOption(sdk::FadeInOutOptions{});
    map->showScaleBar();
    frame();
    ASSERT_TRUE(bar->isShow());
    // A full cycle is 1000 + 5000 + 1000 = 7000 ms, about 438 frames, so the limit is 600 here
    // (9600 ms).
    auto frames = fadeFrames(*bar, 600);
    ASSERT_EQ(bar->getFadeState(), gui::ScaleBar::Hidden);
    EXPECT_NEAR(frames[gui::ScaleBar::FadingIn] * 16, 1000, 32);
    EXPECT_NEAR(frames[gui::ScaleBar::Waiting] * 16, 5000, 32);
    EXPECT_NEAR(frames[gui::ScaleBar::FadingOut] * 16, 1000, 32);
}

// --- Sprite GUIs ------------------------------------------------------------------

TEST_F(GuiBridgeTest, AGuiBecomesTheEngineSpriteOfItsPrefixedNameUntilRemovedByItsName) {
    auto const gui = spriteGui("panel");
    // The low 32 bits are 7, which is the order the engine sprite must have.
    gui->setZOrder(kAbove32Bits + 7);
    gui->setOrigin({VerticalAlign::Bottom, HorizontalAlign::Left});
    gui->setOrientation(0.5);
    bridge->createSpriteGui(gui, "map");
    // In the call's frame the command has not run: the placeholder answers.
    EXPECT_FALSE(bridge->getSpriteGuiIsShow("panel", "map"));
    // The layer is keyed by "sg_" and the GUI's name, while bridge calls take the bare name. No
    // sprite exists until the frame has run the create command.
    EXPECT_EQ(sprite("sg_panel"), nullptr);
    frame();
    ASSERT_NE(sprite("sg_panel"), nullptr);
    EXPECT_EQ(sprites().getSprites().size(), 1u);
    EXPECT_TRUE(bridge->getSpriteGuiIsShow("panel", "map"));
    EXPECT_EQ(sprite("sg_panel")->getZOrder(), 7);
    EXPECT_EQ(placed("sg_panel").origin.vertical, LayoutInfo::Vertical::Bottom);
    EXPECT_EQ(placed("sg_panel").origin.horizontal, LayoutInfo::Horizontal::Left);
    // The GUI's single orientation angle is the third Euler angle; the other two stay 0.
    auto const turned = math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, 0.5f).toQuaternion();
    EXPECT_EQ(placed("sg_panel").orientation, turned);
    // The converted tree, under the component's own name.
    EXPECT_NE(sprite("sg_panel")->findComponent("image"), nullptr);

    // Takes the name without the prefix, as createSpriteGui() and the getters do. Once the sprite
    // is gone, the getter answers false again, just as it does for a name not created.
    bridge->removeSpriteGui("panel", "map");
    frame();
    EXPECT_EQ(sprite("sg_panel"), nullptr);
    EXPECT_TRUE(sprites().getSprites().empty());
    EXPECT_FALSE(bridge->getSpriteGuiIsShow("panel", "map"));
}

// A position reaches the sprite in three ways, and all of them must double it: {10, 20} gives {20,
// 40} at creation, when set alone and when the whole GUI is updated. The screen's scale of 3 would
// give {30, 60}.
TEST_F(GuiBridgeTest, APositionIsScaledAlikeAtCreateAtUpdateAndSetOnItsOwn) {
    auto const gui = spriteGui("moved");
    gui->setPosition({10.0, 20.0});
    bridge->createSpriteGui(gui, "map");
    frame();
    EXPECT_EQ(placed("sg_moved").position.x, 20.0f);
    EXPECT_EQ(placed("sg_moved").position.y, 40.0f);

    bridge->setSpriteGuiPosition("moved", {10.0, 20.0}, "map");
    frame();
    EXPECT_EQ(placed("sg_moved").position.x, 20.0f);
    EXPECT_EQ(placed("sg_moved").position.y, 40.0f);

    // Moves the sprite away first, in the same frame. The update runs second and brings back the
    // position that the GUI object still holds, so the result is {20, 40}; without it {10, 15}
    // would remain.
    bridge->setSpriteGuiPosition("moved", {5.0, 7.5}, "map");
    bridge->updateSpriteGui(gui, "map");
    frame();
    EXPECT_EQ(placed("sg_moved").position.x, 20.0f);
    EXPECT_EQ(placed("sg_moved").position.y, 40.0f);
}

TEST_F(GuiBridgeTest, AnUpdateReplacesTheSpriteWithTheTreeAsItIsWhenTheCommandRunsAndShowsIt) {
    auto const gui = spriteGui("swap", "before");
    bridge->createSpriteGui(gui, "map");
    frame();
    // Holding the first sprite keeps it alive, so its replacement cannot be given the same address
    // and the comparison of the two pointers below means something.
    auto const first = sprite("sg_swap");
    ASSERT_NE(first, nullptr);
    // Hidden before the update, so that the sprite being shown afterwards is the work of the
    // update.
    bridge->hideSpriteGui("swap", "map");
    frame();
    EXPECT_FALSE(bridge->getSpriteGuiIsShow("swap", "map"));

    bridge->updateSpriteGui(gui, "map");
    // Changed after the call, before the frame: the command reads it then.
    gui->addChild(sdk::GuiText::create("after"));
    frame();
    auto const second = sprite("sg_swap");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isShow());
    EXPECT_NE(second->findComponent("before"), nullptr);
    EXPECT_NE(second->findComponent("after"), nullptr);
}

TEST_F(GuiBridgeTest, ASecondCreateUnderOneNameKeepsTheFirstSpriteLogsTheDuplicateAndShowsIt) {
    bridge->createSpriteGui(spriteGui("twin", "first"), "map");
    frame();
    auto const kept = sprite("sg_twin");
    ASSERT_NE(kept, nullptr);
    // The first sprite is hidden so that its being shown at the end can only come from the second
    // create, which adds no sprite but still shows the one it found.
    bridge->hideSpriteGui("twin", "map");
    frame();
    ASSERT_FALSE(kept->isShow());

    // Capturing starts only now, so the count of one belongs to the second create alone.
    LogCapture log;
    bridge->createSpriteGui(spriteGui("twin", "second"), "map");
    frame();
    EXPECT_EQ(log.count("A Sprite shape with the same ID( sg_twin ) already exists."), 1u);
    EXPECT_EQ(sprite("sg_twin"), kept);
    EXPECT_TRUE(kept->isShow());
    EXPECT_NE(kept->findComponent("first"), nullptr);
    EXPECT_EQ(kept->findComponent("second"), nullptr);
}

TEST_F(GuiBridgeTest, NamesNeverCreatedReachOnlyAPlaceholderThatNeverShows) {
    bridge->createSpriteGui(spriteGui("real"), "map");
    frame();
    // Each command runs in a frame of its own, followed by the same checks, so a failure points to
    // the command just sent and not to a mix of them.
    for (auto const& send : std::vector<std::function<void()>>{
             [&] { bridge->showSpriteGui("never", "map"); },
             [&] { bridge->hideSpriteGui("never", "map"); },
             [&] {
                 bridge->setSpriteGuiPosition("never", {1.0, 1.0}, "map");
             },
             [&] { bridge->setSpriteGuiZOrder("never", 5, "map"); },
             [&] { bridge->removeSpriteGui("never", "map"); },
         }) {
        send();
        frame();
        ASSERT_EQ(sprites().getSprites().size(), 1u);
        EXPECT_NE(sprite("sg_real"), nullptr);
        EXPECT_TRUE(sprite("sg_real")->isShow());
        // For an ID the layer does not hold, getSprite() returns an object with an empty ID, not
        // null, which is why the result can be dereferenced. The prefixed ID does not appear on
        // it.
        EXPECT_EQ(sprites().getSprite("sg_never")->getId(), "");
        // Nothing a name never created was sent sticks to any other.
        EXPECT_FALSE(bridge->getSpriteGuiIsShow("never", "map"));
        EXPECT_FALSE(bridge->getSpriteGuiIsShow("other", "map"));
    }
}

TEST_F(GuiBridgeTest, TheLayerIsShownHiddenAndClearedAsAWhole) {
    EXPECT_TRUE(bridge->getSpriteGuiLayerVisible("map"));
    bridge->createSpriteGui(spriteGui("a"), "map");
    bridge->createSpriteGui(spriteGui("b"), "map");
    // Sent in the same frame as the two creates. Hiding concerns the layer and not its contents:
    // both sprites are added to the hidden layer.
    bridge->setSpriteGuiLayerVisible(false, "map");
    frame();
    EXPECT_FALSE(bridge->getSpriteGuiLayerVisible("map"));
    EXPECT_EQ(sprites().getSprites().size(), 2u);
    // Shown again before the clear, in one frame. The checks then tell the two apart: clearing
    // empties the layer but leaves it visible.
    bridge->setSpriteGuiLayerVisible(true, "map");
    bridge->clearAllSprites("map");
    frame();
    EXPECT_TRUE(bridge->getSpriteGuiLayerVisible("map"));
    EXPECT_TRUE(sprites().getSprites().empty());
}

TEST_F(GuiBridgeTest, AMissingImageTakesTheViewsPlaceholderImage) {
    // No image is set on purpose. A stretch and a size are, yet the record comes out with a fixed
    // size of 1 x 1, so the requested height of 40 is not carried over.
    auto const image = sdk::GuiImage::create("blank");
    image->setImageStretch({1, 1, 1, 1});
    image->setImageSize({0, 40});
    LogCapture log;
    // The converter is called directly and its record is looked at before any sprite is made from
    // it, so no frame is needed here.
    auto const record = std::dynamic_pointer_cast<app::api::gui::builder::NinePatchBitmapData>(
        bridge::GuiComponentConverter::convertGuiComponent(image.get(), "map", bridge->getAppModule().get()));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(log.contains("Image is nil"));
    ASSERT_NE(record->image, nullptr);
    EXPECT_EQ(record->fixedWidth, 1);
    EXPECT_EQ(record->fixedHeight, 1);
}

// --- The public side, drawn and tapped ------------------------------------------

class GuiBridgePixels : public GuiBridgeTest {
protected:
    // At scale 1 the pixels of the drawn frame and the points of the view have the same numbers,
    // so a place found by boxOf() can be handed to touch() unchanged.
    double screenScale() const override { return 1.0; }

    // The bounding box of the pixels of one colour in the last frame:
    // left, top, right, bottom (exclusive); left -1 when there are none.
    std::vector<int> boxOf(std::uint32_t colour) const {
        // The -1 stands for both no pixel of the colour and no frame yet; a caller cannot tell
        // these apart.
        std::vector<int> box{-1, -1, -1, -1};
        auto const frame = harness.lastFrame();
        if (!frame) {
            return box;
        }
        for (unsigned y = 0; y < frame->getHeight(); ++y) {
            for (unsigned x = 0; x < frame->getWidth(); ++x) {
                // The match is exact, so edge pixels blended with what lies behind are left out.
                // The colour searched for must be one that nothing else in the view uses, or the
                // box grows to include that too.
                if (container::rgbaAt(*frame, x, y) != colour) {
                    continue;
                }
                int const xi = static_cast<int>(x);
                int const yi = static_cast<int>(y);
                // The first match replaces the whole box, because -1 would otherwise stay the
                // smallest left and top. A single pixel at (5, 7) gives 5, 7, 6, 8.
                if (box[0] < 0) {
                    box = {xi, yi, xi + 1, yi + 1};
                }
                box = {std::min(box[0], xi), std::min(box[1], yi), std::max(box[2], xi + 1),
                       std::max(box[3], yi + 1)};
            }
        }
        return box;
    }
    // Waits until the colour is in the frame, or has gone from it, and answers false when the time
    // runs out. The tests turn on the reading back of frames before the first call, as boxOf()
    // works on the last frame read.
    bool drawn(std::uint32_t colour, bool present) {
        return harness.pumpUntil(
            [&] {
                // A drawing is asked for at each check, since an engine with nothing to change may
                // draw nothing, and the last frame would then stay an old one.
                engine->needDrawing();
                return (boxOf(colour)[0] >= 0) == present;
            },
            std::chrono::seconds(20));
    }
    // Sends one finger, the same ID in each phase so that Began and Ended belong together, in both
    // of the event's touch lists. The time is in seconds, the unit of a duration<double> without a
    // period.
    void touch(platform::TouchPhase phase, double x, double y) {
        double const now = std::chrono::duration<double>(base::time::steadyNow().time_since_epoch()).count();
        platform::HostTouch const finger{1, phase, {x, y}, now};
        harness.container().touchEvent({phase, {finger}, {finger}});
    }
};

// Writes into the caller's vector, which it holds by reference, so the vector has to outlive any
// tap that can still arrive. The tests also pass it as the target of their tap handlers, whose
// entries begin with "handler" and not "delegate", so one vector shows both and their order.
class RecordingGuiDelegate : public sdk::GuiEventDelegate {
public:
    explicit RecordingGuiDelegate(std::vector<std::string>& calls) : _calls(calls) {}
    void guiDidTapped(std::shared_ptr<sdk::GuiBase> const& gui,
                      std::optional<std::string> const& componentName) override {
        // A tap that names no component is recorded as "(none)", so it stays visible in the
        // comparison and does not look like an empty name.
        _calls.push_back("delegate " + gui->name() + " " + componentName.value_or("(none)"));
    }

private:
    std::vector<std::string>& _calls;
};

TEST_F(GuiBridgePixels, ASpriteGuiOfThePublicLayerIsDrawnHiddenAndTapped) {
    constexpr std::uint32_t kSwatch = 0xE01890FFu;
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const& guiManager = map->getGuiManager();
    ASSERT_NE(guiManager, nullptr);
    auto const gui = sdk::SpriteGui::create("swatch");
    auto const button = sdk::GuiButton::create("patch");
    button->setImage(solidHostImage(40, 40, kSwatch));
    gui->addChild(button);
    std::vector<std::string> calls;
    auto const delegate = std::make_shared<RecordingGuiDelegate>(calls);
    gui->setDelegate(delegate);
    auto const handler = gui->addTapEventHandler<RecordingGuiDelegate>(
        delegate, [&](RecordingGuiDelegate&, sdk::GuiInteractionEventParam const& event) {
            calls.push_back("handler " + event.gui->name() + " " + event.guiComponentName.value_or("(none)"));
        });

    harness.readBackFrames(true);
    guiManager->spriteGuiLayer()->addSpriteGui(gui);
    ASSERT_TRUE(drawn(kSwatch, true)) << "the swatch never showed";
    auto const box = boxOf(kSwatch);
    auto const frame = harness.lastFrame();
    // Centred in the view, as the GUI's default origin asks.
    EXPECT_NEAR((box[0] + box[2]) / 2.0, frame->getWidth() / 2.0, 2.0);
    EXPECT_NEAR((box[1] + box[3]) / 2.0, frame->getHeight() / 2.0, 2.0);
    EXPECT_TRUE(gui->isShow());

    double const x = (box[0] + box[2]) / 2.0;
    double const y = (box[1] + box[3]) / 2.0;
    // Press and release at one point with two frames between them make a tap.
    touch(platform::TouchPhase::Began, x, y);
    harness.pumpFrames(2);
    touch(platform::TouchPhase::Ended, x, y);
    ASSERT_TRUE(harness.pumpUntil([&] { return !calls.empty(); }, std::chrono::seconds(20)));
    // The wait ends at the first entry. These further frames let the delegate's entry, and any
    // repeated report, arrive before the list is compared as a whole: one entry from each, the
    // handler's first.
    harness.pumpFrames(30);
    EXPECT_EQ(calls, (std::vector<std::string>{"handler swatch patch", "delegate swatch patch"}));

    gui->hide();
    EXPECT_TRUE(drawn(kSwatch, false)) << "the swatch stayed";
    EXPECT_FALSE(gui->isShow());
    handler->dispose();
}

// A tap on any component of a host's GUI (an image, whatever it holds, an
// animated image, a text alone or over an image, a layout's background, an
// information window's body) names that component to the GUI's own handlers and delegate, and
// never reaches the map's tap event.
TEST_F(GuiBridgePixels, ATapOnAnyComponentOfAHostsGuiNamesItAndNeverReachesTheMap) {
    constexpr std::uint32_t kSwatch = 0x2090E0FFu;
    // The two colours match those given as fractions below: the text's {1, 0, 1, 1} is 0xFF00FFFF
    // and the background's {0, 0, 1, 1} is 0x0000FFFF. Change them in pairs, or boxOf() finds
    // nothing.
    constexpr std::uint32_t kInk = 0xFF00FFFFu;
    constexpr std::uint32_t kBackdrop = 0x0000FFFFu;
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const& guiManager = map->getGuiManager();
    auto const text = [] {
        auto made = sdk::GuiText::create("caption");
        made->addText("Tap", sdk::TextStyle::create(60, {1.0, 0.0, 1.0, 1.0}));
        return made;
    };
    // The caption goes to the bottom right, which leaves the image's top left corner uncovered;
    // that is where a case of At::Image taps.
    auto const image = [&](std::string const& id, bool withText) {
        auto made = sdk::GuiImage::create(id);
        made->setImage(solidHostImage(8, 8, kSwatch));
        made->setImageSize({240, 120});
        if (withText) {
            auto const caption = text();
            caption->setAlign({VerticalAlign::Bottom, HorizontalAlign::Right});
            made->setChild(caption);
        }
        return made;
    };
    auto const sprite = [&](std::string const& name, sdk::GuiComponentPtr const& child) {
        auto const gui = sdk::SpriteGui::create(name);
        gui->addChild(child);
        guiManager->spriteGuiLayer()->addSpriteGui(gui);
        return gui;
    };
    // The window stands on the map position under the point (160, 200), low in the view of 320 x
    // 240, because its body extends upwards from there.
    auto const infoWindow = [&](std::string const& name) {
        auto const window = sdk::InfoWindow::create(name);
        window->setBody(image("body", true));
        window->setPosition(map->getPosition({160.0, 200.0}));
        guiManager->infoWindowLayer()->addInfoWindow(window);
        return window;
    };
    // Where a case taps: in the image's own pixels off the caption, in the
    // middle of the text, or in the middle of a layout's background beside
    // its children (clear of their widened pick boxes).
    enum class At { Image, Text, Backdrop };
    // `add` runs inside the loop, not while the table is built, so each GUI is put on the view
    // only for its own case. `expected` is the GUI's name and the component's name, as the
    // recorded entries have them.
    struct Case {
        char const* what;
        std::function<std::shared_ptr<sdk::GuiBase>()> add;
        At at;
        std::string expected;
    };
    std::vector<Case> const cases = {
        {"a sprite GUI's image", [&] { return sprite("plain", image("picture", false)); }, At::Image, "plain picture"},
        {"an image holding a text", [&] { return sprite("captioned", image("framed", true)); }, At::Image,
         "captioned framed"},
        {"the text an image holds", [&] { return sprite("lettered", image("framed", true)); }, At::Text,
         "lettered caption"},
        {"a text alone", [&] { return sprite("titled", text()); }, At::Text, "titled caption"},
        {"a text of two parts",
         [&] {
             // The second part is black, so the box of kInk covers the first part alone. The tap
             // on it must still name the whole text.
             auto const parts = text();
             parts->addText(" me", sdk::TextStyle::create(60, {0.0, 0.0, 0.0, 1.0}));
             return sprite("parted", parts);
         },
         At::Text, "parted caption"},
        {"an animated image",
         [&] {
             auto const animated = sdk::GuiAnimatedImage::create("spinner");
             // Both images have the same colour, so the swatch is found whichever of them is being
             // shown.
             animated->addImages({solidHostImage(8, 8, kSwatch), solidHostImage(8, 8, kSwatch)});
             animated->setImageSize({240, 120});
             return sprite("busy", animated);
         },
         At::Image, "busy spinner"},
        {"a layout's background",
         [&] {
             auto const gui = sdk::SpriteGui::create("backed");
             gui->setBgColor({0.0, 0.0, 1.0, 1.0});
             gui->addChild(image("narrow", false));
             // Twice as wide as the first image, it makes the layout wide enough for the
             // background to show beside the narrow one. Its grey is none of the searched colours.
             // The background itself is reported under the name "main".
             auto const wide = sdk::GuiImage::create("wide");
             wide->setImage(solidHostImage(8, 8, 0x808080FFu));
             wide->setImageSize({480, 120});
             gui->addChild(wide);
             guiManager->spriteGuiLayer()->addSpriteGui(gui);
             return gui;
         },
         At::Backdrop, "backed main"},
        {"an information window's body", [&] { return infoWindow("about"); }, At::Image, "about body"},
        {"the text of an information window's body", [&] { return infoWindow("credits"); }, At::Text,
         "credits caption"},
    };
    harness.readBackFrames(true);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls;
        int mapTaps = 0;
        auto const delegate = std::make_shared<RecordingGuiDelegate>(calls);
        auto const gui = c.add();
        gui->setDelegate(delegate);
        // One handler listens on the GUI and one on the map, so a tap that takes the wrong way is
        // seen and not merely missed. The vector's type is deduced, which needs both calls to
        // return the same handler type.
        auto const handlers = std::vector{
            gui->addTapEventHandler<RecordingGuiDelegate>(
                delegate, [&](RecordingGuiDelegate&, sdk::GuiInteractionEventParam const& event) {
                    calls.push_back("handler " + event.gui->name() + " " + event.guiComponentName.value_or("(none)"));
                }),
            map->addMapTappedEventHandler<RecordingGuiDelegate>(
                delegate, [&](RecordingGuiDelegate&, sdk::ViewInteractionEventParam const&) { ++mapTaps; }),
        };
        std::uint32_t const target = c.at == At::Image ? kSwatch : c.at == At::Text ? kInk : kBackdrop;
        ASSERT_TRUE(drawn(target, true)) << "never drawn";
        auto const box = boxOf(target);
        // For an image the tap goes 6 pixels inside its top left corner, away from a caption;
        // otherwise it goes to the middle of the coloured box.
        double const x = c.at == At::Image ? box[0] + 6.0 : (box[0] + box[2]) / 2.0;
        double const y = c.at == At::Image ? box[1] + 6.0 : (box[1] + box[3]) / 2.0;
        touch(platform::TouchPhase::Began, x, y);
        harness.pumpFrames(2);
        touch(platform::TouchPhase::Ended, x, y);
        // A map tap ends the wait as well, so that failure shows quickly. The result is not
        // checked here: after a timeout `calls` is empty and the comparison below fails.
        harness.pumpUntil([&] { return !calls.empty() || mapTaps > 0; }, std::chrono::seconds(20));
        // Past the tap interval, when a map tap would have come.
        harness.pumpFrames(40);
        EXPECT_EQ(calls, (std::vector<std::string>{"handler " + c.expected, "delegate " + c.expected}));
        EXPECT_EQ(mapTaps, 0) << "the tap reached the map";
        // The handlers refer to `calls` and `mapTaps`, which end with this round of the loop, so
        // they are disposed of before the next one.
        for (auto const& handler : handlers) handler->dispose();
        gui->hide();
        // The next case may look for the same colour. If this GUI were still drawn, its box would
        // be taken for the new one.
        ASSERT_TRUE(drawn(target, false)) << "never hidden";
    }
}

// An information window's tail stands on its map position moved by the
// position offset, and its body on the tail's anchor (its bottom centre)
// moved by the body offset: both in scale-2 pixels, half as many on this
// scale-1 screen, x to the right and y down.
TEST_F(GuiBridgePixels, AWindowsBodyStandsOnItsTailsAnchorAndTheTailOnItsPositionEachAtItsOffset) {
    constexpr std::uint32_t kBody = 0x2090E0FFu;
    constexpr std::uint32_t kTail = 0xE09020FFu;
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const& windows = map->getGuiManager()->infoWindowLayer();
    struct Case {
        platform::Point body, position;
        // The drawn boxes' bottom centres.
        std::pair<int, int> bodyAt, tailAt;
    };
    // In the last case the tail's offset of 40 moves it down by 20, to 140, and the body's -20
    // lifts the body by 10 from there, to 130. The case {0, 0}, {40, 0} shows that the body
    // follows the tail when only the position offset is set.
    std::vector<Case> const cases = {
        {{0, 0}, {0, 0}, {160, 120}, {160, 120}},    {{40, 0}, {0, 0}, {180, 120}, {160, 120}},
        {{0, -40}, {0, 0}, {160, 100}, {160, 120}},  {{0, 0}, {40, 0}, {180, 120}, {180, 120}},
        {{0, -20}, {0, 40}, {160, 130}, {160, 140}},
    };
    harness.readBackFrames(true);
    int made = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "body " << c.body.x << "," << c.body.y << " position " << c.position.x
                                          << "," << c.position.y);
        // Each case gets a new name because the earlier windows are only hidden, not removed.
        auto const window = sdk::InfoWindow::create("window" + std::to_string(made++));
        auto const body = sdk::GuiImage::create("body");
        body->setImage(solidHostImage(40, 40, kBody));
        auto const tail = sdk::GuiImage::create("tail");
        tail->setImage(solidHostImage(20, 20, kTail));
        window->setBody(body);
        window->setTail(tail);
        window->setBodyOffset(c.body);
        window->setPositionOffset(c.position);
        window->setPosition(map->getPosition({160.0, 120.0}));
        windows->addInfoWindow(window);
        ASSERT_TRUE(drawn(kTail, true)) << "never drawn";
        auto const bodyBox = boxOf(kBody);
        auto const tailBox = boxOf(kTail);
        // With no offsets the 20 pixel wide body spans x from 150 to 170, centre 160, and its
        // exclusive bottom is 120. The tail is half as wide and covers part of the body's lower
        // edge, but the body shows on both sides of it, so its box stays whole.
        EXPECT_EQ(std::pair((bodyBox[0] + bodyBox[2]) / 2, bodyBox[3]), c.bodyAt);
        EXPECT_EQ(std::pair((tailBox[0] + tailBox[2]) / 2, tailBox[3]), c.tailAt);
        window->hide();
        ASSERT_TRUE(drawn(kTail, false)) << "never hidden";
    }
}

// A sprite GUI's panel sits with its own point of the GUI's origin (its top
// left for the top left, its centre for the centre, ...) on that point of the
// view, moved inwards by the position in points: from a right or bottom edge
// x grows leftwards and y upwards.
TEST_F(GuiBridgePixels, ASpriteGuisPanelSitsWithItsOwnPointOfTheOriginOnThatPointOfTheView) {
    constexpr std::uint32_t kSwatch = 0x3090A0FFu;
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    // The box is in boxOf()'s order. Bottom right with {30, 20}: the right edge is 320 - 30 = 290
    // and the bottom 240 - 20 = 220, which gives 270, 200, 290, 220. From the centre the position
    // moves right and down: 150 + 10 = 160 and 110 + 20 = 130.
    struct Case {
        GuiAlignment origin;
        platform::Point position;
        std::vector<int> box;
    };
    // A 40 x 40 image draws 20 x 20 on this 320 x 240 view.
    std::vector<Case> const cases = {
        {{VerticalAlign::Top, HorizontalAlign::Left}, {30, 20}, {30, 20, 50, 40}},
        {{VerticalAlign::Bottom, HorizontalAlign::Right}, {0, 0}, {300, 220, 320, 240}},
        {{VerticalAlign::Bottom, HorizontalAlign::Right}, {30, 20}, {270, 200, 290, 220}},
        {{VerticalAlign::Bottom, HorizontalAlign::Left}, {30, 20}, {30, 200, 50, 220}},
        {{VerticalAlign::Center, HorizontalAlign::Right}, {30, 0}, {270, 110, 290, 130}},
        {{VerticalAlign::Center, HorizontalAlign::Center}, {10, 20}, {160, 130, 180, 150}},
        {{VerticalAlign::Top, HorizontalAlign::Right}, {0, 0}, {300, 0, 320, 20}},
    };
    harness.readBackFrames(true);
    int made = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin " << static_cast<int>(c.origin.vAlign) << ","
                                          << static_cast<int>(c.origin.hAlign));
        // Hiding leaves the sprite in its layer, and a second create under a used name keeps the
        // first sprite, so each case needs its own name.
        auto const gui = spriteGui("panel" + std::to_string(made++));
        gui->setOrigin(c.origin);
        gui->setPosition(c.position);
        // Replaces the helper's small image before the GUI is added, so the sprite is made with
        // the larger one in the searched colour.
        std::dynamic_pointer_cast<sdk::GuiImage>(gui->getChild("image"))->setImage(solidHostImage(40, 40, kSwatch));
        map->getGuiManager()->spriteGuiLayer()->addSpriteGui(gui);
        ASSERT_TRUE(drawn(kSwatch, true)) << "never drawn";
        EXPECT_EQ(boxOf(kSwatch), c.box);
        gui->hide();
        ASSERT_TRUE(drawn(kSwatch, false)) << "never hidden";
    }
}

// At a screen scale whose reference density is not 1, where a position
// scaled one way at creation and another when set again made the GUI jump.
class GuiBridgePixelsAtScale3 : public GuiBridgePixels {
protected:
    double screenScale() const override { return 3.0; }
};

TEST_F(GuiBridgePixelsAtScale3, ASpriteGuiSetToThePositionItWasMadeWithStaysWhereItIsDrawn) {
    constexpr std::uint32_t kSwatch = 0x3060E0FFu;
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const gui = sdk::SpriteGui::create("still");
    auto const image = sdk::GuiImage::create("patch");
    image->setImage(solidHostImage(20, 20, kSwatch));
    gui->addChild(image);
    // Set before the GUI is added, so this position arrives with the creation. The same values are
    // sent again further down through the setter, and the two ways must agree.
    gui->setPosition({30.0, 20.0});

    harness.readBackFrames(true);
    map->getGuiManager()->spriteGuiLayer()->addSpriteGui(gui);
    ASSERT_TRUE(drawn(kSwatch, true)) << "the swatch never showed";
    auto const made = boxOf(kSwatch);
    auto const frame = harness.lastFrame();
    // Off the view's centre the way the position asks.
    EXPECT_GT((made[0] + made[2]) / 2.0, frame->getWidth() / 2.0 + 10.0);
    // Only the distance is checked for y, not its direction; for x the swatch must lie to the
    // right of the centre.
    EXPECT_GT(std::abs((made[1] + made[3]) / 2.0 - frame->getHeight() / 2.0), 10.0);

    gui->setPosition({30.0, 20.0});
    // The frames let the command run and the result be drawn. Without asking for a drawing, an
    // unchanged scene might not be drawn again, and the comparison would then look at the frame
    // from before the call.
    for (int i = 0; i < 3; ++i) {
        engine->needDrawing();
        harness.pumpFrames(1);
    }
    EXPECT_EQ(boxOf(kSwatch), made);
}

}  // namespace
}  // namespace varmo::test
