#pragma once

#include <chrono>

namespace varmo::base::time {

// The one steady clock of the engine. Timers, interpolators, the content
// manager's stopwatch, the downloader's request times, gestures and animators
// read it here, so tests can drive time without sleeping.
using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using NowFunction = TimePoint (*)();

TimePoint steadyNow() noexcept;

// Replaces the source; nullptr restores std::chrono::steady_clock.
void setSteadyClockSource(NowFunction source) noexcept;

// A manual clock for tests: time moves only when advanced.
class ManualClock {
public:
    static void install(TimePoint start = TimePoint{} + std::chrono::hours(1));
    static void uninstall();
    static void advance(SteadyClock::duration d);
    static void set(TimePoint t);
    static TimePoint now() noexcept;
};

}  // namespace varmo::base::time
