#pragma once

#include <memory>

#include "varmo/app/api/controller/NodeControllerBase.h"

namespace varmo::app::api::controller {

class CameraPositionConstraintor;

// One-finger pan: the map point first touched stays under the finger, each
// finger step played as a short key; a flick coasts, unless the finger rested
// before it lifted.
class SmoothPanCameraController : public SmoothNodeControllerBase {
public:
    static constexpr unsigned int kAnimationDuration = 32;
    static constexpr unsigned int kTimeOffset = 16;

    SmoothPanCameraController(IAppEngine* engine, view::IRenderView* view);
    ~SmoothPanCameraController() override;

    void onStartAnimation(base::event::Event const& event) override;
    // Finger speeds above it (millimetres per millisecond, the same on every
    // screen) are flicks.
    double getFlickThreshold() const { return _flickThreshold; }

protected:
    void _doInitialize() override;
    void _initCenterPosition() override;
    void _doUpdate() override;
    // Plays the running step's key out first.
    void _doDisable() override;
    bool _doStartAccelation() override;
    void _doStopAccelation() override;
    void _doUpdateAccelation() override;
    void _startAnimation() override { _restartAnimator(); }
    // Where the camera must be for the base position to lie under the point.
    Vector3 _getDestination(Vector3 const& screenPoint) const;

private:
    Vector3 _currentPanPoint;
    Vector3 _prevPanPoint;
    Vector3 _cameraPositionAtLastUpdate;
    Vector3 _destination;
    Vector3 _lastMovement;
    Vector3 _velocity;
    Vector3 _direction;
    double _speed = 0.0;
    double _prevSpeed = 0.0;
    double _flickThreshold = 0.0;
    double _panDeltaTime = 16.0;
    // The touches' time (milliseconds) of the last step taken.
    double _panTimeAtLastStep = 0.0;
    double _startFactor = 1.0;
    std::shared_ptr<CameraPositionConstraintor> _positionConstraintor;
};

// Two-finger vertical move: changes the camera's tilt about the map point at
// the viewport's centre, within the allowed range.
class TiltCameraController : public NodeControllerBase {
public:
    TiltCameraController(IAppEngine* engine, view::IRenderView* view);
    ~TiltCameraController() override;

protected:
    void _initCenterPosition() override;
    void _doUpdate() override;
    // Applies the half of the last step still pending first.
    void _doDisable() override;
    bool _doStartAccelation() override;
    void _doStopAccelation() override {}
    void _doUpdateAccelation() override;
    // As the base's, but keeps the previous tilt value.
    void _setCenterPoint(double x, double y) override;
    void _doTilt(float step);

private:
    double _pendingHalfStep = 0.0;
    double _lastStep = 0.0;
    double _total = 0.0;
};

}  // namespace varmo::app::api::controller
