/*
 * Queues commands on an InvokableWorker and checks which of them run, in what order and within
 * what time budget. Time stands still except when a command advances the manual clock, so the
 * budget results are exact and do not depend on the machine. Commands append their names to a run
 * log in the fixture, and the tests compare that log with the expected order. An execute serves
 * the queues from high to low until the budget is used up, while start, stop and release finish
 * everything, and clear and destruction drop it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/InvokableWorker.h"
#include "varmo/base/time/Clock.h"

namespace {

using namespace varmo::base;
using invoke::InvokableWorker;
using invoke::Priority;
using time::ManualClock;
using namespace std::chrono_literals;

// Workers driven against a manual clock: a command "takes" time by advancing it.
class InvokableWorkerTest : public ::testing::Test {
protected:
    // The clock is installed before a test body creates its worker and stays until that worker is
    // destroyed, so the two never see different clocks.
    void SetUp() override { ManualClock::install(); }
    void TearDown() override { ManualClock::uninstall(); }

    // Queues a command that appends `name` to the run log and advances the
    // clock by `cost`.
    void queue(InvokableWorker& worker, std::string name, Priority priority,
               std::chrono::microseconds cost = 0us) {
        worker.invoke(command::MakeCommand([this, name, cost] {
                          ran.push_back(name);
                          ManualClock::advance(cost);
                      }),
                      priority);
    }

    // The queued lambdas reach this log through the fixture pointer, which outlives the workers
    // because those are locals of the test bodies.
    std::vector<std::string> ran;
};

using Names = std::vector<std::string>;

TEST_F(InvokableWorkerTest, ServesQueuesInPriorityOrder) {
    InvokableWorker worker;
    // Queued from low to high, so running in order of arrival would fail; the two high ones show
    // that arrival order holds within one priority.
    queue(worker, "low", invoke::PriorityLow);
    queue(worker, "normal", invoke::PriorityNormal);
    queue(worker, "high-1", invoke::PriorityHigh);
    queue(worker, "high-2", invoke::PriorityHigh);
    worker.execute();
    EXPECT_EQ(ran, (Names{"high-1", "high-2", "normal", "low"}));
}

TEST_F(InvokableWorkerTest, BudgetZeroRunsNothing) {
    InvokableWorker worker;
    // Zero elapsed milliseconds already meet a budget of zero, so the test before the first
    // command stops the drain. The commands stay queued for the next execute.
    worker.setExcutionTime(0);
    queue(worker, "a", invoke::PriorityHigh);
    queue(worker, "b", invoke::PriorityLow);
    worker.execute();
    EXPECT_TRUE(ran.empty());

    worker.setExcutionTime(1);
    worker.execute();
    EXPECT_EQ(ran, (Names{"a", "b"}));
}

TEST_F(InvokableWorkerTest, BudgetIsTestedBeforeEachCommandNeverDuringOne) {
    InvokableWorker worker;
    worker.setExcutionTime(1);
    // The first command overruns the whole budget and still runs to its end;
    // nothing else in that call runs, the later queues included.
    queue(worker, "slow", invoke::PriorityNormal, 5000us);
    queue(worker, "next", invoke::PriorityNormal);
    queue(worker, "low", invoke::PriorityLow);
    worker.execute();
    EXPECT_EQ(ran, (Names{"slow"}));

    worker.execute();
    EXPECT_EQ(ran, (Names{"slow", "next", "low"}));
}

// A long command that reads the deadline between its steps stops there and
// goes on first in the next execute, ahead of everything queued after it,
// higher priorities included; no execute runs past its budget. A draining
// release finishes it at once, and a clear drops it.
TEST_F(InvokableWorkerTest, ALongCommandStopsAtTheBudgetAndGoesOnFirstInTheNextExecute) {
    // At 100 microseconds a step the work needs 3.5 ms, against a budget of 1 ms for each execute,
    // which allows ten steps.
    constexpr int kSteps = 35;
    enum class End { Executes, Release, Clear };
    for (End const end : {End::Executes, End::Release, End::Clear}) {
        ran.clear();
        InvokableWorker worker;
        worker.setExcutionTime(1);
        int done = 0;
        // The function is held by name because it passes itself on as its own continuation. Its
        // progress is kept outside in `done`, so a resumed run goes on with the next step instead
        // of starting again.
        std::function<void()> work = [&] {
            while (done < kSteps) {
                ++done;
                ManualClock::advance(100us);
                // The order of the tests matters: the continuation is requested after the deadline
                // has been reached, and not at all after the last step. When the request is
                // refused the loop simply goes on, so the work is still finished.
                if (done < kSteps && time::steadyNow() >= invoke::budgetDeadline() &&
                    invoke::continueInNextExecute(work)) {
                    return;
                }
            }
            ran.push_back("long");
        };
        worker.invoke(command::MakeCommand(work), invoke::PriorityNormal);
        queue(worker, "after", invoke::PriorityNormal);
        auto const began = time::steadyNow();
        worker.execute();
        EXPECT_EQ(done, 10);
        EXPECT_EQ(time::steadyNow() - began, 1ms);
        EXPECT_TRUE(ran.empty());
        // Queued while the long command is half done; despite its higher priority it has to wait
        // for the rest of that command.
        queue(worker, "high", invoke::PriorityHigh);

        if (end == End::Executes) {
            std::vector<int> perExecute;
            for (int i = 0; i < 4; ++i) {
                int const before = done;
                auto const start = time::steadyNow();
                worker.execute();
                perExecute.push_back(done - before);
                EXPECT_LE(time::steadyNow() - start, 1ms);
            }
            // Ten steps were done before this loop. Two more executes bring the count to 30, the
            // third needs five steps and has half a millisecond left for the other two commands,
            // and the fourth finds nothing to do.
            EXPECT_EQ(perExecute, (std::vector<int>{10, 10, 5, 0}));
            EXPECT_EQ(ran, (Names{"long", "high", "after"}));
        } else if (end == End::Release) {
            worker.release();
            EXPECT_EQ(done, kSteps);
            EXPECT_EQ(ran, (Names{"long", "high", "after"}));
        } else {
            worker.clear();
            worker.execute();
            // The count staying at ten shows that clear drops the stored continuation as well as
            // the queues.
            EXPECT_EQ(done, 10);
            EXPECT_TRUE(ran.empty());
        }
    }
    // Outside an execute there is nothing to continue in.
    EXPECT_EQ(invoke::budgetDeadline(), time::TimePoint::max());
    EXPECT_FALSE(invoke::continueInNextExecute([] {}));
}

TEST_F(InvokableWorkerTest, ElapsedTimeIsCountedInWholeMilliseconds) {
    InvokableWorker worker;
    worker.setExcutionTime(2);
    // Before b the elapsed time is 0 ms, before c it is 1.998 ms and counts as 1, before d it is
    // exactly 2 and the drain stops. Rounding to the nearest millisecond would already have
    // stopped before c.
    queue(worker, "a", invoke::PriorityHigh, 999us);
    queue(worker, "b", invoke::PriorityHigh, 999us);  // 1.998 ms: still 1 whole ms
    queue(worker, "c", invoke::PriorityNormal, 2us);  // 2.000 ms after this one
    queue(worker, "d", invoke::PriorityLow);
    worker.execute();
    EXPECT_EQ(ran, (Names{"a", "b", "c"}));
}

TEST_F(InvokableWorkerTest, WorkQueuedDuringDrainRunsNowOnlyInTheSameOrLaterQueue) {
    InvokableWorker worker;
    worker.invoke(command::MakeCommand([&] {
                      ran.push_back("normal");
                      // The high queue has been passed by the time this command runs, and the
                      // drain does not turn back, so this one waits for the next execute.
                      queue(worker, "high-from-normal", invoke::PriorityHigh);
                      queue(worker, "normal-from-normal", invoke::PriorityNormal);
                      queue(worker, "low-from-normal", invoke::PriorityLow);
                  }),
                  invoke::PriorityNormal);
    worker.execute();
    EXPECT_EQ(ran, (Names{"normal", "normal-from-normal", "low-from-normal"}));

    worker.execute();
    EXPECT_EQ(ran.back(), "high-from-normal");
}

TEST_F(InvokableWorkerTest, ThrowingCommandLeavesTheDrainAndKeepsTheRest) {
    InvokableWorker worker;
    worker.invoke(command::MakeCommand([] { throw std::runtime_error("command failed"); }),
                  invoke::PriorityHigh);
    queue(worker, "after", invoke::PriorityHigh);
    // The exception reaches the caller of execute. The failed command has already left its queue,
    // or the second execute would throw again instead of running the one behind it.
    EXPECT_THROW(worker.execute(), std::runtime_error);
    EXPECT_TRUE(ran.empty());
    worker.execute();
    EXPECT_EQ(ran, (Names{"after"}));
}

TEST_F(InvokableWorkerTest, CancelledCommandIsSkipped) {
    InvokableWorker worker;
    auto cancelled = command::MakeCommand([&] { ran.push_back("cancelled"); });
    cancelled->cancel();
    worker.invoke(cancelled, invoke::PriorityHigh);
    // A null command is accepted and skipped, and does not hold up the one queued after it.
    worker.invoke(nullptr, invoke::PriorityHigh);
    queue(worker, "kept", invoke::PriorityHigh);
    worker.execute();
    EXPECT_EQ(ran, (Names{"kept"}));
}

// start, stop and release all finish the queues: run with drain on stop,
// drop without.
struct FinishCase {
    const char* name;
    bool drainOnStop;
    // A pointer to the member under test, so one test body serves all the ways of finishing.
    void (InvokableWorker::*finish)();
};

class InvokableWorkerFinish : public InvokableWorkerTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(InvokableWorkerFinish, RunsOrDropsEverythingQueued) {
    auto const& c = GetParam();
    InvokableWorker worker(c.drainOnStop);
    worker.setExcutionTime(0);  // finishing ignores the budget
    worker.invoke(command::MakeCommand([&] {
                      ran.push_back("low");
                      // Queued by a command, also into a queue already emptied.
                      queue(worker, "high-from-low", invoke::PriorityHigh);
                      queue(worker, "low-from-low", invoke::PriorityLow);
                  }),
                  invoke::PriorityLow);
    queue(worker, "high", invoke::PriorityHigh);
    queue(worker, "normal", invoke::PriorityNormal);

    (worker.*c.finish)();
    if (c.drainOnStop) {
        // The command added to the low queue runs while that queue is still being emptied. The one
        // added to the high queue comes last, because it takes another pass over the queues to
        // find it.
        EXPECT_EQ(ran, (Names{"high", "normal", "low", "low-from-low", "high-from-low"}));
    } else {
        // The low command never ran, so the two it would have queued do not exist either.
        EXPECT_TRUE(ran.empty());
    }
    // Nothing is left behind either way.
    worker.setExcutionTime(100);
    // With a budget of 100 ms and commands that cost no time, a leftover would certainly run and
    // change the count.
    std::size_t const before = ran.size();
    worker.execute();
    EXPECT_EQ(ran.size(), before);
}

// The case names become part of the test names, for which googletest accepts letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Finish, InvokableWorkerFinish,
                         ::testing::Values(FinishCase{"stop_drains", true, &InvokableWorker::stop},
                                           FinishCase{"start_drains", true, &InvokableWorker::start},
                                           FinishCase{"release_drains", true, &InvokableWorker::release},
                                           FinishCase{"stop_drops", false, &InvokableWorker::stop},
                                           FinishCase{"release_drops", false, &InvokableWorker::release}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(InvokableWorkerTest, DestructionDropsQueuedCommandsUnrun) {
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    {
        // Draining is switched on here to show that it applies to stop and release but not to the
        // destructor.
        InvokableWorker worker(true);
        worker.invoke(command::MakeCommand([&, captured] { ran.push_back("never"); }), invoke::PriorityHigh);
        // From here on the queued command holds the last reference, so the expired watch proves
        // that the command was destroyed and not merely left unrun.
        captured.reset();
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(watch.expired());
}

TEST_F(InvokableWorkerTest, ClearDropsCommandsButKeepsListeners) {
    InvokableWorker worker;
    int heard = 0;
    worker.addEventListener(
        7, functional::MakeDelegate<void(event::Event const&)>([&](event::Event const&) { ++heard; }));
    queue(worker, "dropped", invoke::PriorityNormal);
    worker.clear();
    worker.execute();
    // The event type has to match the 7 the listener was added with; hearing it once shows that
    // clear left the listener in place.
    worker.dispatch(event::Event(nullptr, 7));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(heard, 1);
}

}  // namespace
