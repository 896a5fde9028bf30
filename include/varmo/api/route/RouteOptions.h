#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

/// What RouteLayer::addRoute makes a route from: the style set it is drawn
/// with, its drawing order (the engine keeps the low 32 bits), its segments
/// and, optionally, its ID (the layer generates one when absent). The layer
/// reads the options at the call and never changes them.
class RouteOptions {
public:
    /// Without a route ID: the layer makes one up.
    static std::shared_ptr<RouteOptions> create(std::string styleID, std::int64_t zOrder);
    /// With the route ID to use; an ID the layer holds is refused by
    /// addRoute.
    static std::shared_ptr<RouteOptions> create(std::string routeID, std::string styleID, std::int64_t zOrder);

    RouteOptions(RouteOptions const&) = delete;
    RouteOptions& operator=(RouteOptions const&) = delete;

    /// The route ID asked for; none lets the layer make one up.
    std::optional<std::string> const& routeID() const { return routeID_; }
    /// The route style set (RouteManager::addRouteStyleSet) the route is
    /// drawn with; an ID the view does not hold draws the default style,
    /// with a warning.
    std::string const& styleID() const { return styleID_; }
    /// The drawing order among the routes of the layer: higher draws above.
    std::int64_t zOrder() const { return zOrder_; }

    /// Empty at creation.
    ///@{
    std::vector<std::shared_ptr<RouteSegment>> const& segments() const { return segments_; }
    void setSegments(std::vector<std::shared_ptr<RouteSegment>> segments) { segments_ = std::move(segments); }
    ///@}

    /// Some segment has two points or more: the rule addRoute applies.
    bool isValid() const;

private:
    friend class detail::Creation<RouteOptions>;
    RouteOptions(std::optional<std::string> routeID, std::string styleID, std::int64_t zOrder)
        : routeID_(std::move(routeID)), styleID_(std::move(styleID)), zOrder_(zOrder) {}

    std::optional<std::string> routeID_;
    std::string styleID_;
    std::int64_t zOrder_;
    std::vector<std::shared_ptr<RouteSegment>> segments_;
};

namespace detail {

/// The first point of the segments a route could not be drawn at, as
/// refusedGeometryPath names it ("segment 1 point 4 (nan, 10) …"), or
/// nothing when every point is sound; empty segments pass.
std::optional<std::string> refusedSegments(std::vector<std::shared_ptr<RouteSegment>> const& segments);

}  // namespace detail

}  // namespace varmo::sdk
