/*
 * Tests three command classes behind ICommand: which call sequences run the task, what execute
 * returns and which status is left. A table drives setTask, execute and cancel through the shared
 * interface, while separate tests cover empty tasks, exceptions and the release of captured state.
 * The last two tests race execute against cancel on two threads and join both before the captured
 * locals go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "varmo/base/command/Command.h"

namespace {

using namespace varmo::base::command;

// Drives a command through a sequence of steps and checks the outcome.
struct StateCase {
    const char* name;
    std::function<std::shared_ptr<ICommand>()> make;
    std::string steps;  // e: execute, c: cancel, t: setTask
    int runs;
    CommandStatus finalStatus;
    std::string executeResults;  // one char per 'e': 1 true, 0 false
};

class CommandStates : public ::testing::TestWithParam<StateCase> {};

// The task is installed before the first step and 't' installs the same one again, so runs counts
// across a rearm. For "ete" the first execute runs, 't' makes the command ready again and the
// second runs too: runs is 2 and results is "11".
TEST_P(CommandStates, Table) {
    auto const& c = GetParam();
    auto command = c.make();
    int runs = 0;
    auto task = std::make_shared<Task>([&] { ++runs; });
    command->setTask(task);
    std::string results;
    for (char step : c.steps) {
        switch (step) {
            case 'e':
                results += command->execute() ? '1' : '0';
                break;
            case 'c':
                EXPECT_TRUE(command->cancel());
                break;
            case 't':
                command->setTask(task);
                break;
        }
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(command->getStatus(), c.finalStatus);
    EXPECT_EQ(command->isCancelled(), c.finalStatus == CommandStatus::Cancelled);
    EXPECT_EQ(results, c.executeResults);
}

auto plain = [] { return std::shared_ptr<ICommand>(std::make_shared<Command>()); };
auto waiting = [] { return std::shared_ptr<ICommand>(std::make_shared<WaitingCancelCommand>()); };
auto immediate = [] { return std::shared_ptr<ICommand>(std::make_shared<ImmediatelyCommand>()); };

// The two "ce" rows show where the classes differ: execute returns false and runs nothing in both,
// but the plain command stays Cancelled while the waiting one ends as Run.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandStates,
    ::testing::Values(
        StateCase{"execute_twice_runs_once", plain, "ee", 1, CommandStatus::Run, "10"},
        StateCase{"cancel_before_execute", plain, "ce", 0, CommandStatus::Cancelled, "0"},
        StateCase{"cancel_after_execute", plain, "ec", 1, CommandStatus::Cancelled, "1"},
        StateCase{"set_task_after_cancel_ignored", plain, "cte", 0, CommandStatus::Cancelled, "0"},
        StateCase{"set_task_after_run_rearms", plain, "ete", 2, CommandStatus::Run, "11"},
        StateCase{"immediately_marks_4", immediate, "ee", 1, CommandStatus::ImmediatelyRun, "10"},
        StateCase{"waiting_execute_twice", waiting, "ee", 1, CommandStatus::Run, "10"},
        StateCase{"waiting_cancel_then_execute_disposes", waiting, "ce", 0, CommandStatus::Run, "0"},
        StateCase{"waiting_cancel_after_run", waiting, "ec", 1, CommandStatus::Cancelled, "1"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Command, DefaultTaskAndEmptyTaskAreNoOps) {
    Command fresh;
    EXPECT_EQ(fresh.getStatus(), CommandStatus::Ready);
    EXPECT_TRUE(fresh.execute());

    for (auto make : std::vector<std::function<std::shared_ptr<ICommand>()>>{plain, waiting, immediate}) {
        auto command = make();
        // A null task pointer counts as nothing to do and execute still reports true, unlike a
        // non-null Task that holds no callable, which throws.
        command->setTask(nullptr);
        EXPECT_TRUE(command->execute());
    }
}

TEST(Command, EmptyCallableThrowsBadFunctionCall) {
    Command command;
    command.setTask(std::make_shared<Task>());
    EXPECT_THROW(command.execute(), std::bad_function_call);
    // The status is Run although the call threw, so an exception does not put the command back to
    // Ready.
    EXPECT_EQ(command.getStatus(), CommandStatus::Run);
}

TEST(Command, WaitingCancelDropsCapturedStateOnDisposal) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    WaitingCancelCommand command;
    command.setTask(std::make_shared<Task>([token] {}));
    // The copy captured by the task is now the sole owner, so watch can expire only when the
    // command lets go of its task.
    token.reset();
    command.cancel();
    EXPECT_FALSE(command.execute());
    EXPECT_TRUE(watch.expired());
    // Disposal moves the status on to Run, so the earlier cancel no longer shows.
    EXPECT_FALSE(command.isCancelled());
}

TEST(Command, WaitingCancelThrowingTaskReleasesLock) {
    WaitingCancelCommand command;
    command.setTask(std::make_shared<Task>([] { throw std::runtime_error("task failed"); }));
    EXPECT_THROW(command.execute(), std::runtime_error);
    // Would spin for ever if the lock were still held.
    EXPECT_TRUE(command.cancel());
    EXPECT_TRUE(command.isCancelled());
}

TEST(CommandConcurrency, WaitingCancelWaitsForRunningTask) {
    auto command = std::make_shared<WaitingCancelCommand>();
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    command->setTask(std::make_shared<Task>([&] {
        started = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
        finished = true;
    }));
    std::thread worker([&] { command->execute(); });
    // Wait until the task is inside execute; a cancel that came first would keep it from running
    // and leave nothing to wait for.
    while (!started.load()) {
        std::this_thread::yield();
    }
    std::atomic<bool> cancelReturned{false};
    bool finishedWhenCancelReturned = false;
    std::thread canceller([&] {
        command->cancel();
        finishedWhenCancelReturned = finished.load();
        cancelReturned = true;
    });
    // The task cannot finish before release is set, so cancel must not have returned yet. This
    // also holds if the canceller has not been scheduled, so the firm proof is the flag it records
    // itself.
    EXPECT_FALSE(cancelReturned.load());
    release = true;
    // Joining makes the plain bool written by the canceller readable here without a race.
    canceller.join();
    worker.join();
    EXPECT_TRUE(finishedWhenCancelReturned);
    EXPECT_TRUE(command->isCancelled());
}

TEST(CommandConcurrency, CancelRacesExecuteSafely) {
    for (int round = 0; round < 200; ++round) {
        auto command = std::make_shared<Command>();
        std::atomic<int> runs{0};
        command->setTask(std::make_shared<Task>([&] { ++runs; }));
        std::thread a([&] { command->execute(); });
        std::thread b([&] { command->cancel(); });
        a.join();
        b.join();
        // Either order is valid: execute first gives one run, cancel first gives none. Both must
        // end as Cancelled.
        EXPECT_LE(runs.load(), 1);
        EXPECT_TRUE(command->isCancelled());
    }
}

}  // namespace
