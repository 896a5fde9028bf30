// The panorama angle arithmetic and the sphere camera's conversions and
// limits, on a test render view whose camera stands at the origin.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/TestRenderView.h"
#include "varmo/app/api/animation/PanoramaConstraintorFunc.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/math/MathConstants.h"
#include "varmo/panorama/PanoramaAngle.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/panorama/PanoramaDefines.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test::panorama {
namespace {

using app::api::animation::PanoramaConstraintorFunc;
using Func = app::api::controller::CommonSphereNodeControlFunc;
using Vector2 = Func::Vector2;
using Vector3 = Func::Vector3;
using EulerAngle = Func::EulerAngle;
using Quaternion = Func::Quaternion;

// Checks angle folding, screen-to-angle conversions and camera limits against values worked out by
// hand. The plain tests pass literal angles to free functions. The SphereCamera tests aim the
// fixture's camera with look(), hand the view or its camera to static functions, and compare what
// is returned or what the lens and camera hold afterwards. Directions have z as up and y as north.
// The position test has to build a terrain first, because its height limits come from that
// terrain's tile sizes.
constexpr double kPi = math::PI;
constexpr float kTwoPiF = static_cast<float>(2.0 * math::PI);

// The tolerance bounds the error on each axis separately, not the distance between the two points.
void expectNear(Vector3 const& a, Vector3 const& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(PanoramaAngle, FoldingIntoOneTurn) {
    struct Case {
        float angle, radians, degrees;
    };
    // The same input is read once as radians and once as degrees. For -720.5, adding 115 turns of
    // 2π gives about 2.07, and adding three turns of 360 gives 359.5. A full turn stays a full
    // turn, so the range includes its upper end as well as 0.
    for (auto const& c : std::vector<Case>{
             {-0.5f, kTwoPiF - 0.5f, 359.5f},
             {7.0f, 7.0f - kTwoPiF, 7.0f},
             {kTwoPiF, kTwoPiF, kTwoPiF},
             {0.0f, 0.0f, 0.0f},
             {360.0f, 360.0f - 57.0f * kTwoPiF, 360.0f},
             {-720.5f, -720.5f + 115.0f * kTwoPiF, 359.5f},
         }) {
        SCOPED_TRACE(c.angle);
        // The wide tolerance leaves room for single-precision rounding over many turns, such as
        // the 57 taken off 360 radians.
        EXPECT_NEAR(::varmo::panorama::AbsRadian(c.angle), c.radians, 1e-3f);
        EXPECT_FLOAT_EQ(::varmo::panorama::AbsDegree(c.angle), c.degrees);
    }
    // The two examples exactly as single-precision sums.
    EXPECT_EQ(::varmo::panorama::AbsRadian(-0.5f), kTwoPiF - 0.5f);
    EXPECT_EQ(::varmo::panorama::AbsRadian(7.0f), 7.0f - kTwoPiF);
}

// Angles taken from documents may be anything: far out of range a float no
// longer changes by one turn, and the fold must still end in range.
TEST(PanoramaAngle, FarOutOfRangeAndNotFiniteAnglesStillFold) {
    // Neighbouring floats near 1e9 are 64 apart, so subtracting 2π gives the same number back and
    // a loop taking off one turn at a time would never end. Near 123456 they are 1/128 apart, so
    // there a turn still counts.
    for (float angle : {1e9f, -3e12f, 3.4e38f, -3.4e38f, 123456.0f}) {
        SCOPED_TRACE(angle);
        float const r = ::varmo::panorama::AbsRadian(angle);
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, kTwoPiF);
        float const d = ::varmo::panorama::AbsDegree(angle);
        EXPECT_GE(d, 0.0f);
        EXPECT_LE(d, 360.0f);
    }
    // Infinity and NaN have no position within a turn, so a fixed result of 0 is required instead
    // of a range.
    for (float angle : {INFINITY, -INFINITY, NAN}) {
        EXPECT_EQ(::varmo::panorama::AbsRadian(angle), 0.0f);
        EXPECT_EQ(::varmo::panorama::AbsDegree(angle), 0.0f);
    }
}

TEST(PanoramaAngle, DifferenceBySign) {
    struct Case {
        float a, b, want;
    };
    // The expected value is the distance between the two magnitudes, whatever the signs: 1 and -3
    // give |1 - 3| = 2, not the 4 that separates them on the number line.
    for (auto const& c : std::vector<Case>{{1.0f, 3.0f, 2.0f},
                                           {-1.0f, -3.0f, 2.0f},
                                           {1.0f, -3.0f, 2.0f},
                                           {-1.0f, 3.0f, 2.0f},
                                           {2.0f, -0.5f, 1.5f},
                                           {0.0f, -2.0f, 2.0f},
                                           {0.0f, 0.0f, 0.0f}}) {
        EXPECT_FLOAT_EQ(::varmo::panorama::DiffRadian(c.a, c.b), c.want) << c.a << " " << c.b;
    }
}

TEST(PanoramaDefines, FieldOfViewBoundsAndNoPanorama) {
    // Both bounds are in radians, 90° and 30°.
    EXPECT_DOUBLE_EQ(scene::panorama::MAX_FOV, kPi / 2.0);
    EXPECT_DOUBLE_EQ(scene::panorama::MIN_FOV, kPi / 6.0);
    // The constant is a C string, so its characters are compared and not its address.
    EXPECT_STREQ(scene::panorama::INVALID_PANOID, "0");
}

// A panorama camera at the origin of a 400 x 300 view with a 60° vertical
// field of view.
class SphereCamera : public ::testing::Test {
protected:
    void SetUp() override {
        view.setViewport({0, 0, 400, 300});
        lense()->setFov(60.0 * math::DegToRad);
        lense()->setUseFovY(true);
        // The ratio is height over width, 0.75 here. As the field of view applies to the height,
        // half the view's height corresponds to tan 30°.
        lense()->setAspectRatio(300.0 / 400.0);
        lense()->setNear(0.1);
        lense()->setFar(1000.0);
        look({0, 1, 0});
    }
    scene::node::camera::ICamera& camera() { return *view.getSceneManager()->getCamera(); }
    std::shared_ptr<scene::node::camera::lense::ILense> lense() { return camera().getLense(); }
    // The direction is added to the position to make a target point, so it need not have unit
    // length; two of the pan and tilt cases pass vectors of length √2.
    void look(Vector3 const& direction, Vector3 const& at = Vector3::Zero()) {
        camera().lookAt(at, at + direction, Vector3::UnitZ());
        camera().updateTransform();
    }
    Vector2 centre() const { return {200.0, 150.0}; }

