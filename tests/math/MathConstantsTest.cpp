/*
 * Compares the library's constants with values from the standard math functions or with literals,
 * without any tolerance, so that a mistyped digit in a constant shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/CoordsConstants.h"

namespace {

using namespace varmo::math;

TEST(MathConstants, ScalarValuesAreTheNearestToTheirMathematicalValue) {
    struct Case {
        char const* name;
        double value;
        double expected;
    } const doubles[] = {
        {"PI", PI, std::acos(-1.0)},
        {"PI_OVER_2", PI_OVER_2, std::acos(-1.0) / 2},
        {"PI_OVER_4", PI_OVER_4, std::atan(1.0)},
        {"Log2", Log2, std::log(2.0)},
        {"EPSILON", EPSILON, 1e-7},
        {"Root_2", Root_2, std::sqrt(2.0)},
        {"Root_3", Root_3, std::sqrt(3.0)},
        {"Root_5", Root_5, std::sqrt(5.0)},
        {"EARTH_RADIUS", coords::EARTH_RADIUS, 6378137.0},
        {"INVERSE_EARTH_RADIUS", coords::INVERSE_EARTH_RADIUS, 1.567855942887398e-07},
    };
    // EXPECT_EQ on doubles is exact, so a constant one rounding step away from its reference
    // already fails; shortening the digits of a constant is enough to break this.
    for (auto const& c : doubles) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
    EXPECT_EQ(Root_2f, std::sqrt(2.0f));
    EXPECT_EQ(Root_3f, std::sqrt(3.0f));
    EXPECT_EQ(Root_5f, std::sqrt(5.0f));
    EXPECT_EQ(IEEE_1_0, 1.0f);
    EXPECT_EQ(IEEE_255_0, 255.0f);
}

TEST(MathConstants, DegreeConversionsAreExactAtHalfTurn) {
    // A product of rounded factors need not be exact in general, so these two equalities pin down
    // the chosen values.
    EXPECT_EQ(DegToRad * 180.0, PI);
    EXPECT_EQ(RadToDeg * PI, 180.0);
    EXPECT_EQ(DegToRad, PI / 180.0);
    EXPECT_EQ(RadToDeg, 180.0 / PI);
}

}  // namespace
