#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "varmo/app/input/touch/TouchTypes.h"

namespace varmo::app::input::touch {

class GestureRecognizerBase;
class TouchEventManager;

// The longest time, in milliseconds, that a tap sequence may take. Shared by
// every view: changing it on one view's manager changes it for all.
inline std::uint64_t MULTI_TAP_LIMIT_TIME = 450;

// Owns the recognisers of one view and feeds them, in the order they were
// added, every touch event and frame tick; they cancel one another through
// it. There is no arbiter: each recogniser sees each event. Render thread
// only; the touch event manager's lock is held only while the touch count,
// the first touch and the touch centre are written.
class GestureRecognizerManager {
public:
    explicit GestureRecognizerManager(std::shared_ptr<TouchEventManager> touchEventManager);

    // Ignored when a recogniser of the same type is present; otherwise the
    // recogniser is enabled and appended.
    void addRecognizer(std::shared_ptr<GestureRecognizerBase> const& recognizer);
    void removeRecognizer(GestureType type);
    // Rotate, zoom and tilt (6, 7, 8) address their shared recogniser (12).
    void enable(GestureType type);
    void disable(GestureType type);
    bool isEnabled(GestureType type) const;
    std::shared_ptr<GestureRecognizerBase> getGestureRecognizer(GestureType type) const;
    // In the order they run.
    std::vector<std::shared_ptr<GestureRecognizerBase>> const& getRecognizers() const { return _recognizers; }
    // The requester is not consulted: the target is cancelled.
    void cancelGesture(GestureType requester, GestureType target);
    void setSkipGestureTime(GestureType type, double duration);

    void onTouchEvent(TouchEventPhase phase, int id, TouchPointMap const& points);
    void updateTimer();
    // After updateTimer: how many milliseconds until the first recogniser
    // timer that still runs is due; empty when none runs. Nothing is drawn
    // while a recogniser waits, so the frames owed to it are named to the
    // engine from this.
    std::optional<double> nextTimerDue() const { return _timerDue; }
    // A recogniser's timer, checked in updateTimer, is due in `milliseconds`.
    void noteTimerDue(double milliseconds);
    void resetAll();

    bool isPanDelay() const { return _panDelay; }
    void setPanDelay(bool delay) { _panDelay = delay; }
    void clearPanDelay() { _panDelay = false; }
    void setResetAllOnce(bool once) { _resetAllOnce = once; }
    std::int32_t getCurrentTouchCount() const { return _currentTouchCount; }
    // Milliseconds since the manager was made, as of the last touch event.
    double getCurrentTime() const { return _currentTime; }
    std::shared_ptr<TouchEventManager> const& getTouchEventManager() const { return _touchEventManager; }

    static void setTapGestureInterval(std::uint64_t milliseconds) { MULTI_TAP_LIMIT_TIME = milliseconds; }
    static std::uint64_t getTapGestureInterval() { return MULTI_TAP_LIMIT_TIME; }
    static double getLongTapTime() { return 500.0; }
    static std::uint64_t getTapNoMovementCancelTime() { return 500; }
    void setGestureInfo(GestureInfo const& info) { _gestureInfo = info; }
    GestureInfo const& getGestureInfo() const { return _gestureInfo; }

    void releaseInstance();

private:
    bool _panDelay = false;
    double _currentTime = 0.0;
    GestureInfo _gestureInfo;
    std::int64_t _creationTime;
    std::vector<std::shared_ptr<GestureRecognizerBase>> _recognizers;
    std::shared_ptr<TouchEventManager> _touchEventManager;
    std::int32_t _currentTouchCount = 0;
    bool _resetAllOnce = false;
    std::optional<double> _timerDue;
};

}  // namespace varmo::app::input::touch
