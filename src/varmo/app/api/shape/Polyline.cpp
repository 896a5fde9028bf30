#include "varmo/app/api/shape/Polyline.h"

#include "varmo/app/api/shape/component/PolylineComponents.h"

namespace varmo::app::api::shape {

namespace {
constexpr const char* kChangePolylineTask = "Change a polyline style";
}

Polyline::Polyline(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, MapPolylineData const& data)
    : ComponentShape(engine, view, layer, data.id,
                     std::make_shared<component::MapPolylineComponents>(engine, view, data), Vector3{0.0, 0.0, 0.0},
                     data.zOrder) {}

Polyline::Polyline(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, PolylineData const& data)
    : ComponentShape(engine, view, layer, data.id, std::make_shared<component::PolylineComponents>(engine, view, data),
                     data.basePosition, data.zOrder) {}

void Polyline::changeDataAndStyle(std::vector<PolylinePointsData> const& polylines,
                                 std::shared_ptr<style::IPolylineStyle> const& style) {
    PolylineData data;
    data.id = getName();
    data.zOrder = _zOrder;
    data.polylines = polylines;
    data.style = style;
    _changeComponents(std::make_shared<component::PolylineComponents>(_engine, _renderView, data),
                      kChangePolylineTask);
}

void Polyline::changeDataAndStyle(std::vector<MapPolylinePointsData> const& polylines,
                                 std::shared_ptr<style::IPolylineStyle> const& style) {
    MapPolylineData data;
    data.id = getName();
    data.zOrder = _zOrder;
    data.polylines = polylines;
    data.style = style;
    _changeComponents(std::make_shared<component::MapPolylineComponents>(_engine, _renderView, data),
                      kChangePolylineTask);
}

}  // namespace varmo::app::api::shape
