// The geometry primitives: distances, circles, rectangles and curves, on
// the globe and off it, the curve through a spherical Mercator converter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/SdkTestDoubles.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/Primitives.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace varmo::sdk {
namespace {

// Checks the distances, rings and curves of Primitives against values worked out from a sphere of
// this radius. The fixture registers a MercatorConverter that really projects and counts its calls
// in both directions, which the curve tests rely on. Rings are checked first as offsets in degrees
// around the origin, and those offsets then serve as the reference for rings around a geographic
// centre. Refusals show as an empty result plus a warning in a recording logger.
constexpr double kRadius = 6378137.0;
// Radians in one degree. kRadius * kDegree, about 111319.49 metres, is therefore the length of one
// degree along a great circle.
constexpr double kDegree = 0.017453292519943295;

// The engine's own projection, so a pole lies at infinity as it does there.
class MercatorConverter : public doubles::RecordingConverter {
public:
    CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate c) override {
        ++toPlanar;
        // The projection takes radians, hence the factors. On the way back toDegreeLonLat already
        // returns degrees, so no factor appears there.
        auto const p = math::coords::GeoCoords2{c.longitude * kDegree, c.latitude * kDegree}.to3857();
        return {p.x, p.y};
    }
    GeoCoordinate fromVarmoToWGS84(CartesianCoordinate c) override {
        ++toWgs;
        math::coords::GeoCoords2 geo{};
        geo.from3857({c.x, c.y});
        auto const degrees = geo.toDegreeLonLat();
        return {degrees.x, degrees.y};
    }
    // The counters are not reset anywhere. They start at 0 in each test because the fixture, and
    // the converter with it, is built anew.
    int toPlanar = 0;
    int toWgs = 0;
};

// The longitude `metres` east of longitude 0 on the equator, in planar units.
double eastOfZero(double metres) {
    // Arc over radius gives radians, and dividing by kDegree gives degrees: 1000 metres come to
    // about 0.00898. On a sphere the same figure holds for metres north, so the tests use it for
    // latitudes too.
    return metres / kRadius / kDegree;
}

GeoCoordinate at(std::shared_ptr<MapPoint> const& point) {
    return point->wgsCoord();
}

class SdkPrimitivesTest : public ::testing::Test {
protected:
    // Takes the place of any converter that another test in this process left in the slot.
    void SetUp() override { PublicCoordConverter::registerType(converter); }

    std::shared_ptr<MercatorConverter> converter = std::make_shared<MercatorConverter>();
};

TEST_F(SdkPrimitivesTest, DistancesOnTheSphere) {
    struct Case {
        char const* name;
        std::shared_ptr<MapPoint> from;
        std::shared_ptr<MapPoint> to;
        double metres;
    } const cases[] = {
        {"a point to itself", MapPoint::create(12.5, -33.0), MapPoint::create(12.5, -33.0), 0.0},
        {"one degree on the equator", MapPoint::create(0.0, 0.0), MapPoint::create(1.0, 0.0), kRadius * kDegree},
        {"a point without a coordinate is 0, 0", MapPoint::create(), MapPoint::create(0.0, 1.0),
         kRadius * kDegree},
        // Rounding lifts the haversine term a hair above 1 here.
        {"nearly antipodal", MapPoint::create(-126.0, 46.21), MapPoint::create(54.0, -46.21),
         kRadius * 3.141592653589793},
        {"antipodal on the equator", MapPoint::create(0.0, 0.0), MapPoint::create(180.0, 0.0),
         kRadius * 3.141592653589793},
    };
    for (auto const& c : cases) {
        double const got = Primitives::distance(c.from, c.to);
        // A haversine term above 1 would turn an inverse sine into NaN. Checking for it separately
        // tells that failure from a distance that is merely wrong.
        EXPECT_FALSE(std::isnan(got)) << c.name;
        // A micrometre, on distances up to about 20037508 metres, which is half the circumference.
        EXPECT_NEAR(got, c.metres, 1e-6) << c.name;
    }
}

