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

// The wall clock, for local-time texts and dates. Kept apart from the steady
// clock: wall time may jump, stopwatches must not.
using WallClock = std::chrono::system_clock;
using WallTimePoint = WallClock::time_point;
using WallNowFunction = WallTimePoint (*)();

WallTimePoint wallNow() noexcept;

// Replaces the source; nullptr restores std::chrono::system_clock.
void setWallClockSource(WallNowFunction source) noexcept;

// A fixed wall clock for tests: time moves only when set or advanced.
class ManualWallClock {
public:
    static void install(WallTimePoint start);
    static void uninstall();
    static void advance(WallClock::duration d);
    static void set(WallTimePoint t);
    static WallTimePoint now() noexcept;
};

}  // namespace varmo::base::time
