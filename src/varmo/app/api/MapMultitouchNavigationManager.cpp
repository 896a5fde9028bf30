#include "varmo/app/api/MapMultitouchNavigationManager.h"

#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/PanTiltCameraController.h"
#include "varmo/app/api/controller/RotationCameraController.h"
#include "varmo/app/api/controller/ZoomCameraController.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

namespace {

template <class C, class... A>
std::shared_ptr<controller::INodeController> makeController(IAppEngine* engine, view::IRenderView* view,
                                                            A... args) {
    auto made = std::make_shared<C>(engine, view, args...);
    made->initialize();
    return made;
}

}  // namespace

MapMultitouchNavigationManager::MapMultitouchNavigationManager(IAppEngine* engine, view::IRenderView* view)
    : MultitouchNavigationManagerBase(engine, view, GetName()) {}

MapMultitouchNavigationManager::~MapMultitouchNavigationManager() = default;

std::string const& MapMultitouchNavigationManager::GetName() {
    static std::string const& name = *new std::string("map_camera_navigation_manager");
    return name;
}

std::shared_ptr<MapMultitouchNavigationManager> MapMultitouchNavigationManager::Get(IAppEngine* engine,
                                                                                   view::IRenderView* view) {
    return GetApiManager<MapMultitouchNavigationManager>(engine, view);
}

void MapMultitouchNavigationManager::_doInitialize() {
    _gestureEnabled.setAll(true);
    _initializeTouches();
    _cameraDispatcher = ViewEventDispatcher(_engine, _renderView, event::AppEventCategoryCamera);

    _pan = makeController<controller::SmoothPanCameraController>(_engine, _renderView);
    _zoom = makeController<controller::SmoothZoomCameraController>(_engine, _renderView);
    _rotation = makeController<controller::SmoothRotationCameraController>(_engine, _renderView);
    _rotateZoom = makeController<controller::SmoothRotateZoomCameraController>(_engine, _renderView);
    _oneFingerZoom = makeController<controller::ZoomCameraController>(_engine, _renderView);
    _controllers[_id(GestureType::Pan)] = _pan;
    _controllers[_id(GestureType::Zoom)] = _zoom;
    _controllers[_id(GestureType::Rotate)] = _rotation;
    _controllers[_id(GestureType::RotateZoom)] = _rotateZoom;
    _controllers[_id(GestureType::TapAndPan)] = _oneFingerZoom;
    _tilt = makeController<controller::TiltCameraController>(_engine, _renderView);
    _controllers[_id(GestureType::Tilt)] = _tilt;
    _tapZoom = makeController<controller::TapZoomCameraController>(
        _engine, _renderView, GestureType::OneFingerDoubleTap, GestureType::TwoFingerSingleTap);
    _controllers[_id(GestureType::OneFingerDoubleTap)] = _tapZoom;
    _controllers[_id(GestureType::TwoFingerSingleTap)] = _tapZoom;

    // Straight down, north up, over the place the camera is at: the frame
    // looking at the ground point below with north as up, set exactly rather
    // than built from a direction, whose rounding would leave a trace of
    // tilt and turn in it.
    if (auto const& scene = _renderView->getSceneManager()) {
        if (auto const& camera = scene->getCamera()) {
            camera->setPosition(camera->getAbsolutePosition());
            camera->setOrientation(controller::Quaternion::Identity());
            controller::ConstraintorFunc::ConstraintCameraNearFar(_engine, _renderView, camera);
            camera->updateTransform();
        }
    }
}

void MapMultitouchNavigationManager::_doRelease() {
    for (auto const& made : {_pan, _zoom, _rotation, _rotateZoom, _oneFingerZoom, _tilt, _tapZoom}) {
        if (made) {
            made->release();
        }
    }
    _releaseNavigation();
    _pan.reset();
    _zoom.reset();
    _rotation.reset();
    _rotateZoom.reset();
    _oneFingerZoom.reset();
    _tilt.reset();
    _tapZoom.reset();
}

void MapMultitouchNavigationManager::_doEnable() {
    // The one-finger and rotate-zoom families restart from whatever the
    // first frame finds.
    for (auto const family : {Pan, Zoom, Tilt, Rotation, TapZoom}) {
        _previous[family] = false;
    }
    _listen();
}

void MapMultitouchNavigationManager::_doDisable() {
    if (_activeController) {
        _activeController->disable();
    }
    if (_coastingController) {
        _coastingController->disable();
    }
    _stopListening();
}

