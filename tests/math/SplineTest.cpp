/*
 * Checks cubic Hermite weights, cardinal splines in two and three dimensions, and quadratic Bezier
 * curves with their tabulated weights, in double and float. A cardinal spline works in two steps:
 * points and tension are set and build() derives a tangent per point, after which a segment is
 * evaluated from its index and a parameter from 0 to 1. The Bezier part has no build step; three
 * control points are blended either by a parameter or by a ready set of weights. Rounded results
 * are compared within kLoose, a tolerance chosen by scalar type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "math/MathTypes.h"
#include "varmo/math/interpolation/Splines.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::interpolation;
using varmo::math::test::kLoose;

// R fills both template arguments of the vectors, so components and real results share one type
// and nothing is truncated in these tests.
template <class R>
class Spline : public ::testing::Test {
public:
    using V2 = Vector2T<R, R>;
    using V3 = Vector3T<R, R>;
    using Cardinal2 = CardinalSpline2T<R>;
    using Cardinal3 = CardinalSpline3T<R, R>;
    using Bezier = BezierSpline2T<R, R>;
    using Weights = BezierCoefficients2T<R, R>;
};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Spline, Reals);

TYPED_TEST(Spline, HermiteBasis) {
    using R = TypeParam;
    using H = HermiteT<R>;
    struct Row {
        R t, h1, h2, h3, h4;
    };
    // h1 and h2 weigh the end points and sum to 1; h3 and h4 weigh the tangents and vanish at both
    // ends. At t = 0.25, h1 = 2t^3 - 3t^2 + 1 = 0.03125 - 0.1875 + 1 = 0.84375 and h4 = t^3 - t^2
    // = 0.015625 - 0.0625 = -0.046875.
    Row const rows[] = {
        {R(0), R(1), R(0), R(0), R(0)},
        {R(1), R(0), R(1), R(0), R(0)},
        {R(0.5), R(0.5), R(0.5), R(0.125), R(-0.125)},
        {R(0.25), R(0.84375), R(0.15625), R(0.140625), R(-0.046875)},
    };
    for (Row const& r : rows) {
        EXPECT_NEAR(H::h1(r.t), r.h1, kLoose<R>) << r.t;
        EXPECT_NEAR(H::h2(r.t), r.h2, kLoose<R>) << r.t;
        EXPECT_NEAR(H::h3(r.t), r.h3, kLoose<R>) << r.t;
        EXPECT_NEAR(H::h4(r.t), r.h4, kLoose<R>) << r.t;
    }
}

// Tangents: forward difference at the first point, central inside, backward
// at the last; 2-D ones of length `tension`, 3-D ones of length 2 / tension.
TYPED_TEST(Spline, CardinalTangents) {
    using R = TypeParam;
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    typename TestFixture::Cardinal2 flat;
    flat.points = {{0, 0}, {3, 0}, {3, 4}, {0, 4}, {0, 8}};
    flat.build();
    // The second tangent spans its neighbours (0, 0) and (3, 4): a difference of length 5, hence
    // (0.6, 0.8). The third spans (3, 0) to (0, 4), giving (-3, 4) / 5, and the last is (0, 8) -
    // (0, 4) scaled to (0, 1).
    std::vector<V2> const want2 = {{1, 0}, {R(0.6), R(0.8)}, {R(-0.6), R(0.8)}, {R(-0.6), R(0.8)}, {0, 1}};
    // ASSERT stops the test here, because the loop below would index past the end of a shorter
    // vector.
    ASSERT_EQ(flat.tangents.size(), want2.size());
    for (std::size_t i = 0; i < want2.size(); ++i) {
        EXPECT_NEAR(flat.tangents[i].x, want2[i].x, kLoose<R>) << i;
        EXPECT_NEAR(flat.tangents[i].y, want2[i].y, kLoose<R>) << i;
    }

    typename TestFixture::Cardinal2 tense;
    tense.tension = R(3);
    tense.points = flat.points;
    tense.build();
    for (auto const& t : tense.tangents) {
        EXPECT_NEAR(t.length(), R(3), 4 * kLoose<R>);
    }

    // Tension works the other way round in 3-D: 1 gives tangents of length 2, while 4 shortens
    // them to 0.5.
    for (R tension : {R(1), R(4)}) {
        typename TestFixture::Cardinal3 space;
        space.tension = tension;
        space.points = {{0, 0, 0}, {1, 2, 2}, {4, 2, 6}, {4, 6, 9}};
        space.build();
        ASSERT_EQ(space.tangents.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(space.tangents[i].length(), R(2) / tension, 4 * kLoose<R>) << i;
        }
        V3 const first = space.tangents[0];
        // The first difference is (1, 2, 2) with length 3, so x is 1/3 of the tangent's length 2 /
        // tension. Multiplying by 3 * tension / 2 undoes both factors and leaves 1 for either
        // tension.
        EXPECT_NEAR(first.x * R(3) * tension / R(2), R(1), 4 * kLoose<R>);  // along (1, 2, 2) / 3
    }
}

TYPED_TEST(Spline, CardinalCurvePassesThroughItsPoints) {
    using R = TypeParam;
    typename TestFixture::Cardinal2 flat;
    flat.points = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    flat.build();
    // Four points make three segments; segment i runs from point i to point i + 1.
    for (unsigned i = 0; i < 3; ++i) {
        // At 0 and 1 both tangent weights are zero, so the end points come back whatever the
        // tangents are.
        EXPECT_EQ(flat.getInterplatedPoint(i, R(0)), flat.points[i]);
        EXPECT_EQ(flat.getInterplatedPoint(i, R(1)), flat.points[i + 1]);
    }
    // Evenly spaced points on a line with unit tangents: the curve moves
    // along the line at even speed.
    auto const mid = flat.getInterplatedPoint(1, R(0.5));
    // 0.5 * 1 + 0.5 * 2 gives 1.5, and the equal tangents cancel through their weights 0.125 and
    // -0.125.
    EXPECT_NEAR(mid.x, R(1.5), kLoose<R>);
    EXPECT_NEAR(mid.y, R(0), kLoose<R>);

    typename TestFixture::Cardinal3 space;
    space.points = {{0, 0, 0}, {1, 2, 2}, {4, 2, 6}, {4, 6, 9}};
    space.build();
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(space.getInterplatedPoint(i, R(0)), space.points[i]);
        EXPECT_EQ(space.getInterplatedPoint(i, R(1)), space.points[i + 1]);
    }
}

// Fewer than four points throw and leave the tangents as they were.
TYPED_TEST(Spline, CardinalNeedsFourPoints) {
    typename TestFixture::Cardinal2 flat;
    flat.points = {{0, 0}, {1, 0}, {2, 1}};
    typename TestFixture::Cardinal3 space;
    space.points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    // The generic lambda serves both spline types. std::out_of_range also derives from
    // std::logic_error, so the message is compared to tell this refusal from a failed index.
    auto const expectRefusal = [](auto& spline) {
        try {
            spline.build();
            ADD_FAILURE() << "build of three points did not throw";
        } catch (std::logic_error const& e) {
            EXPECT_EQ(std::string(e.what()), "need four points or more..");
        }
        // The point count has to be checked before the first tangent is appended, or a refused
        // build would leave some behind.
        EXPECT_TRUE(spline.tangents.empty());
    };
    expectRefusal(flat);
    expectRefusal(space);
}

// A segment needs its point, its end point and both tangents: out of range
// before build and for the last point's index.
TYPED_TEST(Spline, CardinalSegmentIndexIsChecked) {
    using R = TypeParam;
    typename TestFixture::Cardinal2 flat;
    flat.points = {{0, 0}, {1, 0}, {2, 1}, {3, 3}};
    // The points are in place here, but the tangents are still empty.
    EXPECT_THROW(flat.getInterplatedPoint(0, R(0.5)), std::out_of_range);
    flat.build();
    // Index 2 is the last valid segment, joining points 2 and 3.
    EXPECT_NO_THROW(flat.getInterplatedPoint(2, R(0.5)));
    EXPECT_THROW(flat.getInterplatedPoint(3, R(0.5)), std::out_of_range);
    // Adding 1 to the largest unsigned value wraps to 0, so checking only the end point's index
    // would let this one through.
    EXPECT_THROW(flat.getInterplatedPoint(~0u, R(0.5)), std::out_of_range);

    typename TestFixture::Cardinal3 space;
    space.points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 3, 3}};
    space.build();
    EXPECT_THROW(space.getInterplatedPoint(3, R(0.5)), std::out_of_range);
}

// A second build appends a second set; the curve keeps the first.
TYPED_TEST(Spline, SecondBuildAppendsAndFirstTangentsStay) {
    using R = TypeParam;
    typename TestFixture::Cardinal2 flat;
    flat.points = {{0, 0}, {1, 0}, {2, 1}, {3, 3}};
    flat.build();
    auto const before = flat.getInterplatedPoint(1, R(0.3));
    flat.tension = R(5);
    flat.build();
    // Four tangents from each build. Tension 5 makes the second set five times as long, so an
    // unchanged curve point shows that entries 0 to 3 are the ones read. New points or a new
    // tension take effect only if the tangents are emptied before building again.
    EXPECT_EQ(flat.tangents.size(), 8u);
    EXPECT_EQ(flat.getInterplatedPoint(1, R(0.3)), before);
}

// Two equal end points: the 2-D tangent is left at zero, the 3-D one is not
// guarded and comes out non-finite.
TYPED_TEST(Spline, RepeatedEndPoint) {
    typename TestFixture::Cardinal2 flat;
    flat.points = {{0, 0}, {1, 0}, {2, 1}, {2, 1}};
    flat.build();
    // The backward difference (2, 1) - (2, 1) has no length to divide by, so the components are
    // compared with exact zero.
    EXPECT_EQ(flat.tangents.back().x, 0);
    EXPECT_EQ(flat.tangents.back().y, 0);

    typename TestFixture::Cardinal3 space;
    space.points = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 0}};
    space.build();
    // isfinite rejects NaN and infinity alike, so the test does not depend on which one the
    // division yields.
    EXPECT_FALSE(std::isfinite(space.tangents.back().x));
}

TYPED_TEST(Spline, QuadraticBezier) {
    using R = TypeParam;
    using V2 = typename TestFixture::V2;
    using B = typename TestFixture::Bezier;
    using W = typename TestFixture::Weights;
    V2 const p0{2, -4};
    V2 const p1{6, 8};
    V2 const p2{-10, 12};
    EXPECT_EQ(B::GetPoint(p0, p1, p2, W::ZeroCoefficient()), p0);
    EXPECT_EQ(B::GetPoint(p0, p1, p2, W::OneCoefficient()), p2);
    EXPECT_EQ(B::GetPoint(p0, p1, p2, R(0)), p0);
    EXPECT_EQ(B::GetPoint(p0, p1, p2, R(1)), p2);
    // (0.5, -1) + (3, 4) + (-2.5, 3) = (1, 6); these weights and products are exact in binary.
    V2 const half = p0 * R(0.25) + p1 * R(0.5) + p2 * R(0.25);
    EXPECT_EQ(B::GetPoint(p0, p1, p2, R(0.5)), half);
    // C takes the parameter in double while B1 to B3 get it rounded to R, so the two paths may
    // differ by rounding in float.
    for (double t : {0.1, 0.37, 0.5, 0.9}) {
        W const w = W::C(t);
        R const u = static_cast<R>(t);
        EXPECT_NEAR(w.b1, B::B1(u), kLoose<R>);
        EXPECT_NEAR(w.b2, B::B2(u), kLoose<R>);
        EXPECT_NEAR(w.b3, B::B3(u), kLoose<R>);
        EXPECT_NEAR(w.b1 + w.b2 + w.b3, R(1), kLoose<R>);
        V2 const a = B::GetPoint(p0, p1, p2, w);
        V2 const b = B::GetPoint(p0, p1, p2, u);
        // Coordinates as large as 12 magnify the rounding error of the weights, so the bound is
        // wider than for the weights themselves.
        EXPECT_NEAR(a.x, b.x, 20 * kLoose<R>) << t;
        EXPECT_NEAR(a.y, b.y, 20 * kLoose<R>) << t;
    }
}

// The fixed rows of the weight tables, exactly as they are known.
TYPED_TEST(Spline, WeightTablesHoldTheFixedRows) {
    using R = TypeParam;
    using W = typename TestFixture::Weights;
    struct Row {
        int n;
        std::size_t k;  // 0-based entry
        double b1, b2, b3;
    };
    // These values cannot all be recomputed from k / (n + 1). For n = 10 the first b1 is 0.0081,
    // the square of 0.09, whereas 1/11 squared is about 0.00826. A table filled by formula would
    // pass the shape test below and fail here.
    Row const rows[] = {
        {1, 0, 0.25, 0.5, 0.25},
        {2, 0, 0.111556, 0.444888, 0.443556},
        {2, 1, 0.444889, 0.444222, 0.110889},
        {3, 0, 0.0625, 0.375, 0.5625},
        {3, 1, 0.25, 0.5, 0.25},
        {3, 2, 0.5625, 0.375, 0.0625},
        {4, 0, 0.04, 0.32, 0.64},
        {4, 1, 0.16, 0.48, 0.36},
        {4, 2, 0.36, 0.48, 0.16},
        {4, 3, 0.64, 0.32, 0.04},
        {10, 0, 0.0081, 0.1638, 0.8281},
        {10, 9, 0.826281, 0.165438, 0.008281},
        {20, 0, 0.002304, 0.091392, 0.906304},
        {20, 19, 0.906304, 0.091392, 0.002304},
    };
    for (Row const& r : rows) {
        auto const& table = W::GetCoefficients(r.n);
        ASSERT_EQ(table.size(), std::size_t(r.n));
        W const& w = table[r.k];
        // Nearest R to each decimal.
        EXPECT_EQ(w.b1, static_cast<R>(r.b1)) << r.n << "/" << r.k;
        EXPECT_EQ(w.b2, static_cast<R>(r.b2)) << r.n << "/" << r.k;
        EXPECT_EQ(w.b3, static_cast<R>(r.b3)) << r.n << "/" << r.k;
    }
}

// Every table: n entries of six-decimal weights at evenly spaced parameters
// strictly inside (0, 1), each summing to 1 and within 0.0017 of the exact
// weights; n above 20 gives table 20 and a negative n throws.
TYPED_TEST(Spline, WeightTablesShape) {
    using R = TypeParam;
    using W = typename TestFixture::Weights;
    // Zero is a valid count and gives an empty table instead of an exception.
    EXPECT_TRUE(W::GetCoefficients(0).empty());
    for (int n = 1; n <= 20; ++n) {
        auto const& table = W::GetCoefficients(n);
        ASSERT_EQ(table.size(), std::size_t(n));
        for (int k = 1; k <= n; ++k) {
            W const& w = table[k - 1];
            // Dividing by n + 1 keeps both end points out: n = 4 gives 0.2, 0.4, 0.6 and 0.8.
            double const t = double(k) / (n + 1);
            SCOPED_TRACE(testing::Message() << "n=" << n << " k=" << k);
            // The sum is formed in double, so only the rounding of the three stored weights
            // counts.
            EXPECT_NEAR(double(w.b1) + double(w.b2) + double(w.b3), 1.0, 3 * double(kLoose<R>));
            EXPECT_NEAR(w.b1, t * t, 0.0017);
            EXPECT_NEAR(w.b2, 2 * t * (1 - t), 0.0017);
            EXPECT_NEAR(w.b3, (1 - t) * (1 - t), 0.0017);
            for (double b : {double(w.b1), double(w.b2), double(w.b3)}) {
                // Scaled by a million, a six-decimal weight is a whole number. A float just below
                // 1 is off by up to 3e-8, or 0.03 after scaling, which stays under 0.1.
                EXPECT_NEAR(b * 1e6, std::round(b * 1e6), 0.1);
            }
            if (k > 1) {
                // b1 is about t squared, so it has to rise from entry to entry; two swapped rows
                // would show here.
                EXPECT_GT(w.b1, table[k - 2].b1);
            }
        }
    }
    // Comparing addresses shows that large counts return the very same table, not an equal copy.
    EXPECT_EQ(&W::GetCoefficients(25), &W::GetCoefficients(20));
    EXPECT_EQ(&W::GetCoefficients(1 << 30), &W::GetCoefficients(20));
    EXPECT_THROW(W::GetCoefficients(-1), std::out_of_range);
}

}  // namespace
