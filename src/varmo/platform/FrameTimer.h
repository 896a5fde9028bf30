#pragma once

#include <cstdint>
#include <functional>

#include "varmo/base/time/Clock.h"
#include "varmo/platform/MainLoop.h"

namespace varmo::platform {

namespace detail {

// Tick i of a grid lies at anchor + i × num / den nanoseconds (rounded down),
// so a rate of 60 per second has no drift however long it runs.
struct TickGrid {
    base::time::TimePoint anchor{};
    std::int64_t index = 0;  // the pending tick
    std::int64_t num = 1;
    std::int64_t den = 1;

    base::time::TimePoint at(std::int64_t i) const;
    base::time::TimePoint current() const { return at(index); }
    // The first tick after the pending one that lies strictly after t.
    std::int64_t firstAfter(base::time::TimePoint t) const;
    // Makes tick i the pending one, keeping the index small.
    void moveTo(std::int64_t i);
    // A new grid whose pending tick is one step after t.
    void restartAt(base::time::TimePoint t);
};

}  // namespace detail

// The frame clock of a container: calls its tick callback on the main loop
// at a steady rate while running. Used from the loop thread only.
class FrameTimer {
public:
    // `scheduled` is the deadline the tick was meant for (the current time for
    // a manual tick); the tick may run later than that.
    using TickCallback = std::function<void(base::time::TimePoint scheduled)>;

    virtual ~FrameTimer() = default;
    FrameTimer(FrameTimer const&) = delete;
    FrameTimer& operator=(FrameTimer const&) = delete;

    void setTickCallback(TickCallback callback) { tick_ = std::move(callback); }

    // Starts ticking, aiming at preferredFps and accepting down to minFps
    // under load. A preferred rate of 0 or less means the main screen's
    // maximum; rates above kMaxFps are cut to it; the minimum is kept between
    // 1 and the preferred rate. Does nothing while running: a new rate applies
    // at the next start.
    void start(int preferredFps, int minFps);
    // Stops ticking; safe inside a tick, which then is the last one.
    void stop();
    bool isRunning() const { return running_; }

    // The rates of the latest start, after the adjustments above (0 before).
    int preferredFps() const { return preferredFps_; }
    int minFps() const { return minFps_; }

    // The loop the ticks run on; null for a timer ticked by hand. Work for
    // the timer's owner from other threads is posted there.
    virtual MainLoop* loop() const { return nullptr; }

    static constexpr int kMaxFps = 1000;

protected:
    FrameTimer() = default;

    virtual void onStart() = 0;
    virtual void onStop() = 0;
    // Runs the callback. Returns false when the timer was stopped or started
    // again inside it, so the caller must not schedule the next tick.
    bool deliverTick(base::time::TimePoint scheduled);

private:
    TickCallback tick_;
    bool running_ = false;
    std::uint64_t generation_ = 0;  // bumped by every start and stop
    int preferredFps_ = 0;
    int minFps_ = 0;
};

// Ticks at deadlines on the grid of the preferred rate, read from the engine's
// steady clock. A late tick runs once. After it, the next deadline is the
// first grid point still ahead, so the rate falls to a whole fraction of the
// preferred one under load (120, 60, 40, 30 ...) as long as the gap stays
// within one frame of the minimum rate; past that (a stall) the grid restarts
// one period after the late tick. Never a burst of catch-up ticks.
class SteadyFrameTimer final : public FrameTimer {
public:
    explicit SteadyFrameTimer(MainLoop& loop) : loop_(loop) {}
    ~SteadyFrameTimer() override;

    MainLoop* loop() const override { return &loop_; }

private:
    void onStart() override;
    void onStop() override;
    void arm();
    void fire();

    MainLoop& loop_;
    MainLoop::TimerId pending_ = 0;
    detail::TickGrid grid_;
};

// Ticks every frameInterval sixtieths of a second, ignoring the rates given to
// start(). A late tick runs once; the next one keeps to the original grid.
class FixedIntervalTimer final : public FrameTimer {
public:
    explicit FixedIntervalTimer(MainLoop& loop, int frameInterval = 1);
    ~FixedIntervalTimer() override;

    MainLoop* loop() const override { return &loop_; }

    int frameInterval() const { return frameInterval_; }
    // Values below 1 are ignored; a new interval applies at the next start.
    void setFrameInterval(int frameInterval);

private:
    void onStart() override;
    void onStop() override;
    void arm();
    void fire();

    MainLoop& loop_;
    int frameInterval_;
    MainLoop::TimerId pending_ = 0;
    detail::TickGrid grid_;
};

// Ticks only when the test says so.
class ManualFrameTimer final : public FrameTimer {
public:
    ManualFrameTimer() = default;
    // Runs the callback once if running; returns whether it did.
    bool tick();

private:
    void onStart() override {}
    void onStop() override {}
};

}  // namespace varmo::platform
