#include "varmo/base/concurrency/Spinlock.h"

#include <sched.h>

namespace varmo::base::concurrency {

namespace {
inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

void Spinlock::lock() noexcept {
    if (!flag_.exchange(true, std::memory_order_acquire)) {
        return;
    }
    for (int retry = 1;; ++retry) {
        if (retry >= spinCount_) {
            sched_yield();
        } else {
            cpuRelax();
        }
        // Test before the exchange so waiting cores do not bounce the line.
        if (!flag_.load(std::memory_order_relaxed) && !flag_.exchange(true, std::memory_order_acquire)) {
            return;
        }
    }
}

bool RecursiveSpinlock::try_lock() noexcept {
    pthread_t const self = pthread_self();
    if (!flag_.exchange(true, std::memory_order_acquire)) {
        owner_.store(self, std::memory_order_relaxed);
        ++depth_;
        return true;
    }
    // Only the holder itself can observe its own id here, so a match means a
    // nested acquisition and depth_ is ours to touch.
    pthread_t const owner = owner_.load(std::memory_order_relaxed);
    if (owner != 0 && pthread_equal(owner, self)) {
        ++depth_;
        return true;
    }
    return false;
}

void RecursiveSpinlock::lock() noexcept {
    for (int retry = 0; !try_lock(); ++retry) {
        if (retry >= spinCount_) {
            sched_yield();
        }
    }
}

void RecursiveSpinlock::unlock() noexcept {
    if (--depth_ == 0) {
        owner_.store(0, std::memory_order_relaxed);
        flag_.store(false, std::memory_order_release);
    }
}

}  // namespace varmo::base::concurrency
