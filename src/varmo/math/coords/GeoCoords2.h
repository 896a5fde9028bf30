#pragma once

#include <cmath>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/coords/CoordsConstants.h"

namespace varmo::math::coords {

// A geographic position in radians (east and north positive), converted to
// and from the two planar systems of the engine: EPSG:3857 (spherical Web
// Mercator, the engine's own map coordinates) and EPSG:5181 (transverse
// Mercator with origin 38N 127E). Planar points are (easting, northing) in
// metres. Callers fill the two fields directly or through from3857/from5181.
struct GeoCoords2 {
    double longitude;
    double latitude;

    // No clamping of latitude, no wrapping of longitude, either way.
    void from3857(algebra::Vector2T<double, double> const& point) noexcept {
        longitude = point.x * INVERSE_EARTH_RADIUS;
        latitude = 2 * std::atan(std::exp(point.y * INVERSE_EARTH_RADIUS)) - PI_OVER_2;
    }
    algebra::Vector2T<double, double> to3857() const noexcept {
        return {longitude * EARTH_RADIUS, std::log(std::tan(latitude * 0.5 + PI_OVER_4)) * EARTH_RADIUS};
    }
    void from5181(algebra::Vector2T<double, double> const& point) noexcept;
    algebra::Vector2T<double, double> to5181() const noexcept;
    algebra::Vector2T<double, double> toDegreeLonLat() const noexcept {
        return {longitude * RadToDeg, latitude * RadToDeg};
    }
};

// Metres of ground one EPSG:3857 metre covers at the northing `y`: the
// projection stretches the ground by 1 / cos(latitude), and cos(latitude) is
// 1 / cosh(y / R) there.
inline double GroundScaleAt3857(double y) noexcept { return 1.0 / std::cosh(y * INVERSE_EARTH_RADIUS); }

}  // namespace varmo::math::coords
