#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace varmo::test {

// Holds a step on a worker thread until the test opens it: the worker calls
// waitOpen, the test waits until it entered and later opens the gate. Every
// wait is bounded, so a test that goes wrong fails instead of hanging.
class WorkerGate {
public:
    static constexpr auto kWait = std::chrono::seconds(60);

    void waitOpen() {
        std::unique_lock<std::mutex> lock(_mutex);
        _entered = true;
        _changed.notify_all();
        _changed.wait_for(lock, kWait, [this] { return _open; });
    }
    bool entered() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _entered;
    }
    bool waitEntered(std::chrono::steady_clock::duration timeout = kWait) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, timeout, [this] { return _entered; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _entered = false;
    bool _open = false;
};

}  // namespace varmo::test
