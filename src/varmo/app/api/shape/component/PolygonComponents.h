#pragma once

#include <vector>

#include "varmo/app/api/shape/PolygonData.h"
#include "varmo/app/api/shape/component/IPolygonComponents.h"
#include "varmo/app/api/shape/component/ShapeComponentsBase.h"

namespace varmo::app::api::shape::component {

// Ring sizes, outline ranges and triangle indices are 16-bit: a polygon of
// more points is left out of its shape.
inline constexpr std::size_t kMaxPolygonPoints = 65535;

// The geometry of a local polygon shape: offsets from the shape's position.
class PolygonComponents : public ShapeComponentsBase<IPolygonComponents> {
public:
    using Record = geometry::builder::PolygonDataT<float>;

    PolygonComponents(IAppEngine* engine, view::IRenderView* view, PolygonData const& data);

    // The builder records of the polygons, in order.
    std::vector<Record> makeRecords() const;
    // The records filled into the buffer list the build packs.
    geometry::builder::VectorDataT<float> makeVectorData() const;

protected:
    void _doInitialize() override;

private:
    PolygonData _data;
    ShapePalette _palette;
};

// The geometry of a map polygon shape: absolute map points re-centred on the
// centre of the box around the exterior rings.
class MapPolygonComponents : public ShapeComponentsBase<IPolygonComponents> {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Record = geometry::builder::PolygonDataT<float>;

    MapPolygonComponents(IAppEngine* engine, view::IRenderView* view, MapPolygonData const& data);

    // The builder records of the polygons, in order, as offsets from the
    // centre.
    std::vector<Record> makeRecords() const { return _makeRecords(_centre()); }
    geometry::builder::VectorDataT<float> makeVectorData() const;

protected:
    void _doInitialize() override;

private:
    Vector2 _centre() const;
    std::vector<Record> _makeRecords(Vector2 const& centre) const;

    MapPolygonData _data;
    ShapePalette _palette;
};

}  // namespace varmo::app::api::shape::component
