// The shape data converter on host values alone: points projected (local
// points as degree offsets), rings and lists kept as given, colours packed,
// host integers cut to their low 32 bits, and the shape ID taken from the
// argument.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/Primitives.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"

namespace varmo::test {
namespace {

using bridge::QMCoordConverter;
using bridge::ShapeDataConverter;
using platform::Point;
using sdk::MapPoint;

// The metres of a degree of longitude at the equator on the projection's
// sphere (radius 6378137).
constexpr double kMetresPerDegree = 6378137.0 * 3.14159265358979323846 / 180.0;

std::shared_ptr<MapPoint> at(double longitude, double latitude) {
    return MapPoint::create(longitude, latitude);
}

std::vector<std::shared_ptr<MapPoint>> ring(double longitude, double latitude, double size) {
    return {at(longitude, latitude), at(longitude + size, latitude), at(longitude + size, latitude + size),
            at(longitude, latitude + size)};
}

TEST(ShapeDataConverter, LocalPointsAreDegreeOffsetsFromTheBasePositionAndRingsStayOpen) {
    std::vector<Point> const square{{0.0, 0.0}, {0.001, 0.0}, {0.001, 0.001}, {0.0, 0.001}};
    auto const options = sdk::PolygonShapeOptions::create("own-id", "style", 3);
    options->setPolygons({sdk::Polygon::create(square, std::nullopt, 2)});
    // Degrees of latitude at 37.5°N, where the projection stretches them by
    // 1 / cos(37.5°); degrees of longitude span the same everywhere.
    options->setBasePosition(at(127.0, 37.5));

    auto const record = ShapeDataConverter::getPolygonData(*options, "argument-id");
    EXPECT_EQ(record.id, "argument-id");
    EXPECT_EQ(record.zOrder, 3);
    EXPECT_EQ(record.style, nullptr);
    auto const base = QMCoordConverter::to3857(127.0, 37.5);
    EXPECT_EQ(record.basePosition.x, base.x);
    EXPECT_EQ(record.basePosition.y, base.y);
    EXPECT_EQ(record.basePosition.z, 0.0);
    ASSERT_EQ(record.polygons.size(), 1u);
    auto const& points = record.polygons[0].exteriorRing;
    // Four corners in, four points out: the ring is not closed.
    ASSERT_EQ(points.size(), 4u);
    // (0, 0) stays (0, 0), to the projection's rounding.
    EXPECT_NEAR(points[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(points[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(points[1].x, 0.001 * kMetresPerDegree, 1e-3);
    EXPECT_NEAR(points[1].x, 111.319, 1e-3);
    EXPECT_NEAR(points[1].y, 0.0f, 1e-6f);
    // Narrowed to the nearest float after the projection.
    EXPECT_EQ(points[2].y, static_cast<float>(QMCoordConverter::to3857(0.0, 37.501).y - base.y));
    EXPECT_NEAR(points[2].y, 111.319 / std::cos(37.5 * std::numbers::pi / 180), 0.05);
    // The same offsets about the equator span a degree's metres both ways.
    options->setBasePosition(at(127.0, 0.0));
    auto const equator = ShapeDataConverter::getPolygonData(*options, "argument-id").polygons[0].exteriorRing;
    EXPECT_NEAR(equator[2].y, 111.319, 1e-3);
    EXPECT_EQ(record.polygons[0].styleIndex, 2u);
    EXPECT_TRUE(record.polygons[0].holes.empty());
}

// A circle of metres as a local shape at 51.2°N: made locally it knows no
// latitude and stays a circle of the equator, cos φ as wide as high on the
// ground; made about the base position and taken off it, it is round.
TEST(ShapeDataConverter, ACircleOfMetresIsRoundOnTheGroundWhenMadeAboutTheBasePosition) {
    constexpr double kLatitude = 51.2;
    constexpr double kRadius = 100.0;
    double const shrink = std::cos(kLatitude * std::numbers::pi / 180);
    auto const base = at(3.2, kLatitude);
    // Ground metres east and north of the base for each point of the shape
    // drawn (projected metres times cos φ near the base).
    auto const groundExtent = [&](std::vector<Point> const& ring) {
        auto const options = sdk::PolygonShapeOptions::create("circle", "style", 0);
        options->setPolygons({sdk::Polygon::create(ring, std::nullopt, 0)});
        options->setBasePosition(base);
        double east = 0.0;
        double north = 0.0;
        auto const record = ShapeDataConverter::getPolygonData(*options, "circle");
        for (auto const& p : record.polygons.at(0).exteriorRing) {
            east = std::max(east, std::abs(p.x * shrink));
            north = std::max(north, std::abs(p.y * shrink));
        }
        return std::pair{east, north};
    };
    auto const [localEast, localNorth] = groundExtent(sdk::Primitives::getCirclePoints(kRadius, 64, false));
    EXPECT_NEAR(localNorth, kRadius, 0.1);
    EXPECT_NEAR(localEast, kRadius * shrink, 0.1);

    std::vector<Point> aboutBase;
    for (auto const& p : sdk::Primitives::getCirclePoints(kRadius, 64, false, base)) {
        aboutBase.push_back({p->wgsCoord().longitude - 3.2, p->wgsCoord().latitude - kLatitude});
    }
    auto const [east, north] = groundExtent(aboutBase);
    EXPECT_NEAR(north, kRadius, 0.1);
    EXPECT_NEAR(east, kRadius, 0.1);
}

TEST(ShapeDataConverter, MapPolygonsKeepTheirOrderAndTheirHolesInHostOrder) {
    auto const options = sdk::MapPolygonShapeOptions::create("style", 0);
    auto const outer = ring(10.0, 20.0, 1.0);
    auto const first = sdk::MapPolygon::create(ring(1.0, 2.0, 1.0), std::nullopt, 0);
    auto const second = sdk::MapPolygon::create(
        outer,
        std::vector<std::vector<std::shared_ptr<MapPoint>>>{ring(10.1, 20.1, 0.1), ring(10.5, 20.5, 0.2)}, 1);
    options->setPolygons({first, second});

    auto const record = ShapeDataConverter::getMapPolygonData(*options, "m");
    ASSERT_EQ(record.polygons.size(), 2u);
    EXPECT_TRUE(record.polygons[0].holes.empty());
    auto const& holes = record.polygons[1].holes;
    ASSERT_EQ(holes.size(), 2u);
    auto const firstHole = QMCoordConverter::to3857(10.1, 20.1);
    auto const secondHole = QMCoordConverter::to3857(10.5, 20.5);
    ASSERT_EQ(holes[0].size(), 4u);
    ASSERT_EQ(holes[1].size(), 4u);
    EXPECT_EQ(holes[0][0].x, firstHole.x);
    EXPECT_EQ(holes[0][0].y, firstHole.y);
    EXPECT_EQ(holes[1][0].x, secondHole.x);
    EXPECT_EQ(holes[1][0].y, secondHole.y);
    auto const corner = QMCoordConverter::to3857(11.0, 21.0);
    EXPECT_EQ(record.polygons[1].exteriorRing[2].x, corner.x);
    EXPECT_EQ(record.polygons[1].exteriorRing[2].y, corner.y);
    EXPECT_EQ(record.polygons[1].styleIndex, 1u);
}

TEST(ShapeDataConverter, PolylinePointListsAlwaysCapBothEnds) {
    auto const local = sdk::PolylineShapeOptions::create("style", 0);
    local->setPolylines({sdk::Polyline::create({{0.0, 0.0}, {0.001, 0.0}}, 4),
                         sdk::Polyline::create({{0.0, 0.0}, {0.0, 0.001}}, 0)});
    auto const geographic = sdk::MapPolylineShapeOptions::create("style", 0);
    geographic->setPolylines({sdk::MapPolyline::create({at(1.0, 1.0), at(2.0, 2.0)}, 1)});

    auto const localRecord = ShapeDataConverter::getPolylineData(*local, "l");
    ASSERT_EQ(localRecord.polylines.size(), 2u);
    for (auto const& line : localRecord.polylines) {
        EXPECT_EQ(line.capEnds, 3u);
    }
    EXPECT_EQ(localRecord.polylines[0].styleIndex, 4u);
    EXPECT_NEAR(localRecord.polylines[0].line[1].x, 111.319, 1e-3);
    auto const mapRecord = ShapeDataConverter::getMapPolylineData(*geographic, "g");
    ASSERT_EQ(mapRecord.polylines.size(), 1u);
    EXPECT_EQ(mapRecord.polylines[0].capEnds, 3u);
    EXPECT_EQ(mapRecord.polylines[0].line[1].x, QMCoordConverter::to3857(2.0, 2.0).x);
}

// Orders and levels keep their low 32 bits; a style index past 32 bits stays
// past every style instead of wrapping onto one.
TEST(ShapeDataConverter, HostIntegersKeepTheirLow32BitsAndStyleIndexesStayOutOfRange) {
    struct Case {
        std::int64_t host;
        std::int32_t expected;
        std::uint32_t index;
    };
    constexpr std::uint32_t kPast = std::numeric_limits<std::uint32_t>::max();
    for (Case const c : {Case{5, 5, 5}, Case{-1, -1, kPast}, Case{(std::int64_t{1} << 32) + 7, 7, kPast},
                         Case{std::int64_t{0x80000000}, std::numeric_limits<std::int32_t>::min(), 0x80000000u},
                         Case{std::int64_t{0x1FFFFFFFF}, -1, kPast}}) {
        auto const options = sdk::MapPolygonShapeOptions::create("style", c.host);
        options->setPolygons(
            {sdk::MapPolygon::create(ring(0, 0, 1), std::nullopt, static_cast<std::uint64_t>(c.host))});
        auto const record = ShapeDataConverter::getMapPolygonData(*options, "z");
        EXPECT_EQ(record.zOrder, c.expected) << c.host;
        EXPECT_EQ(record.polygons[0].styleIndex, c.index) << c.host;
        auto const style =
            sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(platform::Color{}, c.host)});
        EXPECT_EQ(ShapeDataConverter::getPolygonStyleDatas(*style).styles.at(0).level, c.expected) << c.host;
    }
}

TEST(ShapeDataConverter, PolygonStylesGiveOneListPerStyleAndPackedColours) {
    platform::Color const red{1.0, 0.0, 0.0, 1.0};
    platform::Color const blue{0.0, 0.0, 1.0, 1.0};
    auto const first = sdk::PolygonStyle::create(
        {sdk::PerLevelPolygonStyle::create(red, 3, blue, 0), sdk::PerLevelPolygonStyle::create(blue, 12)});
    auto const empty = sdk::PolygonStyle::create({});
    auto const last = sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(red, 7)});

    auto const set = ShapeDataConverter::getPolygonMultiStyleData({first, empty, last}, "set");
    EXPECT_EQ(set.id, "set");
    ASSERT_EQ(set.styles.size(), 3u);
    EXPECT_TRUE(set.styles[1].empty());
    ASSERT_EQ(set.styles[0].size(), 2u);
    EXPECT_EQ(set.styles[0][0].level, 0);
    EXPECT_EQ(set.styles[0][0].style.color.getRGBAColor(), 0xFF0000FFu);
    EXPECT_EQ(set.styles[0][0].style.strokeWidth, 3.0f);
    EXPECT_EQ(set.styles[0][0].style.strokeColor.getRGBAColor(), 0x0000FFFFu);
    // Without an outline: width 0 and the clear colour.
    EXPECT_EQ(set.styles[0][1].level, 12);
    EXPECT_EQ(set.styles[0][1].style.strokeWidth, 0.0f);
    EXPECT_EQ(set.styles[0][1].style.strokeColor.getRGBAColor(), 0x00000000u);
    ASSERT_EQ(set.styles[2].size(), 1u);
    EXPECT_EQ(set.styles[2][0].level, 7);

    auto const single = ShapeDataConverter::getPolygonStyleDatas(*first);
    EXPECT_TRUE(single.id.empty());
    EXPECT_EQ(single.styles.size(), 2u);
}

TEST(ShapeDataConverter, PolylineStylesKeepTheirIndicesAndTheRawCap) {
    platform::Color const red{1.0, 0.0, 0.0, 1.0};
    auto const first = sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(red, 4, 3)});
    struct Case {
        std::int64_t cap;
        std::int32_t expected;
    };
    for (Case const c :
         {Case{0, 0}, Case{4, 4}, Case{7, 7}, Case{(std::int64_t{1} << 32) + 1, 1}, Case{-1, -1}}) {
        // A missing style keeps its place, so the next one keeps index 2.
        auto const set =
            ShapeDataConverter::getPolylineMultiStyleData({first, nullptr, first}, "lines", c.cap);
        EXPECT_EQ(static_cast<std::int32_t>(set.capType), c.expected) << c.cap;
        EXPECT_EQ(set.id, "lines");
        ASSERT_EQ(set.styles.size(), 3u);
        EXPECT_TRUE(set.styles[1].empty());
        ASSERT_EQ(set.styles[2].size(), 1u);
        EXPECT_EQ(set.styles[2][0].level, 3);
        EXPECT_EQ(set.styles[2][0].style.width, 4.0f);
        EXPECT_EQ(set.styles[2][0].style.strokeColor.getRGBAColor(), 0x00000000u);
        EXPECT_TRUE(set.dashes.empty());
    }
}

