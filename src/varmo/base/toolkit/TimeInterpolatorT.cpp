/*
 * Turns the time since the start into an interpolated value, a state and an overrun. getValue
 * takes one elapsed time from getTotalElapsedTime, lets the interpolator decide whether the end is
 * reached, and returns a copy of the result it keeps.
 */
#include "varmo/base/toolkit/TimeInterpolatorT.h"

#include <chrono>
#include <limits>

namespace varmo::base::toolkit {

template <class R>
std::uint64_t TimeInterpolatorT<R>::getTotalElapsedTime() const noexcept {
    auto const since = std::chrono::duration_cast<std::chrono::milliseconds>(time::steadyNow() - _start).count();
    // A start later than now (a clock set back under test) counts as no time.
    std::uint64_t const ms = since > 0 ? static_cast<std::uint64_t>(since) : 0;
    // The room is tested before adding, since an unsigned sum past the maximum would wrap to a
    // small time.
    std::uint64_t const room = std::numeric_limits<std::uint64_t>::max() - ms;
    return _elapsedOffset > room ? std::numeric_limits<std::uint64_t>::max() : ms + _elapsedOffset;
}

template <class R>
auto TimeInterpolatorT<R>::getValue() -> Result {
    std::uint64_t const e = getTotalElapsedTime();
    if (_interpolator.interpolate(static_cast<R>(e))) {
        _result.value = _option.endValue;
        _result.state = StateFinished;
        // e - duration in 32 bits, saturating.
        std::uint64_t const duration = _option.duration;
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        if (e >= duration) {
            std::uint64_t const over = e - duration;
            _result.overrun = static_cast<std::int32_t>(over > kMax ? kMax : over);
        } else {
            // The interpolator can report the end while e is still below the duration; the overrun
            // is then negative, so 990 of 1000 ms gives -10.
            std::uint64_t const under = duration - e;
            _result.overrun = under > kMax ? std::numeric_limits<std::int32_t>::min()
                                           : -static_cast<std::int32_t>(under);
        }
    } else {
        _result.value = _interpolator.getCurrentValue();
        _result.state = StateRunning;
    }
    return _result;
}

template class TimeInterpolatorT<double>;
template class TimeInterpolatorT<float>;

}  // namespace varmo::base::toolkit
