/*
 * Checks cameras, their lenses and the two general node bases against values worked out by hand. A
 * typical test stores a pose through setters, calls updateTransform and then compares the derived
 * matrices, axes, angles and event counts. The setters leave matrices and events alone, so the
 * place of updateTransform in a test is part of what is tested. The matrix and vector helpers
 * carry the geometric comparisons, and a tolerance of 0.0 turns them into exact checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/factory/CameraFactory.h"
#include "varmo/scene/node/DummyNodeBase.h"
#include "varmo/scene/node/NodeBase.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/camera/lense/OrthogonalLense.h"
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"

namespace varmo::scene {
namespace {

using node::Matrix4;
using node::camera::Camera;
using testing::AxisAngle;
using testing::EventCounter;
using testing::Quaternion;
using testing::Vector3;

constexpr double kTolerance = 1e-9;

// Elements are compared one by one with non-fatal checks, so a single run lists all mismatches
// with their index. A tolerance of 0.0 demands equal values, which suits matrices that must be
// untouched.
void ExpectMatrixNear(Matrix4 const& actual, Matrix4 const& expected, double tolerance = kTolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

void ExpectVectorNear(Vector3 const& actual, Vector3 const& expected, double tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// No updateTransform runs here. The view-projection is therefore still the identity although a
// lense is already present; the projection enters it at an update.
TEST(Camera, StartsUntransformedWithAPerspectiveLense) {
    Camera camera;
    ExpectMatrixNear(camera.getViewTransform(), Matrix4::Identity(), 0.0);
    ExpectMatrixNear(camera.getViewProjectionTransform(), Matrix4::Identity(), 0.0);
    EXPECT_EQ(camera.getTiltWeight(), 0.0);
    EXPECT_FALSE(camera.isTilt());
    // The checks below dereference the lense, so a null one has to end the test here.
    ASSERT_NE(camera.getLense(), nullptr);
    EXPECT_EQ(camera.getLense()->getType(), 0);
    EXPECT_NE(std::dynamic_pointer_cast<node::camera::lense::PerspectiveLense>(camera.getLense()), nullptr);
}

TEST(Camera, PositionChangesFireTheTransformEventButNeverTheTiltEvent) {
    Camera camera;
    EventCounter updated(camera, node::NodeTransformUpdated);
    EventCounter tilted(camera, node::camera::CameraTiltChanged);
    camera.setPosition(Vector3(100, 200, 1000));
    camera.updateTransform();
    camera.translate(Vector3(5, 0, 0));
    camera.updateTransform();
    // Two updates ran, one after setPosition and one after translate, and each reported once.
    EXPECT_EQ(updated.count, 2);
    EXPECT_EQ(updated.lastSender, static_cast<base::object::IObject*>(&camera));
    EXPECT_EQ(tilted.count, 0);
    // The setters alone compute nothing.
    camera.setPosition(Vector3(0, 0, 10));
    EXPECT_EQ(updated.count, 2);
    // The view holds the inverse of the last updated pose: x was 100 + 5, so its translation is
    // -105. The position set just above would give 0 here if it had leaked in.
    EXPECT_NEAR(camera.getViewTransform().getTranslation().x, -105.0, kTolerance);
}

TEST(Camera, TiltEventFiresWhenTheTiltCrossesOneDegree) {
    // eventsSoFar is a running total that grows when the tilted state flips: going from 0.5 to 1.0
    // makes it 1, back to 0.5 makes it 2, while 30 to 60 stays tilted and leaves it at 5.
    struct Step {
        double degrees;
        bool tilted;
        int eventsSoFar;
    };
    // Exactly one degree counts as tilted: the test is strict on the inside.
    Step const steps[] = {{0.0, false, 0}, {0.5, false, 0},   {1.0, true, 1},  {0.5, false, 2},
                          {-1.0, true, 3}, {-0.99, false, 4}, {30.0, true, 5}, {60.0, true, 5}};
    // One camera goes through all steps, since an event depends on the state the previous step
    // left behind.
    Camera camera;
    EventCounter tilted(camera, node::camera::CameraTiltChanged);
    for (auto const& step : steps) {
        // setOrientation replaces the previous rotation, so the angles in the table are absolute
        // and do not add up.
        camera.setOrientation(AxisAngle(Vector3::UnitX(), step.degrees * math::DegToRad));
        camera.updateTransform();
        EXPECT_EQ(camera.isTilt(), step.tilted) << step.degrees << " degrees";
        EXPECT_EQ(tilted.count, step.eventsSoFar) << step.degrees << " degrees";
        // The Euler angle keeps the sign of the tilt, while the weight below is the same for both
        // sides: 1 - cos gives 0.5 at 60 degrees and about 0.00015 at one degree.
        EXPECT_NEAR(camera.getEulerOrientation().second, step.degrees * math::DegToRad, 1e-12);
        EXPECT_NEAR(camera.getTiltWeight(), 1.0 - std::cos(step.degrees * math::DegToRad), 1e-12);
    }
}

TEST(Camera, TiltEventFiresBeforeTheTransformEvent) {
    Camera camera;
    std::vector<std::uint32_t> order;
    // One delegate is registered for both types, so the vector records the order of firing. The
    // registration order below is the reverse of the expected one and must not matter.
    auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&order](base::event::Event const& event) { order.push_back(event.type); });
    camera.addEventListener(node::NodeTransformUpdated, listener);
    camera.addEventListener(node::camera::CameraTiltChanged, listener);
    camera.rotate(AxisAngle(Vector3::UnitX(), 10 * math::DegToRad));
    camera.updateTransform();
    // Comparing the whole vector also rules out a second firing of either event.
    EXPECT_EQ(order,
              (std::vector<std::uint32_t>{node::camera::CameraTiltChanged, node::NodeTransformUpdated}));
}

TEST(Camera, SeveralRotationsBeforeOneUpdateFireTheTiltEventAtMostOnce) {
    Camera camera;
    EventCounter tilted(camera, node::camera::CameraTiltChanged);
    for (int i = 0; i < 4; ++i) {
        // Four turns of 5 degrees accumulate to 20 before the single update sees them.
        camera.rotate(AxisAngle(Vector3::UnitX(), 5 * math::DegToRad));
    }
    camera.updateTransform();
    EXPECT_EQ(tilted.count, 1);
    EXPECT_TRUE(camera.isTilt());
    // Back to level and beyond to the other side within one update: the state
    // ends tilted again, so nothing flipped.
    camera.rotate(AxisAngle(Vector3::UnitX(), -20 * math::DegToRad));
    // The pose passes 0 on its way from 20 to -20 degrees, but an update compares its state with
    // that of the previous update and not with the poses in between.
    camera.rotate(AxisAngle(Vector3::UnitX(), -20 * math::DegToRad));
    camera.updateTransform();
    EXPECT_EQ(tilted.count, 1);
    // A later update without a rotation cannot fire it.
    camera.setPosition(Vector3(0, 0, 500));
    camera.updateTransform();
    EXPECT_EQ(tilted.count, 1);
}

TEST(Camera, HeadingGoesToTheThirdEulerAngleAndTheRollQuaternion) {
    Camera camera;
    double const heading = 40 * math::DegToRad;
    double const tilt = 25 * math::DegToRad;
    // The tilt is applied first, about X, and the heading then turns the result about the world Z
    // axis. Swapping the factors would describe a different pose.
    camera.setOrientation(AxisAngle(Vector3::UnitZ(), heading) * AxisAngle(Vector3::UnitX(), tilt));
    camera.updateTransform();
    auto const& euler = camera.getEulerOrientation();
    EXPECT_EQ(euler.first, 0.0);
    EXPECT_NEAR(euler.second, tilt, 1e-12);
    EXPECT_NEAR(euler.third, heading, 1e-12);
    auto const& roll = camera.getRollQuaternion();
    // A turn about Z is the quaternion (0, 0, sin(angle/2), cos(angle/2)); for 40 degrees z is
    // about 0.342 and w about 0.940. The tilt of 25 degrees must not show up in x or y.
    EXPECT_NEAR(roll.z, std::sin(heading * 0.5), 1e-6);
    EXPECT_NEAR(roll.w, std::cos(heading * 0.5), 1e-6);
    EXPECT_NEAR(roll.x, 0.0f, 1e-7);
    EXPECT_NEAR(roll.y, 0.0f, 1e-7);
}

TEST(Camera, RightAndTopAreUnitGroundDirectionsOfTheCameraAxes) {
    double const heading = 30 * math::DegToRad;
    // The heading is repeated at different tilts because the expected directions depend on the
    // heading alone: for 30 degrees right is (0.866, 0.5) and top is (-0.5, 0.866).
    for (double tiltDegrees : {0.0, 20.0, 60.0}) {
        Camera camera;
        camera.setOrientation(AxisAngle(Vector3::UnitZ(), heading) *
                              AxisAngle(Vector3::UnitX(), tiltDegrees * math::DegToRad));
        camera.updateTransform();
        auto const& right = camera.getRight();
        auto const& top = camera.getTop();
        EXPECT_NEAR(std::hypot(right.x, right.y), 1.0, kTolerance);
        // At a tilt of 60 degrees the camera's Y axis covers just cos 60 = 0.5 on the ground, so a
        // length of 1 shows that the projected axis was normalized.
        EXPECT_NEAR(std::hypot(top.x, top.y), 1.0, kTolerance);
        EXPECT_NEAR(right.x, std::cos(heading), kTolerance) << tiltDegrees;
        EXPECT_NEAR(right.y, std::sin(heading), kTolerance) << tiltDegrees;
        EXPECT_NEAR(top.x, -std::sin(heading), kTolerance) << tiltDegrees;
        EXPECT_NEAR(top.y, std::cos(heading), kTolerance) << tiltDegrees;
    }
    // With a roll the X axis leaves the ground plane; its ground direction is
    // still a unit vector.
    Camera rolled;
    rolled.setOrientation(AxisAngle(Vector3::UnitX(), 0.4) * AxisAngle(Vector3::UnitY(), 0.7));
    rolled.updateTransform();
    EXPECT_NEAR(std::hypot(rolled.getRight().x, rolled.getRight().y), 1.0, kTolerance);
    EXPECT_NEAR(std::hypot(rolled.getTop().x, rolled.getTop().y), 1.0, kTolerance);
}

TEST(Camera, UpdateDerivesViewGroundAndFrustumFromTheLense) {
    Camera camera;
    camera.setPosition(Vector3(300, -200, 1000));
    camera.setOrientation(AxisAngle(Vector3::UnitX(), 30 * math::DegToRad));
    camera.updateTransform();
    auto const& model = camera.getAbsoluteModelTransform();
    // The view transform is the inverse of the model transform, so the product must cancel out.
    ExpectMatrixNear(camera.getViewTransform() * model, Matrix4::Identity());
    ExpectMatrixNear(camera.getViewProjectionTransform(),
                     camera.getLense()->getProjectionTransform() * camera.getViewTransform());
    // The ground transform is a pure translation to the point under the camera.
    Matrix4 ground = Matrix4::Identity();
    // Neither the tilt nor the height of 1000 may enter this matrix; x and y must come through
    // exactly, hence the tolerance of 0.0 below.
    ground.setTranslation(Vector3(300, -200, 0));
    ExpectMatrixNear(camera.getTransformXY(), ground, 0.0);
    // The point straight ahead at the near plane projects to the centre.
    Vector3 const ahead = camera.getAbsolutePosition() - camera.getAxisZ() * 10.0;
    // The camera looks along its negative Z axis, so a point on that axis lands at x = y = 0
    // whatever the position and tilt.
    Vector3 const ndc = camera.project(ahead);
    EXPECT_NEAR(ndc.x, 0.0, kTolerance);
    EXPECT_NEAR(ndc.y, 0.0, kTolerance);
    // Every frustum plane keeps that point inside.
    for (auto const& plane : camera.getFrustum().planes) {
        // A positive distance means the inner side, so the plane normals point into the frustum.
        EXPECT_GT(plane.getDistance(ahead), 0.0);
    }
    // The camera position lies behind the near plane.
    EXPECT_LT(camera.getFrustum().planes[4].getDistance(camera.getAbsolutePosition()), 0.0);
}

TEST(Camera, UnprojectGivesAWorldDirectionWithoutTranslation) {
    Camera camera;
    camera.setPosition(Vector3(5000, 5000, 800));
    camera.setOrientation(AxisAngle(Vector3::UnitZ(), 0.3) * AxisAngle(Vector3::UnitX(), 0.4));
    camera.updateTransform();
    // The centre of the screen maps to the viewing direction. The camera stands far from the
    // origin, so a translation left in the inverse would pull the result well off that direction.
    Vector3 direction = camera.unproject(Vector3(0, 0, 0));
    direction.normalize();
    ExpectVectorNear(direction, -camera.getAxisZ());
}

TEST(Camera, LookAtTurnsTheCameraAwayFromTheTargetAndANodeTowardsIt) {
    Vector3 const eye(0, -100, 100);
    Vector3 const target(0, 0, 0);
    Vector3 const up = Vector3::UnitZ();
    Vector3 toTarget = target - eye;
    toTarget.normalize();

    Camera camera;
    camera.lookAt(eye, target, up);
    camera.updateTransform();
    // toTarget is (0, 0.707, -0.707), so the camera's Z axis is (0, -0.707, 0.707), pointing back
    // from the target to the eye.
    ExpectVectorNear(camera.getAxisZ(), -toTarget);
    ExpectVectorNear(camera.getAbsolutePosition(), eye);
    // Looking along -Z, the target is in the middle of the view.
    Vector3 const ndc = camera.project(target);
    EXPECT_NEAR(ndc.x, 0.0, kTolerance);
    EXPECT_NEAR(ndc.y, 0.0, kTolerance);

    node::NodeBase<node::INode> plain;
    plain.lookAt(eye, target, up);
    plain.updateTransform();
    // The same arguments give a plain node the opposite Z axis, so code that handles both must not
    // assume one convention.
    ExpectVectorNear(plain.getAxisZ(), toTarget);
    ExpectVectorNear(plain.getAbsolutePosition(), eye);
}

TEST(Camera, LookAtCountsAsAnOrientationChange) {
    Camera camera;
    EventCounter tilted(camera, node::camera::CameraTiltChanged);
    camera.lookAt(Vector3(0, -100, 100), Vector3::Zero(), Vector3::UnitZ());
    camera.updateTransform();
    EXPECT_EQ(tilted.count, 1);
    // The eye is 100 back and 100 up from the target, which makes the tilt atan(100 / 100) = 45
    // degrees.
    EXPECT_NEAR(camera.getEulerOrientation().second, 45 * math::DegToRad, 1e-12);
}

TEST(Camera, ANewLenseIsUsedFromTheNextUpdate) {
    Camera camera;
    camera.setPosition(Vector3(0, 0, 1000));
    camera.updateTransform();
    // This is a copy of the matrix, so it keeps the old value for the comparison after the lense
    // has changed.
    auto const before = camera.getViewProjectionTransform();
    auto orthogonal = factory::CameraFactory::CreateOrthogonalLense(camera);
    camera.setLense(orthogonal);
    EXPECT_EQ(camera.getLense(), orthogonal);
    // setLense swaps the lense but leaves the computed matrix alone, so the two disagree until the
    // next updateTransform.
    ExpectMatrixNear(camera.getViewProjectionTransform(), before, 0.0);
    camera.updateTransform();
    ExpectMatrixNear(camera.getViewProjectionTransform(),
                     orthogonal->getProjectionTransform() * camera.getViewTransform());
}

TEST(CameraFactory, MakesFreshObjects) {
    auto a = factory::CameraFactory::CreateCamera();
    auto b = factory::CameraFactory::CreateCamera();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(dynamic_cast<Camera*>(a.get()), nullptr);
    auto perspective = factory::CameraFactory::CreatePerspectiveLense();
    // The type numbers tell the lenses apart: 0 for perspective, and 1 for orthogonal below.
    EXPECT_EQ(perspective->getType(), 0);
    auto orthogonal = factory::CameraFactory::CreateOrthogonalLense(*a);
    EXPECT_EQ(orthogonal->getType(), 1);
}

TEST(NodeBase, MovesInItsOwnFrameAndReportsItsTransform) {
    node::NodeBase<node::INode> n;
    EventCounter updated(n, node::NodeTransformUpdated);
    n.setOrientation(AxisAngle(Vector3::UnitZ(), math::PI_OVER_2));
    n.translate(Vector3(10, 0, 0));
    // After a quarter turn the node's X axis points along world Y, so 10 along its own X ends at
    // (0, 10, 0). Position and scale can be read before an update, unlike the model matrix.
    ExpectVectorNear(n.getAbsolutePosition(), Vector3(0, 10, 0));
    n.rotate(AxisAngle(Vector3::UnitZ(), math::PI_OVER_2));
    n.resize(Vector3(2, 3, 4));
    // resize multiplies component by component: 2 * 2, 3 * 1 and 4 * 0.5 give (4, 3, 2).
    n.resize(Vector3(2, 1, 0.5));
    ExpectVectorNear(n.getAbsoluteScale(), Vector3(4, 3, 2));
    // Nothing is built before updateTransform.
    ExpectMatrixNear(n.getAbsoluteModelTransform(), Matrix4::Identity(), 0.0);
    EXPECT_EQ(updated.count, 0);
    n.updateTransform();
    EXPECT_EQ(updated.count, 1);
    Matrix4 expected;
    Matrix4::BuildTransform(&expected, Vector3(0, 10, 0), AxisAngle(Vector3::UnitZ(), math::PI),
                            Vector3(4, 3, 2));
    ExpectMatrixNear(n.getAbsoluteModelTransform(), expected);
    n.setName("tile");
    EXPECT_EQ(n.getName(), "tile");
}

// Of the setters called here, setName is the one with an effect. The transform calls are accepted
// and dropped, and updateTransform fires no event.
TEST(DummyNodeBase, KeepsItsNameAndReportsTheIdentityWhateverItIsGiven) {
    node::DummyNodeBase<node::INode> n;
    EventCounter updated(n, node::NodeTransformUpdated);
    n.setName("dummy");
    n.setPosition(Vector3(1, 2, 3));
    n.setScale(Vector3(4, 5, 6));
    n.setOrientation(AxisAngle(Vector3::UnitX(), 0.5));
    n.translate(Vector3(7, 8, 9));
    n.rotate(AxisAngle(Vector3::UnitY(), 0.5));
    n.resize(Vector3(2, 2, 2));
    n.lookAt(Vector3(1, 1, 1), Vector3(5, 5, 5), Vector3::UnitZ());
    n.updateTransform();
    EXPECT_EQ(n.getName(), "dummy");
    EXPECT_EQ(n.getAbsolutePosition(), Vector3::Zero());
    EXPECT_EQ(n.getAbsoluteScale(), Vector3::UnitScale());
    EXPECT_EQ(n.getAbsoluteOrientation(), Quaternion::Identity());
    EXPECT_EQ(n.getAxisZ(), Vector3::UnitZ());
    ExpectMatrixNear(n.getAbsoluteModelTransform(), Matrix4::Identity(), 0.0);
    EXPECT_EQ(updated.count, 0);
}

}  // namespace
}  // namespace varmo::scene
