#include "varmo/platform/MainLoop.h"

#include <chrono>

#include "varmo/platform/HostCall.h"

namespace varmo::platform {

void MainLoop::post(Function fn) {
    Function woken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(fn));
        ++changes_;
        woken = wakeHandler_;
    }
    wake_.notify_one();
    if (woken) {
        woken();
    }
}

void MainLoop::setWakeHandler(Function handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    wakeHandler_ = std::move(handler);
}

MainLoop::TimerId MainLoop::scheduleAt(TimePoint deadline, Function fn) {
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        timers_.emplace(std::make_pair(deadline, id), std::move(fn));
        deadlines_.emplace(id, deadline);
        ++changes_;
    }
    wake_.notify_one();
    return id;
}

bool MainLoop::cancel(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = deadlines_.find(id);
    if (found == deadlines_.end()) {
        return false;
    }
    timers_.erase(std::make_pair(found->second, id));
    deadlines_.erase(found);
    ++changes_;
    return true;
}

std::optional<MainLoop::TimePoint> MainLoop::nextDeadline() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timers_.empty()) {
        return std::nullopt;
    }
    return timers_.begin()->first.first;
}

bool MainLoop::popPosted(std::size_t& budget, Function& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (budget == 0 || posted_.empty()) {
        return false;
    }
    --budget;
    out = std::move(posted_.front());
    posted_.pop_front();
    return true;
}

bool MainLoop::popDueTimer(TimePoint now, TimerId limit, Function& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end() && it->first.first <= now; ++it) {
        if (it->first.second >= limit) {
            continue;  // added while this dispatch ran
        }
        out = std::move(it->second);
        deadlines_.erase(it->first.second);
        timers_.erase(it);
        return true;
    }
    return false;
}

std::size_t MainLoop::dispatchReady() {
    std::size_t budget;
    TimerId limit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        budget = posted_.size();
        limit = nextId_;
    }
    std::size_t ran = 0;
    Function fn;
    // Each task and timer is a host's call (its frames are): what a callback
    // within it tears down goes once it has returned.
    while (popPosted(budget, fn)) {
        ++ran;
        HostCall const scope;
        Function call = std::move(fn);
        call();
    }
    TimePoint const now = base::time::steadyNow();
    while (popDueTimer(now, limit, fn)) {
        ++ran;
        HostCall const scope;
        Function call = std::move(fn);
        call();
    }
    return ran;
}

std::size_t MainLoop::runOnce(Duration maxWait) {
    std::size_t ran = dispatchReady();
    if (ran != 0 || maxWait <= Duration::zero()) {
        return ran;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (quit_ || !posted_.empty()) {
            // Posted while the ready work ran, or asked to stop: no wait.
        } else {
            Duration wait = maxWait;
            if (!timers_.empty()) {
                Duration const untilDeadline = timers_.begin()->first.first - base::time::steadyNow();
                if (untilDeadline < wait) {
                    wait = untilDeadline;
                }
            }
            if (wait > Duration::zero()) {
                std::uint64_t const seen = changes_;
                wake_.wait_for(lock, wait, [&] { return changes_ != seen; });
            }
        }
    }
    return dispatchReady();
}

void MainLoop::run() {
    // Long enough to be "until woken"; short enough not to overflow the
    // condition variable's deadline arithmetic.
    constexpr Duration kIdleWait = std::chrono::hours(24);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quit_) {
                quit_ = false;
                return;
            }
        }
        runOnce(kIdleWait);
    }
}

void MainLoop::quit() {
    Function woken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        ++changes_;
        woken = wakeHandler_;
    }
    wake_.notify_all();
    if (woken) {
        woken();
    }
}

}  // namespace varmo::platform
