/*
 * Moves the camera between gesture controllers, holding at most one active and one coasting.
 * _setController makes a controller active, _releaseActive turns the active one into the coasting
 * one, and stopAccelation ends the coast. The listeners have a fixed order: _initializeTouches
 * makes them, _listen registers them, _stopListening removes them and _releaseNavigation drops
 * them.
 */
#include "varmo/app/api/MultitouchNavigationManagerBase.h"

#include <utility>

#include "varmo/app/api/CameraManagerBase.h"
#include "varmo/app/api/controller/INodeController.h"
#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

MultitouchNavigationManagerBase::MultitouchNavigationManagerBase(IAppEngine* engine, view::IRenderView* view,
                                                                 std::string const& name)
    : ApiManagerBase<IApiManager>(engine, view, name) {}

MultitouchNavigationManagerBase::~MultitouchNavigationManagerBase() {
    if (_enabled && _engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    // A regular release has already emptied the dispatcher, so this removal serves a manager
    // dropped without one.
    if (_cameraDispatcher) {
        _cameraDispatcher->removeEventListener(CameraManagerBase::kEventMoveStart, _beginCameraListener);
    }
}

void MultitouchNavigationManagerBase::_initializeTouches() {
    if (_engine != nullptr) {
        _touchEventManager = _engine->getTouchEventManager(_renderView);
    }
    // Both delegates capture the manager by plain pointer, so they must be off their dispatchers
    // before it is destroyed.
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
    _beginCameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onBeginCamera(event); });
}

// Nothing in this class sets _cameraDispatcher: it has to be in place before this call, or camera
// moves go unheard, and stay the same until _stopListening.
void MultitouchNavigationManagerBase::_listen() {
    if (_engine != nullptr) {
        _engine->addEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    if (_cameraDispatcher) {
        _cameraDispatcher->addEventListener(CameraManagerBase::kEventMoveStart, _beginCameraListener);
    }
}

void MultitouchNavigationManagerBase::_stopListening() {
    if (_engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    if (_cameraDispatcher) {
        _cameraDispatcher->removeEventListener(CameraManagerBase::kEventMoveStart, _beginCameraListener);
    }
}

// Must follow _stopListening, which needs these same listener pointers to remove them. Controllers
// are let go without being disabled or stopped.
void MultitouchNavigationManagerBase::_releaseNavigation() {
    _touchEventManager.reset();
    _updateListener.reset();
    _beginCameraListener.reset();
    _cameraDispatcher.reset();
    _controllers.clear();
    _activeController.reset();
    _coastingController.reset();
}

void MultitouchNavigationManagerBase::enableAllGestures() { _gestureEnabled.setAll(true); }

void MultitouchNavigationManagerBase::disableAllGestures() { _gestureEnabled.setAll(false); }

MultitouchNavigationManagerBase::Controller MultitouchNavigationManagerBase::_controllerOf(
    std::int32_t gesture) const {
    auto const found = _controllers.find(gesture);
    return found != _controllers.end() ? found->second : nullptr;
}

// A controller that cannot be stopped stays in _coastingController and coasts on. One that is no
// longer busy is merely dropped, without a stop.
void MultitouchNavigationManagerBase::stopAccelation() {
    if (!_coastingController || !_coastingController->canStoppable()) {
        return;
    }
    if (_coastingController->isBusy()) {
        _coastingController->stopAccelation();
        _coastingController->stop();
    }
    _coastingController.reset();
}

void MultitouchNavigationManagerBase::onBeginCamera(base::event::Event const& event) {
    // Gesture moves start with their own gesture id and never end a coast.
    if (event.actionType == CameraManagerBase::kCameraInterfaceCode) {
        stopAccelation();
    }
}

bool MultitouchNavigationManagerBase::_touchesReadable() const {
    return _renderView != nullptr && _renderView->isValid() && _touchEventManager;
}

// Reads the touch manager unchecked, so call it only after _touchesReadable has answered true.
bool MultitouchNavigationManagerBase::_qualifies(GestureType gesture) const {
    return _touchEventManager->isProcessing(gesture) && _gestureEnabled.isOn(_id(gesture));
}

void MultitouchNavigationManagerBase::_setController(Controller const& controller) {
    if (_activeController) {
        _activeController->disable();
    }
    // Comes before the new controller starts, because that may be the very one still coasting from
    // its last gesture. A null controller ends the coast too and leaves none active.
    stopAccelation();
    _activeController = controller;
    if (controller) {
        controller->enable();
        controller->start();
    }
}

void MultitouchNavigationManagerBase::_releaseActive() {
    if (!_activeController) {
        return;
    }
    auto released = std::exchange(_activeController, nullptr);
    released->disable();
    _coastingController = released;
    // Only after this call does isBusy tell whether there is inertia to spend. Without any, the
    // controller is stopped at once but stays in _coastingController; a later stopAccelation finds
    // it idle and does not stop it twice.
    released->startAccelation();
    if (!released->isBusy()) {
        released->stop();
    }
}

}  // namespace varmo::app::api
