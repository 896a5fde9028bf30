/*
 * Stores the latest state and measurements of each gesture of a view for a reader that polls them.
 * Writers set a gesture's state and record its start, then its steps, under a spinlock; the reader
 * asks isProcessing() and takes the numbers from the shared EventInfo. Two closing calls make
 * results one-time: finishRead() blanks the tap positions and first-touch flags, and
 * clearSucceeded() retires completed gestures. Ended pans and drags are instead compared with what
 * the previous poll saw.
 */
#include "varmo/app/input/touch/TouchEventManager.h"

#include <optional>
#include <stdexcept>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/app/input/touch/TouchClock.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/IRenderViewTouchManager.h"

namespace varmo::app::input::touch {

namespace {

using Lock = base::concurrency::LockGuard<base::concurrency::Spinlock>;

// Marks an empty position. isProcessing() takes any tap slot that differs from it as a recorded
// tap.
TouchPosition const kNoPosition{-1.0f, -1.0f};

// Moves `previous` to `latest` when the new sample is more than `threshold`
// milliseconds after it, so that the delta time spans a measurable step.
void keepPrevious(std::int64_t& latest, std::int64_t& previous, std::int64_t now, double threshold) {
    // Has to run before the caller overwrites `latest`. With a threshold of 6, latest 100 and
    // previous 90, a sample at 104 leaves previous at 90, a span of 14; the next at 112 moves it
    // to 104, a span of 8.
    if (EventInfo::toMilliseconds(now - latest) > threshold) {
        previous = latest;
    }
}

constexpr double kSampleMilliseconds = 6.0;
constexpr double kRotationSampleMilliseconds = 3.0;

}  // namespace

TouchEventManager::TouchEventManager(IAppEngine* engine, view::IRenderView* view)
    : _engine(engine), _view(view) {}

bool TouchEventManager::_seenOnce(TouchPosition const& start, TouchPosition const& delta,
                                  TouchPosition& seenStart, TouchPosition& seenDelta) {
    // The start is stored before the movement is compared, so an ended gesture gets one chance.
    // Start (100, 200) with delta (5, 0) against a seen delta of (0, 0) gives true, and the same
    // poll again gives false. With delta (0, 0) even the first answer is false.
    if (seenStart == start) {
        return false;
    }
    seenStart = start;
    if (seenDelta == delta) {
        return false;
    }
    seenDelta = delta;
    return true;
}

// Not a pure query: for pans and drags it updates the `_seen` fields, so a second call can answer
// differently. It takes no lock itself. A gesture without an entry in `_states` is not processing,
// and that holds for taps too.
bool TouchEventManager::isProcessing(GestureType gesture) {
    auto const found = _states.find(gesture);
    if (found == _states.end()) {
        return false;
    }
    RecognizerState const state = found->second;
    switch (gesture) {
        case GestureType::OneFingerSingleTap:
        case GestureType::OneFingerDoubleTap:
        case GestureType::TwoFingerSingleTap:
        case GestureType::TwoFingerDoubleTap:
        case GestureType::LongTap:
            // For taps the state's value does not matter, only that it was set. The answer is true
            // while this is the latest tap type and a position is filled, which lasts until
            // finishRead().
            if (_tapType != gesture) {
                return false;
            }
            for (auto const& position : _info.tapPositions) {
                if (position != kNoPosition) {
                    return true;
                }
            }
            return false;
        case GestureType::Pan:
            if (isStartedState(state)) {
                // Remembers how far the reader has followed the pan. If it last saw (30, 0) and
                // the finger lifts at (34, 0), the ended pan is reported once more for the rest;
                // if it lifts at (30, 0), nothing is left to report.
                _seenPanDelta = _info.panDelta;
                return true;
            }
            // A pan is known by where and when it started: every wheel
            // notch starts at the view's centre, and a finger may go down
            // where the last one did.
            if (_seenPanStartTime != _info.panStartTime) {
                _seenPanStartTime = _info.panStartTime;
                _seenPanStart = TouchPosition{-1.0f, -1.0f};
            }
            return state == RecognizerState::Ended &&
                   _seenOnce(_info.panStart, _info.panDelta, _seenPanStart, _seenPanDelta);
        case GestureType::Rotate:
        case GestureType::Zoom:
        case GestureType::Tilt:
            // Succeeded counts as well, so the final value stays readable until clearSucceeded()
            // is called.
            return isStartedState(state) || state == RecognizerState::Succeeded;
        case GestureType::LongTapAndDrag:
            // Only Changed counts as running, so a drag that has just begun is not reported before
            // its first change.
            if (state == RecognizerState::Changed) {
                _seenDragDelta = _info.dragDelta;
                return true;
            }
            return state == RecognizerState::Ended &&
                   _seenOnce(_info.dragStart, _info.dragDelta, _seenDragStart, _seenDragDelta);
        default:
            return state == RecognizerState::Changed;
    }
}

TouchPosition TouchEventManager::getFirstTouchPoint() const {
    if (_engine != nullptr) {
        if (ITouchEventReceiver* receiver = _engine->getTouchEventReceiver()) {
            // The live position is preferred. If the receiver has none for this id, the place of
            // the last lift is returned, which is (-1, -1) until a first finger has lifted.
            TouchPosition const position = receiver->getTouchPoint(_firstTouchId);
            if (position != kNoPosition) {
                return position;
            }
        }
    }
    return _firstTouchEndPosition;
}

// Call it after the reader has looked at the taps and first-touch flags; without it the next poll
// would find the same tap again.
void TouchEventManager::finishRead() {
    _firstTouchStarted = false;
    _firstTouchEnded = false;
    _info.tapPositions = EventInfo::unusedTapPositions();
}

// Belongs after the reader has taken the final values, since zoom, rotation and tilt stop
// processing here. The entries stay in the map, so isFinished() becomes true for them.
void TouchEventManager::clearSucceeded() {
    for (auto& [gesture, state] : _states) {
        if (state == RecognizerState::Succeeded) {
            state = RecognizerState::Ended;
        }
    }
}

RecognizerState TouchEventManager::getState(GestureType gesture) const {
    auto const found = _states.find(gesture);
    return found != _states.end() ? found->second : RecognizerState::Failed;
}

void TouchEventManager::setState(GestureType gesture, RecognizerState state) {
    Lock hold(_lock);
    _states[gesture] = state;
}

void TouchEventManager::initPan(float x, float y, double time) {
    Lock hold(_lock);
    _info.panStart = TouchPosition{x, y};
    _info.panDelta = TouchPosition{0.0f, 0.0f};
    // All four times start equal, so the pan has a time step of zero until addPan() brings a later
    // sample.
    _info.panTime = _info.panPrevTime = _info.panStartTime = _info.panLiftTime = time;
}

void TouchEventManager::addPan(float dx, float dy, double time) {
    Lock hold(_lock);
    // The rule of keepPrevious(), written out because pan times are already milliseconds. It must
    // precede the update of `panTime`, or the difference would be lost.
    if (time - _info.panTime > kSampleMilliseconds) {
        _info.panPrevTime = _info.panTime;
    }
    _info.panTime = time;
    // Steps are summed: (3, 0) and then (4, 1) give a delta of (7, 1) from `panStart`.
    _info.panDelta += TouchPosition{dx, dy};
}

void TouchEventManager::endPan(double time) {
    Lock hold(_lock);
    // `panTime` is left at the last move, so the gap shows how long the finger rested: a last move
    // at 1000 and a lift at 1080 are 80 ms apart.
    _info.panLiftTime = time;
}

void TouchEventManager::initLongTapAndDrag(float x, float y) {
    // Read before the lock is taken, so the spinlock is held only for the assignments.
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    _info.dragStart = TouchPosition{x, y};
    _info.dragDelta = TouchPosition{0.0f, 0.0f};
    _info.dragTime = _info.dragPrevTime = _info.dragStartTime = now;
}

void TouchEventManager::addLongTapAndDrag(float dx, float dy) {
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    _info.dragDelta += TouchPosition{dx, dy};
    keepPrevious(_info.dragTime, _info.dragPrevTime, now, kSampleMilliseconds);
    _info.dragTime = now;
}

void TouchEventManager::initRotation(float cx, float cy, float span) {
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    _info.rotationAngle = 0.0f;
    _info.rotationStartCenter = _info.rotationCenter = TouchPosition{cx, cy};
    _info.rotationTime = _info.rotationPrevTime = _info.rotationStartTime = now;
    _info.rotationSpan = span;
}

void TouchEventManager::addRotation(float angle, float cx, float cy, float span) {
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    keepPrevious(_info.rotationTime, _info.rotationPrevTime, now, kRotationSampleMilliseconds);
    // The angle replaces the old one, unlike the summed pan delta, so callers pass the whole
    // rotation since the start and not a step.
    _info.rotationAngle = angle;
    _info.rotationCenter = TouchPosition{cx, cy};
    _info.rotationTime = now;
    _info.rotationSpan = span;
}

void TouchEventManager::initZoom(float value, float cx, float cy) {
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    _info.zoomValue = _info.zoomStartValue = value;
    _info.zoomStartCenter = _info.zoomCenter = TouchPosition{cx, cy};
    _info.zoomTime = _info.zoomPrevTime = _info.zoomStartTime = now;
    // Cleared at each start, so a zoom measured in pixels does not inherit the flag of an earlier
    // pinch.
    _info.zoomIsScale = false;
}

void TouchEventManager::initScaleZoom(float scale, float cx, float cy) {
    // initZoom() takes and releases the lock itself, so it has to run before the guard below;
    // under the guard it would wait for its own thread.
    initZoom(scale, cx, cy);
    Lock hold(_lock);
    _info.zoomIsScale = true;
}

void TouchEventManager::addZoom(float value, float cx, float cy) {
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    // `zoomStartValue` is untouched, so start and current value can be compared: a start of 200
    // and an update of 300 leave both numbers readable.
    _info.zoomValue = value;
    _info.zoomCenter = TouchPosition{cx, cy};
    keepPrevious(_info.zoomTime, _info.zoomPrevTime, now, kSampleMilliseconds);
    _info.zoomTime = now;
}

void TouchEventManager::initTilt(TouchPosition const& center) {
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    _info.tiltValue = 0.0f;
    _info.tiltStartCenter = center;
    _info.tiltTime = _info.tiltStartTime = _info.tiltPrevTime = now;
}

void TouchEventManager::addTilt(float value) {
    std::int64_t const now = steadyNanoseconds();
    Lock hold(_lock);
    // The total tilt since initTilt(), which set it to zero; it is replaced and not summed.
    _info.tiltValue = value;
    keepPrevious(_info.tiltTime, _info.tiltPrevTime, now, kSampleMilliseconds);
    _info.tiltTime = now;
}

void TouchEventManager::setTapPos(TapPoints const& taps, GestureType gesture) {
    std::size_t count = 0;
    std::optional<TouchPosition> tapped;
    {
        Lock hold(_lock);
        // Clears the slots first, so a two-finger tap with only one used point does not keep an
        // older position in the second slot. This happens for a rejected gesture too, while
        // `tapCount` and `_tapType` stay as they were.
        _info.tapPositions = EventInfo::unusedTapPositions();
        switch (gesture) {
            case GestureType::OneFingerSingleTap:
            case GestureType::OneFingerDoubleTap:
            case GestureType::LongTap:
            case GestureType::TapAndPan:
                count = 1;
                break;
            case GestureType::TwoFingerSingleTap:
            case GestureType::TwoFingerDoubleTap:
                count = 2;
                break;
            default:
                break;
        }
        if (count > 0) {
            if (gesture == GestureType::OneFingerSingleTap) {
                // Copied under the lock because it is sent after the lock has been released. Only
                // the one-finger single tap is sent on to the host.
                tapped = taps[0].position;
            }
            std::size_t copied = 0;
            for (TapPoint const& tap : taps) {
                if (copied == count) {
                    break;
                }
                // Unused entries are skipped without taking a slot: with an unused entry followed
                // by A and B, a long tap stores A, and a two-finger tap stores A and B.
                if (tap.used) {
                    _info.tapPositions[copied++] = tap.position;
                }
            }
            ++_info.tapCount;
            _tapType = gesture;
        }
    }
    // Thrown after the guard let go, so a writer called next does not spin.
    if (count == 0) {
        throw std::logic_error("invalid parameter");
    }
    // The tap reaches the host's handlers only now: a handler that moves the
    // map or asks for the touch state writes to this manager, whose lock is
    // not re-entrant.
    if (tapped && _view != nullptr) {
        if (auto const manager = _view->getRenderViewTouchManager()) {
            manager->sendTapEvent(*tapped);
        }
    }
}

void TouchEventManager::startFirstTouch(std::int32_t id) {
    _firstTouchId = id;
    _firstTouchStarted = true;
}

void TouchEventManager::endFirstTouch(std::int32_t id, TouchPoint const& point) {
    // The lift of any other finger is ignored. `_firstTouchStarted` is not cleared here, so a
    // touch that starts and lifts between two polls shows both flags.
    if (id != _firstTouchId) {
        return;
    }
    _firstTouchEnded = true;
    _firstTouchId = -1;
    _firstTouchEndPosition = point.position;
}

// With no entries left, getState() gives Failed and isProcessing() gives false for every gesture.
// The measurements themselves stay until the next init call overwrites them.
void TouchEventManager::resetAll() {
    _states.clear();
    _info.touchCenter = kNoPosition;
}

}  // namespace varmo::app::input::touch
