/*
 * Converts between radians and EPSG:5181 metres by truncated series of the ellipsoidal transverse
 * Mercator projection. The forward way measures the meridian arc to the latitude, then adds powers
 * of the longitude offset from the central meridian. The inverse turns the northing back into an
 * arc length, solves for the latitude that has this arc, and corrects it by powers of the easting
 * offset. Both ways share the cached arc to the origin and the same false offsets, so the origin
 * corresponds to (200000, 500000) in each.
 */
#include "varmo/math/coords/GeoCoords2.h"

#include <cmath>

#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/CoordsConstants.h"

namespace varmo::math::coords {

namespace {

// Origin of EPSG:5181: latitude 38 degrees, central meridian 127 degrees.
constexpr double base1 = 38 * DegToRad;
constexpr double base2 = 127 * DegToRad;
constexpr double kFalseEasting = 200000.0;
constexpr double kFalseNorthing = 500000.0;

// The ellipsoid: the WGS84 semi-major axis and inverse flattening.
constexpr double a = EARTH_RADIUS;
constexpr double b = a * 297.257223563 / 298.257223563;
constexpr double e2 = (a * a - b * b) / (a * a);
constexpr double ep2 = (a * a - b * b) / (b * b);
constexpr double n = (a - b) / (a + b);
constexpr double n2 = n * n;
constexpr double n3 = n2 * n;
constexpr double n4 = n3 * n;
constexpr double n5 = n4 * n;

// Helmert's series of the meridian arc.
constexpr double kA = a * (1 - n + 5.0 / 4.0 * (n2 - n3) + 81.0 / 64.0 * (n4 - n5));
constexpr double kB = -3.0 / 2.0 * a * (n - n2 + 7.0 / 8.0 * (n3 - n4) + 55.0 / 64.0 * n5);
constexpr double kC = 15.0 / 16.0 * a * (n2 - n3 + 3.0 / 4.0 * (n4 - n5));
constexpr double kD = -35.0 / 48.0 * a * (n3 - n4 + 11.0 / 16.0 * n5);
constexpr double kE = 315.0 / 512.0 * a * (n4 - n5);
// Radius of curvature of the meridian at the equator, a (1 - e^2).
constexpr double kMeridianScale = a * (1 - e2);

// Length of the meridian from the equator to latitude phi.
double meridianArc(double phi) {
    return kA * phi + kB * std::sin(2 * phi) + kC * std::sin(4 * phi) + kD * std::sin(6 * phi) +
           kE * std::sin(8 * phi);
}

// The arc to the latitude of origin. Made on first use rather than by a
// dynamic initialiser, so a conversion run from another translation unit's
// initialiser still sees it.
double meridianArcAtOrigin() {
    static double const arc = meridianArc(base1);
    return arc;
}

}  // namespace

algebra::Vector2T<double, double> GeoCoords2::to5181() const noexcept {
    // The offset is not wrapped, so the longitude must be given on the same turn as the central
    // meridian: 128 degrees yields 0.01745 rad, while 128 - 360 would take the series far outside
    // its useful range.
    double const dl = longitude - base2;
    double const s = std::sin(latitude);
    double const c = std::cos(latitude);
    // The tangent needs a non-zero cosine, so the latitude must stay short of the poles.
    double const t = s / c;
    double const T = t * t;
    double const T2 = T * T;
    double const T3 = T2 * T;
    double const N = a / std::sqrt(1 - e2 * s * s);
    double const h2 = ep2 * c * c;
    double const h4 = h2 * h2;
    double const h6 = h4 * h2;
    double const h8 = h4 * h4;
    double const c2 = c * c;
    double const c3 = c2 * c;
    double const c5 = c3 * c2;
    double const c7 = c5 * c2;
    double const dl2 = dl * dl;
    double const dl3 = dl2 * dl;
    double const dl4 = dl2 * dl2;
    double const dl5 = dl4 * dl;
    double const dl6 = dl4 * dl2;
    double const dl7 = dl6 * dl;
    double const dl8 = dl4 * dl4;

    // Only even powers of dl occur, so points equally far east and west of the central meridian
    // get the same northing. On the meridian itself just the arc difference remains, which gives
    // 500000 at latitude 38.
    double const northing = meridianArc(latitude) - meridianArcAtOrigin() + kFalseNorthing +
                            dl2 * N * s * c / 2 + dl4 * N * s * c3 * (5 - T + 9 * h2 + 4 * h4) / 24 +
                            dl6 * N * s * c5 *
                                (61 - 58 * T + T2 + 270 * h2 - 330 * T * h2 + 445 * h4 + 324 * h6 -
                                 680 * T * h4 + 88 * h8 - 600 * T * h6 - 192 * T * h8) /
                                720 +
                            dl8 * N * s * c7 * (1385 - 3111 * T + 543 * T2 - T3) / 40320;
    // Odd powers of dl: west of 127 degrees the easting drops below 200000. At 38N 128E the linear
    // term is about 87832 m and the cubic one adds about 1.1 m.
    double const easting =
        kFalseEasting + dl * N * c + dl3 * N * c3 * (1 - T + h2) / 6 +
        dl5 * N * c5 *
            (5 - 18 * T + T2 + 14 * h2 - 58 * T * h2 + 13 * h4 + 4 * h6 - 64 * T * h4 - 25 * T * h6) / 120 +
        dl7 * N * c7 * (61 - 479 * T + 179 * T2 - T3) / 5040;
    return {easting, northing};
}

void GeoCoords2::from5181(algebra::Vector2T<double, double> const& point) noexcept {
    double const M1 = meridianArcAtOrigin() + (point.y - kFalseNorthing);
    // Footpoint latitude: five Newton steps on the meridian arc, which is
    // far more than the series needs over the area of use.
    double phi1 = M1 / kMeridianScale;
    for (int i = 0; i < 5; ++i) {
        double const sp = std::sin(phi1);
        double const W = std::sqrt(1 - e2 * sp * sp);
        // The derivative of the arc is the local meridian radius, kMeridianScale / W^3, so the arc
        // still missing divided by that radius is the Newton correction.
        phi1 = phi1 + (M1 - meridianArc(phi1)) / (kMeridianScale / (W * W * W));
    }
    // From here on the terms belong to the footpoint latitude phi1, the one on the central
    // meridian with the same northing, and not to the resulting latitude.
    double const s = std::sin(phi1);
    double const c = std::cos(phi1);
    double const t = s / c;
    double const T = t * t;
    double const T2 = T * T;
    double const T3 = T2 * T;
    double const W = std::sqrt(1 - e2 * s * s);
    double const N = a / W;
    double const rho = kMeridianScale / (W * W * W);
    double const h2 = ep2 * c * c;
    double const h4 = h2 * h2;
    double const h6 = h4 * h2;
    double const h8 = h4 * h4;
    // d is in metres, so each of its powers is matched by as many radii in the divisors below,
    // which leaves radians.
    double const d = point.x - kFalseEasting;
    double const d2 = d * d;
    double const d3 = d2 * d;
    double const d4 = d2 * d2;
    double const d5 = d4 * d;
    double const d6 = d4 * d2;
    double const d7 = d6 * d;
    double const d8 = d4 * d4;
    double const N2 = N * N;
    double const N3 = N2 * N;
    double const N5 = N3 * N2;
    double const N7 = N5 * N2;

    latitude = phi1 - d2 * t / (2 * rho * N) +
               d4 * t * (5 + 3 * T + h2 - 4 * h4 - 9 * T * h2) / (24 * rho * N3) -
               d6 * t *
                   (61 + 90 * T + 46 * h2 + 45 * T2 - 252 * T * h2 - 3 * h4 + 100 * h6 - 66 * T * h4 -
                    90 * T2 * h2 + 88 * h8 + 225 * T2 * h4 + 84 * T * h6 - 192 * T * h8) /
                   (720 * rho * N5) +
               d8 * t * (1385 + 3633 * T + 4095 * T2 + 1575 * T3) / (40320 * rho * N7);
    longitude =
        base2 + d / (N * c) - d3 * (1 + 2 * T + h2) / (6 * N3 * c) +
        d5 * (5 + 6 * h2 + 28 * T - 3 * h4 + 8 * T * h2 + 24 * T2 - 4 * h6 + 4 * T * h4 + 24 * T * h6) /
            (120 * N5 * c) -
        d7 * (61 + 662 * T + 1320 * T2 + 720 * T3) / (5040 * N7 * c);
}

}  // namespace varmo::math::coords
