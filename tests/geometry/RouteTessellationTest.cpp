/*
 * Checks how runs of map points become lines ready for drawing: positions relative to the camera,
 * the direction and length of the step to each point, arcs at corners, and flags for end caps. The
 * fixture puts the camera far from the origin, builds runs around it and feeds them to one
 * tesselator kept through each test. The cases settle when a corner is rounded or breaks the line,
 * when touching runs join, and how short or incomplete runs are treated. Only the first
 * getInfoCount() entries of the result belong to the latest call, so lines() cuts the list there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/RouteTestSupport.h"
#include "varmo/geometry/line/tesselation/PolylineQuadRoundTesselator.h"

namespace varmo::geometry::line::tesselation {
namespace {

using test::route::Points;
using test::route::RouteScene;
using test::route::Vector2d;
using Vector2f = math::algebra::Vector2T<float, float>;

// The camera stands over (kCx, kCy): output points are relative to it.
constexpr double kCx = 120000.0;
// Near 120000 a float can hold only multiples of 1/128, coarser than the 1e-3 the checks allow, so
// the camera position has to be subtracted in double before narrowing.
constexpr double kCy = -64000.0;

class TesselatorTest : public ::testing::Test {
protected:
    TesselatorTest() {
        scene.lookDown(kCx, kCy, 1000);
        styles = RouteScene::styleGroup({4, 4, 6});
    }

    // A run in camera-relative coordinates, with heights 0.5, 1.5, ...
    PolylineData run(Points const& relative, unsigned int style = 0, float width = 4.0f) const {
        PolylineData data;
        for (Vector2d const& p : relative) {
            data.points.emplace_back(p.x + kCx, p.y + kCy);
            data.heights.push_back(static_cast<float>(data.heights.size()) + 0.5f);
        }
        data.style = styles->getStyle(style).get();
        data.width = width;
        return data;
    }

    // Returns copies, so a result stays intact when the tesselator is used again.
    std::vector<TesselatedLineT<float>> lines(std::vector<PolylineData> const& runs) {
        EXPECT_TRUE(tesselator.tesselate(scene.view, runs, static_cast<int>(runs.size())));
        auto const& all = tesselator.getTesselatedPoints();
        return {all.begin(), all.begin() + tesselator.getInfoCount()};
    }

    RouteScene scene;
    std::shared_ptr<style::IStyles> styles;
    PolylineQuadRoundTesselator tesselator;
};

// Every point's direction is the unit vector from the point before and its
// distance that step's length: what the line builders rely on.
void expectConsistentSteps(TesselatedLineT<float> const& line, std::string const& name) {
    for (std::size_t i = 1; i < line.points.size(); ++i) {
        Vector2f const step = line.points[i].position - line.points[i - 1].position;
        float const length = step.length();
        EXPECT_NEAR(line.points[i].distance, length, 1e-3f) << name << " point " << i;
        // A step of almost no length has no usable direction, and dividing by it would blow up
        // rounding errors, so only its distance is checked.
        if (length > 1e-3f) {
            EXPECT_NEAR(line.points[i].direction.x, step.x / length, 1e-3f) << name << " point " << i;
            EXPECT_NEAR(line.points[i].direction.y, step.y / length, 1e-3f) << name << " point " << i;
        }
    }
}

void expectAt(Vector2f const& got, double x, double y, std::string const& name) {
    EXPECT_NEAR(got.x, x, 1e-3) << name;
    EXPECT_NEAR(got.y, y, 1e-3) << name;
}

TEST_F(TesselatorTest, StraightRunIsOneCappedLineRelativeToTheCamera) {
    auto const out = lines({run({{0, 0}, {10, 0}, {30, 0}})});
    ASSERT_EQ(out.size(), 1u);
    TesselatedLineT<float> const& line = out[0];
    EXPECT_TRUE(line.hasStartCap);
    EXPECT_TRUE(line.hasEndCap);
    EXPECT_EQ(line.style, styles->getStyle(0).get());
    // The middle point lies on a straight stretch, so it is kept as it is and no arc is put in.
    ASSERT_EQ(line.points.size(), 3u);
    float const distances[] = {0, 10, 20};
    float const xs[] = {0, 10, 30};
    for (std::size_t i = 0; i < 3; ++i) {
        expectAt(line.points[i].position, xs[i], 0, "straight");
        EXPECT_FLOAT_EQ(line.points[i].distance, distances[i]);
        EXPECT_FLOAT_EQ(line.points[i].height, static_cast<float>(i) + 0.5f);
        EXPECT_EQ(line.points[i].attribute, 0.0f);
        expectAt(line.points[i].direction, 1, 0, "straight direction");
    }
    EXPECT_EQ(tesselator.getPointCount(), 3u);
}

TEST_F(TesselatorTest, RightAngleBecomesAQuadraticArc) {
    // Half width 2: the arc starts and ends 1.5 x 2 from the corner.
    auto const out = lines({run({{0, 0}, {100, 0}, {100, 100}})});
    ASSERT_EQ(out.size(), 1u);
    auto const& points = out[0].points;
    // Start, A, seven inner arc points, C and end. The inner points are at t = j / 8 on the curve
    // from A to C with the corner as control point; for j = 4 that is (99.25, 0.75).
    ASSERT_EQ(points.size(), 1u + 1u + 7u + 1u + 1u);
    Vector2f const a(97, 0);
    Vector2f const corner(100, 0);
    Vector2f const c(100, 3);
    expectAt(points[1].position, a.x, a.y, "A");
    for (int j = 1; j <= 7; ++j) {
        float const t = static_cast<float>(j) / 8.0f;
        Vector2f const q = c * (t * t) + corner * (2 * t * (1 - t)) + a * ((1 - t) * (1 - t));
        expectAt(points[static_cast<std::size_t>(1 + j)].position, q.x, q.y, "arc " + std::to_string(j));
    }
    expectAt(points[9].position, c.x, c.y, "C");
    expectAt(points[10].position, 100, 100, "end");
    // The last step starts at C and not at the corner, so its length is 100 - 3 = 97.
    EXPECT_NEAR(points[10].distance, 97.0f, 1e-3f);
    expectConsistentSteps(out[0], "right angle");
    EXPECT_TRUE(out[0].hasStartCap && out[0].hasEndCap);
}

TEST_F(TesselatorTest, SharpOrTightCornersBreakTheLine) {
    struct Case {
        char const* name;
        Points points;
        float width;
        Vector2f outgoing;
    };
    // The U-turn turns straight back on itself. In the second case the half width is 5, so an arc
    // would need 1.5 x 5 = 7.5 on each side of the corner, while the segments are 1 long.
    for (Case const& c : {
             Case{"U-turn", {{0, 0}, {100, 0}, {10, 0}}, 4.0f, {-1, 0}},
             Case{"corner too tight for the width", {{0, 0}, {1, 0}, {1, 1}}, 10.0f, {0, 1}},
         }) {
        auto const out = lines({run(c.points, 0, c.width)});
        ASSERT_EQ(out.size(), 2u) << c.name;
        // The cap at the break belongs to the line that ends there; the next one starts at the
        // same point without a cap.
        EXPECT_TRUE(out[0].hasStartCap && out[0].hasEndCap) << c.name;
        EXPECT_FALSE(out[1].hasStartCap) << c.name;
        EXPECT_TRUE(out[1].hasEndCap) << c.name;
        ASSERT_EQ(out[0].points.size(), 2u) << c.name;
        ASSERT_EQ(out[1].points.size(), 2u) << c.name;
        expectAt(out[0].points[1].position, c.points[1].x, c.points[1].y, c.name);
        expectAt(out[1].points[0].position, c.points[1].x, c.points[1].y, c.name);
        // The second line starts afresh at the corner: its first point has distance 0 and already
        // faces along the outgoing segment.
        EXPECT_EQ(out[1].points[0].distance, 0.0f) << c.name;
        expectAt(out[1].points[0].direction, c.outgoing.x, c.outgoing.y, c.name);
        expectConsistentSteps(out[0], c.name);
        expectConsistentSteps(out[1], c.name);
    }
}

TEST_F(TesselatorTest, TouchingRunsContinueOnlyAtEqualWidth) {
    // Styles 0 and 1 share a width, style 2 is wider.
    struct Case {
        char const* name;
        unsigned int secondStyle;
        bool joined;
    };
    // Both runs keep the default data width of 4, so the difference in joining comes from the
    // widths of the styles. Even joined runs stay two lines, because each line carries one style;
    // joining only removes the two caps where they meet.
    for (Case const& c : {Case{"equal width, other style", 1, true}, Case{"other width", 2, false}}) {
        auto const out = lines({run({{0, 0}, {50, 0}}, 0), run({{50, 0}, {120, 0}}, c.secondStyle)});
        ASSERT_EQ(out.size(), 2u) << c.name;
        EXPECT_EQ(out[0].style, styles->getStyle(0).get()) << c.name;
        EXPECT_EQ(out[1].style, styles->getStyle(c.secondStyle).get()) << c.name;
        EXPECT_TRUE(out[0].hasStartCap) << c.name;
        EXPECT_EQ(out[0].hasEndCap, !c.joined) << c.name;
        EXPECT_EQ(out[1].hasStartCap, !c.joined) << c.name;
        EXPECT_TRUE(out[1].hasEndCap) << c.name;
        expectAt(out[0].points.back().position, 50, 0, c.name);
        expectAt(out[1].points.front().position, 50, 0, c.name);
        expectAt(out[1].points.back().position, 120, 0, c.name);
    }
    EXPECT_EQ(tesselator.getPointCount(), 4u);
}

TEST_F(TesselatorTest, JoinedRunsRoundTheCornerBetweenThem) {
    auto const out = lines({run({{0, 0}, {100, 0}}, 0), run({{100, 0}, {100, 100}}, 1)});
    ASSERT_EQ(out.size(), 2u);
    // The arc stays with the first run; the second starts where it ends.
    ASSERT_EQ(out[0].points.size(), 1u + 1u + 7u + 1u);
    expectAt(out[0].points.back().position, 100, 3, "C");
    expectAt(out[1].points.front().position, 100, 3, "second start");
    expectAt(out[1].points.back().position, 100, 100, "second end");
    expectConsistentSteps(out[0], "first");
    expectConsistentSteps(out[1], "second");
}

TEST_F(TesselatorTest, ASinglePointRunBetweenRunsJoinsNothing) {
    // The single point touches the third run; the walk must not go on from
    // the first run's end.
    auto const out = lines({run({{0, 0}, {10, 0}}), run({{50, 50}}), run({{50, 50}, {60, 50}})});
    // The single point gives no line of its own, and the third run keeps its start cap although it
    // begins at that very point.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].hasStartCap && out[0].hasEndCap);
    EXPECT_TRUE(out[1].hasStartCap && out[1].hasEndCap);
    ASSERT_EQ(out[0].points.size(), 2u);
    ASSERT_EQ(out[1].points.size(), 2u);
    expectAt(out[0].points.back().position, 10, 0, "first end");
    expectAt(out[1].points.front().position, 50, 50, "third start");
    expectConsistentSteps(out[1], "third");
}

TEST_F(TesselatorTest, SlotsAreReusedAndShortOrMissingInputHandled) {
    lines({run({{0, 0}, {100, 0}, {10, 0}})});
    ASSERT_EQ(tesselator.getInfoCount(), 2u);
    lines({run({{0, 0}, {10, 0}})});
    EXPECT_EQ(tesselator.getInfoCount(), 1u);
    // The list keeps its second slot from the call before, so its size is not the number of lines.
    // The first slot is emptied before reuse, or it would hold more than 2 points.
    EXPECT_EQ(tesselator.getTesselatedPoints().size(), 2u);
    EXPECT_EQ(tesselator.getTesselatedPoints()[0].points.size(), 2u);

    // Runs of fewer than 2 points give no line, yet count as having points.
    std::vector<PolylineData> const single{run({{5, 5}})};
    EXPECT_TRUE(tesselator.tesselate(scene.view, single, 1));
    EXPECT_EQ(tesselator.getInfoCount(), 0u);
    // The count decides how many runs are read: 0 finds no points, and an empty list gives false
    // even with a count of 3. A count beyond a list that has points throws instead.
    EXPECT_FALSE(tesselator.tesselate(scene.view, single, 0));
    EXPECT_FALSE(tesselator.tesselate(scene.view, {}, 3));
    EXPECT_THROW(tesselator.tesselate(scene.view, single, 2), std::out_of_range);
    PolylineData noHeights = run({{0, 0}, {10, 0}, {20, 5}});
    // Three points with one height: the missing heights are reported by an exception and not
    // filled in.
    noHeights.heights.resize(1);
    EXPECT_THROW(tesselator.tesselate(scene.view, {noHeights}, 1), std::out_of_range);
}

}  // namespace
}  // namespace varmo::geometry::line::tesselation
