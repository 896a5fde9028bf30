/*
 * Carries a GUI object's calls to the map bridge and its events back to the host. The host's calls
 * first ask MainThread::admits and give up if refused; those that need the bridge then hand send a
 * lambda that runs the matching hook with a bridge and a view name. attach stores the view, its
 * name and the manager, and detach drops all three. Engine events go the other way, to the event's
 * handlers first and then to the delegate.
 */
#include "varmo/api/gui/GuiBase.h"

#include <utility>

#include "varmo/api/gui/GuiEventDelegate.h"
#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

GuiBase::~GuiBase() {
    guiTappedEvent_.clear();
    guiAnimationEvent_.clear();
    guiMoveEvent_.clear();
}

void GuiBase::setZOrder(std::int64_t zOrder) {
    if (!platform::MainThread::admits("GuiBase::setZOrder")) {
        return;
    }
    // Setting the order it already has sends nothing to the bridge.
    if (zOrder == zOrder_) {
        return;
    }
    zOrder_ = zOrder;
    (void)send([this](MapGuiManagerProtocol& bridge, std::string const& viewName) { sendZOrder(bridge, viewName); });
}

bool GuiBase::isShow() const {
    if (!platform::MainThread::admits("GuiBase::isShow")) {
        return {};
    }
    // Stays false if send does not run the lambda. The lambda refers to this local, so send has to
    // run it before it returns and must not queue it.
    bool shown = false;
    (void)send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        shown = askIsShow(bridge, viewName);
    });
    return shown;
}

void GuiBase::show() {
    if (!platform::MainThread::admits("GuiBase::show")) {
        return;
    }
    (void)send([this](MapGuiManagerProtocol& bridge, std::string const& viewName) { doShow(bridge, viewName); });
}

void GuiBase::hide() {
    if (!platform::MainThread::admits("GuiBase::hide")) {
        return;
    }
    (void)send([this](MapGuiManagerProtocol& bridge, std::string const& viewName) { doHide(bridge, viewName); });
}

void GuiBase::updateGui() {
    if (!platform::MainThread::admits("GuiBase::updateGui")) {
        return;
    }
    (void)send([this](MapGuiManagerProtocol& bridge, std::string const& viewName) { update(bridge, viewName); });
}

void GuiBase::attach(std::weak_ptr<ViewBase> view, std::string viewName,
                     std::weak_ptr<MapGuiManagerProtocol> manager) {
    view_ = std::move(view);
    viewName_ = std::move(viewName);
    manager_ = std::move(manager);
}

void GuiBase::detach() {
    view_.reset();
    viewName_.reset();
    manager_.reset();
}

void GuiBase::onGuiClicked(std::optional<std::string> const& componentName) {
    // The strong reference keeps this object alive while the handlers run, even if one of them
    // drops the host's last pointer. It needs an object that a shared_ptr already owns.
    auto const self = shared_from_this();
    guiTappedEvent_.raise({self, componentName});
    // Locked after the handlers have run, so a delegate that one of them sets still gets this
    // event.
    if (auto const listener = delegate_.lock()) {
        listener->guiDidTapped(self, componentName);
    }
}

void GuiBase::onGuiAnimationStateChanged(std::optional<std::string> const& componentName, AnimationState state) {
    auto const self = shared_from_this();
    guiAnimationEvent_.raise({self, state, componentName});
    if (auto const listener = delegate_.lock()) {
        listener->guiAnimationStateDidChanged(self, componentName, state);
    }
}

void GuiBase::onGuiMoveEvent(std::shared_ptr<MapPoint> const& position) {
    auto const self = shared_from_this();
    guiMoveEvent_.raise({self, position});
    if (auto const listener = delegate_.lock()) {
        listener->guiMoveDidStopped(self, position);
    }
}

void GuiBase::setDelegate(std::weak_ptr<GuiEventDelegate> delegate) {
    if (!platform::MainThread::admits("GuiBase::setDelegate")) {
        return;
    }
    delegate_ = std::move(delegate);
}

}  // namespace varmo::sdk
