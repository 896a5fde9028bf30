#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/interpolation/RoundJointSpline2T.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::interpolation;

template <class R>
constexpr R kTol = std::is_same_v<R, float> ? R(2e-5) : R(1e-9);

template <class R>
class RoundJoint : public ::testing::Test {
public:
    using Spline = RoundJointSpline2T<R, R>;
    using V2 = Vector2T<R, R>;
    using V3 = Vector3T<R, R>;
    using Points = std::vector<V2>;

    struct Link {
        Points nodes;
        R length;
    };

    static void expectNear(V2 const& got, V2 const& want, char const* what = "") {
        EXPECT_NEAR(got.x, want.x, kTol<R>) << what;
        EXPECT_NEAR(got.y, want.y, kTol<R>) << what;
    }
    static void expectPath(Spline const& s, Points const& nodes, std::vector<Link> const& links, R total) {
        ASSERT_EQ(s.getNodes().size(), nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "node " << i);
            expectNear(s.getNodes()[i].position, nodes[i]);
        }
        ASSERT_EQ(s.getLinks().size(), links.size());
        R sum = 0;
        for (std::size_t i = 0; i < links.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "link " << i);
            auto const& link = s.getLinks()[i];
            ASSERT_EQ(link.nodes.size(), links[i].nodes.size());
            for (std::size_t j = 0; j < link.nodes.size(); ++j) {
                expectNear(link.nodes[j]->position, links[i].nodes[j]);
            }
            EXPECT_NEAR(link.length, links[i].length, kTol<R>);
            sum += link.length;
        }
        EXPECT_NEAR(s.getTotalLength(), total, kTol<R>);
        EXPECT_NEAR(sum, total, kTol<R>);
    }
};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(RoundJoint, Reals);

// An L of two 10-unit legs. A radius of 2 rounds the corner with a 2-unit
// leg on each side; a radius of 6 reaches past the middle of each leg, so the
// arc starts and ends at the middles.
TYPED_TEST(RoundJoint, NodesAndLinksForTwoRadii) {
    using R = TypeParam;
    using Link = typename TestFixture::Link;
    typename TestFixture::Points const corner = {{0, 0}, {10, 0}, {10, 10}};

    typename TestFixture::Spline small;
    small.build(corner, R(2), 0.0f);
    TestFixture::expectPath(small, {{0, 0}, {2, 0}, {8, 0}, {10, 0}, {10, 2}, {10, 8}, {10, 10}},
                            {Link{{{0, 0}, {2, 0}}, R(2)}, Link{{{2, 0}, {8, 0}}, R(6)},
                             Link{{{8, 0}, {10, 0}, {10, 2}}, R(4)}, Link{{{10, 2}, {10, 8}}, R(6)}},
                            R(18));
    TestFixture::expectNear(small.getDestination().position, {10, 10});

    typename TestFixture::Spline large;
    large.build(corner, R(6), 0.0f);
    TestFixture::expectPath(large, {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}},
                            {Link{{{0, 0}, {5, 0}}, R(5)}, Link{{{5, 0}, {10, 0}, {10, 5}}, R(10)}}, R(15));
    TestFixture::expectNear(large.getDestination().position, {10, 10});
}

// Three collinear points: straight links only, through the middle point.
TYPED_TEST(RoundJoint, CollinearPointsStayStraight) {
    using R = TypeParam;
    typename TestFixture::Spline s;
    s.build(typename TestFixture::Points{{0, 0}, {10, 0}, {20, 0}}, R(2), 0.0f);
    bool throughMiddle = false;
    for (auto const& link : s.getLinks()) {
        EXPECT_EQ(link.nodes.size(), 2u);
        throughMiddle = throughMiddle || link.nodes.back()->position == typename TestFixture::V2(10, 0);
    }
    EXPECT_TRUE(throughMiddle);
    EXPECT_NEAR(s.getTotalLength(), R(18), kTol<R>);
}

