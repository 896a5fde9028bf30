/*
 * Keeps the table of one layer's routes by ID and passes each change on to the route bridge. The
 * table changes at once and does not wait for the engine, so a route can be looked up as soon as
 * addRoute returns, whenever its completion runs. RouteManager supplies the manager and the map
 * after creation; without either, the table still works and messages are dropped. Routes get the
 * layer's map as their view and send their own requests from then on.
 */
#include "varmo/api/route/RouteLayer.h"

#include <utility>

#include "varmo/api/label/ItemTable.h"
#include "varmo/api/protocol/MapRouteManagerProtocol.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

RouteLayer::RouteLayer(std::string layerID, std::int64_t zOrder) : layerID_(std::move(layerID)), zOrder_(zOrder) {}

std::shared_ptr<RouteLayer> RouteLayer::create(std::string layerID, std::int64_t zOrder) {
    return detail::Creation<RouteLayer>::make(std::move(layerID), zOrder);
}

void RouteLayer::setManager(std::shared_ptr<MapRouteManagerProtocol> manager) {
    manager_ = std::move(manager);
}

void RouteLayer::setMap(std::weak_ptr<VarmoMap> map) {
    map_ = std::move(map);
}

template <class Send>
void RouteLayer::send(Send&& send) const {
    // The manager is null when the engine interface offers no route bridge, or before setManager
    // has run.
    if (!manager_) {
        return;
    }
    if (auto const map = map_.lock()) {
        std::forward<Send>(send)(*manager_, map->viewName());
    }
}

// Every number tried is used up, taken or not, so a removed route's ID is
// never handed out again and a late completion never meets a newer route.
std::string RouteLayer::nextRouteID() {
    // With layer ID "L" and idNum_ at 4, a caller-chosen "agrL4" in the table makes the loop go on
    // to "agrL5" and leaves idNum_ at 6.
    std::string id;
    do {
        id = "agr" + layerID_ + std::to_string(idNum_++);
    } while (routes_.contains(id));
    return id;
}

void RouteLayer::clearAllRoutes() {
    if (!platform::MainThread::admits("RouteLayer::clearAllRoutes")) {
        return;
    }
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllRoutes(layerID_, viewName);
    });
    // The engine drops the routes, so the table does too: otherwise their
    // IDs would block new routes the engine no longer holds.
    routes_.clear();
}

std::shared_ptr<Route> RouteLayer::addRoute(std::shared_ptr<RouteOptions> const& options, RouteCallback callback) {
    if (!platform::MainThread::admits("RouteLayer::addRoute")) {
        return nullptr;
    }
    // A refusal answers the callback with null before addRoute itself returns null.
    auto const refuse = [&](std::string const& warning) -> std::shared_ptr<Route> {
        PublicLogger::logWarn(warning);
        if (callback) {
            callback(nullptr);
        }
        return nullptr;
    };
    // One segment with two points is enough to pass here; the next check looks at the points of
    // each non-null segment and can still refuse the whole route.
    if (!options || !options->isValid()) {
        return refuse("Invalid RouteSegment.");
    }
    if (auto const bad = detail::refusedSegments(options->segments())) {
        return refuse("addRoute refused: " + *bad);
    }
    std::string routeID;
    // A caller's ID only has to be free in this layer's table; a missing one is generated.
    if (auto const& given = options->routeID()) {
        if (routes_.contains(*given)) {
            return refuse("Route ID already exists.");
        }
        routeID = *given;
    } else {
        routeID = nextRouteID();
    }

    auto route = Route::create(routeID, layerID_);
    route->setView(map_);
    // Stored before the message goes out, so getRoute finds the route however soon the completion
    // runs.
    routes_.emplace(routeID, route);

    MapRouteManagerProtocol::Completion done;
    if (callback) {
        // The completion holds the route weakly, so a pending one does not keep a removed route
        // alive. If nothing else holds the route by then, the callback gets null.
        done = [weak = std::weak_ptr<Route>(route), callback = std::move(callback)] { callback(weak.lock()); };
    }
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.createRoute(routeID, options->styleID(), options->zOrder(), options->segments(), layerID_,
                           std::move(done), viewName);
    });
    return route;
}

