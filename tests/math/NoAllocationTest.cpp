// The per-frame paths of the animation types must not allocate. This file
// replaces the global allocation functions of the test executable to count
// allocations made by the calling thread.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "varmo/math/interpolation/InterpolatorT.h"
#include "varmo/math/interpolation/RoundJointSpline2T.h"

namespace {
thread_local std::size_t tAllocations = 0;

// Out of line, so the compiler does not see free() paired with a pointer
// that came from operator new once delete is inlined into a caller.
[[gnu::noinline]] void releaseBlock(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
    ++tAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { releaseBlock(p); }
void operator delete(void* p, std::size_t) noexcept { releaseBlock(p); }

namespace {

using namespace varmo::math;
using namespace varmo::math::interpolation;

template <class F>
std::size_t allocationsOf(F&& f) {
    std::size_t const before = tAllocations;
    f();
    return tAllocations - before;
}

TEST(NoAllocation, CounterSeesAllocations) {
    std::vector<int> v;
    EXPECT_GE(allocationsOf([&] { v.resize(64); }), 1u);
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
    EXPECT_EQ(allocationsOf([&] {
                  for (int t = 0; t <= 600; t += 16) {
                      scalar.interpolate(t);
                      scale.interpolate(float(t));
                  }
              }),
              0u);
}

TEST(NoAllocation, RoundJointLocationAllocatesNothing) {
    RoundJointSpline2T<double, double> path;
    path.build(std::vector<algebra::Vector2T<double, double>>{{0, 0}, {10, 0}, {10, 10}, {30, 15}}, 3.0, 0.0f);
    EXPECT_EQ(allocationsOf([&] {
                  for (int frame = 0; frame <= 120; ++frame) {
                      path.getLocation(frame / 120.0);
                  }
              }),
              0u);
}

}  // namespace
