#include "varmo/base/command/Command.h"

#include <utility>

namespace varmo::base::command {

using Guard = concurrency::LockGuard<concurrency::Spinlock>;

// A command whose task was never set runs harmlessly: an empty task pointer
// is a task that does nothing, and costs no allocation per command, which
// every posted piece of work would otherwise pay twice.
CommandBase::CommandBase(CommandStatus status) : _status(status) {}

CommandBase::~CommandBase() { _task.reset(); }

bool CommandBase::cancel() {
    Guard guard(_lock);
    _status = CommandStatus::Cancelled;
    return true;
}

bool CommandBase::isCancelled() {
    Guard guard(_lock);
    return _status == CommandStatus::Cancelled;
}

CommandStatus CommandBase::getStatus() {
    Guard guard(_lock);
    return _status;
}

void CommandBase::setTask(TaskPtr const& task) {
    Guard guard(_lock);
    if (_status == CommandStatus::Cancelled) {
        return;
    }
    _task = task;
    _status = CommandStatus::Ready;
}

bool CommandBase::_executeUnlocked(CommandStatus runStatus) {
    TaskPtr task;
    {
        Guard guard(_lock);
        if (_status != CommandStatus::Ready) {
            return false;
        }
        _status = runStatus;
        task = _task;
    }
    // A null task pointer is a task that does nothing.
    if (task) {
        (*task)();
    }
    return true;
}

bool WaitingCancelCommand::execute() {
    TaskPtr dropped;
    Guard guard(_lock);  // released on every path, also when the task throws
    if (_status == CommandStatus::Ready) {
        _status = CommandStatus::Run;
        if (_task) {
            (*_task)();
        }
        return true;
    }
    if (_status == CommandStatus::Cancelled) {
        _status = CommandStatus::Run;
        // Destroy what the task captured after the lock is released: its
        // destructors may well query this command.
        dropped = std::move(_task);
    }
    return false;
}

}  // namespace varmo::base::command
