#include "varmo/app/api/controller/PanTiltCameraController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/KeyTransform.h"
#include "varmo/app/api/controller/NodeConstraintor.h"
#include "varmo/app/api/controller/TransformAnimator.h"
#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

using input::touch::GestureType;
using math::interpolation::InterpolationMethod;

namespace {

// A release faster than this coasts: 2.5 inches (63.5 mm) a second, the
// least speed at which a widely used phone toolkit's paging view takes a
// lift for a fling (400 density-independent pixels, of 1/160 inch, a
// second). Slower, a person is placing the map, not throwing it. In
// millimetres per millisecond, the unit of the finger speeds measured.
constexpr double kFlickMillimetersPerSecond = 63.5;
// A finger that rested this long (milliseconds) before it lifted has no speed
// left to coast with; the speed fades to nothing over the rest.
constexpr double kPanRestBeforeLift = 50.0;
constexpr double kMinPanDeltaTime = 16.0;
constexpr double kPanInertiaMin = 250.0;
constexpr double kPanInertiaMax = 700.0;
constexpr double kPanInertiaGain = 0.75;
constexpr double kTiltInertiaMinStep = 0.001;

}  // namespace

// ---- SmoothPanCameraController ----

SmoothPanCameraController::SmoothPanCameraController(IAppEngine* engine, view::IRenderView* view)
    : SmoothNodeControllerBase(engine, view, GestureType::Pan, "SmoothPanCameraController") {}

SmoothPanCameraController::~SmoothPanCameraController() {
    disable();
    stopAccelation();
}

void SmoothPanCameraController::_doInitialize() {
    SmoothNodeControllerBase::_doInitialize();
    _flickThreshold = kFlickMillimetersPerSecond / 1000.0;
    _animationDuration = kAnimationDuration;
    _setKeyChannels(InterpolationMethod::Linear, true, false);
    _positionConstraintor = std::make_shared<CameraPositionConstraintor>(_engine, _renderView);
    _animator->addConstraintor(_positionConstraintor);
    _animator->setTimeOffset(kTimeOffset);
    _startFactor = 1.0;
}

void SmoothPanCameraController::onStartAnimation(base::event::Event const& /*event*/) {
    _keyTransform->setDuration(InterpolationType::All, kAnimationDuration);
}

void SmoothPanCameraController::_initCenterPosition() {
    auto const& info = _touchEventManager->getEventInfo();
    _setCenterPoint(info.panStart.x, info.panStart.y);
    _currentPanPoint = _prevPanPoint = _screenBasePoint;
    _cameraPositionAtLastUpdate = _camera->getAbsolutePosition();
    _destination = _cameraPositionAtLastUpdate;
    _timer.start();
    Quaternion const orientation = _camera->getAbsoluteOrientation();
    _keyTransform->setStartOrientation(orientation);
    _keyTransform->setOrientation(orientation);
    _speed = _prevSpeed = 0.0;
    _lastMovement = Vector3();
    _panDeltaTime = kMinPanDeltaTime;
    _panTimeAtLastStep = info.panStartTime;
    _animator->setTimeOffset(kTimeOffset);
    _doUpdate();
    _animator->update();
}

void SmoothPanCameraController::_doDisable() {
    // A pan that ends in the frame of its last step (slow frames, a wheel's
    // notch) would stop that step's key halfway: it plays out first, so the
    // map lands where the finger left it.
    if (_animator && _animator->getStatus() == TransformAnimatorStatusRunning) {
        _animator->setTimeOffset(kAnimationDuration);
        _animator->resetTime();
        _animator->update();
    }
    SmoothNodeControllerBase::_doDisable();
}

Vector3 SmoothPanCameraController::_getDestination(Vector3 const& screenPoint) const {
    return CorrectPositionFromBasePositionWithZUpPlane(_renderView, _cameraPositionAtLastUpdate, _basePosition,
                                                       Vector2(screenPoint.x, screenPoint.y));
}

void SmoothPanCameraController::_doUpdate() {
    if (!_enabled) {
        return;
    }
    auto const& info = _touchEventManager->getEventInfo();
    Vector3 const p(_screenBasePoint.x + info.panDelta.x, _screenBasePoint.y + info.panDelta.y, 0.0);
    if (p == _currentPanPoint) {
        // A still finger: the running key plays out its whole length.
        _animator->setTimeOffset(kAnimationDuration);
        _animator->resetTime();
        return;
    }
    _firstUpdate = false;
    _animator->setTimeOffset(kTimeOffset);
    _animator->resetTime();
    _prevPanPoint = _currentPanPoint;
    _currentPanPoint = p;
    _cameraPositionAtLastUpdate = _camera->getAbsolutePosition();
    _destination = _getDestination(p);
    if (_animator->getStatus() != TransformAnimatorStatusRunning) {
        _startAnimation();
    }
    _keyTransform->setPosition(_destination);
    _keyTransform->setStartPosition(_cameraPositionAtLastUpdate);

    // The step is what the finger moved since the previous frame's step:
    // its time is that span of the touches' time, however many samples it
    // took (at slow frames many, and the last two samples' interval would
    // make a slow drag look like a flick).
    _panDeltaTime = std::max(info.panTime - _panTimeAtLastStep, kMinPanDeltaTime);
    _panTimeAtLastStep = info.panTime;
    _lastMovement = _currentPanPoint - _prevPanPoint;
    _prevSpeed = _speed;
    double const perMillimeter = _pixelPerMillimeter * _panDeltaTime;
    _speed = perMillimeter > 0.0 ? _lastMovement.length() / perMillimeter : 0.0;
}

