#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace varmo::sdk::detail {

/// A process-wide slot for a registered service (converter, logger): written
/// rarely, read by every call with one load and no lock. Every instance ever
/// registered stays alive until the process ends, so a reader never loses the
/// instance it loaded; the slot has no destructor to run at exit, so a service
/// called from another static's destructor still finds its instance.
template <class T>
class RegisteredSlot {
public:
    /// An empty instance is refused: the slot, once filled, stays filled.
    void registerInstance(std::shared_ptr<T> instance) {
        if (!instance) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        storeLocked(std::move(instance));
    }

    /// Registers the instance only while the slot is empty: a default that
    /// must not replace what a host registered before. True when it took it.
    bool registerIfEmpty(std::shared_ptr<T> instance) {
        if (!instance) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_.load(std::memory_order_acquire) != nullptr) {
            return false;
        }
        storeLocked(std::move(instance));
        return true;
    }

    /// The latest registered instance, or null.
    T* get() const { return current_.load(std::memory_order_acquire); }

private:
    void storeLocked(std::shared_ptr<T> instance) {
        T* const raw = instance.get();
        if (kept_ == nullptr) {
            kept_ = new std::vector<std::shared_ptr<T>>();
        }
        if (kept_->empty() || kept_->back() != instance) {
            kept_->push_back(std::move(instance));
        }
        current_.store(raw, std::memory_order_release);
    }

    std::atomic<T*> current_{nullptr};
    std::mutex mutex_;
    std::vector<std::shared_ptr<T>>* kept_ = nullptr;
};

}  // namespace varmo::sdk::detail
