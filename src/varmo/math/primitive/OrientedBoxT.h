#pragma once

#include <array>
#include <iosfwd>
#include <memory>

#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::primitive {

// A box in its own frame: a world point of it is
// position + orientation * (center + offset), the offset running from
// -halfSize to +halfSize on each axis.
template <class T, class R>
class OrientedBoxT {
public:
    using Vector = algebra::Vector3T<T, R>;
    using Quaternion = algebra::QuaternionT<T, R>;

    Vector center;
    Vector position;
    Quaternion orientation;
    Vector halfSize = Vector::UnitScale();

    // Zero centre and position, identity orientation, half size (1, 1, 1).
    OrientedBoxT() noexcept : orientation(algebra::Matrix3T<T, R>::Identity()) {}
    // The orientation is the quaternion of the rotation matrix.
    OrientedBoxT(Vector const& center_, Vector const& position_, algebra::Matrix3T<T, R> const& rotation,
                 Vector const& halfSize_) noexcept
        : center(center_), position(position_), orientation(rotation), halfSize(halfSize_) {}

    // World corners: first the four with local z positive, then the four
    // with z negative; x flips with every corner, y with every second one.
    std::shared_ptr<std::array<Vector, 8>> getCorners() const;

    // center, orientation and halfSize within 1e-7; position takes no part.
    constexpr bool operator==(OrientedBoxT const& o) const noexcept {
        return center == o.center && orientation == o.orientation && halfSize == o.halfSize;
    }
    constexpr bool operator!=(OrientedBoxT const& o) const noexcept { return !(*this == o); }
    // Every coordinate of center and halfSize strictly smaller; not an
    // ordering.
    constexpr bool operator<(OrientedBoxT const& o) const noexcept {
        return center < o.center && halfSize < o.halfSize;
    }

    static const OrientedBoxT _Zero;
    static const OrientedBoxT _Largest;
    static const OrientedBoxT _Smallest;
    static constexpr OrientedBoxT const& Zero() noexcept { return _Zero; }
    static constexpr OrientedBoxT const& Largest() noexcept { return _Largest; }
    static constexpr OrientedBoxT const& Smallest() noexcept { return _Smallest; }

private:
    // For the constants: the identity matrix converts exactly to the identity
    // quaternion, which lets them be made at compile time.
    constexpr OrientedBoxT(Vector const& c, Vector const& p, Quaternion const& q, Vector const& h) noexcept
        : center(c), position(p), orientation(q), halfSize(h) {}
};

// Constant-initialised from literals: the vector types are declared for
// explicit instantiation, and a compiler may then refuse their named
// constants inside a constant expression.
template <class T, class R>
constexpr OrientedBoxT<T, R> OrientedBoxT<T, R>::_Zero{Vector{}, Vector{}, Quaternion{T(0), T(0), T(0), T(1)},
                                                       Vector{}};
template <class T, class R>
constexpr OrientedBoxT<T, R> OrientedBoxT<T, R>::_Largest{
    Vector{std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max()},
    Vector{std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max()},
    Quaternion{T(0), T(0), T(0), T(1)},
    Vector{std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max()}};
template <class T, class R>
constexpr OrientedBoxT<T, R> OrientedBoxT<T, R>::_Smallest{
    Vector{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()},
    Vector{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()},
    Quaternion{T(0), T(0), T(0), T(1)},
    Vector{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()}};

extern template class OrientedBoxT<double, double>;
extern template class OrientedBoxT<float, float>;

}  // namespace varmo::math::primitive
