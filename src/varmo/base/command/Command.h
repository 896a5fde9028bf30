#pragma once

#include <memory>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::command {

class CommandBase : public object::ObjectBase<ICommand> {
public:
    explicit CommandBase(CommandStatus status = CommandStatus::Ready);
    ~CommandBase() override;

    bool cancel() override;
    bool isCancelled() override;
    CommandStatus getStatus() override;
    void setTask(TaskPtr const& task) override;

protected:
    void _doNothing() {}

    // Runs the task outside the lock after moving Ready to runStatus.
    bool _executeUnlocked(CommandStatus runStatus);

    concurrency::Spinlock _lock{200};
    CommandStatus _status;
    TaskPtr _task;
};

// The general command: the task runs outside the lock, so cancel() never waits.
class Command : public CommandBase {
public:
    using CommandBase::CommandBase;
    bool execute() override { return _executeUnlocked(CommandStatus::Run); }
};

// Marks its run with its own status; used for answers from a memory cache.
class ImmediatelyCommand : public CommandBase {
public:
    using CommandBase::CommandBase;
    bool execute() override { return _executeUnlocked(CommandStatus::ImmediatelyRun); }
};

// Runs its task under the command's lock, so a cancel from another thread
// returns only once a running task has finished. The task must not call back
// into its own command.
class WaitingCancelCommand : public CommandBase {
public:
    using CommandBase::CommandBase;
    bool execute() override;
};

template <class C = Command, class F>
std::shared_ptr<ICommand> MakeCommand(F&& fn) {
    auto command = std::make_shared<C>();
    command->setTask(std::make_shared<Task>(std::forward<F>(fn)));
    return command;
}

}  // namespace varmo::base::command
