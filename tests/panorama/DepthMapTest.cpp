// Depth maps as the panorama service sends them, written by the fixture
// library's depth-map writer, encoded as PNG and decoded by the engine: the
// decoding of depths and directions, the two look-ups, and the maps whose
// header a peer got wrong.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/DepthMap.h"
#include "panorama/DepthMapSupport.h"
#include "support/LogCapture.h"
#include "support/TestRenderView.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/PanoramaTerrainFactory.h"
#include "varmo/scene/panorama/DepthMap.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

namespace varmo::test::panorama {
namespace {

using scene::panorama::DepthInfo;
using scene::panorama::DepthMap;
using Vector2 = DepthMap::Vector2;
using Vector3 = math::algebra::Vector3T<double, double>;

constexpr double kPi = math::PI;
constexpr std::uint32_t kFar = 0xFFFFFF;

// A code per pixel, high enough on a scale to 2^24 - 1 that neighbouring
// pixels decode to different distances: a look-up that reads the wrong pixel
// shows.
std::uint32_t ProbeCode(std::uint32_t column, std::uint32_t row) {
    return 2500 + (column * 5 + row * 3) % 1500;
}

std::shared_ptr<DepthMap> MapOf(fixtures::Image const& image, std::string const& id = "P1") {
    auto map = std::make_shared<DepthMap>();
    map->initialize(DecodeDepthImage(image), id);
    return map;
}

// Grid pixels with the probe codes and direction (1, 0, 0).
std::shared_ptr<DepthMap> ProbeMap(std::uint32_t width, std::uint32_t height, std::uint32_t margin) {
    auto const layout = fixtures::depthMapLayout(width, height, margin, 12, 4, kFar);
    return MapOf(fixtures::depthMapImage(layout, [&layout](std::uint32_t column, std::uint32_t row) {
        return fixtures::packDepthPixel(layout, ProbeCode(column, row), 1, 0, 0);
    }));
}

double ProbeDepth(std::uint32_t column, std::uint32_t row) {
    return fixtures::depthOfCode(ProbeCode(column, row), 12, kFar);
}

void ExpectDirection(Vector3 const& actual, Vector3 const& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

// The tilt whose look-up lands on grid row `row` of a grid Hd rows high.
double TiltOfRow(double row, double depthHeight) {
    return kPi / 2.0 - row * kPi / depthHeight;
}

TEST(DepthMapTest, CodesAndDirectionFieldsDecode) {
    auto const layout = fixtures::depthMapLayout(512, 256, 0, 12, 4, 200);
    struct Case {
        std::uint32_t code;
        int x, y, z;
        double depth;
        Vector3 direction;
    };
    double const root50 = std::sqrt(50.0);
    std::vector<Case> const cases{
        {2048, 1, 0, 0, 13.0, Vector3(1, 0, 0)},
        {1, 1, 0, 0, 0.0, Vector3(1, 0, 0)},
        {0, 0, 0, 1, 0.0, Vector3(0, 0, 1)},
        // Fields 0b1111 and 0b0111: -1 and 7 before normalising.
        {5, -1, 7, 0, 0.0, Vector3(-1.0 / root50, 7.0 / root50, 0)},
        {4095, -8, 0, 0, 200.0, Vector3(-1, 0, 0)},
    };
    auto const map = MapOf(fixtures::depthMapImage(layout, [&](std::uint32_t column, std::uint32_t) {
        Case const& c = cases[column % cases.size()];
        return fixtures::packDepthPixel(layout, c.code, c.x, c.y, c.z);
    }));
    ASSERT_TRUE(map->isValid());
    EXPECT_EQ(map->getMaxDistance(), 200u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        DepthInfo info;
        ASSERT_TRUE(map->getDepthInfo(&info, static_cast<float>(i) / 512.0f, 0.0f));
        EXPECT_EQ(info.depth, cases[i].depth);
        ExpectDirection(info.direction, cases[i].direction);
    }
}

TEST(DepthMapTest, DepthHeightIsTheRoundedPowerOfTwoBelowTheMargin) {
    struct Case {
        std::uint32_t height;
        std::uint32_t margin;
        std::uint32_t depthHeight;
    };
    for (Case const c : {Case{256, 1, 256}, Case{257, 1, 256}, Case{255, 127, 128}, Case{255, 0, 256},
                         Case{3, 0, 4}, Case{2, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.height) + " rows, margin " + std::to_string(c.margin));
        auto const map = ProbeMap(16, c.height, c.margin);
        ASSERT_TRUE(map->isValid());
        EXPECT_EQ(map->getDepthHeight(), c.depthHeight);
    }
}

TEST(DepthMapTest, PixelsWithoutDataAreFarAboveAndUnderfootBelow) {
    auto const layout = fixtures::depthMapLayout(512, 256, 0, 12, 4, 300);
    auto const map = MapOf(fixtures::depthMapImage(layout, [](std::uint32_t, std::uint32_t) { return 0u; }));
    ASSERT_TRUE(map->isValid());
    struct Case {
        double row;  // 0.7 x 256 = 179.2
        double depth;
    };
    for (Case const c : {Case{0, 300}, Case{179, 300}, Case{180, 0}, Case{254, 0}}) {
        SCOPED_TRACE(c.row);
        DepthInfo info;
        ASSERT_TRUE(map->getDepthInfoAt(0.0f, &info, Vector2(kPi, TiltOfRow(c.row, 256))));
        EXPECT_EQ(info.depth, c.depth);
        ExpectDirection(info.direction, Vector3(0, 0, 1));
    }
    struct UvCase {
        float v;
        double depth;
    };
    for (UvCase const c : {UvCase{0.0f, 300}, UvCase{0.7f, 300}, UvCase{0.71f, 0}, UvCase{1.0f, 0}}) {
        SCOPED_TRACE(c.v);
        DepthInfo info;
        ASSERT_TRUE(map->getDepthInfo(&info, 0.5f, c.v));
        EXPECT_EQ(info.depth, c.depth);
        ExpectDirection(info.direction, Vector3(0, 0, 1));
    }
}

TEST(DepthMapTest, TextureCoordinatesPickTheirPixel) {
    auto const map = ProbeMap(512, 256, 0);
    ASSERT_TRUE(map->isValid());
    struct Case {
        float u, v;
        std::uint32_t column, row;
    };
    // u = 1 is the seam, read as column 0; v = 1 the last row.
    for (Case const c : {Case{1.0f, 0.5f, 0, 128}, Case{0.0f, 0.0f, 0, 0}, Case{0.999f, 0.25f, 511, 64},
                         Case{0.5f, 0.998f, 256, 255}}) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
        DepthInfo info;
        ASSERT_TRUE(map->getDepthInfo(&info, c.u, c.v));
        if (c.row == 255) {
            // The header row: its pixel there is empty, below 0.7.
            EXPECT_EQ(info.depth, 0.0);
            ExpectDirection(info.direction, Vector3(0, 0, 1));
        } else {
            EXPECT_EQ(info.depth, ProbeDepth(c.column, c.row));
            ExpectDirection(info.direction, Vector3(1, 0, 0));
        }
    }
    DepthInfo up;
    DepthInfo last;
    ASSERT_TRUE(map->getDepthInfo(&up, 0.5f, 1.0f));
    ASSERT_TRUE(map->getDepthInfo(&last, 0.5f, 0.998f));
    EXPECT_EQ(up.depth, last.depth);
}

TEST(DepthMapTest, ViewingDirectionsPickTheirPixel) {
    auto const map = ProbeMap(512, 256, 0);
    ASSERT_TRUE(map->isValid());
    double const step = 2.0 * kPi / 512.0;
    struct Case {
        char const* name;
        double pan, tilt;
        float north;
        std::uint32_t column, row;
    };
    for (Case const c : {
             Case{"straight up", kPi, kPi / 2.0, 0.0f, 256, 0},
             Case{"horizon", kPi, 0.0, 0.0f, 256, 128},
             Case{"last half column before the seam", 0.4 * step, 0.0, 0.0f, 0, 128},
             Case{"three columns past the seam", 2.0 * kPi - 3.0 * step, 0.0, 0.0f, 3, 128},
             Case{"north angle of ten columns", kPi, 0.0, static_cast<float>(10.0 * step), 266, 128},
             Case{"pan beyond a turn", 3.0 * kPi, kPi / 4.0, 0.0f, 256, 64},
         }) {
        SCOPED_TRACE(c.name);
        DepthInfo info;
        ASSERT_TRUE(map->getDepthInfoAt(c.north, &info, Vector2(c.pan, c.tilt)));
        EXPECT_EQ(info.depth, ProbeDepth(c.column, c.row));
    }
}

TEST(DepthMapTest, DirectionsOffTheGridLeaveTheRecordAlone) {
    // 255 rows whose header rounds the grid to 256: straight down is row 256.
    auto const map = ProbeMap(512, 255, 0);
    ASSERT_TRUE(map->isValid());
    ASSERT_EQ(map->getDepthHeight(), 256u);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (Vector2 const direction :
         {Vector2(kPi, -kPi / 2.0), Vector2(kPi, nan), Vector2(kPi, -1e300), Vector2(kPi, kPi)}) {
        SCOPED_TRACE(direction.y);
        DepthInfo info;
        info.depth = 42.0;
        info.direction = Vector3(7, 8, 9);
        EXPECT_FALSE(map->getDepthInfoAt(0.0f, &info, direction));
        EXPECT_EQ(info.depth, 42.0);
        EXPECT_EQ(info.direction.x, 7.0);
    }
    DepthInfo info;
    EXPECT_FALSE(map->getDepthInfo(&info, std::nanf(""), 0.5f));
    EXPECT_FALSE(map->getDepthInfoAt(0.0f, nullptr, Vector2(kPi, 0.0)));
    EXPECT_FALSE(map->getDepthInfo(nullptr, 0.5f, 0.5f));
}

TEST(DepthMapTest, TextureLookupStaysInsideAMapWhoseGridPassesItsRows) {
    // Hd 256 over 255 rows: v = 1 reads the last row the image holds, the
    // header row, whose pixel 8 is the maximum distance: every bit set.
    auto const map = ProbeMap(512, 255, 0);
    DepthInfo bottom;
    DepthInfo last;
    ASSERT_TRUE(map->getDepthInfo(&bottom, 8.0f / 512.0f, 1.0f));
    ASSERT_TRUE(map->getDepthInfo(&last, 8.0f / 512.0f, 254.0f / 256.0f));
    EXPECT_EQ(bottom.depth, fixtures::depthOfCode(4095, 12, kFar));
    EXPECT_EQ(bottom.depth, last.depth);
    ExpectDirection(bottom.direction, last.direction);
}

TEST(DepthMapTest, NarrowMapsReadTheirPaddedRows) {
    // 13 RGB pixels are 39 bytes, decoded into rows of 40.
    auto const map = ProbeMap(13, 6, 0);
    ASSERT_TRUE(map->isValid());
    ASSERT_EQ(map->getDepthHeight(), 8u);
    for (std::uint32_t row = 0; row < 5; ++row) {
        for (std::uint32_t column = 0; column < 13; ++column) {
            DepthInfo info;
            ASSERT_TRUE(
                map->getDepthInfo(&info, static_cast<float>(column) / 13.0f, static_cast<float>(row) / 8.0f));
            EXPECT_EQ(info.depth, ProbeDepth(column, row)) << column << ", " << row;
        }
    }
}

TEST(DepthMapTest, SmallerMapsClampToTheirOwnSize) {
    auto const map = MapOf(fixtures::brokenDepthMap(fixtures::BrokenDepthMap::Small));
    ASSERT_TRUE(map->isValid());
    ASSERT_EQ(map->getDepthHeight(), 32u);
    struct Case {
        float u, v;
        float sameAsU, sameAsV;
    };
    // The far edges read the last column (63) and the last row (31).
    for (Case const c : {Case{0.999f, 0.5f, 63.0f / 64.0f, 0.5f}, Case{0.5f, 1.0f, 0.5f, 31.0f / 32.0f}}) {
        DepthInfo edge;
        DepthInfo inside;
        ASSERT_TRUE(map->getDepthInfo(&edge, c.u, c.v));
        ASSERT_TRUE(map->getDepthInfo(&inside, c.sameAsU, c.sameAsV));
        EXPECT_EQ(edge.depth, inside.depth);
        ExpectDirection(edge.direction, inside.direction);
    }
}

TEST(DepthMapTest, BrokenMapsAreKeptInvalidAndNeverReadOutside) {
    for (auto const kind : fixtures::kBrokenDepthMaps) {
        SCOPED_TRACE(fixtures::brokenDepthMapName(kind));
        LogCapture log;
        auto const image = DecodeDepthImage(fixtures::brokenDepthMap(kind));
        DepthMap map;
        map.initialize(image, "B");
        bool const valid = kind == fixtures::BrokenDepthMap::Small;
        EXPECT_EQ(map.isValid(), valid);
        EXPECT_EQ(map.getImage(), image);
        EXPECT_EQ(map.getPanoramaId(), "B");
        if (!valid && kind != fixtures::BrokenDepthMap::OnePixel) {
            EXPECT_EQ(log.lines().size(), 1u);
        }
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 20; ++j) {
                DepthInfo info;
                float const u = static_cast<float>(i) / 20.0f;
                float const v = static_cast<float>(j) / 20.0f;
                EXPECT_EQ(map.getDepthInfo(&info, u, v), valid);
                map.getDepthInfoAt(0.0f, &info, Vector2(u * 2.0 * kPi, (v - 0.5) * kPi));
            }
        }
    }
}

