/*
 * Tests Matrix3T together with the quaternion and Euler angle conversions that meet in it, in
 * double and float. Rotations are checked against quaternions built from an axis and an angle, a
 * path that does not use the Euler builders under test. A table of the six Euler orders drives the
 * composition, round-trip and gimbal-lock tests, so the builders and extractions of all orders
 * meet the same checks. The remaining tests fix conventions that callers can come to rely on:
 * element order, product order, the singular threshold, and the text and hash forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using varmo::math::test::kLoose;

template <class P>
class Matrix3Pairs : public ::testing::Test {
public:
    using T = typename P::T;
    using M = Matrix3T<T, T>;
    using V = Vector3T<T, T>;
    using Q = QuaternionT<T, T>;
    using E = EulerAngleT<T, T>;

    // The slack for vectors is kLoose itself, while the matrix overload below allows four times as
    // much, since its elements come from longer chains of products.
    static void expectNear(V const& got, V const& want) {
        EXPECT_NEAR(got.x, want.x, kLoose<T>) << got.toString();
        EXPECT_NEAR(got.y, want.y, kLoose<T>) << got.toString();
        EXPECT_NEAR(got.z, want.z, kLoose<T>) << got.toString();
    }
    static void expectNear(M const& got, M const& want) {
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(got.m[i], want.m[i], 4 * kLoose<T>) << "element " << i << " of " << got.toString();
        }
    }
    // Rotation by angle a about a unit axis, built independently of the
    // matrix code.
    static Q axisAngle(V axis, T a) {
        // Half the angle goes in because a quaternion acts on a vector from both sides. A quarter
        // turn about z becomes (0, 0, 0.707, 0.707). The axis must have length 1, or the result is
        // not a unit quaternion.
        T const s = std::sin(a / 2);
        return Q(axis.x * s, axis.y * s, axis.z * s, std::cos(a / 2));
    }
};
TYPED_TEST_SUITE(Matrix3Pairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

TYPED_TEST(Matrix3Pairs, ElementsAreGivenRowByRowAndStoredByColumn) {
    using M = typename TestFixture::M;
    using V = typename TestFixture::V;
    // Nine different values make a mix-up of rows and columns visible: the X axis is the first
    // column (1, 4, 7), not the first row. Multiplying by (1, 1, 1) gives the row sums 6, 15 and
    // 24.
    M const m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.getAxisX(), V(1, 4, 7));
    EXPECT_EQ(m.getAxisY(), V(2, 5, 8));
    EXPECT_EQ(m.getAxisZ(), V(3, 6, 9));
    EXPECT_EQ(m * V(1, 0, 0), V(1, 4, 7));
    EXPECT_EQ(m * V(1, 1, 1), V(6, 15, 24));
    EXPECT_EQ(m.transposeCopy(), M(1, 4, 7, 2, 5, 8, 3, 6, 9));
    EXPECT_EQ(m * 2, M(2, 4, 6, 8, 10, 12, 14, 16, 18));

    M t = m;
    // transpose() changes the matrix in place and returns it for chaining, whereas transposeCopy()
    // leaves its source alone.
    EXPECT_EQ(&t.transpose(), &t);
    EXPECT_EQ(t.getAxisX(), V(1, 2, 3));

    M axes = M::Zero();
    axes.setAxes(V(1, 2, 3), V(4, 5, 6), V(7, 8, 9));
    EXPECT_EQ(axes, M(1, 4, 7, 2, 5, 8, 3, 6, 9));
    // Replacing one axis must leave its neighbours as they were; the zero vector shows that
    // nothing is normalised on the way in.
    axes.setAxisY(V(0, 0, 0));
    V x, y, z;
    axes.getAxes(x, y, z);
    EXPECT_EQ(x, V(1, 2, 3));
    EXPECT_EQ(y, V(0, 0, 0));
    EXPECT_EQ(z, V(7, 8, 9));
}

TYPED_TEST(Matrix3Pairs, ProductAppliesTheRightOperandFirst) {
    using M = typename TestFixture::M;
    using V = typename TestFixture::V;
    // With a * b the stretch comes first: (1, 0, 0) becomes (2, 0, 0) and then turns to (0, 2, 0).
    // With b * a the vector has already turned onto y, where the stretch along x does nothing.
    M const a(0, -1, 0, 1, 0, 0, 0, 0, 1);  // a quarter turn about z
    M const b(2, 0, 0, 0, 1, 0, 0, 0, 1);   // stretch along x
    V const v(1, 0, 0);
    EXPECT_EQ((a * b) * v, a * (b * v));
    EXPECT_EQ((a * b) * v, V(0, 2, 0));
    EXPECT_EQ((b * a) * v, V(0, 1, 0));
    M const c(1, 2, 3, 0, 1, 4, 5, 6, 0);
    EXPECT_EQ(c * M::Identity(), c);
    EXPECT_EQ(M::Identity() * c, c);
    EXPECT_EQ(c * c, M(16, 22, 11, 20, 25, 4, 5, 16, 39));
}

TYPED_TEST(Matrix3Pairs, InverseAndDeterminant) {
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    // Chosen for its determinant of exactly 1 (-24 + 40 - 15), so the inverse has whole-number
    // elements and can be compared directly.
    M const c(1, 2, 3, 0, 1, 4, 5, 6, 0);
    EXPECT_EQ(c.determinant(), T(1));
    EXPECT_EQ(c.inverseCopy(), M(-24, 18, 5, 20, -15, -4, -5, 4, 1));
    TestFixture::expectNear(c * c.inverseCopy(), M::Identity());

    // The axis (0.48, 0.6, 0.64) has length 1, since 0.2304 + 0.36 + 0.4096 = 1, as axisAngle()
    // requires.
    M const r(TestFixture::axisAngle(typename TestFixture::V(0.48, 0.6, 0.64), T(0.9)));
    TestFixture::expectNear(r.inverseCopy() * r, M::Identity());
    M inPlace = r;
    EXPECT_EQ(&inPlace.inverse(), &inPlace);
    EXPECT_EQ(inPlace, r.inverseCopy());

    // The singular threshold is inclusive: |det| <= 1e-7 gives the identity.
    T const eps = T(1e-7);
    // A singular matrix raises no error, so the identity returned here cannot be told apart from a
    // true inverse; callers that care must look at the determinant. The negative case shows that
    // the magnitude is what counts.
    EXPECT_EQ(M(eps, 0, 0, 0, 1, 0, 0, 0, 1).inverseCopy(), M::Identity());
    EXPECT_EQ(M(-eps, 0, 0, 0, 1, 0, 0, 0, 1).inverseCopy(), M::Identity());
    EXPECT_EQ(M::Zero().inverseCopy(), M::Identity());
    // Just past the threshold a real inverse is computed, with a first element of about 9.9e6.
    // Multiplying it back brings the comparison to around 1, where the slack makes sense.
    M const justAbove = M(T(1.01e-7), 0, 0, 0, 1, 0, 0, 0, 1).inverseCopy();
    EXPECT_NEAR(justAbove.m[0] * T(1.01e-7), T(1), kLoose<T>);
    EXPECT_NEAR(justAbove.m[4], T(1), kLoose<T>);
}

TYPED_TEST(Matrix3Pairs, EqualityToleranceIsInclusive) {
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    M a = M::Identity();
    M b = a;
    // One element differs upwards and another downwards, so both sides of the tolerance are
    // covered at once. In float, 1 + 1e-7 rounds to the next value above 1, while 1 + 2e-7 lands
    // two steps away.
    b.m[4] = T(1) + T(1e-7);
    b.m[3] = T(-1e-7);
    EXPECT_TRUE(a == b);
    b.m[4] = T(1) + T(2e-7);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
}

TYPED_TEST(Matrix3Pairs, QuaternionToMatrix) {
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    using V = typename TestFixture::V;
    using Q = typename TestFixture::Q;
    M m;
    // A quarter turn about y, with 0.707 as the sine and cosine of 45 degrees: x goes to -z and z
    // goes to x.
    M::ToMatrix3(&m, Q(0, T(std::sqrt(0.5)), 0, T(std::sqrt(0.5))));
    TestFixture::expectNear(m * V(1, 0, 0), V(0, 0, -1));
    TestFixture::expectNear(m * V(0, 0, 1), V(1, 0, 0));
    EXPECT_EQ(M(Q::Identity()), M::Identity());
    // Used as given: a scaled quaternion is not a rotation.
    EXPECT_EQ(M(Q(0, 0, 0, 2)), M::Identity());
    // A half turn about z. With z = 1, the first two diagonal elements are 1 - 2 * 1 = -1.
    EXPECT_EQ(M(Q(0, 0, 1, 0)), M(-1, 0, 0, 0, -1, 0, 0, 0, 1));
}

// The six orders, each a builder and the extraction of the same name, and
// the axis of each slot (0 yaw about y, 1 pitch about x, 2 roll about z).
template <class T>
struct Order {
    // Printed in the failure trace to tell which order was running.
    char const* name;
    void (*build)(Matrix3T<T, T>*, EulerAngleT<T, T> const&) noexcept;
    void (*extract)(EulerAngleT<T, T>*, Matrix3T<T, T> const&) noexcept;
    // The member form must return the same angles as the static extraction;
    // EveryEulerOrderRoundTrips compares the two.
    EulerAngleT<T, T> (Matrix3T<T, T>::*member)() const noexcept;
    // Entry i names the axis that the i-th angle turns about, so {1, 2, 0} means pitch, then roll,
    // then yaw.
    int axes[3];
};

template <class T>
std::vector<Order<T>> orders() {
    using M = Matrix3T<T, T>;
    using E = EulerAngleT<T, T>;
    // The position in this list matters: GimbalLockedExtractions picks its order by index, so
    // inserting or moving an entry means renumbering its cases.
    return {
        {"YawPitchRoll",
         M::ToMatrix3YawPitchRoll,
         E::ToEulerAngleYawPitchRoll,
         &M::toEulerAngleYawPitchRoll,
         {0, 1, 2}},
        {"PitchYawRoll",
         M::ToMatrix3PitchYawRoll,
         E::ToEulerAnglePitchYawRoll,
         &M::toEulerAnglePitchYawRoll,
         {1, 0, 2}},
        {"PitchRollYaw",
         M::ToMatrix3PitchRollYaw,
         E::ToEulerAnglePitchRollYaw,
         &M::toEulerAnglePitchRollYaw,
         {1, 2, 0}},
        {"YawRollPitch",
         M::ToMatrix3YawRollPitch,
         E::ToEulerAngleYawRollPitch,
         &M::toEulerAngleYawRollPitch,
         {0, 2, 1}},
        {"RollPitchYaw",
         M::ToMatrix3RollPitchYaw,
         E::ToEulerAngleRollPitchYaw,
         &M::toEulerAngleRollPitchYaw,
         {2, 1, 0}},
        {"RollYawPitch",
         M::ToMatrix3RollYawPitch,
         E::ToEulerAngleRollYawPitch,
         &M::toEulerAngleRollYawPitch,
         {2, 0, 1}},
    };
}

TYPED_TEST(Matrix3Pairs, EulerBuildersComposeInTheOrderOfTheirName) {
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    using V = typename TestFixture::V;
    using E = typename TestFixture::E;
    // Indexed by the axis numbers stored in Order::axes.
    V const axisOf[3] = {V(0, 1, 0), V(1, 0, 0), V(0, 0, 1)};
    T const angles[3] = {T(0.3), T(-0.5), T(0.7)};
    for (auto const& order : orders<T>()) {
        SCOPED_TRACE(order.name);
        M built;
        // The angles go by slot and not by axis: for PitchYawRoll the first angle, 0.3, is the
        // pitch. Three different values expose swapped slots.
        order.build(&built, E(angles[0], angles[1], angles[2]));
        // The first-named rotation is on the left.
        auto const q = TestFixture::axisAngle(axisOf[order.axes[0]], angles[0]) *
                       TestFixture::axisAngle(axisOf[order.axes[1]], angles[1]) *
                       TestFixture::axisAngle(axisOf[order.axes[2]], angles[2]);
        TestFixture::expectNear(built, M(q));
    }
    // Positive angles turn counter-clockwise.
    M yaw;
    M::ToMatrix3YawPitchRoll(&yaw, E(T(PI / 2), 0, 0));
    TestFixture::expectNear(yaw * V(1, 0, 0), V(0, 0, -1));
    M pitch;
    M::ToMatrix3YawPitchRoll(&pitch, E(0, T(PI / 2), 0));
    TestFixture::expectNear(pitch * V(0, 1, 0), V(0, 0, 1));
    M roll;
    // The unnamed ToMatrix3 is tried with a roll alone, which does not reveal its order; the
    // conversion from Euler angles below is what gets compared with YawPitchRoll.
    M::ToMatrix3(&roll, E(0, 0, T(PI / 2)));
    TestFixture::expectNear(roll * V(1, 0, 0), V(0, 1, 0));
    TestFixture::expectNear(M(E(T(0.3), T(-0.5), T(0.7))),
                            E(T(0.3), T(-0.5), T(0.7)).toMatrix3YawPitchRoll());
}

TYPED_TEST(Matrix3Pairs, EveryEulerOrderRoundTrips) {
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    using E = typename TestFixture::E;
    // Middle angles stay within pi/2 and outer ones within pi, since a rotation is also described
    // by a second triple outside that range and the extraction could not return the input. The
    // -1.5 lies about 0.07 short of the lock, so the ordinary branch is tried close to it.
    E const triples[] = {E(T(0.3), T(-0.5), T(0.7)), E(T(-2.5), T(1.2), T(3.0)), E(T(0.1), T(-1.5), T(-0.2))};
    for (auto const& order : orders<T>()) {
        for (auto const& in : triples) {
            SCOPED_TRACE(std::string(order.name) + " " + in.toString());
            M m;
            order.build(&m, in);
            // No input angle is near 9, so a component that the extraction forgets to write fails
            // the comparison.
            E out(9, 9, 9);
            order.extract(&out, m);
            EXPECT_NEAR(out.first, in.first, 4 * kLoose<T>);
            EXPECT_NEAR(out.second, in.second, 4 * kLoose<T>);
            EXPECT_NEAR(out.third, in.third, 4 * kLoose<T>);
            EXPECT_EQ((m.*order.member)(), out);
        }
    }
}

// A matrix with the middle element at exactly +-1 is gimbal-locked: the third
// angle becomes 0 and the first takes the locked expression of its order.
TYPED_TEST(Matrix3Pairs, GimbalLockedExtractions) {
    using T = typename TestFixture::T;
    using M = typename TestFixture::M;
    using E = typename TestFixture::E;
    T const a = T(0.3);
    T const c = T(0.2);
    // The sine of this angle rounds to exactly 1 in both types, which is what brings the middle
    // element onto the locked case.
    T const half = T(PI_OVER_2);
    struct Case {
        int order;
        T middle;
        T first;
    } const cases[] = {
        // YawPitchRoll: atan2(-m01, m00), negated at -pi/2.
        {0, half, c - a},
        {0, -half, -(a + c)},
        // PitchYawRoll: atan2(m10, m11).
        {1, half, a + c},
        {1, -half, a - c},
        // PitchRollYaw: atan2(-m20, m22).
        {2, half, c - a},
        {2, -half, -(a + c)},
        // YawRollPitch: atan2(m21, m22).
        {3, half, a + c},
        {3, -half, a - c},
        // RollPitchYaw: atan2(m02, m00).
        {4, half, a + c},
        {4, -half, a - c},
        // RollYawPitch: atan2(-m01, m02).
        {5, half, a - c},
        {5, -half, T(-PI) + a + c},
    };
    auto const all = orders<T>();
    for (auto const& k : cases) {
        auto const& order = all[k.order];
        SCOPED_TRACE(std::string(order.name) + (k.middle > 0 ? " +pi/2" : " -pi/2"));
        M m;
        order.build(&m, E(a, k.middle, c));
        E out(9, 9, 9);
        order.extract(&out, m);
        // Exact, because the locked case sets the third angle to zero instead of computing it.
        EXPECT_EQ(out.third, T(0));
        EXPECT_NEAR(out.second, k.middle, kLoose<T>);
        EXPECT_NEAR(out.first, k.first, 4 * kLoose<T>);
    }
}

TEST(Matrix3, YawPitchRollLockedByElement) {
    using M = Matrix3T<double, double>;
    using E = EulerAngleT<double, double>;
    // Built by hand, so the locking element is exactly -1 and does not depend on any sine. With
    // m01 = 0.8 and m00 = 0.6 the first angle is atan2(-0.8, 0.6), about -0.927.
    M const m(0.6, 0.8, 0, 0, 0, -1, -0.8, 0.6, 0);
    E const e = m.toEulerAngle();
    EXPECT_DOUBLE_EQ(e.first, std::atan2(-0.8, 0.6));
    EXPECT_EQ(e.second, PI_OVER_2);
    EXPECT_EQ(e.third, 0.0);
    // An element beyond 1 is not clamped: the middle angle is NaN and the
    // first locked case is taken.
    E const bad = M(1, 0, 0, 0, 1, -1.5, 0, 0, 1).toEulerAngle();
    EXPECT_TRUE(std::isnan(bad.second));
    EXPECT_EQ(bad.third, 0.0);
    EXPECT_DOUBLE_EQ(bad.first, 0.0);
}

TYPED_TEST(Matrix3Pairs, LookAt) {
    using M = typename TestFixture::M;
    using V = typename TestFixture::V;
    M m;
    // The arguments are direction and up. The direction becomes the Z axis, and up x direction
    // gives the X axis, here (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    M::LookAt(&m, V(0, 0, 1), V(0, 1, 0));
    EXPECT_EQ(m, M::Identity());
    // Direction parallel to up: the side axes vanish without error.
    M::LookAt(&m, V(0, 1, 0), V(0, 1, 0));
    EXPECT_EQ(m.getAxisX(), V(0, 0, 0));
    EXPECT_EQ(m.getAxisY(), V(0, 0, 0));
    EXPECT_EQ(m.getAxisZ(), V(0, 1, 0));
    // The direction is kept as given; the other axes are unit length.
    M::LookAt(&m, V(2, 0, 0), V(0, 3, 0));
    // Here up x direction is (0, 0, -6), which normalises to the expected X axis. Since Z keeps
    // its length of 2, the result is a pure rotation only when the caller passes a unit direction.
    EXPECT_EQ(m.getAxisZ(), V(2, 0, 0));
    EXPECT_EQ(m.getAxisX(), V(0, 0, -1));
    EXPECT_EQ(m.getAxisY(), V(0, 1, 0));
}

TEST(Matrix3, TextAndHash) {
    using M = Matrix3T<double, double>;
    // Whole numbers print without a decimal point, and the only spaces are those inside the outer
    // brackets.
    EXPECT_EQ(M::Identity().toString(), "[( 1,0,0)(0,1,0)(0,0,1 )]");
    EXPECT_EQ(M(1, 2, 3, 4, 5.5, 6, 7, 8, -9).toString(), "[( 1,2,3)(4,5.5,6)(7,8,-9 )]");
    std::ostringstream os;
    os << Matrix3T<float, float>::Zero();
    EXPECT_EQ(os.str(), "[( 0,0,0)(0,0,0)(0,0,0 )]");

    // The hash drops the fraction towards zero: 2.5 * 2 * -1 gives -5, but 0.9 gives 0. Different
    // matrices can easily share a hash, so equality still has to be checked.
    EXPECT_EQ(M::Identity().getHashCode(), 1);
    EXPECT_EQ(M(2.5, 0, 0, 0, 2, 0, 0, 0, -1).getHashCode(), -5);
    EXPECT_EQ(M(0.9, 0, 0, 0, 1, 0, 0, 0, 1).getHashCode(), 0);
    // Products no 32-bit integer can hold stay defined.
    EXPECT_EQ(M(1e300, 0, 0, 0, 1, 0, 0, 0, 1).getHashCode(), 2147483647);
    EXPECT_EQ(M(std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1).getHashCode(), 0);
}

// clang 14 does not evaluate a static member of an explicitly instantiated
// template inside a constant expression of another translation unit, though
// the member is constant-initialised all the same.
#if !defined(__clang__)
static_assert(Matrix3T<double, double>::Identity().m[8] == 1.0);
// Checked while compiling, so Zero() and Identity() must stay usable in constant expressions; a
// change that breaks this stops the build instead of failing a test.
static_assert(Matrix3T<float, float>::Zero().m[0] == 0.0f);
#endif

}  // namespace
