/*
 * Checks how the physics models answer a ray and how SphereBounds keeps its sphere and corners.
 * The triangle and pixel models sit on a mesh inside a shape, whose updateTransform must run after
 * a change of position, scale or orientation and before a ray is cast. A recording hierarchy shows
 * whether a model passed the ray on and in which space; real triangles show the resulting hit. The
 * plane model needs just a mesh, from which it takes the chunk it reports. The sphere tests call
 * the bound directly, and their later checks build on the state left by earlier calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "physics/PhysicsTestSupport.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/PixelPhysicsModel.h"
#include "varmo/physics/TrianglesPhysicsModel.h"
#include "varmo/physics/XYPlanePhysicsModel.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/physics/bound/SphereBounds.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/physics/intersection/IntersectionResult.h"
#include "varmo/scene/factory/ShapeFactory.h"

namespace varmo::physics {
namespace {

using testing::MakeChunk;
using testing::MakePickableShape;
using testing::MakeRay;
using testing::RecordingHierarchy;
using testing::Vector3;
using Intersection = math::intersection::IntersectionT<double, double>;
using Frustum = math::primitive::FrustumT<double, double>;
using Matrix4 = math::algebra::Matrix4T<double, double>;

std::shared_ptr<bound::AxisAlignedBoundingBox> Box(Vector3 const& min, Vector3 const& max) {
    auto box = std::make_shared<bound::AxisAlignedBoundingBox>();
    box->fromExtremes(min, max);
    return box;
}

// A triangle in the plane x = 1 facing +x, around the local point (1, 0, 0).
std::shared_ptr<chunk::IChunk> WallTriangle() {
    return MakeChunk({{1, -1, -1, 0}, {1, 1, -1, 0}, {1, 0, 1, 0}}, {0, 1, 2}, "wall");
}

TEST(TrianglesPhysicsModelTest, MissedBoundAnswersWithoutAskingTheHierarchy) {
    auto const shape = scene::factory::ShapeFactory::CreateShape();
    auto const mesh = scene::factory::ShapeFactory::CreateMesh();
    auto const root = std::make_shared<RecordingHierarchy>(Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    // The hierarchy would report a hit if asked, so the false answer below can only come from the
    // model's own bound test.
    root->answer = true;
    // The model gets a separate box from the root's. Updating the shape derives it from the root's
    // box: moved by 100 it spans x from 99 to 101, so the ray at x = 0 misses it and the ray at x
    // = 100 passes through.
    auto const model = std::make_shared<TrianglesPhysicsModel>(std::make_shared<bound::AxisAlignedBoundingBox>());
    model->setRoot(root);
    mesh->setPhysicsModel(model);
    shape->addMesh(mesh);
    shape->setPosition(Vector3(100, 0, 0));
    shape->updateTransform();

    pick::Collision collision;
    EXPECT_FALSE(model->intersectRay(&collision, MakeRay(Vector3(0, 0, 50), Vector3(0, 0, -1))));
    EXPECT_EQ(root->queries, 0);

    EXPECT_TRUE(model->intersectRay(&collision, MakeRay(Vector3(100, 0, 50), Vector3(0, 0, -1))));
    EXPECT_EQ(root->queries, 1);
    // The hierarchy sees the ray in the shape's own space.
    EXPECT_EQ(root->lastRay.origin, Vector3(0, 0, 50));
}

TEST(TrianglesPhysicsModelTest, HitIsCarriedBackIntoWorldUnits) {
    auto const made = MakePickableShape({WallTriangle()}, Vector3(10, 0, 0), Vector3(2, 2, 2));
    pick::Collision collision;
    ASSERT_TRUE(made.model->intersectRay(&collision, MakeRay(Vector3(30, 0, 0), Vector3(-1, 0, 0))));
    // The wall's local x = 1 becomes 1 * 2 + 10 = 12 in the world, and 30 - 12 gives the distance
    // 18. In the shape's own space the ray starts at (30 - 10) / 2 = 10 and travels just 9, so an
    // unscaled distance would be caught here.
    EXPECT_EQ(collision.position, Vector3(12, 0, 0));
    EXPECT_NEAR(collision.distance, 18.0, 1e-9);
    EXPECT_EQ(collision.id, "wall");
    EXPECT_EQ(collision.chunk, made.mesh->getChunks()[0]);
}

TEST(TrianglesPhysicsModelTest, RotatedShapeHitLiesOnTheWorldRay) {
    // A quarter turn about z brings the wall's face from +x to +y.
    // The model's bound is not rotated, so the mesh spans the unit cube
    // around its origin; the chunk of two loose corners has no triangle.
    double const s = std::sqrt(0.5);
    // Without these corners the bound would be the flat wall at x = 1, and the ray coming down at
    // x = 0 would miss it before reaching the triangle. With them it spans y from 4 to 6 around
    // the shape's position.
    auto const corners = MakeChunk({{-1, -1, -1, 0}, {1, 1, 1, 0}}, {}, "corners");
    auto const made = MakePickableShape({corners, WallTriangle()}, Vector3(0, 5, 0));
    // The components run x, y, z, w. Half of a quarter turn is 45 degrees, whose sine and cosine
    // are both the square root of 0.5. MakePickableShape has already updated the transform once,
    // so it must be updated again for the turn to count.
    made.shape->setOrientation(math::algebra::QuaternionT<double, double>(0, 0, s, s));
    made.shape->updateTransform();
    pick::Collision collision;
    ASSERT_TRUE(made.model->intersectRay(&collision, MakeRay(Vector3(0, 20, 0), Vector3(0, -1, 0))));
    // The turn takes the local point (1, 0, 0) to (0, 1, 0), and the position lifts it to y = 6;
    // from y = 20 that is 14 away.
    EXPECT_EQ(collision.position, Vector3(0, 6, 0));
    EXPECT_NEAR(collision.distance, 14.0, 1e-9);
}

TEST(TrianglesPhysicsModelTest, ModelBoundFollowsTheShapeWithoutRotation) {
    auto const made = MakePickableShape({WallTriangle()}, Vector3(10, 0, 0), Vector3(2, 3, 4));
    auto const bound = made.model->getBound();
    // The local wall runs from (1, -1, -1) to (1, 1, 1). Scaling by (2, 3, 4) and moving x by 10
    // gives x = 2 + 10 = 12 on both sides, y of 3 and z of 4 either way.
    EXPECT_EQ(bound->getMin(), Vector3(12, -3, -4));
    EXPECT_EQ(bound->getMax(), Vector3(12, 3, 4));
    // The mesh keeps the same volume object for its frustum test.
    EXPECT_EQ(bound, made.model->getBound());
}

TEST(PixelPhysicsModelTest, HandsTheRayToItsRootUnchanged) {
    // The largest bound keeps the root's extent from being a reason for a miss.
    auto const root = std::make_shared<RecordingHierarchy>(bound::LargestBounds::GetLargestBound());
    root->answer = true;
    auto const model = factory::PhysicsFactory::CreatePhysicsModel(1, 0);
    model->setRoot(root);
    auto const shape = scene::factory::ShapeFactory::CreateShape();
    auto const mesh = scene::factory::ShapeFactory::CreateMesh();
    mesh->setPhysicsModel(model);
    shape->addMesh(mesh);
    shape->setPosition(Vector3(100, 200, 0));
    shape->setScale(Vector3(3, 3, 3));
    shape->updateTransform();
    // Setting the root, attaching the mesh and updating the shape lead to a single build in total.
    EXPECT_EQ(root->builds, 1);

    auto ray = MakeRay(Vector3(1, 2, 3), Vector3(0, 0.6, -0.8));
    ray.screenPoint = {40, 50};
    pick::Collision collision;
    EXPECT_TRUE(model->intersectRay(&collision, ray));
    EXPECT_EQ(root->queries, 1);
    // Carried into the shape's space, the origin would have become ((1 - 100) / 3, (2 - 200) / 3,
    // 1) = (-33, -66, 1). This model leaves the ray in world space and keeps its screen point.
    EXPECT_EQ(root->lastRay.origin, ray.origin);
    EXPECT_EQ(root->lastRay.direction, ray.direction);
    EXPECT_EQ(root->lastRay.screenPoint, ray.screenPoint);
}

TEST(XYPlanePhysicsModelTest, RaysThatReachTheGroundInFrontHitTerrain) {
    auto const mesh = scene::factory::ShapeFactory::CreateMesh();
    auto const ground = scene::factory::ShapeFactory::CreateChunk(2);
    // Two chunks are added so that the check on collision.chunk proves the first one is reported.
    mesh->addChunk(ground);
    mesh->addChunk(scene::factory::ShapeFactory::CreateChunk(2));
    auto const model = std::make_shared<XYPlanePhysicsModel>();
    mesh->setPhysicsModel(model);
    // Even a frustum whose planes were never made does not cull the plane, and its bound takes in
    // points as far out as 1e300.
    EXPECT_TRUE(model->isInFrustum(Frustum()));
    EXPECT_TRUE(model->getBound()->containPoint(Vector3(1e300, -1e300, 0)));

    struct Case {
        char const* name;
        Vector3 origin;
        Vector3 direction;
        double far;
        bool hit;
        double t;
    };
    // The distance is the origin's height over the downward part of the direction: slanted gives
    // 100 / 0.8 = 125, reaching x = 0.6 * 125 = 75. The far distance itself still counts, so 100
    // hits with a limit of 100 and misses with 99.5. An origin on the ground gives distance 0,
    // which is no hit.
    Case const cases[] = {
        {"straight down", {10, 20, 100}, {0, 0, -1}, 1000, true, 100},
        {"slanted", {0, 0, 100}, {0.6, 0, -0.8}, 1000, true, 125},
        {"at the far distance", {0, 0, 100}, {0, 0, -1}, 100, true, 100},
        {"beyond the far distance", {0, 0, 100}, {0, 0, -1}, 99.5, false, 0},
        // A tap above the horizon of a tilted map, and one looking along the
        // ground: neither may hit behind or at the camera.
        {"pointing away", {0, 0, 100}, {0, 0.6, 0.8}, 1000, false, 0},
        {"parallel", {0, 0, 100}, {1, 0, 0}, 1000, false, 0},
        {"origin on the ground", {5, 5, 0}, {0, 0, -1}, 1000, false, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto ray = MakeRay(c.origin, c.direction);
        ray.farDistance = c.far;
        pick::Collision collision;
        // Old values are planted so that a hit must overwrite them, down to a zeroed triangle
        // since the plane has none, and a miss must leave the id alone.
        collision.triangle = {4, 5, 6};
        collision.id = "before";
        ASSERT_EQ(model->intersectRay(&collision, ray), c.hit);
        if (!c.hit) {
            EXPECT_EQ(collision.id, "before");
            continue;
        }
        EXPECT_EQ(collision.id, "terrain");
        EXPECT_EQ(collision.chunk, ground);
        EXPECT_DOUBLE_EQ(collision.distance, c.t);
        EXPECT_EQ(collision.position, c.origin + c.direction * c.t);
        EXPECT_EQ(collision.triangle, (std::array<std::uint32_t, 3>{0, 0, 0}));
    }
}

TEST(XYPlanePhysicsModelTest, GroundWithoutAChunkCannotReportAHit) {
    auto const mesh = scene::factory::ShapeFactory::CreateMesh();
    auto const model = std::make_shared<XYPlanePhysicsModel>();
    mesh->setPhysicsModel(model);
    pick::Collision collision;
    // The ray does reach the ground; the throw comes from looking up the first chunk of a mesh
    // that has none.
    EXPECT_THROW(model->intersectRay(&collision, MakeRay(Vector3(0, 0, 10), Vector3(0, 0, -1))),
                 std::out_of_range);
}

TEST(SphereBoundsTest, ResetAndExtremes) {
    bound::SphereBounds sphere;
    EXPECT_EQ(sphere.getSphere().radius, 16.0);
    EXPECT_EQ(sphere.getCenter(), Vector3::Zero());
    // The corners of a fresh sphere hold angles and do not follow from its radius of 16, so they
    // cannot be read as the sphere's extent.
    EXPECT_EQ(sphere.getMin(), Vector3(0, math::PI / 2, 0));
    EXPECT_EQ(sphere.getMax(), Vector3(2 * math::PI, -math::PI / 2, 0));

    // Only the far corner's length counts; the centre stays at the origin.
    sphere.fromExtremes(Vector3(-100, 7, 9), Vector3(3, 4, 0));
    // The length of (3, 4, 0) is 5; the near corner's -100 has no influence, and the stored
    // corners stay as they were.
    EXPECT_EQ(sphere.getSphere().radius, 5.0);
    EXPECT_EQ(sphere.getCenter(), Vector3::Zero());
    EXPECT_EQ(sphere.getMax(), Vector3(2 * math::PI, -math::PI / 2, 0));

    intersection::IntersectionResult result;
    // These answers do not depend on the radius of 5: a ray through the centre reports no hit, a
    // point far outside counts as contained, and extending by a point changes nothing.
    EXPECT_FALSE(sphere.intersectsRay(&result, MakeRay(Vector3(0, 0, 100), Vector3(0, 0, -1)), 0, 1e9));
    EXPECT_TRUE(sphere.containPoint(Vector3(1e6, 1e6, 1e6)));
    sphere.extendPoint(Vector3(100, 100, 100));
    EXPECT_EQ(sphere.getSphere().radius, 5.0);

    sphere.reset();
    EXPECT_EQ(sphere.getSphere().radius, 16.0);
}

TEST(SphereBoundsTest, ExtremesMoveTheCentreAndCloneKeepsTheSphere) {
    bound::SphereBounds sphere;
    sphere.fromExtremes(Vector3::Zero(), Vector3(0, 0, 8));
    // Unlike fromExtremes, the corner setters move the centre to the middle of the two corners:
    // (4, 6, 8) / 2 = (2, 3, 4).
    sphere.setMin(Vector3(0, 0, 0));
    sphere.setMax(Vector3(4, 6, 8));
    EXPECT_EQ(sphere.getCenter(), Vector3(2, 3, 4));

    auto const copy = std::dynamic_pointer_cast<bound::SphereBounds>(sphere.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getSphere(), sphere.getSphere());
    EXPECT_EQ(sphere.toString(), "");

    Matrix4 move;
    Matrix4::BuildTransform(&move, Vector3(10, 0, 0), math::algebra::QuaternionT<double, double>::Identity(),
                            Vector3(1, 1, 1));
    // The far corner moves by 10 in x, but the centre returns to the origin instead of going to
    // (12, 3, 4). The radius is still the 8 set by fromExtremes at the start, not the length of
    // the moved corner.
    sphere.transform(move);
    EXPECT_EQ(sphere.getMax(), Vector3(14, 6, 8));
    EXPECT_EQ(sphere.getCenter(), Vector3::Zero());
    EXPECT_EQ(sphere.getSphere().radius, 8.0);
}

TEST(SphereBoundsTest, FromVerticesTakesTheFarCornerOfWholeTriples) {
    // Seven floats of 4 bytes fill the 28 bytes: two whole triples and a stray 99. The far corner
    // of the triples is (6, 8, 0) with length 10; had the stray been read as an x, the radius
    // would be at least 99.
    auto bytes = std::make_shared<base::container::ByteArray>(28u);
    for (float v : {-1.0f, -2.0f, -3.0f, 6.0f, 8.0f, 0.0f, 99.0f}) {
        bytes->writeFloat32(v);
    }
    bound::SphereBounds sphere;
    sphere.fromVertices(bytes, nullptr);
    EXPECT_EQ(sphere.getSphere().radius, 10.0);
}

TEST(SphereBoundsTest, FrustumTestUsesTheSphere) {
    Matrix4 projection;
    Matrix4::BuildPerspectiveProjection(&projection, math::PI / 3, 1.0, 1.0, 1000.0);
    Matrix4 viewMatrix;
    Matrix4::BuildInverseTransform(&viewMatrix, Vector3(0, 0, 500), math::algebra::QuaternionT<double, double>::Identity(),
                                   Vector3(1, 1, 1));
    Frustum frustum;
    // The camera at z = 500 looks down the negative z axis, so the sphere around the origin lies
    // between the near plane at 1 and the far plane at 1000.
    frustum.makeFrustumPlane(projection * viewMatrix);
    bound::SphereBounds sphere;
    EXPECT_TRUE(sphere.isInFrustum(frustum));
    // From z = -500 the same view direction leads away from the origin, which leaves the sphere
    // behind the camera.
    Matrix4 behind;
    Matrix4::BuildInverseTransform(&behind, Vector3(0, 0, -500), math::algebra::QuaternionT<double, double>::Identity(),
                                   Vector3(1, 1, 1));
    frustum.makeFrustumPlane(projection * behind);
    EXPECT_FALSE(sphere.isInFrustum(frustum));
}

}  // namespace
}  // namespace varmo::physics
