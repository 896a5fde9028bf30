#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "math/InterpolationTypes.h"
#include "math/MathTypes.h"
#include "varmo/math/interpolation/InterpolationT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::interpolation;
using namespace varmo::math::test;

// The textbook shape of each curve as the share of the change reached at
// u = t / d, written independently of the implementation's formulas. Valid
// for u outside [0, 1] too, as the curves are not clamped.
struct Curve {
    char const* name;
    double (*weight)(double u);
};

double cube(double v) { return v * v * v; }
double fourth(double v) { return v * v * v * v; }
double fifth(double v) { return v * v * v * v * v; }

Curve const kCurves[16] = {
    {"Linear", [](double u) { return u; }},
    {"QuadraticIn", [](double u) { return u * u; }},
    {"QuadraticOut", [](double u) { return 1 - (1 - u) * (1 - u); }},
    {"QuadraticInOut", [](double u) { return u < 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u); }},
    {"CubicIn", [](double u) { return cube(u); }},
    {"CubicOut", [](double u) { return 1 - cube(1 - u); }},
    {"CubicInOut", [](double u) { return u < 0.5 ? 4 * cube(u) : 1 - 4 * cube(1 - u); }},
    {"QuarticIn", [](double u) { return fourth(u); }},
    {"QuarticOut", [](double u) { return 1 - fourth(1 - u); }},
    {"QuarticInOut", [](double u) { return u < 0.5 ? 8 * fourth(u) : 1 - 8 * fourth(1 - u); }},
    {"QuinticIn", [](double u) { return fifth(u); }},
    {"QuinticOut", [](double u) { return 1 - fifth(1 - u); }},
    {"QuinticInOut", [](double u) { return u < 0.5 ? 16 * fifth(u) : 1 - 16 * fifth(1 - u); }},
    {"SignIn", [](double u) { return 1 - std::cos(u * PI / 2); }},
    {"SignOut", [](double u) { return std::sin(u * PI / 2); }},
    {"SignInOut", [](double u) { return (1 - std::cos(u * PI)) / 2; }},
};

template <class R, class T>
using Fn = T (*)(R, T const&, T const&, R);

template <class R, class T>
std::array<Fn<R, T>, 16> functions() {
    using E = InterpolationT<R, T>;
    return {&E::Linear,       &E::QuadraticIn,  &E::QuadraticOut,  &E::QuadraticInOut,
            &E::CubicIn,      &E::CubicOut,     &E::CubicInOut,    &E::QuarticIn,
            &E::QuarticOut,   &E::QuarticInOut, &E::QuinticIn,     &E::QuinticOut,
            &E::QuinticInOut, &E::SignIn,       &E::SignOut,       &E::SignInOut};
}

template <class P>
class Easing : public ::testing::Test {
public:
    using R = typename P::R;
    using T = typename P::T;
    using C = Components<R, T>;
};
TYPED_TEST_SUITE(Easing, AllEased, EasedNames);

// Every curve over every instantiation: start exactly at t = 0, the
// curve's share of the change at quarter, half and three-quarter time, the
// full change at t = d, and the same curve beyond both ends. The change has a
// zero component, which must stay exactly at its start.
TYPED_TEST(Easing, FollowsEachCurveComponentByComponent) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    using C = typename TestFixture::C;
    T const b = valueOf<R, T>({1.5, -2.0, 0.25, 4.0});
    T const c = valueOf<R, T>({2.0, 0.0, -3.0, 0.5});
    R const d = R(8);
    auto const fns = functions<R, T>();
    for (std::size_t m = 0; m < 16; ++m) {
        SCOPED_TRACE(kCurves[m].name);
        for (double u : {0.0, 0.25, 0.5, 0.75, 1.0, -0.5, 2.0}) {
            SCOPED_TRACE(u);
            auto const got = C::get(fns[m](static_cast<R>(u * 8), b, c, d));
            auto const bs = C::get(b);
            auto const cs = C::get(c);
            for (std::size_t i = 0; i < C::N; ++i) {
                if (u == 0.0 || cs[i] == R(0)) {
                    EXPECT_EQ(got[i], bs[i]) << "component " << i;
                    continue;
                }
                double const want = double(bs[i]) + kCurves[m].weight(u) * double(cs[i]);
                double const tol = 4 * kLoose<R> * std::max(1.0, std::abs(want));
                EXPECT_NEAR(double(got[i]), want, tol) << "component " << i;
            }
        }
    }
}

// At x = 1 the InOut curves take their second branch; both branches meet at
// half the change, so values just either side agree with it.
TYPED_TEST(Easing, InOutBranchesMeetAtHalfTime) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    using C = typename TestFixture::C;
    T const b = valueOf<R, T>({-1.0, 3.0, 0.5, 2.0});
    T const c = valueOf<R, T>({4.0, -6.0, 1.0, 10.0});
    R const d = R(100);
    auto const fns = functions<R, T>();
    for (std::size_t m : {3u, 6u, 9u, 12u, 15u}) {
        SCOPED_TRACE(kCurves[m].name);
        for (R t : {R(49.99), R(50), R(50.01)}) {
            auto const got = C::get(fns[m](t, b, c, d));
            for (std::size_t i = 0; i < C::N; ++i) {
                double const half = double(C::get(b)[i]) + double(C::get(c)[i]) / 2;
                EXPECT_NEAR(double(got[i]), half, 1e-3 * std::abs(double(C::get(c)[i])));
            }
        }
    }
}

TYPED_TEST(Easing, ZeroChangeStaysAtStart) {
    using R = typename TestFixture::R;
    using T = typename TestFixture::T;
    T const b = valueOf<R, T>({7.0, -0.5, 3.25, 1.0});
    T const zero{};
    auto const fns = functions<R, T>();
    for (std::size_t m = 0; m < 16; ++m) {
        for (R t : {R(0), R(3), R(10), R(25)}) {
            EXPECT_EQ(TestFixture::C::get(fns[m](t, b, zero, R(10))), TestFixture::C::get(b))
                << kCurves[m].name << " t=" << t;
        }
    }
}

// In single precision cos(pi/2) is -4.4e-8: taken in float, SignIn would
// overshoot its end value by a unit in the last place for a change of 1.9.
// The trigonometry in double lands exactly on it.
template <class P>
class FloatEasing : public Easing<P> {};
TYPED_TEST_SUITE(FloatEasing, EasedOver<float>, EasedNames);

TYPED_TEST(FloatEasing, SineCurvesUseDoubleTrigonometry) {
    using T = typename TestFixture::T;
    T const zero{};
    T const c = valueOf<float, T>({1.9, 1.9, 1.9, 1.9});
    EXPECT_EQ(TestFixture::C::get(InterpolationT<float, T>::SignIn(1.0f, zero, c, 1.0f)), TestFixture::C::get(c));
}

}  // namespace
