#pragma once

#include <cstdint>
#include <string>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::primitive::detail {

// What cones and cylinders share: three sizes whose meaning is the
// caller's, a position and an orientation. Solid is the derived type, so a
// cone never compares with or converts to a cylinder.
template <class Solid, class T, class R>
class PlacedSolidT {
public:
    using Vector = algebra::Vector3T<T, R>;
    using Quaternion = algebra::QuaternionT<T, R>;

    T dimension1{1};
    T dimension2{1};
    T dimension3{1};
    Vector position = Vector::Zero();
    Quaternion orientation = Quaternion::Identity();

    constexpr PlacedSolidT() noexcept = default;
    constexpr PlacedSolidT(T d1, T d2, T d3) noexcept : dimension1(d1), dimension2(d2), dimension3(d3) {}
    constexpr PlacedSolidT(T d1, T d2, T d3, Vector const& position_, Quaternion const& orientation_) noexcept
        : dimension1(d1), dimension2(d2), dimension3(d3), position(position_), orientation(orientation_) {}

    // The sizes exactly, position and orientation within 1e-7.
    friend constexpr bool operator==(Solid const& a, Solid const& b) noexcept {
        return a.dimension1 == b.dimension1 && a.dimension2 == b.dimension2 && a.dimension3 == b.dimension3 &&
               a.position == b.position && a.orientation == b.orientation;
    }
    friend constexpr bool operator!=(Solid const& a, Solid const& b) noexcept { return !(a == b); }
    // Orders by ((dimension1 + dimension2) + dimension3) + distance of the
    // position from the origin.
    friend bool operator<(Solid const& a, Solid const& b) noexcept { return a.measure() < b.measure(); }

    std::string toString() const;
    // Equality works within a tolerance, so only a constant hash agrees with it.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

private:
    T measure() const noexcept { return ((dimension1 + dimension2) + dimension3) + position.length(); }
};

}  // namespace varmo::math::primitive::detail
