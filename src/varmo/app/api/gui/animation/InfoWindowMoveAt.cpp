/*
 * Moves one info window along a straight line and lets a running move pass to another mover.
 * moveAt fixes start, unit direction and distance, and _apply turns progress into a position. For
 * a handover, clone stores the geometry and elapsed time in a snapshot, and copyFrom resumes from
 * it with the time spent in between added.
 */
#include "varmo/app/api/gui/animation/InfoWindowMoveAt.h"

#include <algorithm>
#include <limits>

#include "varmo/app/api/gui/InfoWindow.h"

namespace varmo::app::api::gui::animation {

namespace {

// Clamps instead of letting the cast wrap: 4294967296 ms becomes 4294967295, not 0.
std::uint32_t saturated(std::uint64_t ms) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

InfoWindowMoveAt::InfoWindowMoveAt(IAppEngine* engine, view::IRenderView* view, InfoWindow* window)
    : MoverBase(engine, view, "point_infoWindow_move_at"), _window(window) {}

void InfoWindowMoveAt::moveAt(Vector3 const& target, std::uint32_t durationMs) {
    if (_window != nullptr) {
        _from = _window->getPosition();
    }
    Vector3 const d = target - _from;
    _distance = d.length();
    // Closer than this the window stays where it is for the whole duration.
    _direction = _distance < 1e-9 ? Vector3{0.0, 0.0, 0.0} : d * (1.0 / _distance);
    // A move taken over from another mover may have left its offset.
    _interpolator.setElapsedTime(0);
    _start(durationMs);
}

void InfoWindowMoveAt::_apply(float progress) {
    if (_window != nullptr) {
        // A 300 unit move at progress 0.5 puts the window 150 units from its start; progress 1
        // gives the target.
        _window->setPositionFromAnimator(_from + _direction * (double(progress) * _distance));
    }
}

void InfoWindowMoveAt::clone(InfoWindowMoveAt& target) const {
    if (!target.isInitialize()) {
        target.initialize();
    }
    // Whatever the target ran itself ends: it holds this state only.
    target.stop();
    target._from = _from;
    target._direction = _direction;
    target._distance = _distance;
    target._interpolator.setOption(_interpolator.getOption());
    target._interpolator.setElapsedTime(
        saturated(_running ? _interpolator.getTotalElapsedTime() : _interpolator.getElapsedTime()));
    if (isEnable()) {
        target.enable();
    }
    // Set without starting the target's interpolator: the flag only tells copyFrom that the move
    // was under way.
    target._running = _running;
}

void InfoWindowMoveAt::copyFrom(InfoWindowMoveAt& other, std::uint32_t extraMs) {
    stop();
    _from = other._from;
    _direction = other._direction;
    _distance = other._distance;
    _interpolator.setDuration(other._interpolator.getOption().duration);
    // The sum is made in 64 bits: 4294967290 + 10 would wrap to 4 in 32 bits and throw the move
    // back to its beginning.
    _interpolator.setElapsedTime(saturated(std::uint64_t(other._interpolator.getElapsedTime()) + extraMs));
    _running = other._running;
    // A snapshot of a resting mover hands over its values only; nothing is started.
    if (!_running) {
        return;
    }
    _interpolator.start();
    if (other.isEnable()) {
        if (isEnable()) {
            _listen(true);
        } else {
            enable();
        }
    }
}

}  // namespace varmo::app::api::gui::animation
