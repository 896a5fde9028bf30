#pragma once

#include <atomic>
#include <pthread.h>

namespace varmo::base::concurrency {

// Test-and-set lock for critical sections a few instructions long. Not
// re-entrant, and deliberately not owner-checked: a lock taken on one thread
// may be released on another (the async worker's stop handshake relies on it).
class Spinlock {
public:
    explicit Spinlock(int spinCount = 200) : spinCount_(spinCount) {}
    Spinlock(Spinlock const&) = delete;
    Spinlock& operator=(Spinlock const&) = delete;

    void lock() noexcept;
    void unlock() noexcept { flag_.store(false, std::memory_order_release); }
    bool isLocked() const noexcept { return flag_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> flag_{false};
    int spinCount_;
};

// Re-entrant variant: the owning thread may lock again while holding it.
class RecursiveSpinlock {
public:
    explicit RecursiveSpinlock(int spinCount = 200) : spinCount_(spinCount) {}
    RecursiveSpinlock(RecursiveSpinlock const&) = delete;
    RecursiveSpinlock& operator=(RecursiveSpinlock const&) = delete;

    bool try_lock() noexcept;
    void lock() noexcept;
    void unlock() noexcept;

private:
    // Read by contending threads while the holder writes it, hence atomic.
    std::atomic<pthread_t> owner_{0};
    int spinCount_;
    std::atomic<bool> flag_{false};
    unsigned int depth_ = 0;
};

// Scoped guard for either lock.
template <class L>
class LockGuard {
public:
    explicit LockGuard(L& lock) : lock_(lock) { lock_.lock(); }
    ~LockGuard() { lock_.unlock(); }
    LockGuard(LockGuard const&) = delete;
    LockGuard& operator=(LockGuard const&) = delete;

private:
    L& lock_;
};

}  // namespace varmo::base::concurrency
