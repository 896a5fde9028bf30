#pragma once

#include <array>
#include <cmath>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::primitive {

// A 3-D axis-aligned box. Nothing keeps min <= max: the default box is
// empty (min at the largest value, max at the lowest), so expanding it by a
// point makes exactly that point.
template <class T, class R>
class AxisAlignedBoxT {
public:
    using Vector = algebra::Vector3T<T, R>;

    Vector min = Vector::Largest();
    Vector max = Vector::Smallest();

    constexpr AxisAlignedBoxT() noexcept = default;
    constexpr AxisAlignedBoxT(Vector const& min_, Vector const& max_) noexcept : min(min_), max(max_) {}
    constexpr AxisAlignedBoxT(T minX, T minY, T minZ, T maxX, T maxY, T maxZ) noexcept
        : min(minX, minY, minZ), max(maxX, maxY, maxZ) {}

    // Corner i takes x from max when bit 0 of i is set, y by bit 1, z by bit 2.
    std::shared_ptr<std::array<Vector, 8>> getCorners() const;

    // Overlap with the border counting as inside.
    constexpr bool intersect(AxisAlignedBoxT const& o) const noexcept {
        return o.max.x >= min.x && max.x >= o.min.x && o.max.y >= min.y && max.y >= o.min.y &&
               o.max.z >= min.z && max.z >= o.min.z;
    }
    constexpr bool contains(AxisAlignedBoxT const& o) const noexcept {
        return o.min.x >= min.x && max.x >= o.max.x && o.min.y >= min.y && max.y >= o.max.y &&
               o.min.z >= min.z && max.z >= o.max.z;
    }
    constexpr bool contains(Vector const& p) const noexcept {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }
    constexpr void expand(Vector const& p) noexcept {
        max.ceil(p);
        min.floor(p);
    }
    // By the other box's min and then its max: expanding by the empty box
    // therefore gives the box that holds everything, not this box.
    constexpr void expand(AxisAlignedBoxT const& o) noexcept {
        expand(o.min);
        expand(o.max);
    }
    // Radius of the origin-centred sphere that encloses the box (not half
    // its diagonal): boxes kept around a local origin use it as a bound.
    T getRadius() const noexcept {
        T const x = farthest(min.x, max.x);
        T const y = farthest(min.y, max.y);
        T const z = farthest(min.z, max.z);
        return std::sqrt(x * x + y * y + z * z);
    }

    // All six coordinates within 1e-7.
    constexpr bool operator==(AxisAlignedBoxT const& o) const noexcept {
        return min == o.min && max == o.max;
    }
    constexpr bool operator!=(AxisAlignedBoxT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;

    static const AxisAlignedBoxT _Smallest;
    static const AxisAlignedBoxT _Largest;
    static const AxisAlignedBoxT _Zero;
    // The empty box.
    static constexpr AxisAlignedBoxT const& Smallest() noexcept { return _Smallest; }
    // The box that holds everything.
    static constexpr AxisAlignedBoxT const& Largest() noexcept { return _Largest; }
    static constexpr AxisAlignedBoxT const& Zero() noexcept { return _Zero; }

private:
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
constexpr AxisAlignedBoxT<T, R> AxisAlignedBoxT<T, R>::_Smallest{
    algebra::Vector3T<T, R>{std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max()},
    algebra::Vector3T<T, R>{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(),
                            std::numeric_limits<T>::lowest()}};
template <class T, class R>
constexpr AxisAlignedBoxT<T, R> AxisAlignedBoxT<T, R>::_Largest{
    algebra::Vector3T<T, R>{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(),
                            std::numeric_limits<T>::lowest()},
    algebra::Vector3T<T, R>{std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max()}};
template <class T, class R>
constexpr AxisAlignedBoxT<T, R> AxisAlignedBoxT<T, R>::_Zero{algebra::Vector3T<T, R>{}, algebra::Vector3T<T, R>{}};

// Text form "(min,max)", e.g. ((0, 0, 0),(1, 1, 1)).
template <class T, class R>
std::ostream& operator<<(std::ostream& os, AxisAlignedBoxT<T, R> const& box);

// Rotates only the two stored corners, then swaps per axis where the new
// minimum exceeds the new maximum. The result need not contain the rotated
// box: the other six corners are not looked at.
template <class T, class R>
AxisAlignedBoxT<T, R> operator*(algebra::QuaternionT<T, R> const& q,
                                AxisAlignedBoxT<T, R> const& box) noexcept {
    AxisAlignedBoxT<T, R> r(q * box.min, q * box.max);
    auto order = [](T& lo, T& hi) {
        if (lo > hi) {
            std::swap(lo, hi);
        }
    };
    order(r.min.x, r.max.x);
    order(r.min.y, r.max.y);
    order(r.min.z, r.max.z);
    return r;
}

extern template class AxisAlignedBoxT<double, double>;
extern template class AxisAlignedBoxT<float, float>;

}  // namespace varmo::math::primitive
