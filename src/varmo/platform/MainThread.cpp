#include "varmo/platform/MainThread.h"

#include <cstddef>
#include <mutex>
#include <thread>

#include "varmo/common/Log.h"

namespace varmo::platform {

namespace {

struct Owner {
    std::mutex mutex;
    std::thread::id thread;
    std::size_t containers = 0;
};

Owner& owner() {
    static Owner& current = *new Owner();
    return current;
}

}  // namespace

void MainThread::containerMade() {
    auto& o = owner();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.containers++ == 0) {
        o.thread = std::this_thread::get_id();
    } else if (o.thread != std::this_thread::get_id()) {
        common::log2Error(common::kTagBridge,
                          "a container was made on a thread other than the engine's main thread (the thread that "
                          "made the first container): its calls are refused");
    }
}

void MainThread::containerGone() {
    auto& o = owner();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.containers > 0 && --o.containers == 0) {
        o.thread = std::thread::id();
    }
}

bool MainThread::isCurrent() {
    auto& o = owner();
    std::lock_guard<std::mutex> lock(o.mutex);
    return o.containers == 0 || o.thread == std::this_thread::get_id();
}

bool MainThread::admits(char const* call) {
    return admits("", call);
}

bool MainThread::admits(char const* owner, char const* call) {
    if (isCurrent()) {
        return true;
    }
    common::log2Error(common::kTagBridge,
                      "%s%s%s refused: called on a thread other than the engine's main thread (the thread that made "
                      "the container); the public API is used from that thread only",
                      owner, *owner != '\0' ? "::" : "", call);
    return false;
}

}  // namespace varmo::platform
