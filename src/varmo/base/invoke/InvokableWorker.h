#pragma once

#include <functional>

#include "varmo/base/invoke/InvokableBase.h"
#include "varmo/base/time/Clock.h"

namespace varmo::base::invoke {

// For a command that an InvokableWorker's execute runs: the time at which
// that execute's budget is spent (TimePoint::max() for a command run any
// other way, also by a draining release). A long command checks it between
// its steps and hands what is left to continueInNextExecute.
time::TimePoint budgetDeadline() noexcept;

// Called from a command that an InvokableWorker's execute runs: `rest` runs
// at the start of that worker's next execute, before every command queued
// now or later, and that execute ends when the command returns. Answers
// false anywhere else (nothing to continue in: the caller does the rest at
// once).
bool continueInNextExecute(std::function<void()> rest);

// Drained by its owner, normally once per frame, within a time budget.
class InvokableWorker : public InvokableBase<IInvokable> {
public:
    explicit InvokableWorker(bool drainOnStop = true);

    // Queues the command and signals the work's arrival (a frame loop that
    // waits while the map is idle ticks again).
    void invoke(CommandPtr const& command, Priority priority) override;
    // Nothing queued and nothing left to continue. Owner's thread.
    bool isIdle() const;

    // Runs what a command left to continue first, then serves queue 0, then
    // 1, then 2 while fewer whole milliseconds than the budget have passed
    // since the call began. The budget is checked before a command; a
    // command that reads budgetDeadline() may also stop inside.
    void execute() override;

    // Runs what was left to continue and every queued command (drain on
    // stop), or drops them all.
    void release() override;
    void start() override { release(); }
    void stop() override { release(); }
    // Drops what was left to continue too.
    void clear() override;

private:
    // Runs the command with the deadline published; answers whether it left
    // work to continue (then in _rest).
    bool _runWithin(CommandPtr const& command, time::TimePoint deadline);

    std::function<void()> _rest;
};

}  // namespace varmo::base::invoke
