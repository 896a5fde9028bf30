/*
 * Owns the two GUI layers and the animator table of one map view and turns host calls into bridge
 * messages. Nearly all messages to the bridge from here pass through send, which drops them when
 * the view or the bridge is missing; the layers send their own. Animators live in a map by ID, and
 * letting one go by ID or by clearing also takes its view away, so a handle kept by the host goes
 * dead. Engine events find their GUI through getGui, which reads the layer from the ID's prefix.
 * After dispose the layers are null and the view is forgotten, so send has no effect.
 */
#include "varmo/api/gui/GuiManager.h"

#include <string_view>
#include <utility>

#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// The engine's IDs of the two kinds of GUI.
constexpr std::string_view kSpriteGuiPrefix = "sg_";
// Neither prefix is the beginning of the other, so the order of the two tests in getGui does not
// matter.
constexpr std::string_view kInfoWindowPrefix = "iw_";

}  // namespace

// The layers are built from the members, not from the parameters, which have been moved from by
// then. This relies on view_ and manager_ being declared before the layers in the class, since
// members are initialized in declaration order.
GuiManager::GuiManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapGuiManagerProtocol> manager)
    : view_(std::move(view)),
      manager_(std::move(manager)),
      spriteGuiLayer_(SpriteGuiLayer::create(manager_, view_)),
      infoWindowLayer_(InfoWindowLayer::create(manager_, view_)) {}

// optionalManager may answer null; the manager is made all the same, and send checks for it.
std::shared_ptr<GuiManager> GuiManager::create(std::weak_ptr<ViewBase> view, EngineInterfaceProtocol& engineInterface) {
    return detail::Creation<GuiManager>::make(std::move(view),
                                              optionalManager<MapGuiManagerProtocol>(engineInterface));
}

// Calls the message before returning, so the callers' lambdas can capture their arguments by
// reference. The locked view keeps the view, and with it the name passed on, available during the
// call.
template <class Send>
void GuiManager::send(Send&& message) const {
    auto const view = view_.lock();
    if (view && manager_) {
        std::forward<Send>(message)(*manager_, view->viewName());
    }
}

// --- Animators ------------------------------------------------------------

std::shared_ptr<InfoWindowAnimator> GuiManager::addInfoWindowAnimator(
    std::string const& animatorID, std::shared_ptr<InfoWindowAnimationEffect> const& effect) {
    if (!platform::MainThread::admits("GuiManager::addInfoWindowAnimator")) {
        return {};
    }
    // The ID is looked up before the effect is examined, so for an ID in use even a null or
    // unsuitable effect gets the existing animator back, and the new effect is ignored.
    if (auto const found = animators_.find(animatorID); found != animators_.end()) {
        return found->second;
    }
    // A null effect ends here as well, because the cast of a null pointer is null. Nothing has
    // been stored or sent at this point.
    auto const drop = std::dynamic_pointer_cast<DropAnimationEffect>(effect);
    if (!drop) {
        return nullptr;
    }
    auto animator = InfoWindowAnimator::create(view_, animatorID);
    // Stored whether or not the message below can go out, so a later call with the same ID finds
    // this animator.
    animators_.emplace(animatorID, animator);
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.createInfoWindowAnimator(animatorID, drop->interpolation(), drop->playCount(), drop->pixelHeight(),
                                        drop->hideAtStop(), viewName);
    });
    return animator;
}

void GuiManager::removeInfoWindowAnimator(std::string const& animatorID) {
    if (!platform::MainThread::admits("GuiManager::removeInfoWindowAnimator")) {
        return;
    }
    auto const found = animators_.find(animatorID);
    if (found == animators_.end()) {
        return;
    }
    // Sent only for an ID in the table; an unknown one returned above.
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.removeInfoWindowAnimator(animatorID, viewName);
    });
    // The host may share ownership of the animator, so erasing the entry alone would leave it able
    // to reach the view. It must happen before the erase, which invalidates found.
    found->second->setView({});
    animators_.erase(found);
}

void GuiManager::clearAllInfoWindowAnimators() {
    if (!platform::MainThread::admits("GuiManager::clearAllInfoWindowAnimators")) {
        return;
    }
    // Views are cleared while the table still lists the animators; after the clear there would be
    // no way left to reach the ones that hosts keep.
    for (auto const& [animatorID, animator] : animators_) {
        animator->setView({});
    }
    animators_.clear();
    send([](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllInfoWindowAnimators(viewName);
    });
}

