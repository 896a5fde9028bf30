#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "varmo/base/command/Command.h"

namespace varmo::content {

// A request's command that counts its cancellation where its owner looks: a
// step looks for cancelled requests among the many waiting only when some
// were cancelled since it last looked. Counted after the command is marked,
// so a step that takes the count up finds the command cancelled.
class CountedCancelCommand : public base::command::Command {
public:
    using Count = std::shared_ptr<std::atomic<std::size_t>>;

    explicit CountedCancelCommand(Count count) : _count(std::move(count)) {}

    bool cancel() override {
        bool const cancelled = Command::cancel();
        _count->fetch_add(1, std::memory_order_release);
        return cancelled;
    }

    // Whether any command of `count` was cancelled since the last call.
    static bool TakeUp(Count const& count) { return count->exchange(0, std::memory_order_acq_rel) > 0; }

private:
    Count _count;
};

}  // namespace varmo::content
