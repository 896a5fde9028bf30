#include "varmo/app/input/touch/GestureRecognizerBase.h"

#include <utility>

#include "varmo/app/input/touch/GestureRecognizerManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"

namespace varmo::app::input::touch {

GestureRecognizerBase::GestureRecognizerBase(std::shared_ptr<GestureRecognizerManager> const& manager,
                                             double dpi, std::string name)
    : _managerRef(manager),
      _touchEventManager(manager ? manager->getTouchEventManager() : nullptr),
      _pixelsPerMillimeter(dpi / 25.4),
      _name(std::move(name)) {}

void GestureRecognizerBase::setState(RecognizerState state) {
    _state = state;
    if (_touchEventManager) {
        _touchEventManager->setState(_type, state);
    }
}

void GestureRecognizerBase::setTime(double milliseconds) {
    _currentTime = milliseconds;
    ++_timeUpdates;
}

void GestureRecognizerBase::cancel() {
    setState(RecognizerState::Failed);
    reset();
}

void GestureRecognizerBase::enable() {
    _enabled = true;
    reset();
}

void GestureRecognizerBase::disable() {
    _enabled = false;
    reset();
}

void GestureRecognizerBase::_initGestureInfo(TouchPointMap const&) {
    _startTime = _currentTime;
}

void GestureRecognizerBase::_startTimer() {
    _timerRunning = true;
    _timer.start();
}

bool GestureRecognizerBase::_timerElapsedBeyond(double milliseconds) const {
    return _elapsedBeyond(_timer, _timerRunning, milliseconds);
}

bool GestureRecognizerBase::_elapsedBeyond(Stopwatch const& timer, bool running, double milliseconds) const {
    if (!running) {
        return false;
    }
    auto const elapsed = static_cast<double>(timer.getElapsedTime());
    if (elapsed > milliseconds) {
        return true;
    }
    _noteDueIn(milliseconds - elapsed);
    return false;
}

void GestureRecognizerBase::_noteDueIn(double milliseconds) const {
    if (auto const manager = _manager()) {
        manager->noteTimerDue(milliseconds);
    }
}

void GestureRecognizerBase::_requestCancelExclusiveGestures(TouchEventPhase phase) {
    auto const index = static_cast<std::size_t>(phase);
    auto const manager = _manager();
    if (!manager || index >= _exclusiveGestures.size()) {
        return;
    }
    // A copy: a cancelled recogniser may be this one.
    for (GestureType const target : std::vector(_exclusiveGestures[index])) {
        manager->cancelGesture(_type, target);
    }
}

void GestureRecognizerBase::_setExclusiveGestures(TouchEventPhase phase, std::vector<GestureType> gestures) {
    _exclusiveGestures[static_cast<std::size_t>(phase)] = std::move(gestures);
}

}  // namespace varmo::app::input::touch
