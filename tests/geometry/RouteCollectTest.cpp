#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/RouteTestSupport.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/line/LineInfo.h"
#include "varmo/geometry/line/bound/IPolylineBoundNode.h"
#include "varmo/geometry/line/clip/PolylineViewportClipper.h"
#include "varmo/geometry/line/collection/VisiblePolylineCollector.h"
#include "varmo/geometry/line/lod/LodPolylineData.h"

namespace varmo::geometry::line {
namespace {

using bound::IPolylineBoundNode;
using test::route::Points;
using test::route::RouteScene;
using test::route::Vector2d;
using test::route::Vector3d;
using VisibleLines = IPolylineBoundNode::VisibleLines;

// A partition that answers the runs the test names, whatever the frustum:
// the collector's stitching is then the only thing under test.
class ScriptedBound : public base::object::ObjectBase<IPolylineBoundNode> {
public:
    explicit ScriptedBound(VisibleLines runs) : _runs(std::move(runs)) {}
    void reset() override {}
    void build(std::vector<Vector2> const&, Segments const&, int) override {}
    void extractVisibleLines(VisibleLines& visible, Frustum const&) const override {
        for (auto const& [segment, runs] : _runs) {
            visible[segment].insert(visible[segment].end(), runs.begin(), runs.end());
        }
    }
    std::shared_ptr<IPolylineBoundNode> _createNode() const override { return nullptr; }
    std::shared_ptr<IPolylineBoundNode> _createNode(Vector3 const&, Vector3 const&) const override { return nullptr; }

private:
    VisibleLines _runs;
};

// Segments of `pointCounts[i]` points one unit apart along x, each starting
// where the previous ended (the shared location stored twice, as levels store
// it), with the given style indices (0, 1, 2, ... when none are given).
lod::LodPolylineData levelOf(std::vector<int> const& pointCounts, VisibleLines runs,
                             std::vector<std::uint8_t> const& styles = {}) {
    lod::LodPolylineData level;
    double x = 0.0;
    for (std::size_t s = 0; s < pointCounts.size(); ++s) {
        int const first = static_cast<int>(level.points.size());
        for (int k = 0; k < pointCounts[s]; ++k) {
            if (k > 0) {
                x += 1.0;
            }
            level.points.emplace_back(x, 7.0);
        }
        level.segments.emplace_back(first, static_cast<int>(level.points.size()) - 1);
        level.styleIndices.push_back(styles.empty() ? static_cast<std::uint8_t>(s) : styles.at(s));
    }
    level.distances.assign(level.points.size(), 0.0);
    for (std::size_t k = 1; k < level.points.size(); ++k) {
        level.distances[k] = level.points[k - 1].distance(level.points[k]);
    }
    level.boundNode = std::make_shared<ScriptedBound>(std::move(runs));
    return level;
}

class CollectorTest : public ::testing::Test {
protected:
    CollectorTest() { scene.lookDown(0, 0, 1000); }

    // Styles whose half widths come out as the given map units in this view.
    LineInfo infoWithWidths(std::vector<double> const& mapWidths) {
        double const scale = scene.view.getDistancePerPixel() * scene.device.info.densityRatio;
        std::vector<float> pixels;
        for (double w : mapWidths) {
            pixels.push_back(static_cast<float>(w / scale));
        }
        LineInfo info("route");
        info.setStyles(RouteScene::styleGroup(pixels));
        return info;
    }

