/*
 * Checks vectors of two, three and four components over integer and floating-point pairs, where
 * the first type holds the components and the second is used for real-valued results. Typed suites
 * state rules shared by a whole list of pairs; plain tests pin results that depend on one width,
 * such as wrapping, truncation and text. Vector == is exact for integers but tolerant for reals,
 * so tests that need an exact real value compare the component itself. The last tests cover
 * conversion between component types and the memory layout that raw copies rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using varmo::math::test::kLoose;

using D2 = Vector2T<double, double>;
using D3 = Vector3T<double, double>;
using D4 = Vector4T<double, double>;
using F2 = Vector2T<float, float>;
using F3 = Vector3T<float, float>;
using F4 = Vector4T<float, float>;
using S2 = Vector2T<short, float>;
using S3 = Vector3T<short, float>;
using C2 = Vector2T<char, float>;
using C3 = Vector3T<char, float>;
using C4 = Vector4T<char, float>;

// P only carries the two types T and R; the vector aliases are derived from them here.
template <class P>
class VectorPairs : public ::testing::Test {
public:
    using T = typename P::T;
    using R = typename P::R;
    using V2 = Vector2T<T, R>;
    using V3 = Vector3T<T, R>;
    using V4 = Vector4T<T, R>;
};
TYPED_TEST_SUITE(VectorPairs, varmo::math::test::AllPairs, varmo::math::test::PairNames);

TYPED_TEST(VectorPairs, DefaultIsZero) {
    using T = typename TestFixture::T;
    typename TestFixture::V2 v2;
    typename TestFixture::V3 v3;
    typename TestFixture::V4 v4;
    // Components are compared one by one because vector == would accept a real value of up to 1e-7
    // as zero.
    EXPECT_TRUE(v2.x == T(0) && v2.y == T(0));
    EXPECT_TRUE(v3.x == T(0) && v3.y == T(0) && v3.z == T(0));
    EXPECT_TRUE(v4.x == T(0) && v4.y == T(0) && v4.z == T(0) && v4.w == T(0));
}

TYPED_TEST(VectorPairs, NamedConstants) {
    using T = typename TestFixture::T;
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    using V4 = typename TestFixture::V4;
    // lowest() and not min() is needed: for floating-point types min() is the smallest positive
    // normal value.
    T const hi = std::numeric_limits<T>::max();
    T const lo = std::numeric_limits<T>::lowest();

    // The reference member binds to the constant itself, so the table holds no copies of the
    // vectors under test.
    struct Case2 {
        V2 const& got;
        T x, y;
    } const cases2[] = {
        {V2::Zero(), 0, 0},
        {V2::UnitX(), 1, 0},
        {V2::UnitY(), 0, 1},
        {V2::NegativeUnitX(), -1, 0},
        {V2::NegativeUnitY(), 0, -1},
        {V2::UnitScale(), 1, 1},
        {V2::NegativeUnitScale(), -1, -1},
        {V2::Largest(), hi, hi},
        {V2::Smallest(), lo, lo},
    };
    for (auto const& c : cases2) {
        EXPECT_TRUE(c.got.x == c.x && c.got.y == c.y) << c.got.toString();
    }

    struct Case3 {
        V3 const& got;
        T x, y, z;
    } const cases3[] = {
        {V3::Zero(), 0, 0, 0},
        {V3::UnitX(), 1, 0, 0},
        {V3::UnitY(), 0, 1, 0},
        {V3::UnitZ(), 0, 0, 1},
        {V3::NegativeUnitX(), -1, 0, 0},
        {V3::NegativeUnitY(), 0, -1, 0},
        {V3::NegativeUnitZ(), 0, 0, -1},
        {V3::UnitScale(), 1, 1, 1},
        {V3::NegativeUnitScale(), -1, -1, -1},
        {V3::Largest(), hi, hi, hi},
        {V3::Smallest(), lo, lo, lo},
    };
    for (auto const& c : cases3) {
        EXPECT_TRUE(c.got.x == c.x && c.got.y == c.y && c.got.z == c.z) << c.got.toString();
    }

    EXPECT_TRUE(V4::Zero().x == T(0) && V4::Zero().w == T(0));
    EXPECT_TRUE(V4::UnitScale().x == T(1) && V4::UnitScale().y == T(1) && V4::UnitScale().z == T(1) &&
                V4::UnitScale().w == T(1));

    // One object behind every accessor.
    EXPECT_EQ(&V3::Largest(), &V3::_Largest);
    // The same address on two calls means that the accessor returns a lasting object, so a
    // reference to it may be kept.
    EXPECT_EQ(&V2::Zero(), &V2::Zero());
}

TEST(VectorConstants, SmallestIsTheLowestValueNotTheSmallestPositive) {
    EXPECT_EQ(S2::Smallest().x, -32768);
    EXPECT_EQ(S2::Largest().y, 32767);
    // This expects plain char to be signed; -128 does not exist in an unsigned one.
    EXPECT_EQ(C2::Smallest().x, -128);
    EXPECT_EQ(C2::Largest().y, 127);
    EXPECT_EQ(F3::Largest().z, 3.4028234663852886e38f);
    EXPECT_EQ(F3::Smallest().z, -3.4028234663852886e38f);
    EXPECT_EQ(D3::Smallest().x, -1.7976931348623157e308);
}

// The constants are made at compile time, so no initialisation order across
// translation units can expose them half-made.
// clang 14 does not evaluate a static member of an explicitly instantiated
// template inside a constant expression of another translation unit, though
// the member is constant-initialised all the same.
#if !defined(__clang__)
static_assert(Vector3T<double, double>::Largest().x == std::numeric_limits<double>::max());
static_assert(Vector2T<char, float>::Smallest().y == -128);
static_assert(Vector4T<float, float>::UnitScale().w == 1.0f);
#endif

TYPED_TEST(VectorPairs, ArithmeticIsComponentWise) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using V4 = typename TestFixture::V4;
    // The quotients are whole and no result exceeds 36, so one set of expectations fits char,
    // short and real pairs without truncation or wrapping.
    V3 const a(6, 8, 12);
    V3 const b(2, 4, 3);
    EXPECT_EQ(a + b, V3(8, 12, 15));
    EXPECT_EQ(a - b, V3(4, 4, 9));
    EXPECT_EQ(a * b, V3(12, 32, 36));
    EXPECT_EQ(a / b, V3(3, 2, 4));
    EXPECT_EQ(a + T(1), V3(7, 9, 13));
    EXPECT_EQ(a - T(1), V3(5, 7, 11));
    EXPECT_EQ(a * T(2), V3(12, 16, 24));
    EXPECT_EQ(a / T(2), V3(3, 4, 6));
    EXPECT_EQ(-a, V3(-6, -8, -12));

    V3 c = a;
    // The compound operator returns its own object. From here c goes (8, 12, 15), (7, 11, 14), (7,
    // 22, 14), and the division by 1 changes nothing.
    EXPECT_EQ(&(c += b), &c);
    c -= T(1);
    c *= V3(1, 2, 1);
    c /= T(1);
    EXPECT_EQ(c, V3(7, 22, 14));

    V4 const d(1, 2, 3, 4);
    EXPECT_EQ(d * d - V4(1, 1, 1, 1), V4(0, 3, 8, 15));
    EXPECT_EQ(d.dot(d), T(30));
    EXPECT_EQ(V4(V3(1, 2, 3), 4), d);

    typename TestFixture::V2 e(6, 8);
    e /= typename TestFixture::V2(3, 2);
    EXPECT_EQ(e, typename TestFixture::V2(2, 4));
}

TYPED_TEST(VectorPairs, LessThanNeedsEveryComponentSmaller) {
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    // Neither vector is less than the other, so "not less" does not mean "greater or equal". (0,
    // 5) is also unordered with (0, 0), although (0, 0) < (1, 1); such an order is not a strict
    // weak one and must not be used for std::sort or as a std::set key.
    EXPECT_FALSE(V2(0, 5) < V2(1, 1));
    EXPECT_FALSE(V2(1, 1) < V2(0, 5));
    EXPECT_TRUE(V2(0, 0) < V2(1, 1));
    // A tie in a single component is enough to fail.
    EXPECT_FALSE(V3(0, 0, 1) < V3(1, 1, 1));
    EXPECT_TRUE(V3(0, 0, 0) < V3(1, 1, 1));
}

TYPED_TEST(VectorPairs, CeilAndFloorAreComponentWiseMaxAndMin) {
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    V3 v(1, 5, 3);
    // ceil works in place and returns the vector itself, raising each component to at least the
    // argument's: (1, 5, 3) with (4, 2, 3) gives (4, 5, 3). No rounding is involved.
    EXPECT_EQ(&v.ceil(V3(4, 2, 3)), &v);
    EXPECT_EQ(v, V3(4, 5, 3));
    v.floor(V3(2, 6, -1));
    EXPECT_EQ(v, V3(2, 5, -1));
    V2 w(1, 5);
    // The chained call sees the first result: (1, 5) becomes (2, 5), which floor then lowers to
    // (0, 3). With crossing bounds the later call wins.
    w.ceil(V2(2, 2)).floor(V2(0, 3));
    EXPECT_EQ(w, V2(0, 3));
}

TEST(VectorEquality, ToleranceIsInclusiveForRealPairs) {
    using V2 = Vector2T<double, double>;
    EXPECT_TRUE(V2(1, 2) == V2(1 + 1e-7, 2));
    EXPECT_TRUE(V2(1, 2) == V2(1, 2 - 1e-7));
    EXPECT_FALSE(V2(1, 2) == V2(1 + 2e-7, 2));
    EXPECT_TRUE(V2(1, 2) != V2(1 + 2e-7, 2));
    // equal takes its own tolerance. 0.5 and 1.5 are exact in binary, so this hits the inclusive
    // limit itself.
    EXPECT_TRUE(V2(1, 2).equal(V2(1.5, 2), 0.5));
    EXPECT_FALSE(V2(1, 2).equal(V2(1.6, 2), 0.5));

    // The small difference sits on a component that is 0. Near 1 a float moves in steps of about
    // 1.2e-7 upward, so 1e-7 could not be told from a full step there.
    EXPECT_TRUE(F3(0, 0, 1) == F3(1e-7f, 0, 1));
    EXPECT_FALSE(F3(0, 0, 1) == F3(2e-7f, 0, 1));
    using V4 = Vector4T<double, double>;
    // The fourth component takes part in the comparison as well.
    EXPECT_TRUE(V4(1, 2, 3, 4) == V4(1, 2, 3, 4 + 1e-7));
    EXPECT_FALSE(V4(1, 2, 3, 4) == V4(1, 2, 3, 4 + 2e-7));
    // NaN never matches.
    EXPECT_FALSE(V2(std::nan(""), 0) == V2(std::nan(""), 0));
}

// A suite name is bound to one type list, so the integer-only tests need a fixture of their own;
// inheriting keeps the aliases.
template <class P>
class VectorIntegerPairs : public VectorPairs<P> {};
TYPED_TEST_SUITE(VectorIntegerPairs, varmo::math::test::IntegerPairs, varmo::math::test::PairNames);

TYPED_TEST(VectorIntegerPairs, EqualityIsExact) {
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    EXPECT_TRUE(V2(1, 2) == V2(1, 2));
    EXPECT_FALSE(V2(1, 2) == V2(2, 2));
    EXPECT_FALSE(V3(1, 2, 3) == V3(1, 2, 4));
    // An explicit tolerance is honoured for integers too, and a difference equal to it passes.
    EXPECT_TRUE(V2(1, 2).equal(V2(2, 2), 1));
}

TYPED_TEST(VectorIntegerPairs, DivisionByZeroGivesZeroForThatComponent) {
    using T = typename TestFixture::T;
    using V2 = typename TestFixture::V2;
    using V3 = typename TestFixture::V3;
    using V4 = typename TestFixture::V4;
    EXPECT_EQ(V3(6, 8, 9) / T(0), V3(0, 0, 0));
    // Each divisor is tested separately: 6 / 2 = 3, the zero gives 0, and 9 / 3 = 3. A plain
    // integer division by zero is undefined and commonly traps.
    EXPECT_EQ(V3(6, 8, 9) / V3(2, 0, 3), V3(3, 0, 3));
    EXPECT_EQ(V2(7, 9) / V2(0, -3), V2(0, -3));
    EXPECT_EQ(V4(4, 4, 4, 4) / V4(1, 0, 2, 0), V4(4, 0, 2, 0));
    V3 v(5, 5, 5);
    // The compound form has to follow the same rule as the binary one.
    v /= V3(0, 5, 0);
    EXPECT_EQ(v, V3(0, 1, 0));
    // Truncation toward zero.
    EXPECT_EQ(V2(-7, 7) / T(2), V2(-3, 3));
}

TYPED_TEST(VectorIntegerPairs, RadianBetweenZeroLengthVectorsDoesNotTrap) {
    using V3 = typename TestFixture::V3;
    // The length product is 0, so the cosine divides by zero: it is taken as 0
    // and the angle is PI/2 truncated to a whole radian.
    EXPECT_EQ(V3(0, 0, 0).radianBetween(V3(1, 0, 0)), 1);
    EXPECT_EQ(V3(1, 0, 0).radianBetween(V3(1, 0, 0)), 0);
    // The angle is PI, cut to the whole radian 3.
    EXPECT_EQ(V3(1, 0, 0).radianBetween(V3(-1, 0, 0)), 3);
}

TEST(VectorIntegers, SumsAndProductsWrap) {
    // 100 + 100 = 200, which wraps to 200 - 256 = -56 in a signed char.
    EXPECT_EQ(C2(100, 100) + C2(100, 0), C2(-56, 100));
    // 40000 + 40000 = 80000, less 65536, leaves 14464 in a short.
    EXPECT_EQ(S2(200, 200).lengthSquared(), 14464);
    // 90000 - 65536 = 24464.
    EXPECT_EQ(S2(300, 0) * short(300), S2(24464, 0));
    // The 2-D dot product is formed at int width and kept in the real type.
    EXPECT_FLOAT_EQ(C2(100, 100).dot(C2(100, 100)), 20000.0f);
    // The 3-D one is a T and wraps.
    EXPECT_EQ(C3(16, 0, 0).dot(C3(16, 0, 0)), 0);
    // midPoint forms the difference without wrapping.
    auto const mid = C2(-100, 0).midPoint(C2(100, 0));
    // 100 - (-100) = 200, and half of it is 100. A difference wrapped to char would be -56 and
    // give -28.
    EXPECT_FLOAT_EQ(mid.x, 100.0f);
}

TEST(Vector2, LengthAndNormalize) {
    using V2 = Vector2T<double, double>;
    V2 v(3, 4);
    EXPECT_DOUBLE_EQ(v.length(), 5.0);
    EXPECT_DOUBLE_EQ(v.lengthSquared(), 25.0);
    // normalize returns the length the vector had before it was scaled.
    EXPECT_DOUBLE_EQ(v.normalize(), 5.0);
    EXPECT_EQ(v, V2(0.6, 0.8));
    EXPECT_DOUBLE_EQ(V2(1, 1).distance(V2(4, 5)), 5.0);
    EXPECT_DOUBLE_EQ(V2(1, 1).distanceSquared(V2(4, 5)), 25.0);

    // A vector this short is left untouched and the call returns 0, which tells a caller that no
    // unit vector was made.
    V2 tiny(1e-8, 0);
    EXPECT_EQ(tiny.normalize(), 0.0);
    EXPECT_EQ(tiny.x, 1e-8);
    EXPECT_EQ(V2(1e-8, 0).normalizedCopy().x, 1e-8);

    V2 const keep(3, 4);
    auto const unit = keep.normalizedCopy();
    EXPECT_EQ(unit, V2(0.6, 0.8));
    EXPECT_EQ(keep, V2(3, 4));
}

TEST(Vector2, IntegerNormalizeTruncates) {
    S2 v(3, 4);
    static_assert(std::is_same_v<decltype(v.length()), float>);
    EXPECT_FLOAT_EQ(v.length(), 5.0f);
    EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
    // 3/5 and 4/5 both truncate to 0, so the vector is lost although the returned length is right.
    EXPECT_EQ(v, S2(0, 0));
    S2 axis(0, 7);
    axis.normalize();
    // 7 / 7 is exactly 1, so a vector along an axis survives the truncation.
    EXPECT_EQ(axis, S2(0, 1));
    // The copy is converted to the real type first, so it keeps the fraction.
    auto const copy = S2(3, 4).normalizedCopy();
    EXPECT_FLOAT_EQ(copy.x, 0.6f);
    EXPECT_FLOAT_EQ(copy.y, 0.8f);
}

TEST(Vector2, CrossDotAndMidPoint) {
    using V2 = Vector2T<double, double>;
    // Without an argument, cross returns (y, -x), the vector turned clockwise by a quarter turn.
    EXPECT_EQ(V2(1, 2).cross(), V2(2, -1));
    // With an argument it is the signed area x1 * y2 - y1 * x2, positive when the second vector
    // lies counterclockwise of the first.
    EXPECT_EQ(V2(1, 0).cross(V2(0, 1)), 1.0);
    EXPECT_EQ(V2(0, 1).cross(V2(1, 0)), -1.0);
    EXPECT_EQ(V2(2, 3).dot(V2(4, 5)), 23.0);
    // The result is half the offset to the argument, (4 - 2) / 2 = 1 in each component. Adding it
    // to the first vector gives (3, 3), the point halfway between.
    EXPECT_EQ(V2(2, 2).midPoint(V2(4, 4)), V2(1, 1));
}

TEST(Vector2, Angles) {
    using V2 = Vector2T<double, double>;
    // The heading starts at the positive y axis and grows toward positive x. It is the arccos of y
    // with the sign taken from x, so x = 0 with y = -1 gives PI, not -PI. The vector must have
    // unit length, which is why (1, 1) is normalized first.
    struct Case {
        V2 v;
        double heading;
    } const headings[] = {
        {V2(0, 1), 0.0},
        {V2(1, 0), PI / 2},
        {V2(-1, 0), -PI / 2},
        {V2(0, -1), PI},
        {V2(1, 1).normalizedCopy(), PI / 4},
    };
    for (auto const& c : headings) {
        EXPECT_NEAR(c.v.getRadian(), c.heading, 1e-12) << c.v.toString();
    }
    // A component beyond [-1, 1] takes arccos outside its domain.
    EXPECT_TRUE(std::isnan(V2(0, 2).getRadian()));

    // A quarter turn gives PI here and a half turn 2 * PI, so this overload is not interchangeable
    // with getSignedAngle.
    EXPECT_DOUBLE_EQ(V2(1, 0).getRadian(V2(1, 0)), 0.0);
    EXPECT_DOUBLE_EQ(V2(1, 0).getRadian(V2(0, 1)), PI);
    EXPECT_DOUBLE_EQ(V2(1, 0).getRadian(V2(-1, 0)), 2 * PI);

    // The angle runs from the first vector to the second and is positive counterclockwise.
    EXPECT_NEAR(V2::getSignedAngle(V2(1, 0), V2(0, 1)), PI / 2, 1e-12);
    EXPECT_NEAR(V2::getSignedAngle(V2(0, 1), V2(1, 0)), -PI / 2, 1e-12);
    // Lengths do not matter, and the difference is not wrapped.
    EXPECT_NEAR(V2::getSignedAngle(V2(5, 0), V2(0, 0.25)), PI / 2, 1e-12);
    // The directions stand at about -PI + 0.001 and PI - 0.001, so the difference is 2 * PI -
    // 0.002 = 6.2811853 although they are only 0.002 apart. A caller that wants the shorter turn
    // has to wrap the result.
    EXPECT_NEAR(V2::getSignedAngle(V2(-1, -0.001), V2(-1, 0.001)), 6.2811853, 1e-6);
    // A zero vector counts as heading 0, the same as the positive x axis.
    EXPECT_NEAR(V2::getSignedAngle(V2(0, 0), V2(0, 1)), PI / 2, 1e-12);

    // Positive angles turn counterclockwise. The cosine of the rounded PI / 2 is a tiny nonzero
    // number, hence the tolerance.
    auto const r = V2(1, 0).rotate(PI / 2);
    EXPECT_NEAR(r.x, 0.0, 1e-15);
    EXPECT_NEAR(r.y, 1.0, 1e-15);
    auto const back = V2(0, 2).rotate(-PI / 2);
    EXPECT_NEAR(back.x, 2.0, 1e-15);
}

TEST(Vector2, IntegerHeadingIsAWholeRadian) {
    // The angle is truncated toward zero before it becomes a float: PI / 2 gives 1, -PI / 2 gives
    // -1 and not -2, and PI gives 3.
    EXPECT_EQ(S2(0, 1).getRadian(), 0.0f);
    EXPECT_EQ(S2(1, 0).getRadian(), 1.0f);
    EXPECT_EQ(S2(-1, 0).getRadian(), -1.0f);
    EXPECT_EQ(S2(0, -1).getRadian(), 3.0f);
    // arccos is undefined here; the integer pair gets 0 instead of a trap.
    EXPECT_EQ(S2(3, 5).getRadian(), 0.0f);
}

TEST(Vector3, IndexOperator) {
    using V3 = Vector3T<double, double>;
    V3 v(1, 2, 3);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 2.0);
    v[2] = 9;
    EXPECT_EQ(v.z, 9.0);
    V3 const& cv = v;
    EXPECT_EQ(cv[2], 9.0);
    // 3 is the first index past the end and -1 checks the lower side. The writable and the const
    // operator are separate overloads, so both are tried.
    for (int bad : {3, -1, 100}) {
        try {
            (void)v[bad];
            ADD_FAILURE() << "index " << bad << " was accepted";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Out of range");
        }
        EXPECT_THROW((void)cv[bad], std::runtime_error);
    }
    // The rejected accesses changed nothing; only the earlier write of 9 shows.
    EXPECT_EQ(v, V3(1, 2, 9));
}

TEST(Vector3, NormalizeAndLength) {
    using V3 = Vector3T<double, double>;
    V3 v(0, 3, 4);
    EXPECT_EQ(v.length(), 5.0);
    EXPECT_EQ(v.normalize(), 5.0);
    EXPECT_EQ(v, V3(0, 0.6, 0.8));
    V3 tiny(0, 0, 5e-8);
    EXPECT_EQ(tiny.normalize(), 0.0);
    EXPECT_EQ(tiny.z, 5e-8);
    // The difference is (1, 2, 2), whose squares sum to 9.
    EXPECT_EQ(V3(1, 2, 2).distance(V3(2, 4, 4)), 3.0);
    EXPECT_EQ(V3(1, 2, 2).distanceSquared(V3(2, 4, 4)), 9.0);

    S3 s(0, 0, 7);
    EXPECT_EQ(s.normalize(), 7);
    // Only zeros remain for a length of 7, whereas the 2-D form turns (0, 7) into (0, 1). The
    // vector of length 1 below keeps its value.
    EXPECT_EQ(s, S3(0, 0, 0));
    S3 unit(0, 0, 1);
    EXPECT_EQ(unit.normalize(), 1);
    EXPECT_EQ(unit, S3(0, 0, 1));
    S3 zero;
    // A zero vector has no direction; the call must report 0 without dividing by an integer zero.
    EXPECT_EQ(zero.normalize(), 0);
    // A wrapped negative squared length has no real root: the length is 0.
    EXPECT_EQ(S3(200, 0, 0).length(), 0);
}

TEST(Vector3, CrossAndPerpendicular) {
    using V3 = Vector3T<double, double>;
    // The product is right-handed, and swapping the operands flips its sign.
    EXPECT_EQ(V3::UnitX().cross(V3::UnitY()), V3::UnitZ());
    EXPECT_EQ(V3::UnitY().cross(V3::UnitX()), V3::NegativeUnitZ());
    EXPECT_EQ(V3(1, 2, 3).dot(V3(4, 5, 6)), 32.0);

    EXPECT_EQ(V3(1, 0, 0).prependicular(), V3(0, 0, 1));
    // The result has unit length even though the input has length 2.
    EXPECT_EQ(V3(0, 0, 2).prependicular(), V3(0, 1, 0));
    // Many vectors are perpendicular to this one, so only the right angle and the unit length are
    // checked, not a particular direction.
    V3 const v(0.3, -2, 5);
    V3 const p = v.prependicular();
    EXPECT_NEAR(p.dot(v), 0.0, 1e-12);
    EXPECT_NEAR(p.length(), 1.0, 1e-12);
}

TEST(Vector3, RadianBetween) {
    using V3 = Vector3T<double, double>;
    EXPECT_DOUBLE_EQ(V3(1, 0, 0).radianBetween(V3(0, 1, 0)), PI / 2);
    // The dot product is divided by both lengths, so the inputs need not be unit vectors.
    EXPECT_DOUBLE_EQ(V3(1, 0, 0).radianBetween(V3(2, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(V3(1, 0, 0).radianBetween(V3(-3, 0, 0)), PI);
    // A zero vector gives a cosine of 0 and so a right angle, not NaN.
    EXPECT_DOUBLE_EQ(V3(0, 0, 0).radianBetween(V3(1, 0, 0)), PI / 2);
    EXPECT_NEAR(V3(1, 1, 0).radianBetween(V3(1, 0, 0)), PI / 4, 1e-12);
    // A rounded cosine just above 1 is clamped instead of giving NaN.
    V3 const a(0.1, 0.2, 0.3);
    EXPECT_FALSE(std::isnan(a.radianBetween(a * 3.0)));

    using F3 = Vector3T<float, float>;
    EXPECT_FLOAT_EQ(F3(0, 0, 0).radianBetween(F3(1, 0, 0)), static_cast<float>(PI / 2));
}

TEST(Vector3, MakeUpDirection) {
    using V3 = Vector3T<double, double>;
    V3 out;
    // The line between the two points runs along (0, 1, -1). The result is the unit vector at
    // right angles to it that leans toward the given z axis, (0, 1, 1) / sqrt(2), and the call
    // returns its length.
    double const len = V3::MakeUpDirection(&out, V3(0, -10, 10), V3(0, 0, 0), V3::UnitZ());
    EXPECT_EQ(out, V3(0, 0.7071068, 0.7071068));
    EXPECT_NEAR(len, 1.0, 1e-12);
    EXPECT_NEAR(out.dot(V3(0, -10, 10)), 0.0, 1e-12);

    // Here the line is parallel to the given axis, so no such direction exists. The call returns 0
    // and overwrites the output with zeros, which the starting value (9, 9, 9) makes visible;
    // callers can test the return value.
    V3 parallel(9, 9, 9);
    EXPECT_EQ(V3::MakeUpDirection(&parallel, V3(0, 0, 10), V3(0, 0, 0), V3::UnitZ()), 0.0);
    EXPECT_EQ(parallel, V3::Zero());
}

TEST(VectorText, Forms) {
    // The separators differ by size: bare commas in 2-D, a comma and a space in 3-D, and a mix of
    // both in 4-D. Text is compared character by character, so evening them out would break these
    // expectations.
    EXPECT_EQ((Vector2T<double, double>(1.5, -2)).toString(), "(1.5,-2)");
    EXPECT_EQ((Vector3T<double, double>(1, 2, 3)).toString(), "(1, 2, 3)");
    EXPECT_EQ((Vector4T<float, float>(1, 2, 3, 4)).toString(), "(1,2, 3, 4)");
    // Components print with the stream's default of six significant digits, so text does not
    // restore the exact value.
    EXPECT_EQ((Vector2T<double, double>(0.1234567, 1e20)).toString(), "(0.123457,1e+20)");
    // char components are written as characters, not as numbers: 65 is A.
    EXPECT_EQ((Vector2T<char, float>(65, 66)).toString(), "(A,B)");
    EXPECT_EQ((Vector3T<short, float>(-5, 0, 300)).toString(), "(-5, 0, 300)");
    std::ostringstream os;
    os << Vector3T<float, float>(0.5f, 0, -1) << "|" << Vector2T<short, float>(1, 2);
    EXPECT_EQ(os.str(), "(0.5, 0, -1)|(1,2)");
}

TEST(VectorConversion, ComponentsConvertByValue) {
    // Names ending in f convert to float components, the others to double. The sign of a char has
    // to survive, so -128 becomes -128.0f.
    auto const f = ToVector3f(C3(-128, 0, 127));
    static_assert(std::is_same_v<decltype(f), F3 const>);
    EXPECT_EQ(f, F3(-128.0f, 0.0f, 127.0f));
    auto const d = ToVector2(S2(-32768, 5));
    EXPECT_EQ(d, D2(-32768.0, 5.0));
    EXPECT_EQ(ToVector4(F4(0.5f, 1, 2, 3)), D4(0.5, 1, 2, 3));
    // Narrowing 0.1 from double gives the nearest float, which is what the literal 0.1f is too.
    EXPECT_EQ(ToVector2f(D2(0.1, 2)).x, 0.1f);
    EXPECT_EQ(ToVector3(S3(1, 2, 3)), D3(1, 2, 3));
    EXPECT_EQ(ToVector4f(C4(-1, 2, 3, 4)), F4(-1, 2, 3, 4));
}

TEST(VectorLayout, ArraysArePackedScalars) {
    // Without padding or hidden members, n vectors take exactly n times their component count in
    // scalars.
    static_assert(sizeof(Vector3T<char, float>) == 3);
    static_assert(sizeof(Vector2T<short, float>) == 4);
    static_assert(sizeof(Vector4T<float, float>) == 16);
    static_assert(std::is_standard_layout_v<Vector3T<char, float>>);
    static_assert(std::is_trivially_copyable_v<Vector4T<double, double>>);
    // A tile reader copies 3n bytes straight into n vectors.
    signed char const bytes[6] = {1, -2, 3, -128, 0, 127};
    Vector3T<char, float> v[2];
    // Two vectors of three bytes fill exactly from the six bytes. The copy is allowed only while
    // the type stays trivially copyable, so a user-written copy constructor or a virtual method
    // would break it.
    std::memcpy(v, bytes, sizeof bytes);
    EXPECT_EQ(v[0], (Vector3T<char, float>(1, -2, 3)));
    EXPECT_EQ(v[1], (Vector3T<char, float>(-128, 0, 127)));
}

}  // namespace
