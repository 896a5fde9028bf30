/*
 * Defines the creation options for the four shape kinds and the checks on their geometry. The
 * local kinds hold offsets from a base position, while the Map kinds hold geographic points and
 * have no base. Two questions are kept apart: isValid asks whether at least one entry has enough
 * points, and the refused functions look for the first bad value and describe it in a text, or
 * return nothing if all pass. The refused functions share two walkers, one for rings and one for
 * lines, which differ per kind only in the check handed to them.
 */
#include "varmo/api/shape/ShapeOptions.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ValueChecks.h"

namespace varmo::sdk {

namespace {

// Whether some entry of the list holds at least `least` points; `points`
// picks an entry's point list. An empty entry counts as holding none.
template <class Entry, class Points>
bool someEntryHolds(std::vector<std::shared_ptr<Entry>> const& entries, std::size_t least, Points points) {
    // The null test must come first, as the entry is dereferenced right after it. An empty list
    // gives false.
    return std::any_of(entries.begin(), entries.end(),
                       [&](std::shared_ptr<Entry> const& entry) { return entry && points(*entry).size() >= least; });
}

// Three points are the fewest that can enclose an area, two the fewest that make a line. Points
// are counted as stored, repeated ones included.
constexpr std::size_t kPolygonRingPoints = 3;
constexpr std::size_t kPolylinePoints = 2;

}  // namespace

namespace detail {

// The base position exists from construction on, so setBasePosition can write into it without a
// null test.
LocalShapeOptionsBase::LocalShapeOptionsBase(std::optional<std::string> shapeID, std::string styleID,
                                             std::int64_t zOrder)
    : ShapeOptionsBase(std::move(shapeID), std::move(styleID), zOrder), basePosition_(MapPoint::create()) {}

void LocalShapeOptionsBase::setBasePosition(std::shared_ptr<MapPoint const> const& position) {
    // Copies the value into the existing point instead of replacing the pointer, so whoever shares
    // that point sees the change.
    basePosition_->setValueFrom(position);
}

}  // namespace detail

PolygonShapeOptions::PolygonShapeOptions(std::optional<std::string> shapeID, std::string styleID,
                                         std::int64_t zOrder)
    : LocalShapeOptionsBase(std::move(shapeID), std::move(styleID), zOrder) {}

// Without a shape id the base receives nullopt, which keeps "no id given" distinct from an id that
// is an empty string.
std::shared_ptr<PolygonShapeOptions> PolygonShapeOptions::create(std::string styleID, std::int64_t zOrder) {
    return detail::Creation<PolygonShapeOptions>::make(std::nullopt, std::move(styleID), zOrder);
}

std::shared_ptr<PolygonShapeOptions> PolygonShapeOptions::create(std::string shapeID, std::string styleID,
                                                                 std::int64_t zOrder) {
    return detail::Creation<PolygonShapeOptions>::make(std::move(shapeID), std::move(styleID), zOrder);
}

// One good polygon is enough. With exterior rings of 2 and 4 points the result is true, because 4
// >= 3; with the 2-point ring alone it is false. Holes are not counted.
bool PolygonShapeOptions::isValid() const {
    // The lambda returns auto& so that only a reference to the ring is passed on; plain auto would
    // copy all its points just to read the size.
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

// Same rule with the lower limit: a single line of 1 point is not valid, one of 2 points is.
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

namespace detail {

namespace {

// The base's own refusal, else the offsets from its latitude.
template <class Check>
std::optional<std::string> fromBase(MapPoint const* base, Check&& offsets) {
    // The base is checked before the offsets because their check depends on its latitude; a bad
    // base is reported alone.
    if (auto bad = refusedPoint("base position", base)) {
        return bad;
    }
    // The offset check always needs some latitude. A base at latitude 60 passes 60 on; a missing
    // base, or one without a WGS coordinate, counts as lying on the equator, 0.0.
    double const latitude = base != nullptr && base->hasWgsCoord() ? base->wgsCoord().latitude : 0.0;
    return offsets(latitude);
}

// Each entry's rings: the exterior one, then each hole, named by place;
// `ring(what, points)` checks one.
template <class Entry, class Ring>
std::optional<std::string> refusedRings(std::vector<std::shared_ptr<Entry>> const& polygons, Ring&& ring) {
    // Null entries are skipped but still counted, so the number in a message is the zero-based
    // place in the caller's list. For a list of null and one polygon, a fault in the latter's
    // outer ring is reported for "polygon 1 exterior ring".
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        if (!polygons[p]) {
            continue;
        }
        std::string const name = "polygon " + std::to_string(p);
        if (auto bad = ring(name + " exterior ring", polygons[p]->exteriorRing())) {
            return bad;
        }
        auto const& holes = polygons[p]->holes();
        // Holes are optional, and the loop condition tests for them before asking the size, so a
        // polygon without any runs no pass. The second hole of the first polygon is named "polygon
        // 0 hole 1".
        for (std::size_t h = 0; holes && h < holes->size(); ++h) {
            if (auto bad = ring(name + " hole " + std::to_string(h), (*holes)[h])) {
                return bad;
            }
        }
    }
    return std::nullopt;
}

// Line counterpart of refusedRings, with the same numbering and the same stop at the first
// refusal.
template <class Entry, class Line>
std::optional<std::string> refusedLines(std::vector<std::shared_ptr<Entry>> const& polylines, Line&& line) {
    for (std::size_t l = 0; l < polylines.size(); ++l) {
        if (!polylines[l]) {
            continue;
        }
        if (auto bad = line("polyline " + std::to_string(l), polylines[l]->line())) {
            return bad;
        }
    }
    return std::nullopt;
}

}  // namespace

// Offsets mean something only relative to the base, so this overload adds its latitude to each
// ring's check. The lambda bridges the gap between the walker's two arguments and the three of
// refusedOffsets.
std::optional<std::string> refusedPolygons(std::vector<std::shared_ptr<Polygon>> const& polygons,
                                           MapPoint const* base) {
    return fromBase(base, [&](double latitude) {
        return refusedRings(polygons, [&](std::string const& what, std::vector<platform::Point> const& ring) {
            return refusedOffsets(what, ring, latitude);
        });
    });
}

// Geographic points need no base, so the walker runs directly. refusedGeometryPath is passed by
// name, which works only while it has no overloads, since the compiler could not deduce the
// parameter type otherwise.
std::optional<std::string> refusedPolygons(std::vector<std::shared_ptr<MapPolygon>> const& polygons) {
    return refusedRings(polygons, refusedGeometryPath);
}

std::optional<std::string> refusedPolylines(std::vector<std::shared_ptr<Polyline>> const& polylines,
                                            MapPoint const* base) {
    return fromBase(base, [&](double latitude) {
        return refusedLines(polylines, [&](std::string const& what, std::vector<platform::Point> const& line) {
            return refusedOffsets(what, line, latitude);
        });
    });
}

std::optional<std::string> refusedPolylines(std::vector<std::shared_ptr<MapPolyline>> const& polylines) {
    return refusedLines(polylines, refusedGeometryPath);
}

// These four overloads give one name for all option types, so generic code can check geometry
// without knowing the kind. The base is passed as a plain pointer that is used only during the
// call.
std::optional<std::string> refusedGeometry(PolygonShapeOptions const& options) {
    return refusedPolygons(options.polygons(), options.basePosition().get());
}

std::optional<std::string> refusedGeometry(MapPolygonShapeOptions const& options) {
    return refusedPolygons(options.polygons());
}

std::optional<std::string> refusedGeometry(PolylineShapeOptions const& options) {
    return refusedPolylines(options.polylines(), options.basePosition().get());
}

std::optional<std::string> refusedGeometry(MapPolylineShapeOptions const& options) {
    return refusedPolylines(options.polylines());
}

}  // namespace detail

}  // namespace varmo::sdk
