/*
 * Turns engine update events into the steps of one timed movement. _start sets the clock going and
 * registers the listener; onUpdate then reads the clock, hands the progress to the subclass's
 * _apply and asks for another frame, until the finished state leads to stop. _running says a
 * movement is under way and _listening that the event is registered, so disabling drops only the
 * second and enabling can restore it.
 */
#include "varmo/app/api/animation/MoverBase.h"

#include "varmo/app/IAppEngine.h"
#include "varmo/base/functional/Delegate.h"

namespace varmo::app::api::animation {

MoverBase::MoverBase(IAppEngine* engine, view::IRenderView* view, std::string const& name)
    : ApiObjectBase<IApiObject>(engine, view, name) {
    _interpolator.setOption({1000, 0.0f, 1.0f, math::interpolation::InterpolationMethod::Linear});
}

void MoverBase::_listen(bool on) {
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

void MoverBase::_start(std::uint32_t duration) {
    _interpolator.setDuration(duration);
    if (isEnable()) {
        _listen(true);
    }
    _interpolator.start();
    _running = true;
}

void MoverBase::stop() {
    if (!_running) {
        return;
    }
    _interpolator.stop();
    _running = false;
    _listen(false);
}

void MoverBase::onUpdate(base::event::Event const&) {
    if (!_running) {
        return;
    }
    auto const result = _interpolator.getValue();
    bool const finished = result.state == Interpolator::StateFinished;
    // Passes exactly 1 at the end, so the last step lands on the target whatever value the clock
    // reports.
    _apply(finished ? 1.0f : result.value);
    if (finished) {
        stop();
    } else if (_engine != nullptr) {
        // A move that changes nothing on screen (a hidden label, no
        // distance) still runs on time to its end.
        _engine->needDrawing();
    }
}

void MoverBase::_doInitialize() {
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
}

void MoverBase::_doRelease() {
    // Must come before the reset: without a listener _listen returns early and the registration
    // would stay with the engine.
    _listen(false);
    _updateListener.reset();
    _interpolator.stop();
    _running = false;
}

void MoverBase::_doEnable() {
    if (_running) {
        _listen(true);
    }
}

void MoverBase::_doDisable() { _listen(false); }

}  // namespace varmo::app::api::animation
