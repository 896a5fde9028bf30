/*
 * Checks the 4x4 matrix type by comparing small matrices, worked out by hand, with what its
 * setters, products, inverses and builders return. The typed tests run once per entry of RealPairs
 * and share the fixture's sample matrix, sample rotation and expectNear. Constructor arguments are
 * given row by row while the array m is stored by columns, so m[3] is the first entry of the
 * bottom row and m[14] the z translation. EXPECT_EQ on matrices goes through operator==, which
 * itself allows a small difference; expectNear is for results with more rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Matrix4T.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using varmo::math::test::kLoose;

// P is one entry of RealPairs. Only P::T is read, and it fills both template arguments of the
// aliases, so no mixed-type matrix is built here.
template <class P>
class Matrix4Pairs : public ::testing::Test {
public:
    using T = typename P::T;
    using M4 = Matrix4T<T, T>;
    using M3 = Matrix3T<T, T>;
    using V3 = Vector3T<T, T>;
    using V4 = Vector4T<T, T>;
    using Q = QuaternionT<T, T>;

    // The tolerance is absolute: slack times kLoose for the element type. EXPECT rather than
    // ASSERT lets the loop go on, so a failure lists each bad element by its storage index, not by
    // row and column.
    static void expectNear(M4 const& got, M4 const& want, double slack = 8) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(got.m[i], want.m[i], slack * kLoose<T>)
                << "element " << i << " of " << got.toString();
        }
    }
    static void expectNear(V3 const& got, V3 const& want, double slack = 8) {
        EXPECT_NEAR(got.x, want.x, slack * kLoose<T>) << got.toString();
        EXPECT_NEAR(got.y, want.y, slack * kLoose<T>) << got.toString();
        EXPECT_NEAR(got.z, want.z, slack * kLoose<T>) << got.toString();
    }
    // A unit quaternion: 0.48, 0.6 and -0.64 have squares that add up to 1, and 0.6 is the half
    // angle, so it turns by 1.2 radians. No axis component is zero, so a swapped axis or sign
    // shows up.
    static Q rotation() {
        T const s = std::sin(T(0.6));
        return Q(T(0.48) * s, T(0.6) * s, T(-0.64) * s, std::cos(T(0.6)));
    }
    // Sixteen distinct values, so an element read from the wrong place cannot pass by chance. The
    // value 2 (row 0, column 1) lands in m[4].
    static M4 sequence() { return M4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); }
};
// Must stand before the first TYPED_TEST of this suite, which needs the type list.
TYPED_TEST_SUITE(Matrix4Pairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

TYPED_TEST(Matrix4Pairs, ElementsAreGivenRowByRow) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    using V3 = typename TestFixture::V3;
    M4 const m = TestFixture::sequence();
    // The translation is the top three entries of the last column; the 16 in the corner is not
    // part of it.
    EXPECT_EQ(m.getTranslation(), V3(4, 8, 12));
    EXPECT_EQ(m.getAxisX(), V3(1, 5, 9));
    EXPECT_EQ(m.getAxisY(), V3(2, 6, 10));
    EXPECT_EQ(m.getAxisZ(), V3(3, 7, 11));
    // getScale reads the diagonal. It does not measure the axes, whose first would have length
    // sqrt(1 + 25 + 81).
    EXPECT_EQ(m.getScale(), V3(1, 6, 11));
    EXPECT_EQ(m.transposeCopy(), M4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
    M4 t = m;
    // transpose() works in place and returns the object itself for chaining, while transposeCopy()
    // above left m as it was.
    EXPECT_EQ(&t.transpose(), &t);
    EXPECT_EQ(t.getTranslation(), V3(13, 14, 15));
    EXPECT_EQ(m * T(2), M4(2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32));
    V3 x, y, z;
    m.getAxes(x, y, z);
    EXPECT_EQ(z, V3(3, 7, 11));
    // getRotation copies the upper left 3x3 block as it stands, with no scale divided out.
    EXPECT_EQ(m.getRotation(), (typename TestFixture::M3(1, 2, 3, 5, 6, 7, 9, 10, 11)));
}

TYPED_TEST(Matrix4Pairs, Setters) {
    using M4 = typename TestFixture::M4;
    using M3 = typename TestFixture::M3;
    using V3 = typename TestFixture::V3;
    M4 m = TestFixture::sequence();
    m.setTranslation(V3(-1, -2, -3));
    // setTranslation also writes the corner element: 16 becomes 1.
    EXPECT_EQ(m, M4(1, 2, 3, -1, 5, 6, 7, -2, 9, 10, 11, -3, 13, 14, 15, 1));
    m.setAxisX(V3(0, 0, 1));
    // Setting an axis clears the bottom entry of its column, so 13 becomes 0 while 14 and 15 stay
    // until setAxes.
    EXPECT_EQ(m, M4(0, 2, 3, -1, 0, 6, 7, -2, 1, 10, 11, -3, 0, 14, 15, 1));
    m.setAxes(V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
    EXPECT_EQ(m, M4(1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1));
    m.setScale(V3(2, 3, 4));
    EXPECT_EQ(m.getScale(), V3(2, 3, 4));
    EXPECT_EQ(m.getTranslation(), V3(-1, -2, -3));

    M3 const block(1, 2, 3, 4, 5, 6, 7, 8, 9);
    M4 p = TestFixture::sequence();
    p.pullMatrix3(block);
    // pullMatrix3 replaces the 3x3 block only. The last column 4, 8, 12 and the bottom row 13 to
    // 16 survive, unlike with the axis setters.
    EXPECT_EQ(p, M4(1, 2, 3, 4, 4, 5, 6, 8, 7, 8, 9, 12, 13, 14, 15, 16));
    M3 out = M3::Zero();
    p.extractMatrix3(out);
    EXPECT_EQ(out, block);
    M4 q = M4::Identity();
    q.setRotation(block);
    EXPECT_EQ(q.getRotation(), block);
    q.setRotation(M3::Identity());
    EXPECT_EQ(q, M4::Identity());
}

TYPED_TEST(Matrix4Pairs, ProductAndVectorProduct) {
    using M4 = typename TestFixture::M4;
    using V4 = typename TestFixture::V4;
    M4 const a = TestFixture::sequence();
    M4 const b(0, 1, 0, 2, -1, 0, 0, 3, 0, 0, 2, 0, 0, 0, 0, 1);
    V4 const v(1, -2, 3, 1);
    // Grouping must not matter: a * b applied to a column vector means b first, then a.
    EXPECT_EQ((a * b) * v, a * (b * v));
    // First row by hand: 2 * -1 = -2, 1 * 1 = 1, 3 * 2 = 6, and 1 * 2 + 2 * 3 + 4 * 1 = 12.
    EXPECT_EQ(a * b, M4(-2, 1, 6, 12, -6, 5, 14, 36, -10, 9, 22, 60, -14, 13, 30, 84));
    EXPECT_EQ(a * M4::Identity(), a);
    EXPECT_EQ(M4::Identity() * a, a);
    EXPECT_EQ(a * v, V4(10, 22, 34, 46));
    EXPECT_EQ(b * V4(1, 0, 0, 0), V4(0, -1, 0, 0));
}

TYPED_TEST(Matrix4Pairs, InverseAndDeterminant) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    M4 const g(2, 0, 1, 3, 1, 3, 0, -1, 0, 1, 4, 2, 1, 0, 0, 1);
    // Expanding along the bottom row (1, 0, 0, 1) gives -29 + 25 = -4.
    EXPECT_NEAR(g.determinant(), T(-4), 8 * kLoose<T>);
    TestFixture::expectNear(g * g.inverseCopy(), M4::Identity());
    TestFixture::expectNear(g.inverseCopy() * g, M4::Identity());
    M4 inPlace = g;
    EXPECT_EQ(&inPlace.inverse(), &inPlace);
    EXPECT_EQ(inPlace, g.inverseCopy());
    // The rows step by a constant 4, so they are linearly dependent and the determinant is zero.
    EXPECT_EQ(TestFixture::sequence().determinant(), T(0));
    // No singular test: the inverse is not finite.
    EXPECT_FALSE(std::isfinite(TestFixture::sequence().inverseCopy().m[0]));

    M4 affine;
    M4::BuildTransform(&affine, typename TestFixture::V3(1, -2, 3), TestFixture::rotation(),
                       typename TestFixture::V3(2, 0.5, 1.5));
    // The scale is not uniform, so the affine shortcut has to undo it too; a mere transpose of the
    // rotation part would not match the general inverse.
    TestFixture::expectNear(affine.inverseAffineCopy(), affine.inverseCopy());
    TestFixture::expectNear(affine * affine.inverseAffineCopy(), M4::Identity());
    // The bottom row is neither checked nor changed.
    M4 skewed = affine;
    skewed.m[3] = T(5);
    EXPECT_EQ(skewed.inverseAffineCopy().m[3], T(5));
    M4 self = skewed;
    EXPECT_EQ(&self.inverseAffine(), &self);
    EXPECT_EQ(self, skewed.inverseAffineCopy());
}

TYPED_TEST(Matrix4Pairs, PointTransformDividesByTheMagnitudeOfW) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    using V3 = typename TestFixture::V3;
    M4 const affine(1, 0, 0, 5, 0, 2, 0, 6, 0, 0, 3, 7, 0, 0, 0, 1);
    // Here w is 1 and the division changes nothing: (1 + 5, 2 + 6, 3 + 7).
    EXPECT_EQ(affine * V3(1, 1, 1), V3(6, 8, 10));
    M4 const scaledW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4);
    // w is 4, so (4, 8, -12) is divided down to (1, 2, -3).
    EXPECT_EQ(scaledW * V3(4, 8, -12), V3(1, 2, -3));

    M4 perspective;
    M4::BuildPerspectiveProjection(&perspective, T(1.0), T(1.5), T(0.1), T(100));
    // Behind the eye w = -1: x and y keep their sign.
    V3 const behind = perspective * V3(1, 1, 1);
    // The bottom row makes w = -z. At z = 1 a division by w itself would give -m[0]; dividing by
    // its magnitude gives +m[0].
    EXPECT_NEAR(behind.x, perspective.m[0], kLoose<T>);
    EXPECT_NEAR(behind.y, perspective.m[5], kLoose<T>);
    // w = 0 gives infinities.
    EXPECT_TRUE(std::isinf((perspective * V3(1, 1, 0)).x));
}

TYPED_TEST(Matrix4Pairs, Projections) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    using V3 = typename TestFixture::V3;
    M4 p;
    M4::BuildPerspectiveProjection(&p, T(1.0), T(1.5), T(0.1), T(100));
    struct Element {
        int index;
        double value;
    };
    // With 1 / tan(0.5) = 1.8304877 as the y scale, x gets that over the aspect 1.5, which is
    // 1.2203251. Depth uses -(100 + 0.1) / 99.9 and -2 * 100 * 0.1 / 99.9. The values are rounded
    // to about seven digits, hence the fixed 1e-6.
    for (auto const& e : {Element{0, 1.2203251}, Element{5, 1.8304877}, Element{10, -1.002002},
                          Element{14, -0.2002002}, Element{11, -1}, Element{15, 0}, Element{4, 0},
                          Element{8, 0}, Element{12, 0}, Element{1, 0}, Element{3, 0}}) {
        EXPECT_NEAR(p.m[e.index], e.value, 1e-6) << e.index;
    }
    // The view looks down -z, and depth runs from -1 on the near plane to 1 on the far plane: at z
    // = -0.1, (0.1002 - 0.2002) / 0.1 = -1.
    EXPECT_NEAR((p * V3(0, 0, T(-0.1))).z, T(-1), 1e-5);
    EXPECT_NEAR((p * V3(0, 0, T(-100))).z, T(1), 1e-5);
    EXPECT_NEAR((p * V3(3, -2, T(-100))).z, T(1), 1e-5);

    M4 fx;
    M4::BuildPerspectiveProjectionUsingFovX(&fx, T(1.0), T(1.5), T(0.1), T(100));
    M4 swapped = p;
    // The FovX builder has to give the same matrix with the x and y scales exchanged: 1.8304877 in
    // m[0] and 1.2203251 in m[5].
    std::swap(swapped.m[0], swapped.m[5]);
    EXPECT_EQ(fx, swapped);

    M4 o;
    M4::BuildOrthogonalProjection(&o, T(1), T(1.5), T(0.1), T(100));
    // Width 1 and height 1.5 give scales 2 / 1 and 2 / 1.5. The bottom row stays 0, 0, 0, 1, so no
    // perspective division takes effect.
    for (auto const& e :
         {Element{0, 2}, Element{5, 1.3333333}, Element{10, -0.02002002}, Element{14, -1.002002},
          Element{15, 1}, Element{11, 0}, Element{12, 0}, Element{13, 0}}) {
        EXPECT_NEAR(o.m[e.index], e.value, 1e-6) << e.index;
    }
    EXPECT_NEAR((o * V3(0, 0, T(-0.1))).z, T(-1), 1e-5);
    EXPECT_NEAR((o * V3(T(0.5), T(-0.75), T(-100))).z, T(1), 1e-5);
    // Half the width and half the height are the edges of the volume: 0.5 * 2 = 1 here, and -0.75
    // * 1.3333333 = -1 below.
    EXPECT_NEAR((o * V3(T(0.5), T(-0.75), T(-100))).x, T(1), 1e-5);
    EXPECT_NEAR((o * V3(T(0.5), T(-0.75), T(-100))).y, T(-1), 1e-5);
}

TYPED_TEST(Matrix4Pairs, TransformAndItsInverse) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    using M3 = typename TestFixture::M3;
    using V3 = typename TestFixture::V3;
    using Q = typename TestFixture::Q;
    V3 const position(3, -1, 2);
    V3 const scale(2, T(0.5), T(1.5));
    Q const q = TestFixture::rotation();

    M4 fwd;
    M4::BuildTransform(&fwd, position, q, scale);
    EXPECT_TRUE(fwd.isAffine());
    // Scaled first, then rotated, then translated.
    V3 const p(T(0.3), 4, -2);
    TestFixture::expectNear(fwd * p, q * (p * scale) + position);
    M4 inv;
    M4::BuildInverseTransform(&inv, position, q, scale);
    // Both orders are checked, since a wrong order of the inverted scale, rotation and translation
    // would show up as a leftover offset or shear.
    TestFixture::expectNear(inv * fwd, M4::Identity());
    TestFixture::expectNear(fwd * inv, M4::Identity());

    M3 const r(q);
    M4 fwdM;
    M4::BuildTransform(&fwdM, position, r, scale);
    // The quaternion and 3x3 matrix overloads must agree for the same rotation.
    EXPECT_EQ(fwdM, fwd);
    M4 invM;
    M4::BuildInverseTransform(&invM, position, r, scale);
    TestFixture::expectNear(invM, inv);

    // A zero orientation inverts to the identity rotation.
    M4 zero;
    M4::BuildInverseTransform(&zero, V3(1, 2, 3), Q::Zero(), V3(1, 1, 1));
    // With no rotation and unit scale only the negated position remains.
    EXPECT_EQ(zero, M4(1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1));
}

TYPED_TEST(Matrix4Pairs, LookAtIsBuiltAsDefined) {
    using M4 = typename TestFixture::M4;
    using V3 = typename TestFixture::V3;
    M4 m;
    M4::BuildLookAt(&m, V3(0, 0, 5), V3(0, 0, 0), V3(0, 1, 0));
    EXPECT_EQ(m, M4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1));
    // The axes are those of the frame looking from eye to target; the
    // translation is the negated eye, not rotated.
    M4::BuildLookAt(&m, V3(4, 2, 0), V3(0, 2, 0), V3(0, 0, 3));
    // The z axis points from the target back to the eye: (4, 0, 0) normalised. x is up cross z,
    // (0, 3, 0) normalised, which also shows that up need not have unit length.
    EXPECT_EQ(m.getAxisZ(), V3(1, 0, 0));
    EXPECT_EQ(m.getAxisX(), V3(0, 1, 0));
    EXPECT_EQ(m.getAxisY(), V3(0, 0, 1));
    EXPECT_EQ(m.getTranslation(), V3(-4, -2, 0));
    EXPECT_TRUE(m.isAffine());
}

TYPED_TEST(Matrix4Pairs, IsAffineIsExact) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    M4 m = M4::Identity();
    EXPECT_TRUE(m.isAffine());
    // Far below the tolerance of operator==, yet isAffine has to reject it.
    m.m[11] = T(1e-12);
    EXPECT_FALSE(m.isAffine());
    m = M4::Identity();
    m.m[15] = T(2);
    EXPECT_FALSE(m.isAffine());
    m = TestFixture::sequence();
    m.setAxes({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    // setAxes cleared 13, 14 and 15, but the corner is still 16; it takes setTranslation to write
    // the 1.
    EXPECT_FALSE(m.isAffine());
    m.setTranslation({0, 0, 0});
    EXPECT_TRUE(m.isAffine());
    M4 p;
    M4::BuildPerspectiveProjection(&p, T(1), T(1), T(1), T(10));
    EXPECT_FALSE(p.isAffine());
}

TYPED_TEST(Matrix4Pairs, EqualityToleranceIsInclusive) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    M4 const a = M4::Identity();
    M4 b = a;
    // The gap is tested on both sides, 1e-7 accepted and 2e-7 refused, off the diagonal and, for
    // the accepted case, in the corner as well.
    b.m[12] = T(1e-7);
    b.m[15] = T(1) - T(1e-7);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.m[12] = T(2e-7);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
}

TEST(Matrix4, TextAndHash) {
    using M4 = Matrix4T<double, double>;
    // The spaces stand only inside the outer brackets, and rows are printed in constructor order,
    // not storage order.
    EXPECT_EQ(M4::Identity().toString(), "[( 1,0,0,0)(0,1,0,0)(0,0,1,0)(0,0,0,1 )]");
    EXPECT_EQ(M4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5).toString(),
              "[( 1,2,3,4)(5,6,7,8)(9,10,11,12)(13,14,15,16.5 )]");
    std::ostringstream os;
    os << Matrix4T<float, float>::Zero();
    EXPECT_EQ(os.str(), "[( 0,0,0,0)(0,0,0,0)(0,0,0,0)(0,0,0,0 )]");
    EXPECT_EQ(M4::Identity().getHashCode(), 1);
    // The expected hashes equal the determinants: 2 * 3 * -1.5 * 1 = -9, 1 for the identity and 0
    // for the zero matrix. Matrices with equal determinants can therefore collide.
    EXPECT_EQ(M4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1.5, 0, 0, 0, 0, 1).getHashCode(), -9);
    EXPECT_EQ(M4::Zero().getHashCode(), 0);
}

// clang 14 does not evaluate a static member of an explicitly instantiated
// template inside a constant expression of another translation unit, though
// the member is constant-initialised all the same.
#if !defined(__clang__)
static_assert(Matrix4T<double, double>::Identity().m[15] == 1.0);
// Element 1 is off the diagonal. The check runs while compiling, so it also requires Identity() to
// be usable in a constant expression.
static_assert(Matrix4T<float, float>::Identity().m[1] == 0.0f);
#endif

}  // namespace
