#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include "math/InterpolationTypes.h"
#include "varmo/math/interpolation/InterpolatorT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::interpolation;
using namespace varmo::math::test;

InterpolationMethod idOf(std::int32_t i) { return static_cast<InterpolationMethod>(i); }

template <class P>
class Interpolator : public ::testing::Test {
public:
    using R = typename P::R;
    using T = typename P::T;
    using C = Components<R, T>;
    using I = InterpolatorT<R, T>;
};
TYPED_TEST_SUITE(Interpolator, AllEased, EasedNames);

// Each id resolves to the curve of the same number: compare the shared
// callable with the easing function it should wrap.
TYPED_TEST(Interpolator, EveryIdSelectsItsCurve) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    using E = InterpolationT<R, T>;
    using Fn = T (*)(R, T const&, T const&, R);
    Fn const expected[16] = {&E::Linear,       &E::QuadraticIn,  &E::QuadraticOut, &E::QuadraticInOut,
                             &E::CubicIn,      &E::CubicOut,     &E::CubicInOut,   &E::QuarticIn,
                             &E::QuarticOut,   &E::QuarticInOut, &E::QuinticIn,    &E::QuinticOut,
                             &E::QuinticInOut, &E::SignIn,       &E::SignOut,      &E::SignInOut};
    T const b = valueOf<R, T>({1.0, -2.0, 3.0, -4.0});
    T const c = valueOf<R, T>({5.0, 6.0, -7.0, 8.0});
    for (std::int32_t id = 0; id < 16; ++id) {
        auto const method = TestFixture::I::GetMethod(idOf(id));
        ASSERT_TRUE(method) << id;
        for (R t : {R(13), R(37), R(71)}) {
            EXPECT_EQ(TestFixture::C::get((*method)(t, b, c, R(100))),
                      TestFixture::C::get(expected[id](t, b, c, R(100))))
                << "id " << id << " t " << t;
        }
    }
}

TYPED_TEST(Interpolator, SameIdSharesOneCallable) {
    using I = typename TestFixture::I;
    auto const cubic = I::GetMethod(InterpolationMethod::CubicOut);
    EXPECT_EQ(I::GetMethod(InterpolationMethod::CubicOut).get(), cubic.get());
    EXPECT_NE(I::GetMethod(InterpolationMethod::CubicIn).get(), cubic.get());

    // Selecting the id takes one more holder of the same callable; dropping
    // the interpolators gives the holds back.
    long const before = cubic.use_count();
    {
        I a;
        I b;
        a.setMethod(InterpolationMethod::CubicOut);
        b.setMethod(InterpolationMethod::CubicOut);
        EXPECT_EQ(cubic.use_count(), before + 2);
    }
    EXPECT_EQ(cubic.use_count(), before);
}

template <class R>
class ScalarInterpolator : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ScalarInterpolator, Reals);

// Linear from 0 to 10 over 100: time is held in [1, duration].
TYPED_TEST(ScalarInterpolator, LinearSteps) {
    using R = TypeParam;
    struct Step {
        R t;
        R value;
        bool finished;
    };
    Step const steps[] = {
        {R(0), R(0.1), false},   {R(50), R(5), false},
        {R(100), R(10), true},   {R(250), R(10), true},
        {R(-20), R(0.1), false}, {std::numeric_limits<R>::quiet_NaN(), R(0.1), false},
        {R(99.5), R(9.95), false},
    };
    InterpolatorT<R, R> interp;
    interp.setDuration(R(100));
    interp.setStartValue(R(0));
    interp.setEndValue(R(10));
    interp.setMethod(InterpolationMethod::Linear);
    for (Step const& s : steps) {
        EXPECT_EQ(interp.interpolate(s.t), s.finished) << s.t;
        EXPECT_NEAR(interp.getCurrentValue(), s.value, 1e-5) << s.t;
    }
}

TYPED_TEST(Interpolator, NewInterpolatorAnimatesFromZeroToZero) {
    using R = typename TestFixture::R;
    typename TestFixture::I interp;
    interp.setDuration(R(100));
    for (R t : {R(0), R(50), R(100), R(400)}) {
        interp.interpolate(t);
        for (R v : TestFixture::C::get(interp.getCurrentValue())) {
            EXPECT_EQ(v, R(0));
        }
    }
}

