/*
 * Checks which classes PhysicsFactory creates for its integer kinds and where the created objects
 * get their bounds. Classes are recognised by a dynamic cast, bounds by comparing pointers, and
 * refused kinds by the text of the exception they raise.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "support/TestRenderView.h"
#include "varmo/physics/PixelPhysicsModel.h"
#include "varmo/physics/TrianglesPhysicsModel.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/BilboardSpriteBVHNode.h"
#include "varmo/physics/bvh/DefaultBVHNode.h"
#include "varmo/physics/bvh/SpriteBVHNode.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/physics/factory/PhysicsFactory.h"

namespace varmo::physics::factory {
namespace {

// The cast also accepts classes derived from Expected. An empty pointer gives false, so a creator
// that returned null would fail the expectation instead of crashing the test.
template <class Expected, class Made>
bool isA(std::shared_ptr<Made> const& made) {
    return dynamic_cast<Expected const*>(made.get()) != nullptr;
}

// Takes a plain function pointer, so only lambdas without captures fit; that is why the view is
// handed in as an argument. Exceptions outside the std::logic_error family pass through and fail
// the test.
std::string messageOf(void (*call)(test::TestRenderView*), test::TestRenderView* view) {
    try {
        call(view);
    } catch (std::logic_error const& error) {
        return error.what();
    }
    return "no exception";
}

TEST(PhysicsFactoryTest, UnknownKindsAreNotImplemented) {
    test::TestRenderView view;
    // Kind 1 is a gap between kinds 0 and 2, and kind 5 follows the last known one. The trailing
    // space belongs to the hierarchy message; the model message has none.
    EXPECT_EQ(messageOf([](test::TestRenderView* v) { PhysicsFactory::CreateBVH(v, 1, 2); }, &view),
              "Not implemented ");
    EXPECT_EQ(messageOf([](test::TestRenderView* v) { PhysicsFactory::CreateBVH(v, 5, 2); }, &view),
              "Not implemented ");
    EXPECT_EQ(messageOf([](test::TestRenderView*) { PhysicsFactory::CreatePhysicsModel(2, 2); }, &view),
              "Not implemented");
}

TEST(PhysicsFactoryTest, KindsMakeTheirClasses) {
    test::TestRenderView view;
    EXPECT_TRUE(isA<TrianglesPhysicsModel>(PhysicsFactory::CreatePhysicsModel(0, 2)));
    EXPECT_TRUE(isA<PixelPhysicsModel>(PhysicsFactory::CreatePhysicsModel(1, 2)));
    EXPECT_TRUE(isA<bvh::DefaultBVHNode>(PhysicsFactory::CreateBVH(&view, 0, 2)));
    EXPECT_TRUE(isA<bvh::BilboardSpriteBVHNode>(PhysicsFactory::CreateBVH(&view, 2, 2)));
    EXPECT_TRUE(isA<bvh::SpriteBVHNode>(PhysicsFactory::CreateBVH(&view, 3, 2)));
    EXPECT_TRUE(isA<bvh::SpriteBVHNode>(PhysicsFactory::CreateBVH(&view, 4, 0)));
    EXPECT_TRUE(isA<bvh::SpriteBVHNode>(PhysicsFactory::CreateBilboardPoiBVH(&view)));
    EXPECT_TRUE(isA<bvh::SpriteBVHNode>(PhysicsFactory::CreateSpriteBVH(&view)));
    EXPECT_TRUE(isA<bvh::BilboardSpriteBVHNode>(PhysicsFactory::CreateBilboardSpriteBVH(&view)));
    // The cast reaches getRenderView, and the assertion stops the test before a null pointer is
    // used.
    auto const sprite = std::dynamic_pointer_cast<bvh::SpriteBVHNode>(PhysicsFactory::CreateBVH(&view, 3, 2));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->getRenderView(), &view);
}

TEST(PhysicsFactoryTest, BoundsComeFromTheBoundFactory) {
    // Holding both pointers keeps both boxes alive, so the second cannot reuse the first one's
    // address and make the comparison meaningless.
    auto const boxA = PhysicsFactory::CreateDefaultBVH(2)->getBound();
    auto const boxB = PhysicsFactory::CreateDefaultBVH(2)->getBound();
    EXPECT_NE(boxA, boxB);
    EXPECT_TRUE(isA<bound::AxisAlignedBoundingBox>(boxA));
    // Bound kind 0 is one shared object: hierarchies, models and BoundFactory itself hand out the
    // same pointer, while kind 2 gives a new box per call.
    auto const shared = PhysicsFactory::CreateDefaultBVH(0)->getBound();
    EXPECT_EQ(shared, PhysicsFactory::CreateDefaultBVH(0)->getBound());
    EXPECT_EQ(shared, BoundFactory::CreateBoundingVolume(0));
    EXPECT_EQ(PhysicsFactory::CreatePhysicsModel(0, 0)->getBound(), shared);
    // Both temporary models live until the comparison ends, so their bounds exist side by side.
    EXPECT_NE(PhysicsFactory::CreatePhysicsModel(1, 2)->getBound(), PhysicsFactory::CreatePhysicsModel(1, 2)->getBound());
}

}  // namespace
}  // namespace varmo::physics::factory
