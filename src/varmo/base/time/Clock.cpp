/*
 * Answers the steady and the wall time through a replaceable function pointer each, falling back
 * to the std::chrono clock while the pointer is null. The manual clocks keep their time as an
 * atomic tick count and install their own now as the source. The two pairs of source and ticks are
 * independent, so installing one manual clock leaves the other kind of time running.
 */
#include "varmo/base/time/Clock.h"

#include <atomic>

namespace varmo::base::time {

namespace {
std::atomic<NowFunction> gSource{nullptr};
std::atomic<SteadyClock::rep> gManualTicks{0};
std::atomic<WallNowFunction> gWallSource{nullptr};
std::atomic<WallClock::rep> gManualWallTicks{0};
}  // namespace

TimePoint steadyNow() noexcept {
    // Loaded once into a local: a second load could find null if the source is removed between the
    // test and the call. The source must not throw, since this function is noexcept.
    NowFunction source = gSource.load(std::memory_order_acquire);
    return source ? source() : SteadyClock::now();
}

void setSteadyClockSource(NowFunction source) noexcept { gSource.store(source, std::memory_order_release); }

void ManualClock::install(TimePoint start) {
    set(start);
    // Comes after the ticks are set, so a reader that sees the new source also sees the start
    // time, not ticks left by an earlier use.
    setSteadyClockSource(&ManualClock::now);
}

void ManualClock::uninstall() { setSteadyClockSource(nullptr); }

// An atomic add, so advances from several threads are all counted; a negative duration moves the
// time back.
void ManualClock::advance(SteadyClock::duration d) { gManualTicks.fetch_add(d.count(), std::memory_order_acq_rel); }

void ManualClock::set(TimePoint t) { gManualTicks.store(t.time_since_epoch().count(), std::memory_order_release); }

TimePoint ManualClock::now() noexcept {
    return TimePoint(SteadyClock::duration(gManualTicks.load(std::memory_order_acquire)));
}

WallTimePoint wallNow() noexcept {
    WallNowFunction source = gWallSource.load(std::memory_order_acquire);
    return source ? source() : WallClock::now();
}

void setWallClockSource(WallNowFunction source) noexcept {
    gWallSource.store(source, std::memory_order_release);
}

void ManualWallClock::install(WallTimePoint start) {
    set(start);
    setWallClockSource(&ManualWallClock::now);
}

void ManualWallClock::uninstall() { setWallClockSource(nullptr); }

void ManualWallClock::advance(WallClock::duration d) {
    gManualWallTicks.fetch_add(d.count(), std::memory_order_acq_rel);
}

void ManualWallClock::set(WallTimePoint t) {
    gManualWallTicks.store(t.time_since_epoch().count(), std::memory_order_release);
}

WallTimePoint ManualWallClock::now() noexcept {
    return WallTimePoint(WallClock::duration(gManualWallTicks.load(std::memory_order_acquire)));
}

}  // namespace varmo::base::time
