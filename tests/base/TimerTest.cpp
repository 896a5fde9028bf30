#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "varmo/base/time/Clock.h"
#include "varmo/base/toolkit/TimerT.h"

namespace {

using namespace std::chrono_literals;
using varmo::base::time::ManualClock;
using varmo::base::time::TimePoint;
using varmo::base::toolkit::TimerT;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { ManualClock::install(TimePoint{} + 1h); }
    void TearDown() override { ManualClock::uninstall(); }
};

// Counts are truncated toward zero in each resolution.
TEST_F(TimerTest, ElapsedTimeInEachResolution) {
    TimerT<std::chrono::milliseconds> ms;
    TimerT<std::chrono::microseconds> us;
    TimerT<std::chrono::nanoseconds> ns;
    EXPECT_EQ(ms.start(), 3'600'000);
    EXPECT_EQ(us.start(), 3'600'000'000);
    EXPECT_EQ(ns.start(), 3'600'000'000'000);
    ManualClock::advance(1900us);
    EXPECT_EQ(ms.getElapsedTime(), 1);
    EXPECT_EQ(us.getElapsedTime(), 1900);
    EXPECT_EQ(ns.getElapsedTime(), 1'900'000);
    ManualClock::advance(101us);
    EXPECT_EQ(ms.getElapsedTime(), 2);

    // Restarting measures from the new start.
    ManualClock::advance(500ms);
    EXPECT_EQ(ms.start(), 3'600'502);
    EXPECT_EQ(ms.getElapsedTime(), 0);
}

// A lap gives the time since the last start or lap and restarts at the same
// reading, so successive laps add up to the time that passed (less the
// truncated remainders, which a restart drops as start() does).
TEST_F(TimerTest, LapReturnsTheElapsedTimeAndRestartsAtThatReading) {
    TimerT<std::chrono::milliseconds> ms;
    ms.start();
    ManualClock::advance(16700us);
    EXPECT_EQ(ms.lap(), 16);
    EXPECT_EQ(ms.getElapsedTime(), 0);
    ManualClock::advance(999us);
    EXPECT_EQ(ms.lap(), 0);
    ManualClock::advance(2ms);
    EXPECT_EQ(ms.lap(), 2);
}

TEST_F(TimerTest, NeverStartedMeasuresFromTheClockEpoch) {
    TimerT<std::chrono::milliseconds> ms;
    EXPECT_EQ(ms.getElapsedTime(), 3'600'000);
}

// The wall-clock helpers against the system clock read on either side: the
// text is ctime's own form, newline included. Not std::time: on Linux it
// reads the kernel's coarse second, which can still show the second before
// one the precise clock has entered, so a helper read between the two came
// out a second after "after".
TEST(TimerWallClock, CurrentTimeDayAndText) {
    using Timer = TimerT<std::chrono::milliseconds>;
    auto const now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    std::time_t const before = now();
    std::int64_t const seconds = Timer::GetCurrentTimeT();
    std::int64_t const day = Timer::GetCurrentDayT();
    std::string const text = Timer::GetCurrentTime();
    std::time_t const after = now();

    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_GE(day, before / 86400);
    EXPECT_LE(day, after / 86400);

    char expected[32];
    bool matched = false;
    for (std::time_t t = before; t <= after; ++t) {
        matched = matched || text == ::ctime_r(&t, expected);
    }
    EXPECT_TRUE(matched) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(TimerT<std::chrono::nanoseconds>::GetCurrentDayT(), day);
}

// The wall-clock source is replaceable like the steady one; the text keeps
// the C library's layout, a one-digit day padded with a blank.
TEST(TimerWallClock, ManualWallClockFixesTheTextAndTheSeconds) {
    using varmo::base::time::ManualWallClock;
    using varmo::base::time::WallClock;
    using Timer = TimerT<std::chrono::milliseconds>;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 12;
    t.tm_hour = 17;
    t.tm_min = 7;
    t.tm_sec = 40;
    std::time_t const at = ::timegm(&t);
    ManualWallClock::install(WallClock::from_time_t(at));
    EXPECT_EQ(Timer::GetCurrentTime(), "Sat Dec 12 17:07:40 2026\n");
    EXPECT_EQ(Timer::GetCurrentTimeT(), static_cast<std::int64_t>(at));
    EXPECT_EQ(Timer::GetCurrentDayT(), static_cast<std::int64_t>(at) / 86400);
    ManualWallClock::advance(std::chrono::hours(24 * 80) - std::chrono::minutes(7 * 60 + 37));
    EXPECT_EQ(Timer::GetCurrentTime(), "Tue Mar  2 09:30:40 2027\n");

    ManualWallClock::uninstall();
}

}  // namespace