// A wave entry as the host's wave data reads.
struct Wave {
    std::int64_t level_;
    float startAlpha_, endAlpha_, startRadius_, endRadius_;
    std::int64_t level() const { return level_; }
    float startAlpha() const { return startAlpha_; }
    float endAlpha() const { return endAlpha_; }
    float startRadius() const { return startRadius_; }
    float endRadius() const { return endRadius_; }
};

TEST(ShapeDataConverter, WaveDataKeepTheTimingAndTheEntriesInHostOrder) {
    sdk::AnimationInterpolation const timing{750, sdk::InterpolationMethodType::CubicEaseOut};
    auto const none = ShapeDataConverter::getCircleWaveDatas<Wave>("pulse", timing, 3, {}, true);
    EXPECT_EQ(none.id, "pulse");
    EXPECT_EQ(none.interpolation.duration, 750u);
    EXPECT_EQ(none.interpolation.playCount, 3);
    EXPECT_EQ(none.interpolation.method, 5);
    EXPECT_TRUE(none.hideAtStop);
    EXPECT_TRUE(none.datas.empty());

    std::vector<std::shared_ptr<Wave>> const waves{std::make_shared<Wave>(Wave{12, 1.0f, 0.0f, 2.0f, 30.0f}),
                                                   std::make_shared<Wave>(Wave{4, 0.5f, 0.25f, 1.0f, 8.0f})};
    // A play count beyond 32 bits keeps its low ones.
    auto const two =
        ShapeDataConverter::getCircleWaveDatas("w", timing, (std::uint64_t{1} << 32) + 2, waves, false);
    EXPECT_EQ(two.interpolation.playCount, 2);
    ASSERT_EQ(two.datas.size(), 2u);
    EXPECT_EQ(two.datas[0].level, 12);
    EXPECT_EQ(two.datas[0].endRadius, 30.0f);
    EXPECT_EQ(two.datas[1].level, 4);
    EXPECT_EQ(two.datas[1].endAlpha, 0.25f);
}

}  // namespace
}  // namespace varmo::test