// Locations along the L of radius 2 (links end at 2, 8, 12 and 18).
TYPED_TEST(RoundJoint, LocationsAlongThePath) {
    using R = TypeParam;
    using V2 = typename TestFixture::V2;
    typename TestFixture::Spline s;
    s.build(typename TestFixture::Points{{0, 0}, {10, 0}, {10, 10}}, R(2), 0.0f);

    // Fraction 0 is a thousandth into the first link, not its first node.
    auto const& start = s.getLocation(R(0));
    TestFixture::expectNear(start.position, {R(0.002), 0});
    EXPECT_NEAR(start.angle, PI_OVER_2, 1e-6);

    TestFixture::expectNear(s.getLocation(R(5) / R(18)).position, {5, 0});
    // Half-way through the corner arc: 0.25 (8,0) + 0.5 (10,0) + 0.25 (10,2).
    auto const& arc = s.getLocation(R(10) / R(18));
    TestFixture::expectNear(arc.position, {R(9.5), R(0.5)});
    EXPECT_NEAR(arc.direction.length(), R(1), kTol<R>);
    EXPECT_GT(arc.direction.x, R(0));
    EXPECT_GT(arc.direction.y, R(0));
    EXPECT_NEAR(arc.distance, R(4), kTol<R>);

    auto const& end = s.getLocation(R(1));
    TestFixture::expectNear(end.position, {10, 8});
    EXPECT_NEAR(end.angle, 0.0f, 1e-6);
    TestFixture::expectNear(s.getLocation(R(1.5)).position, {10, 8});

    // The search only moves forward: a lower fraction stays on the link
    // reached, at its start.
    TestFixture::expectNear(s.getLocation(R(0.1)).position, V2(10, R(2.006)));

    s.reset();
    TestFixture::expectNear(s.getLocation(R(0.1)).position, {R(1.8), 0});
}

// Repeating a location on an arc makes no step; the heading stays as it was
// instead of turning into the angle of a near-zero vector.
TYPED_TEST(RoundJoint, RepeatedArcLocationKeepsItsHeading) {
    using R = TypeParam;
    typename TestFixture::Spline s;
    s.build(typename TestFixture::Points{{0, 0}, {10, 0}, {10, 10}}, R(6), 0.0f);
    auto const first = s.getLocation(R(1));
    TestFixture::expectNear(first.position, {10, 5});
    EXPECT_NEAR(first.direction.length(), R(1), kTol<R>);
    for (int i = 0; i < 3; ++i) {
        auto const& again = s.getLocation(R(1));
        TestFixture::expectNear(again.direction, first.direction);
        EXPECT_EQ(again.angle, first.angle);
    }
}

// Past a corner that turns straight back, the piece from the corner point
// travels back along the new segment, not on past the corner.
TYPED_TEST(RoundJoint, TurnBackTravelsTowardsTheNewSegment) {
    using R = TypeParam;
    typename TestFixture::Spline s;
    // Links: (0,0)-(2,0), (2,0)-(8,0), (8,0)-(10,0), (10,0)-(8,0), (8,0)-(7,0).
    s.build(typename TestFixture::Points{{0, 0}, {10, 0}, {5, 0}}, R(2), 0.0f);
    ASSERT_EQ(s.getLinks().size(), 5u);
    EXPECT_NEAR(s.getTotalLength(), R(13), kTol<R>);
    auto const& back = s.getLocation(R(11) / R(13));
    TestFixture::expectNear(back.position, {9, 0});
    TestFixture::expectNear(back.direction, {-1, 0});
    EXPECT_NEAR(back.angle, -PI_OVER_2, 1e-6);
    TestFixture::expectNear(s.getLocation(R(1)).position, {7, 0});
}

// Two points: a straight piece, or, beyond the jump threshold, the
// destination alone.
TYPED_TEST(RoundJoint, JumpThreshold) {
    using R = TypeParam;
    typename TestFixture::Spline s;
    s.setJumpThreshold(R(150));
    s.build(typename TestFixture::Points{{0, 0}, {200, 0}}, R(2), 0.0f);
    ASSERT_EQ(s.getNodes().size(), 1u);
    for (R f : {R(0), R(0.5), R(1)}) {
        TestFixture::expectNear(s.getLocation(f).position, {200, 0});
    }
    TestFixture::expectNear(s.getDestination().position, {200, 0});

    s.build(typename TestFixture::Points{{0, 0}, {100, 0}}, R(2), 0.0f);
    ASSERT_EQ(s.getLinks().size(), 1u);
    EXPECT_NEAR(s.getTotalLength(), R(100), kTol<R>);
    TestFixture::expectNear(s.getLocation(R(0.25)).position, {25, 0});
}

// Points within the position threshold of the last kept point are dropped;
// a lone point rests there facing the given heading.
TYPED_TEST(RoundJoint, PositionThresholdAndRestingPoint) {
    using R = TypeParam;
    typename TestFixture::Spline s;
    s.setPositionThreshold(R(1));
    float const east = static_cast<float>(PI_OVER_2);
    s.build(typename TestFixture::Points{{5, 5}, {5.5, 5.5}}, R(2), east);
    ASSERT_EQ(s.getNodes().size(), 1u);
    auto const& rest = s.getLocation(R(0.7));
    TestFixture::expectNear(rest.position, {5, 5});
    EXPECT_NEAR(rest.direction.x, R(1), 1e-6);
    EXPECT_NEAR(rest.direction.y, R(0), 1e-6);
    EXPECT_NEAR(rest.angle, east, 1e-6);

    // With no threshold, only exact repeats are dropped.
    typename TestFixture::Spline exact;
    exact.build(typename TestFixture::Points{{0, 0}, {0, 0}, {0, 4}, {0, 4}}, R(2), 0.0f);
    ASSERT_EQ(exact.getNodes().size(), 2u);
    EXPECT_NEAR(exact.getTotalLength(), R(4), kTol<R>);
}