std::shared_ptr<InfoWindowAnimator> GuiManager::getInfoWindowAnimator(std::string const& animatorID) const {
    if (!platform::MainThread::admits("GuiManager::getInfoWindowAnimator")) {
        return {};
    }
    auto const found = animators_.find(animatorID);
    return found == animators_.end() ? nullptr : found->second;
}

// --- Inside the system ------------------------------------------------------

std::shared_ptr<GuiBase> GuiManager::getGui(std::string const& guiName) const {
    // Strips the prefix on a view, so guiName itself stays intact and only the remainder is copied
    // for the lookup. "sg_menu" asks the sprite layer for "menu", "iw_menu" asks the window layer
    // for "menu", and a bare "menu" falls through to null. The test is case sensitive.
    std::string_view id = guiName;
    if (id.starts_with(kSpriteGuiPrefix)) {
        id.remove_prefix(kSpriteGuiPrefix.size());
        // The layer is null after dispose, so a late engine event finds no GUI instead of
        // dereferencing nothing.
        return spriteGuiLayer_ ? spriteGuiLayer_->getSpriteGui(std::string(id)) : nullptr;
    }
    if (id.starts_with(kInfoWindowPrefix)) {
        id.remove_prefix(kInfoWindowPrefix.size());
        return infoWindowLayer_ ? infoWindowLayer_->getInfoWindow(std::string(id)) : nullptr;
    }
    return nullptr;
}

// The GUIs are detached before the layers are dropped, because a host may hold a layer or a GUI
// longer than this manager does. A second call does nothing more, as the null checks skip the
// layers.
void GuiManager::dispose() {
    if (spriteGuiLayer_) {
        spriteGuiLayer_->removeAllItems();
    }
    if (infoWindowLayer_) {
        infoWindowLayer_->removeAllItems();
    }
    animators_.clear();
    spriteGuiLayer_.reset();
    infoWindowLayer_.reset();
    // With the view forgotten, send returns early even though manager_ is still held.
    view_.reset();
}

// --- System GUIs --------------------------------------------------------------

void GuiManager::showScaleBar() {
    if (!platform::MainThread::admits("GuiManager::showScaleBar")) {
        return;
    }
    // The system GUI calls keep no state here: a setting made while send has no view or bridge is
    // lost and is not repeated later.
    send([](MapGuiManagerProtocol& bridge, std::string const& viewName) { bridge.showScaleBar(viewName); });
}

void GuiManager::hideScaleBar() {
    if (!platform::MainThread::admits("GuiManager::hideScaleBar")) {
        return;
    }
    send([](MapGuiManagerProtocol& bridge, std::string const& viewName) { bridge.hideScaleBar(viewName); });
}

void GuiManager::showCompass() {
    if (!platform::MainThread::admits("GuiManager::showCompass")) {
        return;
    }
    send([](MapGuiManagerProtocol& bridge, std::string const& viewName) { bridge.showCompass(viewName); });
}

void GuiManager::hideCompass() {
    if (!platform::MainThread::admits("GuiManager::hideCompass")) {
        return;
    }
    send([](MapGuiManagerProtocol& bridge, std::string const& viewName) { bridge.hideCompass(viewName); });
}

void GuiManager::setScaleBarPosition(GuiAlignment origin, platform::Point position) {
    if (!platform::MainThread::admits("GuiManager::setScaleBarPosition")) {
        return;
    }
    // Origin and position travel in one message, so the engine does not see a new origin with an
    // old position.
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setScaleBarPosition(origin, position, viewName);
    });
}

void GuiManager::setCompassPosition(GuiAlignment origin, platform::Point position) {
    if (!platform::MainThread::admits("GuiManager::setCompassPosition")) {
        return;
    }
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setCompassPosition(origin, position, viewName);
    });
}

void GuiManager::setLogoPosition(GuiAlignment origin, platform::Point position) {
    if (!platform::MainThread::admits("GuiManager::setLogoPosition")) {
        return;
    }
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setLogoPosition(origin, position, viewName);
    });
}

void GuiManager::setScaleBarAutoDisappear(bool autoDisappear) {
    if (!platform::MainThread::admits("GuiManager::setScaleBarAutoDisappear")) {
        return;
    }
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setScaleBarAutoDisappear(autoDisappear, viewName);
    });
}

void GuiManager::setScaleBarFadeInOutOptions(FadeInOutOptions options) {
    if (!platform::MainThread::admits("GuiManager::setScaleBarFadeInOutOptions")) {
        return;
    }
    // The three times go out together as one value, in the milliseconds they were given in.
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.setScaleBarFadeInOutOptions(options, viewName);
    });
}

}  // namespace varmo::sdk
