/*
 * Checks quaternions and Euler angles against rotation matrices, hand-worked values and each
 * other. Components are ordered x, y, z, w with w the scalar part, and the typed tests run once
 * per entry of RealPairs. Most rotations come from the fixture's axisAngle and are compared with
 * expectNear. Since q and -q turn vectors alike but differ as values, the tests either choose
 * inputs whose sign is settled or compare rotated vectors instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using varmo::math::test::kLoose;

// As only P::T is used, for both arguments of the aliases, the quaternions, matrices and vectors
// in a test share one scalar type.
template <class P>
class QuaternionPairs : public ::testing::Test {
public:
    using T = typename P::T;
    using Q = QuaternionT<T, T>;
    using M = Matrix3T<T, T>;
    using V = Vector3T<T, T>;
    using V2 = Vector2T<T, T>;
    using E = EulerAngleT<T, T>;

    // The axis is taken by value, so normalising it leaves the caller's vector alone; it must not
    // be zero, which has no direction. Half the angle goes into the components: a = PI / 2 about z
    // gives (0, 0, 0.7071, 0.7071).
    static Q axisAngle(V axis, T a) {
        axis.normalize();
        T const s = std::sin(a / 2);
        return Q(axis.x * s, axis.y * s, axis.z * s, std::cos(a / 2));
    }
    // Compares component by component, so -want is refused although it is the same rotation.
    static void expectNear(Q const& got, Q const& want) {
        EXPECT_NEAR(got.x, want.x, 4 * kLoose<T>) << got.toString() << " vs " << want.toString();
        EXPECT_NEAR(got.y, want.y, 4 * kLoose<T>) << got.toString() << " vs " << want.toString();
        EXPECT_NEAR(got.z, want.z, 4 * kLoose<T>) << got.toString() << " vs " << want.toString();
        EXPECT_NEAR(got.w, want.w, 4 * kLoose<T>) << got.toString() << " vs " << want.toString();
    }
    static void expectNear(V const& got, V const& want) {
        EXPECT_NEAR(got.x, want.x, 4 * kLoose<T>) << got.toString();
        EXPECT_NEAR(got.y, want.y, 4 * kLoose<T>) << got.toString();
        EXPECT_NEAR(got.z, want.z, 4 * kLoose<T>) << got.toString();
    }
};
TYPED_TEST_SUITE(QuaternionPairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

TYPED_TEST(QuaternionPairs, DefaultIsTheIdentity) {
    using Q = typename TestFixture::Q;
    using V = typename TestFixture::V;
    // A default quaternion is (0, 0, 0, 1), not zeros, so it leaves vectors unchanged.
    Q const q;
    EXPECT_EQ(q, Q::Identity());
    EXPECT_EQ(q * V(1, 2, 3), V(1, 2, 3));
    EXPECT_EQ(Q::Zero(), Q(0, 0, 0, 0));
    // Comparing addresses shows that Identity() returns a reference to the shared static and not a
    // copy.
    EXPECT_EQ(&Q::Identity(), &Q::_Identity);
}

TYPED_TEST(QuaternionPairs, RotatesVectors) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    using V = typename TestFixture::V;
    using V2 = typename TestFixture::V2;
    // A quarter turn about z, counter-clockwise: x goes to y, y goes to -x, and z (the 5 below) is
    // untouched.
    Q const quarterZ(0, 0, T(std::sqrt(0.5)), T(std::sqrt(0.5)));
    TestFixture::expectNear(quarterZ * V(1, 0, 0), V(0, 1, 0));
    TestFixture::expectNear(quarterZ * V(0, 1, 5), V(-1, 0, 5));
    // The two-component overload turns a vector within the xy plane.
    V2 const flat = quarterZ * V2(1, 0);
    EXPECT_NEAR(flat.x, 0, kLoose<T>);
    EXPECT_NEAR(flat.y, 1, kLoose<T>);

    // The rotation agrees with the rotation matrix, and the axes are its columns.
    Q const q = TestFixture::axisAngle(V(1, -2, 0.5), T(2.1));
    typename TestFixture::M const m = q.toMatrix3();
    V const v(T(0.3), T(-4), T(2));
    TestFixture::expectNear(q * v, m * v);
    TestFixture::expectNear(q.getAxisX(), m.getAxisX());
    TestFixture::expectNear(q.getAxisY(), m.getAxisY());
    TestFixture::expectNear(q.getAxisZ(), m.getAxisZ());
}

TYPED_TEST(QuaternionPairs, HamiltonProductComposesRightToLeft) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    using V = typename TestFixture::V;
    Q const p = TestFixture::axisAngle(V(1, 2, 3), T(0.8));
    Q const q = TestFixture::axisAngle(V(-2, 0.5, 1), T(1.9));
    Q const pq = p * q;
    Q const qp = q * p;
    // The vector parts must clearly differ, which shows the order matters. w is the same both
    // ways, since it is the product of the w parts minus a dot product, and neither depends on
    // order.
    EXPECT_GT(std::abs(pq.x - qp.x) + std::abs(pq.y - qp.y) + std::abs(pq.z - qp.z), T(0.1));
    EXPECT_NEAR(pq.w, qp.w, kLoose<T>);
    V const v(1, 1, -2);
    // pq turns by q first and then by p.
    TestFixture::expectNear(pq * v, p * (q * v));
    Q r = p;
    // r *= q multiplies on the right, r = r * q; the other order would give qp.
    EXPECT_EQ(&(r *= q), &r);
    EXPECT_EQ(r, pq);
    // A product worked out by hand.
    T const h = T(0.5);
    // x is 0.25 + 0.25 + 0.25 + 0.25 = 1, and w is 0.25 - (0.25 - 0.25 + 0.25) = 0.
    EXPECT_EQ(Q(h, h, h, h) * Q(h, -h, h, h), Q(1, 0, 0, 0));
}

TYPED_TEST(QuaternionPairs, MatrixRoundTripCoversEveryBranch) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    using M = typename TestFixture::M;
    using V = typename TestFixture::V;
    // Positive trace, then the largest diagonal element on x, y and z.
    Q const cases[] = {
        TestFixture::axisAngle(V(1, 2, 3), T(0.4)),
        TestFixture::axisAngle(V(1, 0.1, 0.2), T(3.0)),
        TestFixture::axisAngle(V(0.1, 1, -0.2), T(3.0)),
        TestFixture::axisAngle(V(0.2, -0.1, 1), T(3.0)),
        Q(1, 0, 0, 0),
        Q(0, 1, 0, 0),
        Q(0, 0, 1, 0),
    };
    for (auto const& q : cases) {
        M const m(q);
        // Starts from values no unit quaternion has, so a component left unwritten shows up.
        Q back(9, 9, 9, 9);
        Q::ToQuaternion(&back, m);
        TestFixture::expectNear(back, q);
        TestFixture::expectNear(m.toQuaternion(), q);
        TestFixture::expectNear(Q(m), q);
    }
    EXPECT_EQ(M::Identity().toQuaternion(), Q::Identity());
}

TYPED_TEST(QuaternionPairs, OrientationBetweenVectors) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    using V = typename TestFixture::V;
    Q q;
    Q::GetOrientationBetweenVectors(&q, V(1, 0, 0), V(0, 1, 0));
    // z is written as 1 / sqrt(2) and w as sqrt(2) / 2, both 0.7071: the quarter turn about z that
    // takes x to y.
    EXPECT_EQ(q, Q(0, 0, T(1 / std::sqrt(2.0)), T(std::sqrt(2.0) / 2)));

    // The vectors have unit length, for example 0.2304 + 0.36 + 0.4096 = 1, so the rotated first
    // one can be compared directly with the second. The first pair is the case of no rotation.
    V const pairs[][2] = {
        {V(0, 0, 1), V(0, 0, 1)},
        {V(T(0.48), T(0.6), T(0.64)), V(0, 0, -1)},
        {V(1, 0, 0), V(T(-0.6), T(0.8), 0)},
    };
    for (auto const& pr : pairs) {
        Q::GetOrientationBetweenVectors(&q, pr[0], pr[1]);
        TestFixture::expectNear(q * pr[0], pr[1]);
        EXPECT_NEAR(q.length(), T(1), kLoose<T>);
    }
    // Opposite vectors have no shortest rotation.
    Q::GetOrientationBetweenVectors(&q, V(1, 0, 0), V(-1, 0, 0));
    // At least one of x, y and z has to be non-finite; w is left out of the check. Callers must
    // handle opposite vectors themselves.
    EXPECT_FALSE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}

TYPED_TEST(QuaternionPairs, SlerpBranches) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    using V = typename TestFixture::V;
    Q const from = Q::Identity();
    Q const to = TestFixture::axisAngle(V(0, 0, 1), T(PI / 2));
    Q r;
    // The spherical branch: halfway is the eighth turn.
    Q::Slerp(&r, from, to, T(0.5), true);
    TestFixture::expectNear(r, TestFixture::axisAngle(V(0, 0, 1), T(PI / 4)));
    Q::Slerp(&r, from, to, T(0), true);
    TestFixture::expectNear(r, from);
    Q::Slerp(&r, from, to, T(1), true);
    TestFixture::expectNear(r, to);
    // t is not clamped.
    Q::Slerp(&r, from, to, T(2), true);
    // Going on at the same speed, t = 2 doubles the quarter turn to a half turn.
    TestFixture::expectNear(r, TestFixture::axisAngle(V(0, 0, 1), T(PI)));

    // A negative dot product: the flag takes the short way through -to.
    Q const far = -to;
    Q::Slerp(&r, from, far, T(1), true);
    // With the flag the result ends on to, the negated target, and not on far itself.
    TestFixture::expectNear(r, to);
    Q::Slerp(&r, from, far, T(0.5), true);
    TestFixture::expectNear(r, TestFixture::axisAngle(V(0, 0, 1), T(PI / 4)));
    Q::Slerp(&r, from, far, T(1), false);
    TestFixture::expectNear(r, far);
    Q::Slerp(&r, from, far, T(0.5), false);
    // Without the flag the path to far is the long one, -3 * PI / 2 about z, so halfway is -3 * PI
    // / 4.
    TestFixture::expectNear(r, TestFixture::axisAngle(V(0, 0, 1), T(-3 * PI / 4)));

    // The linear branch normalises: equal inputs of length 2.
    Q const twice(0, 0, 0, 2);
    Q::Slerp(&r, twice, twice, T(0.3), true);
    TestFixture::expectNear(r, Q::Identity());
    // So close to the identity that dividing by the sine of the angle between them would be
    // unstable; the length must still come out as 1.
    Q const nearly = TestFixture::axisAngle(V(1, 0, 0), T(1e-9));
    Q::Slerp(&r, from, nearly, T(0.5), true);
    EXPECT_NEAR(r.length(), T(1), kLoose<T>);
}

TYPED_TEST(QuaternionPairs, InverseConjugateAndComponentWiseOperators) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    Q const q(1, 2, 3, 4);
    // The conjugate over the squared length, 1 + 4 + 9 + 16 = 30.
    EXPECT_EQ(q.inverseCopy(), Q(T(-1) / 30, T(-2) / 30, T(-3) / 30, T(4) / 30));
    // Zero has no inverse; it yields the identity instead of dividing by zero. The inverse
    // transform builder of the 4x4 matrix shows the same result for a zero orientation.
    EXPECT_EQ(Q::Zero().inverseCopy(), Q::Identity());
    Q inv = q;
    EXPECT_EQ(&inv.inverse(), &inv);
    TestFixture::expectNear(inv * q, Q::Identity());

    // q is const, so this call returns a new value and leaves q alone, as the next check confirms.
    // On the non-const c below, the same name changes the object and returns it.
    EXPECT_EQ(q.conjugate(), Q(-1, -2, -3, 4));
    EXPECT_EQ(q, Q(1, 2, 3, 4));
    Q c = q;
    EXPECT_EQ(&c.conjugate(), &c);
    EXPECT_EQ(c, Q(-1, -2, -3, 4));

    // Division works component by component; it is not multiplication by the inverse.
    EXPECT_EQ(Q(2, 4, 6, 8) / Q(2, 2, 2, 2), q);
    EXPECT_EQ(q + q, Q(2, 4, 6, 8));
    EXPECT_EQ(q - Q(1, 1, 1, 1), Q(0, 1, 2, 3));
    EXPECT_EQ(q * T(2), Q(2, 4, 6, 8));
    EXPECT_EQ(-q, Q(-1, -2, -3, -4));
    // Traced: (2, 4, 6, 8), then (1, 3, 5, 7), then ones.
    Q d = q;
    d += q;
    d -= Q(1, 1, 1, 1);
    d /= Q(1, 3, 5, 7);
    EXPECT_EQ(d, Q(1, 1, 1, 1));

    EXPECT_EQ(q.dot(q), T(30));
    EXPECT_EQ(q.lengthSquared(), T(30));
    EXPECT_NEAR(q.normalizeCopy().length(), T(1), kLoose<T>);
    Q n = q;
    EXPECT_EQ(&n.normalize(), &n);
    EXPECT_EQ(n, q.normalizeCopy());
    // Unlike the inverse, normalising has no special case for zero, so 0 / 0 comes through as NaN.
    EXPECT_TRUE(std::isnan(Q::Zero().normalizeCopy().w));
}

TYPED_TEST(QuaternionPairs, EqualityIsComponentWiseWithinTolerance) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    Q const q(0, 0, T(0.6), T(0.8));
    EXPECT_TRUE(q == Q(T(1e-7), 0, T(0.6), T(0.8)));
    // The limit lies between 1e-7 and 2e-7 per component.
    EXPECT_FALSE(q == Q(T(2e-7), 0, T(0.6), T(0.8)));
    // q and -q are one rotation but different values.
    EXPECT_TRUE(q != -q);
}

TYPED_TEST(QuaternionPairs, LookAtIsTheMatrixFrame) {
    using Q = typename TestFixture::Q;
    using M = typename TestFixture::M;
    using V = typename TestFixture::V;
    // LookAt has to overwrite these odd starting values completely.
    Q q(9, 9, 9, 9);
    Q::LookAt(&q, V(0, 0, 1), V(0, 1, 0));
    // Forward along z with up along y is the rest frame, so nothing is turned.
    EXPECT_EQ(q, Q::Identity());
    Q::LookAt(&q, V(1, 0, 0), V(0, 1, 0));
    M frame;
    M::LookAt(&frame, V(1, 0, 0), V(0, 1, 0));
    M const fromQ = q.toMatrix3();
    TestFixture::expectNear(fromQ.getAxisX(), frame.getAxisX());
    TestFixture::expectNear(fromQ.getAxisY(), frame.getAxisY());
    TestFixture::expectNear(fromQ.getAxisZ(), frame.getAxisZ());
    // The rotation carries the local z axis onto the forward direction.
    TestFixture::expectNear(q * V(0, 0, 1), V(1, 0, 0));
}

TYPED_TEST(QuaternionPairs, EulerAnglesRoundTripThroughQuaternions) {
    using T = typename TestFixture::T;
    using Q = typename TestFixture::Q;
    using E = typename TestFixture::E;
    using M = typename TestFixture::M;
    // Three different small angles, one of them negative, so a swapped angle or a lost sign shows
    // up and none has to wrap round.
    E const e(T(0.3), T(-0.5), T(0.7));
    Q const q = e.toQuaternion();
    E const back = q.toEulerAngle();
    EXPECT_NEAR(back.first, e.first, 4 * kLoose<T>);
    EXPECT_NEAR(back.second, e.second, 4 * kLoose<T>);
    EXPECT_NEAR(back.third, e.third, 4 * kLoose<T>);
    // The constructor, the static function and the member are separate ways to the same conversion
    // and must agree, for quaternions and then for Euler angles made from a quaternion or a
    // matrix.
    TestFixture::expectNear(Q(e), q);
    Q viaStatic;
    Q::ToQuaternion(&viaStatic, e);
    EXPECT_EQ(viaStatic, q);
    EXPECT_EQ(E(q), back);
    EXPECT_EQ(E(M(q)), back);
    E out;
    E::ToEulerAngle(&out, q);
    EXPECT_EQ(out, back);
    E::ToEulerAngle(&out, M(q));
    EXPECT_EQ(out, back);
    EXPECT_EQ(e.toMatrix3(), M(e));
}

TYPED_TEST(QuaternionPairs, EulerArithmeticAndEquality) {
    using T = typename TestFixture::T;
    using E = typename TestFixture::E;
    E const e(1, 2, 4);
    EXPECT_EQ(e + T(1), E(2, 3, 5));
    EXPECT_EQ(e - T(1), E(0, 1, 3));
    EXPECT_EQ(e * T(2), E(2, 4, 8));
    EXPECT_EQ(e / T(2), E(T(0.5), 1, 2));
    EXPECT_EQ(e + e, E(2, 4, 8));
    EXPECT_EQ(e - e, E::Zero());
    // Products and quotients of two triples work angle by angle; they do not compose rotations.
    EXPECT_EQ(e * e, E(1, 4, 16));
    EXPECT_EQ(e / e, E(1, 1, 1));
    EXPECT_EQ(-e, E(-1, -2, -4));
    // Each pair of steps cancels: (2, 3, 5) back to (1, 2, 4), (3, 6, 12) back, (2, 4, 8) back.
    // Scalar and triple overloads alternate, so both forms of the operators are used.
    E f = e;
    f += T(1);
    f -= E(1, 1, 1);
    f *= T(3);
    f /= E(3, 3, 3);
    f *= E(2, 2, 2);
    f /= T(2);
    EXPECT_EQ(f, e);
    f += E(1, 0, 0);
    f -= T(1);
    // (1, 2, 4) + (1, 0, 0) = (2, 2, 4), and minus 1 gives (1, 1, 3).
    EXPECT_EQ(f, E(1, 1, 3));
    EXPECT_EQ(E(), E::Zero());

    EXPECT_TRUE(E(T(0.3), T(-0.5), T(0.7)) == E(T(0.3), T(-0.5), T(0.7) + T(1e-7)));
    EXPECT_FALSE(E(0, 0, 0) == E(0, T(2e-7), 0));
}

TEST(QuaternionText, Forms) {
    // Whole numbers print without a decimal point, and no space follows the commas.
    EXPECT_EQ((QuaternionT<double, double>(1, 2, 3, 4)).toString(), "(1,2,3,4)");
    EXPECT_EQ((QuaternionT<float, float>(0.5f, 0, -1, 0.25f)).toString(), "(0.5,0,-1,0.25)");
    EXPECT_EQ((EulerAngleT<double, double>(0.3, -0.5, 0.7)).toString(), "(0.3,-0.5,0.7)");
    std::ostringstream os;
    os << EulerAngleT<float, float>::Zero() << QuaternionT<double, double>::Identity();
    EXPECT_EQ(os.str(), "(0,0,0)(0,0,0,1)");
}

}  // namespace
