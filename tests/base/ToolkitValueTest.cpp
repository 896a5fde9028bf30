#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "varmo/base/toolkit/MarginT.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace {

using namespace varmo::base::toolkit;
using D2 = varmo::math::algebra::Vector2T<double, double>;
using F2 = varmo::math::algebra::Vector2T<float, float>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMaxF = std::numeric_limits<float>::max();
constexpr float kLowF = std::numeric_limits<float>::lowest();

std::uint32_t bitsOf(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(ToolkitValue, DefaultsAreUnitRectangleAndVerticalOneMargin) {
    RectangleT<int> const ri;
    EXPECT_EQ(ri, RectangleT<int>(0, 0, 1, 1));
    EXPECT_NE(ri, RectangleT<int>::Zero());

    RectangleT<float> const rf;
    EXPECT_EQ(rf, RectangleT<float>(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_NE(rf, RectangleT<float>::Zero());

    MarginT<int> const mi;
    EXPECT_EQ(mi.left, 0);
    EXPECT_EQ(mi.right, 0);
    EXPECT_EQ(mi.top, 1);
    EXPECT_EQ(mi.bottom, 1);
    EXPECT_NE(mi, MarginT<int>::Zero());
    EXPECT_EQ(MarginT<float>(), MarginT<float>(0.0f, 0.0f, 1.0f, 1.0f));

    // Fields are left, right, top, bottom in that order.
    MarginT<int> const m(1, 2, 3, 4);
    EXPECT_EQ(m.left, 1);
    EXPECT_EQ(m.right, 2);
    EXPECT_EQ(m.top, 3);
    EXPECT_EQ(m.bottom, 4);
    EXPECT_EQ(MarginT<int>(3), MarginT<int>(3, 3, 3, 3));
    EXPECT_EQ(MarginT<float>(2.5f), MarginT<float>(2.5f, 2.5f, 2.5f, 2.5f));

    EXPECT_EQ(SizeT<unsigned int>(), SizeT<unsigned int>::Zero());
    EXPECT_EQ(PointT<int>(), PointT<int>::Zero());
    EXPECT_EQ(PointT<float>(), PointT<float>::Zero());
}

TEST(ToolkitValue, NamedConstants) {
    EXPECT_EQ(SizeT<unsigned int>::Smallest(), SizeT<unsigned int>(0u, 0u));
    EXPECT_EQ(SizeT<unsigned int>::Largest(), SizeT<unsigned int>(4294967295u, 4294967295u));

    // Smallest of the float types is the most negative finite value.
    EXPECT_EQ(bitsOf(SizeT<float>::Smallest().width), 0xFF7FFFFFu);
    EXPECT_EQ(bitsOf(SizeT<float>::Smallest().height), 0xFF7FFFFFu);
    EXPECT_EQ(bitsOf(SizeT<float>::Largest().width), 0x7F7FFFFFu);
    EXPECT_EQ(bitsOf(SizeT<float>::Largest().height), 0x7F7FFFFFu);
    EXPECT_EQ(SizeT<float>::Zero(), SizeT<float>(0.0f, 0.0f));

    EXPECT_EQ(PointT<int>::Smallest(),
              PointT<int>(std::numeric_limits<int>::min(), std::numeric_limits<int>::min()));
    EXPECT_EQ(PointT<int>::Largest(), PointT<int>(2147483647, 2147483647));
    EXPECT_EQ(PointT<float>::Smallest(), PointT<float>(kLowF, kLowF));
    EXPECT_EQ(PointT<float>::Largest(), PointT<float>(kMaxF, kMaxF));

    EXPECT_EQ(RectangleT<int>::Zero(), RectangleT<int>(0, 0, 0, 0));
    EXPECT_EQ(MarginT<float>::Zero(), MarginT<float>(0.0f, 0.0f, 0.0f, 0.0f));

    // One shared value behind each accessor.
    EXPECT_EQ(&SizeT<float>::Largest(), &SizeT<float>::Largest());
    EXPECT_EQ(&RectangleT<float>::Zero(), &RectangleT<float>::_Zero);
}

TEST(ToolkitValue, SizeConstructorsConvertPerArgumentType) {
    // Reals truncate toward zero into the unsigned size.
    EXPECT_EQ(SizeT<unsigned int>(2.9f, 7.99f), SizeT<unsigned int>(2u, 7u));
    EXPECT_EQ(SizeT<unsigned int>(2.9, 7.99), SizeT<unsigned int>(2u, 7u));
    // A negative int keeps its bits.
    EXPECT_EQ(SizeT<unsigned int>(-1, 5), SizeT<unsigned int>(4294967295u, 5u));

    // Into float: ints and unsigned round to the nearest float, doubles too.
    SizeT<float> const fromInt(16777217, 3);
    EXPECT_EQ(fromInt.width, 16777216.0f);
    SizeT<float> const fromUnsigned(4294967295u, 1u);
    EXPECT_EQ(fromUnsigned.width, 4294967296.0f);
    SizeT<float> const fromDouble(0.1, 1e40);
    EXPECT_EQ(fromDouble.width, 0.1f);
    EXPECT_TRUE(std::isinf(fromDouble.height));
}

TEST(ToolkitValue, FloatRectanglesAndMarginsCompareBitForBit) {
    // Rectangles and margins: +0.0 and -0.0 differ, one NaN pattern equals itself.
    EXPECT_NE(RectangleT<float>(0.0f, 0, 1, 1), RectangleT<float>(-0.0f, 0, 1, 1));
    EXPECT_NE(RectangleT<float>(0, 0, 1, 0.0f), RectangleT<float>(0, 0, 1, -0.0f));
    EXPECT_EQ(RectangleT<float>(kNaN, 0, 1, 1), RectangleT<float>(kNaN, 0, 1, 1));
    EXPECT_NE(MarginT<float>(0.0f, 0, 0, 0), MarginT<float>(-0.0f, 0, 0, 0));
    EXPECT_EQ(MarginT<float>(0, 0, 0, kNaN), MarginT<float>(0, 0, 0, kNaN));

    // Points and sizes use ordinary float comparison.
    EXPECT_EQ(PointT<float>(0.0f, 1.0f), PointT<float>(-0.0f, 1.0f));
    EXPECT_EQ(SizeT<float>(0.0f, 0.0f), SizeT<float>(-0.0f, -0.0f));
    EXPECT_NE(PointT<float>(kNaN, 0.0f), PointT<float>(kNaN, 0.0f));
    EXPECT_NE(SizeT<float>(kNaN, 0.0f), SizeT<float>(kNaN, 0.0f));
}

TEST(ToolkitValue, Arithmetic) {
    EXPECT_EQ(PointT<int>(1, 2) + 3, PointT<int>(4, 5));
    EXPECT_EQ(PointT<int>(1, 2) - 3, PointT<int>(-2, -1));
    EXPECT_EQ(PointT<int>(1, 2) + PointT<int>(10, 20), PointT<int>(11, 22));
    EXPECT_EQ(PointT<float>(1.5f, 2.0f) - PointT<float>(0.5f, 4.0f), PointT<float>(1.0f, -2.0f));
    PointT<float> p(1.0f, 1.0f);
    p += 0.5f;
    p -= PointT<float>(1.0f, 0.0f);
    EXPECT_EQ(p, PointT<float>(0.5f, 1.5f));

    // Unsigned sizes work modulo 2^32.
    EXPECT_EQ(SizeT<unsigned int>(0u, 5u) - SizeT<unsigned int>(1u, 2u),
              SizeT<unsigned int>(4294967295u, 3u));
    SizeT<unsigned int> s(4294967295u, 1u);
    s += SizeT<unsigned int>(2u, 2u);
    EXPECT_EQ(s, SizeT<unsigned int>(1u, 3u));
    EXPECT_EQ(SizeT<float>(1.5f, 2.0f) + SizeT<float>(0.5f, 0.5f), SizeT<float>(2.0f, 2.5f));
}

TEST(ToolkitValue, RectangleQueries) {
    EXPECT_DOUBLE_EQ(RectangleT<int>(0, 0, 3, 4).getDiagonalLength(), 5.0);
    EXPECT_DOUBLE_EQ(RectangleT<float>(7, 7, 6, 8).getDiagonalLength(), 10.0);
    EXPECT_EQ(RectangleT<int>(1, 1, 3, 3).getCenterPoint(), PointT<float>(2.5f, 2.5f));
    EXPECT_EQ(RectangleT<float>(-1, 2, 3, 5).getCenterPoint(), PointT<float>(0.5f, 4.5f));
    EXPECT_EQ(RectangleT<int>(0, 0, 3, 9).getMaxSideLength(), 9);
    EXPECT_EQ(RectangleT<float>(0, 0, 3.5f, 1).getMaxSideLength(), 3.5f);
}

TEST(ToolkitValue, ContainmentIsStrictOnEveryEdge) {
    struct Case {
        int x, y;
        bool inside;
    };
    // The integer rectangle (0, 0, 10, 10).
    Case const cases[] = {
        {5, 5, true},   {9, 9, true},    {1, 1, true},                    // interior
        {0, 5, false},  {10, 5, false},  {5, 0, false},  {5, 10, false},  // each edge
        {0, 0, false},  {10, 10, false}, {0, 10, false}, {10, 0, false},  // corners
        {-1, 5, false}, {11, 5, false},  {5, -1, false}, {5, 11, false},
    };
    RectangleT<int> const ri(0, 0, 10, 10);
    RectangleT<float> const rf(0, 0, 10, 10);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(ri.containPoint(PointT<int>(c.x, c.y)), c.inside);
        EXPECT_EQ(ri.containPoint(D2(c.x, c.y)), c.inside);
        EXPECT_EQ(ri.containPoint(F2(float(c.x), float(c.y))), c.inside);
        EXPECT_EQ(rf.containPoint(PointT<float>(float(c.x), float(c.y))), c.inside);
        EXPECT_EQ(rf.containPoint(D2(c.x, c.y)), c.inside);
        EXPECT_EQ(rf.containPoint(F2(float(c.x), float(c.y))), c.inside);
    }

    // Just inside the edges through the real-valued overloads.
    EXPECT_TRUE(ri.containPoint(D2(0.001, 9.999)));
    EXPECT_FALSE(ri.containPoint(D2(-0.001, 5)));

    // An empty rectangle contains nothing; NaN is outside.
    EXPECT_FALSE(RectangleT<int>(0, 0, 0, 10).containPoint(PointT<int>(0, 5)));
    EXPECT_FALSE(RectangleT<float>(0, 0, 10, 0).containPoint(D2(5, 0)));
    EXPECT_FALSE(rf.containPoint(PointT<float>(kNaN, 5)));
    EXPECT_FALSE(rf.containPoint(D2(5, std::nan(""))));
}

TEST(ToolkitValue, ContainmentFormsFarBoundsInTheRectangleType) {
    // 2^24 + 1 rounds to 2^24 in float, so the right bound collapses onto the
    // left one before it is widened: nothing lies inside.
    RectangleT<float> const wide(16777216.0f, 0.0f, 1.0f, 10.0f);
    EXPECT_FALSE(wide.containPoint(D2(16777216.5, 5.0)));

    // An integer bound converted to float rounds the same way.
    RectangleT<int> const ri(16777216, 0, 3, 10);
    EXPECT_TRUE(ri.containPoint(D2(16777217.0, 5.0)));
    EXPECT_FALSE(ri.containPoint(F2(16777217.0f, 5.0f)));  // 16777216 in float: on the left edge
    EXPECT_TRUE(ri.containPoint(F2(16777218.0f, 5.0f)));
}

TEST(ToolkitValue, ConversionsToVectors) {
    EXPECT_EQ(ToVector2(PointT<int>(-3, 2147483647)), D2(-3.0, 2147483647.0));
    EXPECT_EQ(ToVector2(SizeT<unsigned int>(4294967295u, 7u)), D2(4294967295.0, 7.0));
    EXPECT_EQ(ToVector2(PointT<float>(0.1f, 2.0f)).x, double(0.1f));
    EXPECT_EQ(ToVector2(SizeT<float>(0.25f, 3.0f)), D2(0.25, 3.0));

    F2 const fi = ToVector2f(PointT<int>(16777217, -1));
    EXPECT_EQ(fi.x, 16777216.0f);
    EXPECT_EQ(fi.y, -1.0f);
    F2 const fu = ToVector2f(SizeT<unsigned int>(4294967295u, 2u));
    EXPECT_EQ(fu.x, 4294967296.0f);
    F2 const ff = ToVector2f(PointT<float>(0.1f, -0.0f));
    EXPECT_EQ(bitsOf(ff.x), bitsOf(0.1f));
    EXPECT_EQ(bitsOf(ff.y), bitsOf(-0.0f));
    EXPECT_EQ(ToVector2f(SizeT<float>(1.5f, 2.5f)).y, 2.5f);
}

}  // namespace
