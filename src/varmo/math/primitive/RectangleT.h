#pragma once

#include <iosfwd>
#include <string>

namespace varmo::math::primitive {

// A rectangle of the math library (the label tree's node extent), kept as
// corner and extent.
template <class T, class R>
class RectangleT {
public:
    T x{};
    T y{};
    T width{};
    T height{};

    constexpr RectangleT() noexcept = default;
    constexpr RectangleT(T x_, T y_, T width_, T height_) noexcept
        : x(x_), y(y_), width(width_), height(height_) {}

    // Exact comparison of all four fields.
    constexpr bool operator==(RectangleT const& o) const noexcept {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    constexpr bool operator!=(RectangleT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;
};

// Text form "(x,y,width,height)".
template <class T, class R>
std::ostream& operator<<(std::ostream& os, RectangleT<T, R> const& r);

extern template class RectangleT<double, double>;
extern template class RectangleT<float, float>;

}  // namespace varmo::math::primitive
