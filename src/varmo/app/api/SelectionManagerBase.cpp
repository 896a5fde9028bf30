/*
 * Connects one engine event to the derived manager's _onUpdate, and turns a gesture under way into
 * a screen point to pick at. Initialising makes the listener, enabling adds it to the engine and
 * disabling removes it; while it is added, _onUpdate can ask _processingAt for the point.
 */
#include "varmo/app/api/SelectionManagerBase.h"

#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/scene/pick/NearestAndLayerOrderPicker.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

SelectionManagerBase::SelectionManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name,
                                           unsigned int engineEvent)
    : ApiManagerBase<IApiManager>(engine, view, name), _engineEvent(engineEvent) {}

SelectionManagerBase::~SelectionManagerBase() { _doDisable(); }

void SelectionManagerBase::_doInitialize() {
    if (_engine != nullptr) {
        _touches = _engine->getTouchEventManager(_renderView);
    }
    _picker = std::make_shared<scene::pick::NearestAndLayerOrderPicker>(*_renderView);
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const&) { _onUpdate(); });
}

// Disabling has to come first: once the listener is reset here, _doDisable has nothing left to
// remove from the engine.
void SelectionManagerBase::_doRelease() {
    _picker.reset();
    _clearTargets();
    _updateListener.reset();
    _touches.reset();
}

void SelectionManagerBase::_doEnable() {
    if (_engine != nullptr && _updateListener) {
        _engine->addEventListener(_engineEvent, _updateListener);
    }
}

void SelectionManagerBase::_doDisable() {
    if (_engine != nullptr && _updateListener) {
        _engine->removeEventListener(_engineEvent, _updateListener);
    }
}

bool SelectionManagerBase::_processingAt(input::touch::GestureType gesture, Vector2* point) {
    if (_renderView == nullptr || !_renderView->isValid() || !_touches || !_picker) {
        return false;
    }
    // Asked last, so a view that cannot be picked does not use up the gesture. On false, the
    // caller's point is left as it was.
    if (!_touches->isProcessing(gesture)) {
        return false;
    }
    auto const& tap = _touches->getEventInfo().tapPositions[0];
    *point = Vector2(tap.x, tap.y);
    return true;
}

}  // namespace varmo::app::api
