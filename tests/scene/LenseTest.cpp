/*
 * Pins down how the perspective and orthogonal lenses turn their settings into projection
 * matrices, and when they rebuild them. A setter on the perspective lens marks it dirty;
 * buildTransform then does the work once and returns whether it ran. The orthogonal lens builds on
 * each call, because its scale follows the height of the camera handed to its constructor. Matrix
 * entries are therefore read after a build, either an explicit one or one set off by the camera's
 * own update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/SceneTestSupport.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/node/camera/lense/OrthogonalLense.h"
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"

namespace varmo::scene {
namespace {

using node::camera::Camera;
using node::camera::lense::OrthogonalLense;
using node::camera::lense::PerspectiveLense;
using testing::Vector3;

TEST(PerspectiveLense, DefaultsAndLazyBuild) {
    PerspectiveLense lense;
    EXPECT_EQ(lense.getType(), 0);
    EXPECT_DOUBLE_EQ(lense.getFov(), math::PI / 3.0);
    EXPECT_EQ(lense.getNear(), 1.0);
    EXPECT_EQ(lense.getFar(), 1500.0);
    EXPECT_EQ(lense.getAspectRatio(), 1.2);
    EXPECT_TRUE(lense.getUseFovY());

    // A new lens starts dirty, so the first build runs and the second, with nothing changed,
    // returns false. The weights belong to half the field of view: PI/3 halves to PI/6, whose
    // cosine is 0.5.
    EXPECT_TRUE(lense.buildTransform());
    EXPECT_DOUBLE_EQ(lense.getTanWeight(), std::tan(math::PI / 6.0));
    EXPECT_DOUBLE_EQ(lense.getCosWeight(), 0.5);
    EXPECT_FALSE(lense.buildTransform());

    // Storing the value it already has still marks the lens dirty.
    lense.setAspectRatio(lense.getAspectRatio());
    EXPECT_TRUE(lense.buildTransform());
    EXPECT_FALSE(lense.buildTransform());
}

TEST(PerspectiveLense, EverySetterMarksItDirty) {
    using Setter = void (*)(PerspectiveLense&);
    Setter const setters[] = {
        [](PerspectiveLense& l) { l.setNear(2.0); },      [](PerspectiveLense& l) { l.setFar(900.0); },
        [](PerspectiveLense& l) { l.setFov(1.0); },       [](PerspectiveLense& l) { l.setAspectRatio(0.5); },
        [](PerspectiveLense& l) { l.setUseFovY(false); },
    };
    for (auto setter : setters) {
        PerspectiveLense lense;
        // Clears the dirty state a new lens starts with; without this build the check below would
        // pass even if the setter did nothing.
        lense.buildTransform();
        setter(lense);
        EXPECT_TRUE(lense.buildTransform());
    }
}

TEST(PerspectiveLense, TheFieldOfViewSpansTheChosenAxis) {
    double const fov = 50 * math::DegToRad;
    double const t = std::tan(fov * 0.5);
    struct Case {
        bool useFovY;
        double xScale;
        double yScale;
    };
    // The ratio multiplies the half-extent of the axis the angle does not span, whichever that is.
    // At 50 degrees t is about 0.4663, so the spanned axis scales by about 2.145 and the other, at
    // ratio 0.5, by about 4.289.
    Case const cases[] = {{true, 1.0 / (0.5 * t), 1.0 / t}, {false, 1.0 / t, 1.0 / (0.5 * t)}};
    for (auto const& c : cases) {
        PerspectiveLense lense;
        lense.setFov(fov);
        lense.setAspectRatio(0.5);
        lense.setNear(2.0);
        lense.setFar(1000.0);
        lense.setUseFovY(c.useFovY);
        lense.buildTransform();
        auto const& p = lense.getProjectionTransform();
        EXPECT_NEAR(p.m[0], c.xScale, 1e-12);
        EXPECT_NEAR(p.m[5], c.yScale, 1e-12);
        // These come to -1002/998 and -4000/998. A point at z = -2 gets (2004 - 4000)/998 = -2,
        // and m[11] = -1 makes w = 2, so the division yields depth -1.
        EXPECT_NEAR(p.m[10], -(1000.0 + 2.0) / (1000.0 - 2.0), 1e-12);
        EXPECT_NEAR(p.m[14], -2.0 * 1000.0 * 2.0 / (1000.0 - 2.0), 1e-12);
        EXPECT_EQ(p.m[11], -1.0);
        // The near plane maps to depth -1 and the far plane to 1.
        EXPECT_NEAR(lense.project(Vector3(0, 0, -2.0)).z, -1.0, 1e-12);
        EXPECT_NEAR(lense.project(Vector3(0, 0, -1000.0)).z, 1.0, 1e-9);
        // Unprojection undoes the projection.
        Vector3 const point(3, -4, -50);
        Vector3 const back = lense.unproject(lense.project(point));
        EXPECT_NEAR(back.x, point.x, 1e-9);
        EXPECT_NEAR(back.y, point.y, 1e-9);
        EXPECT_NEAR(back.z, point.z, 1e-9);
    }
}

TEST(OrthogonalLense, KeepsItsFieldOfViewAndFixedWeights) {
    Camera camera;
    OrthogonalLense lense(camera);
    EXPECT_EQ(lense.getType(), 1);
    EXPECT_DOUBLE_EQ(lense.getFov(), math::PI_OVER_4);
    EXPECT_DOUBLE_EQ(lense.getAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ(lense.getTanWeight(), 0.5);
    EXPECT_EQ(lense.getCosWeight(), 1.0);
    lense.setFov(1.0);
    EXPECT_DOUBLE_EQ(lense.getFov(), math::PI_OVER_4);
    EXPECT_EQ(lense.getTanWeight(), 0.5);
    EXPECT_EQ(lense.getCosWeight(), 1.0);
}

TEST(OrthogonalLense, RebuildsOnEveryCameraUpdateFromTheCameraHeight) {
    Camera camera;
    auto lense = std::make_shared<OrthogonalLense>(camera);
    camera.setLense(lense);
    EXPECT_TRUE(lense->buildTransform());
    EXPECT_TRUE(lense->buildTransform());
    // No explicit build follows: updating the camera makes its attached lens rebuild. The visible
    // height equals the camera's z, so the y scale is 0.01 at 200 and half that at 400.
    camera.setPosition(Vector3(0, 0, 200));
    camera.updateTransform();
    EXPECT_NEAR(lense->getProjectionTransform().m[5], 2.0 / 200.0, 1e-15);
    camera.setPosition(Vector3(0, 0, 400));
    camera.updateTransform();
    EXPECT_NEAR(lense->getProjectionTransform().m[5], 2.0 / 400.0, 1e-15);
}

TEST(OrthogonalLense, SeesTheCameraHeightOnTheFieldOfViewAxis) {
    struct Case {
        bool useFovY;
        double width;
        double height;
    };
    // The camera stands at z = 1000, so the chosen axis sees 1000 units and the other 1000 * 0.5 =
    // 500.
    Case const cases[] = {{true, 500.0, 1000.0}, {false, 1000.0, 500.0}};
    for (auto const& c : cases) {
        Camera camera;
        camera.setPosition(Vector3(0, 0, 1000));
        OrthogonalLense lense(camera);
        lense.setAspectRatio(0.5);
        lense.setUseFovY(c.useFovY);
        lense.buildTransform();
        // The corners of the visible area map to the clip-space corners.
        Vector3 const corner = lense.project(Vector3(c.width * 0.5, c.height * 0.5, -10));
        EXPECT_NEAR(corner.x, 1.0, 1e-12) << c.useFovY;
        EXPECT_NEAR(corner.y, 1.0, 1e-12) << c.useFovY;
        auto const& p = lense.getProjectionTransform();
        // The planes are left at near 1 and far 1500, which gives -2/(1500 - 1) and -(1500 +
        // 1)/(1500 - 1).
        EXPECT_NEAR(p.m[10], -2.0 / 1499.0, 1e-15);
        EXPECT_NEAR(p.m[14], -1501.0 / 1499.0, 1e-15);
        EXPECT_EQ(p.m[15], 1.0);
    }
}

TEST(OrthogonalLense, UnprojectIsADirectionWithoutTranslation) {
    Camera camera;
    camera.setPosition(Vector3(0, 0, 1000));
    // Several plane pairs show that the depth range does not leak into the result. With planes 1
    // and 1500, undoing the depth offset too would send depth 0 to z = -750.5 instead of 0.
    for (auto planes : {std::pair{1.0, 1500.0}, std::pair{10.0, 200.0}, std::pair{0.5, 90000.0}}) {
        OrthogonalLense lense(camera);
        lense.setNear(planes.first);
        lense.setFar(planes.second);
        lense.setAspectRatio(0.5);
        lense.buildTransform();
        EXPECT_EQ(lense.unproject(Vector3(0, 0, 0)), Vector3::Zero());
        Vector3 const edge = lense.unproject(Vector3(1, 1, 0));
        EXPECT_NEAR(edge.x, 250.0, 1e-9);
        EXPECT_NEAR(edge.y, 500.0, 1e-9);
        EXPECT_NEAR(edge.z, 0.0, 1e-9);
    }
}

TEST(OrthogonalLense, StoringTheAxisFlagDoesNotMarkItDirty) {
    Camera camera;
    camera.setPosition(Vector3(0, 0, 1000));
    OrthogonalLense lense(camera);
    lense.setAspectRatio(0.5);
    lense.buildTransform();
    // The first build spans the y axis, so the width is 500 and this is 2/500 = 0.004; after the
    // switch and a build the width is 1000 and the entry 0.002.
    double const before = lense.getProjectionTransform().m[0];
    lense.setUseFovY(false);
    EXPECT_FALSE(lense.getUseFovY());
    // Nothing changes until the next build, which always runs.
    EXPECT_EQ(lense.getProjectionTransform().m[0], before);
    EXPECT_TRUE(lense.buildTransform());
    EXPECT_NEAR(lense.getProjectionTransform().m[0], 2.0 / 1000.0, 1e-15);
}

}  // namespace
}  // namespace varmo::scene