// The delta follows both setters in either order, and a change of the end
// value mid-way takes effect at the next step without restarting the time.
TYPED_TEST(Interpolator, DeltaFollowsBothSetters) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    T const from = valueOf<R, T>({2.0, -4.0, 8.0, 1.0});
    T const to = valueOf<R, T>({10.0, 4.0, -8.0, 3.0});
    typename TestFixture::I endFirst;
    typename TestFixture::I startFirst;
    for (auto* i : {&endFirst, &startFirst}) {
        i->setDuration(R(10));
    }
    endFirst.setEndValue(to);
    endFirst.setStartValue(from);
    startFirst.setStartValue(from);
    startFirst.setEndValue(to);
    endFirst.interpolate(R(5));
    startFirst.interpolate(R(5));
    auto const mid = TestFixture::C::get(endFirst.getCurrentValue());
    EXPECT_EQ(mid, TestFixture::C::get(startFirst.getCurrentValue()));
    for (std::size_t i = 0; i < mid.size(); ++i) {
        EXPECT_NEAR(mid[i], (TestFixture::C::get(from)[i] + TestFixture::C::get(to)[i]) / 2, 1e-5);
    }

    T const further = valueOf<R, T>({20.0, 20.0, 20.0, 20.0});
    endFirst.setEndValue(further);
    EXPECT_TRUE(endFirst.interpolate(R(10)));
    EXPECT_EQ(TestFixture::C::get(endFirst.getCurrentValue()), TestFixture::C::get(further));
}

TYPED_TEST(Interpolator, CubicOutEndsExactlyOnTheEndValue) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    T const from = valueOf<R, T>({2.0, -3.0, 0.0, 1.0});
    T const to = valueOf<R, T>({10.0, 5.0, 0.5, -7.0});
    typename TestFixture::I interp;
    interp.setDuration(R(300));
    interp.setStartValue(from);
    interp.setEndValue(to);
    interp.setMethod(InterpolationMethod::CubicOut);
    EXPECT_TRUE(interp.interpolate(R(300)));
    EXPECT_EQ(TestFixture::C::get(interp.getCurrentValue()), TestFixture::C::get(to));
    EXPECT_EQ(TestFixture::C::get(interp.getStartValue()), TestFixture::C::get(from));
    EXPECT_EQ(TestFixture::C::get(interp.getEndValue()), TestFixture::C::get(to));
}

// 0, negative and NaN durations become 1 ms: the first step lands on the end.
TYPED_TEST(Interpolator, DurationBelowOneBecomesOne) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    T const to = valueOf<R, T>({4.0, 8.0, -2.0, 6.0});
    for (R d : {R(0), R(-30), R(0.5), std::numeric_limits<R>::quiet_NaN()}) {
        typename TestFixture::I interp;
        interp.setDuration(d);
        interp.setEndValue(to);
        EXPECT_TRUE(interp.interpolate(R(0))) << d;
        EXPECT_EQ(TestFixture::C::get(interp.getCurrentValue()), TestFixture::C::get(to)) << d;
    }
}

// An id outside 0-15 selects nothing: the handle is empty, the valid ids are
// unaffected, and an interpolator left without a curve keeps its value and
// reports the animation finished.
TYPED_TEST(Interpolator, UnknownIdSelectsNothing) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    using I = typename TestFixture::I;
    for (std::int32_t id : {16, 99, -1, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_FALSE(I::GetMethod(idOf(id))) << id;
    }
    for (std::int32_t id = 0; id < 16; ++id) {
        EXPECT_TRUE(I::GetMethod(idOf(id))) << id;
    }

    I interp;
    interp.setDuration(R(100));
    interp.setEndValue(valueOf<R, T>({10.0, 10.0, 10.0, 10.0}));
    EXPECT_FALSE(interp.interpolate(R(50)));
    auto const held = TestFixture::C::get(interp.getCurrentValue());
    interp.setMethod(idOf(99));
    EXPECT_TRUE(interp.interpolate(R(75)));
    EXPECT_EQ(TestFixture::C::get(interp.getCurrentValue()), held);
    interp.setMethod(InterpolationMethod::Linear);
    EXPECT_FALSE(interp.interpolate(R(75)));
    EXPECT_NE(TestFixture::C::get(interp.getCurrentValue()), held);
}

// The first lookups of one instantiation race from many threads: the table
// is built exactly once, so every thread gets the same sixteen callables.
// (Each test runs in a fresh process under ctest, so this is the first use.)
TEST(InterpolatorConcurrency, FirstLookupsFromManyThreadsShareOneTable) {
    using I = InterpolatorT<float, algebra::EulerAngleT<float, float>>;
    constexpr int kThreads = 8;
    std::latch go(kThreads);
    std::vector<std::vector<void const*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            go.arrive_and_wait();
            for (std::int32_t id = 0; id < 16; ++id) {
                seen[k].push_back(I::GetMethod(idOf(id)).get());
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int k = 0; k < kThreads; ++k) {
        EXPECT_EQ(seen[k], seen[0]) << "thread " << k;
    }
    for (void const* p : seen[0]) {
        EXPECT_NE(p, nullptr);
    }
}

}  // namespace
