#pragma once

#include <cstdint>

namespace varmo::math::interpolation {

// Easing curve ids. They travel unchanged from the public animation options
// to every animator, so the numbers are fixed: 0 to 15, without gaps.
enum class InterpolationMethod : std::int32_t {
    Linear = 0,
    QuadraticIn = 1,
    QuadraticOut = 2,
    QuadraticInOut = 3,
    CubicIn = 4,
    CubicOut = 5,
    CubicInOut = 6,
    QuarticIn = 7,
    QuarticOut = 8,
    QuarticInOut = 9,
    QuinticIn = 10,
    QuinticOut = 11,
    QuinticInOut = 12,
    SignIn = 13,
    SignOut = 14,
    SignInOut = 15,
};

inline constexpr std::int32_t InterpolationMethodCount = 16;

}  // namespace varmo::math::interpolation
