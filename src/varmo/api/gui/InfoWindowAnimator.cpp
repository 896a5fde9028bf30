/*
 * Turns host calls on an information-window animator into bridge messages that carry the
 * animator's ID and plain window names. It keeps no list of the windows, so what was added cannot
 * be read back from here.
 */
#include "varmo/api/gui/InfoWindowAnimator.h"

#include <utility>

#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

std::shared_ptr<MapGuiManagerProtocol> detail::guiBridgeOf(ViewBase const& view) {
    // Checked first because the interface is dereferenced below; both kinds of absence come out as
    // the same null.
    if (!view.engineInterface()) {
        return nullptr;
    }
    return optionalManager<MapGuiManagerProtocol>(*view.engineInterface());
}

std::shared_ptr<InfoWindowAnimator> InfoWindowAnimator::create(std::weak_ptr<ViewBase> view, std::string animatorID) {
    return detail::Creation<InfoWindowAnimator>::make(std::move(view), std::move(animatorID));
}

void InfoWindowAnimator::addInfoWindow(std::shared_ptr<InfoWindow> const& window) {
    if (!platform::MainThread::admits("InfoWindowAnimator::addInfoWindow")) {
        return;
    }
    // A null window sends nothing at all, whereas a list holding only nulls sends an empty list.
    if (window) {
        addInfoWindows({window});
    }
}

void InfoWindowAnimator::addInfoWindows(std::vector<std::shared_ptr<InfoWindow>> const& windows) {
    if (!platform::MainThread::admits("InfoWindowAnimator::addInfoWindows")) {
        return;
    }
    // Names are read at the time of the call and the windows are not kept. A list of window a,
    // null and window b sends two names, in that order.
    std::vector<std::string> names;
    names.reserve(windows.size());
    for (auto const& window : windows) {
        if (window) {
            names.push_back(window->name());
        }
    }
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.addInfoWindows(names, animatorID(), viewName);
    });
}

void InfoWindowAnimator::clearAllInfoWindows() {
    if (!platform::MainThread::admits("InfoWindowAnimator::clearAllInfoWindows")) {
        return;
    }
    send([&](MapGuiManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllInfoWindowsInAnimator(animatorID(), viewName);
    });
}

}  // namespace varmo::sdk
