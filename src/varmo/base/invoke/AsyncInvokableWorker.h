#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/invoke/InvokableBase.h"

namespace varmo::base::invoke {

// Owns one thread that runs commands as they arrive. The thread starts parked;
// start() lets it run, stop() parks it again and returns once the thread has
// run (or dropped) what was queued. Idle (parked, or running with every
// queue empty) the thread blocks until a command, start, stop or quit wakes
// it: an idle engine's workers cost no wake-ups. A short run of polls before
// blocking keeps a burst of posts from paying a wake-up each.
//
// Final: the thread calls execute() from the constructor on, so no subclass
// may still be under construction when it does.
class AsyncInvokableWorker final : public InvokableBase<IInvokable> {
public:
    explicit AsyncInvokableWorker(bool drainOnStop = true);
    // Ends the thread also when release() was never called; commands still
    // queued are dropped.
    ~AsyncInvokableWorker() override;

    AsyncInvokableWorker(AsyncInvokableWorker const&) = delete;
    AsyncInvokableWorker& operator=(AsyncInvokableWorker const&) = delete;

    // Queues the command and, when the running thread waits idle, wakes it.
    void invoke(CommandPtr const& command, Priority priority) override;

    void start() override;
    void stop() override;
    // stop(), then lets the thread end; the destructor joins it.
    void release() override;

    bool isRunning() const { return _running.load(std::memory_order_acquire); }
    // The running thread found every queue empty and waits for a post.
    bool isIdleSleeping() const { return _idleSleeping.load(); }
    // Idle waits that a posted command ended, since construction.
    std::uint64_t idleWakeups() const { return _idleWakeups.load(std::memory_order_relaxed); }

    // The thread's body; nobody else calls it.
    void execute() override;

private:
    void _runPhase();
    void _stopStep();
    void _runCommand(CommandPtr const& command);
    // Blocks until `ready` holds; it is read under the wait's lock, and
    // whoever makes it true calls _wake() after.
    template <class Ready>
    void _waitIdle(Ready&& ready);
    void _wake();

    std::shared_ptr<std::function<void()>> _threadBody;
    std::thread _thread;
    // Taken by start() on the owner's thread and released by the worker
    // thread at the end of its stop step.
    concurrency::Spinlock _handshake{200};
    std::atomic<bool> _quit{false};
    std::atomic<bool> _running{false};
    // Counts start() calls; the worker owes one stop step for each start it
    // has not yet answered, even if it never saw the worker running.
    std::atomic<std::uint64_t> _starts{0};

    // Set by the thread around an idle wait of its run phase; read by
    // invoke. Both sides use sequentially consistent operations (the queues'
    // counts too), so a post is either seen by the thread's last look at the
    // queues or sees the flag and wakes it.
    std::atomic<bool> _idleSleeping{false};
    std::atomic<std::uint64_t> _idleWakeups{0};

    std::mutex _pauseMutex;
    std::condition_variable _pauseWake;
};

}  // namespace varmo::base::invoke