TEST(DepthMapTest, AOnePixelMapStandsForAMissingOne) {
    auto const map = MapOf(fixtures::brokenDepthMap(fixtures::BrokenDepthMap::OnePixel));
    EXPECT_FALSE(map->isValid());
    EXPECT_EQ(map->getMaxDistance(), 0u);
    DepthInfo info;
    EXPECT_FALSE(map->getDepthInfo(&info, 0.5f, 0.5f));
    EXPECT_FALSE(map->getDepthInfoAt(0.0f, &info, Vector2(0.0, 0.0)));
    EXPECT_FALSE(map->getDepthInfo(nullptr, &info, Vector2(0.0, 0.0)));

    DepthMap empty;
    empty.initialize(nullptr, "X");
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getPanoramaId(), "");
}

TEST(DepthMapTest, TheViewsSphereTurnsTheMapByItsNorthAngle) {
    auto const map = ProbeMap(512, 256, 0);
    TestRenderView view;
    DepthInfo info;
    // No panorama terrain: no turn.
    ASSERT_TRUE(map->getDepthInfo(&view, &info, Vector2(kPi, 0.0)));
    EXPECT_EQ(info.depth, ProbeDepth(256, 128));

    auto const terrain = std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(
        scene::factory::PanoramaTerrainFactory::CreatePanoramaSphereTerrain(view));
    ASSERT_TRUE(terrain);
    view.getSceneManager()->setTerrain(terrain);
    terrain->initialize();
    double const step = 2.0 * kPi / 512.0;
    terrain->getPanoramaSphere()->setNorthAngle("P1", static_cast<float>(10.0 * step));
    terrain->getPanoramaSphere()->setNorthAngle("other", static_cast<float>(20.0 * step));
    ASSERT_TRUE(map->getDepthInfo(&view, &info, Vector2(kPi, 0.0)));
    EXPECT_EQ(info.depth, ProbeDepth(266, 128));
    terrain->release();
}

}  // namespace
}  // namespace varmo::test::panorama
