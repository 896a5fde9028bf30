#pragma once

#include <array>
#include <cassert>
#include <memory>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/concurrency/AtomicQueue.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/invoke/IInvokable.h"
#include "varmo/base/time/Clock.h"

namespace varmo::base::invoke {

using CommandPtr = std::shared_ptr<command::ICommand>;
using CommandQueue = concurrency::AtomicQueue<CommandPtr>;

// Three locked command queues plus the budget and drain flag every worker
// shares. The interface parameter lets other dispatching interfaces (the
// downloader's, for one) reuse the queues.
template <class I>
class InvokableBase : public event::EventDispatcherBase<I> {
public:
    explicit InvokableBase(bool drainOnStop) : _drainOnStop(drainOnStop) {}

    void invoke(CommandPtr const& command, Priority priority) override {
        assert(priority < kPriorityCount);
        // An empty pointer would read as an empty queue and stall the drain.
        if (command) {
            _queues[priority].push(command);
        }
    }

    void execute() override {}
    void setExcutionTime(unsigned int milliseconds) override { _budget = milliseconds; }
    void start() override {}
    void stop() override {}
    void release() override {}

    // Drops every queued command unrun; listeners stay registered.
    void clear() override {
        for (auto& queue : _queues) {
            queue.clear();
        }
    }

protected:
    // Empties queue 0, then 1, then 2, passing each command to `run`. A command
    // may queue more work, also into a queue already emptied, so the passes
    // repeat until all three are empty.
    template <class Run>
    void _drainQueues(Run&& run) {
        bool ranAny = true;
        while (ranAny) {
            ranAny = false;
            for (auto& queue : _queues) {
                while (CommandPtr command = queue.pop()) {
                    ranAny = true;
                    run(command);
                }
            }
        }
    }

    std::array<CommandQueue, kPriorityCount> _queues;
    time::TimePoint _executeStart{};
    unsigned int _budget = 6;
    bool _drainOnStop;
};

}  // namespace varmo::base::invoke
