#pragma once

#include "varmo/base/invoke/InvokableBase.h"

namespace varmo::base::invoke {

// Drained by its owner, normally once per frame, within a time budget.
class InvokableWorker : public InvokableBase<IInvokable> {
public:
    explicit InvokableWorker(bool drainOnStop = true);

    // Serves queue 0, then 1, then 2 while fewer whole milliseconds than the
    // budget have passed since the call began. The budget is checked before a
    // command, never during one.
    void execute() override;

    // Runs every queued command (drain on stop) or drops them all.
    void release() override;
    void start() override { release(); }
    void stop() override { release(); }
};

}  // namespace varmo::base::invoke
