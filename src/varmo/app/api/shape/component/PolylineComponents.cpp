#include "varmo/app/api/shape/component/PolylineComponents.h"

#include "varmo/app/api/shape/style/IPolylineStyle.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"

namespace varmo::app::api::shape::component {

namespace {

using Builder = geometry::builder::VectorDataBuilder<float>;
using Vector2f = math::algebra::Vector2T<float, float>;

template <class Line>
geometry::builder::PolylineDataT<float> makeLineRecord(Line const& line, ShapePalette const& palette) {
    geometry::builder::PolylineDataT<float> record;
    record.style = palette.styles->getStyle(line.styleIndex);
    record.attribute = 0.5f;
    record.scale = 1.0f;
    record.capFlags = line.capEnds;
    record.startDistance = 0.0;
    return record;
}

// Stroked lines file their outline pass under the key and their body pass
// after every outline, so that no body is drawn over by a later outline.
geometry::builder::VectorDataT<float> fillLines(ShapePalette const& palette, std::string const& shapeId,
                                                std::vector<geometry::builder::PolylineDataT<float>> const& records) {
    auto data = palette.makeVectorData(shapeId);
    auto& list = data.buffers[palette.key];
    Builder::BufferList bodies;
    for (auto const& record : records) {
        Builder::FillPolyline(&list, &bodies, record);
    }
    list.insert(list.end(), std::make_move_iterator(bodies.begin()), std::make_move_iterator(bodies.end()));
    return data;
}

}  // namespace

PolylineComponents::PolylineComponents(IAppEngine* engine, view::IRenderView* view, PolylineData const& data)
    : ShapeComponentsBase(engine, view, data.id), _palette(ShapePalette::Of(data.style)), _lines(data.polylines) {}

std::vector<PolylineComponents::Record> PolylineComponents::makeRecords() const {
    std::vector<Record> records;
    if (!_palette.styles) {
        return records;
    }
    records.reserve(_lines.size());
    for (auto const& line : _lines) {
        auto& record = records.emplace_back(makeLineRecord(line, _palette));
        record.points = line.line;
    }
    return records;
}

geometry::builder::VectorDataT<float> PolylineComponents::makeVectorData() const {
    return fillLines(_palette, getName(), makeRecords());
}

void PolylineComponents::_doInitialize() {
    auto data = makeVectorData();
    _finishBuild(data, Vector3::Zero(), true);
}

MapPolylineComponents::MapPolylineComponents(IAppEngine* engine, view::IRenderView* view,
                                             MapPolylineData const& data)
    : ShapeComponentsBase(engine, view, data.id),
      _lines(SplitLines(data.polylines)),
      _palette(ShapePalette::Of(data.style)) {}

std::vector<MapPolylinePointsData> MapPolylineComponents::SplitLines(std::vector<MapPolylinePointsData> const& lines) {
    constexpr std::size_t piece = kMaxPolylinePiecePoints;
    std::vector<MapPolylinePointsData> result;
    result.reserve(lines.size());
    for (auto const& line : lines) {
        std::size_t const n = line.line.size();
        if (n <= piece) {
            result.push_back(line);
            continue;
        }
        std::size_t const last = n / piece;
        for (std::size_t k = 0; k <= last; ++k) {
            auto& part = result.emplace_back();
            part.styleIndex = line.styleIndex;
            part.capEnds = line.capEnds;
            // Each later piece starts where the one before ended, so the
            // drawn line has no gap; a line of a multiple of the piece size
            // ends with a piece of that one point, which draws nothing.
            std::size_t const begin = k == 0 ? 0 : k * piece - 1;
            std::size_t const end = std::min(n, (k + 1) * piece);
            part.line.assign(line.line.begin() + static_cast<std::ptrdiff_t>(begin),
                             line.line.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    return result;
}

MapPolylineComponents::Vector2 MapPolylineComponents::_centre() const {
    math::primitive::AxisAlignedBox2T<double, double> box;
    for (auto const& line : _lines) {
        for (auto const& point : line.line) {
            box.expand(point);
        }
    }
    return box.getCenter();
}

std::vector<MapPolylineComponents::Record> MapPolylineComponents::_makeRecords(Vector2 const& centre) const {
    std::vector<Record> records;
    if (!_palette.styles) {
        return records;
    }
    records.reserve(_lines.size());
    for (auto const& line : _lines) {
        if (line.line.empty()) {
            continue;
        }
        auto& record = records.emplace_back(makeLineRecord(line, _palette));
        record.points.reserve(line.line.size());
        for (auto const& point : line.line) {
            record.points.emplace_back(static_cast<float>(point.x - centre.x), static_cast<float>(point.y - centre.y));
        }
    }
    return records;
}

geometry::builder::VectorDataT<float> MapPolylineComponents::makeVectorData() const {
    return fillLines(_palette, getName(), _makeRecords(_centre()));
}

void MapPolylineComponents::_doInitialize() {
    Vector2 const centre = _centre();
    auto data = fillLines(_palette, getName(), _makeRecords(centre));
    _finishBuild(data, Vector3(centre.x, centre.y, 0.0), true);
}

}  // namespace varmo::app::api::shape::component
