#include "varmo/api/gui/InfoWindowAnimator.h"

#include <utility>

#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk {

std::shared_ptr<MapGuiManagerProtocol> detail::guiBridgeOf(ViewBase const& view) {
    if (!view.engineInterface()) {
        return nullptr;
    }
    return optionalManager<MapGuiManagerProtocol>(*view.engineInterface());
}

InfoWindowAnimator::InfoWindowAnimator(std::weak_ptr<ViewBase> view, std::string animatorID)
    : view_(std::move(view)), animatorID_(std::move(animatorID)) {}

std::shared_ptr<InfoWindowAnimator> InfoWindowAnimator::create(std::weak_ptr<ViewBase> view, std::string animatorID) {
    return std::shared_ptr<InfoWindowAnimator>(new InfoWindowAnimator(std::move(view), std::move(animatorID)));
}

template <class Send>
void InfoWindowAnimator::send(Send&& message) const {
    auto const view = view_.lock();
    if (!view) {
        return;
    }
    if (auto const bridge = detail::guiBridgeOf(*view)) {
        std::forward<Send>(message)(*bridge, view->viewName());
    }
}

void InfoWindowAnimator::start() {
    std::weak_ptr<InfoWindowAnimator> const weak = weak_from_this();
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.startAnimator(animatorID_, viewName, [weak] {
            auto const animator = weak.lock();
            if (!animator || !animator->callback_) {
                return;
            }
            // A copy: the callback may replace itself.
            auto const callback = animator->callback_;
            callback(animator);
        });
    });
}

void InfoWindowAnimator::stop() {
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.stopAnimator(animatorID_, viewName);
    });
}

bool InfoWindowAnimator::isStart() const {
    bool running = false;
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        running = bridge.getIsStartAnimator(animatorID_, viewName);
    });
    return running;
}

void InfoWindowAnimator::addInfoWindow(std::shared_ptr<InfoWindow> const& window) {
    if (window) {
        addInfoWindows({window});
    }
}

void InfoWindowAnimator::addInfoWindows(std::vector<std::shared_ptr<InfoWindow>> const& windows) {
    std::vector<std::string> names;
    names.reserve(windows.size());
    for (auto const& window : windows) {
        if (window) {
            names.push_back(window->name());
        }
    }
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.addInfoWindows(names, animatorID_, viewName);
    });
}

void InfoWindowAnimator::clearAllInfoWindows() {
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllInfoWindowsInAnimator(animatorID_, viewName);
    });
}

}  // namespace varmo::sdk
