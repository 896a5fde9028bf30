#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/animation/IAnimator.h"
#include "varmo/app/api/animation/InterpolationData.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/toolkit/TimeInterpolatorT.h"
#include "varmo/math/interpolation/InterpolationMethod.h"

namespace varmo::app::api::animation {

// The timing machine every animator kind shares (I: the kind's interface,
// derived from IAnimator): one eased progress from 0 to exactly 1 per run on
// the engine's steady clock, `playCount` runs in a row, and the completion
// posted to the engine's API queue at every stop. The progress follows wall
// time, not frames: a run whose duration has passed ends at the next frame
// whatever happened in between. Render thread only; isStart is also read by
// the host without a lock.
template <class I>
class AnimatorBase : public ApiObjectBase<IApiObject>, public I {
public:
    using Completion = IAnimator::Completion;
    using Interpolator = base::toolkit::TimeInterpolatorT<float>;

    AnimatorBase(IAppEngine* engine, view::IRenderView* view, std::string const& id, InterpolationData const& data)
        : ApiObjectBase<IApiObject>(engine, view, id), _playCount(data.playCount) {
        _interpolator.setOption({data.duration, 0.0f, 1.0f, _Method(data.method)});
    }

    // Refused, with the completion dropped, while disabled, without anything
    // to animate, or while running.
    void start(Completion const& completion) override {
        if (!isEnable() || !_isValid() || _started) {
            return;
        }
        _interpolator.start();
        _repeatIndex = 0;
        _started = true;
        _complete = false;
        _listen(true);
        _doStart();
        _completion = completion;
    }

    // The completion stays kept after it is posted: the next start replaces
    // it.
    void stop() override {
        if (!_started) {
            return;
        }
        _started = false;
        _listen(false);
        _doStop();
        _interpolator.stop();
        if (_completion && *_completion && _engine != nullptr) {
            auto const completion = _completion;
            _engine->invoke(base::command::MakeCommand([completion] { (*completion)(); }));
        }
    }

    bool isStart() const override { return _started; }
    std::string const& getId() const override { return getName(); }
    bool getComplete() const override { return _complete; }

    // One frame of the running sequence (engine event 0).
    void onUpdate(base::event::Event const&) {
        if (!_started) {
            return;
        }
        auto const result = _interpolator.getValue();
        _doUpdate(result.value);
        if (result.state == Interpolator::StateFinished) {
            ++_repeatIndex;
            if (_repeatIndex < _playCount) {
                _interpolator.stop();
                _changeInterpolationDataAtRepeat(&_interpolator, _repeatIndex);
                _interpolator.start();
            } else {
                _complete = true;
                stop();
            }
        }
        if (_engine != nullptr) {
            _engine->needDrawing();
        }
    }

    std::int32_t getPlayCount() const { return _playCount; }
    std::int32_t getRepeatIndex() const { return _repeatIndex; }
    Interpolator const& getInterpolator() const { return _interpolator; }

protected:
    virtual void _doStart() = 0;
    virtual void _doStop() = 0;
    // `progress` is the eased progress of the current run; the last call of
    // every run gets exactly 1.
    virtual void _doUpdate(float progress) = 0;
    virtual bool _isValid() = 0;
    // Between two runs, with the index of the run about to begin.
    virtual void _changeInterpolationDataAtRepeat(Interpolator* interpolator, std::int32_t repeatIndex) {
        static_cast<void>(interpolator);
        static_cast<void>(repeatIndex);
    }

    // For an animator whose runs differ in timing: a new start begins with
    // the timing the previous sequence ended on unless the animator sets its
    // first run's again.
    Interpolator& _getInterpolator() { return _interpolator; }

    void _doInitialize() override {
        _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) { onUpdate(event); });
    }

    // Stops first, so whatever a stop restores, hides or posts still happens.
    void _doRelease() override {
        stop();
        _listen(false);
        _updateListener.reset();
    }

    // The clock keeps running while disabled: back on, the sequence goes on
    // at the progress the elapsed time gives.
    void _doEnable() override {
        if (_started) {
            _listen(true);
        }
    }
    void _doDisable() override { _listen(false); }

private:
    static math::interpolation::InterpolationMethod _Method(std::int32_t method) {
        if (method < 0 || method >= math::interpolation::InterpolationMethodCount) {
            return math::interpolation::InterpolationMethod::Linear;
        }
        return static_cast<math::interpolation::InterpolationMethod>(method);
    }

    // Registered at most once, and only while enabled.
    void _listen(bool on) {
        if (on == _listening || _engine == nullptr || !_updateListener) {
            return;
        }
        if (on) {
            if (!isEnable()) {
                return;
            }
            _engine->addEventListener(IAppEngine::kEventUpdate, _updateListener);
        } else {
            _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
        }
        _listening = on;
    }

    Interpolator _interpolator;
    base::event::EventListenerPtr _updateListener;
    Completion _completion;
    std::int32_t _playCount;
    std::int32_t _repeatIndex = 0;
    bool _started = false;
    bool _complete = false;
    bool _listening = false;
};

}  // namespace varmo::app::api::animation
