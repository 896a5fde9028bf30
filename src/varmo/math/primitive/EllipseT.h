#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::primitive {

// An ellipse given by its two semi-axes, an orientation axis and a centre.
template <class T, class R>
class EllipseT {
public:
    using Vector = algebra::Vector3T<T, R>;

    T radius1{1};
    T radius2{1};
    Vector axis = Vector::UnitY();
    Vector center;

    constexpr EllipseT() noexcept = default;
    constexpr EllipseT(T radius1_, T radius2_) noexcept : radius1(radius1_), radius2(radius2_) {}
    constexpr EllipseT(T radius1_, T radius2_, Vector const& axis_) noexcept
        : radius1(radius1_), radius2(radius2_), axis(axis_) {}
    constexpr EllipseT(T radius1_, T radius2_, Vector const& axis_, Vector const& center_) noexcept
        : radius1(radius1_), radius2(radius2_), axis(axis_), center(center_) {}

    // The radii exactly, axis and centre within 1e-7.
    constexpr bool operator==(EllipseT const& o) const noexcept {
        return radius1 == o.radius1 && radius2 == o.radius2 && axis == o.axis && center == o.center;
    }
    constexpr bool operator!=(EllipseT const& o) const noexcept { return !(*this == o); }
    // Orders by (radius1 + radius2) + distance of the centre from the origin.
    bool operator<(EllipseT const& o) const noexcept { return measure() < o.measure(); }

    std::string toString() const;
    // Equality works within a tolerance, so only a constant hash agrees with it.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

private:
    T measure() const noexcept { return (radius1 + radius2) + center.length(); }
};

// Text form "(radius1,radius2,axiscenter)": no separator between the vectors.
template <class T, class R>
std::ostream& operator<<(std::ostream& os, EllipseT<T, R> const& e);

extern template class EllipseT<double, double>;
extern template class EllipseT<float, float>;

}  // namespace varmo::math::primitive
