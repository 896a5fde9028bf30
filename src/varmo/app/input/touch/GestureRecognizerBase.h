#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/input/touch/IGestureRecognizer.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/base/toolkit/TimerT.h"

namespace varmo::app::input::touch {

class GestureRecognizerManager;
class TouchEventManager;

// What every recogniser shares: its state mirrored into the touch event
// manager, a millisecond stopwatch on the engine clock, the display density,
// the manager's time and the gestures it cancels when it recognises.
class GestureRecognizerBase : public base::object::ObjectBase<IGestureRecognizer> {
public:
    // `dpi` is the display density in dots per inch.
    GestureRecognizerBase(std::shared_ptr<GestureRecognizerManager> const& manager, double dpi,
                          std::string name);

    bool canRecognize() override { return true; }
    std::int32_t getRequiredTouchCount() const override { return _requiredTouchCount; }
    std::int32_t getRequiredTapcount() const override { return _requiredTapCount; }
    RecognizerState getState() const override { return _state; }
    GestureType getType() const override { return _type; }
    void setState(RecognizerState state) override;
    void setType(GestureType type) override { _type = type; }
    void reset() override {}
    void update(TouchEventPhase, int, TouchPointMap const&, std::int16_t) override {}
    void updateTimer() override {}
    void setTime(double milliseconds) override;
    void cancel() override;
    void setSkipGestureTime(double milliseconds) override { _skipTime = milliseconds; }
    void enable() override;
    void disable() override;
    bool isEnabled() const override { return _enabled; }
    bool isRecognizing() const override { return _state == RecognizerState::Began; }

    std::string const& getName() const { return _name; }
    double getPixelsPerMillimeter() const { return _pixelsPerMillimeter; }
    // Milliseconds since the gesture's info was initialised.
    double getRecognitionTime() const { return _currentTime - _startTime; }
    std::int32_t getTimeUpdates() const { return _timeUpdates; }

protected:
    using Milliseconds = std::chrono::milliseconds;
    using Stopwatch = base::toolkit::TimerT<Milliseconds>;

    void _updateTouchPoints(TouchPointMap const&, bool) override {}
    void _initGestureInfo(TouchPointMap const& points) override;
    void _doGestureRecognized(RecognizerState, TouchEventPhase, TouchPointMap const&) override {}

    void _startTimer();
    void _stopTimer() { _timerRunning = false; }
    // While the timer runs and has not passed `milliseconds`, the manager is
    // told when it will.
    bool _timerElapsedBeyond(double milliseconds) const;
    // The same for any of the recogniser's timers.
    bool _elapsedBeyond(Stopwatch const& timer, bool running, double milliseconds) const;
    // A timer of this recogniser is due in `milliseconds`.
    void _noteDueIn(double milliseconds) const;
    void _requestCancelExclusiveGestures(TouchEventPhase phase);
    void _setExclusiveGestures(TouchEventPhase phase, std::vector<GestureType> gestures);
    // Enabled and not told to skip recognising until later.
    bool _mayRecognize() const { return _enabled && _skipTime <= _currentTime; }
    std::shared_ptr<GestureRecognizerManager> _manager() const { return _managerRef.lock(); }
    // Millimetres in view pixels at this display's density.
    float _pixels(double millimeters) const { return static_cast<float>(millimeters * _pixelsPerMillimeter); }

    // The base's two-dimensional working values: pan and tap-and-pan keep the
    // current and the previous touch position in the first two.
    TouchPosition& _currentPosition() { return _vectors[0]; }
    TouchPosition& _previousPosition() { return _vectors[1]; }

    std::weak_ptr<GestureRecognizerManager> _managerRef;
    std::shared_ptr<TouchEventManager> _touchEventManager;
    RecognizerState _state = RecognizerState::Possible;
    GestureType _type = GestureType::None;
    Stopwatch _timer;
    bool _timerRunning = false;
    std::int32_t _requiredTouchCount = 0;
    std::int32_t _requiredTapCount = 0;
    double _pixelsPerMillimeter;
    std::uint64_t _panDelayTime = 200;
    std::string _name;
    std::array<TouchPosition, 6> _vectors{};
    double _currentTime = 0.0;
    double _startTime = 0.0;
    std::int32_t _timeUpdates = 0;
    double _skipTime = 0.0;
    bool _enabled = false;
    std::array<std::vector<GestureType>, 6> _exclusiveGestures;
};

}  // namespace varmo::app::input::touch
