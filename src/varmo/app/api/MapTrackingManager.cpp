/*
 * Moves the camera onto a label on every engine update while tracking is hooked up. Two flags
 * carry the state: _tracking is what the host asked for, _hooked is whether the listeners are
 * registered. Disabling the manager takes the listeners off but leaves _tracking set, so enabling
 * it resumes with the same label. Camera events of the view set and clear _userMoving, which holds
 * the camera still for the tracker while the user pans or rotates.
 */
#include "varmo/app/api/MapTrackingManager.h"

#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

MapTrackingManager::MapTrackingManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

MapTrackingManager::~MapTrackingManager() {
    // Dropped without release while hooked up: nothing may call back into
    // a destroyed manager.
    if (_hooked) {
        if (_engine != nullptr) {
            _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
        }
        if (_cameraDispatcher) {
            _cameraDispatcher->removeEventListener(MapCameraManager::kEventMoveStart, _beginCameraListener);
            _cameraDispatcher->removeEventListener(MapCameraManager::kEventMoveEnd, _endCameraListener);
        }
    }
}

std::string const& MapTrackingManager::GetName() {
    static std::string const& name = *new std::string("map_tracking_object_manager");
    return name;
}

std::shared_ptr<MapTrackingManager> MapTrackingManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapTrackingManager>(engine, view);
}

void MapTrackingManager::_doInitialize() {
    // The delegates are made once and kept in fields, because removing a listener takes the same
    // pointer that was added. They capture this without owning it, so they must be unregistered
    // before the manager goes.
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
    _beginCameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onBeginCamera(event); });
    _endCameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onEndCamera(event); });
    _cameraDispatcher = ViewEventDispatcher(_engine, _renderView, event::AppEventCategoryCamera);
}

void MapTrackingManager::_doRelease() {
    // Must precede the reset below, since unregistering still needs _updateListener.
    _removeEvent();
    _updateListener.reset();
}

void MapTrackingManager::_doEnable() {
    if (_tracking) {
        _addEvent();
    }
}

void MapTrackingManager::_doDisable() {
    if (_tracking) {
        _removeEvent();
    }
}

void MapTrackingManager::start(std::shared_ptr<label::IPointLabel> const& label) {
    // A running session is unhooked first, so that its fixed centres are undone and then set
    // afresh for the new label.
    if (_tracking) {
        _tracking = false;
        _removeEvent();
    }
    _label = label;
    _tracking = true;
    _userMoving = false;
    // On a disabled manager the label is only recorded; _doEnable hooks it up later because
    // _tracking is already set.
    if (_enabled) {
        _addEvent();
    }
}

void MapTrackingManager::stop() {
    _tracking = false;
    _removeEvent();
}

