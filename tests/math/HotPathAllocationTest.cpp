// Picking, culling and label collision run the intersection tests for every
// object of every frame, so none of them may allocate. The executable
// links the counting allocator of the test support.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

#include "support/AllocationCounter.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/Triangle2T.h"

namespace {

using namespace varmo::math::algebra;
using namespace varmo::math::intersection;
using namespace varmo::math::primitive;

// Guards the zero counts expected below: if the counter missed allocations, those tests would pass
// without proving anything. Growing an empty vector to 64 elements has to allocate.
TEST(HotPathAllocation, CounterSeesAllocations) {
    std::vector<int> v;
    EXPECT_GE(varmo::test::AllocationsOf([&] { v.resize(64); }), 1u);
}

template <class T>
void expectRayTestsAllocateNothing() {
    using X = IntersectionT<T, T>;
    using V3 = Vector3T<T, T>;
    // The ray reaches x = 0 at about y = 0.55, z = 0.6. That is inside the unit box's face and the
    // unit sphere, but outside the triangle used below, since 0.55 + 0.6 exceeds 1, so hits and
    // misses are both measured.
    RayT<T, T> ray(V3(-5, 0.5, 0.5), V3(1, 0.01, 0.02));
    ray.updateRayProperties();
    AxisAlignedBoxT<T, T> const box(0, 0, 0, 1, 1, 1);
    OrientedBoxT<T, T> const oriented;
    T t = 0;
    int hits = 0;
    // Only work inside the lambda is counted. The ray and boxes are built beforehand, while the
    // plane, sphere and vertex temporaries are included.
    EXPECT_EQ(varmo::test::AllocationsOf([&] {
                  for (int i = 0; i < 100; ++i) {
                      hits += X::Intersect(&t, ray, box, T(0), X::ClippingFar);
                      hits += X::Intersect(&t, ray, box);
                      hits += X::Intersect(&t, ray, oriented);
                      hits += X::Intersect(&t, ray, PlaneT<T, T>::ZUpPlane());
                      hits += X::Intersect(&t, ray, SphereT<T, T>(V3(0, 0, 0), 1));
                      hits += X::Intersect(&t, ray, V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
                      hits += X::Intersect(&t, ray, V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1), true, true);
                  }
              }),
              0u);
    // A total above zero shows that at least one call reported a hit; it does not check each
    // overload separately.
    EXPECT_GT(hits, 0);
}

template <class T>
void expectFrustumTestsAllocateNothing() {
    using X = IntersectionT<T, T>;
    using V3 = Vector3T<T, T>;
    FrustumT<T, T> frustum;
    frustum.makeFrustumPlane(Matrix4T<T, T>::Identity());
    AxisAlignedBoxT<T, T> const box(0, 0, 0, 1, 1, 1);
    std::array<V3, 8> corners;
    // All eight corners coincide, a box shrunk to one point inside the clip cube. The std::array
    // keeps them off the heap.
    corners.fill(V3(0.5, 0.5, 0.5));
    int visible = 0;
    EXPECT_EQ(varmo::test::AllocationsOf([&] {
                  for (int i = 0; i < 100; ++i) {
                      visible += X::Intersect(frustum, box);
                      // The sphere moves out along x: at i = 0 it is centred in the cube, and from
                      // i = 3 its nearest point, x = 2, is beyond the right plane at x = 1.
                      // Accepted and rejected spheres are therefore both covered.
                      visible += X::Intersect(frustum, SphereT<T, T>(V3(T(i), 0, 0), 1));
                      visible += X::Intersect(frustum, OrientedBoxT<T, T>());
                      visible += X::Intersect(frustum, corners);
                  }
              }),
              0u);
    EXPECT_GT(visible, 0);
}

TEST(HotPathAllocation, FrustumTestsAllocateNothing) {
    // Each scalar type instantiates its own code, so a result for double says nothing about float.
    expectFrustumTestsAllocateNothing<double>();
    expectFrustumTestsAllocateNothing<float>();
}

TEST(HotPathAllocation, RayTestsAllocateNothing) {
    expectRayTestsAllocateNothing<double>();
    expectRayTestsAllocateNothing<float>();
}

TEST(HotPathAllocation, TriangleContainmentAllocatesNothing) {
    using V2 = Vector2T<double, double>;
    Triangle2T<double, double> const tri(V2(0, 0), V2(1, 0), V2(0, 1));
    int inside = 0;
    EXPECT_EQ(varmo::test::AllocationsOf([&] {
                  for (int i = 0; i < 100; ++i) {
                      // At y = 0.25 the slanted edge x + y = 1 is crossed at x = 0.75, so the loop
                      // tests points on both sides of it.
                      inside += tri.contain(V2(i * 0.01, 0.25));
                  }
              }),
              0u);
    EXPECT_GT(inside, 0);
}

}  // namespace
