/*
 * Sends one route's requests to the engine's route bridge, naming the route by route ID, layer ID
 * and view name. Nothing is stored here by the setters: they post through the shared send helper,
 * and the getters ask the bridge afresh. Each request passes the main-thread check first; send
 * then looks up view and bridge and drops the request if either is missing. RouteLayer::addRoute
 * makes the routes and gives them their view, and removing a route by ID takes that view away.
 */
#include "varmo/api/route/Route.h"

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapRouteManagerProtocol.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

Route::Route(std::string routeID, std::string layerID)
    : routeID_(std::move(routeID)), layerID_(std::move(layerID)) {}

// A new route has no view yet, so its requests reach nothing until setView is called.
std::shared_ptr<Route> Route::create(std::string routeID, std::string layerID) {
    return detail::Creation<Route>::make(std::move(routeID), std::move(layerID));
}

template <class Send>
bool Route::send(Send&& send) const {
    auto const view = view_.lock();
    if (!view || !view->engineInterface()) {
        return false;
    }
    // The bridge is looked up for each call and not kept, so a route holds no pointer to it.
    auto const bridge = optionalManager<MapRouteManagerProtocol>(*view->engineInterface());
    if (!bridge) {
        return false;
    }
    // The callable runs before send returns, so callers can capture locals and parameters by
    // reference.
    std::forward<Send>(send)(*bridge, view->viewName());
    return true;
}

void Route::show() {
    if (!platform::MainThread::admits("Route::show")) {
        return;
    }
    send([this](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.showRoutes({routeID_}, layerID_, viewName);
    });
}

void Route::hide() {
    if (!platform::MainThread::admits("Route::hide")) {
        return;
    }
    send([this](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.hideRoutes({routeID_}, layerID_, viewName);
    });
}

void Route::changeStyleAndData(std::string const& styleID,
                               std::vector<std::shared_ptr<RouteSegment>> const& segments) {
    if (!platform::MainThread::admits("Route::changeStyleAndData")) {
        return;
    }
    // One bad segment refuses the whole change before the bridge hears of it.
    if (auto const refused = detail::refusedSegments(segments)) {
        detail::warnRefused("changeStyleAndData", *refused);
        return;
    }
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.changeRouteStyle(styleID, segments, routeID_, layerID_, viewName);
    });
}

std::int64_t Route::zOrder() const {
    if (!platform::MainThread::admits("Route::zOrder")) {
        return {};
    }
    // 0 is also the answer when the view or the bridge is missing.
    std::int64_t zOrder = 0;
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        zOrder = bridge.getRouteZOrder(routeID_, layerID_, viewName);
    });
    return zOrder;
}

void Route::setZOrder(std::int64_t zOrder) {
    if (!platform::MainThread::admits("Route::setZOrder")) {
        return;
    }
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.setRouteZOrder(routeID_, zOrder, layerID_, viewName);
    });
}

bool Route::isShow() const {
    if (!platform::MainThread::admits("Route::isShow")) {
        return {};
    }
    bool shown = false;
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        shown = bridge.getRouteIsShow(routeID_, layerID_, viewName);
    });
    return shown;
}

}  // namespace varmo::sdk
