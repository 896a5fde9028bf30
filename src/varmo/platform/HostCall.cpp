#include "varmo/platform/HostCall.h"

#include <deque>
#include <utility>

namespace varmo::platform {

namespace {

struct Calls {
    int depth = 0;
    std::deque<std::function<void()>> deferred;
};

// Per thread: the engine's calls come from its main thread, and a refused
// call from another thread must not hold the main thread's teardown back.
Calls& calls() {
    thread_local Calls current;
    return current;
}

}  // namespace

HostCall::HostCall() {
    ++calls().depth;
}

HostCall::~HostCall() {
    auto& current = calls();
    if (current.depth == 1 && !current.deferred.empty()) {
        runDeferred();
    }
    --current.depth;
}

bool HostCall::inProgress() {
    return calls().depth > 0;
}

void HostCall::deferTeardown(std::function<void()> teardown) {
    if (!teardown) {
        return;
    }
    auto& current = calls();
    if (current.depth == 0) {
        // Still a host call while it runs: what it tears down may call the
        // host back, and what the host destroys there waits for it.
        HostCall const call;
        teardown();
        return;
    }
    current.deferred.push_back(std::move(teardown));
}

void HostCall::runDeferred() {
    // The depth stays at one: whatever these call back and destroy is
    // deferred behind them and run by this same loop.
    auto& current = calls();
    while (!current.deferred.empty()) {
        auto teardown = std::move(current.deferred.front());
        current.deferred.pop_front();
        teardown();
    }
}

}  // namespace varmo::platform
