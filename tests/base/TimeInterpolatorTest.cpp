#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "varmo/base/time/Clock.h"
#include "varmo/base/toolkit/TimeInterpolatorT.h"

namespace {

using namespace std::chrono_literals;
using varmo::base::time::ManualClock;
using varmo::base::time::TimePoint;
using varmo::base::toolkit::TimeInterpolatorT;
using varmo::math::interpolation::InterpolationMethod;

template <class R>
class TimeInterpolator : public ::testing::Test {
protected:
    using TI = TimeInterpolatorT<R>;
    using Option = typename TI::Option;

    void SetUp() override { ManualClock::install(TimePoint{} + 1h); }
    void TearDown() override { ManualClock::uninstall(); }

    static Option linear(std::uint32_t duration, R from, R to) {
        return Option{duration, from, to, InterpolationMethod::Linear};
    }
};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(TimeInterpolator, Reals);

TYPED_TEST(TimeInterpolator, Construction) {
    typename TestFixture::TI ti;
    auto const& option = ti.getOption();
    EXPECT_EQ(option.duration, 0u);
    EXPECT_EQ(option.startValue, TypeParam(0));
    EXPECT_EQ(option.endValue, TypeParam(1));
    EXPECT_EQ(option.method, InterpolationMethod::CubicOut);
    EXPECT_EQ(ti.getElapsedTime(), 0u);

    auto const& null = TestFixture::TI::GetNullResult();
    EXPECT_EQ(null.value, TypeParam(0));
    EXPECT_EQ(null.state, 0);
    EXPECT_EQ(null.overrun, 0);
}

// 0 to 100 over 200 ms, linear: 25 at 50 ms; at 230 ms exactly the end
// value, finished, 30 ms over.
TYPED_TEST(TimeInterpolator, RunsAlongTheClock) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption(TestFixture::linear(200, R(0), R(100)));
    ti.start();
    ManualClock::advance(50ms);
    auto r = ti.getValue();
    EXPECT_NEAR(r.value, R(25), 1e-5);
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(ti.getTotalElapsedTime(), 50u);

    ManualClock::advance(180ms);
    r = ti.getValue();
    EXPECT_EQ(r.value, R(100));
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.overrun, 30);

    // A new start runs again from the start value.
    ti.start();
    ManualClock::advance(20ms);
    r = ti.getValue();
    EXPECT_NEAR(r.value, R(10), 1e-5);
    EXPECT_EQ(r.state, 1);
}

// The easing comes from the option; the end value is reported exactly, not
// as the curve's last value.
TYPED_TEST(TimeInterpolator, CurveAndExactEnd) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption({200, R(0.1), R(0.7), InterpolationMethod::CubicOut});
    ti.start();
    ManualClock::advance(100ms);
    EXPECT_NEAR(ti.getValue().value, R(0.1 + 0.6 * 0.875), 1e-6);
    ManualClock::advance(100ms);
    auto const r = ti.getValue();
    EXPECT_EQ(r.value, R(0.7));
    EXPECT_EQ(r.overrun, 0);
}

// A zero duration becomes 1 ms: the first read after start is finished.
TYPED_TEST(TimeInterpolator, ZeroDurationFinishesAtOnce) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption(TestFixture::linear(0, R(3), R(9)));
    ti.start();
    auto const r = ti.getValue();
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.value, R(9));
    EXPECT_EQ(r.overrun, 0);
}

// setDuration replaces the duration only; values and curve stay.
TYPED_TEST(TimeInterpolator, SetDurationKeepsValuesAndCurve) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption(TestFixture::linear(200, R(0), R(100)));
    ti.setDuration(400);
    EXPECT_EQ(ti.getOption().duration, 400u);
    EXPECT_EQ(ti.getOption().endValue, R(100));
    ti.start();
    ManualClock::advance(100ms);
    EXPECT_NEAR(ti.getValue().value, R(25), 1e-5);
}

// The elapsed offset counts as time already passed; stop clears it.
TYPED_TEST(TimeInterpolator, ElapsedOffset) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption(TestFixture::linear(200, R(0), R(100)));
    ti.start();
    ti.setElapsedTime(100);
    EXPECT_EQ(ti.getElapsedTime(), 100u);
    auto r = ti.getValue();
    EXPECT_NEAR(r.value, R(50), 1e-5);
    EXPECT_EQ(r.state, 1);
    ManualClock::advance(30ms);
    EXPECT_EQ(ti.getTotalElapsedTime(), 130u);

    ti.stop();
    EXPECT_EQ(ti.getElapsedTime(), 0u);
    EXPECT_EQ(ti.getTotalElapsedTime(), 30u);
    r = ti.getValue();
    EXPECT_NEAR(r.value, R(15), 1e-5);
    EXPECT_EQ(r.state, 1);
}

// Never started, the interpolator measures from the clock's epoch and is
// long finished. 2^32 + 50 ms after the epoch (49.7 days of uptime) it must
// still be: cut to 32 bits that time reads as 50 ms and the animation would
// run again.
TYPED_TEST(TimeInterpolator, NeverStartedStaysFinishedPast32BitMilliseconds) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption(TestFixture::linear(200, R(0), R(100)));
    auto r = ti.getValue();
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.value, R(100));

    std::uint64_t const wrap = std::uint64_t(1) << 32;
    ManualClock::set(TimePoint{} + std::chrono::milliseconds(wrap + 50));
    EXPECT_EQ(ti.getTotalElapsedTime(), wrap + 50);
    r = ti.getValue();
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.value, R(100));
    EXPECT_EQ(r.overrun, std::numeric_limits<std::int32_t>::max());
}

// The offset adds to a 64-bit total; a start later than the clock (a clock
// set back under test) counts as no time rather than wrapping.
TYPED_TEST(TimeInterpolator, TotalElapsedTimeIs64BitAndNeverNegative) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption(TestFixture::linear(200, R(0), R(100)));
    ManualClock::set(TimePoint{} + std::chrono::milliseconds(std::uint64_t(1) << 40));
    ti.setElapsedTime(std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(ti.getTotalElapsedTime(), (std::uint64_t(1) << 40) + std::numeric_limits<std::uint32_t>::max());

    ti.setElapsedTime(0);
    ti.start();
    ManualClock::set(TimePoint{} + 1h);
    EXPECT_EQ(ti.getTotalElapsedTime(), 0u);
    auto const r = ti.getValue();
    EXPECT_EQ(r.state, 1);
    EXPECT_NEAR(r.value, R(0.5), 1e-5);  // the curve at 1 ms
}

// An unknown curve id leaves the value where it was and finishes at once.
TYPED_TEST(TimeInterpolator, UnknownCurveFinishes) {
    using R = TypeParam;
    typename TestFixture::TI ti;
    ti.setOption({200, R(0), R(100), static_cast<InterpolationMethod>(42)});
    ti.start();
    ManualClock::advance(50ms);
    auto const r = ti.getValue();
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.value, R(100));
}

}  // namespace
