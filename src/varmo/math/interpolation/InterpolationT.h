#pragma once

#include <cmath>
#include <type_traits>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::math::interpolation {

// The easing curves f(t, start, change, duration): start at t = 0 and
// start + change at t = duration. R is the type of t and duration, T the
// animated value: R itself, or a vector or Euler angle over R whose
// components all move by one scalar weight. t is not clamped and a zero
// duration is not guarded; the interpolators keep both in range.
template <class R, class T>
class InterpolationT {
    static_assert(std::is_floating_point_v<R>, "easing works on a real type");

    // A scalar value, as opposed to a vector or an Euler angle over R.
    static constexpr bool kScalar = std::is_same_v<R, T>;

public:
    static T Linear(R t, T const& b, T const& c, R d) noexcept { return c * t / d + b; }

    static T QuadraticIn(R t, T const& b, T const& c, R d) noexcept {
        R const u = t / d;
        return c * (u * u) + b;
    }
    static T QuadraticOut(R t, T const& b, T const& c, R d) noexcept {
        R const u = t / d;
        return b - c * u * (u - R(2));
    }
    static T QuadraticInOut(R t, T const& b, T const& c, R d) noexcept {
        R const x = t / (d * R(0.5));
        if (x < R(1)) {
            return c * R(0.5) * (x * x) + b;
        }
        return c * R(-0.5) * ((x - R(3)) * (x - R(1)) - R(1)) + b;
    }

    static T CubicIn(R t, T const& b, T const& c, R d) noexcept { return c * std::pow(t / d, R(3)) + b; }
    static T CubicOut(R t, T const& b, T const& c, R d) noexcept {
        return c * (std::pow(t / d - R(1), R(3)) + R(1)) + b;
    }
    static T CubicInOut(R t, T const& b, T const& c, R d) noexcept {
        R const x = t / (d * R(0.5));
        if (x < R(1)) {
            return c * R(0.5) * (x * x * x) + b;
        }
        return c * R(0.5) * (std::pow(x - R(2), R(3)) + R(2)) + b;
    }

    static T QuarticIn(R t, T const& b, T const& c, R d) noexcept { return c * std::pow(t / d, R(4)) + b; }
    static T QuarticOut(R t, T const& b, T const& c, R d) noexcept {
        return b - c * (std::pow(t / d - R(1), R(4)) - R(1));
    }
    static T QuarticInOut(R t, T const& b, T const& c, R d) noexcept {
        R const x = t / (d * R(0.5));
        if (x < R(1)) {
            return c * R(0.5) * (x * x * x * x) + b;
        }
        return c * R(-0.5) * (std::pow(x - R(2), R(4)) - R(2)) + b;
    }

    static T QuinticIn(R t, T const& b, T const& c, R d) noexcept { return c * std::pow(t / d, R(5)) + b; }
    static T QuinticOut(R t, T const& b, T const& c, R d) noexcept {
        return c * (std::pow(t / d - R(1), R(5)) + R(1)) + b;
    }
    static T QuinticInOut(R t, T const& b, T const& c, R d) noexcept {
        R const x = t / (d * R(0.5));
        if (x < R(1)) {
            return c * R(0.5) * (x * x * x * x * x) + b;
        }
        return c * R(0.5) * (std::pow(x - R(2), R(5)) + R(2)) + b;
    }

    // The sine family takes its angle and trigonometry in double for every
    // R: single precision would leave cos(pi/2) at -4.4e-8 instead of 6e-17,
    // visibly off the end value. A scalar float result is summed in double
    // and rounded once; vectors scale their components by the rounded factor.
    static T SignIn(R t, T const& b, T const& c, R d) noexcept {
        double const k = std::cos(static_cast<double>(t / d) * PI_OVER_2);
        if constexpr (kScalar) {
            return static_cast<T>(static_cast<double>(c) - static_cast<double>(c) * k + static_cast<double>(b));
        } else {
            return c - c * static_cast<R>(k) + b;
        }
    }
    static T SignOut(R t, T const& b, T const& c, R d) noexcept {
        double const k = std::sin(static_cast<double>(t / d) * PI_OVER_2);
        if constexpr (kScalar) {
            return static_cast<T>(static_cast<double>(c) * k + static_cast<double>(b));
        } else {
            return c * static_cast<R>(k) + b;
        }
    }
    static T SignInOut(R t, T const& b, T const& c, R d) noexcept {
        double const k = std::cos(static_cast<double>(t) * PI / static_cast<double>(d)) - 1.0;
        if constexpr (kScalar) {
            return static_cast<T>(static_cast<double>(c) * -0.5 * k + static_cast<double>(b));
        } else {
            return c * R(-0.5) * static_cast<R>(k) + b;
        }
    }
};

}  // namespace varmo::math::interpolation
