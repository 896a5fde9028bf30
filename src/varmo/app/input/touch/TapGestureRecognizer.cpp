/*
 * Turns raw touch events into single taps, double taps and long taps. Touches reach a recogniser
 * through update(), which moves it from Possible to Began and notes tap locations in a small list,
 * while updateTimer() settles whatever depends on time passing and so has to be called between
 * events too. A finished gesture hands the tap points and its type to the touch event manager, and
 * rival gestures are asked to cancel through per-phase lists set in the constructors. Reports read
 * the shared tap list, so they must come before reset(), which empties it.
 */
#include "varmo/app/input/touch/TapGestureRecognizer.h"

#include <stdexcept>
#include <utility>

#include "varmo/app/input/touch/GestureRecognizerManager.h"
#include "varmo/app/input/touch/TouchClock.h"
#include "varmo/app/input/touch/TouchEventManager.h"

namespace varmo::app::input::touch {

namespace {

constexpr double kTapMillimeters = 5.0;
constexpr double kLongTapMillimeters = 2.3;

// Gives null for an id that is not in the map. An entry can itself be null, so callers test the
// result either way.
TouchPointMap::mapped_type findPoint(TouchPointMap const& points, int id) {
    auto const found = points.find(id);
    return found != points.end() ? found->second : nullptr;
}

// `touches` is the number of fingers that must be down together, `taps` how often each of their
// places must be tapped.
struct TapSetup {
    char const* name;
    std::int32_t touches;
    std::int32_t taps;
};

TapSetup tapSetup(TapType tapType) {
    switch (tapType) {
        case TapType::OneFingerSingleTap:
            return {"oneFingerSingleTap", 1, 1};
        case TapType::OneFingerDoubleTap:
            return {"oneFingerDoubleTap", 1, 2};
        case TapType::TwoFingerSingleTap:
            return {"twoFingerSingleTap", 2, 1};
        case TapType::TwoFingerDoubleTap:
            return {"twoFingerDoubleTap", 2, 2};
        default:
            throw std::logic_error("unknown gesture!!");
    }
}

}  // namespace

// ---- shared tap bookkeeping ----

TapGestureRecognizerBase::TapGestureRecognizerBase(std::shared_ptr<GestureRecognizerManager> const& manager,
                                                   double dpi, std::string name, bool reportAtOnce)
    : GestureRecognizerBase(manager, dpi, std::move(name)), _reportAtOnce(reportAtOnce) {}

// Returns to Possible from whichever state it was in. Both timers have to stop here, or a later
// updateTimer() could act on a sequence that is already gone.
void TapGestureRecognizerBase::reset() {
    _clearTapPointList();
    _startPositions.clear();
    _stopTimer();
    _stopCancelTimer();
    _tapCounter = 0;
    _lastTouchCount = 0;
    setState(RecognizerState::Possible);
}

// Slots fill from the front, so the used ones form an unbroken run and the first free slot ends
// the search. A tap within the radius of a stored one raises its count but keeps the first
// position and touch id. Two taps at one spot give one point with count 2; two taps far apart give
// two points with count 1. When all slots are used and none is near, the tap is dropped.
void TapGestureRecognizerBase::_addToTapPointList(int id, TouchPosition const& position) {
    for (TapPoint& tap : _tapPoints) {
        if (!tap.used) {
            tap.used = true;
            tap.position = position;
            tap.tapCount = 1;
            tap.touchId = id;
            return;
        }
        if (tap.position.distance(position) <= _tapRadius) {
            ++tap.tapCount;
            return;
        }
    }
}

int TapGestureRecognizerBase::_comparePointWithPrevTapPoints(TouchPosition const& point) const {
    for (std::size_t i = 0; i < _tapPoints.size() && _tapPoints[i].used; ++i) {
        if (_tapPoints[i].position.distance(point) <= _tapRadius) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// After the first tap of a one-finger double tap this yields count 1 and matching 0, after the
// second tap nearby count 1 and matching 1. The match is exact, so a point tapped more often than
// required no longer counts.
void TapGestureRecognizerBase::_getTapStatus(int& count, int& matching) const {
    count = 0;
    matching = 0;
    for (TapPoint const& tap : _tapPoints) {
        if (!tap.used) {
            break;
        }
        ++count;
        if (tap.tapCount == _requiredTapCount) {
            ++matching;
        }
    }
}

// Positions stay as they were; `used` is what makes a slot's content valid, so readers must check
// it first.
void TapGestureRecognizerBase::_clearTapPointList() {
    for (TapPoint& tap : _tapPoints) {
        tap.used = false;
        tap.touchId = -1;
        tap.tapCount = 0;
    }
}

void TapGestureRecognizerBase::_startCancelTimer() {
    _cancelTimerRunning = true;
    _cancelTimer.start();
}

// The running flag decides whether the stopwatch counts at all, since _stopCancelTimer() clears
// only that flag.
bool TapGestureRecognizerBase::_cancelTimerElapsedBeyond(double milliseconds) const {
    return _elapsedBeyond(_cancelTimer, _cancelTimerRunning, milliseconds);
}

// ---- taps ----

TapGestureRecognizer::TapGestureRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager,
                                           double dpi, TapType tapType, bool reportAtOnce)
    : TapGestureRecognizerBase(manager, dpi, tapSetup(tapType).name, reportAtOnce) {
    // The initialiser list has already called tapSetup() for the name, so an unsupported tap type
    // throws before this body runs.
    TapSetup const setup = tapSetup(tapType);
    _requiredTouchCount = setup.touches;
    _requiredTapCount = setup.taps;
    // The cast relies on TapType and GestureType giving the same numbers to these four taps.
    _type = static_cast<GestureType>(tapType);
    _tapRadius = _pixels(kTapMillimeters);
    _moveCancelDistance = _pixels(kTapMillimeters);
    using G = GestureType;
    using P = TouchEventPhase;
    switch (tapType) {
        case TapType::OneFingerSingleTap:
            _setExclusiveGestures(P::Ended, {G::LongTapAndDrag, G::LongTap});
            // The double tap and tap-and-pan are cancelled only on timeout: until the interval has
            // run out, a second touch may still turn this tap into one of them.
            _setExclusiveGestures(P::Timeout, {G::OneFingerDoubleTap, G::TapAndPan});
            break;
        case TapType::OneFingerDoubleTap:
            _setExclusiveGestures(P::Began, {G::OneFingerSingleTap, G::LongTap, G::LongTapAndDrag});
            _setExclusiveGestures(P::Ended, {G::OneFingerSingleTap, G::TapAndPan});
            break;
        case TapType::TwoFingerSingleTap:
            _setExclusiveGestures(P::Ended, {G::TwoFingerDoubleTap});
            break;
        default:
            break;
    }
}

bool TapGestureRecognizer::canRecognize() {
    if (!_mayRecognize()) {
        return false;
    }
    // A single tap may not start while the double tap with the same number of fingers has one tap
    // done and is waiting for the next. Without a manager, or without such a recogniser, nothing
    // blocks it.
    GestureType blocker = GestureType::None;
    if (_type == GestureType::OneFingerSingleTap) {
        blocker = GestureType::OneFingerDoubleTap;
    } else if (_type == GestureType::TwoFingerSingleTap) {
        blocker = GestureType::TwoFingerDoubleTap;
    } else {
        return true;
    }
    auto const manager = _manager();
    auto const other = manager ? manager->getGestureRecognizer(blocker) : nullptr;
    return !other || !other->isRecognizing();
}

bool TapGestureRecognizer::isRecognizing() const {
    if (_type == GestureType::OneFingerDoubleTap || _type == GestureType::TwoFingerDoubleTap) {
        // A first touch alone does not count as recognising, because the single tap would
        // otherwise be blocked by the very touch that should start it.
        return _tapCounter > 0 && _state == RecognizerState::Began;
    }
    return _state == RecognizerState::Began;
}

void TapGestureRecognizer::update(TouchEventPhase phase, int id, TouchPointMap const& points,
                                  std::int16_t touchCount) {
    _lastTouchCount = touchCount;
    if (phase == TouchEventPhase::Began) {
        _touchDown(id, points, touchCount);
    } else if (phase == TouchEventPhase::Moved) {
        if (_state != RecognizerState::Began) {
            return;
        }
        for (auto const& [key, point] : points) {
            // A move batch can hold fingers that are already lifting; only those still down are
            // measured, each against its own start position.
            if (!point || isEndingPhase(point->phase)) {
                continue;
            }
            auto const start = _startPositions.find(key);
            if (start != _startPositions.end() &&
                start->second.distance(point->position) > _moveCancelDistance) {
                cancel();
                return;
            }
        }
    } else if (isEndingPhase(phase)) {
        _touchUp(id, points, touchCount);
    }
}

void TapGestureRecognizer::_touchDown(int id, TouchPointMap const& points, std::int16_t touchCount) {
    if (_requiredTouchCount < touchCount) {
        reset();
        return;
    }
    auto const point = findPoint(points, id);
    if (_state == RecognizerState::Possible) {
        // With two fingers required, the first touch leaves the state at Possible and the second
        // one begins the gesture, so the interval is counted from the second finger.
        if (canRecognize() && touchCount == _requiredTouchCount) {
            setState(RecognizerState::Began);
            _firstTouchTime = steadyNanoseconds();
        }
    } else if (_state == RecognizerState::Began) {
        // The interval must not run out while a finger is down again; _touchUp() starts the timer
        // anew once the tap is complete.
        _stopTimer();
        bool const nearTap = point && _comparePointWithPrevTapPoints(point->position) >= 0;
        if (_requiredTapCount == 1) {
            // A second touch nearby belongs to a double tap, so the pending single tap is dropped
            // without a report.
            if (nearTap) {
                reset();
                return;
            }
            // A touch elsewhere completes the pending tap now; every
            // recogniser then sees this touch as the start of a new sequence.
            _doGestureRecognized(RecognizerState::Began, TouchEventPhase::Ended, points);
            if (auto const manager = _manager()) {
                manager->setResetAllOnce(true);
            }
            return;
        }
        if (_requiredTapCount == 2) {
            if (!nearTap) {
                cancel();
                return;
            }
            _requestCancelExclusiveGestures(TouchEventPhase::Began);
        } else {
            reset();
            return;
        }
    } else {
        throw std::logic_error("unreachable code");
    }
    // The state is still Possible if too few fingers are down or recognition is blocked; then
    // there is no hold to time and no movement to watch.
    if (_state == RecognizerState::Began) {
        _startCancelTimer();
        if (point) {
            _startPositions[id] = point->position;
        }
    }
}

void TapGestureRecognizer::_touchUp(int id, TouchPointMap const& points, std::int16_t touchCount) {
    if (_state != RecognizerState::Began) {
        // Outside Began the lift of the last finger brings the recogniser back to Possible, which
        // _touchDown() needs since it throws for states other than Possible and Began.
        if (touchCount == 0) {
            reset();
        }
        return;
    }
    // A tap is located where the finger lifts, not where it went down. A lift without a point adds
    // no tap.
    if (auto const point = findPoint(points, id)) {
        _addToTapPointList(id, point->position);
    }
    _startPositions.erase(id);
    // The tap is judged only when the last finger is up, so both fingers of a two-finger tap are
    // in the list by then.
    if (touchCount != 0) {
        return;
    }
    int count = 0;
    int matching = 0;
    _getTapStatus(count, matching);
    if (count == _requiredTouchCount && matching == _requiredTouchCount) {
        // No finger is down any more. Left running, the cancel timer would treat the wait for the
        // next tap as a long hold.
        _stopCancelTimer();
        _requestCancelExclusiveGestures(TouchEventPhase::Ended);
        ++_tapCounter;
        if (_reportAtOnce) {
            _doGestureRecognized(RecognizerState::Began, TouchEventPhase::Ended, points);
            reset();
        } else {
            _startTimer();
        }
    } else if (count == _requiredTouchCount) {
        _stopCancelTimer();
        ++_tapCounter;
        _startTimer();
    } else {
        cancel();
    }
}

void TapGestureRecognizer::updateTimer() {
    if (_state != RecognizerState::Began) {
        return;
    }
    auto const limit = static_cast<double>(MULTI_TAP_LIMIT_TIME);
    // Time is measured from the first touch down, in milliseconds, not from the lift that started
    // the timer. A tap lifted after 100 ms therefore waits only for the limit less 100 ms.
    double const sinceFirst = static_cast<double>(steadyNanoseconds() - _firstTouchTime) / 1000000.0;
    if (_timerRunning && sinceFirst <= limit) {
        _noteDueIn(limit - sinceFirst);
    }
    if (_timerRunning && sinceFirst > limit) {
        // Time is up: a double tap with one tap done is cancelled, while a tap with its full count
        // is now certain and is reported.
        if (_tapCounter < _requiredTapCount) {
            cancel();
        } else if (_tapCounter == _requiredTapCount) {
            _requestCancelExclusiveGestures(TouchEventPhase::Timeout);
            _doGestureRecognized(_state, TouchEventPhase::Timeout, TouchPointMap{});
            reset();
        } else {
            throw std::logic_error("unreachable code");
        }
        _stopTimer();
    }
    if (_cancelTimerElapsedBeyond(limit)) {
        // Held longer than the tap interval: no tap.
        cancel();
        _stopCancelTimer();
    }
}

// The arguments are ignored; the report consists of the stored tap points and the type, which is
// why a timeout can pass an empty map.
void TapGestureRecognizer::_doGestureRecognized(RecognizerState, TouchEventPhase, TouchPointMap const&) {
    if (_touchEventManager) {
        _touchEventManager->setTapPos(_tapPoints, _type);
    }
}

// ---- long tap ----

LongTapGestureRecognizer::LongTapGestureRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager,
                                                   double dpi, TapType tapType)
    : TapGestureRecognizerBase(manager, dpi, "LongTapGestureRecognizer", false),
      _moveTolerance(_pixels(kLongTapMillimeters)),
      _longTapTime(GestureRecognizerManager::getLongTapTime()) {
    // The long-tap time is read once at construction, so this recogniser keeps that value for its
    // lifetime.
    _tapRadius = _pixels(kLongTapMillimeters);
    _setExclusiveGestures(TouchEventPhase::Timeout,
                          {GestureType::OneFingerSingleTap, GestureType::OneFingerDoubleTap});
    _requiredTapCount = 1;
    if (tapType == TapType::LongTap) {
        _requiredTouchCount = 1;
        _type = GestureType::LongTap;
    } else {
        // No 16-bit touch count can reach this number, so each touch down ends in Failed and the
        // timer is never started.
        _requiredTouchCount = 1000000;
        _type = GestureType::None;
    }
}

bool LongTapGestureRecognizer::canRecognize() {
    if (!_mayRecognize()) {
        return false;
    }
    if (!_touchEventManager) {
        return true;
    }
    // A long tap gives way to these gestures while one of them is being processed. Without a touch
    // event manager there is nothing to ask and it may go ahead.
    for (GestureType const other : {GestureType::Rotate, GestureType::RotateZoom, GestureType::TapAndPan,
                                    GestureType::Tilt, GestureType::Zoom}) {
        if (_touchEventManager->isProcessing(other)) {
            return false;
        }
    }
    return true;
}

void LongTapGestureRecognizer::update(TouchEventPhase phase, int id, TouchPointMap const& points,
                                      std::int16_t touchCount) {
    // Checked on each event, not just the first, so a rival gesture that starts during the hold
    // also stops the timer at the next event.
    if (!canRecognize()) {
        reset();
        return;
    }
    if (phase == TouchEventPhase::Began) {
        if (auto const point = findPoint(points, id)) {
            _startPositions[id] = point->position;
            // The point is stored at touch down, unlike for taps, because the finger is still down
            // when the timer fires and _longTap() needs it then.
            _addToTapPointList(id, point->position);
        }
        // A second finger fails the gesture, and it stays failed until all fingers are up and
        // reset() runs.
        if (touchCount != _requiredTouchCount) {
            setState(RecognizerState::Failed);
            _stopTimer();
        } else if (_state == RecognizerState::Possible) {
            setState(RecognizerState::Began);
            _startTimer();
        }
    } else if (phase == TouchEventPhase::Moved) {
        if (_state != RecognizerState::Began) {
            return;
        }
        for (auto const& [key, point] : points) {
            auto const start = _startPositions.find(key);
            if (point && start != _startPositions.end() &&
                start->second.distance(point->position) > _moveTolerance) {
                setState(RecognizerState::Failed);
                _startPositions.clear();
                _clearTapPointList();
                _stopTimer();
                return;
            }
        }
    } else if (isEndingPhase(phase)) {
        _startPositions.erase(id);
        // The finger left before the time was up. After a recognised long tap the state is Ended,
        // so the lift skips this and only resets.
        if (_state == RecognizerState::Began && touchCount < _requiredTouchCount) {
            setState(RecognizerState::Failed);
            _stopTimer();
        }
        if (touchCount == 0) {
            reset();
        }
    }
}

void LongTapGestureRecognizer::updateTimer() {
    if (_timerElapsedBeyond(_longTapTime)) {
        _longTap();
        // Stopping the timer keeps a continued hold from reporting the long tap again.
        _stopTimer();
    }
}

void LongTapGestureRecognizer::_longTap() {
    // Ended also makes update() ignore further moves of the finger that is still down.
    setState(RecognizerState::Ended);
    int count = 0;
    int matching = 0;
    _getTapStatus(count, matching);
    if (count == _requiredTouchCount && matching == _requiredTouchCount) {
        if (_touchEventManager) {
            _touchEventManager->setTapPos(_tapPoints, _type);
        }
        _requestCancelExclusiveGestures(TouchEventPhase::Timeout);
    }
}

}  // namespace varmo::app::input::touch