    TestRenderView view;
};

TEST_F(SphereCamera, PanAndTiltOfScreenPoints) {
    struct Case {
        const char* name;
        Vector3 direction;
        double pan, tilt;
    };
    // With r on both horizontal axes the horizontal part has length 1, so a vertical part of 1 or
    // -1 means a tilt of exactly 45°.
    double const r = std::sqrt(0.5);
    // Pan runs counter-clockwise from north as seen from above, so west is a quarter turn and east
    // three quarters. Tilt is positive above the horizon.
    for (auto const& c : std::vector<Case>{{"north", {0, 1, 0}, 0.0, 0.0},
                                           {"west", {-1, 0, 0}, kPi / 2, 0.0},
                                           {"south", {0, -1, 0}, kPi, 0.0},
                                           {"east", {1, 0, 0}, 3 * kPi / 2, 0.0},
                                           {"north-east, down", {r, r, -1}, 7 * kPi / 4, -kPi / 4},
                                           {"south-west, up", {-r, -r, 1}, 3 * kPi / 4, kPi / 4}}) {
        SCOPED_TRACE(c.name);
        look(c.direction);
        EulerAngle const a = Func::GetScreenPointPanTiltAngle(&view, centre());
        EXPECT_NEAR(a.first, c.pan, 1e-5);
        EXPECT_NEAR(a.second, c.tilt, 1e-6);
        EXPECT_EQ(a.third, 0.0);
        // The camera's own angles must be those of the view's centre point, to a much tighter
        // tolerance than the table uses.
        EulerAngle const camera = Func::GetCameraPanTiltAngle(&view);
        EXPECT_NEAR(camera.first, a.first, 1e-12);
        EXPECT_NEAR(camera.second, a.second, 1e-12);
    }
    // Looking north, a point left of the centre looks west of north and one
    // below the centre looks down.
    look({0, 1, 0});
    // By perspective, 100 pixels off the centre is atan(100 / 150 * tan 30°), about 0.37. To the
    // left that is the pan itself; to the right it wraps to about 2π - 0.37 = 5.92, which is why
    // the bound there is 3π/2.
    double const left = Func::GetScreenPointPanTiltAngle(&view, {100, 150}).first;
    EXPECT_GT(left, 0.1);
    EXPECT_LT(left, kPi / 2);
    EXPECT_GT(Func::GetScreenPointPanTiltAngle(&view, {300, 150}).first, 3 * kPi / 2);
    // Screen y grows downwards, so y = 250 is below the centre and has a negative tilt.
    EXPECT_LT(Func::GetScreenPointPanTiltAngle(&view, {200, 250}).second, -0.1);
    EXPECT_GT(Func::GetScreenPointPanTiltAngle(&view, {200, 50}).second, 0.1);
}

TEST_F(SphereCamera, EulerAnglesAndQuaternions) {
    // Any orientation: the first angle is dropped.
    for (auto const& q : {Quaternion::Identity(), Func::MakeQuaternion(Vector3::UnitY(), 0.7),
                          Func::MakeQuaternion(Vector3(0.6, 0.0, 0.8), -2.1),
                          EulerAngle(0.3, -1.1, 2.5).toQuaternion()}) {
        // This holds even for the last orientation, built with a first angle of 0.3, so a general
        // orientation does not survive the way through Euler angles and back.
        EXPECT_EQ(Func::GetEulerAngle(q).first, 0.0);
    }
    // Pan-and-tilt orientations (first angle 0) come back as they went in.
    for (auto const& a : {EulerAngle(0, 0, 0), EulerAngle(0, kPi / 2, 0), EulerAngle(0, 1.2, 3.0),
                          EulerAngle(0, 2.8, -2.0), EulerAngle(0, -0.4, 0.9)}) {
        // The samples include second angles below 0 and beyond a quarter turn, which must not be
        // folded into a narrower range.
        EulerAngle const back = Func::GetEulerAngle(Func::GetQuaternion(a));
        EXPECT_NEAR(back.second, a.second, 1e-9);
        EXPECT_NEAR(back.third, a.third, 1e-9);
    }
    // The order of the three turns: third, then second, then first, applied
    // to a vector from the left.
    EulerAngle const a(0.4, -0.9, 2.2);
    Vector3 const v(0.3, -1.2, 2.0);
    Quaternion const q1 = EulerAngle(a.first, 0, 0).toQuaternion();
    Quaternion const q2 = EulerAngle(0, a.second, 0).toQuaternion();
    Quaternion const q3 = EulerAngle(0, 0, a.third).toQuaternion();
    // Written as a product this is q3 * q2 * q1, so the turn by the first angle reaches the vector
    // first.
    expectNear(Func::GetQuaternion(a) * v, q3 * (q2 * (q1 * v)));
    // The opposite order must land clearly elsewhere; otherwise the check above could not tell the
    // two orders apart.
    EXPECT_GT((Func::GetQuaternion(a) * v - q1 * (q2 * (q3 * v))).length(), 0.1);
}

TEST_F(SphereCamera, QuaternionFromAnAxisAsGiven) {
    Quaternion const quarter = Func::MakeQuaternion(Vector3::UnitZ(), kPi / 2);
    expectNear(quarter * Vector3::UnitX(), Vector3::UnitY());
    // The axis is not normalised: a longer axis gives a longer quaternion.
    Quaternion const scaled = Func::MakeQuaternion(Vector3(0, 0, 2), kPi / 2);
    // The axis length scales the vector part alone: z becomes 2 * sin 45° = 1.414 while w stays
    // cos 45° = 0.707. A caller that needs a pure rotation has to pass a unit axis.
    EXPECT_NEAR(scaled.z, 2 * std::sin(kPi / 4), 1e-12);
    EXPECT_NEAR(scaled.w, std::cos(kPi / 4), 1e-12);
    EXPECT_EQ(Func::GetOrientationFromWorldCoord(view.getSceneManager()->getCamera(), 1.0f, Vector3(1, 2, 3),
                                                 Func::Vector2f(4, 5)),
              Quaternion::Identity());
}

TEST_F(SphereCamera, ViewScreenCoordinates) {
    look({0, 1, 0});
    // Here x runs clockwise from north and y is the angle from straight up, so a level look gives
    // y = π/2.
    Vector2 const centre = Func::GetViewScreenCoord(&view, Func::Vector2f(200, 150));
    EXPECT_NEAR(centre.x, 0.0, 1e-5);
    EXPECT_NEAR(centre.y, kPi / 2, 1e-6);
    // Left and right of the centre by the same angle, below the horizon by
    // the tilt of the point.
    Vector2 const left = Func::GetViewScreenCoord(&view, Func::Vector2f(100, 150));
    Vector2 const right = Func::GetViewScreenCoord(&view, Func::Vector2f(300, 150));
    // The two sides mirror each other across north: right is about 0.37 and left about 5.92,
    // together one full turn.
    EXPECT_NEAR(left.x, 2 * kPi - right.x, 1e-5);
    EXPECT_GT(right.x, 0.1);
    double const downTilt = Func::GetScreenPointPanTiltAngle(&view, {200, 250}).second;
    EXPECT_NEAR(Func::GetViewScreenCoord(&view, Func::Vector2f(200, 250)).y, kPi / 2 - downTilt, 1e-6);
    // The camera's heading turns the result.
    look({1, 0, 0});
    // East is π/2 here but 3π/2 as a pan, because the two functions count in opposite directions.
    EXPECT_NEAR(Func::GetViewScreenCoord(&view, Func::Vector2f(200, 150)).x, kPi / 2, 1e-5);
}

TEST_F(SphereCamera, PointAtMetersAlongPanAndTilt) {
    struct Case {
        const char* name;
        double pan, tilt;
        Vector3 want;
    };
    // The height of 35 appears in no expected point: the result's z is counted from 0, not from
    // the starting point.
    Vector3 const from(100, 200, 35);
    double const s = 10 * std::sin(kPi / 6);
    // The horizontal move is the full 10 m whatever the tilt, so even straight down lands 10 m
    // north. The height is 10 * sin(tilt), but not below -2.5: at -30° the sine gives -5, which is
    // held at -2.5, while -0.1 gives about -1.0 and passes.
    for (auto const& c : std::vector<Case>{{"north, level", 0, 0, {100, 210, 0}},
                                           {"west, level", kPi / 2, 0, {90, 200, 0}},
                                           {"east, up", 3 * kPi / 2, kPi / 6, {110, 200, s}},
                                           {"south, a little down", kPi, -kPi / 6, {100, 190, -2.5}},
                                           {"straight down", 0, -kPi / 2, {100, 210, -2.5}},
                                           {"slightly down", 0, -0.1, {100, 210, -10 * std::sin(0.1)}}}) {
        SCOPED_TRACE(c.name);
        expectNear(Func::GetWtmCoordWithMetersAndPanTilt(from, {c.pan, c.tilt}, 10.0), c.want);
    }
}

TEST_F(SphereCamera, NearAndFarPlanes) {
    struct Case {
        const char* name;
        double height;
        bool fovY;
        double aspect;
        EulerAngle angle;
        double far;
    };
    double const t30 = std::tan(kPi / 6);
    // The far distance is h + 1 + h * tan(angle), where h is the height but at least 50, and the
    // angle is the second Euler angle plus half the vertical field, at most 85°. Height 0 gives
    // 28.87 + 51, cut to 79. A horizontal field is first multiplied by the aspect ratio: 60° * 0.5
    // has a half of 15°, and 26.79 + 101 is cut to 127. For -100° the angle is -70° and the result
    // -86, which as an unsigned number is 4294967210.
    for (auto const& c : std::vector<Case>{
             {"at height 0", 0, true, 0.75, {0, 0, 0}, std::floor(t30 * 50 + 51)},
             {"above 50 m", 200, true, 0.75, {0, 0, 0}, std::floor(t30 * 200 + 201)},
             {"horizontal field", 100, false, 0.5, {0, 0, 0}, std::floor(std::tan(kPi / 12) * 100 + 101)},
             {"held at 85°", 0, true, 0.75, {0, 80 * math::DegToRad, 1.0}, std::floor(std::tan(85 * math::DegToRad) * 50 + 51)},
             // A negative far distance wraps round 32 bits as the planes
             // always have.
             {"wrapped", 0, true, 0.75, {0, -100 * math::DegToRad, 0},
              static_cast<double>(static_cast<std::uint32_t>(
                  static_cast<std::int64_t>(std::trunc(std::tan(-70 * math::DegToRad) * 50 + 51))))},
         }) {
        SCOPED_TRACE(c.name);
        // The lens keeps its settings from case to case, so the axis and the ratio are both set
        // again.
        lense()->setUseFovY(c.fovY);
        lense()->setAspectRatio(c.aspect);
        camera().setPosition(Vector3(0, 0, c.height));
        camera().setOrientation(Func::GetQuaternion(c.angle));
        PanoramaConstraintorFunc::ConstraintCameraNearFar(nullptr, &view, view.getSceneManager()->getCamera());
        EXPECT_EQ(lense()->getNear(), 0.1);
        EXPECT_EQ(lense()->getFar(), c.far);
    }
}

TEST_F(SphereCamera, PositionLimits) {
    double const half = 16777216.0;
    scene::terrain::TerrainOption option;
    // The terrain reaches the distance half to either side of x = y = 0.
    option.origin = Vector3(half, half, 0);
    option.minCoord = Vector3(-half, -half, 0);
    option.maxCoord = Vector3(half, half, 0);
    option.minLevel = 2;
    option.maxLevel = 12;
    option.rootSize = 2 * half;
    option.rootScale = 1.0;
    option.visibleTileResolution = 512;
    option.unvisibleTileResolution = 512;
    option.tileSystem = "varmo";
    auto const terrain = scene::factory::MapTerrainFactory::CreateFlatTerrain(view, option.minCoord, option.maxCoord);
    view.getSceneManager()->setTerrain(terrain);
    terrain->setOption(option);
    terrain->initialize();
    view.setViewport({0, 0, 300, 400});
    look({0, 0, -1}, Vector3(0, 0, 1000));
    auto const tiles = terrain->getTileSystem();
    // The allowed heights run from the tile height at level 14, two past the maximum level, up to
    // 0.7 of the tile height at level 2.
    double const lower = tiles->getTileInfoPerLevel(option.maxLevel + 2).height;
    double const upper = tiles->getTileInfoPerLevel(option.minLevel).height * 0.7;
    ASSERT_LT(lower, upper);

    struct Case {
        double asked, want;
    };
    // Halfway between the limits, so this height must come back unchanged.
    double const between = (lower + upper) / 2;
    for (auto [asked, want] :
         std::vector<Case>{{lower / 2, lower}, {-5, lower}, {between, between}, {upper * 2, upper}}) {
        EXPECT_DOUBLE_EQ(PanoramaConstraintorFunc::ConstraintMinMaxPosition(nullptr, &view, {0, 0, asked}).z, want)
            << asked;
    }
    // Far past the north-east corner: back inside by half the view seen
    // straight down from the height.
    Vector3 const held = PanoramaConstraintorFunc::ConstraintMinMaxPosition(nullptr, &view, {1e12, 1e12, between});
    // Half the ground extent of the view is the tangent weight times the height along the axis the
    // field of view applies to, and the aspect ratio times that along the other. Stopping this far
    // from the terrain's edge keeps the view from reaching past it.
    double const w = lense()->getTanWeight() * between;
    EXPECT_NEAR(held.x, half - (lense()->getUseFovY() ? lense()->getAspectRatio() * w : w), 1e-3);
    EXPECT_NEAR(held.y, half - (lense()->getUseFovY() ? w : lense()->getAspectRatio() * w), 1e-3);
    EXPECT_LT(held.x, half);

    PanoramaConstraintorFunc::ConstraintCameraPosition(nullptr, &view, view.getSceneManager()->getCamera());
    // This position breaks the x limit and the height limit together, and a single call must
    // correct both.
    camera().setPosition(Vector3(1e12, 0, 1e9));
    PanoramaConstraintorFunc::ConstraintCameraPosition(nullptr, &view, view.getSceneManager()->getCamera());
    EXPECT_DOUBLE_EQ(camera().getAbsolutePosition().z, upper);
    EXPECT_LT(camera().getAbsolutePosition().x, half);
    terrain->release();
}

}  // namespace
}  // namespace varmo::test::panorama
