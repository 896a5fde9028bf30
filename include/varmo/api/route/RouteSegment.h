#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapPoint;

/// A run of a route drawn in one look: the points in drawing order (the
/// caller's MapPoints, read when the route is sent) and the 0-based index of
/// a style of the route's style set, which nothing here checks.
class RouteSegment {
public:
    /// The values as given.
    static std::shared_ptr<RouteSegment> create(std::vector<std::shared_ptr<MapPoint>> points,
                                                std::uint64_t styleIndex);

    RouteSegment(RouteSegment const&) = delete;
    RouteSegment& operator=(RouteSegment const&) = delete;

    /// The points in drawing order, the host's objects.
    std::vector<std::shared_ptr<MapPoint>> const& points() const { return points_; }
    /// The style of the route's set this run is drawn with; past the set's
    /// last style: the set's first, with a warning.
    std::uint64_t styleIndex() const { return styleIndex_; }

private:
    friend class detail::Creation<RouteSegment>;
    RouteSegment(std::vector<std::shared_ptr<MapPoint>> points, std::uint64_t styleIndex);

    std::vector<std::shared_ptr<MapPoint>> points_;
    std::uint64_t styleIndex_;
};

}  // namespace varmo::sdk
