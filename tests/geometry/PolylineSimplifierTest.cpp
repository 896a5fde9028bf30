#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/RouteTestSupport.h"
#include "varmo/geometry/line/processing/PolylineSimplifier.h"

namespace varmo::geometry::line::processing {
namespace {

using test::route::Points;
using test::route::Vector2d;
using Simplifier = PolylineSimplifier;

// Every operation appends: a point already in the output must survive.
Vector2d const kEarlier(-77.0, 99.0);

Points withEarlier(Points const& appended) {
    Points all{kEarlier};
    all.insert(all.end(), appended.begin(), appended.end());
    return all;
}

TEST(PolylineSimplifier, RadialPassKeepsPointsAtLeastTheToleranceFromTheLastKeptOne) {
    struct Case {
        char const* name;
        Points input;
        double tolerance;
        Points kept;
    };
    Points const line{{0, 0}, {0.5, 0}, {1, 0}, {1.2, 0}, {3, 0}};
    for (Case const& c : {
             // A point exactly at the tolerance survives; the last always does.
             Case{"exactly the tolerance", line, 1.0, {{0, 0}, {1, 0}, {3, 0}}},
             Case{"zero copies", line, 0.0, line},
             Case{"two points are copied", {{0, 0}, {0.1, 0}}, 5.0, {{0, 0}, {0.1, 0}}},
             Case{"last point kept although close",
                  {{0, 0}, {5, 0}, {5.1, 0}},
                  1.0,
                  {{0, 0}, {5, 0}, {5.1, 0}}},
             Case{"measured from the kept point, not the previous one",
                  {{0, 0}, {0.6, 0}, {1.2, 0}, {1.8, 0}, {2.4, 0}},
                  1.0,
                  {{0, 0}, {1.2, 0}, {2.4, 0}}},
             Case{"empty", {}, 1.0, {}},
         }) {
        Points out{kEarlier};
        Simplifier::SimplifyRadiarDistance(&out, c.input.begin(), c.input.end(), c.tolerance);
        EXPECT_EQ(out, withEarlier(c.kept)) << c.name;
    }
}

TEST(PolylineSimplifier, PathLengthPassCountsLengthAlongTheLine) {
    struct Case {
        char const* name;
        Points input;
        std::vector<double> lengths;
        double tolerance;
        Points kept;
    };
    // Back and forth: the straight distance never exceeds 1, the path grows.
    Points const shuttle{{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}};
    std::vector<double> const shuttleLengths{0, 1, 1, 1, 1, 1};
    for (Case const& c : {
             Case{"every second piece",
                  {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
                  {0, 1, 1, 1, 1},
                  2.0,
                  {{0, 0}, {2, 0}, {4, 0}}},
             Case{
                 "path length, not distance", shuttle, shuttleLengths, 2.0, {{0, 0}, {0, 0}, {0, 0}, {1, 0}}},
             Case{"the lengths given are used, not the geometry",
                  {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
                  {0, 5, 0.1, 0.1},
                  2.0,
                  {{0, 0}, {1, 0}, {3, 0}}},
             Case{"zero copies", shuttle, shuttleLengths, 0.0, shuttle},
             Case{"two points are copied", {{0, 0}, {9, 0}}, {0, 9}, 1.0, {{0, 0}, {9, 0}}},
         }) {
        Points out{kEarlier};
        Simplifier::SimplifyRadiarDistance(&out, c.input.begin(), c.input.end(), c.lengths.begin(),
                                           c.tolerance);
        EXPECT_EQ(out, withEarlier(c.kept)) << c.name;
    }
}

TEST(PolylineSimplifier, SimplifyDouglasPeuckerDropsPiecesTooShortToSee) {
    struct Case {
        char const* name;
        Points before;
        Points input;
        double tolerance;
        bool result;
        Points appended;
    };
    Points const collinear{{0, 0}, {5, 0}, {10, 0}};
    for (Case const& c : {
             Case{"collinear middle removed", {kEarlier}, collinear, 1.0, true, {{0, 0}, {10, 0}}},
             // 10 apart is not more than 30 / 2.
             Case{"collinear too short", {kEarlier}, collinear, 30.0, false, {}},
             Case{"two points too short", {kEarlier}, {{0, 0}, {4, 0}}, 8.0, false, {}},
             Case{"two points just long enough", {kEarlier}, {{0, 0}, {4, 0}}, 7.9, true, {{0, 0}, {4, 0}}},
             Case{"bend kept", {kEarlier}, {{0, 0}, {5, 3}, {10, 0}}, 1.0, true, {{0, 0}, {5, 3}, {10, 0}}},
             Case{"dense points thinned first",
                  {kEarlier},
                  {{0, 0}, {0.2, 0.3}, {0.4, -0.3}, {10, 0}},
                  1.0,
                  true,
                  {{0, 0}, {10, 0}}},
             // The two points left are judged by themselves, not by what the
             // output held: 1 apart is short for t = 4 though the earlier
             // point lies far away, ...
             Case{
                 "own ends short, earlier point far", {{100, 0}}, {{0, 0}, {0.5, 0}, {1, 0}}, 4.0, false, {}},
             // ... and 5 apart is long enough though the earlier point lies
             // next to the last one.
             Case{"own ends long, earlier point near",
                  {{4, 0}},
                  {{0, 0}, {1, 0}, {5, 0}},
                  4.0,
                  true,
                  {{0, 0}, {5, 0}}},
             Case{"single point", {kEarlier}, {{3, 3}}, 1.0, false, {}},
             Case{"empty", {kEarlier}, {}, 1.0, false, {}},
         }) {
        Points out = c.before;
        bool const result =
            Simplifier::SimplifyDouglasPeucker(&out, c.input.begin(), c.input.end(), c.tolerance, 0.25);
        EXPECT_EQ(result, c.result) << c.name;
        Points expected = c.before;
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(out, expected) << c.name;
    }
}

TEST(PolylineSimplifier, DouglasPeuckerKeepsWhatDeviatesStrictlyMoreThanTheTolerance) {
    struct Case {
        char const* name;
        Points input;
        Points kept;
    };
    for (Case const& c : {
             Case{"1.5 from the chord kept", {{0, 0}, {5, 1.5}, {10, 0}}, {{0, 0}, {5, 1.5}, {10, 0}}},
             Case{"exactly 1 dropped", {{0, 0}, {5, 1}, {10, 0}}, {{0, 0}, {10, 0}}},
             // 0.5 off the chord's line, but 2.06 from its end.
             Case{"beyond the chord's end measured to that end",
                  {{0, 0}, {12, 0.5}, {10, 0}},
                  {{0, 0}, {12, 0.5}, {10, 0}}},
             Case{"a closed ring keeps its farthest point",
                  {{0, 0}, {5, 5}, {0, 0.5}, {0, 0}},
                  {{0, 0}, {5, 5}, {0, 0}}},
             // The later peak is taken first (a tie), then the earlier one from
             // the remaining half; the middle lies on the line between them.
             Case{
                 "two peaks", {{0, 0}, {3, 4}, {5, 0}, {7, -4}, {10, 0}}, {{0, 0}, {3, 4}, {7, -4}, {10, 0}}},
             Case{"single point", {{1, 2}}, {{1, 2}}},
             Case{"empty", {}, {}},
         }) {
        Points out{kEarlier};
        Simplifier::Approximate(&out, c.input.begin(), c.input.end(), 1.0);
        EXPECT_EQ(out, withEarlier(c.kept)) << c.name;
    }
}

TEST(PolylineSimplifier, FindKeyMeasuresToTheSegmentAndGivesTiesToTheLaterPoint) {
    struct Case {
        char const* name;
        std::vector<double> coords;
        long key;
        double d2;
    };
    for (Case const& c : {
             // f = 0.25 and 0.75 are exact, so the two distances are equal.
             Case{"tie goes to the later point", {0, 0, 2.5, 1, 7.5, 1, 10, 0}, 4, 1.0},
             Case{"larger earlier point wins", {0, 0, 2.5, 2, 7.5, 1, 10, 0}, 2, 4.0},
             Case{"beyond the far end: distance to that end", {0, 0, 12, 1, 10, 0}, 2, 5.0},
             Case{"before the near end: distance to that end", {0, 0, -3, 4, 10, 0}, 2, 25.0},
             Case{"zero-length chord: distance to its point", {1, 1, 4, 5, 1, 1}, 2, 25.0},
             Case{"nothing between", {0, 0, 10, 0}, 0, 0.0},
         }) {
        auto const [key, d2] =
            Simplifier::DPHelper::FindKey(c.coords.data(), 0, static_cast<long>(c.coords.size()) - 2);
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_DOUBLE_EQ(d2, c.d2) << c.name;
    }
}

TEST(PolylineSimplifier, TheCoreLeavesKeysAloneWithoutPoints) {
    unsigned char keys[2] = {7, 7};
    double const coords[2] = {0, 0};
    Simplifier::DPHelper::Approximate(coords, 0, 1.0, keys);
    EXPECT_EQ(keys[0], 7);
    EXPECT_EQ(keys[1], 7);
    Simplifier::DPHelper::Approximate(coords, 2, 1.0, keys);
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[1], 7);
}

TEST(PolylineSimplifier, MakeCurvePointsWalksTheArcOrDrawsTheChord) {
    struct Case {
        char const* name;
        Vector2d from;
        Vector2d to;
        double bulge;
        double step;
        Points points;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Points const chord{{0, 0}, {10, 0}};
    for (Case const& c : {
             // Control (5, -5): bulge x length off the middle, to the right of
             // the direction; the arc's middle lies half as far.
             Case{"quarter steps",
                  {0, 0},
                  {10, 0},
                  0.5,
                  2.5,
                  {{0, 0}, {2.5, -1.875}, {5, -2.5}, {7.5, -1.875}, {10, 0}}},
             Case{"upwards bends to +x", {0, 0}, {0, 10}, 0.5, 5.0, {{0, 0}, {2.5, 5}, {0, 10}}},
             Case{"step equal to the chord", {0, 0}, {10, 0}, 0.5, 10.0, chord},
             Case{"step longer than the chord", {0, 0}, {10, 0}, 0.5, 25.0, chord},
             // These would never reach the end.
             Case{"zero step", {0, 0}, {10, 0}, 0.5, 0.0, chord},
             Case{"negative step", {0, 0}, {10, 0}, 0.5, -2.5, chord},
             Case{"step not a number", {0, 0}, {10, 0}, 0.5, nan, chord},
             Case{"ends at one place", {3, 3}, {3, 3}, 0.5, 1.0, {{3, 3}, {3, 3}}},
         }) {
        Points out{kEarlier};
        Simplifier::MakeCurvePoints(&out, c.from, c.to, c.bulge, c.step);
        ASSERT_EQ(out.size(), c.points.size() + 1) << c.name;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(out[i + 1].x, c.points[i].x, 1e-12) << c.name << " point " << i;
            EXPECT_NEAR(out[i + 1].y, c.points[i].y, 1e-12) << c.name << " point " << i;
        }
        EXPECT_EQ(out.front(), kEarlier) << c.name;
    }
}

}  // namespace
}  // namespace varmo::geometry::line::processing
