#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/ScalarCast.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::base::toolkit {

// A left-top corner and an extent.
template <class T>
class RectangleT {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>,
                  "RectangleT exists for int and float only");

public:
    T x;
    T y;
    T width;
    T height;

    // The unit rectangle, not Zero().
    constexpr RectangleT() noexcept : x(0), y(0), width(1), height(1) {}
    constexpr RectangleT(T x_, T y_, T w, T h) noexcept : x(x_), y(y_), width(w), height(h) {}

    constexpr bool operator==(RectangleT const& o) const noexcept {
        return detail::sameBits(x, o.x) && detail::sameBits(y, o.y) && detail::sameBits(width, o.width) &&
               detail::sameBits(height, o.height);
    }
    constexpr bool operator!=(RectangleT const& o) const noexcept { return !(*this == o); }

    constexpr T getMaxSideLength() const noexcept { return width > height ? width : height; }
    // The sum of squares is formed in T (32 bits for int) and only then widened.
    double getDiagonalLength() const noexcept {
        T const sum = detail::wrapAdd(detail::wrapMul(width, width), detail::wrapMul(height, height));
        return std::sqrt(static_cast<double>(sum));
    }
    constexpr PointT<float> getCenterPoint() const noexcept {
        return {static_cast<float>(x) + static_cast<float>(width) * 0.5f,
                static_cast<float>(y) + static_cast<float>(height) * 0.5f};
    }

    // Strict on every edge: a point on the border, the left-top corner
    // included, is outside; so is a NaN coordinate. The far bounds are formed
    // in T before they are converted to the point's type.
    constexpr bool containPoint(PointT<T> const& p) const noexcept { return contains<T>(p.x, p.y); }
    constexpr bool containPoint(math::algebra::Vector2T<double, double> const& p) const noexcept {
        return contains<double>(p.x, p.y);
    }
    constexpr bool containPoint(math::algebra::Vector2T<float, float> const& p) const noexcept {
        return contains<float>(p.x, p.y);
    }

    static const RectangleT _Zero;
    static constexpr RectangleT const& Zero() noexcept { return _Zero; }

private:
    template <class P>
    constexpr bool contains(P px, P py) const noexcept {
        P const left = static_cast<P>(x);
        P const top = static_cast<P>(y);
        P const right = static_cast<P>(detail::wrapAdd(x, width));
        P const bottom = static_cast<P>(detail::wrapAdd(y, height));
        return left < px && px < right && top < py && py < bottom;
    }
};

template <class T>
constexpr RectangleT<T> RectangleT<T>::_Zero{T(0), T(0), T(0), T(0)};

extern template class RectangleT<int>;
extern template class RectangleT<float>;

}  // namespace varmo::base::toolkit