bool SmoothPanCameraController::_doStartAccelation() {
    // The speeds were measured at the last step; a finger that stayed still
    // since then has lost them in proportion to how long it rested.
    double const rest = _touchEventManager->getEventInfo().getPanRestTime();
    double const kept = std::max(0.0, 1.0 - rest / kPanRestBeforeLift);
    _speed *= kept;
    _prevSpeed *= kept;
    if (!(_speed > _flickThreshold || _prevSpeed > _flickThreshold)) {
        return false;
    }
    Vector3 const travel = _destination - _cameraPositionAtLastUpdate;
    double const length = travel.length();
    if (!(length > 0.0) || !std::isfinite(length)) {
        return false;
    }
    _velocity = travel * (kept / _panDeltaTime);
    _direction = travel / length;
    double const d = (_speed - _prevSpeed) / _panDeltaTime * 2000.0 + 450.0;
    double const duration = d < kPanInertiaMin ? kPanInertiaMin : std::min(d, kPanInertiaMax);
    _setInertia(_startFactor, duration, InterpolationMethod::CubicOut);
    return true;
}

void SmoothPanCameraController::_doUpdateAccelation() {
    auto const step = _takeInertiaStep(*this);
    if (!step) {
        return;
    }
    double const v = *step;
    double const frame = _inertiaFrameTime();
    _camera->setPosition(_camera->getAbsolutePosition() + _velocity * (v * frame * kPanInertiaGain));
    _camera->updateTransform();
    ConstraintorFunc::ConstraintCameraPosition(_engine, _renderView, _camera);
    _camera->updateTransform();
}

void SmoothPanCameraController::_doStopAccelation() {
    _lastMovement.x = 0.0;
    _lastMovement.y = 0.0;
}

// ---- TiltCameraController ----

TiltCameraController::TiltCameraController(IAppEngine* engine, view::IRenderView* view)
    : NodeControllerBase(engine, view, GestureType::Tilt, "TiltCameraController") {}

TiltCameraController::~TiltCameraController() {
    disable();
    stopAccelation();
}

void TiltCameraController::_setCenterPoint(double x, double y) {
    double const previous = _prevGestureValue;
    NodeControllerBase::_setCenterPoint(x, y);
    _prevGestureValue = previous;
}

void TiltCameraController::_initCenterPosition() {
    _total = 0.0;
    _pendingHalfStep = 0.0;
    _lastStep = 0.0;
    _prevGestureValue = 0.0;
    _timer.start();
    _doUpdate();
}

void TiltCameraController::_doUpdate() {
    if (!_enabled) {
        return;
    }
    double const v = _touchEventManager->getEventInfo().tiltValue;
    if (!_firstUpdate && v == _prevGestureValue) {
        _doTilt(static_cast<float>(_pendingHalfStep));
        _pendingHalfStep = 0.0;
        return;
    }
    _firstUpdate = false;
    double const step = v - _prevGestureValue;
    _doTilt(static_cast<float>(step * 0.5 + _pendingHalfStep));
    _pendingHalfStep = step * 0.5;
    _prevGestureValue = v;
    _total += step;
    _lastStep = step;
}

void TiltCameraController::_doDisable() {
    // Each step is applied half at once and half in the next frame; a
    // gesture that ends in the frame of its last step would otherwise keep
    // only half of that step.
    if (_pendingHalfStep != 0.0 && _camera) {
        _doTilt(static_cast<float>(_pendingHalfStep));
        _pendingHalfStep = 0.0;
    }
    NodeControllerBase::_doDisable();
}

void TiltCameraController::_doTilt(float step) {
    Vector2 const centre = _renderView->getVirtualViewport().getCenter();
    _setCenterPoint(centre.x, centre.y);
    double pitch = _cameraAngle.second + static_cast<double>(step) * 0.5;
    int const level = std::clamp(_terrain->getTileSystem()->getCurrentLevel(), 0, static_cast<int>(kLevelCount) - 1);
    double minTilt = 0.0;
    if (auto const attributes = MapGlobalAttributeManager::Get(_engine, _renderView)) {
        minTilt = attributes->getMinTilt();
    }
    pitch = std::max(std::min(pitch, _maxTiltPerLevel[static_cast<std::size_t>(level)]), minTilt);
    _cameraAngle.first = 0.0;
    _cameraAngle.second = pitch;
    _camera->setOrientation(GetQuaternionRollPitch(_cameraAngle));
    // The slide is measured along the ray of the new orientation.
    _camera->updateTransform();
    _correctPosition(_camera->getAbsolutePosition());
}

bool TiltCameraController::_doStartAccelation() {
    if (!(std::abs(_lastStep) > kTiltInertiaMinStep)) {
        return false;
    }
    double const gestureTime = static_cast<double>(_timer.getElapsedTime());
    double const frameTime = _engine->getElapsedTimeForCurrentFrame();
    // A gesture or a frame of no time has no speed to carry on with.
    if (!(gestureTime > 0.0) || !(frameTime > 0.0)) {
        return false;
    }
    double const r = (_total / gestureTime) / (_lastStep / frameTime);
    double const length = std::max(r, 0.2) * std::abs(_total / (std::numbers::pi / 2.0)) * 200.0;
    double const duration = std::max(std::max(std::min(length, 500.0), 200.0), 1.0);
    _setInertia(_lastStep, duration, InterpolationMethod::Linear);
    _timer.start();
    return true;
}

void TiltCameraController::_doUpdateAccelation() {
    auto const step = _takeInertiaStep(*this);
    if (!step) {
        return;
    }
    double const v = *step;
    _doTilt(static_cast<float>(v));
}

}  // namespace varmo::app::api::controller
