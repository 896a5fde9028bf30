#pragma once

namespace varmo::math::coords {

// Radius of the Web Mercator sphere, which is also the semi-major axis of the
// ellipsoid used for the transverse Mercator grid.
inline constexpr double EARTH_RADIUS = 6378137.0;
inline constexpr double INVERSE_EARTH_RADIUS = 1.0 / EARTH_RADIUS;

}  // namespace varmo::math::coords
