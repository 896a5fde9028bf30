#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

class RoutePattern;
class RouteSegment;
class RouteStyle;

/// The route bridge of a map view: route style sets, route layers and their
/// routes. Every operation but the getters posts one command that the engine
/// runs in its next frame, in call order; a getter answers at once from the
/// engine's current state, so it does not see a command posted just before.
/// A command reads the public objects it is given when it runs, except the
/// segments, which are read at the call. The view name is the map view's.
/// Z-orders travel as their low 32 bits, signed. A layer, style set or route
/// ID the engine does not hold addresses its inert stand-in, which is never
/// drawn; style sets and layers registered under a taken ID are ignored.
/// Completions run on the main thread.
///
/// Main thread only; every operation throws QMInitializeException while the
/// engine is not prepared.
class MapRouteManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapRouteManagerProtocol";

    /// A host completion; an empty one is not called.
    using Completion = std::function<void()>;
    /// The styles of a style set, in order (a segment's style index).
    using RouteStyles = std::vector<std::shared_ptr<RouteStyle>>;
    /// The patterns of a style set, in order (a style's pattern index).
    using RoutePatterns = std::vector<std::shared_ptr<RoutePattern>>;
    /// The segments of one route, in driving order.
    using RouteSegments = std::vector<std::shared_ptr<RouteSegment>>;

    /// A segment's style index names a style by its place in `styles`, a
    /// per-level entry's pattern index a pattern by its place in `patterns`
    /// (empty for a set without patterns).
    virtual void createRouteStyleSet(RouteStyles const& styles, RoutePatterns const& patterns,
                                     std::string const& styleSetID, std::string const& viewName) = 0;

    /// A route layer drawn by its z-order among the route layers.
    virtual void createRouteLayer(std::string const& layerID, std::int64_t zOrder,
                                  std::string const& viewName) = 0;
    /// Drops the layer and its routes.
    virtual void removeRouteLayer(std::string const& layerID, std::string const& viewName) = 0;
    /// Shows or hides the whole layer.
    virtual void setLayerVisible(bool visible, std::string const& layerID, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getLayerVisible(std::string const& layerID, std::string const& viewName) = 0;

    /// Adds the route to the layer and shows it; a given completion runs once
    /// the route is set up, never when the layer holds the ID already (the
    /// route there is shown as it is).
    virtual void createRoute(std::string const& routeID, std::string const& styleID, std::int64_t zOrder,
                             RouteSegments const& segments, std::string const& layerID, Completion callback,
                             std::string const& viewName) = 0;
    /// New segments and style set of one route.
    virtual void changeRouteStyle(std::string const& styleID, RouteSegments const& segments,
                                  std::string const& routeID, std::string const& layerID,
                                  std::string const& viewName) = 0;
    /// A given completion runs once after each ID, in list order, also for
    /// an ID the layer does not hold; never for an empty list.
    virtual void removeRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                              Completion callback, std::string const& viewName) = 0;
    /// Removes every route of the layer; the layer stays.
    virtual void clearAllRoutes(std::string const& layerID, std::string const& viewName) = 0;
    /// Shows or hides the routes of those IDs.
    ///@{
    virtual void showRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                            std::string const& viewName) = 0;
    virtual void hideRoutes(std::vector<std::string> const& routeIDs, std::string const& layerID,
                            std::string const& viewName) = 0;
    ///@}
    /// The route's drawing order within its layer.
    virtual void setRouteZOrder(std::string const& routeID, std::int64_t zOrder, std::string const& layerID,
                                std::string const& viewName) = 0;
    /// Getters.
    ///@{
    virtual std::int64_t getRouteZOrder(std::string const& routeID, std::string const& layerID,
                                        std::string const& viewName) = 0;
    virtual bool getRouteIsShow(std::string const& routeID, std::string const& layerID,
                                std::string const& viewName) = 0;
    ///@}
};

}  // namespace varmo::sdk
