/*
 * Turns the polygons of a shape into triangulated vertex data and hands it over as the shape's
 * geometry. Each polygon becomes a builder record of points, ring sizes and outline runs; the
 * records are filled into one buffer list, and _finishBuild receives the result with the position
 * its vertices are relative to. Local and map shapes share these templates and differ in the point
 * conversion: local points pass through unchanged, map points have the shape's centre subtracted.
 */
#include "varmo/app/api/shape/component/PolygonComponents.h"

#include "varmo/app/api/shape/style/IPolygonStyle.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"

namespace varmo::app::api::shape::component {

namespace {

using Builder = geometry::builder::VectorDataBuilder<float>;
using Vector2f = math::algebra::Vector2T<float, float>;

// One polygon as a builder record: exterior ring, then each hole, every ring
// outlined when any level of its style has a stroke. False (with an error
// line) for a polygon whose counts the 16-bit record cannot hold: wrapped,
// they would triangulate other rings than the ones given.
template <class Polygon, class Convert>
bool makePolygonRecord(geometry::builder::PolygonDataT<float>* record, Polygon const& polygon,
                       ShapePalette const& palette, Convert convert, std::string const& shapeId,
                       std::size_t index) {
    // Summed in size_t before anything is narrowed. Once the total is within the limit, the 16-bit
    // casts and the running offset below cannot wrap, since the offset ends at exactly this total.
    std::size_t total = polygon.exteriorRing.size();
    for (auto const& hole : polygon.holes) {
        total += hole.size();
    }
    if (total > kMaxPolygonPoints) {
        common::log2Error(common::kTagCore, "polygon shape '%s': polygon %zu has %zu points, more than %zu; skipped",
                          shapeId.c_str(), index, total, kMaxPolygonPoints);
        return false;
    }
    auto const& style = palette.styles->getStyle(polygon.styleIndex);
    // A polygon whose style is not found is still recorded, with a null style and no outline runs.
    bool const stroke = style && style->hasStroke();
    record->points.reserve(total);
    for (auto const& point : polygon.exteriorRing) {
        record->points.push_back(convert(point));
    }
    auto const exterior = static_cast<std::uint16_t>(polygon.exteriorRing.size());
    record->rings.push_back(exterior);
    if (stroke) {
        record->outlineRuns.emplace_back(std::uint16_t{0}, exterior);
    }
    // Position of the next ring's first point in the flat point list. An exterior of 4 points with
    // holes of 3 and 5 gives ring sizes 4, 3, 5 and, when stroked, runs (0, 4), (4, 3) and (7, 5).
    // Points, rings and runs must therefore be appended in the same order.
    std::uint16_t offset = exterior;
    for (auto const& hole : polygon.holes) {
        auto const count = static_cast<std::uint16_t>(hole.size());
        record->rings.push_back(count);
        for (auto const& point : hole) {
            record->points.push_back(convert(point));
        }
        if (stroke) {
            record->outlineRuns.emplace_back(offset, count);
        }
        offset = static_cast<std::uint16_t>(offset + count);
    }
    record->outlineRunsAreRings = true;
    // A shape's stroke width reaches that far to each side of an edge.
    record->outlineReach = 1.0f;
    record->style = style;
    record->scale = 1.0f;
    return true;
}

template <class Polygons, class Convert>
std::vector<geometry::builder::PolygonDataT<float>> makePolygonRecords(Polygons const& polygons,
                                                                       ShapePalette const& palette,
                                                                       Convert convert, std::string const& shapeId) {
    std::vector<geometry::builder::PolygonDataT<float>> records;
    // Checked here because makePolygonRecord dereferences the styles for each polygon; a shape
    // without them yields no records.
    if (!palette.styles) {
        return records;
    }
    records.reserve(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        geometry::builder::PolygonDataT<float> record;
        // A refused polygon leaves no gap, so a record's index may be lower than its polygon's;
        // the log line gets the index in the host's data.
        if (makePolygonRecord(&record, polygons[i], palette, convert, shapeId, i)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

// Fill, then outline, of each polygon in order; a polygon that makes no
// triangle adds nothing.
geometry::builder::VectorDataT<float> fillPolygons(ShapePalette const& palette, std::string const& shapeId,
                                                   std::vector<geometry::builder::PolygonDataT<float>> const& records) {
    auto data = palette.makeVectorData(shapeId);
    // All polygons of the shape go into this one list under the palette's key, so record order is
    // also the order in the buffers.
    auto& list = data.buffers[palette.key];
    for (auto const& record : records) {
        Builder::FillPolygon(&list, record);
    }
    return data;
}

}  // namespace

// The data is held by value and the palette derived here, so the later build reads members rather
// than the caller's argument.
PolygonComponents::PolygonComponents(IAppEngine* engine, view::IRenderView* view, PolygonData const& data)
    : ShapeComponentsBase(engine, view, data.id), _data(data), _palette(ShapePalette::Of(data.style)) {}

std::vector<PolygonComponents::Record> PolygonComponents::makeRecords() const {
    return makePolygonRecords(_data.polygons, _palette, [](Vector2f const& point) { return point; }, getName());
}

geometry::builder::VectorDataT<float> PolygonComponents::makeVectorData() const {
    return fillPolygons(_palette, getName(), makeRecords());
}

void PolygonComponents::_doInitialize() {
    auto data = makeVectorData();
    // The points are already offsets from the shape's position, so the component adds none of its
    // own.
    _finishBuild(data, Vector3::Zero());
}

MapPolygonComponents::MapPolygonComponents(IAppEngine* engine, view::IRenderView* view, MapPolygonData const& data)
    : ShapeComponentsBase(engine, view, data.id), _data(data), _palette(ShapePalette::Of(data.style)) {}

// Middle of the box around all exterior rings together, not an average of points: rings spanning x
// 100 to 300 and y 0 to 40 give (200, 20), however densely either side is sampled.
MapPolygonComponents::Vector2 MapPolygonComponents::_centre() const {
    // Holes lie inside their exterior ring; one that does not must not move
    // the shape.
    math::primitive::AxisAlignedBox2T<double, double> box;
    for (auto const& polygon : _data.polygons) {
        for (auto const& point : polygon.exteriorRing) {
            box.expand(point);
        }
    }
    return box.getCenter();
}

std::vector<MapPolygonComponents::Record> MapPolygonComponents::_makeRecords(Vector2 const& centre) const {
    return makePolygonRecords(
        _data.polygons, _palette,
        [&centre](Vector2 const& point) {
            // Subtract in double, then narrow. Near 12,000,000 a float moves in steps of 1, so
            // casting 12,000,000.25 first would lose the quarter; as an offset from a centre at
            // 12,000,000 it is kept exactly.
            return Vector2f(static_cast<float>(point.x - centre.x), static_cast<float>(point.y - centre.y));
        },
        getName());
}

geometry::builder::VectorDataT<float> MapPolygonComponents::makeVectorData() const {
    return fillPolygons(_palette, getName(), _makeRecords(_centre()));
}

void MapPolygonComponents::_doInitialize() {
    // The same centre must serve the records and the position passed to _finishBuild, because only
    // centre plus offset gives back the map point. makeVectorData does not return the centre it
    // used, so the steps are spelled out here.
    Vector2 const centre = _centre();
    auto data = fillPolygons(_palette, getName(), _makeRecords(centre));
    _finishBuild(data, Vector3(centre.x, centre.y, 0.0));
}

}  // namespace varmo::app::api::shape::component
