#include "varmo/api/shape/ShapeOptions.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk {

namespace {

// Whether some entry of the list holds at least `least` points; `points`
// picks an entry's point list. An empty entry counts as holding none.
template <class Entry, class Points>
bool someEntryHolds(std::vector<std::shared_ptr<Entry>> const& entries, std::size_t least, Points points) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](std::shared_ptr<Entry> const& entry) { return entry && points(*entry).size() >= least; });
}

constexpr std::size_t kPolygonRingPoints = 3;
constexpr std::size_t kPolylinePoints = 2;

}  // namespace

namespace detail {

LocalShapeOptionsBase::LocalShapeOptionsBase(std::optional<std::string> shapeID, std::string styleID,
                                             std::int64_t zOrder)
    : ShapeOptionsBase(std::move(shapeID), std::move(styleID), zOrder), basePosition_(MapPoint::create()) {}

void LocalShapeOptionsBase::setBasePosition(std::shared_ptr<MapPoint const> const& position) {
    basePosition_->setValueFrom(position);
}

}  // namespace detail

PolygonShapeOptions::PolygonShapeOptions(std::optional<std::string> shapeID, std::string styleID,
                                         std::int64_t zOrder)
    : LocalShapeOptionsBase(std::move(shapeID), std::move(styleID), zOrder) {}

std::shared_ptr<PolygonShapeOptions> PolygonShapeOptions::create(std::string styleID, std::int64_t zOrder) {
    return detail::Creation<PolygonShapeOptions>::make(std::nullopt, std::move(styleID), zOrder);
}

std::shared_ptr<PolygonShapeOptions> PolygonShapeOptions::create(std::string shapeID, std::string styleID,
                                                                 std::int64_t zOrder) {
    return detail::Creation<PolygonShapeOptions>::make(std::move(shapeID), std::move(styleID), zOrder);
}

bool PolygonShapeOptions::isValid() const {
    return someEntryHolds(polygons_, kPolygonRingPoints, [](Polygon const& p) -> auto& { return p.exteriorRing(); });
}

MapPolygonShapeOptions::MapPolygonShapeOptions(std::optional<std::string> shapeID, std::string styleID,
                                               std::int64_t zOrder)
    : ShapeOptionsBase(std::move(shapeID), std::move(styleID), zOrder) {}

std::shared_ptr<MapPolygonShapeOptions> MapPolygonShapeOptions::create(std::string styleID, std::int64_t zOrder) {
    return detail::Creation<MapPolygonShapeOptions>::make(std::nullopt, std::move(styleID), zOrder);
}

std::shared_ptr<MapPolygonShapeOptions> MapPolygonShapeOptions::create(std::string shapeID, std::string styleID,
                                                                       std::int64_t zOrder) {
    return detail::Creation<MapPolygonShapeOptions>::make(std::move(shapeID), std::move(styleID), zOrder);
}

bool MapPolygonShapeOptions::isValid() const {
    return someEntryHolds(polygons_, kPolygonRingPoints,
                          [](MapPolygon const& p) -> auto& { return p.exteriorRing(); });
}

PolylineShapeOptions::PolylineShapeOptions(std::optional<std::string> shapeID, std::string styleID,
                                           std::int64_t zOrder)
    : LocalShapeOptionsBase(std::move(shapeID), std::move(styleID), zOrder) {}

std::shared_ptr<PolylineShapeOptions> PolylineShapeOptions::create(std::string styleID, std::int64_t zOrder) {
    return detail::Creation<PolylineShapeOptions>::make(std::nullopt, std::move(styleID), zOrder);
}

std::shared_ptr<PolylineShapeOptions> PolylineShapeOptions::create(std::string shapeID, std::string styleID,
                                                                   std::int64_t zOrder) {
    return detail::Creation<PolylineShapeOptions>::make(std::move(shapeID), std::move(styleID), zOrder);
}

bool PolylineShapeOptions::isValid() const {
    return someEntryHolds(polylines_, kPolylinePoints, [](Polyline const& l) -> auto& { return l.line(); });
}

MapPolylineShapeOptions::MapPolylineShapeOptions(std::optional<std::string> shapeID, std::string styleID,
                                                 std::int64_t zOrder)
    : ShapeOptionsBase(std::move(shapeID), std::move(styleID), zOrder) {}

std::shared_ptr<MapPolylineShapeOptions> MapPolylineShapeOptions::create(std::string styleID, std::int64_t zOrder) {
    return detail::Creation<MapPolylineShapeOptions>::make(std::nullopt, std::move(styleID), zOrder);
}

std::shared_ptr<MapPolylineShapeOptions> MapPolylineShapeOptions::create(std::string shapeID, std::string styleID,
                                                                         std::int64_t zOrder) {
    return detail::Creation<MapPolylineShapeOptions>::make(std::move(shapeID), std::move(styleID), zOrder);
}

bool MapPolylineShapeOptions::isValid() const {
    return someEntryHolds(polylines_, kPolylinePoints, [](MapPolyline const& l) -> auto& { return l.line(); });
}

}  // namespace varmo::sdk
