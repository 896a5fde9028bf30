#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "varmo/base/time/Clock.h"

namespace varmo::platform {

// The host's main thread: posted functions and timers run on the thread that
// calls run() or runOnce(), one at a time. post(), scheduleAt() and cancel()
// may be called from any thread. Deadlines are read from the engine's steady clock
// (base::time::steadyNow), so a test drives timers with ManualClock and
// runOnce(0) without waiting.
//
// A callback that throws leaves the loop consistent (its own entry is already
// gone, everything else is still queued) and the exception reaches the caller
// of run() or runOnce().
class MainLoop {
public:
    using Function = std::function<void()>;
    using Duration = base::time::SteadyClock::duration;
    using TimePoint = base::time::TimePoint;
    using TimerId = std::uint64_t;  // never 0

    MainLoop() = default;
    MainLoop(MainLoop const&) = delete;
    MainLoop& operator=(MainLoop const&) = delete;

    // Queues fn to run on the loop thread and wakes the loop.
    void post(Function fn);

    // Runs fn once on the loop thread when the clock reaches deadline.
    TimerId scheduleAt(TimePoint deadline, Function fn);
    // True when the timer was still pending; it will not run.
    bool cancel(TimerId id);
    // The earliest pending deadline.
    std::optional<TimePoint> nextDeadline() const;

    // Runs the posted functions queued so far and the timers due now. When
    // none was ready, waits up to maxWait for a post, a timer's deadline or
    // quit(), then runs what became ready. Returns how many callbacks ran.
    // Work added by those callbacks waits for the next call, so a timer that
    // keeps rescheduling itself for now cannot starve the caller. Does not
    // wait while a quit() is pending that no run() has taken yet.
    std::size_t runOnce(Duration maxWait = Duration::zero());

    // Runs until quit(); returns at once when quit() came first. After it
    // returns the loop can be run again.
    void run();
    void quit();

    // Called after every post() and quit(), on the calling thread, outside
    // the loop's lock: a host that waits somewhere else than in run() or
    // runOnce() (a window toolkit's event wait) wakes that wait from it.
    // Thread-safe itself; empty (the default) calls nothing.
    void setWakeHandler(Function handler);

private:
    std::size_t dispatchReady();
    bool popPosted(std::size_t& budget, Function& out);
    bool popDueTimer(TimePoint now, TimerId limit, Function& out);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Function> posted_;
    std::map<std::pair<TimePoint, TimerId>, Function> timers_;
    std::unordered_map<TimerId, TimePoint> deadlines_;
    TimerId nextId_ = 1;
    std::uint64_t changes_ = 0;  // bumped by every post, schedule, cancel and quit
    bool quit_ = false;
    Function wakeHandler_;
};

}  // namespace varmo::platform
