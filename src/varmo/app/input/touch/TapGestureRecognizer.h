#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "varmo/app/input/touch/GestureRecognizerBase.h"

namespace varmo::app::input::touch {

// The tap bookkeeping shared by the tap, long-tap and tap-and-pan
// recognisers: where each watched touch went down and the tap locations of
// the current sequence with how often each was tapped.
class TapGestureRecognizerBase : public GestureRecognizerBase {
public:
    TapGestureRecognizerBase(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi,
                             std::string name, bool reportAtOnce);

    void reset() override;

    // Completed taps of the current sequence.
    std::int32_t getTapCounter() const { return _tapCounter; }
    TapPoints const& getTapPoints() const { return _tapPoints; }

protected:
    void _addToTapPointList(int id, TouchPosition const& position);
    // The first used tap point within the tap radius of `point`, or -1.
    int _comparePointWithPrevTapPoints(TouchPosition const& point) const;
    // `count` used tap points from the first, `matching` of them tapped the
    // required number of times.
    void _getTapStatus(int& count, int& matching) const;
    void _clearTapPointList();
    void _startCancelTimer();
    void _stopCancelTimer() { _cancelTimerRunning = false; }
    bool _cancelTimerElapsedBeyond(double milliseconds) const;

    float _tapRadius = 0.0f;
    std::map<int, TouchPosition> _startPositions;
    std::int32_t _tapCounter = 0;
    std::int32_t _lastTouchCount = 0;
    TapPoints _tapPoints{};
    bool _reportAtOnce;
    Stopwatch _cancelTimer;
    bool _cancelTimerRunning = false;
};

// One- and two-finger single and double taps (gestures 0 to 3). A tap that
// does not report at once waits for the tap interval, so that a second tap
// nearby can still make it a double tap.
class TapGestureRecognizer : public TapGestureRecognizerBase {
public:
    // Throws std::logic_error("unknown gesture!!") for a tap type beyond 3.
    TapGestureRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi,
                         TapType tapType, bool reportAtOnce);

    bool canRecognize() override;
    void update(TouchEventPhase phase, int id, TouchPointMap const& points, std::int16_t touchCount) override;
    void updateTimer() override;
    bool isRecognizing() const override;

protected:
    void _doGestureRecognized(RecognizerState state, TouchEventPhase phase,
                              TouchPointMap const& points) override;

private:
    void _touchDown(int id, TouchPointMap const& points, std::int16_t touchCount);
    void _touchUp(int id, TouchPointMap const& points, std::int16_t touchCount);

    float _moveCancelDistance;
    std::int64_t _firstTouchTime = 0;
};

// A single finger held still for the long-tap time (gesture 4).
class LongTapGestureRecognizer : public TapGestureRecognizerBase {
public:
    // Any tap type but the long tap makes a recogniser that never recognises.
    LongTapGestureRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi,
                             TapType tapType);

    bool canRecognize() override;
    void update(TouchEventPhase phase, int id, TouchPointMap const& points, std::int16_t touchCount) override;
    void updateTimer() override;

private:
    void _longTap();

    float _moveTolerance;
    double _longTapTime;
};

}  // namespace varmo::app::input::touch