MapMultitouchNavigationManager::Controller MapMultitouchNavigationManager::getGestureController(
    std::int32_t gesture) const {
    return _controllerOf(gesture);
}

bool MapMultitouchNavigationManager::getEnableFixedCenterPoint(std::int32_t gesture) const {
    auto const found = _controllerOf(gesture);
    return found && found->getUsingFixedCenterPoint();
}

void MapMultitouchNavigationManager::enableFixedCenterPoint(std::int32_t gesture) {
    if (auto const found = _controllerOf(gesture)) {
        found->setUsingFixedCenterPoint(true);
    }
}

void MapMultitouchNavigationManager::disableFixedCenterPoint(std::int32_t gesture) {
    if (auto const found = _controllerOf(gesture)) {
        found->setUsingFixedCenterPoint(false);
    }
}

void MapMultitouchNavigationManager::enableGesture(std::int32_t gesture) {
    _gestureEnabled.set(gesture, true);
}

void MapMultitouchNavigationManager::disableGesture(std::int32_t gesture) {
    _gestureEnabled.set(gesture, false);
}

bool MapMultitouchNavigationManager::isGestureEnabled(std::int32_t gesture) const {
    return _gestureEnabled.isOn(gesture);
}

void MapMultitouchNavigationManager::_startTapZoom() {
    if (_activeController) {
        _activeController->disable();
        _activeController.reset();
    }
    if (_coastingController && _coastingController->canStoppable()) {
        _coastingController->stopAccelation();
        _coastingController->stop();
    }
    // The tap zoom plays its one step as its own coast.
    _coastingController = _tapZoom;
    _tapZoom->startAccelation();
    _tapZoom->start();
}

void MapMultitouchNavigationManager::onUpdate(base::event::Event const& /*event*/) {
    if (!_touchesReadable()) {
        return;
    }
    _processing[Pan] = _qualifies(GestureType::Pan);
    _processing[Zoom] = _qualifies(GestureType::Zoom);
    _processing[Tilt] = _qualifies(GestureType::Tilt);
    _processing[Rotation] = _qualifies(GestureType::Rotate);
    _processing[RotateZoom] = _qualifies(GestureType::RotateZoom);
    _processing[OneFingerZoom] = _qualifies(GestureType::TapAndPan);
    _processing[TapZoom] =
        _qualifies(GestureType::OneFingerDoubleTap) || _qualifies(GestureType::TwoFingerSingleTap);

    // A gesture that followed the previous one of its kind without a frame
    // between them has another start time: it takes its controller afresh.
    auto const& info = _touchEventManager->getEventInfo();
    if (_previous[Zoom] && info.zoomStartTime != _zoomStartTime) {
        _previous[Zoom] = false;
    }
    if (_previous[Rotation] && info.rotationStartTime != _rotationStartTime) {
        _previous[Rotation] = false;
    }
    if (_previous[Tilt] && info.tiltStartTime != _tiltStartTime) {
        _previous[Tilt] = false;
    }
    // Every wheel notch's pan starts at the view's centre; on a slow frame
    // one pan's end and the next one's steps come together.
    if (_previous[Pan] && info.panStartTime != _panStartTime) {
        _previous[Pan] = false;
    }

    if (_touchEventManager->isFirstTouchStarted()) {
        stopAccelation();
    }

    if (_processing[Zoom]) {
        if (!_previous[Zoom]) {
            _zoomStartTime = info.zoomStartTime;
            _setController(_zoom);
        }
    } else if (_processing[Rotation]) {
        if (!_previous[Rotation]) {
            _rotationStartTime = info.rotationStartTime;
            _setController(_rotation);
        }
    } else if (_processing[RotateZoom]) {
        if (!_previous[RotateZoom]) {
            _setController(_rotateZoom);
        }
    } else if (_processing[Tilt]) {
        if (!_previous[Tilt]) {
            _tiltStartTime = info.tiltStartTime;
            _setController(_tilt);
        }
    } else if (_processing[Pan]) {
        if (!_previous[Pan]) {
            _panStartTime = info.panStartTime;
            _setController(_pan);
        }
    } else if (_processing[OneFingerZoom]) {
        if (!_previous[OneFingerZoom]) {
            _setController(_oneFingerZoom);
        }
    } else if (_processing[TapZoom]) {
        if (!_previous[TapZoom]) {
            _startTapZoom();
        }
    } else {
        _releaseActive();
    }
    _previous = _processing;
}

}  // namespace varmo::app::api
