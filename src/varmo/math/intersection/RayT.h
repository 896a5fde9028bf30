#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::intersection {

// The pick ray. origin and direction are the ray; the other fields are
// derived (inverseDirection, sign: updateRayProperties) or filled by the
// view's unproject step (screen point, pick rectangle, far distance).
// Copies carry every field: a copy that dropped the derived ones would answer
// the ranged box test as if its direction were zero.
template <class T, class R>
class RayT {
public:
    using Vector = algebra::Vector3T<T, R>;
    using Vector2 = algebra::Vector2T<T, R>;

    Vector origin;
    // Not normalised: distances along the ray are multiples of it.
    Vector direction;
    // Per axis 1 / direction, the largest finite value where direction is 0.
    Vector inverseDirection;
    Vector2 screenPoint;
    Vector2 pickLower;
    Vector2 pickUpper;
    double farDistance = 0.0;
    // direction.x < 0, .y < 0, .z < 0, then .x >= 0, .y >= 0, .z >= 0, each
    // 0 or 1: which box corner bounds each slab first.
    std::int32_t sign[6] = {0, 0, 0, 0, 0, 0};

    constexpr RayT() noexcept = default;
    constexpr RayT(Vector const& origin_, Vector const& direction_) noexcept
        : origin(origin_), direction(direction_) {}
    constexpr RayT(RayT const&) noexcept = default;
    constexpr RayT& operator=(RayT const&) noexcept = default;

    constexpr void updateRayProperties() noexcept {
        inverseDirection = Vector(inverse(direction.x), inverse(direction.y), inverse(direction.z));
        // A NaN component sets neither of its two entries.
        sign[0] = direction.x < T(0);
        sign[1] = direction.y < T(0);
        sign[2] = direction.z < T(0);
        sign[3] = direction.x >= T(0);
        sign[4] = direction.y >= T(0);
        sign[5] = direction.z >= T(0);
    }

    // origin and direction within 1e-7; the derived and pick fields take no part.
    constexpr bool operator==(RayT const& o) const noexcept {
        return origin == o.origin && direction == o.direction;
    }
    constexpr bool operator!=(RayT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;
    // Equality works within a tolerance, so only a constant hash agrees with it.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

private:
    // A finite stand-in for 1/0 keeps (bound - origin) * inverse at 0, not
    // NaN, for an origin on a slab boundary.
    static constexpr T inverse(T d) noexcept { return d == T(0) ? std::numeric_limits<T>::max() : T(1) / d; }
};

// Text form "(origin,direction)".
template <class T, class R>
std::ostream& operator<<(std::ostream& os, RayT<T, R> const& ray);

extern template class RayT<double, double>;
extern template class RayT<float, float>;

}  // namespace varmo::math::intersection
