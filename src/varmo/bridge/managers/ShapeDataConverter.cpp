/*
 * Converts host shape options, point lists and style sets into the engine's records. Map shapes
 * get absolute EPSG:3857 vertices in double, local shapes get float offsets in metres from a base
 * position. The vertices overloads choose between the two by the type of the host's point list,
 * which lets polygonRecords and lineRecords serve both kinds. The functions that take shape
 * options start a record with headed and fill in the geometry through the public point functions,
 * which also serve callers that have only new geometry.
 */
#include "varmo/bridge/managers/ShapeDataConverter.h"

#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"

namespace varmo::bridge {

namespace shape = app::api::shape;
namespace style = app::api::shape::style;

namespace {

using MapVertex = math::algebra::Vector2T<double, double>;
using LocalVertex = math::algebra::Vector2T<float, float>;

// Absolute metres stay in double: they reach about 20,037,508, where neighbouring floats lie 2 m
// apart.
MapVertex mapVertex(sdk::MapPoint const& point) { return QMCoordConverter::to3857(point); }

// A local point is a degree offset from the shape's base position: its
// projected metres less the base's. A degree of longitude spans the same
// projected metres at every latitude; a degree of latitude spans more the
// further the base lies from the equator.
LocalVertex localVertex(platform::Point const& point, double baseLatitude) {
    // Only y has a base to take off. x is linear in longitude, so projecting the offset alone
    // already gives the difference. An offset of (1, 1) is about (111319, 111325) metres from the
    // equator, but about (111319, 226000) from latitude 60.
    double const baseY = QMCoordConverter::to3857(0.0, baseLatitude).y;
    auto const metres = QMCoordConverter::to3857(point.x, baseLatitude + point.y);
    // Subtract in double, then narrow. At latitude 60 the projected y is about 8,399,738 m, where
    // floats are 1 m apart, so narrowing first would round small outlines to whole metres.
    return {static_cast<float>(metres.x), static_cast<float>(metres.y - baseY)};
}

// The unnamed latitude gives both overloads the same call form, which the record templates rely
// on; absolute points have no use for it.
std::vector<MapVertex> vertices(std::vector<std::shared_ptr<sdk::MapPoint>> const& points, double) {
    return ShapeDataConverter::getMapVertices(points);
}

std::vector<LocalVertex> vertices(std::vector<platform::Point> const& points, double baseLatitude) {
    std::vector<LocalVertex> result;
    result.reserve(points.size());
    for (auto const& point : points) {
        result.push_back(localVertex(point, baseLatitude));
    }
    return result;
}

// The type that exteriorRing returns picks the vertices overload, so Record must hold rings of the
// matching vertex type. The default latitude is for map shapes, whose overload ignores it.
template <class Record, class Host>
std::vector<Record> polygonRecords(std::vector<std::shared_ptr<Host>> const& polygons, double baseLatitude = 0.0) {
    std::vector<Record> result;
    result.reserve(polygons.size());
    for (auto const& polygon : polygons) {
        // A null polygon leaves no empty record behind, so later records move up. Styles still
        // match, because each record carries its own style index and does not depend on its place
        // in the list.
        if (!polygon) {
            continue;
        }
        Record& record = result.emplace_back();
        record.exteriorRing = vertices(polygon->exteriorRing(), baseLatitude);
        // An absent hole list and an empty one both leave record.holes empty. A hole without
        // points is still added, as an empty ring.
        if (auto const& holes = polygon->holes()) {
            record.holes.reserve(holes->size());
            for (auto const& hole : *holes) {
                record.holes.push_back(vertices(hole, baseLatitude));
            }
        }
        record.styleIndex = ShapeDataConverter::styleIndex32(polygon->styleIndex());
    }
    return result;
}

template <class Record, class Host>
std::vector<Record> lineRecords(std::vector<std::shared_ptr<Host>> const& lines, double baseLatitude = 0.0) {
    std::vector<Record> result;
    result.reserve(lines.size());
    for (auto const& line : lines) {
        if (!line) {
            continue;
        }
        Record& record = result.emplace_back();
        record.line = vertices(line->line(), baseLatitude);
        record.styleIndex = ShapeDataConverter::styleIndex32(line->styleIndex());
        // Both ends capped, in the cap form of the line's style set.
        record.capEnds = 3;
    }
    return result;
}

math::algebra::Vector3T<double, double> basePositionOf(std::shared_ptr<sdk::MapPoint> const& point) {
    if (!point) {
        return {0.0, 0.0, 0.0};
    }
    auto const xy = mapVertex(*point);
    return {xy.x, xy.y, 0.0};
}

// The 0 for a missing point matches the origin that basePositionOf answers for it, so the offsets
// are measured at the latitude where the shape is placed. The two fallbacks have to change
// together.
double baseLatitudeOf(std::shared_ptr<sdk::MapPoint> const& point) {
    return point ? point->wgsCoord().latitude : 0.0;
}

// Null entries can be dropped here because each level carries its own number and is not known by
// its position. Order and duplicates are kept as the host gave them; nothing is sorted or merged.
std::vector<style::PolygonStyleData> levelsOf(sdk::PolygonStyle const& host) {
    std::vector<style::PolygonStyleData> levels;
    levels.reserve(host.styles().size());
    for (auto const& entry : host.styles()) {
        if (!entry) {
            continue;
        }
        style::PolygonStyleData& level = levels.emplace_back();
        level.level = ShapeDataConverter::low32(entry->level());
        level.style.color = EngineInterface::uiColorToNative(entry->color());
        level.style.strokeWidth = static_cast<float>(entry->strokeWidth());
        level.style.strokeColor = EngineInterface::uiColorToNative(entry->strokeColor());
    }
    return levels;
}

// Follows the polygon version in dropping null entries. Body and stroke widths are passed on
// separately as given, neither added into the other.
std::vector<style::PolylineStyleData> levelsOf(sdk::PolylineStyle const& host) {
    std::vector<style::PolylineStyleData> levels;
    levels.reserve(host.styles().size());
    for (auto const& entry : host.styles()) {
        if (!entry) {
            continue;
        }
        style::PolylineStyleData& level = levels.emplace_back();
        level.level = ShapeDataConverter::low32(entry->level());
        level.style.width = static_cast<float>(entry->bodyWidth());
        level.style.color = EngineInterface::uiColorToNative(entry->bodyColor());
        level.style.strokeWidth = static_cast<float>(entry->strokeWidth());
        level.style.strokeColor = EngineInterface::uiColorToNative(entry->strokeColor());
    }
    return levels;
}

}  // namespace

std::vector<math::algebra::Vector2T<double, double>> ShapeDataConverter::getMapVertices(
    std::vector<std::shared_ptr<sdk::MapPoint>> const& points) {
    std::vector<MapVertex> result;
    result.reserve(points.size());
    for (auto const& point : points) {
        // Leaving out a null point makes its neighbours adjacent: A, null, C becomes A, C, and a
        // line then runs straight from A to C. No least number of points is asked for, so the
        // result can be empty.
        if (point) {
            result.push_back(mapVertex(*point));
        }
    }
    return result;
}

style::PolygonStyleDatas ShapeDataConverter::getPolygonStyleDatas(sdk::PolygonStyle const& hostStyle) {
    style::PolygonStyleDatas result;
    result.styles = levelsOf(hostStyle);
    return result;
}

style::PolygonMultiStyleDatas ShapeDataConverter::getPolygonMultiStyleData(PolygonStyles const& styles,
                                                                           std::string const& styleSetID) {
    style::PolygonMultiStyleDatas result;
    result.id = styleSetID;
    result.styles.reserve(styles.size());
    for (auto const& hostStyle : styles) {
        // A null style becomes an empty list of levels and keeps its place, because shapes refer
        // to styles by index. In A, null, C the last stays at index 2; if the hole were dropped, C
        // would move to 1 and shapes naming 2 would miss it.
        result.styles.push_back(hostStyle ? levelsOf(*hostStyle) : std::vector<style::PolygonStyleData>{});
    }
    return result;
}

style::PolylineMultiStyleDatas ShapeDataConverter::getPolylineMultiStyleData(PolylineStyles const& styles,
                                                                             std::string const& styleSetID,
                                                                             std::int64_t capType) {
    style::PolylineMultiStyleDatas result;
    result.id = styleSetID;
    result.styles.reserve(styles.size());
    for (auto const& hostStyle : styles) {
        // As in the polygon set, an empty entry holds the place of a null style, so the style
        // indices of the lines stay right.
        result.styles.push_back(hostStyle ? levelsOf(*hostStyle) : std::vector<style::PolylineStyleData>{});
    }
    // The line builder draws the ends by the raw value, unknown ones too.
    result.capType = static_cast<style::LineCap>(low32(capType));
    return result;
}

std::vector<shape::PolygonPointsData> ShapeDataConverter::getPolygonPointsData(
    std::vector<std::shared_ptr<sdk::Polygon>> const& polygons, double baseLatitude) {
    // baseLatitude has to be that of the place where the shape stands. Another latitude would
    // leave the east-west extent alone but stretch or shrink the outline north to south.
    return polygonRecords<shape::PolygonPointsData>(polygons, baseLatitude);
}

std::vector<shape::MapPolygonPointsData> ShapeDataConverter::getMapPolygonPointsData(
    std::vector<std::shared_ptr<sdk::MapPolygon>> const& polygons) {
    return polygonRecords<shape::MapPolygonPointsData>(polygons);
}

std::vector<shape::PolylinePointsData> ShapeDataConverter::getPolylinePointsData(
    std::vector<std::shared_ptr<sdk::Polyline>> const& lines, double baseLatitude) {
    return lineRecords<shape::PolylinePointsData>(lines, baseLatitude);
}

std::vector<shape::MapPolylinePointsData> ShapeDataConverter::getMapPolylinePointsData(
    std::vector<std::shared_ptr<sdk::MapPolyline>> const& lines) {
    return lineRecords<shape::MapPolylinePointsData>(lines);
}

namespace {

// What every shape record takes from its options: the ID given (never the
// options' own) and the z-order's low 32 bits.
template <class Record, class Options>
Record headed(Options const& options, std::string const& shapeID) {
    Record record;
    record.id = shapeID;
    record.zOrder = ShapeDataConverter::low32(options.zOrder());
    return record;
}

}  // namespace

shape::PolygonData ShapeDataConverter::getPolygonData(sdk::PolygonShapeOptions const& options,
                                                      std::string const& shapeID) {
    auto record = headed<shape::PolygonData>(options, shapeID);
    // The base point is used twice, here in metres to place the shape and on the next line as a
    // latitude to scale its offsets. Both must come from the same point for the outline to keep
    // its size on the map.
    record.basePosition = basePositionOf(options.basePosition());
    record.polygons = getPolygonPointsData(options.polygons(), baseLatitudeOf(options.basePosition()));
    return record;
}

shape::MapPolygonData ShapeDataConverter::getMapPolygonData(sdk::MapPolygonShapeOptions const& options,
                                                            std::string const& shapeID) {
    auto record = headed<shape::MapPolygonData>(options, shapeID);
    // No base position or latitude comes in: these vertices are absolute, so each point places
    // itself.
    record.polygons = getMapPolygonPointsData(options.polygons());
    return record;
}

shape::PolylineData ShapeDataConverter::getPolylineData(sdk::PolylineShapeOptions const& options,
                                                        std::string const& shapeID) {
    auto record = headed<shape::PolylineData>(options, shapeID);
    // The same pairing of placement and latitude as in getPolygonData, here for lines.
    record.basePosition = basePositionOf(options.basePosition());
    record.polylines = getPolylinePointsData(options.polylines(), baseLatitudeOf(options.basePosition()));
    return record;
}

shape::MapPolylineData ShapeDataConverter::getMapPolylineData(sdk::MapPolylineShapeOptions const& options,
                                                              std::string const& shapeID) {
    auto record = headed<shape::MapPolylineData>(options, shapeID);
    // Options whose lines are all null still give a record, with its ID and z-order set and an
    // empty line list; nothing here reports a failure.
    record.polylines = getMapPolylinePointsData(options.polylines());
    return record;
}

}  // namespace varmo::bridge
