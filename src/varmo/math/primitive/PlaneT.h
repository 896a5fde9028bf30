#pragma once

#include <cmath>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/primitive/AxisAlignedBoxT.h"

namespace varmo::math::primitive {

// Where a value lies against a plane.
enum class PlaneSide : unsigned {
    // Exactly on the plane (point test), or the empty box.
    None = 0,
    Positive = 1,
    Negative = 2,
    // Straddles or touches the plane (extent tests), or the box that holds
    // everything.
    Both = 3,
};

// An oriented plane. The side tests and getDistance read it as
// s(p) = normal . p + distance, positive side where s > 0 (frustum planes
// are made this way). The constructor from a point and a normal stores
// distance = normal . point, which the ray tests read as normal . p =
// distance; so such a plane contains its point for the ray tests while its
// side tests see the plane normal . p = -distance. Both readings agree for
// planes through the origin.
template <class T, class R>
class PlaneT {
public:
    using Vector = algebra::Vector3T<T, R>;

    T distance{};
    // Not normalised by the plane.
    Vector normal;

    constexpr PlaneT() noexcept = default;
    constexpr PlaneT(Vector const& normal_, T distance_) noexcept : distance(distance_), normal(normal_) {}
    constexpr PlaneT(Vector const& point, Vector const& normal_) noexcept
        : distance(point.dot(normal_)), normal(normal_) {}

    // s(point): a true distance only for a unit normal.
    constexpr T getDistance(Vector const& point) const noexcept { return normal.dot(point) + distance; }

    constexpr PlaneSide checkSide(Vector const& point) const noexcept {
        T const s = getDistance(point);
        if (s < T(0)) {
            return PlaneSide::Negative;
        }
        if (s > T(0)) {
            return PlaneSide::Positive;
        }
        return PlaneSide::None;
    }
    // A sphere; touching the plane counts as Both. The normal must be unit
    // length for the radius to be measured in the unit of s.
    constexpr PlaneSide checkSide(Vector const& center, T radius) const noexcept {
        return sideOfExtent(getDistance(center), radius);
    }
    // A box given by its centre and half size; touching counts as Both.
    PlaneSide checkSide(Vector const& center, Vector const& halfSize) const noexcept {
        T const extent = std::abs(normal.x * halfSize.x) + std::abs(normal.y * halfSize.y) +
                         std::abs(normal.z * halfSize.z);
        return sideOfExtent(getDistance(center), extent);
    }
    // The box that holds everything straddles every plane; the empty box
    // lies on no side.
    PlaneSide checkSide(AxisAlignedBoxT<T, R> const& box) const noexcept {
        if (box == AxisAlignedBoxT<T, R>::Largest()) {
            return PlaneSide::Both;
        }
        if (box == AxisAlignedBoxT<T, R>::Smallest()) {
            return PlaneSide::None;
        }
        return checkSide((box.min + box.max) * T(0.5), (box.max - box.min) * T(0.5));
    }

    // The normal within 1e-7, the distance exactly.
    constexpr bool operator==(PlaneT const& o) const noexcept {
        return normal == o.normal && distance == o.distance;
    }
    constexpr bool operator!=(PlaneT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;

    static const PlaneT _ZUpPlane;
    // The ground plane z = 0, normal +z.
    static constexpr PlaneT const& ZUpPlane() noexcept { return _ZUpPlane; }

private:
    static constexpr PlaneSide sideOfExtent(T s, T extent) noexcept {
        if (s < -extent) {
            return PlaneSide::Negative;
        }
        if (s > extent) {
            return PlaneSide::Positive;
        }
        return PlaneSide::Both;
    }
};

// Constant-initialised from literals: the vector types are declared for
// explicit instantiation, and a compiler may then refuse their named
// constants inside a constant expression.
template <class T, class R>
constexpr PlaneT<T, R> PlaneT<T, R>::_ZUpPlane{algebra::Vector3T<T, R>{T(0), T(0), T(1)}, T(0)};

// Text form "(normal,distance)", e.g. ((0, 0, 1),0).
template <class T, class R>
std::ostream& operator<<(std::ostream& os, PlaneT<T, R> const& plane);

extern template class PlaneT<double, double>;
extern template class PlaneT<float, float>;

}  // namespace varmo::math::primitive
