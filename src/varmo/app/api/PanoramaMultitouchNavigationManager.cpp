#include "varmo/app/api/PanoramaMultitouchNavigationManager.h"

#include "varmo/app/api/PanoramaCameraManager.h"
#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/api/controller/SphereCameraControllers.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::app::api {

namespace {

using input::touch::GestureType;

constexpr std::int32_t id(GestureType gesture) { return static_cast<std::int32_t>(gesture); }
}  // namespace

PanoramaMultitouchNavigationManager::PanoramaMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view,
                                                                         bool withDoubleTap)
    : ApiManagerBase<IApiManager>(engine, view, GetName()), _withDoubleTap(withDoubleTap) {
    _gestureEnabled.setAll(true);
}

PanoramaMultitouchNavigationManager::~PanoramaMultitouchNavigationManager() {
    // Dropped without release while enabled: neither the engine nor the
    // camera dispatcher may call into a destroyed manager.
    if (_enabled && _engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    if (_cameraDispatcher) {
        _cameraDispatcher->removeEventListener(PanoramaCameraManager::kEventMoveStart, _beginCameraListener);
    }
}

std::string const& PanoramaMultitouchNavigationManager::GetName() {
    static std::string const name = "panorama_camera_navigation_manager";
    return name;
}

std::shared_ptr<PanoramaMultitouchNavigationManager> PanoramaMultitouchNavigationManager::Get(
    IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<PanoramaMultitouchNavigationManager>(engine, view);
}

void PanoramaMultitouchNavigationManager::_doInitialize() {
    if (_engine != nullptr) {
        _touchEventManager = _engine->getTouchEventManager(_renderView);
    }
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
    _beginCameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onBeginCamera(event); });

    _panController = std::make_shared<controller::SpherePanCameraController>(_engine, _renderView, GestureType::Pan);
    _controllers[id(GestureType::Pan)] = _panController;
    _panController->initialize();
    _zoomController =
        std::make_shared<controller::SphereZoomCameraController>(_engine, _renderView, GestureType::Zoom);
    _controllers[id(GestureType::Zoom)] = _zoomController;
    _zoomController->initialize();
    if (_withDoubleTap) {
        _doubleTapController = std::make_shared<controller::WayscopeDoubleTapCameraController>(
            _engine, _renderView, GestureType::OneFingerDoubleTap);
        _controllers[id(GestureType::OneFingerDoubleTap)] = _doubleTapController;
        _doubleTapController->initialize();
    }
}

void PanoramaMultitouchNavigationManager::_doRelease() {
    for (auto const& made : {_panController, _zoomController, _doubleTapController}) {
        if (made) {
            made->release();
        }
    }
    _terrain.reset();
    _camera.reset();
    _updateListener.reset();
    _beginCameraListener.reset();
    _cameraDispatcher.reset();
    _touchEventManager.reset();
    _panController.reset();
    _zoomController.reset();
    _doubleTapController.reset();
    _currentController.reset();
    _accelatingController.reset();
    _controllers.clear();
}

void PanoramaMultitouchNavigationManager::_doEnable() {
    if (auto const& scene = _renderView->getSceneManager()) {
        _camera = scene->getCamera();
        _terrain = scene->getTerrain();
    }
    _prevPanActive = false;
    _prevZoomActive = false;
    _prevDoubleTapActive = false;
    if (_engine != nullptr) {
        _engine->addEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    _cameraDispatcher = ViewEventDispatcher(_engine, _renderView, event::PanoramaAppEventCategoryCamera);
    if (_cameraDispatcher) {
        _cameraDispatcher->addEventListener(PanoramaCameraManager::kEventMoveStart, _beginCameraListener);
    }
}

void PanoramaMultitouchNavigationManager::_doDisable() {
    if (_currentController) {
        _currentController->disable();
    }
    stopAccelation();
    if (_engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    if (_cameraDispatcher) {
        _cameraDispatcher->removeEventListener(PanoramaCameraManager::kEventMoveStart, _beginCameraListener);
    }
}

void PanoramaMultitouchNavigationManager::enableGesture(GestureType const& gesture) {
    _gestureEnabled.set(id(gesture), true);
}

void PanoramaMultitouchNavigationManager::disableGesture(GestureType const& gesture) {
    _gestureEnabled.set(id(gesture), false);
}

bool PanoramaMultitouchNavigationManager::isGestureEnabled(GestureType gesture) const {
    return _gestureEnabled.isOn(id(gesture));
}

void PanoramaMultitouchNavigationManager::enableAllGestures() { _gestureEnabled.setAll(true); }

void PanoramaMultitouchNavigationManager::disableAllGestures() { _gestureEnabled.setAll(false); }

PanoramaMultitouchNavigationManager::Controller PanoramaMultitouchNavigationManager::getGestureController(
    GestureType gesture) const {
    auto const found = _controllers.find(id(gesture));
    return found != _controllers.end() ? found->second : nullptr;
}

void PanoramaMultitouchNavigationManager::stopAccelation() {
    if (!_accelatingController || !_accelatingController->canStoppable()) {
        return;
    }
    if (_accelatingController->isBusy()) {
        _accelatingController->stopAccelation();
        _accelatingController->stop();
    }
    _accelatingController.reset();
}

void PanoramaMultitouchNavigationManager::onBeginCamera(base::event::Event const& event) {
    // Gesture changes begin with their own codes and never end a coast.
    if (event.actionType == PanoramaCameraManager::kCameraInterfaceCode) {
        stopAccelation();
    }
}

bool PanoramaMultitouchNavigationManager::_active(GestureType gesture) {
    return _touchEventManager->isProcessing(gesture) && isGestureEnabled(gesture);
}

void PanoramaMultitouchNavigationManager::_setController(Controller const& controller) {
    if (_currentController) {
        _currentController->disable();
    }
    stopAccelation();
    _currentController = controller;
    if (_currentController) {
        _currentController->enable();
        _currentController->start();
    }
}

void PanoramaMultitouchNavigationManager::onUpdate(base::event::Event const& /*event*/) {
    if (_renderView == nullptr || !_renderView->isValid() || !_touchEventManager) {
        return;
    }
    _panActive = _active(GestureType::Pan);
    _zoomActive = _active(GestureType::Zoom);
    _doubleTapActive = _active(GestureType::OneFingerDoubleTap);

    if (_touchEventManager->isFirstTouchStarted()) {
        stopAccelation();
    }

    if (_panActive) {
        if (!_prevPanActive) {
            _setController(_panController);
        }
    } else if (_zoomActive) {
        if (!_prevZoomActive) {
            _setController(_zoomController);
        }
    } else if (_doubleTapController && _doubleTapActive) {
        if (!_prevDoubleTapActive) {
            _setController(_doubleTapController);
        }
    } else if (_currentController) {
        auto const released = _currentController;
        released->disable();
        released->startAccelation();
        _accelatingController = released;
        _currentController.reset();
        if (!released->isBusy()) {
            released->stop();
        }
    }

    _prevPanActive = _panActive;
    _prevZoomActive = _zoomActive;
    _prevDoubleTapActive = _doubleTapActive;
}

}  // namespace varmo::app::api
