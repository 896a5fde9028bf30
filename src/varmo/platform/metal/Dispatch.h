#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "varmo/base/time/Clock.h"

namespace varmo::platform::metal {

// Nanoseconds on the engine's steady clock (`base::time::steadyNow()`), or
// one of the two markers below.
using dispatch_time_t = std::uint64_t;
inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~std::uint64_t(0);
inline constexpr std::int64_t NSEC_PER_MSEC = 1'000'000;
inline constexpr std::int64_t NSEC_PER_SEC = 1'000'000'000;

// `when` (DISPATCH_TIME_NOW meaning the present) moved by `deltaNanoseconds`.
// FOREVER stays FOREVER.
dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds);

// A counting semaphore. `wait` and `signal` may be called from any thread.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value) : value_(value) {}
    DispatchSemaphore(DispatchSemaphore const&) = delete;
    DispatchSemaphore& operator=(DispatchSemaphore const&) = delete;

    // Takes one unit, waiting for it until `timeout`. Returns 0 when a unit
    // was taken and non-zero when the deadline passed first.
    long wait(dispatch_time_t timeout);
    // Gives one unit back. Returns non-zero when it woke a waiter.
    long signal();

    // For tests: how many threads are blocked in `wait`, and the count.
    int waiterCount() const;
    long value() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
    int waiters_ = 0;
};

using dispatch_semaphore_t = std::shared_ptr<DispatchSemaphore>;

// Null for a negative value, as on the platform.
dispatch_semaphore_t dispatch_semaphore_create(long value);
long dispatch_semaphore_wait(dispatch_semaphore_t const& semaphore, dispatch_time_t timeout);
long dispatch_semaphore_signal(dispatch_semaphore_t const& semaphore);

namespace detail {

// Waits on `cv` until `ready()` or the engine clock reaches `deadline`.
// Waits in short slices and rereads the clock after each, so a test that
// drives a manual clock from another thread ends the wait without sleeping.
// Returns ready().
template <class Ready>
bool waitUntilEngineTime(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         base::time::TimePoint deadline, Ready ready) {
    constexpr auto kSlice = std::chrono::milliseconds(2);
    while (!ready()) {
        auto now = base::time::steadyNow();
        if (now >= deadline) {
            return ready();
        }
        auto remaining = deadline - now;
        cv.wait_for(lock, std::min<base::time::SteadyClock::duration>(remaining, kSlice));
    }
    return true;
}

}  // namespace detail

}  // namespace varmo::platform::metal
