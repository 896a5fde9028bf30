/*
 * Checks a cone and a cylinder primitive in float and double through one typed fixture, so each
 * expectation has to hold for both shapes. Solids are built from three sizes, with or without a
 * position and an orientation, then read back through text, equality, order and hash. Assertions
 * after the tests are settled at compile time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <type_traits>

#include "math/MathTypes.h"
#include "varmo/math/primitive/ConeT.h"
#include "varmo/math/primitive/CylinderT.h"

namespace {

using namespace varmo::math::algebra;
using namespace varmo::math::primitive;

// Cones and cylinders behave alike; each test runs on both.
template <class S>
class Solids : public ::testing::Test {
public:
    using Solid = S;
    using T = decltype(S().dimension1);
    using V3 = Vector3T<T, T>;
    using Q = QuaternionT<T, T>;
};
using SolidTypes = ::testing::Types<ConeT<double, double>, ConeT<float, float>, CylinderT<double, double>,
                                    CylinderT<float, float>>;
TYPED_TEST_SUITE(Solids, SolidTypes);

TYPED_TEST(Solids, DefaultsAndText) {
    using Solid = typename TestFixture::Solid;
    using V3 = typename TestFixture::V3;
    using Q = typename TestFixture::Q;
    Solid const s;
    // The text gives the three sizes, then the position, then the quaternion with its scalar part
    // last, so identity reads (0,0,0,1).
    EXPECT_EQ(s.toString(), "(1,1,1(0, 0, 0)(0,0,0,1))");
    std::ostringstream os;
    os << s;
    EXPECT_EQ(os.str(), s.toString());

    Solid const sized(2, 3, 4);
    EXPECT_EQ(sized.position, V3(0, 0, 0));
    EXPECT_EQ(sized.orientation, Q::Identity());
    Solid const placed(2, 3, 4, V3(1, 2, 3), Q(0, 0, 1, 0));
    EXPECT_EQ(placed.toString(), "(2,3,4(1, 2, 3)(0,0,1,0))");
    Solid copy;
    copy = placed;
    EXPECT_EQ(copy, placed);
}

TYPED_TEST(Solids, ComparisonAndOrder) {
    using T = typename TestFixture::T;
    using Solid = typename TestFixture::Solid;
    using V3 = typename TestFixture::V3;
    using Q = typename TestFixture::Q;
    Solid const s(1, 1, 1);
    // Position and orientation within 1e-7, the sizes exactly.
    EXPECT_EQ(s, Solid(1, 1, 1, V3(5e-8, 0, 0), Q::Identity()));
    // In float, 1 - 5e-8 rounds to about 1 - 6e-8, still inside the tolerance.
    EXPECT_EQ(s, Solid(1, 1, 1, V3(0, 0, 0), Q(0, 0, 0, 1 - 5e-8)));
    // One step of nextafter in T is the smallest change a size can have, so a tolerance on sizes
    // would fail here.
    EXPECT_NE(s, Solid(1, 1, std::nextafter(T(1), T(2))));
    EXPECT_NE(s, Solid(1, 1, 1, V3(0, 0, 1e-3), Q::Identity()));
    T const nan = std::numeric_limits<T>::quiet_NaN();
    Solid const broken(1, 1, 1, V3(nan, 0, 0), Q::Identity());
    EXPECT_NE(broken, broken);
    // These two solids are unequal yet share a hash, so equal hashes must not be read as equal
    // solids.
    EXPECT_EQ(s.getHashCode(), Solid(2, 2, 2).getHashCode());

    // ((d1 + d2) + d3) + distance of the position from the origin.
    Solid const raised(1, 1, 1, V3(0, 0, 2), Q::Identity());
    // 3 + 0 against 3 + 2.
    EXPECT_TRUE(s < raised);
    EXPECT_FALSE(raised < s);
    EXPECT_FALSE(Solid(5, 0, 0) < raised);                                     // 5 against 5
    EXPECT_TRUE(Solid(1, 1, 1, V3(3, 4, 0), Q::Identity()) < Solid(4, 4, 1));  // 8 against 9
}

// A cone is no cylinder: neither converts to nor compares with the other.
static_assert(!std::is_convertible_v<ConeT<double, double>, CylinderT<double, double>>);
// Convertibility covers the implicit route only; constructibility closes the explicit one too.
static_assert(!std::is_constructible_v<CylinderT<double, double>, ConeT<double, double>>);

}  // namespace
