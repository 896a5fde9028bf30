#pragma once

#include <cstddef>
#include <deque>
#include <utility>

#include "varmo/base/concurrency/Spinlock.h"

namespace varmo::base::concurrency {

// FIFO whose every operation runs under its own spin lock. Elements are
// destroyed under the lock by clear(), so their destructors must not touch the
// same queue.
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
    }
    void push(T&& item) {
        LockGuard<Spinlock> guard(lock_);
        items_.push_back(std::move(item));
    }

    T pop() {
        LockGuard<Spinlock> guard(lock_);
        if (items_.empty()) {
            return T{};
        }
        T front = std::move(items_.front());
        items_.pop_front();
        return front;
    }

    std::size_t size() const {
        LockGuard<Spinlock> guard(lock_);
        return items_.size();
    }

    bool empty() const { return size() == 0; }

    void clear() {
        LockGuard<Spinlock> guard(lock_);
        while (!items_.empty()) {
            items_.pop_front();
        }
    }

private:
    mutable Spinlock lock_{200};
    std::deque<T> items_;
};

// Same contract; kept as its own name for the untyped-pointer deques.
template <class T>
class AtomicDeque : public AtomicQueue<T> {};

}  // namespace varmo::base::concurrency
