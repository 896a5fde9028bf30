/*
 * Turns host polyline data into components for ComponentShape and keeps the shown scene shape
 * entered in its layer's line batch. Showing first puts the shape in the scene layer, then enters
 * it in the batch; hiding undoes the two in reverse order. _batch and _batched remember what was
 * entered, so that leaving works on that very shape.
 */
#include "varmo/app/api/shape/Polyline.h"

#include "varmo/app/api/shape/LineBatch.h"
#include "varmo/app/api/shape/component/PolylineComponents.h"
#include "varmo/view/IRenderView.h"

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
    // Style comes before the lines in PolylineData but after them in MapPolylineData, so the two
    // overloads list their values in different orders.
    _rebuild<component::PolylineComponents>(PolylineData{{}, 0, style, polylines, {0.0, 0.0, 0.0}}, kChangePolylineTask);
}

void Polyline::changeDataAndStyle(std::vector<MapPolylinePointsData> const& polylines,
                                 std::shared_ptr<style::IPolylineStyle> const& style) {
    _rebuild<component::MapPolylineComponents>(MapPolylineData{{}, 0, polylines, style}, kChangePolylineTask);
}

void Polyline::_doShow() {
    ComponentShape::_doShow();
    // Any earlier entry goes first: it is keyed by the scene shape's address, and _shape may be
    // another object by now.
    _leaveBatch();
    auto* const batch = _layer != nullptr ? _layer->getLineBatch() : nullptr;
    auto const& components = getComponents();
    // Without a scene layer the base call above added nothing, so there is nothing for a batch to
    // draw.
    if (batch == nullptr || !_shape || _sceneLayer() == nullptr || !components ||
        !components->getBatchSource()) {
        // Shown outside a batch after one let its buffers go (the layer's
        // batching turned off meanwhile): drawn from its own again.
        if (_shape && components && components->getBatchSource() && getRenderView() != nullptr) {
            LineBatch::Dress(*_shape, *components->getBatchSource(), getRenderView()->getGraphicsDevice());
        }
        return;
    }
    batch->enter(_shape, components->getBatchSource(), _position);
    _batch = batch;
    _batched = _shape.get();
}

void Polyline::_doHide() {
    _leaveBatch();
    ComponentShape::_doHide();
}

void Polyline::_leaveBatch() {
    // A null _layer means detachLayer was called and the batch may be gone with its layer, so the
    // pointers are then dropped without touching it.
    if (_batched != nullptr && _layer != nullptr) {
        _batch->leave(_batched);
    }
    _batch = nullptr;
    _batched = nullptr;
}

}  // namespace varmo::app::api::shape
