#pragma once

#include <cmath>
#include <cstdint>

#include "varmo/image/Color.h"

namespace varmo::geometry::style::detail {

// An integral value kept modulo 256 as a texel byte. Widths come from style
// documents, so a value beyond every integer type (or not a number) must not
// reach an integer conversion; those give 0.
inline std::uint8_t byteOf(double integral) noexcept {
    // Every width a style really has takes this road.
    if (integral > -2147483648.0 && integral < 2147483648.0) {
        return static_cast<std::uint8_t>(static_cast<std::int64_t>(integral) & 0xFF);
    }
    if (!std::isfinite(integral)) {
        return 0;
    }
    double wrapped = std::fmod(integral, 256.0);
    if (wrapped < 0.0) {
        wrapped += 256.0;
    }
    return static_cast<std::uint8_t>(wrapped);
}

// Toward zero; the integer conversion truncates on the common road.
inline double wholePart(double value) noexcept {
    if (value > -2147483648.0 && value < 2147483648.0) {
        return static_cast<double>(static_cast<std::int64_t>(value));
    }
    return std::trunc(value);
}

// Toward zero, modulo 256.
inline std::uint8_t truncatedByte(double value) noexcept {
    return byteOf(wholePart(value));
}

// To the nearest integer, halves away from zero, modulo 256.
inline std::uint8_t roundedByte(double value) noexcept {
    return byteOf(std::round(value));
}

// A texel from four byte values (each kept modulo 256).
inline image::Color texel(unsigned int r, unsigned int g, unsigned int b, unsigned int a) noexcept {
    return image::Color(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                        static_cast<unsigned char>(b), static_cast<unsigned char>(a));
}

}  // namespace varmo::geometry::style::detail
