#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "varmo/math/MathConstants.h"

// Quantised tile data is read as signed bytes; the char vectors depend on it.
static_assert(std::is_signed_v<char>, "the math library needs a signed char");

namespace varmo::math::algebra::detail {

// The comparison tolerance in T: zero for the integer types, so their
// comparisons are exact.
template <class T>
inline constexpr T kEpsilon = static_cast<T>(EPSILON);

// b lies within [a - tolerance, a + tolerance], bounds included. Integer
// operands are compared at int width, so the bounds themselves never wrap.
template <class T>
constexpr bool within(T a, T b, T tolerance) noexcept {
    return b <= a + tolerance && b >= a - tolerance;
}

// A quotient that cannot trap: an integer division by zero gives 0.
template <class T>
constexpr T divide(T a, T b) noexcept {
    if constexpr (std::is_integral_v<T>) {
        if (b == 0) {
            return T(0);
        }
        return static_cast<T>(a / b);
    } else {
        return a / b;
    }
}

// Stores a real value into T, truncating toward zero for the integer types.
// A real that no int can hold (NaN, or beyond 32 bits) would make the
// conversion undefined; NaN becomes 0 and the others saturate before the
// value wraps into T.
template <class T, class R>
constexpr T fromReal(R v) noexcept {
    if constexpr (std::is_integral_v<T>) {
        if (!(v == v)) {
            return T(0);
        }
        if (v >= static_cast<R>(2147483648.0)) {
            return static_cast<T>(std::numeric_limits<std::int32_t>::max());
        }
        if (v <= static_cast<R>(-2147483648.0)) {
            return static_cast<T>(std::numeric_limits<std::int32_t>::min());
        }
        return static_cast<T>(static_cast<std::int32_t>(v));
    } else {
        return static_cast<T>(v);
    }
}

// Truncation toward zero into a 32-bit hash value, defined for every input.
constexpr std::int32_t truncateToInt32(double v) noexcept {
    return fromReal<std::int32_t>(v);
}

[[noreturn]] void throwOutOfRange();

}  // namespace varmo::math::algebra::detail
