/*
 * Implements a sprite GUI placed on the screen, whose components hang from one vertical main
 * layout made together with it. Each setter stores its value and then sends that stored value
 * under the GUI's name, so the object and the engine are given the same one. Refused values change
 * neither. The overrides at the end supply the sprite form of operations shared with other GUIs.
 */
#include "varmo/api/gui/SpriteGui.h"

#include <utility>

#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

constexpr char kMainLayoutId[] = "main";

}  // namespace

// The layout cannot be given its root here: no shared pointer owns the GUI while its constructor
// runs. That step is left to create.
SpriteGui::SpriteGui(std::string name)
    : GuiBase(std::move(name)), main_(GuiLayout::create(kMainLayoutId, LayoutArrangement::Vertical)) {
    main_->setOrigin({VerticalAlign::Bottom, HorizontalAlign::Right});
}

std::shared_ptr<SpriteGui> SpriteGui::create(std::string name) {
    auto gui = detail::Creation<SpriteGui>::make(std::move(name));
    // Needed for every new sprite GUI, so construction has to go through create; otherwise the
    // layout has no root.
    gui->main_->setRootGui(gui);
    return gui;
}

void SpriteGui::setOrigin(GuiAlignment origin) {
    if (!platform::MainThread::admits("SpriteGui::setOrigin")) {
        return;
    }
    origin_ = origin;
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setSpriteGuiOrigin(name(), origin_, viewName);
    });
}

void SpriteGui::setPosition(platform::Point position) {
    if (!platform::MainThread::admits("SpriteGui::setPosition")) {
        return;
    }
    // The check comes before the store, so after a refusal the earlier position remains in force.
    if (auto const refused = detail::refusedFinitePoint("position", position)) {
        detail::warnRefused("setPosition", *refused);
        return;
    }
    position_ = position;
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setSpriteGuiPosition(name(), position_, viewName);
    });
}

void SpriteGui::setOrientation(double orientation) {
    if (!platform::MainThread::admits("SpriteGui::setOrientation")) {
        return;
    }
    if (auto const refused = detail::refusedFinite("orientation", orientation)) {
        detail::warnRefused("setOrientation", *refused);
        return;
    }
    // Stored before the send, so the value is kept even when no message can go out.
    orientation_ = orientation;
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setSpriteGuiOrientation(name(), orientation_, viewName);
    });
}

void SpriteGui::doShow(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    bridge.showSpriteGui(name(), viewName);
}

void SpriteGui::doHide(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    bridge.hideSpriteGui(name(), viewName);
}

void SpriteGui::update(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    // Hands over the whole GUI rather than its name, and needs the shared ownership that create
    // sets up.
    bridge.updateSpriteGui(std::static_pointer_cast<SpriteGui>(shared_from_this()), viewName);
}

void SpriteGui::sendZOrder(MapGuiManagerProtocol& bridge, std::string const& viewName) {
    bridge.setSpriteGuiZOrder(name(), zOrder(), viewName);
}

// The engine is asked for the shown state; no copy of it is consulted here.
bool SpriteGui::askIsShow(MapGuiManagerProtocol& bridge, std::string const& viewName) const {
    return bridge.getSpriteGuiIsShow(name(), viewName);
}

}  // namespace varmo::sdk
