// The per-frame paths of the animation types must not allocate. The executable
// links the counting allocator of the test support.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "support/AllocationCounter.h"
#include "varmo/math/interpolation/InterpolatorT.h"
#include "varmo/math/interpolation/RoundJointSpline2T.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::interpolation;

// Gives the zero counts below their meaning: if the counter were not hooked in, they would pass
// without proving anything. Growing an empty vector to 64 elements has to allocate.
TEST(NoAllocation, CounterSeesAllocations) {
    std::vector<int> v;
    EXPECT_GE(varmo::test::AllocationsOf([&] { v.resize(64); }), 1u);
    EXPECT_EQ(v.size(), 64u);
}

TEST(NoAllocation, InterpolateAllocatesNothing) {
    InterpolatorT<double, double> scalar;
    InterpolatorT<float, algebra::Vector3T<float, float>> scale;
    scalar.setDuration(500);
    scalar.setEndValue(10);
    scalar.setMethod(InterpolationMethod::SignInOut);
    scale.setDuration(500);
    scale.setEndValue({2, 2, 2});
    scale.setMethod(InterpolationMethod::CubicOut);
    // Setup stays outside the lambda, so only interpolate is counted. t ends at 592, past the
    // duration of 500, which covers calls after the end as well.
    EXPECT_EQ(varmo::test::AllocationsOf([&] {
                  for (int t = 0; t <= 600; t += 16) {
                      scalar.interpolate(t);
                      scale.interpolate(float(t));
                  }
              }),
              0u);
}

TEST(NoAllocation, RoundJointLocationAllocatesNothing) {
    RoundJointSpline2T<double, double> path;
    // The point vector and build may allocate, so they run before counting starts. The frames then
    // cover 0 to 1 with both ends included.
    path.build(std::vector<algebra::Vector2T<double, double>>{{0, 0}, {10, 0}, {10, 10}, {30, 15}}, 3.0, 0.0f);
    EXPECT_EQ(varmo::test::AllocationsOf([&] {
                  for (int frame = 0; frame <= 120; ++frame) {
                      path.getLocation(frame / 120.0);
                  }
              }),
              0u);
}

}  // namespace