TEST_F(SdkPrimitivesTest, CirclesAndRectanglesAreClosedRingsInTheirTurn) {
    double const r = 1000.0;
    double const d = eastOfZero(r);  // degrees of the radius at the equator
    using Points = std::vector<platform::Point>;
    // A circle of n points has n + 1 entries, starting due east and ending on the start again: 4
    // gives 5, and 1 gives the same point twice. Zero and negative counts give an empty ring, not
    // a lone closing point. Rectangles take full width and height, so 2r by 4r reaches d and 2d
    // from the middle, and both turns start at the top left.
    struct Case {
        char const* name;
        Points got;
        Points expected;
    } const cases[] = {
        {"circle of 4, counter-clockwise", Primitives::getCirclePoints(r, 4, false),
         {{d, 0}, {0, d}, {-d, 0}, {0, -d}, {d, 0}}},
        {"circle of 4, clockwise", Primitives::getCirclePoints(r, 4, true), {{d, 0}, {0, -d}, {-d, 0}, {0, d}, {d, 0}}},
        {"circle of 1", Primitives::getCirclePoints(r, 1, false), {{d, 0}, {d, 0}}},
        {"circle of 0", Primitives::getCirclePoints(r, 0, false), {}},
        {"circle of -3", Primitives::getCirclePoints(r, -3, true), {}},
        {"rectangle clockwise", Primitives::getRectanglePoints(2 * r, 4 * r, true),
         {{-d, 2 * d}, {d, 2 * d}, {d, -2 * d}, {-d, -2 * d}, {-d, 2 * d}}},
        {"rectangle counter-clockwise", Primitives::getRectanglePoints(2 * r, 4 * r, false),
         {{-d, 2 * d}, {-d, -2 * d}, {d, -2 * d}, {d, 2 * d}, {-d, 2 * d}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Fatal because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(c.got.size(), c.expected.size());
        for (std::size_t i = 0; i < c.got.size(); ++i) {
            // 1e-12 degrees is about a tenth of a micrometre on the ground. Some tolerance is
            // needed because the cosine of a quarter turn is not exactly 0 in floating point.
            EXPECT_NEAR(c.got[i].x, c.expected[i].x, 1e-12) << i;
            EXPECT_NEAR(c.got[i].y, c.expected[i].y, 1e-12) << i;
        }
        // An empty ring has no front or back to compare.
        if (!c.got.empty()) {
            // Exact equality, with no tolerance: the closing point has to repeat the first. One
            // computed from the sine of a full turn would be off by about 2.4e-16 times the
            // radius.
            EXPECT_EQ(c.got.front(), c.got.back());
        }
    }
}

// A count no allocation could hold used to throw std::bad_alloc out of a
// call that never throws.
TEST_F(SdkPrimitivesTest, ACircleOfMorePointsThanAnyRingNeedsIsRefusedWithOneWarning) {
    auto const logger = std::make_shared<doubles::RecordingLogger>();
    PublicLogger::registerType(logger);
    // A null warned marks the accepted count. The limit is 2^20 = 1048576 points, which gives
    // 1048577 entries with the closing one; asking for 1048577 points is the first count refused.
    struct Case {
        char const* name;
        std::int64_t numPoints;
        std::size_t points;
        char const* warned;
    } const cases[] = {
        {"the most", std::int64_t{1} << 20, (std::size_t{1} << 20) + 1, nullptr},
        {"one more", (std::int64_t{1} << 20) + 1, 0, "getCirclePoints refused: number of points 1048577"},
        {"2^40", std::int64_t{1} << 40, 0, "getCirclePoints refused: number of points 1099511627776"},
        {"the largest", std::numeric_limits<std::int64_t>::max(), 0, "getCirclePoints refused: number of points"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        logger->warnings.clear();
        std::size_t local = 0;
        EXPECT_NO_THROW(local = Primitives::getCirclePoints(100.0, c.numPoints, false).size());
        EXPECT_EQ(local, c.points);
        // The accepted count stops here, which also spares the test from making over a million
        // MapPoint objects with the geographic overload.
        if (c.warned == nullptr) {
            EXPECT_TRUE(logger->warnings.empty());
            continue;
        }
        std::size_t geographic = 0;
        EXPECT_NO_THROW(geographic =
                            Primitives::getCirclePoints(100.0, c.numPoints, false, MapPoint::create(10.0, 50.0)).size());
        EXPECT_EQ(geographic, 0u);
        // One warning from each of the two calls. If the geographic overload relies on the local
        // one, it must not add a second warning of its own.
        ASSERT_EQ(logger->warnings.size(), 2u);
        for (auto const& warning : logger->warnings) {
            // Searching backwards from position 0 can match just at the start, so this is a prefix
            // test. It lets the last case leave out its number.
            EXPECT_EQ(warning.rfind(c.warned, 0), 0u) << warning;
        }
    }
}

TEST_F(SdkPrimitivesTest, GeographicRingsAreTheLocalOnesAroundTheCentreWithTheFirstPointRepeated) {
    auto const equator = MapPoint::create(10.0, 0.0);
    auto const north = MapPoint::create(10.0, 60.0);
    for (bool const cw : {false, true}) {
        SCOPED_TRACE(cw ? "clockwise" : "counter-clockwise");
        auto const local = Primitives::getCirclePoints(500.0, 6, cw);
        auto const atEquator = Primitives::getCirclePoints(500.0, 6, cw, equator);
        auto const atSixty = Primitives::getCirclePoints(500.0, 6, cw, north);
        ASSERT_EQ(atEquator.size(), 7u);
        ASSERT_EQ(atSixty.size(), 7u);
        // Compares pointers, so the closing entry is the same MapPoint as the first. Writing to
        // one end of the ring moves the other with it.
        EXPECT_EQ(atEquator.back(), atEquator.front()) << "the very object";
        // The centre is not put into the ring, so changing a ring point leaves the caller's centre
        // alone.
        EXPECT_NE(atEquator.front(), equator);
        for (std::size_t i = 0; i < local.size(); ++i) {
            // At the equator a metre is worth the same number of degrees both ways, so the offsets
            // from the centre equal the local ones.
            EXPECT_NEAR(at(atEquator[i]).longitude - 10.0, local[i].x, 1e-12) << i;
            EXPECT_NEAR(at(atEquator[i]).latitude, local[i].y, 1e-12) << i;
            // cos 60° halves the degrees a metre east is worth.
            EXPECT_NEAR(at(atSixty[i]).longitude - 10.0, 2 * local[i].x, 1e-12) << i;
            // Latitude is not stretched: 500 metres are about 0.00449 degrees north here as at the
            // equator, while 500 metres east become about 0.00898.
            EXPECT_NEAR(at(atSixty[i]).latitude - 60.0, local[i].y, 1e-12) << i;
        }

        auto const localBox = Primitives::getRectanglePoints(300.0, 100.0, cw);
        auto const box = Primitives::getRectanglePoints(300.0, 100.0, cw, north);
        ASSERT_EQ(box.size(), 5u);
        EXPECT_EQ(box.back(), box.front());
        for (std::size_t i = 0; i < box.size(); ++i) {
            EXPECT_NEAR(at(box[i]).longitude - 10.0, 2 * localBox[i].x, 1e-12) << i;
            EXPECT_NEAR(at(box[i]).latitude - 60.0, localBox[i].y, 1e-12) << i;
        }
    }
    // With no points there is no first one to repeat, so the geographic overload has to return
    // before it closes the ring.
    EXPECT_TRUE(Primitives::getCirclePoints(500.0, 0, false, north).empty());
}

TEST_F(SdkPrimitivesTest, CurvesSampleEvery1200UnitsAndBowToTheAskedSide) {
    auto const start = MapPoint::create(0.0, 0.0);

    // At most one step apart: copies of the two ends.
    auto const near = MapPoint::create(eastOfZero(1000.0), 0.0);
    auto const pair = Primitives::getCurvePoints(start, near, false);
    ASSERT_EQ(pair.size(), 2u);
    // Pointer comparison: the curve holds new points, so the caller's ends stay independent of it.
    EXPECT_NE(pair[0], start);
    EXPECT_NE(pair[1], near);
    // Equal without tolerance, so the ends keep their coordinates as given instead of going
    // through the projection and back.
    EXPECT_EQ(at(pair[0]), at(start));
    EXPECT_EQ(at(pair[1]), at(near));
    // A chord of length zero has no direction to bow from, and still gives two points.
    EXPECT_EQ(Primitives::getCurvePoints(start, start, true).size(), 2u);

    // 3000 apart, due east: samples at t = 0, 0.4 and 0.8, then the end. The
    // control point lies 1500 units right of the chord's middle.
    auto const far = MapPoint::create(eastOfZero(3000.0), 0.0);
    auto const right = Primitives::getCurvePoints(start, far, false);
    auto const left = Primitives::getCurvePoints(start, far, true);
    // The step in t is 1200 / 3000 = 0.4. The next value, 1.2, lies past the end, so three samples
    // and the end point make four.
    ASSERT_EQ(right.size(), 4u);
    ASSERT_EQ(left.size(), 4u);
    // Worked from a quadratic curve from (0, 0) over the control point (1500, -1500) to (3000, 0).
    // At t = 0.4 the weights are 0.48 and 0.16: x = 720 + 480 = 1200, y = -720. At t = 0.8 they
    // are 0.32 and 0.64: x = 480 + 1920 = 2400, y = -480.
    struct Sample {
        double x;
        double y;
    } const planar[] = {{0, 0}, {1200, -720}, {2400, -480}};
    // Stops before the fourth point, which is a copy of the end and not a converted sample.
    for (std::size_t i = 0; i < 3; ++i) {
        GeoCoordinate const expected = converter->fromVarmoToWGS84({planar[i].x, planar[i].y});
        EXPECT_NEAR(at(right[i]).longitude, expected.longitude, 1e-12) << i;
        EXPECT_NEAR(at(right[i]).latitude, expected.latitude, 1e-12) << i;
        // Mirrored about the chord.
        EXPECT_NEAR(at(left[i]).longitude, expected.longitude, 1e-12) << i;
        EXPECT_NEAR(at(left[i]).latitude, -expected.latitude, 1e-12) << i;
    }
    EXPECT_LT(at(right[1]).latitude, 0.0) << "right of the way east is south";
    EXPECT_NE(right.back(), far);
    EXPECT_EQ(at(right.back()), at(far));
}

TEST_F(SdkPrimitivesTest, CurvesToAPoleOrOffTheGlobeAnswerTheTwoEnds) {
    struct Case {
        char const* name;
        GeoCoordinate end;
    } const cases[] = {
        {"the south pole", {10.0, -90.0}},
        {"a NaN longitude", {std::numeric_limits<double>::quiet_NaN(), 10.0}},
        {"an infinite longitude", {std::numeric_limits<double>::infinity(), 0.0}},
        {"a longitude a billion degrees away", {1e9, 0.0}},
    };
    auto const start = MapPoint::create(0.0, 0.0);
    for (auto const& c : cases) {
        auto const end = MapPoint::create(c.end.longitude, c.end.latitude);
        // None of these ends allows a sampled curve: the pole and the infinite longitude have no
        // finite chord, and NaN has no length at all. A billion degrees is finite but would take
        // about 93 billion samples at 1200 units each.
        auto const points = Primitives::getCurvePoints(start, end, false);
        ASSERT_EQ(points.size(), 2u) << c.name;
        EXPECT_EQ(at(points[0]), at(start)) << c.name;
        // A coordinate holding NaN does not equal itself, so for that case the number of points is
        // all that is checked of the end.
        if (!std::isnan(c.end.longitude)) {
            EXPECT_EQ(at(points[1]), c.end) << c.name;
        }
    }
    // Near the south pole, and at the north pole (whose projection rounds to
    // a finite northing), the curve is sampled.
    EXPECT_GT(Primitives::getCurvePoints(start, MapPoint::create(10.0, -89.999), false).size(), 2u);
    EXPECT_GT(Primitives::getCurvePoints(start, MapPoint::create(-10.0, 90.0), false).size(), 2u);
}

TEST_F(SdkPrimitivesTest, AHalfGlobeCurveTakesOneConversionPerSample) {
    auto const points =
        Primitives::getCurvePoints(MapPoint::create(-90.0, 0.0), MapPoint::create(90.0, 0.0), true);
    // Half the equator, from 90 west over longitude 0 to 90 east: about 20037508 units. Divided by
    // 1200 that is 16697.9, rounded up to 16698 samples, and the end point makes 16699.
    double const chord = kRadius * 3.141592653589793;
    // The step is added up, so the last sample may land either side of the end.
    EXPECT_NEAR(static_cast<double>(points.size()), std::ceil(chord / 1200.0) + 1, 1.0);
    // One projection for each end, made once and not again per sample.
    EXPECT_EQ(converter->toPlanar, 2);
    // One less than the points, because the last point copies the given end and needs no
    // conversion back.
    EXPECT_EQ(converter->toWgs, static_cast<int>(points.size()) - 1);
    // The middle sample lies near t = 0.5, where the bow is widest: a quarter of the chord, or
    // about 41 degrees of latitude. A wrong side could not hide in rounding there.
    EXPECT_GT(at(points[points.size() / 2]).latitude, 0.0) << "left of the way east is north";
}

}  // namespace
}  // namespace varmo::sdk
