#include "varmo/common/SystemLog.h"

#include <atomic>
#include <utility>

namespace varmo::common {

namespace {

// The slots are never destroyed: every engine thread logs through them, also
// while the exit runs the static destructors.

std::atomic<std::shared_ptr<SystemLog>>& installedSlot() {
    static std::atomic<std::shared_ptr<SystemLog>>& installed =
        *new std::atomic<std::shared_ptr<SystemLog>>();
    return installed;
}

std::atomic<std::shared_ptr<SystemLog>>& defaultSlot() {
    static std::atomic<std::shared_ptr<SystemLog>>& fallback = *new std::atomic<std::shared_ptr<SystemLog>>();
    return fallback;
}

}  // namespace

std::shared_ptr<SystemLog> SystemLog::current() {
    if (auto sink = installedSlot().load(std::memory_order_acquire)) {
        return sink;
    }
    return defaultSlot().load(std::memory_order_acquire);
}

std::shared_ptr<SystemLog> SystemLog::install(std::shared_ptr<SystemLog> sink) {
    return installedSlot().exchange(std::move(sink), std::memory_order_acq_rel);
}

void SystemLog::setDefault(std::shared_ptr<SystemLog> sink) {
    defaultSlot().store(std::move(sink), std::memory_order_release);
}

}  // namespace varmo::common
