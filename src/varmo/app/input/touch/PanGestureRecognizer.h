#pragma once

#include <cstdint>
#include <memory>

#include "varmo/app/input/touch/TapGestureRecognizer.h"

namespace varmo::app::input::touch {

// Dragging the map (gesture 5) with the required number of fingers: it
// starts once the fingers' centre has moved the start distance from where
// they went down and then reports a step whenever it has moved the step
// distance further.
class PanGestureRecognizer : public GestureRecognizerBase {
public:
    PanGestureRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi,
                         std::int32_t requiredTouchCount);

    bool canRecognize() override;
    void update(TouchEventPhase phase, int id, TouchPointMap const& points, std::int16_t touchCount) override;
    void reset() override;
    void cancel() override;

    float getTravelledDistance() const { return _travelledDistance; }

protected:
    void _updateTouchPoints(TouchPointMap const& points, bool init) override;
    void _initGestureInfo(TouchPointMap const& points) override;
    void _doGestureRecognized(RecognizerState state, TouchEventPhase phase,
                              TouchPointMap const& points) override;

private:
    void _restart(TouchPointMap const& points);

    float _travelledDistance = 0.0f;
    float _startDistance;
    float _stepDistance;
};

// Tap once, then touch again nearby and drag vertically to zoom (gesture
// 11): the zoom value follows how far the second touch has moved up.
class TapAndPanGestureRecognizer : public TapGestureRecognizerBase {
public:
    TapAndPanGestureRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi);

    bool canRecognize() override;
    void update(TouchEventPhase phase, int id, TouchPointMap const& points, std::int16_t touchCount) override;
    void updateTimer() override;
    void cancel() override { reset(); }

protected:
    void _updateTouchPoints(TouchPointMap const& points, bool init) override;
    void _initGestureInfo(TouchPointMap const& points) override;
    virtual void _updateGestureInfo(TouchPointMap const& points);

    void _doUpdatePossibleState(TouchEventPhase phase, TouchPointMap const& points);
    void _doUpdateBeginState(TouchEventPhase phase, TouchPointMap const& points);
    void _doUpdateChangeState(TouchEventPhase phase, TouchPointMap const& points);
    void _doUpdateFailedState(TouchEventPhase phase, std::int16_t touchCount);
    void _doUpdateEndState(TouchEventPhase phase, std::int16_t touchCount);

private:
    void _reportStep(TouchPointMap const& points);

    float _secondTapDistance;
    float _startDistance;
    float _stepDistance;
    TouchPosition _firstTapPosition{0.0f, 0.0f};
    TouchPosition _lastReportedPosition{0.0f, 0.0f};
    TouchPosition _touchStartPosition{0.0f, 0.0f};
};

// Hold a finger still for the long-tap time, then drag it (gesture 9).
class LongTapAndDragGestureRecognizer : public GestureRecognizerBase {
public:
    LongTapAndDragGestureRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi);

    bool canRecognize() override { return _mayRecognize(); }
    void update(TouchEventPhase phase, int id, TouchPointMap const& points, std::int16_t touchCount) override;
    void updateTimer() override;
    // Only the timer stops: a drag in progress survives a reset of all.
    void reset() override { _stopTimer(); }

private:
    TouchPosition _anchor{0.0f, 0.0f};
    // The finger that set the anchor. Moves arrive in batches without an id
    // of their own, so the drag follows this finger among the batch's points.
    int _touchId = -1;
    float _startDistance;
    float _stepDistance;
    double _longTapTime;
};

}  // namespace varmo::app::input::touch