void MapTrackingManager::_addEvent() {
    // Guards against registering the listeners twice, for instance when the manager is enabled
    // while already hooked up.
    if (_hooked) {
        return;
    }
    if (_cameraDispatcher) {
        _cameraDispatcher->addEventListener(MapCameraManager::kEventMoveStart, _beginCameraListener);
        _cameraDispatcher->addEventListener(MapCameraManager::kEventMoveEnd, _endCameraListener);
    }
    if (_engine != nullptr) {
        _engine->addEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    _hooked = true;
    _enableFixedCenter();
}

void MapTrackingManager::_removeEvent() {
    if (!_hooked) {
        return;
    }
    if (_cameraDispatcher) {
        _cameraDispatcher->removeEventListener(MapCameraManager::kEventMoveStart, _beginCameraListener);
        _cameraDispatcher->removeEventListener(MapCameraManager::kEventMoveEnd, _endCameraListener);
    }
    if (_engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    _hooked = false;
    _disableFixedCenter();
}

void MapTrackingManager::_enableFixedCenter() {
    auto const navigation = MapMultitouchNavigationManager::Get(_engine, _renderView);
    if (!navigation) {
        return;
    }
    for (std::size_t i = 0; i < kFixedCentreGestures.size(); ++i) {
        // Only centres that were off are switched on and marked. If gesture 6, at index 2, was
        // already on, its mark stays false and _disableFixedCenter leaves it on, which preserves
        // the host's own setting.
        if (!navigation->getEnableFixedCenterPoint(kFixedCentreGestures[i])) {
            navigation->enableFixedCenterPoint(kFixedCentreGestures[i]);
            _fixedCentreSet[i] = true;
        }
    }
}

void MapTrackingManager::_disableFixedCenter() {
    auto const navigation = MapMultitouchNavigationManager::Get(_engine, _renderView);
    for (std::size_t i = 0; i < kFixedCentreGestures.size(); ++i) {
        if (_fixedCentreSet[i]) {
            if (navigation) {
                navigation->disableFixedCenterPoint(kFixedCentreGestures[i]);
            }
            // The mark is cleared even when the navigation manager is gone, so that no stale mark
            // reaches the next session.
            _fixedCentreSet[i] = false;
        }
    }
}

void MapTrackingManager::onUpdate(base::event::Event const& /*event*/) { _doTrackingLabel(); }

void MapTrackingManager::onBeginCamera(base::event::Event const& event) {
    using input::touch::GestureType;
    // Other gestures, such as a zoom, do not pause the tracking; they go on about the fixed
    // centre.
    if (event.actionType == static_cast<std::uint32_t>(GestureType::Pan) ||
        event.actionType == static_cast<std::uint32_t>(GestureType::Rotate)) {
        _userMoving = true;
    }
}

// The end of any camera move lifts the pause, whatever action it belonged to.
void MapTrackingManager::onEndCamera(base::event::Event const& /*event*/) { _userMoving = false; }

void MapTrackingManager::_doTrackingLabel() {
    if (!_label || _renderView == nullptr) {
        return;
    }
    controller::Vector3 const target = _label->getPosition();
    float const orientation = _label->getOrientation();
    if (_userMoving) {
        return;
    }
    auto const& scene = _renderView->getSceneManager();
    auto const& terrain = scene->getTerrain();
    if (!terrain) {
        return;
    }
    // A view with no configured terrain has no levels to keep the camera in.
    auto const& option = terrain->getOption();
    if (option.minLevel == 0 && option.maxLevel == 0) {
        return;
    }
    auto const& camera = scene->getCamera();
    controller::EulerAngle angle = camera->getEulerOrientation();
    if (_trackingRoll) {
        // The map turns against the label: an orientation of 0.5 gives -0.5 here. Without roll
        // tracking the angle read from the camera is kept.
        angle.third = -static_cast<double>(orientation);
    }
    angle.first = 0.0;
    // Starts straight above the label at the camera's present height: a label at x 100, y 200 with
    // the camera at z 500 gives (100, 200, 500). With a tilted camera that point does not put the
    // label in the centre, which is what the correction below is for.
    controller::Vector3 const start(target.x, target.y, camera->getAbsolutePosition().z);
    camera->setOrientation(controller::GetQuaternionRollPitch(angle));
    camera->setPosition(start);
    // The transform is brought up to date before the correction, which works through the view and
    // would otherwise meet the previous frame's camera.
    camera->updateTransform();
    controller::Vector3 const corrected = controller::CorrectPositionFromBasePositionWithZUpPlane(
        _renderView, start, target, _renderView->getVirtualViewport().getCenter());
    camera->setPosition(corrected);
    // The limits are applied after the correction, as it may move the camera outside them. Near
    // and far follow the position because they are to suit where the camera ends up, and the last
    // update publishes the result.
    controller::ConstraintorFunc::ConstraintCameraPosition(_engine, _renderView, camera);
    controller::ConstraintorFunc::ConstraintCameraNearFar(_engine, _renderView, camera);
    camera->updateTransform();
}

}  // namespace varmo::app::api
