#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"

namespace {

using namespace varmo::base;
using invoke::AsyncInvokableWorker;
using invoke::Priority;

// Thread-safe record of what ran, in order.
class RunLog {
public:
    void add(std::string name) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(std::move(name));
    }
    std::vector<std::string> names() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

void waitFor(std::atomic<bool> const& flag) {
    while (!flag.load()) {
        std::this_thread::yield();
    }
}

TEST(AsyncInvokableWorkerConcurrency, EveryStopRightAfterStartReturnsAndAnswersTheCycle) {
    AsyncInvokableWorker worker(true);
    std::atomic<int> runs{0};
    for (int cycle = 0; cycle < 1000; ++cycle) {
        worker.invoke(command::MakeCommand([&] { runs.fetch_add(1); }), invoke::PriorityNormal);
        worker.start();
        worker.stop();
        // Whether the run phase or the stop step ran it, it ran before stop
        // returned.
        ASSERT_EQ(runs.load(), cycle + 1) << "cycle " << cycle;
    }
    worker.release();
}

TEST(AsyncInvokableWorkerConcurrency, StartTwiceIsOnceAndStopWhileParkedReturns) {
    AsyncInvokableWorker worker;
    worker.stop();
    worker.start();
    worker.start();
    EXPECT_TRUE(worker.isRunning());
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    worker.stop();
    worker.start();
    worker.stop();
    worker.release();
    // After release there is no thread left to answer a start.
    worker.start();
    EXPECT_FALSE(worker.isRunning());
    worker.stop();
}

// A command on the worker thread waits until stop() has cleared the running
// flag and then queues more work: that work is left for the stop step, which
// runs it with drain on stop and drops it without; stop() returns only after.
struct StopStepCase {
    const char* name;
    bool drainOnStop;
    void (AsyncInvokableWorker::*finish)();
};

class AsyncInvokableWorkerStopStepConcurrency : public ::testing::TestWithParam<StopStepCase> {};

TEST_P(AsyncInvokableWorkerStopStepConcurrency, RunsOrDropsWorkLeftAtStop) {
    auto const& c = GetParam();
    AsyncInvokableWorker worker(c.drainOnStop);
    RunLog log;
    std::atomic<bool> started{false};
    worker.invoke(command::MakeCommand([&] {
                      started = true;
                      while (worker.isRunning()) {
                          std::this_thread::yield();
                      }
                      worker.invoke(command::MakeCommand([&] { log.add("low"); }), invoke::PriorityLow);
                      worker.invoke(command::MakeCommand([&] { log.add("high"); }), invoke::PriorityHigh);
                      log.add("first");
                  }),
                  invoke::PriorityNormal);
    worker.start();
    waitFor(started);
    (worker.*c.finish)();
    if (c.drainOnStop) {
        EXPECT_EQ(log.names(), (std::vector<std::string>{"first", "high", "low"}));
    } else {
        EXPECT_EQ(log.names(), (std::vector<std::string>{"first"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Finish, AsyncInvokableWorkerStopStepConcurrency,
    ::testing::Values(StopStepCase{"stop_drains", true, &AsyncInvokableWorker::stop},
                      StopStepCase{"stop_drops", false, &AsyncInvokableWorker::stop},
                      StopStepCase{"release_drains", true, &AsyncInvokableWorker::release},
                      StopStepCase{"release_drops", false, &AsyncInvokableWorker::release}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(AsyncInvokableWorkerConcurrency, StopBlocksWhileACommandIsRunning) {
    AsyncInvokableWorker worker;
    std::atomic<bool> started{false};
    std::atomic<bool> proceed{false};
    std::atomic<bool> finished{false};
    worker.invoke(command::MakeCommand([&] {
                      started = true;
                      waitFor(proceed);
                      finished = true;
                  }),
                  invoke::PriorityHigh);
    worker.start();
    waitFor(started);
    std::atomic<bool> stopReturned{false};
    std::thread owner([&] {
        worker.stop();
        stopReturned = true;
    });
    // The command cannot finish before `proceed`, so stop() cannot have
    // returned yet whatever the scheduling.
    while (worker.isRunning()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(stopReturned.load());
    proceed = true;
    owner.join();
    EXPECT_TRUE(finished.load());
    worker.release();
}

TEST(AsyncInvokableWorkerConcurrency, SteadyHighPriorityStreamHoldsBackLowerQueues) {
    AsyncInvokableWorker worker;
    RunLog log;
    std::atomic<int> left{200};
    std::function<void()> next;
    next = [&] {
        log.add("high");
        if (left.fetch_sub(1) > 1) {
            worker.invoke(command::MakeCommand(next), invoke::PriorityHigh);
        }
    };
    worker.invoke(command::MakeCommand([&] { log.add("normal"); }), invoke::PriorityNormal);
    worker.invoke(command::MakeCommand([&] { log.add("low"); }), invoke::PriorityLow);
    worker.invoke(command::MakeCommand(next), invoke::PriorityHigh);
    worker.start();
    worker.stop();
    auto names = log.names();
    ASSERT_EQ(names.size(), 202u);
    for (std::size_t i = 0; i < 200; ++i) {
        ASSERT_EQ(names[i], "high") << i;
    }
    EXPECT_EQ(names[200], "normal");
    EXPECT_EQ(names[201], "low");
    worker.release();
}

TEST(AsyncInvokableWorkerConcurrency, ThrowingCommandIsLoggedAndTheWorkerGoesOn) {
    varmo::test::LogCapture capture;
    AsyncInvokableWorker worker;
    std::atomic<bool> after{false};
    worker.invoke(command::MakeCommand([] { throw std::runtime_error("tile decode failed"); }),
                  invoke::PriorityHigh);
    worker.invoke(command::MakeCommand([&] { after = true; }), invoke::PriorityNormal);
    worker.start();
    worker.stop();
    EXPECT_TRUE(after.load());
    EXPECT_TRUE(capture.contains("tile decode failed"));
    worker.release();
}

// However its owner left it, destroying a worker ends its thread; queued work
// that never got to run is dropped.
TEST(AsyncInvokableWorkerConcurrency, DestructorEndsTheThreadWithoutRelease) {
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    std::atomic<bool> ran{false};
    {
        AsyncInvokableWorker parked;
        parked.invoke(command::MakeCommand([&ran, captured] { ran = true; }), invoke::PriorityHigh);
        captured.reset();
    }
    EXPECT_FALSE(ran.load());
    EXPECT_TRUE(watch.expired());

    {
        AsyncInvokableWorker idleRunning;
        idleRunning.start();
    }
    {
        AsyncInvokableWorker stopped;
        stopped.start();
        stopped.stop();
    }
    {
        AsyncInvokableWorker busy;
        std::atomic<bool> started{false};
        busy.invoke(command::MakeCommand([&] { started = true; }), invoke::PriorityHigh);
        busy.start();
        waitFor(started);
        for (int i = 0; i < 100; ++i) {
            busy.invoke(command::MakeCommand([] {}), invoke::PriorityLow);
        }
    }
    {
        AsyncInvokableWorker released;
        released.start();
        released.release();
    }
}

// After a few empty polls the thread blocks; a command posted then must wake
// it, with no time-out to end the wait otherwise. How long the woken thread
// takes to get a core depends on the machine's load, so what is checked is
// that the posts ended the waits.
TEST(AsyncInvokableWorkerConcurrency, PostToASleepingWorkerWakesItAtOnce) {
    using Clock = std::chrono::steady_clock;
    AsyncInvokableWorker worker;
    worker.start();
    constexpr int kPosts = 20;
    for (int post = 0; post < kPosts; ++post) {
        auto const deadline = Clock::now() + std::chrono::seconds(10);
        while (!worker.isIdleSleeping() && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(worker.isIdleSleeping()) << "post " << post;
        std::atomic<bool> ran{false};
        worker.invoke(command::MakeCommand([&] { ran = true; }), invoke::PriorityNormal);
        waitFor(ran);
    }
    worker.release();
    // A post can land between the thread's last look at the queues and its
    // sleep only in a window of a few instructions; allow for a few.
    EXPECT_GE(worker.idleWakeups(), static_cast<std::uint64_t>(kPosts / 2));
}

// Posts racing with the thread's move into and out of its idle waits: none
// may be left queued behind a blocked thread, and none is lost.
TEST(AsyncInvokableWorkerConcurrency, PostsRacingIdleSleepsAllRun) {
    AsyncInvokableWorker worker;
    worker.start();
    std::atomic<int> runs{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        producers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                while (!worker.isIdleSleeping() && i % 7 != 0) {
                    std::this_thread::yield();
                }
                int const before = runs.load();
                worker.invoke(command::MakeCommand([&] { runs.fetch_add(1); }), invoke::PriorityNormal);
                while (runs.load() == before) {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& p : producers) {
        p.join();
    }
    worker.release();
    EXPECT_EQ(runs.load(), 600);
}

TEST(AsyncInvokableWorkerConcurrency, InvokeFromManyThreadsRunsEverything) {
    AsyncInvokableWorker worker;
    std::atomic<int> runs{0};
    worker.start();
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                worker.invoke(command::MakeCommand([&] { runs.fetch_add(1); }),
                              static_cast<Priority>((t + i) % 3));
            }
        });
    }
    for (auto& p : producers) {
        p.join();
    }
    worker.release();
    EXPECT_EQ(runs.load(), 2000);
}

}  // namespace
