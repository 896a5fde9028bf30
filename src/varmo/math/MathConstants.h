/*
 * Shared numeric constants, fixed at compile time, for the math code.
 */
#pragma once

namespace varmo::math {

inline constexpr double PI = 3.141592653589793;
// EulerAngleT compares its middle angle with this to detect a locked frame.
inline constexpr double PI_OVER_2 = 1.5707963267948966;
inline constexpr double PI_OVER_4 = 0.7853981633974483;
// Multiply degrees by this to get radians: 180 gives PI.
inline constexpr double DegToRad = 0.017453292519943295;
inline constexpr double RadToDeg = 57.29577951308232;
inline constexpr float IEEE_1_0 = 1.0f;
inline constexpr float IEEE_255_0 = 255.0f;
// The natural logarithm of 2.
inline constexpr double Log2 = 0.6931471805599453;
// Tolerance of every approximate comparison in the math library.
inline constexpr double EPSILON = 1e-7;
inline constexpr double Root_2 = 1.4142135623730951;
// The float twin keeps float expressions from being promoted to double.
inline constexpr float Root_2f = 1.4142135f;
inline constexpr double Root_3 = 1.7320508075688772;
inline constexpr float Root_3f = 1.7320508f;
inline constexpr double Root_5 = 2.23606797749979;
inline constexpr float Root_5f = 2.236068f;

}  // namespace varmo::math
