#pragma once

#include <cstdint>

#include "varmo/math/algebra/Vector4T.h"

// The value types the graphics core shares with the math, toolkit and image
// libraries. The 4x4 matrix, the size, the rectangle and the colour are not in
// this tree yet, so `interim` holds stand-ins with the same members and the
// same behaviour for what the graphics core uses, and the names below refer to
// them. When those libraries land, each alias is pointed at the real type
// (math::algebra::Matrix4T, base::toolkit::SizeT and RectangleT, image::Color)
// and its stand-in is deleted; no caller changes. The stand-ins live in a
// namespace of their own so that they can never be mistaken for the real types
// by the linker.
namespace varmo::graphics {

namespace interim {

// A 4x4 matrix stored column by column: m[4 * column + row]; the translation
// is in m[12], m[13] and m[14], the diagonal in m[0], m[5], m[10], m[15].
template <class T, class R>
class Matrix4T {
public:
    T m[16];

    // Leaves the elements unset.
    Matrix4T() noexcept = default;

    static constexpr Matrix4T Identity() noexcept {
        Matrix4T r;
        for (int i = 0; i < 16; ++i) {
            r.m[i] = (i % 5 == 0) ? T(1) : T(0);
        }
        return r;
    }

    // This times o: o is applied first.
    constexpr Matrix4T operator*(Matrix4T const& o) const noexcept {
        Matrix4T r;
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                r.m[4 * c + row] = m[row] * o.m[4 * c] + m[4 + row] * o.m[4 * c + 1] +
                                   m[8 + row] * o.m[4 * c + 2] + m[12 + row] * o.m[4 * c + 3];
            }
        }
        return r;
    }

    // The general inverse by cofactors; a singular matrix gives non-finite
    // elements.
    Matrix4T inverseCopy() const noexcept {
        auto const a = [this](int r, int c) { return m[4 * c + r]; };
        T const s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
        T const s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
        T const s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
        T const s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
        T const s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
        T const s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
        T const c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
        T const c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
        T const c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
        T const c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
        T const c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
        T const c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
        T const inv = T(1) / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
        // Element (row, column) of the inverse, stored column by column.
        T const rows[4][4] = {
            {(a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3) * inv,
             (-a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3) * inv,
             (a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3) * inv,
             (-a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3) * inv},
            {(-a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1) * inv,
             (a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1) * inv,
             (-a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1) * inv,
             (a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1) * inv},
            {(a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0) * inv,
             (-a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0) * inv,
             (a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0) * inv,
             (-a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0) * inv},
            {(-a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0) * inv,
             (a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0) * inv,
             (-a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0) * inv,
             (a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0) * inv},
        };
        Matrix4T r;
        for (int row = 0; row < 4; ++row) {
            for (int c = 0; c < 4; ++c) {
                r.m[4 * c + row] = rows[row][c];
            }
        }
        return r;
    }
};

// An extent; 0 x 0 by default.
template <class T>
class SizeT {
public:
    T width;
    T height;

    constexpr SizeT() noexcept : width(0), height(0) {}
    constexpr SizeT(unsigned int w, unsigned int h) noexcept
        : width(static_cast<T>(w)), height(static_cast<T>(h)) {}

    constexpr bool operator==(SizeT const& o) const noexcept {
        return width == o.width && height == o.height;
    }
    constexpr bool operator!=(SizeT const& o) const noexcept { return !(*this == o); }
};

// A left-top corner and an extent; the unit rectangle by default.
template <class T>
class RectangleT {
public:
    T x;
    T y;
    T width;
    T height;

    constexpr RectangleT() noexcept : x(0), y(0), width(1), height(1) {}
    constexpr RectangleT(T x_, T y_, T w, T h) noexcept : x(x_), y(y_), width(w), height(h) {}

    constexpr bool operator==(RectangleT const& o) const noexcept {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    constexpr bool operator!=(RectangleT const& o) const noexcept { return !(*this == o); }
};

// A packed colour 0xRRGGBBAA; opaque white by default.
class Color {
public:
    constexpr Color() noexcept : _rgba(0xFFFFFFFFu) {}
    constexpr Color(unsigned int rgba) noexcept : _rgba(rgba) {}

    constexpr bool operator==(Color const& o) const noexcept { return _rgba == o._rgba; }
    constexpr bool operator!=(Color const& o) const noexcept { return _rgba != o._rgba; }

    constexpr unsigned int getRGBAColor() const noexcept { return _rgba; }
    // The channels in 0..1, red first.
    constexpr math::algebra::Vector4T<float, float> getNRGBAColor() const noexcept {
        constexpr float k = 1.0f / 255.0f;
        return {static_cast<float>((_rgba >> 24) & 0xFFu) * k, static_cast<float>((_rgba >> 16) & 0xFFu) * k,
                static_cast<float>((_rgba >> 8) & 0xFFu) * k, static_cast<float>(_rgba & 0xFFu) * k};
    }

private:
    unsigned int _rgba;
};

}  // namespace interim

template <class T, class R>
using Matrix4T = interim::Matrix4T<T, R>;
template <class T>
using SizeT = interim::SizeT<T>;
template <class T>
using RectangleT = interim::RectangleT<T>;
using Color = interim::Color;

}  // namespace varmo::graphics

// Declarations that agree with the image library's own, so that the graphics
// core can name them without depending on that library.
namespace varmo::image {
enum class PixelFormat : std::uint32_t;
class ImageData;
}  // namespace varmo::image
