// The vector manager's outline functions and the circle wave's level table:
// plain numbers, no view to draw on.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/api/shape/ShapeTestSupport.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"

namespace varmo::test::shape_outline {
namespace {

using app::api::CircleData;
using app::api::MapVectorManager;
using app::api::RectangleData;
using app::api::shape::animation::CircleWaveData;
using app::api::shape::animation::CircleWaveShapeAnimator;
using app::api::shape::animation::PerLevelCircleWaveData;
using app::api::shape::animation::PerLevelCircleWaveDatas;
using Vector2f = MapVectorManager::Vector2f;

struct Outlines : ::testing::Test {
    shape::ShapeRig rig;
    // The outline functions use no state: an uninitialised manager will do.
    MapVectorManager manager{&rig.engine, &rig.view};
};

void expectPoints(std::vector<Vector2f> const& actual, std::vector<Vector2f> const& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3) << "point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3) << "point " << i;
    }
}

TEST_F(Outlines, CirclesStartEastAndCloseOnTheirFirstPoint) {
    struct Case {
        const char* name;
        CircleData circle;
        std::vector<Vector2f> expected;
    } const cases[] = {
        {"counter-clockwise", {100.0f, 4, false}, {{100, 0}, {0, 100}, {-100, 0}, {0, -100}, {100, 0}}},
        {"clockwise: the second point is south", {100.0f, 4, true}, {{100, 0}, {0, -100}, {-100, 0}, {0, 100}, {100, 0}}},
        {"one point", {50.0f, 1, false}, {{50, 0}, {50, 0}}},
        // Nothing to step by and no first point to repeat.
        {"no points", {100.0f, 0, false}, {}},
        {"a negative count", {100.0f, -3, true}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const points = manager.getCirclePoints(c.circle);
        expectPoints(points, c.expected);
        if (!points.empty()) {
            EXPECT_EQ(points.back().x, points.front().x);
            EXPECT_EQ(points.back().y, points.front().y);
        }
    }
}

TEST_F(Outlines, RectanglesRunFromTheTopLeftCorner) {
    expectPoints(manager.getRectanglePoints({200.0f, 100.0f, true}),
                 {{-100, 50}, {100, 50}, {100, -50}, {-100, -50}, {-100, 50}});
    expectPoints(manager.getRectanglePoints({200.0f, 100.0f, false}),
                 {{-100, 50}, {-100, -50}, {100, -50}, {100, 50}, {-100, 50}});
}

TEST_F(Outlines, DegreesBecomeWebMercatorMetres) {
    // 180 degrees east is half the equator; 45 degrees north lies at
    // R * ln(tan(67.5 degrees)).
    auto const p = manager.convert4326DegreeTo3857({180.0f, 45.0f});
    EXPECT_NEAR(p.x, 20037508.34, 1.0);
    EXPECT_NEAR(p.y, 5621521.49, 1.0);
}

// Which record entry each level of the table shows; -1 for the invisible
// zero entry.
std::vector<int> entryIndices(std::vector<CircleWaveData> const& table, std::vector<PerLevelCircleWaveData> const& datas) {
    std::vector<int> result;
    for (auto const& e : table) {
        int found = -1;
        for (std::size_t i = 0; i < datas.size(); ++i) {
            if (datas[i].startRadius == e.startRadius && datas[i].endAlpha == e.endAlpha) {
                found = static_cast<int>(i);
            }
        }
        result.push_back(e.startRadius == 0.0f ? -1 : found);
    }
    return result;
}

std::vector<int> spans(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> result;
    for (auto const& [value, count] : runs) {
        result.insert(result.end(), static_cast<std::size_t>(count), value);
    }
    return result;
}

TEST(CircleWaveLevels, EachLevelShowsTheLastEntryAtOrBelowIt) {
    // Entries told apart by their start radius (never 0).
    auto const entry = [](int level, float radius) { return PerLevelCircleWaveData{level, 1.0f, float(level), radius, 2 * radius}; };
    struct Case {
        const char* name;
        std::vector<PerLevelCircleWaveData> datas;
        std::int32_t maxLevel;
        std::vector<int> expected;
    } const cases[] = {
        {"two entries", {entry(10, 10), entry(15, 20)}, 24, spans({{-1, 10}, {0, 5}, {1, 10}})},
        {"from level 0", {entry(0, 5)}, 3, spans({{0, 4}})},
        {"the last entry above the maximum", {entry(2, 5), entry(30, 6)}, 4, spans({{-1, 2}, {0, 3}})},
        // A hostile level must not size the table.
        {"a huge first level", {entry(2000000000, 5)}, 24, spans({{-1, 25}})},
        {"a negative level counts from 0", {entry(-5, 5), entry(3, 6)}, 5, spans({{0, 3}, {1, 3}})},
        {"no entries", {}, 2, spans({{-1, 3}})},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const table = CircleWaveShapeAnimator::BuildLevelTable(c.datas, c.maxLevel);
        EXPECT_EQ(entryIndices(table, c.datas), c.expected);
    }
}

TEST(CircleWaveLevels, ALevelOutsideTheTableReadsItsNearestEnd) {
    shape::ShapeRig rig;
    rig.engine.appInfo.maxLevel = 20;
    PerLevelCircleWaveDatas datas;
    datas.datas = {{3, 1.0f, 0.0f, 10.0f, 40.0f}, {18, 0.5f, 0.0f, 20.0f, 80.0f}};
    CircleWaveShapeAnimator animator(&rig.engine, &rig.view, datas);
    ASSERT_EQ(animator.getLevelTable().size(), 21u);
    EXPECT_EQ(animator.entryAt(-4).startRadius, 0.0f);
    EXPECT_EQ(animator.entryAt(25).startRadius, 20.0f);
    EXPECT_EQ(animator.entryAt(17).startRadius, 10.0f);
}

}  // namespace
}  // namespace varmo::test::shape_outline
