#pragma once

#include <vector>

#include "varmo/app/api/shape/PolylineData.h"
#include "varmo/app/api/shape/component/IPolylineComponents.h"
#include "varmo/app/api/shape/component/ShapeComponentsBase.h"

namespace varmo::app::api::shape::component {

// A geographic line is built in pieces of at most this many own points, each
// after the first starting at the previous piece's last point.
inline constexpr std::size_t kMaxPolylinePiecePoints = 5000;

// The geometry of a local polyline: offsets from the polyline's position.
class PolylineComponents : public ShapeComponentsBase<IPolylineComponents> {
public:
    using Record = geometry::builder::PolylineDataT<float>;

    PolylineComponents(IAppEngine* engine, view::IRenderView* view, PolylineData const& data);

    // The builder records of the lines, in order.
    std::vector<Record> makeRecords() const;
    // The records filled into the buffer list the build packs.
    geometry::builder::VectorDataT<float> makeVectorData() const;

protected:
    void _doInitialize() override;

private:
    ShapePalette _palette;
    std::vector<PolylinePointsData> _lines;
};

// The geometry of a geographic polyline: absolute map points re-centred on
// the centre of their box, long lines split into pieces.
class MapPolylineComponents : public ShapeComponentsBase<IPolylineComponents> {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Record = geometry::builder::PolylineDataT<float>;

    MapPolylineComponents(IAppEngine* engine, view::IRenderView* view, MapPolylineData const& data);

    // The builder records of the lines after splitting, in order, as offsets
    // from the centre; lines without points are left out.
    std::vector<Record> makeRecords() const { return _makeRecords(_centre()); }
    geometry::builder::VectorDataT<float> makeVectorData() const;

    // A line of more than kMaxPolylinePiecePoints points as pieces whose ends
    // meet; every other line unchanged. Order is kept.
    static std::vector<MapPolylinePointsData> SplitLines(std::vector<MapPolylinePointsData> const& lines);

protected:
    void _doInitialize() override;

private:
    Vector2 _centre() const;
    std::vector<Record> _makeRecords(Vector2 const& centre) const;

    std::vector<MapPolylinePointsData> _lines;
    ShapePalette _palette;
};

}  // namespace varmo::app::api::shape::component
