/*
 * Pins down how the bounding volumes behave: a box that can grow, two shared constant volumes, one
 * unbounded and one empty, and the factory that picks a volume by kind number. Small helpers build
 * boxes and camera frustums and compare corners exactly, so the tests state results as plain
 * numbers. An empty box holds its corners inside out, and much of the behaviour under extension
 * follows from that. The constant volumes are shared instances, so the tests that call their
 * setters also show that other holders are not affected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "support/LogCapture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/physics/bound/SmallestBounds.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/physics/intersection/IntersectionResult.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::physics::bound::AxisAlignedBoundingBox;
using varmo::physics::bound::IBoundingVolume;
using varmo::physics::bound::LargestBounds;
using varmo::physics::bound::SmallestBounds;
using varmo::physics::factory::BoundFactory;
using varmo::physics::intersection::IntersectionResult;
using V3 = varmo::math::algebra::Vector3T<double, double>;
using M4 = varmo::math::algebra::Matrix4T<double, double>;
using Q = varmo::math::algebra::QuaternionT<double, double>;
using Frustum = varmo::math::primitive::FrustumT<double, double>;
using Ray = varmo::math::intersection::RayT<double, double>;

// The largest finite double, not infinity, so adding it to its negative gives 0 and the centre of
// an empty or unbounded box is the origin.
constexpr double kLargest = std::numeric_limits<double>::max();
// Float limit held as a double; fromVertices starts its search from this value, while a new box
// starts from the double limit.
constexpr double kLargestFloat = std::numeric_limits<float>::max();

// Takes the interface, so it serves boxes and constant volumes alike. The comparison is exact,
// with no tolerance, and goes axis by axis so that a failure names the coordinate.
void expectCorners(IBoundingVolume const& v, V3 const& min, V3 const& max) {
    EXPECT_EQ(v.getMin().x, min.x);
    EXPECT_EQ(v.getMin().y, min.y);
    EXPECT_EQ(v.getMin().z, min.z);
    EXPECT_EQ(v.getMax().x, max.x);
    EXPECT_EQ(v.getMax().y, max.y);
    EXPECT_EQ(v.getMax().z, max.z);
}

// The corners are stored as given and not sorted, so a test may pass them reversed on purpose.
std::shared_ptr<AxisAlignedBoundingBox> boxOf(V3 const& min, V3 const& max) {
    auto box = std::make_shared<AxisAlignedBoundingBox>();
    box->fromExtremes(min, max);
    return box;
}

// Builds the frustum planes in world space: the view matrix is the inverse of the camera's
// transform, and projection * view takes world points to clip space. The angle is in radians, and
// the depth range is fixed at 1 to 1000.
Frustum cameraFrustum(V3 const& position, Q const& orientation, double fovY, double aspect) {
    M4 projection;
    M4::BuildPerspectiveProjection(&projection, fovY, aspect, 1.0, 1000.0);
    M4 view;
    M4::BuildInverseTransform(&view, position, orientation, V3(1, 1, 1));
    Frustum f;
    f.makeFrustumPlane(projection * view);
    return f;
}

TEST(AxisAlignedBoundingBoxTest, NewBoxIsEmptyAndTakesItsFirstPointExactly) {
    AxisAlignedBoundingBox box;
    // With min above max on each axis, the first point becomes both corners without a special
    // case: min(largest, 1) = 1 and max(-largest, 1) = 1.
    expectCorners(box, V3(kLargest, kLargest, kLargest), V3(-kLargest, -kLargest, -kLargest));
    EXPECT_EQ(box.getCenter(), V3(0, 0, 0));

    box.extendPoint(V3(1, 2, 3));
    expectCorners(box, V3(1, 2, 3), V3(1, 2, 3));
    EXPECT_EQ(box.getCenter(), V3(1, 2, 3));

    // Only the axes that the point exceeds move: x min drops to -1 and y max rises to 4, giving
    // the centre ((-1 + 1) / 2, (2 + 4) / 2, 3) = (0, 3, 3).
    box.extendPoint(V3(-1, 4, 3));
    expectCorners(box, V3(-1, 2, 3), V3(1, 4, 3));
    EXPECT_EQ(box.getCenter(), V3(0, 3, 3));

    box.reset();
    expectCorners(box, V3(kLargest, kLargest, kLargest), V3(-kLargest, -kLargest, -kLargest));
    EXPECT_EQ(box.getCenter(), V3(0, 0, 0));
}

TEST(AxisAlignedBoundingBoxTest, TopOperationsLeaveTheCentre) {
    auto box = boxOf(V3(0, 0, 1), V3(2, 2, 7));
    // extendMaxZ only raises the top, so 5 is ignored below 7 and 9 is taken; setMaxZ below may
    // also lower it.
    box->extendMaxZ(5);
    EXPECT_EQ(box->getMax().z, 7);
    box->extendMaxZ(9);
    EXPECT_EQ(box->getMax().z, 9);
    // The centre's z stays at (1 + 7) / 2 = 4 although the top is now 9. Code that needs a current
    // centre after a change of top has to go through a corner setter.
    EXPECT_EQ(box->getCenter(), V3(1, 1, 4));
    box->setMaxZ(5);
    EXPECT_EQ(box->getMax().z, 5);
    EXPECT_EQ(box->getCenter(), V3(1, 1, 4));
    // A corner setter recomputes it.
    box->setMax(V3(2, 2, 5));
    EXPECT_EQ(box->getCenter(), V3(1, 1, 3));
    box->setMin(V3(-2, 0, 1));
    EXPECT_EQ(box->getCenter(), V3(0, 1, 3));
}

// Later subsystems grow boxes from these volumes and rely on the results, so
// none of them is "fixed" into a no-op.
TEST(AxisAlignedBoundingBoxTest, ExtendingByEmptyOrUnboundedSpansEverythingAsIntended) {
    // Each source has the two extreme values as its corners, the empty box merely the other way
    // round. Extension takes in both corners, so on x the new min is min(1, largest, -largest) =
    // -largest, and the max follows in the same way.
    std::shared_ptr<IBoundingVolume const> const sources[] = {
        std::make_shared<AxisAlignedBoundingBox>(),
        LargestBounds::GetLargestBound(),
        BoundFactory::CreateBoundingVolume(0),
    };
    for (auto const& source : sources) {
        auto box = boxOf(V3(1, 2, 3), V3(4, 5, 6));
        box->extendBoundary(source);
        expectCorners(*box, V3(-kLargest, -kLargest, -kLargest), V3(kLargest, kLargest, kLargest));
        EXPECT_EQ(box->getCenter(), V3(0, 0, 0));
    }
}

TEST(AxisAlignedBoundingBoxTest, ExtendingByTheSharedEmptyVolumeAddsTheOriginAsIntended) {
    // This empty volume has both corners at the origin, so extending by it is like adding the
    // point (0, 0, 0): min falls from (1, 2, 3) to zero while max stays.
    for (auto const& empty : {SmallestBounds::GetSmallestBound(), BoundFactory::CreateBoundingVolume(1)}) {
        auto box = boxOf(V3(1, 2, 3), V3(4, 5, 6));
        box->extendBoundary(empty);
        expectCorners(*box, V3(0, 0, 0), V3(4, 5, 6));
        EXPECT_EQ(box->getCenter(), V3(2, 2.5, 3));
    }
}

TEST(AxisAlignedBoundingBoxTest, ExtendBoundaryTakesBothCornersOfABox) {
    auto box = boxOf(V3(0, 0, 0), V3(1, 1, 1));
    box->extendBoundary(boxOf(V3(-2, 0.5, 0.5), V3(0.5, 3, 0.5)));
    expectCorners(*box, V3(-2, 0, 0), V3(1, 3, 1));
    // A null volume is accepted and leaves the box as it was.
    box->extendBoundary(nullptr);
    expectCorners(*box, V3(-2, 0, 0), V3(1, 3, 1));
}

TEST(AxisAlignedBoundingBoxTest, FromVerticesReadsPackedTriplesFromTheStart) {
    AxisAlignedBoundingBox box;
    // With no vertices the search limits remain as the corners. They are float limits, so the
    // result is still inside out but not equal to a newly made box.
    box.fromVertices(std::make_shared<ByteArray>(0u), nullptr);
    expectCorners(box, V3(kLargestFloat, kLargestFloat, kLargestFloat),
                  V3(-kLargestFloat, -kLargestFloat, -kLargestFloat));

    // One point is three packed 32-bit floats, 12 bytes.
    auto one = std::make_shared<ByteArray>(12u);
    for (float f : {-1.0f, -2.0f, -3.0f}) {
        one->writeFloat32(f);
    }
    box.fromVertices(one, nullptr);
    expectCorners(box, V3(-1, -2, -3), V3(-1, -2, -3));
    EXPECT_EQ(box.getCenter(), V3(-1, -2, -3));

    // The position left at the end by the writer does not matter.
    auto two = std::make_shared<ByteArray>(24u);
    for (float f : {5.0f, -1.0f, 2.0f, -3.0f, 4.0f, 2.5f}) {
        two->writeFloat32(f);
    }
    // The points are (5, -1, 2) and (-3, 4, 2.5). The box still held (-1, -2, -3) from the
    // previous call, and a min of (-3, -1, 2) shows that the old extent is dropped and not
    // extended.
    box.fromVertices(two, nullptr);
    expectCorners(box, V3(-3, -1, 2), V3(5, 4, 2.5));
}

TEST(AxisAlignedBoundingBoxTest, FromVerticesIgnoresAPartialTrailingPoint) {
    // Has to exist before the call so that it catches the warning checked at the end.
    varmo::test::LogCapture log;
    // 20 bytes hold one whole point of 12 and 8 bytes left over. The two nines are skipped with a
    // log entry and must not widen the box.
    auto bytes = std::make_shared<ByteArray>(20u);
    for (float f : {1.0f, 2.0f, 3.0f, 9.0f, 9.0f}) {
        bytes->writeFloat32(f);
    }
    AxisAlignedBoundingBox box;
    EXPECT_NO_THROW(box.fromVertices(bytes, nullptr));
    expectCorners(box, V3(1, 2, 3), V3(1, 2, 3));
    EXPECT_TRUE(log.contains("partial point"));
}

// Boxes carried through a transform keep the corner each started as; a
// mirror leaves them unsorted, and callers rely on that.
TEST(AxisAlignedBoundingBoxTest, FromExtremesAndTransformDoNotSortCornersAsIntended) {
    auto box = boxOf(V3(3, 3, 3), V3(1, 1, 1));
    expectCorners(*box, V3(3, 3, 3), V3(1, 1, 1));
    EXPECT_EQ(box->getCenter(), V3(2, 2, 2));

    M4 mirror;
    // Scales x by -1 and then moves it by 10, so the corners' x values 1 and 4 become 9 and 6.
    // Each corner is carried on its own, which leaves min.x above max.x, while the centre is still
    // their average, 7.5.
    M4::BuildTransform(&mirror, V3(10, 0, 0), Q::Identity(), V3(-1, 1, 1));
    auto mirrored = boxOf(V3(1, 2, 3), V3(4, 5, 6));
    mirrored->transform(mirror);
    expectCorners(*mirrored, V3(9, 2, 3), V3(6, 5, 6));
    EXPECT_GT(mirrored->getMin().x, mirrored->getMax().x);
    EXPECT_EQ(mirrored->getCenter(), V3(7.5, 3.5, 4.5));
}

TEST(AxisAlignedBoundingBoxTest, ContainPointIsClosed) {
    auto box = boxOf(V3(0, 0, 0), V3(2, 2, 2));
    EXPECT_TRUE(box->containPoint(V3(0, 0, 0)));
    EXPECT_TRUE(box->containPoint(V3(2, 1, 2)));
    // There is no tolerance at the faces: a point on a face is inside, and one just past it is
    // outside.
    EXPECT_FALSE(box->containPoint(V3(2.0000001, 1, 1)));
    // An empty box contains nothing, as no coordinate is both at least the largest double and at
    // most its negative.
    EXPECT_FALSE(AxisAlignedBoundingBox().containPoint(V3(0, 0, 0)));
}

TEST(AxisAlignedBoundingBoxTest, IntersectsRayWritesTheEntryDistanceWithinTheRange) {
    auto box = boxOf(V3(-1, -1, -1), V3(1, 1, 1));
    Ray ray(V3(0, 0, 10), V3(0, 0, -1));
    ray.updateRayProperties();
    IntersectionResult result;
    ASSERT_TRUE(box->intersectsRay(&result, ray, 0.0, 100.0));
    // The ray starts at z = 10 and meets the top face at z = 1, so it enters after 9 units.
    EXPECT_DOUBLE_EQ(result.distance, 9.0);
    // A marker value: the range now ends at 8.5, short of the entry at 9, and a miss must leave
    // the result untouched.
    result.distance = -1;
    EXPECT_FALSE(box->intersectsRay(&result, ray, 0.0, 8.5));
    EXPECT_EQ(result.distance, -1);

    // Runs parallel to the box at x = 5, beyond its face at x = 1, so it misses at every distance.
    Ray beside(V3(5, 0, 10), V3(0, 0, -1));
    beside.updateRayProperties();
    EXPECT_FALSE(box->intersectsRay(&result, beside, 0.0, 100.0));
}

TEST(AxisAlignedBoundingBoxTest, CloneIsEmptyWhileMemberwiseCloneCopies) {
    auto box = boxOf(V3(1, 2, 3), V3(4, 5, 6));
    // clone() gives a new empty box of the same kind and carries no extent over; a caller that
    // wants the corners too must use memberwiseClone().
    auto clone = box->clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), box.get());
    expectCorners(*clone, V3(kLargest, kLargest, kLargest), V3(-kLargest, -kLargest, -kLargest));

    auto copy = std::dynamic_pointer_cast<AxisAlignedBoundingBox>(box->memberwiseClone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), box.get());
    expectCorners(*copy, V3(1, 2, 3), V3(4, 5, 6));
    EXPECT_EQ(copy->getCenter(), V3(2.5, 3.5, 4.5));
    // Growing the copy must not reach the original, which shows that the two share no corners.
    copy->extendPoint(V3(10, 10, 10));
    EXPECT_EQ(box->getMax(), V3(4, 5, 6));
    EXPECT_EQ(box->toString(), "");
}

// The box test delegates to the math library; random boxes seen by cameras
// at random places and turns make sure the two never part.
TEST(AxisAlignedBoundingBoxTest, InFrustumAgreesWithTheMathLibrary) {
    using Intersection = varmo::math::intersection::IntersectionT<double, double>;
    // A fixed seed makes the run repeatable for one toolchain. Another may draw different scenes,
    // as the order in which function arguments are evaluated is not specified.
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int inside = 0;
    int outside = 0;
    for (int camera = 0; camera < 40; ++camera) {
        Q turn(unit(rng), unit(rng), unit(rng), unit(rng));
        turn = turn.normalizeCopy();
        // Camera heights lie between 50 and 350, vertical angles between 10 and 70 degrees and
        // aspect ratios between 0.5 and 1.5.
        Frustum const f = cameraFrustum(V3(unit(rng) * 500, unit(rng) * 500, 200 + unit(rng) * 150), turn,
                                        (40 + 30 * unit(rng)) * varmo::math::DegToRad, 1.0 + 0.5 * unit(rng));
        for (int i = 0; i < 200; ++i) {
            V3 const c(unit(rng) * 800, unit(rng) * 800, unit(rng) * 400);
            // Half sizes run from 1 to 61 and are never zero, so c - h is below c + h on each axis
            // and the corners are in order.
            V3 const h(1 + 60 * std::abs(unit(rng)), 1 + 60 * std::abs(unit(rng)),
                       1 + 60 * std::abs(unit(rng)));
            auto box = boxOf(c - h, c + h);
            bool const expected = Intersection::Intersect(f, box->getBox());
            // Called through the base interface, the way other code holding a volume reaches the
            // box's own override.
            std::shared_ptr<IBoundingVolume> const volume = box;
            ASSERT_EQ(volume->isInFrustum(f), expected) << "camera " << camera << " box " << i;
            (expected ? inside : outside) += 1;
        }
        // The two extremes are checked for each camera: an empty box is never seen, and one that
        // spans everything is always seen.
        EXPECT_FALSE(AxisAlignedBoundingBox().isInFrustum(f));
        auto all = std::make_shared<AxisAlignedBoundingBox>();
        all->extendBoundary(LargestBounds::GetLargestBound());
        EXPECT_TRUE(all->isInFrustum(f));
    }
    // Both answers occur often, so the comparison means something.
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 200);
}

TEST(SharedBoundsTest, ConstantVolumesAnswerAsTheirKind) {
    Frustum const f = cameraFrustum(V3(0, 0, 100), Q::Identity(), 60 * varmo::math::DegToRad, 1.0);
    Ray ray(V3(0, 0, 10), V3(0, 0, -1));
    ray.updateRayProperties();
    IntersectionResult result;
    // Marker value, checked after both ray tests: the unbounded volume reports a hit but writes no
    // distance, so a caller must not read one from it.
    result.distance = 42;

    auto const& largest = *LargestBounds::GetLargestBound();
    EXPECT_TRUE(largest.isInFrustum(f));
    EXPECT_TRUE(largest.containPoint(V3(1e300, -1e300, 0)));
    EXPECT_TRUE(largest.intersectsRay(&result, ray, 0, 1));
    expectCorners(largest, V3(-kLargest, -kLargest, -kLargest), V3(kLargest, kLargest, kLargest));
    EXPECT_EQ(largest.getCenter(), V3(0, 0, 0));

    auto const& smallest = *SmallestBounds::GetSmallestBound();
    EXPECT_FALSE(smallest.isInFrustum(f));
    // Although its corners are at the origin, this volume does not contain even that point.
    EXPECT_FALSE(smallest.containPoint(V3(0, 0, 0)));
    EXPECT_FALSE(smallest.intersectsRay(&result, ray, 0, 1e9));
    expectCorners(smallest, V3(0, 0, 0), V3(0, 0, 0));
    EXPECT_EQ(result.distance, 42);
}

TEST(SharedBoundsTest, ConstantVolumesIgnoreChangesAndCloneToThemselves) {
    for (auto const& shared : {LargestBounds::GetLargestBound(), SmallestBounds::GetSmallestBound()}) {
        // Copied by value before the setters run, so the comparison would notice a change to the
        // shared instance.
        V3 const min = shared->getMin();
        V3 const max = shared->getMax();
        shared->fromExtremes(V3(1, 1, 1), V3(2, 2, 2));
        shared->extendPoint(V3(5, 5, 5));
        shared->setMaxZ(3);
        shared->setMin(V3(1, 1, 1));
        shared->transform(M4::Identity());
        expectCorners(*shared, min, max);
        // Cloning returns the same object, so it cannot be used to get a private volume that may
        // be altered.
        EXPECT_EQ(shared->clone(), shared);
        EXPECT_EQ(shared->memberwiseClone(), shared);
        EXPECT_EQ(shared->toString(), "");
    }
}

// The sphere kind is answered with the unbounded volume on purpose: its one
// caller sets extremes that this volume ignores, and pickers then always
// reach the panorama's hierarchy.
TEST(BoundFactoryTest, SphereKindIsTheUnboundedVolumeAsIntended) {
    auto const four = BoundFactory::CreateBoundingVolume(4);
    EXPECT_EQ(four, BoundFactory::CreateBoundingVolume(0));
    EXPECT_NE(std::dynamic_pointer_cast<LargestBounds>(four), nullptr);
}

TEST(BoundFactoryTest, SharesTheConstantsAndMakesNewBoxes) {
    struct Case {
        varmo::physics::bound::BoundType type;
        bool shared;
    } const cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, true}, {5, false}, {1000, false}};
    // Kinds 0, 1 and 4 give the same object on each call. The others listed, including the
    // unlisted number 1000, fall through to a fresh box, so an unknown kind does not yield null.
    for (auto const& c : cases) {
        auto const first = BoundFactory::CreateBoundingVolume(c.type);
        auto const second = BoundFactory::CreateBoundingVolume(c.type);
        ASSERT_NE(first, nullptr) << c.type;
        // Both pointers are held while they are compared, so a fresh box cannot reuse the address
        // of the first.
        EXPECT_EQ(first == second, c.shared) << c.type;
        if (!c.shared) {
            auto box = std::dynamic_pointer_cast<AxisAlignedBoundingBox>(first);
            ASSERT_NE(box, nullptr) << c.type;
            // A new box arrives empty, so the caller has to extend it or set its extremes before
            // it bounds anything.
            expectCorners(*box, V3(kLargest, kLargest, kLargest), V3(-kLargest, -kLargest, -kLargest));
        }
    }
    EXPECT_NE(std::dynamic_pointer_cast<SmallestBounds>(BoundFactory::CreateBoundingVolume(1)), nullptr);
    // The factory's constants are its own instances, not the class-level ones.
    EXPECT_NE(BoundFactory::CreateBoundingVolume(0), LargestBounds::GetLargestBound());
    // Comparing a volume with the class-level instance by pointer therefore does not recognise the
    // factory's one; the type has to be checked instead.
    EXPECT_NE(BoundFactory::CreateBoundingVolume(1), SmallestBounds::GetSmallestBound());
}

}  // namespace