    RouteScene scene;
    collection::VisiblePolylineCollector collector;
};

struct Expected {
    int first;
    int last;
    unsigned int style;
    double width;
};

TEST_F(CollectorTest, StitchesVisibleRunsIntoLines) {
    struct Case {
        char const* name;
        std::vector<int> pointCounts;
        std::vector<double> widths;
        std::vector<std::uint8_t> styles;
        VisibleLines runs;
        std::vector<Expected> lines;
    };
    // Segment ranges: {6, 6} is 0-5 and 6-11; {3, 9, 6} is 0-2, 3-11, 12-17.
    for (Case const& c : {
             Case{"touching runs of one segment, reported out of order", {12}, {2}, {}, {{0, {{6, 11}, {0, 5}}}},
                  {{0, 11, 0, 2}}},
             Case{"a gap: each side takes the piece beside it", {12}, {2}, {}, {{0, {{0, 5}, {9, 11}}}},
                  {{0, 6, 0, 2}, {8, 11, 0, 2}}},
             Case{"a run starting inside a segment begins one point early", {12}, {2}, {}, {{0, {{4, 11}}}},
                  {{3, 11, 0, 2}}},
             Case{"a single segment always gives its line, however short", {12}, {50}, {}, {{0, {{4, 11}}}},
                  {{3, 11, 0, 50}}},
             Case{"same style across segments joins when longer than the width", {6, 6}, {2}, {0, 0},
                  {{0, {{0, 5}}}, {1, {{6, 11}}}}, {{0, 11, 0, 2}}},
             Case{"same style joined but no longer than the width gives nothing", {6, 6}, {20}, {0, 0},
                  {{0, {{0, 5}}}, {1, {{6, 11}}}}, {}},
             Case{"other style, first run long enough: two lines", {6, 6}, {1, 3}, {}, {{0, {{0, 5}}}, {1, {{6, 11}}}},
                  {{0, 5, 0, 1}, {6, 11, 1, 3}}},
             Case{"other style, first run shorter than the next width: one line", {6, 6}, {1, 7}, {},
                  {{0, {{0, 5}}}, {1, {{6, 11}}}}, {{0, 11, 1, 7}}},
             Case{"a short run absorbed takes the style of the longest part", {3, 9, 6}, {1, 4, 3}, {},
                  {{0, {{0, 2}}}, {1, {{3, 11}}}, {2, {{12, 17}}}}, {{0, 11, 1, 4}, {12, 17, 2, 3}}},
         }) {
        LineInfo const info = infoWithWidths(c.widths);
        lod::LodPolylineData const level = levelOf(c.pointCounts, c.runs, c.styles);
        EXPECT_TRUE(collector.collect(level, info, scene.view)) << c.name;
        ASSERT_EQ(collector.getCollectedDataCount(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            Expected const& e = c.lines[i];
            PolylineData const& got = collector.getCollectedData()[i];
            Points const want(level.points.begin() + e.first, level.points.begin() + e.last + 1);
            EXPECT_EQ(got.points, want) << c.name << " line " << i;
            EXPECT_EQ(got.style, info.getStyles()->getStyle(e.style).get()) << c.name << " line " << i;
            EXPECT_NEAR(got.width, e.width, 1e-3 * e.width) << c.name << " line " << i;
            EXPECT_EQ(got.heights, std::vector<float>(want.size(), 0.0f)) << c.name << " line " << i;
        }
    }
}

TEST_F(CollectorTest, FewerLinesLeaveStaleEntriesOutOfTheCount) {
    LineInfo const info = infoWithWidths({2});
    ASSERT_TRUE(collector.collect(levelOf({12}, {{0, {{0, 3}, {6, 11}}}}), info, scene.view));
    ASSERT_EQ(collector.getCollectedDataCount(), 2u);
    ASSERT_TRUE(collector.collect(levelOf({12}, {{0, {{2, 8}}}}), info, scene.view));
    EXPECT_EQ(collector.getCollectedDataCount(), 1u);
    EXPECT_EQ(collector.getCollectedData().size(), 2u);
    EXPECT_EQ(collector.getCollectedData()[0].points.front(), Vector2d(1, 7));
    EXPECT_EQ(collector.getCollectedData()[0].points.size(), 8u);
}

TEST_F(CollectorTest, NothingInViewReturnsFalseWithCountZero) {
    LineInfo const info = infoWithWidths({2});
    ASSERT_TRUE(collector.collect(levelOf({12}, {{0, {{0, 11}}}}), info, scene.view));
    EXPECT_FALSE(collector.collect(levelOf({12}, {}), info, scene.view));
    EXPECT_EQ(collector.getCollectedDataCount(), 0u);
    // A segment seen before and not now must not count as in view.
    EXPECT_FALSE(collector.collect(levelOf({12}, {{0, {}}}), info, scene.view));
    lod::LodPolylineData noPartition = levelOf({12}, {{0, {{0, 11}}}});
    noPartition.boundNode.reset();
    EXPECT_FALSE(collector.collect(noPartition, info, scene.view));
}

TEST_F(CollectorTest, BadLevelDataThrowsOutOfRange) {
    LineInfo const info = infoWithWidths({2});
    EXPECT_THROW(collector.collect(levelOf({12}, {{3, {{0, 11}}}}), info, scene.view), std::out_of_range);
    EXPECT_THROW(collector.collect(levelOf({12}, {{0, {{0, 40}}}}), info, scene.view), std::out_of_range);
}

// ---- Viewport clippers --------------------------------------------------------

// The camera straight above the origin: the viewport's edges lie on the
// ground at x = +-half and y = +-half.
class ClipperTest : public ::testing::Test {
protected:
    ClipperTest() {
        scene.lookDown(0, 0, 1000);
        scene.view.extractScene();
        half = std::abs(scene.view.getViewPosition(Vector2d(1000, 500)).x);
    }

    static PolylineData lineOf(Points const& points) {
        PolylineData line;
        line.points = points;
        line.heights.assign(points.size(), 0.0f);
        line.width = 3.5f;
        return line;
    }

    bool clip(clip::IPolylineClipper& clipper, std::vector<PolylineData> const& lines) {
        return clipper.clip(scene.view, lines, static_cast<int>(lines.size()), kViewport, kCorners);
    }

    static constexpr base::toolkit::RectangleT<int> kViewport{0, 0, 1000, 1000};
    static constexpr clip::IPolylineClipper::Corners kCorners{Vector2d(0, 0), Vector2d(1000, 0),
                                                               Vector2d(1000, 1000), Vector2d(0, 1000)};
    RouteScene scene;
    double half = 0.0;
};

void expectPoints(Points const& got, Points const& want, double tolerance, std::string const& name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << name << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << name << " point " << i;
    }
}

TEST_F(ClipperTest, KeepsWhatProjectsInsideAndCutsAtTheBorder) {
    ASSERT_GT(half, 10.0);
    double const h = half;
    double const tol = 1e-3 * h;
    struct Case {
        char const* name;
        Points input;
        std::vector<Points> lines;
    };
    for (Case const& c : {
             Case{"wholly inside", {{-h / 2, 0}, {0, h / 4}, {h / 2, 0}}, {{{-h / 2, 0}, {0, h / 4}, {h / 2, 0}}}},
             Case{"leaves and comes back",
                  {{0, 0}, {2 * h, 0}, {0, h / 2}},
                  {{{0, 0}, {h, 0}}, {{h, h / 4}, {0, h / 2}}}},
             Case{"crosses with both ends outside, left to right", {{-2 * h, 0}, {2 * h, 0}}, {{{-h, 0}, {h, 0}}}},
             Case{"crosses with both ends outside, right to left", {{2 * h, h / 2}, {-2 * h, h / 2}},
                  {{{h, h / 2}, {-h, h / 2}}}},
             Case{"only the first point inside", {{0, 0}, {0, 3 * h}, {h * 3, h * 3}}, {{{0, 0}, {0, h}}}},
             Case{"wholly outside", {{2 * h, 2 * h}, {3 * h, 2 * h}}, {}},
         }) {
        for (bool terrainHeights : {false, true}) {
            std::string const name = std::string(c.name) + (terrainHeights ? " (terrain heights)" : "");
            std::unique_ptr<clip::PolylineViewportClipper> clipper =
                terrainHeights ? std::make_unique<clip::PolylineOnTerrainHeightViewportClipper>()
                               : std::make_unique<clip::PolylineViewportClipper>();
            EXPECT_EQ(clip(*clipper, {lineOf(c.input)}), !c.lines.empty()) << name;
            ASSERT_EQ(clipper->getClippedDataCount(), c.lines.size()) << name;
            for (std::size_t i = 0; i < c.lines.size(); ++i) {
                PolylineData const& got = clipper->getClippedData()[i];
                expectPoints(got.points, c.lines[i], tol, name + " line " + std::to_string(i));
                ASSERT_EQ(got.heights.size(), got.points.size()) << name;
                for (float const height : got.heights) {
                    EXPECT_NEAR(height, 0.0f, 1e-6f) << name;
                }
                EXPECT_EQ(got.width, 3.5f) << name;
            }
        }
    }
}

TEST_F(ClipperTest, CountFollowsTheLastCallAndCountBeyondTheLinesThrows) {
    clip::PolylineViewportClipper clipper;
    double const h = half;
    PolylineData const inside = lineOf({{-h / 2, 0}, {h / 2, 0}});
    ASSERT_TRUE(clip(clipper, {inside, inside, inside}));
    EXPECT_EQ(clipper.getClippedDataCount(), 3u);
    ASSERT_TRUE(clip(clipper, {inside}));
    EXPECT_EQ(clipper.getClippedDataCount(), 1u);
    EXPECT_EQ(clipper.getClippedData().size(), 3u);
    EXPECT_THROW(clipper.clip(scene.view, {inside}, 2, kViewport, kCorners), std::out_of_range);
}

// Terrain heights come from the view's terrain; a flat terrain gives 0, so the
// crossing step is driven with the heights a raised terrain would have given.
class RaisedClipper : public clip::PolylineOnTerrainHeightViewportClipper {
public:
    PolylineData const& crossing(view::IRenderView const& view, PolylineData const& line, Vector2d const& prev,
                                 Vector2d const& cur, float atHeight, bool fromInside, Corners const& corners) {
        clippedCount = 0;
        _addClipLine();
        prevHeight = height = atHeight;
        prevInside = fromInside;
        _makeEdgePoints(view, line, prev, cur, 1, corners);
        return clipped.front();
    }
};

TEST_F(ClipperTest, TerrainHeightCrossingOfALevelSegmentKeepsItsHeight) {
    RaisedClipper clipper;
    double const h = half;
    // A segment at height 100 seen from 1000 above: where it projects across
    // the right edge.
    PolylineData const line = lineOf({{0, 0}, {4 * h, 0}});
    Vector2d const prev = scene.view.project2d(Vector3d(0, 0, 100));
    Vector2d const cur = scene.view.project2d(Vector3d(4 * h, 0, 100));
    PolylineData const& got = clipper.crossing(scene.view, line, prev, cur, 100.0f, true, kCorners);
    ASSERT_EQ(got.points.size(), 1u);
    EXPECT_NEAR(got.heights[0], 100.0f, 1e-3f);
    // At 100 above the ground the edge is 10 % nearer the centre.
    EXPECT_NEAR(got.points[0].x, h * 0.9, 1e-3 * h);
    EXPECT_NEAR(got.points[0].y, 0.0, 1e-3 * h);
}

}  // namespace
}  // namespace varmo::geometry::line
