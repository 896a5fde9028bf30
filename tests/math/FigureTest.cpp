/*
 * Checks the plain figures (triangles, rectangles, ellipses and circles) for point containment,
 * comparison, normals, default values and text. The typed tests run for each entry of the shared
 * type list and draw their aliases and special values from one fixture. Much of what they fix is
 * where a comparison is exact and where it allows a tolerance, which differs between figures and
 * even between the members of one figure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "math/MathTypes.h"
#include "varmo/math/primitive/CircleT.h"
#include "varmo/math/primitive/EllipseT.h"
#include "varmo/math/primitive/RectangleT.h"
#include "varmo/math/primitive/Triangle2T.h"
#include "varmo/math/primitive/TriangleT.h"

namespace {

using namespace varmo::math::algebra;
using namespace varmo::math::primitive;

template <class P>
class FigurePairs : public ::testing::Test {
public:
    using T = typename P::T;
    using V2 = Vector2T<T, T>;
    using V3 = Vector3T<T, T>;
    using Rect = RectangleT<T, T>;
    using Tri2 = Triangle2T<T, T>;
    using Tri = TriangleT<T, T>;
    using Ellipse = EllipseT<T, T>;
    using Circle2 = CircleT<T, V2>;
    using Circle3 = CircleT<T, V3>;

    static constexpr T kNaN = std::numeric_limits<T>::quiet_NaN();
    // The next value above 1: differs beyond any tolerance only when
    // compared exactly.
    static T justAboveOne() { return std::nextafter(T(1), T(2)); }
};
TYPED_TEST_SUITE(FigurePairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

// The label stencil hit test relies on true containment: every edge, both
// windings and any vertex order, the border included.
TYPED_TEST(FigurePairs, TriangleContainsExactlyItsPoints) {
    using T = typename TestFixture::T;
    using V2 = typename TestFixture::V2;
    using Tri2 = typename TestFixture::Tri2;
    // A right triangle with legs of length 1, whose hypotenuse is the line x + y = 1.
    V2 const v[3] = {V2(0, 0), V2(1, 0), V2(0, 1)};
    struct Case {
        char const* what;
        V2 point;
        bool inside;
    };
    // Points on an edge's line but past its end have a zero cross product with that edge, so a
    // test that lets zero pass has to rely on the other edges to reject them. (0.5, 0.501) lies
    // just over the hypotenuse, as its sum is 1.001.
    Case const cases[] = {
        {"interior", V2(0.25, 0.25), true},
        {"vertex", V2(1, 0), true},
        {"on a leg", V2(0.5, 0), true},
        {"on the hypotenuse", V2(0.5, 0.5), true},
        {"beyond the hypotenuse", V2(5, 5), false},
        {"just beyond the hypotenuse", V2(0.5, T(0.5) + T(0.001)), false},
        {"below the base", V2(0.5, -1), false},
        {"left of the upright leg", V2(-0.1, 0.5), false},
        {"on the base's line, past the vertex", V2(3, 0), false},
        {"on the hypotenuse's line, past the vertex", V2(-1, 2), false},
        {"NaN", V2(TestFixture::kNaN, 0.25), false},
    };
    // The first three orders keep one winding and start at different vertices. The last three have
    // the opposite winding.
    int const orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (auto const& o : orders) {
        Tri2 const tri(v[o[0]], v[o[1]], v[o[2]]);
        for (auto const& c : cases) {
            EXPECT_EQ(tri.contain(c.point), c.inside) << c.what << " in " << tri.toString();
        }
    }
}

TYPED_TEST(FigurePairs, DegenerateTriangleHoldsOnlyItsSegment) {
    using V2 = typename TestFixture::V2;
    using Tri2 = typename TestFixture::Tri2;
    // All three vertices lie on one line, so the area is zero and edge signs alone can't tell (1,
    // 1) from (3, 3). The extent from (0, 0) to (2, 2) has to decide.
    Tri2 const line(V2(0, 0), V2(2, 2), V2(1, 1));
    EXPECT_TRUE(line.contain(V2(0.5, 0.5)));
    EXPECT_TRUE(line.contain(V2(2, 2)));
    EXPECT_FALSE(line.contain(V2(3, 3)));  // on the line, off the segment
    EXPECT_FALSE(line.contain(V2(1, 0)));
    Tri2 const point(V2(1, 1), V2(1, 1), V2(1, 1));
    EXPECT_TRUE(point.contain(V2(1, 1)));
    EXPECT_FALSE(point.contain(V2(1, 2)));
    EXPECT_FALSE(Tri2().contain(V2(0.5, 0)));
}

TYPED_TEST(FigurePairs, TrianglesCompareAndPrint) {
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    using Tri2 = typename TestFixture::Tri2;
    using Tri = typename TestFixture::Tri;
    Tri2 const flat(V2(0, 0), V2(1, 0), V2(0, 1));
    // The text has no comma between the second and third vertex, in 3-D as well.
    EXPECT_EQ(flat.toString(), "((0,0),(1,0)(0,1))");
    EXPECT_EQ(flat, Tri2(V2(0, 5e-8), V2(1, 0), V2(0, 1)));
    EXPECT_NE(flat, Tri2(V2(0, 0), V2(1, 0), V2(0, 1.001)));

    Tri const t(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
    // The normal is the cross product of the edges from the first vertex: (1, 0, 0) x (0, 1, 0) =
    // (0, 0, 1). Swapping the other two vertices flips its sign. It isn't scaled to length 1, and
    // a triangle without area gives the zero vector.
    EXPECT_EQ(t.normal(), V3(0, 0, 1));
    EXPECT_EQ(Tri(V3(0, 0, 0), V3(0, 1, 0), V3(1, 0, 0)).normal(), V3(0, 0, -1));
    // Twice the area long.
    EXPECT_EQ(Tri(V3(0, 0, 0), V3(2, 0, 0), V3(0, 3, 0)).normal(), V3(0, 0, 6));
    EXPECT_EQ(t.toString(), "((0, 0, 0),(1, 0, 0)(0, 1, 0))");
    EXPECT_EQ(t, Tri(V3(0, 0, 5e-8), V3(1, 0, 0), V3(0, 1, 0)));
    EXPECT_NE(t, Tri(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 1e-3)));
    // Two unlike triangles share a hash here. Equality allows a tolerance, and a hash made from
    // the raw coordinates would separate triangles that compare equal.
    EXPECT_EQ(t.getHashCode(), Tri().getHashCode());
    EXPECT_EQ(Tri().normal(), V3(0, 0, 0));
}

TYPED_TEST(FigurePairs, RectanglesCompareExactly) {
    using Rect = typename TestFixture::Rect;
    Rect const r(0, 0, 1, 1);
    EXPECT_EQ(r, Rect(0, 0, 1, 1));
    EXPECT_NE(r, Rect(0, 5, 1, 1));
    // The smallest possible step above 1 already makes the rectangles differ.
    EXPECT_NE(r, Rect(0, 0, TestFixture::justAboveOne(), 1));
    Rect const nan(0, 0, TestFixture::kNaN, 1);
    EXPECT_NE(nan, nan);
    EXPECT_EQ(Rect(), Rect(0, 0, 0, 0));
    EXPECT_EQ(Rect(1.5, -2, 3, 4).toString(), "(1.5,-2,3,4)");
}

TYPED_TEST(FigurePairs, EllipseDefaultsOrderAndText) {
    using V3 = typename TestFixture::V3;
    using Ellipse = typename TestFixture::Ellipse;
    Ellipse const e;
    EXPECT_EQ(e.toString(), "(1,1,(0, 1, 0)(0, 0, 0))");
    EXPECT_EQ(Ellipse(2, 3).toString(), "(2,3,(0, 1, 0)(0, 0, 0))");
    EXPECT_EQ(Ellipse(2, 3, V3(1, 0, 0)).axis, V3(1, 0, 0));
    EXPECT_EQ(Ellipse(2, 3, V3(1, 0, 0), V3(4, 5, 6)).center, V3(4, 5, 6));

    // Radii exactly, vectors within the tolerance.
    EXPECT_EQ(e, Ellipse(1, 1, V3(0, 1 + 5e-8, 0), V3(5e-8, 0, 0)));
    EXPECT_NE(e, Ellipse(TestFixture::justAboveOne(), 1));
    EXPECT_NE(e, Ellipse(1, 1, V3(0, 1, 0), V3(1e-3, 0, 0)));

    // (radius1 + radius2) + distance of the centre from the origin.
    EXPECT_TRUE(Ellipse(1, 1) < Ellipse(1, 1, V3(0, 1, 0), V3(0, 0, 1)));
    EXPECT_FALSE(Ellipse(1, 1, V3(0, 1, 0), V3(0, 0, 1)) < Ellipse(1, 1));
    // A tie: neither ellipse comes first, although their radii, axes and centres differ.
    EXPECT_FALSE(Ellipse(3, 0) < Ellipse(1, 1, V3(1, 0, 0), V3(0, 0, 1)));  // 3 against 3
    EXPECT_TRUE(Ellipse(1, 1, V3(0, 1, 0), V3(3, 4, 0)) < Ellipse(4, 4));   // 7 against 8
}

TYPED_TEST(FigurePairs, CirclesCompareAndPrint) {
    using T = typename TestFixture::T;
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    using Circle2 = typename TestFixture::Circle2;
    using Circle3 = typename TestFixture::Circle3;
    // The radius is compared exactly, the centre within the tolerance.
    EXPECT_NE(Circle3(V3(1, 2, 3), 1), Circle3(V3(1, 2, 3), TestFixture::justAboveOne()));
    EXPECT_EQ(Circle3(V3(1, 2, 3), 1), Circle3(V3(1, 2, 3 + 5e-8), 1));
    EXPECT_EQ(Circle2(V2(1, 2), 1), Circle2(V2(1 + 5e-8, 2), 1));
    EXPECT_NE(Circle2(V2(1, 2), 1), Circle2(V2(1, 2.001), 1));
    EXPECT_EQ(Circle2(V2(1, 2), 3).toString(), "((1,2),3)");
    EXPECT_EQ(Circle3(V3(1, 2, 3), 4).toString(), "((1, 2, 3),4)");

    EXPECT_EQ(Circle2().radius, 0);
    EXPECT_EQ(Circle2::Largest().radius, std::numeric_limits<T>::max());
    // Smallest has a negative radius, so it isn't the default circle, whose radius is 0. Both
    // extremes keep their centre at the origin.
    EXPECT_EQ(Circle2::Smallest().radius, -std::numeric_limits<T>::max());
    EXPECT_EQ(Circle3::Largest().center, V3(0, 0, 0));
    EXPECT_EQ(Circle3::Smallest(), Circle3(V3(0, 0, 0), -std::numeric_limits<T>::max()));
}

}  // namespace
