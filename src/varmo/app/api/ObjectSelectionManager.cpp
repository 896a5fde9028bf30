/*
 * Picks scene objects on behalf of gestures in progress. The owner fills one table of layer names
 * per gesture and a separate list that gives the gesture order. Each update walks that list and
 * hands the gesture's screen point and layers to the picker. A gesture needs both entries: one
 * found only in the table is not visited, and one found only in the order is skipped.
 */
#include "varmo/app/api/ObjectSelectionManager.h"

#include "varmo/scene/pick/IPicker.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

ObjectSelectionManager::ObjectSelectionManager(IAppEngine* engine, view::IRenderView* view)
    : SelectionManagerBase(engine, view, GetName(), IAppEngine::kEventUpdate) {}

std::string const& ObjectSelectionManager::GetName() {
    static std::string const& name = *new std::string("map_object_selector");
    return name;
}

std::shared_ptr<ObjectSelectionManager> ObjectSelectionManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<ObjectSelectionManager>(engine, view);
}

void ObjectSelectionManager::setGestureAndLayers(GestureType gesture, LayerNames const& layers) {
    _layers[gesture] = layers;
}

void ObjectSelectionManager::setGestureOrder(std::vector<GestureType> const& gestures) { _order = gestures; }

void ObjectSelectionManager::_clearTargets() {
    _layers.clear();
    _order.clear();
}

void ObjectSelectionManager::onUpdate(base::event::Event const&) { _onUpdate(); }

void ObjectSelectionManager::_onUpdate() {
    if (_renderView == nullptr || !_renderView->isValid()) {
        return;
    }
    // A copy of the order: a picked layer's listener may change it.
    auto const order = _order;
    for (auto const gesture : order) {
        // Looked up in the live table on each pass, so layers changed by a listener already count
        // for the gestures still to come in this frame, while a changed order waits for the next
        // update.
        auto const found = _layers.find(gesture);
        Vector2 point;
        if (found == _layers.end() || !_processingAt(gesture, &point)) {
            continue;
        }
        // Copies: a layer that hears the pick may change the table or
        // release this manager.
        LayerNames const layers = found->second;
        auto const picker = _picker;
        picker->pickScreenPoint(point, layers, static_cast<int>(gesture));
    }
}

}  // namespace varmo::app::api
