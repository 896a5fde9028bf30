#include "varmo/base/invoke/InvokableWorker.h"

#include <chrono>

namespace varmo::base::invoke {

InvokableWorker::InvokableWorker(bool drainOnStop) : InvokableBase<IInvokable>(drainOnStop) {}

void InvokableWorker::execute() {
    // An idle step, as most frames' are, reads no clock at all: the render
    // thread polls these queues every frame.
    bool idle = true;
    for (auto const& queue : _queues) {
        idle = idle && queue.empty();
    }
    if (idle) {
        return;
    }
    _executeStart = time::steadyNow();
    auto const budget = static_cast<std::chrono::milliseconds::rep>(_budget);
    // The first command goes by the reading just taken.
    bool first = true;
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
            command->execute();
        }
    }
}

void InvokableWorker::release() {
    if (_drainOnStop) {
        _drainQueues([](CommandPtr const& command) { command->execute(); });
    } else {
        clear();
    }
}

}  // namespace varmo::base::invoke
