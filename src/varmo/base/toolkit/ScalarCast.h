#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace varmo::base::toolkit::detail {

// Converts a constructor argument into a field of the value types. Integers
// keep their bit patterns when they go to unsigned, reals truncate toward zero
// when they go to an integer, and everything rounds to the nearest value when
// it goes to float. A real that the integer cannot hold saturates (NaN gives
// 0), so the conversion is never undefined.
template <class T, class U>
constexpr T scalarCast(U v) noexcept {
    if constexpr (std::is_integral_v<T> && std::is_floating_point_v<U>) {
        if (!(v == v)) {
            return T(0);
        }
        if (v <= static_cast<U>(std::numeric_limits<T>::lowest())) {
            return std::numeric_limits<T>::lowest();
        }
        // max() + 1 is a power of two and exact in every real type.
        if (v >= static_cast<U>(std::numeric_limits<T>::max()) + U(1)) {
            return std::numeric_limits<T>::max();
        }
        return static_cast<T>(v);
    } else {
        return static_cast<T>(v);
    }
}

// Integer sums wrap modulo 2^32 instead of overflowing.
template <class T>
constexpr T wrapAdd(T a, T b) noexcept {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
    } else {
        return a + b;
    }
}

template <class T>
constexpr T wrapSub(T a, T b) noexcept {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
    } else {
        return a - b;
    }
}

template <class T>
constexpr T wrapMul(T a, T b) noexcept {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(static_cast<U>(a) * static_cast<U>(b)));
    } else {
        return a * b;
    }
}

// Float fields compare by their bits, so -0.0 differs from +0.0 and a NaN
// equals the same NaN: a rectangle used as a key keeps a stable identity.
template <class T>
constexpr bool sameBits(T a, T b) noexcept {
    if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    } else {
        return a == b;
    }
}

}  // namespace varmo::base::toolkit::detail
