/*
 * Drives frame callbacks from a main loop, one scheduled call at a time. The base timer holds the
 * running state and the rates, and its subclasses decide when ticks come. The two loop-driven
 * timers place ticks on a grid, deliver the due one, move to the first grid tick still ahead and
 * schedule again. A generation number, raised by each effective start and stop, tells a tick
 * whether its run is still the current one after the callback returns.
 */
#include "varmo/platform/FrameTimer.h"

#include <algorithm>
#include <chrono>

#include "varmo/platform/HostCall.h"
#include "varmo/platform/Screen.h"

namespace varmo::platform {

namespace {

using base::time::SteadyClock;
using base::time::TimePoint;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::int64_t nanosSince(TimePoint from, TimePoint to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

}  // namespace

namespace detail {

TimePoint TickGrid::at(std::int64_t i) const {
    // Each tick is computed from the anchor, so rounding does not add up: with num 1,000,000,000
    // and den 60, tick 1 falls at 16,666,666 ns and tick 3 at exactly 50,000,000 ns. The 128-bit
    // product keeps large indices from overflowing.
    auto const offset = static_cast<std::int64_t>(static_cast<__int128>(i) * num / den);
    return anchor + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::nanoseconds(offset));
}

std::int64_t TickGrid::firstAfter(TimePoint t) const {
    // Starts beyond the current index, so a tick is not repeated even when t lies before it.
    std::int64_t i = index + 1;
    if (t > anchor) {
        // Rounded down, so tick `estimate` is at or before t; the loop below
        // steps over it and over any tick that rounding left at t.
        auto const estimate =
            static_cast<std::int64_t>(static_cast<__int128>(nanosSince(anchor, t)) * den / num);
        i = std::max(i, estimate);
    }
    while (at(i) <= t) {
        ++i;
    }
    return i;
}

void TickGrid::moveTo(std::int64_t i) {
    index = i;
    if (index >= den) {
        // Every den ticks span exactly num nanoseconds.
        std::int64_t const spans = index / den;
        // Moves the anchor and lowers the index by the same time, so the tick stays where it was.
        // With den 60, index 125 becomes two spans on the anchor and index 5.
        anchor += std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<__int128>(spans) * num)));
        index -= spans * den;
    }
}

void TickGrid::restartAt(TimePoint t) {
    anchor = t;
    // The next tick falls one full interval after t, not at t itself.
    index = 1;
}

}  // namespace detail

// --- FrameTimer --------------------------------------------------------------

void FrameTimer::start(int preferredFps, int minFps) {
    // A second start while running changes nothing, not even the rates; stop first to apply new
    // ones.
    if (running_) {
        return;
    }
    if (preferredFps <= 0) {
        preferredFps = Screen::main().maximumFramesPerSecond;
    }
    preferredFps = std::min(preferredFps, kMaxFps);
    preferredFps_ = preferredFps;
    minFps_ = std::clamp(minFps, 1, preferredFps);
    running_ = true;
    ++generation_;
    onStart();
}

void FrameTimer::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    ++generation_;
    onStop();
}

bool FrameTimer::deliverTick(TimePoint scheduled) {
    std::uint64_t const generation = generation_;
    if (tick_) {
        // A copy: the callback may replace itself.
        TickCallback callback = tick_;
        callback(scheduled);
    }
    // The running flag alone is not enough: a callback that stops and restarts the timer leaves it
    // set, but the restart has already scheduled its own tick. Answering false keeps the caller
    // from scheduling a second chain.
    return running_ && generation_ == generation;
}

// --- SteadyFrameTimer --------------------------------------------------------

SteadyFrameTimer::~SteadyFrameTimer() {
    // Stopping has to happen here, while onStop still reaches this class; the pending call
    // captures this and must be cancelled before the object goes.
    stop();
}

void SteadyFrameTimer::onStart() {
    grid_.num = kNanosPerSecond;
    grid_.den = preferredFps();
    grid_.restartAt(base::time::steadyNow());
    arm();
}

void SteadyFrameTimer::onStop() {
    if (pending_ != 0) {
        loop_.cancel(pending_);
        pending_ = 0;
    }
}

void SteadyFrameTimer::arm() {
    pending_ = loop_.scheduleAt(grid_.current(), [this] { fire(); });
}

void SteadyFrameTimer::fire() {
    // The scheduled call is already running, so its handle is cleared before the callback, which
    // may call stop or start.
    pending_ = 0;
    if (!deliverTick(grid_.current())) {
        return;
    }
    TimePoint const now = base::time::steadyNow();
    std::int64_t const next = grid_.firstAfter(now);
    // Skipping k - 1 ticks runs at preferred / k; below the minimum rate the
    // grid is abandoned instead.
    std::int64_t const step = next - grid_.index;
    // At 60 preferred and 20 minimum, a step of 3 gives 60 and stays on the grid; a step of 4
    // gives 80 and restarts it, putting the next tick one interval from now.
    if (step * minFps() > preferredFps()) {
        grid_.restartAt(now);
    } else {
        grid_.moveTo(next);
    }
    arm();
}

// --- FixedIntervalTimer ------------------------------------------------------

FixedIntervalTimer::FixedIntervalTimer(MainLoop& loop, int frameInterval)
    : loop_(loop), frameInterval_(frameInterval > 0 ? frameInterval : 1) {}

FixedIntervalTimer::~FixedIntervalTimer() {
    stop();
}

void FixedIntervalTimer::setFrameInterval(int frameInterval) {
    if (frameInterval > 0) {
        frameInterval_ = frameInterval;
    }
}

void FixedIntervalTimer::onStart() {
    // The interval counts sixtieths of a second: 2 gives a tick every 33,333,333 ns or so. The
    // grid is built here, so a changed interval takes effect at the next start.
    grid_.num = kNanosPerSecond * frameInterval_;
    grid_.den = 60;
    grid_.restartAt(base::time::steadyNow());
    arm();
}

void FixedIntervalTimer::onStop() {
    if (pending_ != 0) {
        loop_.cancel(pending_);
        pending_ = 0;
    }
}

void FixedIntervalTimer::arm() {
    pending_ = loop_.scheduleAt(grid_.current(), [this] { fire(); });
}

void FixedIntervalTimer::fire() {
    pending_ = 0;
    if (!deliverTick(grid_.current())) {
        return;
    }
    // Missed ticks are skipped, however many, and the original grid is kept; the minimum rate
    // plays no part here.
    grid_.moveTo(grid_.firstAfter(base::time::steadyNow()));
    arm();
}

// --- ManualFrameTimer --------------------------------------------------------

bool ManualFrameTimer::tick() {
    // A test's frame: the host's call.
    HostCall const scope;
    if (!isRunning()) {
        return false;
    }
    // The answer is not needed, since there is no next tick to schedule.
    deliverTick(base::time::steadyNow());
    return true;
}

}  // namespace varmo::platform
