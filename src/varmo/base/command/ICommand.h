#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::base::command {

enum class CommandStatus : std::uint32_t {
    Ready = 0,
    Cancelled = 2,
    ImmediatelyRun = 4,
    Run = 5,
};

using Task = std::function<void()>;
using TaskPtr = std::shared_ptr<Task>;

// The unit of deferred, cancellable work.
class ICommand : public object::IObject {
public:
    virtual bool execute() = 0;
    virtual bool cancel() = 0;
    virtual bool isCancelled() = 0;
    virtual CommandStatus getStatus() = 0;
    virtual void setTask(TaskPtr const& task) = 0;
};

}  // namespace varmo::base::command
