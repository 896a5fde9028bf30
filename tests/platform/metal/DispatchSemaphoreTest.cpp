/*
 * Exercises the counting semaphore and its deadlines, first on one thread and then across several.
 * A wait returns 0 when it took a unit and non-zero when its deadline passed; a signal returns
 * non-zero when it woke a waiter. Tests that need a blocked thread spin on waiterCount before they
 * act, so the outcome does not depend on scheduling.
 */
#include <gtest/gtest.h>

#include <thread>

#include "varmo/base/time/Clock.h"
#include "varmo/platform/metal/Dispatch.h"

namespace varmo::platform::metal {
namespace {

using base::time::ManualClock;
using namespace std::chrono_literals;

TEST(DispatchSemaphoreTest, CountsUnitsAndRefusesANegativeStart) {
    EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
    auto s = dispatch_semaphore_create(2);
    EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
    // Both units are gone, so this wait gives up at once. It must not take the count below 0, or
    // the signal below would not bring it to 1.
    EXPECT_NE(dispatch_semaphore_wait(s, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_signal(s), 0);  // nobody was waiting
    EXPECT_EQ(s->value(), 1);
}

TEST(DispatchSemaphoreTest, DeadlinesCountFromTheEngineClock) {
    ManualClock::install();
    // The manual clock moves only when advanced, so this reading still holds when dispatch_time
    // takes its own and the sums match exactly.
    auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(ManualClock::now().time_since_epoch()).count();
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, 5), static_cast<dispatch_time_t>(now + 5));
    // Forever absorbs any offset, while a plain time such as 100 is simply added to.
    EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, -5), DISPATCH_TIME_FOREVER);
    EXPECT_EQ(dispatch_time(100, 20), 120u);
    ManualClock::uninstall();
}

TEST(DispatchSemaphoreConcurrency, SignalFromAnotherThreadWakesAWaiter) {
    auto s = dispatch_semaphore_create(0);
    long result = -1;
    std::thread waiter([&] { result = s->wait(DISPATCH_TIME_FOREVER); });
    // A signal sent before the thread blocks would find nobody to wake and return 0.
    while (s->waiterCount() == 0) {
        std::this_thread::yield();
    }
    EXPECT_NE(s->signal(), 0);  // it woke someone
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s->waiterCount(), 0);
    // The unit went to the waiter, so none is left in the count.
    EXPECT_EQ(s->value(), 0);
}

// A deadline on the manual clock passes when the clock is advanced, not
// when real time passes; the unit that was not there is not taken.
TEST(DispatchSemaphoreConcurrency, DeadlinePassesWhenTheEngineClockReachesIt) {
    ManualClock::install();
    auto s = dispatch_semaphore_create(0);
    long result = -1;
    std::thread waiter([&] { result = s->wait(dispatch_time(DISPATCH_TIME_NOW, 100 * NSEC_PER_MSEC)); });
    while (s->waiterCount() == 0) {
        std::this_thread::yield();
    }
    ManualClock::advance(100ms);
    waiter.join();
    ManualClock::uninstall();
    EXPECT_NE(result, 0);
    EXPECT_EQ(s->waiterCount(), 0);
    // The timed-out waiter no longer counts, so this signal wakes nobody and its unit stays for
    // the next wait.
    EXPECT_EQ(s->signal(), 0);
    EXPECT_EQ(s->wait(DISPATCH_TIME_NOW), 0);
}

// Units signalled from many threads are each taken exactly once.
TEST(DispatchSemaphoreConcurrency, ManySignallersAndWaitersBalance) {
    auto s = dispatch_semaphore_create(0);
    constexpr int kPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                s->signal();
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                s->wait(DISPATCH_TIME_FOREVER);
            }
        });
    }
    // Two threads signal 500 units each and two take 500 each. The waits have no deadline, so a
    // lost unit would show as a hang here, not as a failed check.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(s->value(), 0);
}

}  // namespace
}  // namespace varmo::platform::metal
