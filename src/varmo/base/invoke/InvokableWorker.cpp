#include "varmo/base/invoke/InvokableWorker.h"

#include <chrono>
#include <utility>

#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/WorkArrival.h"

namespace varmo::base::invoke {

namespace {

// The execute running on this thread: its deadline and where a command's
// remaining work goes. Executes do not nest on one thread (a command that
// ran a worker's execute would find its own slice again after it).
struct Slice {
    time::TimePoint deadline = time::TimePoint::max();
    std::function<void()>* rest = nullptr;
};

thread_local Slice* currentSlice = nullptr;

}  // namespace

time::TimePoint budgetDeadline() noexcept {
    return currentSlice != nullptr ? currentSlice->deadline : time::TimePoint::max();
}

bool continueInNextExecute(std::function<void()> rest) {
    if (currentSlice == nullptr || currentSlice->rest == nullptr || !rest) {
        return false;
    }
    *currentSlice->rest = std::move(rest);
    return true;
}

bool InvokableWorker::_runWithin(CommandPtr const& command, time::TimePoint deadline) {
    std::function<void()> rest;
    Slice slice{deadline, &rest};
    Slice* const outer = currentSlice;
    currentSlice = &slice;
    struct Restore {
        Slice* outer;
        ~Restore() { currentSlice = outer; }
    } const restore{outer};
    command->execute();
    if (!rest) {
        return false;
    }
    _rest = std::move(rest);
    return true;
}

InvokableWorker::InvokableWorker(bool drainOnStop) : InvokableBase<IInvokable>(drainOnStop) {}

void InvokableWorker::invoke(CommandPtr const& command, Priority priority) {
    InvokableBase<IInvokable>::invoke(command, priority);
    signalWorkArrived();
}

bool InvokableWorker::isIdle() const {
    if (_rest) {
        return false;
    }
    for (auto const& queue : _queues) {
        if (!queue.empty()) {
            return false;
        }
    }
    return true;
}

void InvokableWorker::execute() {
    // An idle step, as most frames' are, reads no clock at all: the render
    // thread polls these queues every frame.
    bool idle = !_rest;
    for (auto const& queue : _queues) {
        idle = idle && queue.empty();
    }
    if (idle) {
        return;
    }
    _executeStart = time::steadyNow();
    auto const budget = static_cast<std::chrono::milliseconds::rep>(_budget);
    time::TimePoint const deadline = _executeStart + std::chrono::milliseconds(budget);
    // The first command goes by the reading just taken.
    bool first = true;
    if (_rest) {
        first = false;
        if (_runWithin(command::MakeCommand(std::exchange(_rest, nullptr)), deadline)) {
            return;
        }
    }
    for (auto& queue : _queues) {
        while (!queue.empty()) {
            auto const elapsed =
                first ? 0
                      : std::chrono::duration_cast<std::chrono::milliseconds>(time::steadyNow() - _executeStart)
                            .count();
            first = false;
            if (elapsed >= budget) {
                // Once the budget is spent every later queue is skipped too.
                return;
            }
            CommandPtr command = queue.pop();
            if (!command) {
                break;
            }
            if (_runWithin(command, deadline)) {
                // The rest goes first in the next execute, ahead of
                // everything queued after the command.
                return;
            }
        }
    }
}

void InvokableWorker::release() {
    if (_drainOnStop) {
        // No deadline here: a command asked to continue finishes at once.
        if (auto rest = std::exchange(_rest, nullptr)) {
            rest();
        }
        _drainQueues([](CommandPtr const& command) { command->execute(); });
    } else {
        clear();
    }
}

void InvokableWorker::clear() {
    _rest = nullptr;
    InvokableBase<IInvokable>::clear();
}

}  // namespace varmo::base::invoke