// A segment shorter than the comparison tolerance has no direction and no
// length: the location stays on its first node instead of becoming NaN.
TEST(RoundJointDouble, VanishingSegmentHoldsItsFirstNode) {
    RoundJointSpline2T<double, double> s;
    s.build(std::vector<Vector2T<double, double>>{{1, 1}, {1 + 1e-8, 1}}, 2.0, 0.0f);
    ASSERT_EQ(s.getLinks().size(), 1u);
    for (double f : {0.0, 0.5, 1.0}) {
        auto const& at = s.getLocation(f);
        EXPECT_EQ(at.position.x, 1.0);
        EXPECT_EQ(at.position.y, 1.0);
    }
}

TYPED_TEST(RoundJoint, StitchContinuesFromTheLastLocation) {
    using R = TypeParam;
    using V2 = typename TestFixture::V2;
    typename TestFixture::Points const corner = {{0, 0}, {10, 0}, {10, 10}};

    // Right after build the new path starts where the old one starts.
    typename TestFixture::Spline fresh;
    fresh.build(corner, R(2), 0.0f);
    fresh.stitch(typename TestFixture::Points{{20, 10}}, R(2), 0.0f);
    TestFixture::expectNear(fresh.getNodes().front().position, {0, 0});
    TestFixture::expectNear(fresh.getDestination().position, {20, 10});

    // Mid-arc: from the location reached, through the rest of the old path.
    typename TestFixture::Spline moving;
    moving.build(corner, R(2), 0.0f);
    V2 const here = moving.getLocation(R(0.5)).position;  // a quarter into the arc
    TestFixture::expectNear(here, {R(8.875), R(0.125)});
    moving.stitch(typename TestFixture::Points{{10, 20}}, R(1), 0.0f);
    TestFixture::expectNear(moving.getNodes().front().position, here);
    TestFixture::expectNear(moving.getDestination().position, {10, 20});
    bool passesOldCorner = false;
    for (auto const& n : moving.getNodes()) {
        passesOldCorner = passesOldCorner || n.position == V2(10, 8);
    }
    EXPECT_TRUE(passesOldCorner);
    // The first link is the 1-unit lead towards the old arc's end.
    V2 const lead = (V2(10, 2) - here) / (V2(10, 2) - here).length();
    TestFixture::expectNear(moving.getLocation(R(0)).position, here + lead * R(0.001));

    // After reset the next stitch is a plain build of the new points.
    moving.reset();
    moving.stitch(typename TestFixture::Points{{-5, 0}, {-5, 3}}, R(1), 0.0f);
    TestFixture::expectNear(moving.getNodes().front().position, {-5, 0});
    EXPECT_NEAR(moving.getTotalLength(), R(3), kTol<R>);
}

TYPED_TEST(RoundJoint, ThreeDimensionalPointsDropZ) {
    using R = TypeParam;
    using V3 = typename TestFixture::V3;
    typename TestFixture::Spline flat;
    typename TestFixture::Spline lifted;
    flat.build(typename TestFixture::Points{{0, 0}, {10, 0}, {10, 10}}, R(2), 0.0f);
    lifted.build(std::vector<V3>{{0, 0, 7}, {10, 0, -3}, {10, 10, 100}}, R(2), 0.0f);
    ASSERT_EQ(lifted.getNodes().size(), flat.getNodes().size());
    for (std::size_t i = 0; i < flat.getNodes().size(); ++i) {
        EXPECT_EQ(lifted.getNodes()[i].position, flat.getNodes()[i].position);
    }
    lifted.stitch(std::vector<V3>{{20, 10, 5}}, R(2), 0.0f);
    TestFixture::expectNear(lifted.getDestination().position, {20, 10});
}

TYPED_TEST(RoundJoint, EmptySplineRefuses) {
    using R = TypeParam;
    typename TestFixture::Spline s;
    EXPECT_THROW(s.getLocation(R(0.5)), std::out_of_range);
    EXPECT_THROW(s.getDestination(), std::out_of_range);
    s.build(typename TestFixture::Points{{0, 0}, {4, 0}}, R(1), 0.0f);
    s.build(typename TestFixture::Points{}, R(1), 0.0f);
    EXPECT_THROW(s.getLocation(R(0.5)), std::out_of_range);
}

}  // namespace
