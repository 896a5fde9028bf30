#include "varmo/app/api/controller/SphereCameraControllers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/panorama/DepthMap.h"
#include "varmo/scene/panorama/PanoramaDefines.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

namespace varmo::app::api::controller {

namespace {

using input::touch::GestureType;
using math::interpolation::InterpolationMethod;

// The screen-scale multiple past which an inertia run is long.
constexpr double kSpeedThresholdPerScale = 16.0;
constexpr double kRadiansToDegrees = 180.0 / math::PI;
constexpr float kZoomWeight = 16.8f;

}  // namespace

// ---- SpherePanCameraController ----

SpherePanCameraController::SpherePanCameraController(IAppEngine* engine, view::IRenderView* view,
                                                     GestureType gesture)
    : SphereNodeControllerBase(engine, view, gesture, "SpherePanCameraController") {}

SpherePanCameraController::~SpherePanCameraController() {
    stopAccelation();
    disable();
}

double SpherePanCameraController::InertiaDistance(double averageStep) {
    if (averageStep <= 100.0) {
        return averageStep;
    }
    if (averageStep <= 200.0) {
        return 160.0;
    }
    if (averageStep <= 300.0) {
        return 250.0;
    }
    return 300.0;
}

void SpherePanCameraController::_doInitialize() {
    _speedThreshold = kSpeedThresholdPerScale * static_cast<double>(_engine->getAppInfo().graphicsDeviceInfo.density);
    NodeControllerBase::_doInitialize();
    _lastDelta = Vector3::Zero();
    _prevDelta = Vector3::Zero();
}

void SpherePanCameraController::_doRelease() {
    stopAccelation();
    disable();
    SphereNodeControllerBase::_doRelease();
}

void SpherePanCameraController::_initCenterPosition() {
    if (!_touchEventManager) {
        return;
    }
    auto const& translation = _touchEventManager->getEventInfo().panDelta;
    _lastPoint = Vector3(translation.x, translation.y, 0.0);
    // Every pan measures from its own first point: one released without
    // inertia leaves its last point behind, which is not where this finger
    // started.
    _prevPoint = _lastPoint;
}

void SpherePanCameraController::_doUpdate() {
    if (!_touchEventManager) {
        return;
    }
    auto const& translation = _touchEventManager->getEventInfo().panDelta;
    _updateCamera(Vector3(translation.x, translation.y, 0.0));
}

void SpherePanCameraController::_aim(Vector3 const& direction) {
    // Whatever led here (a run of small steps, a coast), the aim goes no
    // steeper than a drag may reach: it stops at the limit, on its heading
    // (the camera's own for a direction straight up or down).
    double const level = std::hypot(direction.x, direction.y);
    double const limit = kMaxElevationDegrees / kRadiansToDegrees;
    Vector3 aim = direction;
    if (std::atan2(std::abs(direction.z), level) > limit) {
        auto const& rectangle = _renderView->getViewport().getRectangle();
        Vector3 const forward = _directionThrough(rectangle.width * 0.5, rectangle.height * 0.5);
        Vector3 const heading = level > 0.0 ? Vector3(direction.x, direction.y, 0.0) / level
                                            : Vector3(forward.x, forward.y, 0.0).normalizedCopy();
        aim = heading * std::cos(limit) + Vector3::UnitZ() * std::copysign(std::sin(limit), direction.z);
    }
    Vector3 const eye = _camera->getAbsolutePosition();
    _camera->lookAt(eye, eye + aim, Vector3::UnitZ());
    _camera->updateTransform();
}

void SpherePanCameraController::_updateCamera(Vector3 const& point) {
    if (!_camera) {
        return;
    }
    auto const& rectangle = _renderView->getViewport().getRectangle();
    double const cx = rectangle.width * 0.5;
    double const cy = rectangle.height * 0.5;
    if (point == _lastPoint) {
        _aim(_directionThrough(cx, cy));
        return;
    }
    _lastPoint.x = point.x;
    _lastPoint.y = point.y;
    Vector3 delta = (_lastPoint - _prevPoint) * 2.0;

    // Where the whole step would aim: too steep a view keeps only the
    // horizontal part of the drag. A probe whose heading turned against the
    // view's went over the top (or under the bottom), steeper than any.
    Vector3 const forward = _directionThrough(cx, cy);
    Vector3 const probe = _directionThrough(cx - delta.x, cy - delta.y);
    double const elevation =
        std::abs(math::PI / 2.0 - std::acos(std::clamp(probe.z, -1.0, 1.0))) * kRadiansToDegrees;
    bool const overTheTop = probe.x * forward.x + probe.y * forward.y <= 0.0;
    if (overTheTop || elevation > kMaxElevationDegrees) {
        _lastPoint.y = _prevPoint.y;
        delta = (_lastPoint - _prevPoint) * 2.0;
    }
    _aim(_directionThrough(cx - delta.x * 0.5, cy - delta.y * 0.5));

    if (_prevPoint != _lastPoint) {
        _prevPoint = _lastPoint;
    }
    _prevDelta = _lastDelta;
    _lastDelta = delta;
}

bool SpherePanCameraController::_doStartAccelation() {
    double const step = (_lastDelta.length() + _prevDelta.length()) * 0.5;
    if (step <= kMinInertiaStep) {
        return false;
    }
    double const distance = InertiaDistance(step);
    double const duration = distance > _speedThreshold ? kLongInertiaMilliseconds : kShortInertiaMilliseconds;
    _setInertia(distance, duration, InterpolationMethod::CubicOut);
    _timer.start();
    _accelationDirection = Vector3(_lastDelta.x, _lastDelta.y, 0.0).normalizedCopy();
    return true;
}

void SpherePanCameraController::_doUpdateAccelation() {
    auto const step = _takeInertiaStep(*this);
    if (!step) {
        return;
    }
    double const v = *step;
    _updateCamera(Vector3(_prevPoint.x + _accelationDirection.x * v, _prevPoint.y + _accelationDirection.y * v, 0.0));
}

void SpherePanCameraController::_doStopAccelation() {
    _lastPoint = Vector3::Zero();
    _prevPoint = Vector3::Zero();
}

// ---- SphereZoomCameraController ----

SphereZoomCameraController::SphereZoomCameraController(IAppEngine* engine, view::IRenderView* view,
                                                       GestureType gesture)
    : SphereNodeControllerBase(engine, view, gesture, "SphereZoomCameraControler") {}

SphereZoomCameraController::~SphereZoomCameraController() {
    disable();
    stopAccelation();
}

void SphereZoomCameraController::_doRelease() {
    disable();
    stopAccelation();
    SphereNodeControllerBase::_doRelease();
}

void SphereZoomCameraController::_initCenterPosition() {
    if (_touchEventManager) {
        auto const& info = _touchEventManager->getEventInfo();
        // A recognised pinch may begin, change and end between two frames
        // (the host's wheel sends a notch so): it is measured from the scale
        // it began with, not from the one it has reached.
        _lastSpan = info.zoomIsScale ? info.zoomStartValue : info.zoomValue;
    }
}

void SphereZoomCameraController::_doUpdate() {
    if (!_camera || !_touchEventManager) {
        return;
    }
    auto const& info = _touchEventManager->getEventInfo();
    float const span = info.zoomValue;
    float const spread = span - _lastSpan;
    if (spread == 0.0f) {
        return;
    }
    auto const lense = _camera->getLense();
    double const fov = lense->getFov();
    if (info.zoomIsScale) {
        // A recognised pinch (the host's wheel among them) measures a scale
        // near 1, not pixels: the field narrows by the scale's own ratio, as
        // a map's distance does, and stops at the limits.
        if (!(span > 0.0f) || !(_lastSpan > 0.0f) || !std::isfinite(span)) {
            return;
        }
        double const next = std::clamp(fov * static_cast<double>(_lastSpan) / static_cast<double>(span),
                                       scene::panorama::MIN_FOV, scene::panorama::MAX_FOV);
        _lastSpan = span;
        if (next != fov) {
            lense->setFov(next);
            _camera->updateTransform();
        }
        return;
    }
    double const next = std::abs(fov + static_cast<double>(spread) * -kDegreesPerPixel * math::DegToRad);
    // Out of range: the step is dropped and the next one measures from the
    // same span.
    if (next == fov || next > scene::panorama::MAX_FOV || next < scene::panorama::MIN_FOV) {
        return;
    }
    lense->setFov(next);
    _camera->updateTransform();
    _lastSpan = span;
}

float SphereZoomCameraController::_getWeight(view::IRenderView::Rectangle const& rectangle) {
    return kZoomWeight / static_cast<float>(std::max(rectangle.width, rectangle.height));
}

// ---- WayscopeDoubleTapCameraController ----

WayscopeDoubleTapCameraController::WayscopeDoubleTapCameraController(IAppEngine* engine, view::IRenderView* view,
                                                                     GestureType gesture)
    : SphereNodeControllerBase(engine, view, gesture, "WayscopeDoubleTapCameraControler") {}

WayscopeDoubleTapCameraController::~WayscopeDoubleTapCameraController() {
    disable();
    stopAccelation();
}

void WayscopeDoubleTapCameraController::_doRelease() {
    disable();
    stopAccelation();
    SphereNodeControllerBase::_doRelease();
}

void WayscopeDoubleTapCameraController::_doUpdate() {
    if (!_touchEventManager) {
        return;
    }
    auto const& tap = _touchEventManager->getEventInfo().tapPositions[0];
    // Enabled before the first panorama arrives: with none current there is
    // nowhere to measure from.
    auto const panorama = WayscopeCurrentPanorama(_renderView);
    if (!panorama) {
        return;
    }
    auto const depthMaps = DepthMapManager::Get(_engine, _renderView);
    auto const depthMap = depthMaps ? depthMaps->getDepthMap(panorama->getPanoId()) : nullptr;
    if (!depthMap) {
        return;
    }
    EulerAngle const angle = CommonSphereNodeControlFunc::GetScreenPointPanTiltAngle(_renderView, Vector2(tap.x, tap.y));
    scene::panorama::DepthInfo depth;
    if (!depthMap->getDepthInfo(_renderView, &depth, Vector2(angle.first, angle.second))) {
        return;
    }
    double const p = 2.0 * math::PI - angle.first;
    Vector3 const direction = Vector3(std::sin(p), std::cos(p), std::sin(angle.second)).normalizedCopy();
    Vector3 const target = panorama->getPanoCoord() + direction * depth.depth;
    if (auto const scenes = WayscopeSceneManager::Get(_engine, _renderView)) {
        scenes->requestNextWayscope(scene::panorama::INVALID_PANOID, target);
    }
}

}  // namespace varmo::app::api::controller