void RouteLayer::removeRoute(std::string const& routeID, std::function<void()> callback) {
    if (!platform::MainThread::admits("RouteLayer::removeRoute")) {
        return;
    }
    auto const found = routes_.find(routeID);
    // An unknown ID ends here without a message or a callback, whereas removeRoutes sends its
    // message whatever it found.
    if (found == routes_.end()) {
        return;
    }
    // Cuts off a handle the caller may still hold: with no view, Route::send drops its requests.
    found->second->setView({});
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.removeRoutes({routeID}, layerID_, std::move(callback), viewName);
    });
    routes_.erase(routeID);
}

void RouteLayer::removeRoutes(std::vector<std::string> const& routeIDs, std::function<void()> callback) {
    if (!platform::MainThread::admits("RouteLayer::removeRoutes")) {
        return;
    }
    std::vector<std::string> removed;
    // Unknown IDs are skipped, and so is a repeat, because its first mention was erased. With only
    // "a" held, {"a", "x", "a"} sends just {"a"}.
    for (auto const& routeID : routeIDs) {
        auto const found = routes_.find(routeID);
        if (found == routes_.end()) {
            continue;
        }
        found->second->setView({});
        routes_.erase(found);
        removed.push_back(routeID);
    }
    // Sent even with an empty list, so the callback still travels to the bridge.
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.removeRoutes(removed, layerID_, std::move(callback), viewName);
    });
}

void RouteLayer::showRoutes(std::vector<std::string> const& routeIDs) {
    if (!platform::MainThread::admits("RouteLayer::showRoutes")) {
        return;
    }
    auto const held = detail::foundIDsIn(routes_, routeIDs);
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.showRoutes(held, layerID_, viewName);
    });
}

void RouteLayer::hideRoutes(std::vector<std::string> const& routeIDs) {
    if (!platform::MainThread::admits("RouteLayer::hideRoutes")) {
        return;
    }
    auto const held = detail::foundIDsIn(routes_, routeIDs);
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.hideRoutes(held, layerID_, viewName);
    });
}

std::shared_ptr<Route> RouteLayer::getRoute(std::string const& routeID) const {
    if (!platform::MainThread::admits("RouteLayer::getRoute")) {
        return {};
    }
    return detail::findItemIn(routes_, routeID);
}

std::optional<RouteLayer::RouteList> RouteLayer::getRoutes(std::vector<std::string> const& routeIDs) const {
    if (!platform::MainThread::admits("RouteLayer::getRoutes")) {
        // Here {} means no list at all, while getAllRoutes answers the same refusal with an empty
        // list.
        return {};
    }
    return detail::findItemsIn(routes_, routeIDs);
}

RouteLayer::RouteList RouteLayer::getAllRoutes() const {
    if (!platform::MainThread::admits("RouteLayer::getAllRoutes")) {
        return {};
    }
    return detail::allItemsIn(routes_);
}

// Called by RouteManager when it removes the layer or is disposed of. Unlike clearAllRoutes it
// sends nothing.
void RouteLayer::removeAllItems() {
    routes_.clear();
}

bool RouteLayer::visible() const {
    if (!platform::MainThread::admits("RouteLayer::visible")) {
        return {};
    }
    // Stays false when there is no manager or map to ask.
    bool visible = false;
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        visible = bridge.getLayerVisible(layerID_, viewName);
    });
    return visible;
}

void RouteLayer::setVisible(bool visible) {
    if (!platform::MainThread::admits("RouteLayer::setVisible")) {
        return;
    }
    send([&](MapRouteManagerProtocol& bridge, std::string const& viewName) {
        bridge.setLayerVisible(visible, layerID_, viewName);
    });
}

}  // namespace varmo::sdk
