/*
 * Checks how a LineInfo, a named list of polylines with one style index each, becomes a stack of
 * simplified levels in LodPolyline. Building starts at the maximum level, which copies the input,
 * and works down to level 0, each level being derived from the one above. A level holds one flat
 * point list, inclusive index pairs that cut it into segments, a style index per segment, a piece
 * length per point and a bound node for visibility queries. Most tests compare these parallel
 * lists with hand-worked values, and the last one checks their invariants on generated routes.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/LineTestSupport.h"
#include "geometry/RouteTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/line/LineInfo.h"
#include "varmo/geometry/line/bound/PolylineBoundNode.h"
#include "varmo/geometry/line/lod/LodPolyline.h"

namespace varmo::geometry::line::lod {
namespace {

using test::route::Points;
using test::route::RouteScene;
using test::route::Vector2d;
using test::route::windowFrustum;
using Segments = std::vector<std::pair<int, int>>;
using Styles = std::vector<std::uint8_t>;

struct Polyline {
    Points points;
    std::uint8_t style;
};

// Input goes through addLine, so a polyline of fewer than two points would be dropped here and the
// later segment numbers would shift.
LineInfo lineOf(std::vector<Polyline> const& polylines, std::shared_ptr<style::IStyles> const& styles) {
    LineInfo info("route");
    for (Polyline const& p : polylines) {
        info.addLine(p.points, p.style);
    }
    info.setStyles(styles);
    return info;
}

// The distances a level must carry: the length of the piece ending at each
// point.
std::vector<double> pieceLengths(Points const& points) {
    // Entry 0 stays 0 because no piece ends at the first point. The lengths run on across segment
    // borders: a point stored twice where two segments meet gives 0, while a gap between them
    // gives its full width. Points (0,0), (3,4), (3,10) give 0, 5, 6.
    std::vector<double> lengths(points.size(), 0.0);
    for (std::size_t k = 1; k < points.size(); ++k) {
        lengths[k] = points[k - 1].distance(points[k]);
    }
    return lengths;
}

// Points shared by neighbouring polylines are kept twice, as the top level stores them.
Points concatenated(std::vector<Polyline> const& polylines) {
    Points all;
    for (Polyline const& p : polylines) {
        all.insert(all.end(), p.points.begin(), p.points.end());
    }
    return all;
}

// One LineInfo takes the cases in turn, so each count is the running total after the call.
// Polylines of 0, 1, 2, 3 and 1 points leave 0, 0, 1, 2 and 2 lines. The style is the count plus
// 10, so the accepted ones carry 11 and 12, and the last line still having 3 points shows that the
// final single point changed nothing.
TEST(LineInfo, AddLineIgnoresPolylinesOfFewerThanTwoPoints) {
    struct Case {
        Points points;
        std::uint32_t count;
    };
    LineInfo info("route-7");
    for (Case const& c : {Case{{}, 0}, Case{{{1, 1}}, 0}, Case{{{1, 1}, {2, 2}}, 1},
                          Case{{{0, 0}, {1, 0}, {2, 0}}, 2}, Case{{{5, 5}}, 2}}) {
        info.addLine(c.points, static_cast<unsigned char>(c.count + 10));
        EXPECT_EQ(info.getLineCount(), c.count);
        EXPECT_EQ(info.getLines().size(), c.count);
        EXPECT_EQ(info.getStyleIndices().size(), c.count);
    }
    EXPECT_EQ(info.getName(), "route-7");
    EXPECT_EQ(info.getStyleIndices(), (Styles{11, 12}));
    EXPECT_EQ(info.getLines().back().size(), 3u);
    EXPECT_EQ(info.getStyles(), nullptr);
}

// Level L of the scene has a distance per pixel of 4 / 2^L; with a widest
// line of 5 pixels at display ratio 1 the tolerance of level 0 is 10 and
// of level 1 is 5.
class LodPolylineTest : public ::testing::Test {
protected:
    // Does not clear the levels first, so a second call in one test adds to what is already held.
    // The returned reference points into lod; copy the data if it has to survive another build or
    // a clear. Asking for the level at the end also means that a build which leaves no levels ends
    // in std::out_of_range.
    LodPolylineData const& build(std::vector<Polyline> const& polylines, int maxLevel,
                                 std::vector<float> const& widths = {5.0f}) {
        info = std::make_unique<LineInfo>(lineOf(polylines, RouteScene::styleGroup(widths)));
        lod.build(*info, maxLevel);
        return lod.getLodData(maxLevel);
    }

    // Must stay above lod, which is constructed from its view; members are initialised in the
    // order they are declared.
    RouteScene scene;
    LodPolyline lod{scene.view};
    std::unique_ptr<LineInfo> info;
};

// The pieces of 0.1 are far below the tolerance of any level here, so they survive only because
// the top level is copied as it is. Three points followed by four give the inclusive index pairs 0
// to 2 and 3 to 6, with (0.2, 0) stored at both 2 and 3.
TEST_F(LodPolylineTest, TheTopLevelConcatenatesEveryPolylineUnsimplified) {
    std::vector<Polyline> const polylines{{{{0, 0}, {0.1, 0}, {0.2, 0}}, 7},
                                          {{{0.2, 0}, {0.3, 0}, {0.4, 0}, {9, 9}}, 9}};
    auto const& top = build(polylines, 2);
    EXPECT_EQ(top.points, concatenated(polylines));
    EXPECT_EQ(top.segments, (Segments{{0, 2}, {3, 6}}));
    EXPECT_EQ(top.styleIndices, (Styles{7, 9}));
    EXPECT_EQ(top.distances, pieceLengths(top.points));
    EXPECT_EQ(lod.getMinLevel(), 0);
    EXPECT_EQ(lod.getMaxLevel(), 2);
    EXPECT_EQ(lod.getLevelCount(), 3u);
    EXPECT_EQ(lod.getMaxLineWidth(), 5.0f);
}

// With a single level, level 0 is also the top one, so it is not simplified although the same
// level number would be in a taller stack.
TEST_F(LodPolylineTest, MaximumLevelZeroKeepsTheInputAndItsPieceLengths) {
    auto const& only = build({{{{0, 0}, {3, 4}, {3, 10}}, 0}}, 0);
    EXPECT_EQ(lod.getLevelCount(), 1u);
    EXPECT_EQ(only.points, (Points{{0, 0}, {3, 4}, {3, 10}}));
    EXPECT_EQ(only.segments, (Segments{{0, 2}}));
    EXPECT_EQ(only.distances, (std::vector<double>{0, 5, 6}));
}

// Addresses are compared rather than contents, so a request outside the range must return the very
// same level object: -4 gives level 0 and 9 gives level 3. Once the levels are cleared there is no
// nearest one to fall back on, and the call throws.
TEST_F(LodPolylineTest, GetLodDataAnswersTheNearestLevelHeld) {
    build({{{{0, 0}, {100, 0}, {100, 100}}, 0}}, 3);
    struct Case {
        int asked;
        int answered;
    };
    for (Case const c : {Case{-4, 0}, Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{9, 3}}) {
        EXPECT_EQ(&lod.getLodData(c.asked), &lod.getLodData(c.answered)) << c.asked;
    }
    EXPECT_NE(&lod.getLodData(0), &lod.getLodData(1));
    lod.clear();
    EXPECT_EQ(lod.getLevelCount(), 0u);
    EXPECT_THROW(lod.getLodData(0), std::out_of_range);
}

// Each case builds two levels and looks at level 0, where the tolerance is 10, so a segment of
// length 5 or less collapses. Its points go, its style goes with it, and the neighbours take over
// the gap. If nothing survives, one segment is made from the route's first point to the farther of
// its second and last points, in the first style.
TEST_F(LodPolylineTest, LevelsBelowTheTopFoldShortSegmentsIntoTheirNeighbours) {
    struct Case {
        char const* name;
        std::vector<Polyline> polylines;
        Points points;
        Segments segments;
        Styles styles;
    };
    // The middle point lies exactly on the line between its neighbours, so level 0 drops it. The
    // bent polylines in the other cases keep theirs.
    Polyline const straight{{{0, 0}, {50, 0}, {100, 0}}, 1};
    // The three final point cases differ in how far the route's end lies from the last kept point
    // (100, 0). At 103 and at exactly 10 the end is appended and the segment grows by one point;
    // at 7, below the tolerance, it takes the place of (100, 0) and the point count stays the
    // same.
    for (Case const& c : {
             // 3 long: not more than 10 / 2. The level still starts at the
             // route's first point, inside the surviving segment.
             Case{"first segment collapses",
                  {{{{0, 0}, {3, 0}}, 1}, {{{3, 0}, {30, 0}, {60, 5}}, 2}},
                  {{0, 0}, {3, 0}, {30, 0}, {60, 5}},
                  {{0, 3}},
                  {2}},
             // The previous segment now ends where the collapsed one ended.
             Case{"middle segment collapses",
                  {{{{0, 0}, {50, 0}, {100, 10}}, 1},
                   {{{100, 10}, {102, 10}}, 2},
                   {{{102, 10}, {150, 30}, {200, 10}}, 3}},
                  {{0, 0}, {50, 0}, {102, 10}, {102, 10}, {150, 30}, {200, 10}},
                  {{0, 2}, {3, 5}},
                  {1, 3}},
             Case{"every segment collapses, the last point is farther",
                  {{{{0, 0}, {1, 0}}, 4}, {{{1, 0}, {1, 2}}, 5}, {{{1, 2}, {0, 3}}, 6}},
                  {{0, 0}, {0, 3}},
                  {{0, 1}},
                  {4}},
             Case{"every segment collapses, the second point is farther",
                  {{{{0, 0}, {4, 0}}, 4}, {{{4, 0}, {3, 0}}, 5}},
                  {{0, 0}, {4, 0}},
                  {{0, 1}},
                  {4}},
             // The collapsed last segment leaves the level 103 short of the
             // route's end.
             Case{"final point far: appended",
                  {straight, {{{200, 0}, {203, 0}}, 2}},
                  {{0, 0}, {100, 0}, {203, 0}},
                  {{0, 2}},
                  {1}},
             Case{"final point exactly the tolerance away: appended",
                  {straight, {{{107, 0}, {110, 0}}, 2}},
                  {{0, 0}, {100, 0}, {110, 0}},
                  {{0, 2}},
                  {1}},
             Case{"final point near: replaces the last",
                  {straight, {{{104, 0}, {107, 0}}, 2}},
                  {{0, 0}, {107, 0}},
                  {{0, 1}},
                  {1}},
             Case{"nothing collapses",
                  {straight, {{{100, 0}, {100, 40}}, 2}},
                  {{0, 0}, {100, 0}, {100, 0}, {100, 40}},
                  {{0, 1}, {2, 3}},
                  {1, 2}},
         }) {
        // A fresh object per case is needed because build appends to the levels already held.
        LodPolyline own(scene.view);
        LineInfo const line = lineOf(c.polylines, RouteScene::styleGroup({5.0f}));
        own.build(line, 1);
        EXPECT_EQ(own.getLodData(1).points, concatenated(c.polylines)) << c.name;
        auto const& level = own.getLodData(0);
        EXPECT_EQ(level.points, c.points) << c.name;
        EXPECT_EQ(level.segments, c.segments) << c.name;
        EXPECT_EQ(level.styleIndices, c.styles) << c.name;
        // The lengths have to match the points after simplification, so they cannot be carried
        // over from the level above when a point is moved or dropped.
        EXPECT_EQ(level.distances, pieceLengths(level.points)) << c.name;
    }
}

// Width and display ratio scale the tolerance alike. Width 5 at ratio 1 gives 10, half of which is
// 5, and the piece of 7 stays; doubling either one gives 20, half of which is 10, and the piece
// collapses, leaving two segments. The outer polylines are long enough to survive in every case.
TEST_F(LodPolylineTest, TheToleranceFollowsTheWidestLineAndTheDisplayRatio) {
    struct Case {
        char const* name;
        float ratio;
        std::vector<float> widths;
        std::size_t segments;
    };
    // The middle segment is 7 long: it survives while half the tolerance is
    // below 7.
    std::vector<Polyline> const polylines{{{{0, 0}, {50, 0}, {100, 10}}, 0},
                                          {{{100, 10}, {107, 10}}, 1},
                                          {{{107, 10}, {150, 30}, {200, 10}}, 0}};
    for (Case const& c : {
             Case{"width 5, ratio 1", 1.0f, {5.0f}, 3},
             Case{"width 5, ratio 2", 2.0f, {5.0f}, 2},
             Case{"width 10, ratio 1", 1.0f, {10.0f}, 2},
             Case{"the widest of the group counts", 1.0f, {5.0f, 10.0f}, 2},
             Case{"narrower styles beside it do not", 1.0f, {2.0f, 5.0f}, 3},
         }) {
        // The scene is shared by the cases, so each one sets its own ratio, and it does so before
        // the levels are built.
        scene.device.info.densityRatio = c.ratio;
        LodPolyline own(scene.view);
        LineInfo const line = lineOf(polylines, RouteScene::styleGroup(c.widths));
        own.build(line, 1);
        EXPECT_EQ(own.getLodData(0).segments.size(), c.segments) << c.name;
        // The top level keeps three segments whatever the tolerance.
        EXPECT_EQ(own.getLodData(1).segments.size(), 3u) << c.name;
    }
}

// A line that cannot be drawn still gets its full stack, five levels for a maximum of 4, so
// callers may index levels as usual. Each level has a bound node that can be queried and finds
// nothing, which spares callers a null check. The line's name is logged once for the whole build,
// not once per level.
TEST_F(LodPolylineTest, ALineWithoutPolylinesOrStylesBuildsEmptyLevels) {
    struct Case {
        char const* name;
        bool polylines;
        bool styles;
    };
    for (Case const c : {Case{"no polylines", false, true}, Case{"no style group", true, false},
                         Case{"neither", false, false}}) {
        LineInfo line("route-9");
        if (c.polylines) {
            line.addLine({{0, 0}, {100, 0}}, 0);
        }
        if (c.styles) {
            line.setStyles(RouteScene::styleGroup({5.0f}));
        }
        // The capture has to exist before build runs, or the message would be missed.
        test::LogCapture log;
        LodPolyline own(scene.view);
        own.build(line, 4);
        EXPECT_EQ(log.count("route-9"), 1u) << c.name;
        ASSERT_EQ(own.getLevelCount(), 5u) << c.name;
        for (int level = 0; level <= 4; ++level) {
            auto const& data = own.getLodData(level);
            EXPECT_TRUE(data.points.empty()) << c.name;
            EXPECT_TRUE(data.segments.empty()) << c.name;
            EXPECT_TRUE(data.distances.empty()) << c.name;
            ASSERT_NE(data.boundNode, nullptr) << c.name;
            bound::IPolylineBoundNode::VisibleLines visible;
            data.boundNode->extractVisibleLines(visible, windowFrustum(-1e9, -1e9, 1e9, 1e9));
            EXPECT_TRUE(visible.empty()) << c.name;
        }
    }
}

// The first build leaves three levels in place, so the count of 0 afterwards shows that a negative
// maximum removes earlier levels instead of keeping them. The exception passes through the
// fixture's helper, which both builds and asks for the level.
TEST_F(LodPolylineTest, ANegativeMaximumLevelLeavesNoLevels) {
    build({{{{0, 0}, {100, 0}}, 0}}, 2);
    EXPECT_THROW(build({{{{0, 0}, {100, 0}}, 0}}, -1), std::out_of_range);
    EXPECT_EQ(lod.getLevelCount(), 0u);
    EXPECT_THROW(lod.getLodData(0), std::out_of_range);
}

TEST_F(LodPolylineTest, BuildAppendsToTheLevelsHeldUntilCleared) {
    std::vector<Polyline> const polylines{{{{0, 0}, {50, 0}, {100, 10}}, 0}};
    // Taken by value on purpose: a reference would follow the level as the second build extends
    // it, and the comparison would prove nothing.
    Points const once = build(polylines, 1).points;
    lod.build(*info, 1);
    Points twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(lod.getLodData(1).points, twice);
    lod.clear();
    lod.build(*info, 1);
    EXPECT_EQ(lod.getLodData(1).points, once);
}

// A scene with heights gets the 3D node and a flat one does not, yet both can be used as a
// PolylineBoundNode. The window of 1000 units either way covers the whole route, so its single
// segment must be reported exactly once at each level.
TEST(LodPolylineTerrain, EachLevelsPartitionFollowsTheTerrainKind) {
    for (bool const heights : {false, true}) {
        RouteScene scene(heights);
        LodPolyline lod(scene.view);
        LineInfo const line = lineOf({{{{0, 0}, {50, 0}, {100, 10}}, 0}}, RouteScene::styleGroup({5.0f}));
        lod.build(line, 2);
        for (int level = 0; level <= 2; ++level) {
            auto const& node = lod.getLodData(level).boundNode;
            ASSERT_NE(std::dynamic_pointer_cast<bound::PolylineBoundNode>(node), nullptr);
            EXPECT_EQ(std::dynamic_pointer_cast<bound::PolylineBound3dNode>(node) != nullptr, heights);
            bound::IPolylineBoundNode::VisibleLines visible;
            node->extractVisibleLines(visible, windowFrustum(-1e3, -1e3, 1e3, 1e3));
            EXPECT_EQ(visible.size(), 1u) << "level " << level << (heights ? " with heights" : "");
        }
    }
}

// Generated GPS-like routes over the world-sized quadtree, cut into
// polylines of 2 to 60 points that share their end points: every level is
// drawn from the level above it.
TEST(LodPolylineTerrain, EveryLevelKeepsPointsOfTheLevelAboveInOrder) {
    constexpr int kMaxLevel = 20;
    RouteScene scene(false, 65536.0, kMaxLevel);
    int routes = 0;
    for (auto const& corpusLine : test::line::corpus().polylines) {
        if (corpusLine.set != "route") {
            continue;
        }
        ++routes;
        Points const all = test::route::toPoints(corpusLine.points);
        LineInfo line("generated");
        test::route::addAsSegments(&line, all, 11 + static_cast<std::uint64_t>(routes));
        // The widest style sits in the middle, so taking the first or last width instead of the
        // largest would give another tolerance.
        line.setStyles(RouteScene::styleGroup({6.0f, 12.0f, 9.0f}));
        LodPolyline lod(scene.view);
        lod.build(line, kMaxLevel);
        ASSERT_EQ(lod.getLevelCount(), static_cast<std::size_t>(kMaxLevel + 1));
        // Runs from the top down so that level + 1 is the source of the level being checked. The
        // top level has no source and leaves the loop body early.
        for (int level = kMaxLevel; level >= 0; --level) {
            auto const& data = lod.getLodData(level);
            std::string const where = "route " + std::to_string(routes) + " level " + std::to_string(level);
            ASSERT_FALSE(data.points.empty()) << where;
            ASSERT_FALSE(data.segments.empty()) << where;
            // Together these checks say that the segments split the point list without gap or
            // overlap: the first starts at 0, each following one starts right after the previous
            // end, and the last ends at the final point.
            EXPECT_EQ(data.segments.front().first, 0) << where;
            for (std::size_t s = 1; s < data.segments.size(); ++s) {
                EXPECT_EQ(data.segments[s].first, data.segments[s - 1].second + 1) << where;
                EXPECT_LE(data.segments[s].first, data.segments[s].second) << where;
            }
            EXPECT_EQ(data.segments.back().second, static_cast<int>(data.points.size()) - 1) << where;
            EXPECT_EQ(data.styleIndices.size(), data.segments.size()) << where;
            EXPECT_EQ(data.distances, pieceLengths(data.points)) << where;
            EXPECT_EQ(data.points.front(), all.front()) << where;
            if (level == kMaxLevel) {
                // Each cut stores its shared point twice, so a route of 100 points cut into 3
                // polylines has 102 entries.
                EXPECT_EQ(data.points.size(), all.size() + line.getLineCount() - 1) << where;
                continue;
            }
            auto const& above = lod.getLodData(level + 1);
            EXPECT_LE(data.points.size(), above.points.size()) << where;
            // Simplifying may only pick points, never invent or reorder them. A moved segment end
            // still passes because it takes the position of another point of the level above.
            EXPECT_TRUE(test::route::isOrderedSubset(data.points, above.points)) << where;
        }
        // Fine levels keep nearly everything, the coarsest almost nothing.
        EXPECT_GT(lod.getLodData(kMaxLevel - 1).points.size(), all.size() / 2);
        EXPECT_LE(lod.getLodData(0).points.size(), 3u);
    }
    // Without this the test would pass without checking anything if the corpus held no route set.
    EXPECT_GT(routes, 0);
}

}  // namespace
}  // namespace varmo::geometry::line::lod
