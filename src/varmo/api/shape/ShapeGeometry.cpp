/*
 * Builds the polygon and polyline values that the shape handles send to the engine. Each factory
 * moves its arguments into a new shared object and checks nothing itself; the geometry is checked
 * when it is given to changeStyleAndData.
 */
#include "varmo/api/shape/ShapeGeometry.h"

#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk {

std::shared_ptr<Polygon> Polygon::create(Ring exteriorRing, std::optional<std::vector<Ring>> holes,
                                         std::uint64_t styleIndex) {
    return detail::Creation<Polygon>::make(std::move(exteriorRing), std::move(holes), styleIndex);
}

// Convenience for at most one hole: oneHole converts the optional ring into the optional list that
// create expects.
std::shared_ptr<Polygon> Polygon::createWithHole(Ring exteriorRing, std::optional<Ring> hole,
                                                 std::uint64_t styleIndex) {
    return create(std::move(exteriorRing), oneHole(std::move(hole)), styleIndex);
}

std::shared_ptr<MapPolygon> MapPolygon::create(Ring exteriorRing, std::optional<std::vector<Ring>> holes,
                                               std::uint64_t styleIndex) {
    return detail::Creation<MapPolygon>::make(std::move(exteriorRing), std::move(holes), styleIndex);
}

std::shared_ptr<MapPolygon> MapPolygon::createWithHole(Ring exteriorRing, std::optional<Ring> hole,
                                                       std::uint64_t styleIndex) {
    return create(std::move(exteriorRing), oneHole(std::move(hole)), styleIndex);
}

// The points are held by value, so the caller's own copies stay independent.
std::shared_ptr<Polyline> Polyline::create(std::vector<platform::Point> line, std::uint64_t styleIndex) {
    return detail::Creation<Polyline>::make(std::move(line), styleIndex);
}

// The vector is moved but its elements are shared pointers, so the line refers to the same
// MapPoint objects as the caller.
std::shared_ptr<MapPolyline> MapPolyline::create(std::vector<std::shared_ptr<MapPoint>> line,
                                                 std::uint64_t styleIndex) {
    return detail::Creation<MapPolyline>::make(std::move(line), styleIndex);
}

}  // namespace varmo::sdk
