/*
 * Decides in each frame which sphere controller steers the panorama camera. Initialisation makes
 * the controllers for pan, zoom and, if asked for, double tap, and enters each under its gesture
 * id. Each update then reads which gestures qualify, compares them with the previous frame and
 * hands over the camera on the frame a gesture begins. Enabling clears that history and starts
 * listening; disabling stops both the controller in use and one that still coasts.
 */
#include "varmo/app/api/PanoramaMultitouchNavigationManager.h"

#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/api/controller/SphereCameraControllers.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::app::api {

PanoramaMultitouchNavigationManager::PanoramaMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view,
                                                                         bool withDoubleTap)
    : MultitouchNavigationManagerBase(engine, view, GetName()), _withDoubleTap(withDoubleTap) {
    // Gestures start switched on; the owner turns single ones off with disableGesture().
    _gestureEnabled.setAll(true);
}

PanoramaMultitouchNavigationManager::~PanoramaMultitouchNavigationManager() = default;

std::string const& PanoramaMultitouchNavigationManager::GetName() {
    static std::string const& name = *new std::string("panorama_camera_navigation_manager");
    return name;
}

std::shared_ptr<PanoramaMultitouchNavigationManager> PanoramaMultitouchNavigationManager::Get(
    IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<PanoramaMultitouchNavigationManager>(engine, view);
}

void PanoramaMultitouchNavigationManager::_doInitialize() {
    _initializeTouches();

    _panController = std::make_shared<controller::SpherePanCameraController>(_engine, _renderView, GestureType::Pan);
    // The same controller is held twice: the member serves the choice in onUpdate(), the table
    // serves lookups by gesture id.
    _controllers[_id(GestureType::Pan)] = _panController;
    _panController->initialize();
    _zoomController =
        std::make_shared<controller::SphereZoomCameraController>(_engine, _renderView, GestureType::Zoom);
    _controllers[_id(GestureType::Zoom)] = _zoomController;
    _zoomController->initialize();
    // Without it the pointer stays null and the id gets no table entry, which is why onUpdate()
    // tests the pointer before the gesture.
    if (_withDoubleTap) {
        _doubleTapController = std::make_shared<controller::WayscopeDoubleTapCameraController>(
            _engine, _renderView, GestureType::OneFingerDoubleTap);
        _controllers[_id(GestureType::OneFingerDoubleTap)] = _doubleTapController;
        _doubleTapController->initialize();
    }
}

void PanoramaMultitouchNavigationManager::_doRelease() {
    // The list holds its own shared pointers, so each controller outlives its release() call
    // whatever that call lets go of. The double tap entry is null when the manager was built
    // without it.
    for (auto const& made : {_panController, _zoomController, _doubleTapController}) {
        if (made) {
            made->release();
        }
    }
    _terrain.reset();
    _camera.reset();
    _releaseNavigation();
    _panController.reset();
    _zoomController.reset();
    _doubleTapController.reset();
}

void PanoramaMultitouchNavigationManager::_doEnable() {
    if (auto const& scene = _renderView->getSceneManager()) {
        _camera = scene->getCamera();
        _terrain = scene->getTerrain();
    }
    // Forgets the frames before a disable. If the pan flag stayed set, a pan under way at the next
    // enable would look like an old one and would get no controller until it ended and began
    // again.
    _prevPanActive = false;
    _prevZoomActive = false;
    _prevDoubleTapActive = false;
    _cameraDispatcher = ViewEventDispatcher(_engine, _renderView, event::PanoramaAppEventCategoryCamera);
    _listen();
}

void PanoramaMultitouchNavigationManager::_doDisable() {
    // The active and the coasting controller are separate pointers, so each needs its own stop.
    // With no gesture in progress there is no active one.
    if (_activeController) {
        _activeController->disable();
    }
    stopAccelation();
    _stopListening();
}

void PanoramaMultitouchNavigationManager::enableGesture(GestureType const& gesture) {
    _gestureEnabled.set(_id(gesture), true);
}

void PanoramaMultitouchNavigationManager::disableGesture(GestureType const& gesture) {
    _gestureEnabled.set(_id(gesture), false);
}

bool PanoramaMultitouchNavigationManager::isGestureEnabled(GestureType gesture) const {
    return _gestureEnabled.isOn(_id(gesture));
}

PanoramaMultitouchNavigationManager::Controller PanoramaMultitouchNavigationManager::getGestureController(
    GestureType gesture) const {
    return _controllerOf(_id(gesture));
}

void PanoramaMultitouchNavigationManager::onUpdate(base::event::Event const& /*event*/) {
    // Returning here also leaves the previous-frame flags as they were, so the next readable frame
    // is compared with the last readable one.
    if (!_touchesReadable()) {
        return;
    }
    _panActive = _qualifies(GestureType::Pan);
    _zoomActive = _qualifies(GestureType::Zoom);
    _doubleTapActive = _qualifies(GestureType::OneFingerDoubleTap);

    // Done before the choice below, so a new finger halts the coasting camera even when no gesture
    // qualifies yet.
    if (_touchEventManager->isFirstTouchStarted()) {
        stopAccelation();
    }

    if (_panActive) {
        // Only the change from inactive to active hands over the camera; during the rest of the
        // pan this branch does nothing. Zoom and double tap follow the same rule.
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
    } else {
        // Also reached by a double tap on a manager built without its controller.
        _releaseActive();
    }

    // Must come after the choice above: stored earlier, the flags would equal the current ones and
    // no gesture would ever count as new.
    _prevPanActive = _panActive;
    _prevZoomActive = _zoomActive;
    _prevDoubleTapActive = _doubleTapActive;
}

}  // namespace varmo::app::api
