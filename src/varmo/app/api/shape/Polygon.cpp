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
    PolygonData data;
    data.id = getName();
    data.zOrder = _zOrder;
    data.polygons = polygons;
    data.style = style;
    _changeComponents(std::make_shared<component::PolygonComponents>(_engine, _renderView, data),
                      kChangePolygonTask);
}

void Polygon::changeDataAndStyle(std::vector<MapPolygonPointsData> const& polygons,
                                 std::shared_ptr<style::IPolygonStyle> const& style) {
    MapPolygonData data;
    data.id = getName();
    data.zOrder = _zOrder;
    data.polygons = polygons;
    data.style = style;
    _changeComponents(std::make_shared<component::MapPolygonComponents>(_engine, _renderView, data),
                      kChangePolygonTask);
}

}  // namespace varmo::app::api::shape
