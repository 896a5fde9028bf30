#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::base::invoke {

// Index of a worker queue; queue 0 is served first.
enum Priority : std::uint32_t {
    PriorityHigh = 0,
    PriorityNormal = 1,
    PriorityLow = 2,
};

inline constexpr std::uint32_t kPriorityCount = 3;

// A worker that runs queued commands by priority. Any thread may invoke; the
// other operations belong to the worker's owner.
class IInvokable : public event::IEventDispatcher {
public:
    virtual void invoke(std::shared_ptr<command::ICommand> const& command, Priority priority) = 0;
    virtual void execute() = 0;
    virtual void setExcutionTime(unsigned int milliseconds) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void release() = 0;
};

}  // namespace varmo::base::invoke
