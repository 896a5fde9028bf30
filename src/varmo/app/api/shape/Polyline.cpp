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
    _rebuild<component::PolylineComponents>(PolylineData{{}, 0, style, polylines, {0.0, 0.0, 0.0}}, kChangePolylineTask);
}

void Polyline::changeDataAndStyle(std::vector<MapPolylinePointsData> const& polylines,
                                 std::shared_ptr<style::IPolylineStyle> const& style) {
    _rebuild<component::MapPolylineComponents>(MapPolylineData{{}, 0, polylines, style}, kChangePolylineTask);
}

}  // namespace varmo::app::api::shape
