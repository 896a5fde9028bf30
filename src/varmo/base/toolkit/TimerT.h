#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "varmo/base/time/Clock.h"

namespace varmo::base::toolkit {

namespace detail {
std::string currentTimeText();
std::int64_t currentTimeSeconds() noexcept;
}  // namespace detail

// A stopwatch on the engine's steady clock, counting in Duration
// (milliseconds, microseconds or nanoseconds), truncated toward zero; plus
// wall-clock helpers. A timer never started measures from the clock's epoch.
template <class Duration>
class TimerT {
public:
    using Count = typename Duration::rep;

    TimerT() noexcept = default;

    // Restarts the stopwatch; returns the start as a count since the clock's
    // epoch.
    Count start() noexcept {
        _start = time::steadyNow();
        return std::chrono::duration_cast<Duration>(_start.time_since_epoch()).count();
    }
    Count getElapsedTime() const noexcept {
        return std::chrono::duration_cast<Duration>(time::steadyNow() - _start).count();
    }
    // The elapsed time, then a restart, on one reading of the clock: what a
    // per-frame lap costs.
    Count lap() noexcept {
        time::TimePoint const now = time::steadyNow();
        Count const elapsed = std::chrono::duration_cast<Duration>(now - _start).count();
        _start = now;
        return elapsed;
    }

    // Local time in the C library's ctime form, ending with a newline.
    static std::string GetCurrentTime() { return detail::currentTimeText(); }
    // Whole seconds since 1970-01-01 UTC.
    static std::int64_t GetCurrentTimeT() noexcept { return detail::currentTimeSeconds(); }
    // Whole days since 1970-01-01 UTC.
    static std::int64_t GetCurrentDayT() noexcept { return GetCurrentTimeT() / 86400; }

private:
    time::TimePoint _start{};
};

}  // namespace varmo::base::toolkit
