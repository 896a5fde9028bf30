#pragma once

#include <cstdint>
#include <memory>

#include "varmo/app/input/touch/GestureRecognizerBase.h"

namespace varmo::app::input::touch {

// Two fingers rotate (gesture 6), zoom (7) or tilt (8) the map, never a mix:
// until one of the three clearly leads, all three are measured and their
// states move together; once one is chosen only it is reported until the
// fingers lift, so the map does not wobble between them. Distances are view
// pixels, angles radians.
class ExclusiveRotateZoomTiltRecognizer : public GestureRecognizerBase {
public:
    enum class Mode : std::int32_t { Rotate = 0, Zoom = 1, Tilt = 2, None = 3 };

    ExclusiveRotateZoomTiltRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi);

    bool canRecognize() override;
    void setState(RecognizerState state) override;
    void reset() override;
    void update(TouchEventPhase phase, int id, TouchPointMap const& points, std::int16_t touchCount) override;
    void updateTimer() override;
    void cancel() override;

    Mode getMode() const { return _mode; }
    double getRotateFactor() const { return _rotateFactor; }
    double getZoomFactor() const { return _zoomFactor; }
    double getTiltFactor() const { return _tiltFactor; }
    double getRotateThreshold() const { return _rotateThreshold; }
    double getCommittedRotateThreshold() const { return _committedRotateThreshold; }

    // The signed angle from a to b, brought back into (-4.7, 4.7] so that a
    // turn through the negative x axis does not jump by a full circle.
    static float wrappedAngle(TouchPosition const& a, TouchPosition const& b);

protected:
    // False, after a reset, unless exactly two fingers are down.
    bool _updateTwoFingers(TouchPointMap const& points, bool init);
    void _updateTouchPoints(TouchPointMap const& points, bool init) override {
        _updateTwoFingers(points, init);
    }
    void _initGestureInfo(TouchPointMap const& points) override;
    void _doGestureRecognized(RecognizerState state, TouchEventPhase phase,
                              TouchPointMap const& points) override;

    void _doTwoFingerTouchPointBegan(std::int16_t touchCount, TouchPointMap const& points);
    void _doTwoFingerTouchPointMoved(std::int16_t touchCount, TouchPointMap const& points);
    void _getRotateThreshold(float distance);
    void _updateFactors(double zoomThreshold, double rotateThreshold, double tiltThreshold);
    bool _evaluateRules(RecognizerState state);

private:
    // The base's six working vectors: the lower-id finger minus the other
    // one now, at the previous move, at the last reported step and at the
    // touch-down; the fingers' midpoint now and at the previous move.
    TouchPosition& _currentVector() { return _vectors[0]; }
    TouchPosition& _previousVector() { return _vectors[1]; }
    TouchPosition& _referenceVector() { return _vectors[2]; }
    TouchPosition& _initialVector() { return _vectors[3]; }
    TouchPosition& _centre() { return _vectors[4]; }
    TouchPosition& _previousCentre() { return _vectors[5]; }

    float _zoomThreshold;
    float _committedZoomThreshold;
    double _rotateThreshold = 0.0;
    double _committedRotateThreshold = 0.0;
    float _tiltThreshold;
    float _committedTiltThreshold;
    float _rotationTotal = 0.0f;
    float _tiltTotal = 0.0f;
    double _zoomFactor = 0.0;
    double _rotateFactor = 0.0;
    double _tiltFactor = 0.0;
    Mode _mode = Mode::None;
    TouchPosition _initialFingers[2]{};
    TouchPosition _previousFingers[2]{};
    TouchPosition _currentFingers[2]{};
};

}  // namespace varmo::app::input::touch
