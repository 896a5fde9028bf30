#include "varmo/app/api/gui/animation/InfoWindowMoveAt.h"

#include <algorithm>
#include <limits>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/base/functional/Delegate.h"

namespace varmo::app::api::gui::animation {

InfoWindowMoveAt::InfoWindowMoveAt(IAppEngine* engine, view::IRenderView* view, InfoWindow* window)
    : ApiObjectBase<IApiObject>(engine, view, "point_infoWindow_move_at"), _window(window) {
    _interpolator.setOption({1000, 0.0f, 1.0f, math::interpolation::InterpolationMethod::Linear});
}

void InfoWindowMoveAt::_listen(bool on) {
    if (on == _listening || _engine == nullptr || !_updateListener) {
        return;
    }
    if (on) {
        _engine->addEventListener(IAppEngine::kEventUpdate, _updateListener);
    } else {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    _listening = on;
}

void InfoWindowMoveAt::moveAt(Vector3 const& target, std::uint32_t durationMs) {
    if (_window != nullptr) {
        _start = _window->getPosition();
    }
    Vector3 const d = target - _start;
    _distance = d.length();
    // Closer than this the window stays where it is for the whole duration.
    _direction = _distance < 1e-9 ? Vector3{0.0, 0.0, 0.0} : d * (1.0 / _distance);
    _interpolator.setDuration(durationMs);
    _interpolator.setElapsedTime(0);
    if (isEnable()) {
        _listen(true);
    }
    _interpolator.start();
    _moving = true;
}

void InfoWindowMoveAt::stop() {
    if (!_moving) {
        return;
    }
    _interpolator.stop();
    _moving = false;
    _listen(false);
}

void InfoWindowMoveAt::onUpdate(base::event::Event const&) {
    if (!_moving) {
        return;
    }
    auto const result = _interpolator.getValue();
    bool const finished = result.state == Interpolator::StateFinished;
    float const progress = finished ? 1.0f : result.value;
    if (_window != nullptr) {
        _window->setPositionFromAnimator(_start + _direction * (double(progress) * _distance));
    }
    if (finished) {
        stop();
    }
}

void InfoWindowMoveAt::clone(InfoWindowMoveAt& target) const {
    if (!target.isInitialize()) {
        target.initialize();
    }
    // Whatever the target ran itself ends: it holds this state only.
    target.stop();
    target._start = _start;
    target._direction = _direction;
    target._distance = _distance;
    target._interpolator.setOption(_interpolator.getOption());
    std::uint64_t const elapsed = _moving ? _interpolator.getTotalElapsedTime() : _interpolator.getElapsedTime();
    target._interpolator.setElapsedTime(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(elapsed, std::numeric_limits<std::uint32_t>::max())));
    if (isEnable()) {
        target.enable();
    }
    target._moving = _moving;
}

void InfoWindowMoveAt::copyFrom(InfoWindowMoveAt& other, std::uint32_t extraMs) {
    stop();
    _start = other._start;
    _direction = other._direction;
    _distance = other._distance;
    _interpolator.setDuration(other._interpolator.getOption().duration);
    std::uint64_t const offset = std::uint64_t(other._interpolator.getElapsedTime()) + extraMs;
    _interpolator.setElapsedTime(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, std::numeric_limits<std::uint32_t>::max())));
    _moving = other._moving;
    if (!_moving) {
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

void InfoWindowMoveAt::_doInitialize() {
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
}

void InfoWindowMoveAt::_doRelease() {
    _listen(false);
    _updateListener.reset();
    _interpolator.stop();
    _moving = false;
}

void InfoWindowMoveAt::_doEnable() {
    if (_moving) {
        _listen(true);
    }
}

void InfoWindowMoveAt::_doDisable() { _listen(false); }

}  // namespace varmo::app::api::gui::animation
