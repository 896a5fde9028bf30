/*
 * Builds a polygon shape's components from host data, either absolute map points or offsets from a
 * base position, and hands them to ComponentShape, which does the rest. Both constructors fix the
 * shape's id, first position and z-order; both changeDataAndStyle overloads pass only new rings
 * and style on to _rebuild, naming the component type that matches their kind of points.
 */
#include "varmo/app/api/shape/Polygon.h"

#include "varmo/app/api/shape/component/PolygonComponents.h"

namespace varmo::app::api::shape {

namespace {
constexpr const char* kChangePolygonTask = "Change a polygon style";
}

Polygon::Polygon(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, MapPolygonData const& data)
    : ComponentShape(engine, view, layer, data.id,
                     std::make_shared<component::MapPolygonComponents>(engine, view, data), Vector3{0.0, 0.0, 0.0},
                     data.zOrder) {}

Polygon::Polygon(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, PolygonData const& data)
    : ComponentShape(engine, view, layer, data.id, std::make_shared<component::PolygonComponents>(engine, view, data),
                     data.basePosition, data.zOrder) {}

void Polygon::changeDataAndStyle(std::vector<PolygonPointsData> const& polygons,
                                 std::shared_ptr<style::IPolygonStyle> const& style) {
    // The braces fill PolygonData in its declaration order, so reordering that struct's fields
    // breaks this line; id, z-order and base position are only placeholders here.
    _rebuild<component::PolygonComponents>(PolygonData{{}, 0, polygons, style, {0.0, 0.0, 0.0}}, kChangePolygonTask);
}

void Polygon::changeDataAndStyle(std::vector<MapPolygonPointsData> const& polygons,
                                 std::shared_ptr<style::IPolygonStyle> const& style) {
    _rebuild<component::MapPolygonComponents>(MapPolygonData{{}, 0, polygons, style}, kChangePolygonTask);
}

}  // namespace varmo::app::api::shape
