#include "varmo/base/invoke/InvokableWorker.h"

#include <chrono>

namespace varmo::base::invoke {

InvokableWorker::InvokableWorker(bool drainOnStop) : InvokableBase<IInvokable>(drainOnStop) {}

void InvokableWorker::execute() {
    _executeStart = time::steadyNow();
    auto const budget = static_cast<std::chrono::milliseconds::rep>(_budget);
    for (auto& queue : _queues) {
        // Emptiness first: an idle frame then reads the clock once, not once
        // per queue.
        while (!queue.empty()) {
            auto const elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(time::steadyNow() - _executeStart)
                    .count();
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
