/*
 * Pins down the edge behaviour of axis-aligned boxes in two and three dimensions and of oriented
 * boxes: empty and reversed boxes, shared borders, comparison tolerance, corner order and text.
 * The typed tests run once for each entry of a shared type list and take their aliases and helper
 * from one fixture. The plain tests name their number types themselves, because rounding or
 * printing depends on them. A few constants are also checked at compile time. No test leaves state
 * behind for another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/math/primitive/AxisAlignedBoxT.h"
#include "varmo/math/primitive/OrientedBoxT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::primitive;
using varmo::math::test::kLoose;

// The scalar T of the type pair fills both template arguments of the box and vector types. The
// tests fetch the aliases again through TestFixture, since names from a dependent base class
// aren't found on their own.
template <class P>
class BoxPairs : public ::testing::Test {
public:
    using T = typename P::T;
    using Box = AxisAlignedBoxT<T, T>;
    using Box2 = AxisAlignedBox2T<T, T>;
    using OBox = OrientedBoxT<T, T>;
    using V3 = Vector3T<T, T>;
    using V2 = Vector2T<T, T>;
    using Q = QuaternionT<T, T>;
    using M3 = Matrix3T<T, T>;

    static constexpr T kMax = std::numeric_limits<T>::max();

    // Compares with four times the loose tolerance, as rotated coordinates are sums of several
    // rounded products. The whole vector is printed on a failure, not just the coordinate that is
    // off.
    static void expectNear(V3 const& got, V3 const& want) {
        EXPECT_NEAR(got.x, want.x, 4 * kLoose<T>) << got.toString();
        EXPECT_NEAR(got.y, want.y, 4 * kLoose<T>) << got.toString();
        EXPECT_NEAR(got.z, want.z, 4 * kLoose<T>) << got.toString();
    }
};
TYPED_TEST_SUITE(BoxPairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

TYPED_TEST(BoxPairs, DefaultIsTheEmptyBox) {
    using Box = typename TestFixture::Box;
    using Box2 = typename TestFixture::Box2;
    using V3 = typename TestFixture::V3;
    using V2 = typename TestFixture::V2;
    // The empty box is stored inside out: min holds the largest finite value and max its negative.
    // No point can satisfy both limits, and a coordinate-wise minimum and maximum with a first
    // point yields that point twice: for x = 1, min(kMax, 1) = 1 and max(-kMax, 1) = 1.
    Box empty;
    EXPECT_EQ(empty.min, V3(TestFixture::kMax, TestFixture::kMax, TestFixture::kMax));
    EXPECT_EQ(empty.max, -empty.min);
    EXPECT_EQ(empty, Box::Smallest());
    EXPECT_FALSE(empty.contains(V3(0, 0, 0)));
    EXPECT_FALSE(empty.intersect(Box(-1, -1, -1, 1, 1, 1)));
    EXPECT_FALSE(Box(-1, -1, -1, 1, 1, 1).intersect(empty));
    // The first point makes the box exactly that point.
    empty.expand(V3(1, -2, 3));
    EXPECT_EQ(empty, Box(V3(1, -2, 3), V3(1, -2, 3)));
    // Each axis grows only as far as needed: x from 1..1 to -1..1, y from -2..-2 to -2..0, z from
    // 3..3 to 3..5.
    empty.expand(V3(-1, 0, 5));
    EXPECT_EQ(empty, Box(-1, -2, 3, 1, 0, 5));

    Box2 flat;
    EXPECT_EQ(flat, Box2::Smallest());
    EXPECT_FALSE(flat.contains(V2(0, 0)));
    flat.expand(V2(2, 3));
    EXPECT_EQ(flat, Box2(2, 3, 2, 3));

    EXPECT_EQ(Box::Largest(), Box(-TestFixture::kMax, -TestFixture::kMax, -TestFixture::kMax,
                                  TestFixture::kMax, TestFixture::kMax, TestFixture::kMax));
    EXPECT_EQ(Box::Zero(), Box(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(Box2::Largest().max, V2(TestFixture::kMax, TestFixture::kMax));
    EXPECT_EQ(Box2::Zero(), Box2(0, 0, 0, 0));
}

TYPED_TEST(BoxPairs, BordersCountAsInside) {
    using Box = typename TestFixture::Box;
    using V3 = typename TestFixture::V3;
    Box const unit(0, 0, 0, 1, 1, 1);
    struct Case {
        Box other;
        bool intersects;
        bool contained;
    } const cases[] = {
        {Box(1, 0, 0, 2, 1, 1), true, false},             // shares a face
        {Box(1, 1, 1, 2, 2, 2), true, false},             // shares a corner
        {Box(1.5, 0, 0, 2, 1, 1), false, false},          // apart on x
        {Box(0, 0, 1.01, 1, 1, 2), false, false},         // apart on z
        {Box(0, 0, 0, 1, 1, 1), true, true},              // itself
        {Box(0.25, 0, 0.5, 0.75, 1, 1), true, true},      // inside, touching
        {Box(-1, -1, -1, 2, 2, 2), true, false},          // around it
        {Box(0.5, 0.5, 0.5, 0.5, 0.5, 0.5), true, true},  // a point
    };
    // Intersection has to give the same answer both ways round, so it is asked twice. Containment
    // is one-sided: the box from -1 to 2 intersects the unit box without being contained in it,
    // and the check after the loop asks the reverse.
    for (auto const& c : cases) {
        EXPECT_EQ(unit.intersect(c.other), c.intersects) << c.other.toString();
        EXPECT_EQ(c.other.intersect(unit), c.intersects) << c.other.toString();
        EXPECT_EQ(unit.contains(c.other), c.contained) << c.other.toString();
    }
    EXPECT_TRUE(Box(-1, -1, -1, 2, 2, 2).contains(unit));
    EXPECT_TRUE(unit.contains(V3(1, 0.5, 0)));
    EXPECT_TRUE(unit.contains(V3(0, 0, 0)));
    EXPECT_FALSE(unit.contains(V3(1.01, 0.5, 0.5)));
    EXPECT_FALSE(unit.contains(V3(0.5, -0.01, 0.5)));
    // Corners given the wrong way round are kept, and such a box holds nothing.
    Box const reversed(V3(1, 1, 1), V3(0, 0, 0));
    EXPECT_EQ(reversed.min, V3(1, 1, 1));
    // On each axis a point would have to be at least 1 and at most 0.
    EXPECT_FALSE(reversed.contains(V3(0.5, 0.5, 0.5)));
}

TYPED_TEST(BoxPairs, ExpandingByTheEmptyBoxGivesLargest) {
    using Box = typename TestFixture::Box;
    using Box2 = typename TestFixture::Box2;
    Box b(0, 0, 0, 1, 1, 1);
    b.expand(Box(-1, 0.5, 0.5, 0.5, 3, 0.5));
    EXPECT_EQ(b, Box(-1, 0, 0, 1, 3, 1));
    // An empty box is not neutral here. The result is what taking in both of its stored corners as
    // points gives: its min of +kMax pushes b.max up to kMax, and its max of -kMax pulls b.min
    // down to -kMax. Code that merges boxes has to leave out empty ones if it wants to keep the
    // extent.
    b.expand(Box());
    EXPECT_EQ(b, Box::Largest());
    Box2 f(0, 0, 1, 1);
    f.expand(Box2());
    EXPECT_EQ(f, Box2::Largest());
}

TYPED_TEST(BoxPairs, RadiusIsFromTheOrigin) {
    using T = typename TestFixture::T;
    using Box = typename TestFixture::Box;
    using Box2 = typename TestFixture::Box2;
    // The radius reaches from the origin to the farthest corner, here (2, 2, 2), hence the root of
    // 4 + 4 + 4. Half the diagonal would be about 0.87.
    EXPECT_NEAR(Box(1, 1, 1, 2, 2, 2).getRadius(), std::sqrt(T(12)), kLoose<T>);
    EXPECT_EQ(Box(-3, 0, 0, 1, 0, 0).getRadius(), T(3));
    EXPECT_EQ(Box(-1, -2, -2, 0, 0, 0).getRadius(), T(3));
    // The farthest corner is (-3, 4), which is neither min nor max. Those two lie only about 3.16
    // and 4.47 away, so the larger magnitude has to be picked per axis: 3 and 4 give 5.
    EXPECT_EQ(Box2(-3, -1, 2, 4).getRadius(), T(5));
}

TYPED_TEST(BoxPairs, EqualityTolerance) {
    using T = typename TestFixture::T;
    using Box = typename TestFixture::Box;
    using Box2 = typename TestFixture::Box2;
    Box const a(0, 0.5, 1, 1, 1.5, 2);
    T const e = T(1e-7);
    // The sums are rounded to T before they are compared. In float the step above 1 is about
    // 1.19e-7, so 1 + 1e-7 is stored as roughly 1 + 1.19e-7 and must still count as equal, while 2
    // + 1e-7 is stored as plain 2.
    EXPECT_TRUE(a == Box(0 + e, T(0.5) + e, 1 + e, 1 - e, T(1.5) + e, 2 + e));
    // 2e-7 off in any one coordinate is too far.
    T const f = T(2e-7);
    for (int i = 0; i < 6; ++i) {
        Box b = a;
        // Indices 0 to 2 pick min's x, y and z, and 3 to 5 those of max, so i = 4 is max.y.
        // Starting from a fresh copy keeps the other five coordinates equal.
        T& coordinate = i < 3 ? b.min[i] : b.max[i - 3];
        coordinate += f;
        EXPECT_FALSE(a == b) << i;
        EXPECT_TRUE(a != b) << i;
    }
    EXPECT_TRUE(Box2(0, 0, 1, 1) == Box2(e, 0, 1, 1 - e));
    EXPECT_FALSE(Box2(0, 0, 1, 1) == Box2(0, f, 1, 1));
    Box nan = a;
    nan.max.z = std::numeric_limits<T>::quiet_NaN();
    // Comparisons with NaN are false, so such a box doesn't even equal itself.
    EXPECT_FALSE(nan == nan);
}

TYPED_TEST(BoxPairs, CornerOrders) {
    using Box = typename TestFixture::Box;
    using Box2 = typename TestFixture::Box2;
    using V3 = typename TestFixture::V3;
    using V2 = typename TestFixture::V2;
    // Bit order in 3-D: bit 0 picks max x, bit 1 max y, bit 2 max z.
    auto const c = Box(0, 0, 0, 1, 2, 3).getCorners();
    V3 const want[8] = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 2, 0), V3(1, 2, 0),
                        V3(0, 0, 3), V3(1, 0, 3), V3(0, 2, 3), V3(1, 2, 3)};
    // For i = 5, binary 101, the corner takes max x, min y and max z: (1, 0, 3).
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ((*c)[i], want[i]) << i;
    }
    // A ring in 2-D.
    auto const r = Box2(0, 0, 2, 1).getCorners();
    // Neighbours in the ring share an edge, so it can be walked as an outline. The 3-D order
    // can't: its corners 1 and 2 lie diagonally across a face.
    V2 const ring[4] = {V2(0, 0), V2(2, 0), V2(2, 1), V2(0, 1)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((*r)[i], ring[i]) << i;
    }
    // Every call hands out a fresh array.
    EXPECT_NE(Box(0, 0, 0, 1, 1, 1).getCorners(), Box(0, 0, 0, 1, 1, 1).getCorners());
}

TYPED_TEST(BoxPairs, RotationTurnsOnlyTheTwoStoredCorners) {
    using T = typename TestFixture::T;
    using Box = typename TestFixture::Box;
    using Q = typename TestFixture::Q;
    // A quaternion holds half the angle, so PI / 8 makes a turn of 45 degrees about z.
    T const h = std::sin(T(PI / 8));
    Q const eighthZ(0, 0, h, std::cos(T(PI / 8)));
    Box const r = eighthZ * Box(-1, -1, -1, 1, 1, 1);
    // The corner (-1, -1, -1) lands on (0, -1.41, -1) and the opposite one on (0, 1.41, 1). The
    // result is flat in x, although the turned cube reaches about 1.41 to either side, so it can't
    // serve as a bounding box of the turned shape.
    TestFixture::expectNear(r.min, {0, -T(Root_2), -1});
    TestFixture::expectNear(r.max, {0, T(Root_2), 1});
    // A half turn swaps the corners back into order.
    Box const flipped = Q(0, 0, 1, 0) * Box(1, 2, 3, 4, 5, 6);
    TestFixture::expectNear(flipped.min, {-4, -5, 3});
    TestFixture::expectNear(flipped.max, {-1, -2, 6});
}

TYPED_TEST(BoxPairs, FlatBoxCentreAndPickRectangle) {
    using T = typename TestFixture::T;
    using Box2 = typename TestFixture::Box2;
    using V2 = typename TestFixture::V2;
    Box2 const b(0, 0, 2, 1);
    EXPECT_EQ(b.getCenter(), V2(1, T(0.5)));
    EXPECT_TRUE(b.intersect(Box2(2, 1, 3, 3)));
    EXPECT_FALSE(b.intersect(Box2(2.5, 0, 3, 3)));
    EXPECT_TRUE(b.contains(Box2(0, 0, 1, 1)));
    EXPECT_TRUE(b.contains(V2(2, 1)));
    EXPECT_FALSE(b.contains(V2(2, 1.5)));

    using D2 = Vector2T<double, double>;
    using F2 = Vector2T<float, float>;
    // A pick rectangle is passed as a lower and an upper corner. Sorted, the corners of the last
    // case would span -1..3 and cover the box, so a caller that drags from right to left has to
    // order them first.
    struct Case {
        double lx, ly, ux, uy;
        bool hit;
    } const cases[] = {
        {-1, -1, 0, 0, true},      // touches a corner
        {1, 0.5, 1.2, 0.6, true},  // inside
        {2.1, 0, 3, 1, false},     // right of it
        {0, 1.5, 2, 2, false},     // above it
        {3, 3, -1, -1, false},     // corners reversed: not reordered
    };
    for (auto const& c : cases) {
        EXPECT_EQ(b.intersect(D2(c.lx, c.ly), D2(c.ux, c.uy)), c.hit) << c.lx << "," << c.ly;
        // The same rectangles in float: none lies so close to a border that rounding could change
        // the answer.
        EXPECT_EQ(b.intersect(F2(float(c.lx), float(c.ly)), F2(float(c.ux), float(c.uy))), c.hit);
    }
}

TEST(BoxMixedPrecision, PickRectangleComparesInDouble) {
    // The double 0.1 lies below the float 0.1f: in float they would touch.
    AxisAlignedBox2T<double, double> const box(0, 0, 0.1, 1);
    Vector2T<float, float> const lower(0.1f, 0), upper(1, 1);
    EXPECT_FALSE(box.intersect(lower, upper));
    // 0.1000000015 rounds to the float 0.1f, yet lies above it.
    AxisAlignedBox2T<float, float> const fbox(0, 0, 0.1f, 1);
    EXPECT_FALSE(fbox.intersect(Vector2T<double, double>(0.1000000015, 0), Vector2T<double, double>(1, 1)));
    // 0.1f is about 0.10000000149, so this lower edge falls just inside the box and the one before
    // just outside.
    EXPECT_TRUE(fbox.intersect(Vector2T<double, double>(0.1000000014, 0), Vector2T<double, double>(1, 1)));
}

TEST(BoxText, Forms) {
    // 3-D vectors print a space after each comma, 2-D ones don't. The extra parentheses keep the
    // commas of the template arguments from splitting the macro's arguments.
    EXPECT_EQ((AxisAlignedBoxT<double, double>(0, 0, 0, 1, 1, 1)).toString(), "((0, 0, 0),(1, 1, 1))");
    EXPECT_EQ((AxisAlignedBox2T<float, float>(0, 0.5f, 1, 2)).toString(), "((0,0.5),(1,2))");
    std::ostringstream os;
    os << AxisAlignedBoxT<float, float>::Zero();
    EXPECT_EQ(os.str(), "((0, 0, 0),(0, 0, 0))");
}

TYPED_TEST(BoxPairs, OrientedBoxDefaultsAndConstants) {
    using OBox = typename TestFixture::OBox;
    using V3 = typename TestFixture::V3;
    using Q = typename TestFixture::Q;
    using M3 = typename TestFixture::M3;
    // Unlike the axis-aligned default, this box isn't empty: a half size of 1 spans -1..1 on each
    // local axis.
    OBox const d;
    EXPECT_EQ(d.center, V3(0, 0, 0));
    EXPECT_EQ(d.position, V3(0, 0, 0));
    EXPECT_EQ(d.orientation, Q::Identity());
    EXPECT_EQ(d.halfSize, V3(1, 1, 1));
    // The constants are what the constructor makes from the identity matrix;
    // their half size is the given one.
    EXPECT_EQ(OBox::Zero(), OBox(V3::Zero(), V3::Zero(), M3::Identity(), V3::Zero()));
    EXPECT_EQ(OBox::Zero().halfSize, V3(0, 0, 0));
    EXPECT_EQ(OBox::Largest(), OBox(V3::Largest(), V3::Largest(), M3::Identity(), V3::Largest()));
    EXPECT_EQ(OBox::Largest().position, V3::Largest());
    EXPECT_EQ(OBox::Smallest(), OBox(V3::Smallest(), V3::Smallest(), M3::Identity(), V3::Smallest()));
    EXPECT_EQ(OBox::Smallest().position, V3::Smallest());
}

TYPED_TEST(BoxPairs, OrientedBoxCornersAndComparison) {
    using T = typename TestFixture::T;
    using OBox = typename TestFixture::OBox;
    using V3 = typename TestFixture::V3;
    using M3 = typename TestFixture::M3;
    // A quarter turn about z: local x points along world y.
    M3 const quarterZ(0, -1, 0, 1, 0, 0, 0, 0, 1);
    // The arguments are the centre in local space, the position in the world, the rotation and the
    // half size.
    OBox const box(V3(1, 0, 0), V3(10, 20, 30), quarterZ, V3(1, 2, 3));
    auto const c = box.getCorners();
    // base = position + rotated centre = (10, 21, 30); local (sx, sy, sz)
    // turns into world (-2 sy, sx, 3 sz).
    V3 const want[8] = {V3(12, 20, 33), V3(12, 22, 33), V3(8, 20, 33), V3(8, 22, 33),
                        V3(12, 20, 27), V3(12, 22, 27), V3(8, 20, 27), V3(8, 22, 27)};
    for (int i = 0; i < 8; ++i) {
        TestFixture::expectNear((*c)[i], want[i]);
    }

    // Position takes no part in equality, though the corners depend on it, so two equal boxes can
    // lie in different places.
    OBox moved = box;
    moved.position = V3(-5, 0, 0);
    EXPECT_TRUE(moved == box);
    OBox grown = box;
    grown.halfSize.z += T(2e-7);
    EXPECT_TRUE(grown != box);

    // The order follows the centre: small comes first although its position is larger. Boxes with
    // the same centre are equivalent under < even when their half sizes differ, so an ordered set
    // would keep just one of them.
    OBox const small(V3(0, 0, 0), V3(9, 9, 9), M3::Identity(), V3(1, 1, 1));
    OBox const big(V3(1, 1, 1), V3(0, 0, 0), M3::Identity(), V3(2, 2, 2));
    EXPECT_TRUE(small < big);
    EXPECT_FALSE(big < small);
    OBox const sameCentre(V3(0, 0, 0), V3(0, 0, 0), M3::Identity(), V3(5, 5, 5));
    EXPECT_FALSE(small < sameCentre);
    EXPECT_FALSE(sameCentre < small);
}

// clang 14 does not evaluate a static member of an explicitly instantiated
// template inside a constant expression of another translation unit, though
// the member is constant-initialised all the same.
#if !defined(__clang__)
static_assert(AxisAlignedBoxT<double, double>::Largest().max.x == std::numeric_limits<double>::max());
// Smallest is the inside-out empty box, so its min holds the largest value.
static_assert(AxisAlignedBoxT<float, float>::Smallest().min.y == std::numeric_limits<float>::max());
static_assert(OrientedBoxT<double, double>::Largest().halfSize.z == std::numeric_limits<double>::max());
#endif

}  // namespace
