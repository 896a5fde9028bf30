#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "varmo/base/time/Clock.h"
#include "varmo/platform/MainLoop.h"

namespace varmo::platform {
namespace {

using base::time::ManualClock;
using namespace std::chrono_literals;

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualClock::install();
        start = ManualClock::now();
    }
    void TearDown() override { ManualClock::uninstall(); }

    MainLoop loop;
    base::time::TimePoint start;
    std::vector<std::string> ran;
};

TEST_F(MainLoopTest, PostedFunctionsRunInOrderOnRunOnce) {
    loop.post([&] { ran.push_back("a"); });
    loop.post([&] { ran.push_back("b"); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(loop.runOnce(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(loop.runOnce(), 0u);
}

TEST_F(MainLoopTest, TimersRunAtTheirDeadlinesInDeadlineOrder) {
    loop.scheduleAt(start + 20ms, [&] { ran.push_back("20"); });
    loop.scheduleAt(start + 10ms, [&] { ran.push_back("10"); });
    loop.scheduleAt(start + 10ms, [&] { ran.push_back("10 again"); });
    EXPECT_EQ(loop.nextDeadline(), start + 10ms);

    ManualClock::advance(9ms);
    EXPECT_EQ(loop.runOnce(), 0u);
    ManualClock::advance(1ms);
    EXPECT_EQ(loop.runOnce(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"10", "10 again"}));
    EXPECT_EQ(loop.nextDeadline(), start + 20ms);

    ManualClock::advance(50ms);
    EXPECT_EQ(loop.runOnce(), 1u);
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);
}

TEST_F(MainLoopTest, CancelledTimerNeverRuns) {
    auto const first = loop.scheduleAt(start + 1ms, [&] { ran.push_back("first"); });
    MainLoop::TimerId second = 0;
    // Cancelling from inside a callback stops a timer due in the same pass.
    loop.scheduleAt(start, [&] { EXPECT_TRUE(loop.cancel(second)); });
    second = loop.scheduleAt(start, [&] { ran.push_back("second"); });
    EXPECT_TRUE(loop.cancel(first));
    EXPECT_FALSE(loop.cancel(first));
    ManualClock::advance(5ms);
    loop.runOnce();
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(loop.cancel(second));
}

TEST_F(MainLoopTest, WorkAddedByCallbacksWaitsForTheNextPass) {
    // A timer that reschedules itself for "now" and a post that posts again
    // must not keep one runOnce busy forever.
    std::function<void()> again = [&] {
        ran.push_back("timer");
        loop.scheduleAt(start, again);
    };
    loop.scheduleAt(start, again);
    loop.post([&] {
        ran.push_back("post");
        loop.post([&] { ran.push_back("nested post"); });
    });
    EXPECT_EQ(loop.runOnce(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"post", "timer"}));
    EXPECT_EQ(loop.runOnce(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"post", "timer", "nested post", "timer"}));
}

TEST_F(MainLoopTest, ThrowingCallbackLeavesTheRestQueued) {
    loop.post([] { throw std::runtime_error("boom"); });
    loop.post([&] { ran.push_back("after"); });
    loop.scheduleAt(start, [&] { ran.push_back("timer"); });
    EXPECT_THROW(loop.runOnce(), std::runtime_error);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(loop.runOnce(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"after", "timer"}));
}

TEST_F(MainLoopTest, QuitBeforeRunReturnsAtOnceAndRunCanStartAgain) {
    loop.quit();
    loop.run();  // returns: nothing else could stop it on this thread
    loop.post([&] {
        ran.push_back("posted");
        loop.quit();
    });
    loop.run();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted"}));
}

// The loop blocks in run(); other threads wake it with posts.
TEST(MainLoopConcurrency, PostsFromOtherThreadsWakeTheLoop) {
    MainLoop loop;
    constexpr int kThreads = 4;
    constexpr int kPosts = 500;
    std::atomic<int> remaining{kThreads * kPosts};
    int ranOnLoop = 0;  // touched only on the loop thread
    std::thread::id const loopThread = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i) {
                loop.post([&] {
                    if (std::this_thread::get_id() != loopThread) {
                        wrongThread = true;
                    }
                    ++ranOnLoop;
                    if (--remaining == 0) {
                        loop.quit();
                    }
                });
            }
        });
    }
    loop.run();
    for (auto& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(ranOnLoop, kThreads * kPosts);
    EXPECT_FALSE(wrongThread.load());
}

TEST(MainLoopConcurrency, QuitFromAnotherThreadEndsAnIdleRun) {
    MainLoop loop;
    std::atomic<bool> running{false};
    loop.post([&] { running = true; });
    std::thread stopper([&] {
        // Quit only after the loop has dispatched at least once, so the quit
        // reaches a loop that is running (or about to wait).
        while (!running.load()) {
            std::this_thread::yield();
        }
        loop.quit();
    });
    loop.run();
    stopper.join();
    EXPECT_TRUE(running.load());
}

}  // namespace
}  // namespace varmo::platform
