#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "varmo/platform/metal/Validation.h"

namespace varmo::platform::metal {

class MTLCommandBuffer;

namespace detail {

// The device's GPU: one thread that runs committed command buffers. Each
// command queue is a lane; a lane runs its buffers in the order they were
// enqueued, and a buffer at a lane's head that is enqueued but not yet
// committed holds back every buffer behind it. A buffer that reaches an
// event wait whose value has not been signalled parks there while the other
// lanes go on. Completion handlers run on this thread after the buffer's
// work and presents.
class Timeline : public std::enable_shared_from_this<Timeline> {
public:
    explicit Timeline(std::shared_ptr<ValidationLog> log);
    ~Timeline();
    Timeline(Timeline const&) = delete;
    Timeline& operator=(Timeline const&) = delete;

    void start();
    // Stops the thread: joins it, or lets it finish on its own when called
    // from it (the last reference to a device can go in a completion handler).
    void shutdown();

    std::uint32_t addLane();
    void enqueue(std::uint32_t lane, std::shared_ptr<MTLCommandBuffer> const& buffer);
    void commit(std::uint32_t lane, std::shared_ptr<MTLCommandBuffer> const& buffer);
    // An enqueued buffer died uncommitted: its place in the lane goes.
    void releasedUncommitted();
    void waitCompleted(MTLCommandBuffer const& buffer);

    void pause();
    void resume();
    bool drain();
    void setWatchdog(std::chrono::milliseconds timeout);
    bool onTimelineThread() const;

private:
    struct Entry {
        std::weak_ptr<MTLCommandBuffer> weak;
        MTLCommandBuffer const* raw = nullptr;
        std::shared_ptr<MTLCommandBuffer> strong;  // set by commit
    };
    using RealClock = std::chrono::steady_clock;

    void _run();
    void _sweepReleased();
    // The head of a lane that can make progress now; with `fireWatchdog`,
    // a head stalled past the watchdog counts, marked to be aborted.
    std::shared_ptr<MTLCommandBuffer> _findRunnable(bool fireWatchdog);
    bool _headRunnable(Entry const& head) const;
    bool _allDone() const;
    RealClock::time_point _nextWatchdogDeadline() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the thread waits here for work
    std::condition_variable changed_;  // callers wait here for progress
    std::vector<std::deque<Entry>> lanes_;
    std::size_t nextLane_ = 0;
    bool paused_ = false;
    bool stop_ = false;
    bool executing_ = false;
    std::chrono::milliseconds watchdog_{10000};
    std::thread thread_;
    std::thread::id threadId_;
    std::shared_ptr<ValidationLog> log_;
};

}  // namespace detail

}  // namespace varmo::platform::metal
