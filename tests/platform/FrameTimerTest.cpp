#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "varmo/base/time/Clock.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/platform/Screen.h"

namespace varmo::platform {
namespace {

using base::time::ManualClock;
using base::time::TimePoint;
using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Tick k of a rate lies k / rate seconds after the start, rounded down to
// the nanosecond.
nanoseconds gridOffset(long long k, long long perSecond) {
    return nanoseconds(k * 1'000'000'000LL / perSecond);
}

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualClock::install();
        start = ManualClock::now();
    }
    void TearDown() override {
        ManualClock::uninstall();
        Screen::setMain(Screen{});
    }

    // Moves the clock to t and lets the loop run what is due.
    void runUntil(TimePoint t) {
        ManualClock::set(t);
        loop.runOnce();
    }

    // Records when each tick ran and which deadline it was for.
    void record(FrameTimer& timer) {
        timer.setTickCallback([this](TimePoint scheduled) {
            ranAt.push_back(ManualClock::now());
            deadlines.push_back(scheduled);
        });
    }

    MainLoop loop;
    TimePoint start;
    std::vector<TimePoint> ranAt;
    std::vector<TimePoint> deadlines;
};

TEST_F(FrameTimerTest, SteadyTimerTicksOnItsGridWithoutDrift) {
    for (int fps : {60, 120}) {
        SCOPED_TRACE(fps);
        ManualClock::set(start);
        ranAt.clear();
        deadlines.clear();
        SteadyFrameTimer timer(loop);
        record(timer);
        timer.start(fps, fps);
        EXPECT_EQ(timer.preferredFps(), fps);

        // One nanosecond early nothing runs; exactly on the deadline it does.
        ManualClock::set(start + gridOffset(1, fps) - 1ns);
        EXPECT_EQ(loop.runOnce(), 0u);
        // Three seconds of ticks, each delivered exactly at its deadline.
        for (long long k = 1; k <= 3 * fps; ++k) {
            runUntil(start + gridOffset(k, fps));
        }
        ASSERT_EQ(ranAt.size(), static_cast<std::size_t>(3 * fps));
        for (long long k = 1; k <= 3 * fps; ++k) {
            EXPECT_EQ(ranAt[k - 1], start + gridOffset(k, fps)) << "tick " << k;
        }
        EXPECT_EQ(deadlines, ranAt);
        EXPECT_EQ(loop.nextDeadline(), start + gridOffset(3 * fps + 1, fps));
    }
}

TEST_F(FrameTimerTest, StallGivesOneTickAndRestartsAPeriodLater) {
    SteadyFrameTimer timer(loop);
    record(timer);
    timer.start(60, 30);
    runUntil(start + gridOffset(1, 60));
    TimePoint const stallEnd = start + gridOffset(1, 60) + 200ms;
    runUntil(stallEnd);
    EXPECT_EQ(loop.runOnce(), 0u);  // no catch-up ticks
    ASSERT_EQ(ranAt.size(), 2u);
    EXPECT_EQ(ranAt[1], stallEnd);
    EXPECT_EQ(deadlines[1], start + gridOffset(2, 60));
    EXPECT_EQ(loop.nextDeadline(), stallEnd + gridOffset(1, 60));

    // The new grid holds from there.
    runUntil(stallEnd + gridOffset(1, 60));
    runUntil(stallEnd + gridOffset(2, 60));
    EXPECT_EQ(ranAt.size(), 4u);
    EXPECT_EQ(loop.nextDeadline(), stallEnd + gridOffset(3, 60));
}

TEST_F(FrameTimerTest, SteadyTimerFallsToWholeFractionsOfTheRateUnderLoad) {
    // Each tick takes `work` of clock time at 120 Hz with a minimum of 30.
    struct Case {
        nanoseconds work;
        long long nextTick;  // grid index of the next deadline, 0 = restarted
    } const cases[] = {
        {5ms, 2},   // fits the period: next deadline on the grid
        {10ms, 3},  // overruns one period: 60 Hz
        {30ms, 5},  // four periods: 30 Hz, the minimum
        {40ms, 0},  // would go below 30 Hz: restart one period after the tick
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.work.count());
        ManualClock::set(start);
        SteadyFrameTimer timer(loop);
        timer.setTickCallback([&](TimePoint) { ManualClock::advance(c.work); });
        timer.start(120, 30);
        ManualClock::set(start + gridOffset(1, 120));
        EXPECT_EQ(loop.runOnce(), 1u);
        TimePoint const expected = c.nextTick == 0 ? start + gridOffset(1, 120) + c.work + gridOffset(1, 120)
                                                   : start + gridOffset(c.nextTick, 120);
        EXPECT_EQ(loop.nextDeadline(), expected);
    }
}

TEST_F(FrameTimerTest, MinimumEqualToPreferredRestartsAfterAnyMissedDeadline) {
    SteadyFrameTimer timer(loop);
    record(timer);
    timer.start(60, 60);
    // Late, but before the following deadline: stays on the grid.
    runUntil(start + gridOffset(1, 60) + 10ms);
    EXPECT_EQ(loop.nextDeadline(), start + gridOffset(2, 60));
    // Past the following deadline too: restarts.
    TimePoint const late = start + gridOffset(3, 60) + 1ms;
    runUntil(late);
    EXPECT_EQ(loop.nextDeadline(), late + gridOffset(1, 60));
}

