#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <utility>

#include "varmo/base/concurrency/Spinlock.h"

namespace varmo::base::concurrency {

// FIFO whose every operation runs under its own spin lock. Elements are
// destroyed under the lock by clear(), so their destructors must not touch the
// same queue.
//
// An element count kept beside the lock lets pollers find the queue empty
// without taking it: workers poll idle queues in tight loops, and taking the
// lock there would bounce its cache line against every thread that pushes.
// The count changes under the lock with sequentially consistent operations,
// so a thread that pushes and then reads another flag, and a thread that sets
// that flag and then reads the count, cannot both miss each other.
template <class T>
class AtomicQueue {
public:
    AtomicQueue() = default;
    AtomicQueue(AtomicQueue const&) = delete;
    AtomicQueue& operator=(AtomicQueue const&) = delete;
    ~AtomicQueue() { clear(); }

    void push(T const& item) {
        LockGuard<Spinlock> guard(lock_);
        items_.push_back(item);
        count_.fetch_add(1);
    }
    void push(T&& item) {
        LockGuard<Spinlock> guard(lock_);
        items_.push_back(std::move(item));
        count_.fetch_add(1);
    }

    T pop() {
        if (count_.load() == 0) {
            return T{};
        }
        LockGuard<Spinlock> guard(lock_);
        if (items_.empty()) {
            return T{};
        }
        T front = std::move(items_.front());
        items_.pop_front();
        count_.fetch_sub(1);
        return front;
    }

    std::size_t size() const { return count_.load(); }

    bool empty() const { return size() == 0; }

    void clear() {
        LockGuard<Spinlock> guard(lock_);
        while (!items_.empty()) {
            items_.pop_front();
            count_.fetch_sub(1);
        }
    }

private:
    mutable Spinlock lock_{200};
    std::deque<T> items_;
    std::atomic<std::size_t> count_{0};
};

// Same contract; kept as its own name for the untyped-pointer deques.
template <class T>
class AtomicDeque : public AtomicQueue<T> {};

}  // namespace varmo::base::concurrency
