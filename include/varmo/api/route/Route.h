#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapRouteManagerProtocol;
class RouteSegment;
class VarmoMap;

/// The host's handle on one route of a route layer. Its look, visibility and
/// drawing order live in the engine: each of those members is one message to
/// the route bridge of its map view, asked for anew at every call, with the
/// route ID, the layer ID and the view name. Once the layer has removed the
/// route, or the view is gone, a command sends nothing, `isShow` reads false
/// and `zOrder` 0. Main thread only.
class Route {
public:
    /// Made by RouteLayer::addRoute, which then sets the view.
    static std::shared_ptr<Route> create(std::string routeID, std::string layerID);

    Route(Route const&) = delete;
    Route& operator=(Route const&) = delete;

    /// Unique among the routes of its layer.
    std::string const& routeID() const { return routeID_; }
    /// The route layer that made it.
    std::string const& layerID() const { return layerID_; }

    /// The host's own, never read here; kept after the route's removal.
    std::any const& userObject() const { return userObject_; }
    /// Replaces the host's slot; empty by default.
    void setUserObject(std::any userObject) { userObject_ = std::move(userObject); }

    /// Ask the engine to show or hide the route; applied in a later frame.
    /// A new route is shown.
    ///@{
    void show();
    void hide();
    ///@}
    /// Sent as given, an empty segment list included: nothing is checked.
    void changeStyleAndData(std::string const& styleID, std::vector<std::shared_ptr<RouteSegment>> const& segments);
    /// The engine's value, signed 32 bits, read at every call.
    std::int64_t zOrder() const;
    /// The drawing order among the layer's routes (higher draws above); the
    /// engine keeps the low 32 bits.
    void setZOrder(std::int64_t zOrder);
    /// Whether the engine shows the route now, read at every call; a
    /// command of this turn is not applied yet.
    bool isShow() const;

    /// For the layer: held weakly, cleared when the layer removes the route.
    ///@{
    std::shared_ptr<VarmoMap> view() const { return view_.lock(); }
    void setView(std::weak_ptr<VarmoMap> view) { view_ = std::move(view); }
    ///@}

private:
    friend class detail::Creation<Route>;
    Route(std::string routeID, std::string layerID);

    /// Runs `send(bridge, viewName)` when the view lives and answers the
    /// route bridge; answers whether it ran.
    template <class Send>
    bool send(Send&& send) const;

    std::string routeID_;
    std::string layerID_;
    std::any userObject_;
    std::weak_ptr<VarmoMap> view_;
};

}  // namespace varmo::sdk
