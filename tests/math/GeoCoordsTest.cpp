/*
 * Checks the conversion of longitude and latitude to and from two planar projections, reached
 * through the 3857 and 5181 methods of GeoCoords2. Coordinates are held in radians, so inputs pass
 * through the degrees helper and results are read back with toDegreeLonLat. Each projection is
 * first compared with fixed reference values and then run forward and back over a grid. The fixed
 * values catch an error shared by both directions, which a round trip alone would cancel out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace {

using namespace varmo::math;
using varmo::math::coords::GeoCoords2;

// The order is longitude first, then latitude, matching the aggregate's fields; swapping them
// would still compile.
GeoCoords2 degrees(double lon, double lat) {
    return GeoCoords2{lon * DegToRad, lat * DegToRad};
}

TEST(GeoCoords, WebMercatorReferenceValues) {
    struct Case {
        double lon, lat, x, y;
    } const cases[] = {
        {0, 0, 0, 0},
        {180, 0, 20037508.342789244, 0},
        {127, 37.5, 14137575.330745745, 4509031.393076654},
        {-74.0445, 40.6892, -8242596.036043, 4966606.257308},
    };
    // Easting is linear in longitude: 127 / 180 of the half width 20037508.34 gives 14137575.33.
    // The tolerance is a millimetre.
    for (auto const& c : cases) {
        auto const p = degrees(c.lon, c.lat).to3857();
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.lon << " " << c.lat;
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.lon << " " << c.lat;
    }
    // The equator's northing is ln(tan(pi/4)) * R, a rounding away from 0.
    EXPECT_NEAR(degrees(0, 0).to3857().y, 0.0, 1e-8);
    // This comparison allows four units in the last place, under 1e-8 m at this size, so it is far
    // stricter than the loop above.
    EXPECT_DOUBLE_EQ(degrees(127, 37.5).to3857().x, 14137575.330745745);
    EXPECT_DOUBLE_EQ(degrees(127, 37.5).to3857().y, 4509031.393076654);

    // The upper right corner of the square map: a northing equal to the half width is latitude
    // atan(sinh(pi)), about 85.0511 degrees.
    GeoCoords2 g{};
    g.from3857({20037508.342789244, 20037508.342789244});
    auto const d = g.toDegreeLonLat();
    EXPECT_NEAR(d.x, 180.0, 1e-12);
    EXPECT_NEAR(d.y, 85.0511287798066, 1e-12);
}

TEST(GeoCoords, WebMercatorIsNotClamped) {
    // Latitude 90 lands far beyond the square map, but finite.
    double const y = degrees(0, 90).to3857().y;
    EXPECT_TRUE(std::isfinite(y));
    // The double nearest pi/2 has a tangent of about 1.6e16, whose logarithm, 37.3, times the
    // radius 6378137 gives 2.381e8.
    EXPECT_NEAR(y, 2.381e8, 0.001e8);
    // Longitude is not wrapped either way.
    EXPECT_NEAR(degrees(540, 0).to3857().x, 3 * 20037508.342789244, 1e-6);
    GeoCoords2 g{};
    g.from3857({-3 * 20037508.342789244, 0});
    EXPECT_NEAR(g.toDegreeLonLat().x, -540.0, 1e-9);
}

TEST(GeoCoords, WebMercatorRoundTrip) {
    // Both steps are whole numbers, so the loops reach 180 and 85 exactly. Latitude stops short of
    // the poles, where the projection diverges.
    for (double lon = -180; lon <= 180; lon += 45) {
        for (double lat = -85; lat <= 85; lat += 17) {
            GeoCoords2 back{};
            back.from3857(degrees(lon, lat).to3857());
            auto const d = back.toDegreeLonLat();
            EXPECT_NEAR(d.x, lon, 1e-9);
            EXPECT_NEAR(d.y, lat, 1e-9);
        }
    }
}

TEST(GeoCoords, TransverseMercatorReferenceValues) {
    struct Case {
        double lon, lat, x, y;
    } const cases[] = {
        {127, 38, 200000, 500000},
        {128, 37, 289012.9296, 389480.4634},
        {126, 39, 113372.6710, 611481.7374},
        {127.5, 37.5, 244212.8688, 444621.5644},
    };
    for (auto const& c : cases) {
        auto const p = degrees(c.lon, c.lat).to5181();
        EXPECT_NEAR(p.x, c.x, 1e-4) << c.lon << " " << c.lat;
        EXPECT_NEAR(p.y, c.y, 1e-4) << c.lon << " " << c.lat;
    }
    // The origin maps exactly to the false easting and northing.
    EXPECT_EQ(degrees(127, 38).to5181().x, 200000.0);
    EXPECT_EQ(degrees(127, 38).to5181().y, 500000.0);

    GeoCoords2 g{};
    // This point lies 100 km east and 100 km south of the false origin, so both offsets are
    // exercised with opposite signs.
    g.from5181({300000, 400000});
    EXPECT_NEAR(g.toDegreeLonLat().x, 128.12480954922, 1e-10);
    EXPECT_NEAR(g.toDegreeLonLat().y, 37.09366667937, 1e-10);
    g.from5181({200000, 500000});
    EXPECT_NEAR(g.toDegreeLonLat().x, 127.0, 1e-12);
    EXPECT_NEAR(g.toDegreeLonLat().y, 38.0, 1e-12);
}

// Over the area of use the inverse undoes the forward series. Latitude
// comes back within 1e-10 degrees everywhere; longitude within 1e-10 except
// at the 4-degree edges in the south, where the truncated series leave up to
// 1.18e-10 (123E/131E at 33N).
TEST(GeoCoords, TransverseMercatorRoundTripOverTheAreaOfUse) {
    double worstLon = 0;
    double worstLat = 0;
    // Steps of 0.25 add up exactly in binary, and the small excess in the bounds keeps the end
    // values in: 33 longitudes by 41 latitudes.
    for (double lon = 123; lon <= 131.0001; lon += 0.25) {
        for (double lat = 33; lat <= 43.0001; lat += 0.25) {
            GeoCoords2 back{};
            back.from5181(degrees(lon, lat).to5181());
            auto const d = back.toDegreeLonLat();
            worstLon = std::max(worstLon, std::abs(d.x - lon));
            worstLat = std::max(worstLat, std::abs(d.y - lat));
        }
    }
    EXPECT_LE(worstLat, 1e-10);
    EXPECT_LE(worstLon, 1.2e-10);
    // Leaving out the outermost degree on either side lets longitude be held to the tighter limit.
    for (double lon = 124; lon <= 130.0001; lon += 0.25) {
        for (double lat = 33; lat <= 43.0001; lat += 0.25) {
            GeoCoords2 back{};
            back.from5181(degrees(lon, lat).to5181());
            EXPECT_NEAR(back.toDegreeLonLat().x, lon, 1e-10);
        }
    }
}

TEST(GeoCoords, DegreesOut) {
    GeoCoords2 const g{PI, PI / 2};
    auto const d = g.toDegreeLonLat();
    EXPECT_EQ(d.x, 180.0);
    EXPECT_EQ(d.y, 90.0);
}

}  // namespace
