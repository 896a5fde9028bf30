#pragma once

#include <array>
#include <cmath>
#include <iosfwd>
#include <memory>
#include <string>
#include <type_traits>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::math::primitive {

// A 2-D axis-aligned box (screen and map footprints). Nothing keeps
// min <= max: the default box is empty, so expanding it by a point makes
// exactly that point.
template <class T, class R>
class AxisAlignedBox2T {
public:
    using Vector = algebra::Vector2T<T, R>;

    Vector min = Vector::Largest();
    Vector max = Vector::Smallest();

    constexpr AxisAlignedBox2T() noexcept = default;
    constexpr AxisAlignedBox2T(Vector const& min_, Vector const& max_) noexcept : min(min_), max(max_) {}
    constexpr AxisAlignedBox2T(T minX, T minY, T maxX, T maxY) noexcept : min(minX, minY), max(maxX, maxY) {}

    // A ring: (min.x, min.y), (max.x, min.y), (max.x, max.y), (min.x, max.y).
    std::shared_ptr<std::array<Vector, 4>> getCorners() const;

    constexpr Vector getCenter() const noexcept { return (min + max) * T(0.5); }

    // Overlap with the border counting as inside.
    constexpr bool intersect(AxisAlignedBox2T const& o) const noexcept {
        return o.max.x >= min.x && max.x >= o.min.x && o.max.y >= min.y && max.y >= o.min.y;
    }
    // Against the box from lower to upper, taken as they come (not
    // reordered). Mixed precisions are compared in double.
    constexpr bool intersect(algebra::Vector2T<double, double> const& lower,
                             algebra::Vector2T<double, double> const& upper) const noexcept {
        return overlaps(lower, upper);
    }
    constexpr bool intersect(algebra::Vector2T<float, float> const& lower,
                             algebra::Vector2T<float, float> const& upper) const noexcept {
        return overlaps(lower, upper);
    }
    constexpr bool contains(AxisAlignedBox2T const& o) const noexcept {
        return o.min.x >= min.x && max.x >= o.max.x && o.min.y >= min.y && max.y >= o.max.y;
    }
    constexpr bool contains(Vector const& p) const noexcept {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
    }
    constexpr void expand(Vector const& p) noexcept {
        max.ceil(p);
        min.floor(p);
    }
    // By the other box's min and then its max: expanding by the empty box
    // therefore gives the box that holds everything, not this box.
    constexpr void expand(AxisAlignedBox2T const& o) noexcept {
        expand(o.min);
        expand(o.max);
    }
    // Radius of the origin-centred circle that encloses the box.
    T getRadius() const noexcept {
        T const x = farthest(min.x, max.x);
        T const y = farthest(min.y, max.y);
        return std::sqrt(x * x + y * y);
    }

    // All four coordinates within 1e-7.
    constexpr bool operator==(AxisAlignedBox2T const& o) const noexcept {
        return min == o.min && max == o.max;
    }
    constexpr bool operator!=(AxisAlignedBox2T const& o) const noexcept { return !(*this == o); }

    std::string toString() const;

    static const AxisAlignedBox2T _Smallest;
    static const AxisAlignedBox2T _Largest;
    static const AxisAlignedBox2T _Zero;
    // The empty box.
    static constexpr AxisAlignedBox2T const& Smallest() noexcept { return _Smallest; }
    // The box that holds everything.
    static constexpr AxisAlignedBox2T const& Largest() noexcept { return _Largest; }
    static constexpr AxisAlignedBox2T const& Zero() noexcept { return _Zero; }

private:
    template <class U>
    constexpr bool overlaps(algebra::Vector2T<U, U> const& lower,
                            algebra::Vector2T<U, U> const& upper) const noexcept {
        using C = std::common_type_t<T, U>;
        return C(upper.x) >= C(min.x) && C(max.x) >= C(lower.x) && C(upper.y) >= C(min.y) &&
               C(max.y) >= C(lower.y);
    }
    static T farthest(T lo, T hi) noexcept {
        T r = -lo;
        if (lo > r) {
            r = lo;
        }
        T const h = std::abs(hi);
        return h > r ? h : r;
    }
};

// Constant-initialised from literals: the vector types are declared for
// explicit instantiation, and a compiler may then refuse their named
// constants inside a constant expression.
template <class T, class R>
constexpr AxisAlignedBox2T<T, R> AxisAlignedBox2T<T, R>::_Smallest{
    algebra::Vector2T<T, R>{std::numeric_limits<T>::max(), std::numeric_limits<T>::max()},
    algebra::Vector2T<T, R>{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()}};
template <class T, class R>
constexpr AxisAlignedBox2T<T, R> AxisAlignedBox2T<T, R>::_Largest{
    algebra::Vector2T<T, R>{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()},
    algebra::Vector2T<T, R>{std::numeric_limits<T>::max(), std::numeric_limits<T>::max()}};
template <class T, class R>
constexpr AxisAlignedBox2T<T, R> AxisAlignedBox2T<T, R>::_Zero{algebra::Vector2T<T, R>{}, algebra::Vector2T<T, R>{}};

// Text form "(min,max)", e.g. ((0,0),(1,1)).
template <class T, class R>
std::ostream& operator<<(std::ostream& os, AxisAlignedBox2T<T, R> const& box);

extern template class AxisAlignedBox2T<double, double>;
extern template class AxisAlignedBox2T<float, float>;

}  // namespace varmo::math::primitive
