#pragma once

#include <map>

#include "varmo/app/input/touch/ITouchEventManager.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/event/EventDispatcherBase.h"

namespace varmo::app {
class IAppEngine;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::input::touch {

// The touch event manager of one render view. Writers not marked as called
// under the lock take the lock themselves; the lock is not re-entrant, so a
// writer must not be called by a thread that holds it. "Now" is the engine's
// steady clock in nanoseconds.
class TouchEventManager : public base::event::EventDispatcherBase<ITouchEventManager> {
public:
    using StateMap = std::map<GestureType, RecognizerState>;

    // Neither is owned; both outlive the manager.
    TouchEventManager(IAppEngine* engine, view::IRenderView* view);

    // ---- readers ----
    bool isProcessing(GestureType gesture) override;
    EventInfo const& getEventInfo() const override { return _info; }
    GestureType getTapType() const override { return _tapType; }
    void getLock() override { _lock.lock(); }
    void releaseLock() override { _lock.unlock(); }
    bool isFirstTouchStarted() const override { return _firstTouchStarted; }
    bool isFirstTouchEnded() const override { return _firstTouchEnded; }
    // Where the first finger is now; once it has lifted, where it lifted.
    TouchPosition getFirstTouchPoint() const override;
    void finishWrite() override { ++_info.writeCount; }
    void finishRead() override;
    void clearSucceeded() override;
    void pause() override {}
    void resume() override {}

    // Failed for a gesture never set.
    RecognizerState getState(GestureType gesture) const;
    bool isStarted(GestureType gesture) const { return getState(gesture) == RecognizerState::Began; }
    bool isFinished(GestureType gesture) const { return getState(gesture) == RecognizerState::Ended; }
    StateMap const& getStateMap() const { return _states; }

    // ---- writers ----
    void setState(GestureType gesture, RecognizerState state);
    // Pan times are the touches' own milliseconds.
    void initPan(float x, float y, double time);
    void addPan(float dx, float dy, double time);
    // The pan's finger lifted at `time`.
    void endPan(double time);
    void initLongTapAndDrag(float x, float y);
    void addLongTapAndDrag(float dx, float dy);
    void initRotation(float cx, float cy, float span);
    void addRotation(float angle, float cx, float cy, float span);
    void initZoom(float value, float cx, float cy);
    // A zoom measured as a recognised pinch's scale, not a spread in pixels.
    void initScaleZoom(float scale, float cx, float cy);
    void addZoom(float value, float cx, float cy);
    void initTilt(TouchPosition const& center);
    void addTilt(float value);
    // Keeps the positions of the recognised tap: one for gestures 0, 1, 4 and
    // 11, two for 2 and 3, taken from the used tap points in order. Any other
    // gesture throws std::logic_error("invalid parameter") with the lock free.
    void setTapPos(TapPoints const& taps, GestureType gesture);
    // Called under the lock.
    void setTouchCenterPosLocked(TouchPosition const& center) { _info.touchCenter = center; }
    void resetTouchCenterPosLocked() { _info.touchCenter = TouchPosition{-1.0f, -1.0f}; }
    void setTouchPointCount(std::int16_t count) { _info.touchPointCount = count; }
    void startFirstTouch(std::int32_t id);
    void endFirstTouch(std::int32_t id, TouchPoint const& point);
    // Forgets every state and the touch centre.
    void resetAll();

private:
    // Once-only answer for an ended pan or drag: processing when the gesture
    // has another start than the last one seen and moved since the last poll.
    static bool _seenOnce(TouchPosition const& start, TouchPosition const& delta, TouchPosition& seenStart,
                          TouchPosition& seenDelta);

    IAppEngine* _engine;
    view::IRenderView* _view;
    GestureType _tapType = GestureType::None;
    EventInfo _info;
    StateMap _states;
    bool _firstTouchStarted = false;
    bool _firstTouchEnded = false;
    std::int32_t _firstTouchId = -1;
    TouchPosition _firstTouchEndPosition{-1.0f, -1.0f};
    TouchPosition _seenPanStart{-1.0f, -1.0f};
    double _seenPanStartTime = 0.0;
    TouchPosition _seenPanDelta{0.0f, 0.0f};
    TouchPosition _seenDragStart{-1.0f, -1.0f};
    TouchPosition _seenDragDelta{0.0f, 0.0f};
    base::concurrency::Spinlock _lock{200};
};

}  // namespace varmo::app::input::touch
