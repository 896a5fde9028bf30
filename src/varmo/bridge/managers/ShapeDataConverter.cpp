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

MapVertex mapVertex(sdk::MapPoint const& point) { return QMCoordConverter::to3857(point); }

// A local point is a degree offset about (0°, 0°), so the projection turns it
// into a metre offset from the shape's base position.
LocalVertex localVertex(platform::Point const& point) {
    auto const metres = QMCoordConverter::to3857(point.x, point.y);
    return {static_cast<float>(metres.x), static_cast<float>(metres.y)};
}

std::vector<MapVertex> vertices(std::vector<std::shared_ptr<sdk::MapPoint>> const& points) {
    return ShapeDataConverter::getMapVertices(points);
}

std::vector<LocalVertex> vertices(std::vector<platform::Point> const& points) {
    std::vector<LocalVertex> result;
    result.reserve(points.size());
    for (auto const& point : points) {
        result.push_back(localVertex(point));
    }
    return result;
}

template <class Record, class Host>
std::vector<Record> polygonRecords(std::vector<std::shared_ptr<Host>> const& polygons) {
    std::vector<Record> result;
    result.reserve(polygons.size());
    for (auto const& polygon : polygons) {
        if (!polygon) {
            continue;
        }
        Record& record = result.emplace_back();
        record.exteriorRing = vertices(polygon->exteriorRing());
        if (auto const& holes = polygon->holes()) {
            record.holes.reserve(holes->size());
            for (auto const& hole : *holes) {
                record.holes.push_back(vertices(hole));
            }
        }
        record.styleIndex = ShapeDataConverter::styleIndex32(polygon->styleIndex());
    }
    return result;
}

template <class Record, class Host>
std::vector<Record> lineRecords(std::vector<std::shared_ptr<Host>> const& lines) {
    std::vector<Record> result;
    result.reserve(lines.size());
    for (auto const& line : lines) {
        if (!line) {
            continue;
        }
        Record& record = result.emplace_back();
        record.line = vertices(line->line());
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
        result.styles.push_back(hostStyle ? levelsOf(*hostStyle) : std::vector<style::PolylineStyleData>{});
    }
    // The line builder draws the ends by the raw value, unknown ones too.
    result.capType = static_cast<style::LineCap>(low32(capType));
    return result;
}

std::vector<shape::PolygonPointsData> ShapeDataConverter::getPolygonPointsData(
    std::vector<std::shared_ptr<sdk::Polygon>> const& polygons) {
    return polygonRecords<shape::PolygonPointsData>(polygons);
}

std::vector<shape::MapPolygonPointsData> ShapeDataConverter::getMapPolygonPointsData(
    std::vector<std::shared_ptr<sdk::MapPolygon>> const& polygons) {
    return polygonRecords<shape::MapPolygonPointsData>(polygons);
}

std::vector<shape::PolylinePointsData> ShapeDataConverter::getPolylinePointsData(
    std::vector<std::shared_ptr<sdk::Polyline>> const& lines) {
    return lineRecords<shape::PolylinePointsData>(lines);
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
    record.basePosition = basePositionOf(options.basePosition());
    record.polygons = getPolygonPointsData(options.polygons());
    return record;
}

shape::MapPolygonData ShapeDataConverter::getMapPolygonData(sdk::MapPolygonShapeOptions const& options,
                                                            std::string const& shapeID) {
    auto record = headed<shape::MapPolygonData>(options, shapeID);
    record.polygons = getMapPolygonPointsData(options.polygons());
    return record;
}

shape::PolylineData ShapeDataConverter::getPolylineData(sdk::PolylineShapeOptions const& options,
                                                        std::string const& shapeID) {
    auto record = headed<shape::PolylineData>(options, shapeID);
    record.basePosition = basePositionOf(options.basePosition());
    record.polylines = getPolylinePointsData(options.polylines());
    return record;
}

shape::MapPolylineData ShapeDataConverter::getMapPolylineData(sdk::MapPolylineShapeOptions const& options,
                                                              std::string const& shapeID) {
    auto record = headed<shape::MapPolylineData>(options, shapeID);
    record.polylines = getMapPolylinePointsData(options.polylines());
    return record;
}

}  // namespace varmo::bridge
