#pragma once

#include "varmo/app/api/controller/SphereNodeControllerBase.h"

namespace varmo::app::api::controller {

// One-finger look-around (gesture 5): the camera turns so that the scene
// follows the finger; a drag that would aim the view more than 60° above or
// below the horizon turns it horizontally only. A quick release coasts along
// the release direction, eased out over 400 ms (120 ms for a short run).
class SpherePanCameraController : public SphereNodeControllerBase {
public:
    // Above this average doubled step (pixels) a release coasts.
    static constexpr double kMinInertiaStep = 1.0;
    // The steepest aim, in degrees from the horizon, a drag may reach.
    static constexpr double kMaxElevationDegrees = 60.0;
    static constexpr double kLongInertiaMilliseconds = 400.0;
    static constexpr double kShortInertiaMilliseconds = 120.0;

    SpherePanCameraController(IAppEngine* engine, view::IRenderView* view,
                              input::touch::GestureType gesture = input::touch::GestureType::Pan);
    ~SpherePanCameraController() override;

    // The coasting distance (pixels) of an average doubled step.
    static double InertiaDistance(double averageStep);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _initCenterPosition() override;
    void _doUpdate() override;
    bool _doStartAccelation() override;
    void _doStopAccelation() override;
    void _doUpdateAccelation() override;
    // Aims the camera for the finger at `point` (pan translation, pixels).
    void _updateCamera(Vector3 const& point);

private:
    // The camera looks from where it stands along the direction, z up.
    void _aim(Vector3 const& direction);

    Vector3 _lastPoint;
    Vector3 _prevPoint;
    Vector3 _lastDelta;
    Vector3 _prevDelta;
    Vector3 _accelationDirection;
    // Coasts longer than this (pixels: 16 x the screen scale) run the long
    // duration.
    double _speedThreshold = 0.0;
};

// Two-finger pinch (gesture 7): each pixel of spreading narrows the field of
// view by 0.1°, within [30°, 90°]; a step that would leave the range is
// dropped whole. A recognised pinch (a scale, as the host's wheel sends it)
// divides the field by the change of its scale, as a map view's distance is,
// clamped to the same range. No inertia.
class SphereZoomCameraController : public SphereNodeControllerBase {
public:
    static constexpr double kDegreesPerPixel = 0.1;

    SphereZoomCameraController(IAppEngine* engine, view::IRenderView* view,
                               input::touch::GestureType gesture = input::touch::GestureType::Zoom);
    ~SphereZoomCameraController() override;

protected:
    void _doRelease() override;
    void _initCenterPosition() override;
    void _doUpdate() override;
    bool _doStartAccelation() override { return false; }
    void _doStopAccelation() override {}
    void _doUpdateAccelation() override {}
    // 16.8 over the longer side of the rectangle.
    static float _getWeight(view::IRenderView::Rectangle const& rectangle);

private:
    float _lastSpan = 0.0f;
};

// One-finger double tap (gesture 1): asks the scene manager for the
// panorama that stands where the depth map puts the tapped point. Nothing
// happens before a panorama is current, without its depth map or without a
// depth under the point. No inertia.
class WayscopeDoubleTapCameraController : public SphereNodeControllerBase {
public:
    WayscopeDoubleTapCameraController(IAppEngine* engine, view::IRenderView* view,
                                      input::touch::GestureType gesture = input::touch::GestureType::OneFingerDoubleTap);
    ~WayscopeDoubleTapCameraController() override;

protected:
    void _doRelease() override;
    void _initCenterPosition() override {}
    void _doUpdate() override;
    bool _doStartAccelation() override { return false; }
    void _doStopAccelation() override {}
    void _doUpdateAccelation() override {}
};

}  // namespace varmo::app::api::controller
