#pragma once

#include <cstdint>

#include "varmo/base/time/Clock.h"
#include "varmo/math/interpolation/InterpolationMethod.h"
#include "varmo/math/interpolation/InterpolatorT.h"

namespace varmo::base::toolkit {

// One scalar animated over a duration in milliseconds along an easing curve,
// driven by the engine's steady clock. Animators read getValue() once a
// frame.
template <class R>
class TimeInterpolatorT {
public:
    using InterpolationMethod = math::interpolation::InterpolationMethod;

    struct Option {
        std::uint32_t duration{0};
        R startValue{0};
        R endValue{1};
        InterpolationMethod method{InterpolationMethod::CubicOut};
    };

    static constexpr std::int32_t StateIdle = 0;
    static constexpr std::int32_t StateRunning = 1;
    static constexpr std::int32_t StateFinished = 2;

    struct Result {
        R value{};
        std::int32_t state{StateIdle};
        // Milliseconds past the duration when the state became finished.
        std::int32_t overrun{0};
    };

    void start() noexcept {
        _start = time::steadyNow();
        _result.state = StateRunning;
    }
    void stop() noexcept {
        _result.state = StateIdle;
        _elapsedOffset = 0;
    }

    void setOption(Option const& option) {
        _option = option;
        _interpolator.setMethod(option.method);
        _interpolator.setDuration(static_cast<R>(option.duration));
        _interpolator.setStartValue(option.startValue);
        _interpolator.setEndValue(option.endValue);
    }
    void setDuration(std::uint32_t ms) noexcept {
        _option.duration = ms;
        _interpolator.setDuration(static_cast<R>(ms));
    }
    Option const& getOption() const noexcept { return _option; }

    void setElapsedTime(std::uint32_t ms) noexcept { _elapsedOffset = ms; }
    std::uint32_t getElapsedTime() const noexcept { return _elapsedOffset; }

    // The offset plus the whole milliseconds since start(). Kept in 64 bits
    // and saturating: cut to 32 bits it would wrap after 49.7 days and put
    // long-finished animations back to running.
    std::uint64_t getTotalElapsedTime() const noexcept;

    Result getValue();

    static Result const& GetNullResult() noexcept { return _NullResult; }

    static constexpr Result _NullResult{R(0), 0, 0};

private:
    time::TimePoint _start{};
    math::interpolation::InterpolatorT<R, R> _interpolator;
    Result _result{};
    Option _option{};
    std::uint32_t _elapsedOffset{0};
};

extern template class TimeInterpolatorT<double>;
extern template class TimeInterpolatorT<float>;

}  // namespace varmo::base::toolkit
