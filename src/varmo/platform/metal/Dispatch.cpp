/*
 * Turns delays into absolute deadlines on the engine's steady clock, and blocks threads on a
 * counting semaphore until a unit or the deadline arrives. The semaphore's mutex guards both the
 * count and the number of blocked threads, and the free functions at the end forward to the
 * object.
 */
#include "varmo/platform/metal/Dispatch.h"

namespace varmo::platform::metal {

namespace {

base::time::TimePoint toTimePoint(dispatch_time_t t) {
    return base::time::TimePoint(std::chrono::nanoseconds(static_cast<std::int64_t>(t)));
}

}  // namespace

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds) {
    if (when == DISPATCH_TIME_FOREVER) {
        return DISPATCH_TIME_FOREVER;
    }
    std::int64_t base =
        when == DISPATCH_TIME_NOW
            ? std::chrono::duration_cast<std::chrono::nanoseconds>(base::time::steadyNow().time_since_epoch())
                  .count()
            : static_cast<std::int64_t>(when);
    std::int64_t sum = 0;
    // With the clock at 5,000, NOW plus 1,000 gives 6,000, while a delta of -9,000 sums to -4,000
    // and comes back as 1. A sum past the signed range becomes FOREVER going up and 1 going down.
    if (__builtin_add_overflow(base, deltaNanoseconds, &sum)) {
        return deltaNanoseconds > 0 ? DISPATCH_TIME_FOREVER : 1;
    }
    // 0 would read as "now"; a deadline in the past is as good as 1.
    return sum <= 0 ? 1 : static_cast<dispatch_time_t>(sum);
}

long DispatchSemaphore::wait(dispatch_time_t timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (value_ > 0) {
        --value_;
        return 0;
    }
    if (timeout == DISPATCH_TIME_NOW) {
        return 1;
    }
    // Counted under the same lock as value_, so signal sees this thread once it blocks. Both waits
    // recheck value_ > 0, because a thread arriving later can take the unit before the woken one
    // runs.
    ++waiters_;
    bool got = true;
    if (timeout == DISPATCH_TIME_FOREVER) {
        cv_.wait(lock, [this] { return value_ > 0; });
    } else {
        got = detail::waitUntilEngineTime(cv_, lock, toTimePoint(timeout), [this] { return value_ > 0; });
    }
    --waiters_;
    if (!got) {
        return 1;
    }
    --value_;
    return 0;
}

long DispatchSemaphore::signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++value_;
    if (waiters_ > 0) {
        cv_.notify_one();
        return 1;
    }
    return 0;
}

int DispatchSemaphore::waiterCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiters_;
}

long DispatchSemaphore::value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
}

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    if (value < 0) {
        return nullptr;
    }
    return std::make_shared<DispatchSemaphore>(value);
}

long dispatch_semaphore_wait(dispatch_semaphore_t const& semaphore, dispatch_time_t timeout) {
    return semaphore->wait(timeout);
}

long dispatch_semaphore_signal(dispatch_semaphore_t const& semaphore) {
    return semaphore->signal();
}

}  // namespace varmo::platform::metal