TEST_F(FrameTimerTest, RatesAreAdjustedAndTakeEffectAtTheNextStart) {
    Screen::setMain(Screen{2.0, 90, 0.0});
    SteadyFrameTimer timer(loop);
    timer.start(0, 30);  // 0: the screen's maximum
    EXPECT_EQ(timer.preferredFps(), 90);
    EXPECT_EQ(timer.minFps(), 30);
    EXPECT_EQ(loop.nextDeadline(), start + gridOffset(1, 90));

    timer.start(120, 30);  // running: ignored
    EXPECT_EQ(timer.preferredFps(), 90);
    EXPECT_EQ(loop.nextDeadline(), start + gridOffset(1, 90));

    timer.stop();
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);
    timer.start(120, 500);  // the minimum cannot exceed the preferred rate
    EXPECT_EQ(timer.preferredFps(), 120);
    EXPECT_EQ(timer.minFps(), 120);
    EXPECT_EQ(loop.nextDeadline(), start + gridOffset(1, 120));
    timer.stop();

    timer.start(1'000'000, 0);
    EXPECT_EQ(timer.preferredFps(), FrameTimer::kMaxFps);
    EXPECT_EQ(timer.minFps(), 1);
}

TEST_F(FrameTimerTest, StopInsideATickMakesItTheLast) {
    SteadyFrameTimer timer(loop);
    int ticks = 0;
    timer.setTickCallback([&](TimePoint) {
        if (++ticks == 2) {
            timer.stop();
        }
    });
    timer.start(60, 60);
    for (long long k = 1; k <= 5; ++k) {
        runUntil(start + gridOffset(k, 60));
    }
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);
}

TEST_F(FrameTimerTest, RestartInsideATickLeavesOneScheduleAtTheNewRate) {
    SteadyFrameTimer timer(loop);
    int ticks = 0;
    timer.setTickCallback([&](TimePoint) {
        if (++ticks == 1) {
            timer.stop();
            timer.start(120, 120);
        }
    });
    timer.start(60, 60);
    TimePoint const firstTick = start + gridOffset(1, 60);
    runUntil(firstTick);
    EXPECT_EQ(loop.nextDeadline(), firstTick + gridOffset(1, 120));
    runUntil(firstTick + gridOffset(1, 120));
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(loop.nextDeadline(), firstTick + gridOffset(2, 120));
}

TEST_F(FrameTimerTest, DestroyingARunningTimerCancelsItsDeadline) {
    {
        SteadyFrameTimer steady(loop);
        FixedIntervalTimer fixed(loop, 2);
        steady.start(60, 60);
        fixed.start(60, 60);
        EXPECT_NE(loop.nextDeadline(), std::nullopt);
    }
    EXPECT_EQ(loop.nextDeadline(), std::nullopt);
    ManualClock::advance(1s);
    EXPECT_EQ(loop.runOnce(), 0u);
}

TEST_F(FrameTimerTest, FixedIntervalTicksEveryNSixtiethsAndKeepsItsGrid) {
    FixedIntervalTimer timer(loop, 2);
    record(timer);
    timer.start(120, 30);  // the rates play no part
    for (long long k = 1; k <= 30; ++k) {
        runUntil(start + gridOffset(k, 30));
    }
    ASSERT_EQ(ranAt.size(), 30u);
    for (long long k = 1; k <= 30; ++k) {
        EXPECT_EQ(ranAt[k - 1], start + gridOffset(k, 30)) << "tick " << k;
    }

    // Late by more than two intervals: one tick, then back on the grid.
    runUntil(start + gridOffset(33, 30) + 5ms);
    EXPECT_EQ(loop.runOnce(), 0u);
    EXPECT_EQ(ranAt.size(), 31u);
    EXPECT_EQ(loop.nextDeadline(), start + gridOffset(34, 30));
}

TEST_F(FrameTimerTest, FixedIntervalChangesApplyAtTheNextStart) {
    FixedIntervalTimer timer(loop, 1);
    timer.setFrameInterval(0);  // ignored
    timer.setFrameInterval(-3);
    EXPECT_EQ(timer.frameInterval(), 1);
    timer.start(60, 60);
    timer.setFrameInterval(3);
    EXPECT_EQ(loop.nextDeadline(), start + gridOffset(1, 60));
    timer.stop();
    timer.start(60, 60);
    EXPECT_EQ(loop.nextDeadline(), start + gridOffset(1, 20));
}

TEST_F(FrameTimerTest, ManualTimerTicksOnlyWhileRunning) {
    ManualFrameTimer timer;
    record(timer);
    EXPECT_FALSE(timer.tick());
    timer.start(120, 30);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(timer.preferredFps(), 120);
    ManualClock::advance(3ms);
    EXPECT_TRUE(timer.tick());
    EXPECT_TRUE(timer.tick());
    timer.stop();
    EXPECT_FALSE(timer.tick());
    ASSERT_EQ(deadlines.size(), 2u);
    EXPECT_EQ(deadlines[0], start + 3ms);
}

}  // namespace
}  // namespace varmo::platform
