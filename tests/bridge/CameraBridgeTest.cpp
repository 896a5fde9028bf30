// The camera bridge on a map view built through the controller at screen
// scale 3: moves and animations posted and run in a later frame, the
// getters read from the view's camera snapshot at once, picking and area
// fitting, and the initialisation check every call makes first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/QMException.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/PublicServices.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapCameraManager.h"
#include "varmo/bridge/managers/MapViewInfoManager.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using sdk::CameraUpdate;
using sdk::MapPoint;
using EngineCamera = app::api::MapCameraManager;
using EngineViewInfo = app::api::MapViewInfoManager;

// A full turn in radians, added or taken off to get the expected normalised angle.
constexpr double kTurn = 2.0 * math::PI;

// Starts a full controller with one map view and reaches the camera from two sides. The bridge
// manager, camera, is under test; engineCamera and viewInfo ask the engine directly, so expected
// heights and level limits do not come from the calls being checked. The bridge only posts its
// commands, so a test has to pump frames before it can see their effect.
class CameraBridgeTest : public ::testing::Test {
protected:
    // The harness has to run before the engine and its view can be fetched, and the engine-side
    // managers need both. A failed ASSERT here makes GoogleTest skip the test body, so tests use
    // these pointers without checking them again.
    void SetUp() override {
        ControllerHarness::Options options;
        options.screenScale = 3.0;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        // The factories convert the camera's target through the public slot.
        bridge::registerPublicServices();
        ASSERT_NE(harness.map(), nullptr);
        // Throws away the calls recorded during start-up, so cameraCallbacks starts counting from
        // here.
        harness.map()->take();
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
        camera = std::dynamic_pointer_cast<bridge::MapCameraManager>(
            harness.controller().engineInterface()->getManagerProtocol(bridge::MapCameraManager::kName));
        ASSERT_NE(camera, nullptr);
        engineCamera = EngineCamera::Get(engine.get(), view.get());
        viewInfo = EngineViewInfo::Get(engine.get(), view.get());
        ASSERT_NE(engineCamera, nullptr);
        ASSERT_NE(viewInfo, nullptr);
    }

    math::algebra::Vector3T<double, double> cameraAt() const {
        return view->getSceneManager()->getCamera()->getAbsolutePosition();
    }
    double heightOf(int level) const { return engineCamera->getCameraHeightPerLevel(level); }
    // The height halfway between a level and the next one. Moves by level and area limits land
    // here rather than on the level's own height. It needs the height of level + 1, even when
    // level is the highest.
    double middleOf(int level) const { return (heightOf(level) + heightOf(level + 1)) / 2.0; }
    std::shared_ptr<MapPoint> centre() const {
        auto const [longitude, latitude] = harness.siteCentre();
        return MapPoint::create(longitude, latitude);
    }
    // The camera-callback reports the map view has had so far.
    int cameraCallbacks() {
        // take hands over the calls since the previous take, so the total has to be kept in
        // callbacks. With one report in the first poll and none in the second, both answer 1,
        // which lets pumpUntil ask repeatedly.
        auto const calls = harness.map()->take();
        callbacks += static_cast<int>(std::count(calls.begin(), calls.end(), "camera done"));
        return callbacks;
    }
    // Jumps to the site's centre at `level` with the given angles and lets
    // the frame run.
    void placeCamera(std::int64_t level, double rotation, double tilt) {
        // The last argument asks for no report, so placing the camera leaves the count from
        // cameraCallbacks unchanged.
        camera->moveCameraWithCameraUpdate(
            CameraUpdate::makeWithTarget(centre(), level, rotation, tilt, harness.map()), "map", false);
        harness.pumpFrames(1);
    }

    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<bridge::MapCameraManager> camera;
    std::shared_ptr<EngineCamera> engineCamera;
    std::shared_ptr<EngineViewInfo> viewInfo;
    int callbacks = 0;
};

TEST_F(CameraBridgeTest, MovesRunInCallOrderInALaterFrameAndWriteTheLevelHeight) {
    placeCamera(12, 0.0, 0.0);
    auto const levelBefore = camera->getZoomLevelofMapView("map");
    auto const first = CameraUpdate::makeWithTarget(centre(), 15, harness.map());
    auto const second = CameraUpdate::makeWithTarget(centre(), 16, harness.map());
    camera->moveCameraWithCameraUpdate(first, "map", true);
    camera->moveCameraWithCameraUpdate(second, "map", false);
    // Nothing has run yet: the getter answers the old camera.
    EXPECT_EQ(camera->getZoomLevelofMapView("map"), levelBefore);
    // An update built from a level holds the height -1.0 until its move runs. Only then is the
    // level's height looked up and written into the update's own position, so later tests take a
    // remaining -1.0 as proof that a command was skipped.
    EXPECT_EQ(first->cameraPosition()->height(), -1.0);

    harness.pumpFrames(1);
    EXPECT_DOUBLE_EQ(first->cameraPosition()->height(), middleOf(15));
    EXPECT_DOUBLE_EQ(second->cameraPosition()->height(), middleOf(16));
    EXPECT_NEAR(cameraAt().z, middleOf(16), 1e-6 * middleOf(16)) << "the later call wins";
    EXPECT_NEAR(camera->getCameraPosition("map").z, middleOf(16), 1e-6 * middleOf(16));

    // The move with the flag reports once, the other not at all.
    harness.pumpFrames(3);
    EXPECT_EQ(cameraCallbacks(), 1);
}

TEST_F(CameraBridgeTest, AnimationsByKindAndTheAnimationSwitch) {
    placeCamera(14, 0.0, 0.0);
    auto const start = cameraAt();

    // An orientation update turns only: its target and the elevation option
    // play no part.
    auto const turn = CameraUpdate::makeWithRotation(0.5, 0.0, harness.map());
    // A decoy far from the site: if the turn used its target, the camera would leave its start by
    // far more than the metre allowed below.
    turn->cameraPosition()->setTargetPoint(MapPoint::create(100.0, -30.0));
    camera->animateCameraWithCameraUpdate(turn, {true, false, 400}, "map", true);
    ASSERT_TRUE(harness.pumpUntil([&] { return cameraCallbacks() == 1; }));
    EXPECT_NEAR(cameraAt().x, start.x, 1.0);
    EXPECT_NEAR(cameraAt().y, start.y, 1.0);
    EXPECT_NEAR(camera->getRotationAngle("map"), 0.5, 1e-6);

    // A transform resolved without animation: the current target, height and
    // tilt with the rotation plus 0.5.
    auto const transform = sdk::CameraTransform::create({0.0, 0.0}, 0.0, 0.5, 0.0);
    auto const byTransform = CameraUpdate::makeWithTransform(transform);
    auto const resolved = camera->getCameraPosition(byTransform, false, "map");
    ASSERT_NE(resolved, nullptr);
    auto const target = camera->getTargetPoint("map");
    auto const wgs = bridge::QMCoordConverter::to4326(target.x, target.y);
    EXPECT_NEAR(resolved->targetPoint()->wgsCoord().longitude, wgs.x, 1e-9);
    EXPECT_NEAR(resolved->targetPoint()->wgsCoord().latitude, wgs.y, 1e-9);
    EXPECT_DOUBLE_EQ(resolved->height(), target.z);
    // The turn above ended at 0.5 and the transform adds 0.5, which gives 1.0. Its other parts are
    // zero and keep the current values.
    EXPECT_NEAR(resolved->rotation(), 1.0, 1e-6);
    EXPECT_NEAR(resolved->tilt(), camera->getCameraOrientation("map").y, 1e-12);
    EXPECT_FALSE(resolved->byLevel());

    // Animated, the same transform turns by 0.5 from where the camera stands.
    camera->animateCameraWithCameraUpdate(byTransform, {false, false, 300}, "map", true);
    ASSERT_TRUE(harness.pumpUntil([&] { return cameraCallbacks() == 2; }));
    // Resolving the position earlier must not have moved the camera: had it already stood at 1.0,
    // this turn would end at 1.5.
    EXPECT_NEAR(camera->getRotationAngle("map"), 1.0, 1e-6);
    EXPECT_NEAR(cameraAt().z, start.z, 1e-6 * start.z);

    // With animations off a move lands in the next frame, a turn still takes
    // its time.
    camera->setAnimationEnabled(false, "map");
    camera->animateCameraWithCameraUpdate(CameraUpdate::makeWithTarget(centre(), 11, harness.map()),
                                          {false, false, 5000}, "map", false);
    harness.pumpFrames(1);
    EXPECT_NEAR(cameraAt().z, middleOf(11), 1e-6 * middleOf(11));
    // Both corners are the same point, so the area has no extent and the height comes from the
    // limit alone: the middle of level 13.
    auto const area = sdk::AreaRect::create(centre(), centre());
    camera->animateCameraWithCameraUpdate(CameraUpdate::makeWithArea(area, 13), {false, false, 5000}, "map",
                                          false);
    harness.pumpFrames(1);
    EXPECT_NEAR(cameraAt().z, middleOf(13), 1e-6 * middleOf(13));
    camera->animateCameraWithCameraUpdate(CameraUpdate::makeWithRotation(2.0, 0.0, harness.map()),
                                          {false, false, 5000}, "map", true);
    harness.pumpFrames(2);
    // The turn goes from 1.0 to 2.0. After two frames it has to be short of 1.9, which a jump
    // would not be; pumpUntil then waits for the report that marks its end.
    EXPECT_LT(camera->getRotationAngle("map"), 1.9) << "turned at once";
    ASSERT_TRUE(harness.pumpUntil([&] { return cameraCallbacks() == 3; }));
    EXPECT_NEAR(camera->getRotationAngle("map"), 2.0, 1e-6);
}

// A transform moves the target by degrees, animated or at once: at 60
// degrees north a degree of latitude spans twice the map metres it does at
// the equator. Past the map's edge the latitude stops there.
TEST_F(CameraBridgeTest, ATransformGoesAsFarAnimatedAsAtOnceAtAHighLatitude) {
    auto const map = harness.map();
    auto const rect = map->viewRect();
    // Reads the geographic point under the view's middle, so the result reflects what the engine
    // shows and not just the position asked for. The check is an EXPECT because a fatal ASSERT
    // returns without a value, which a lambda with a result does not allow.
    auto const middle = [&] {
        auto const at = map->getPosition({rect.size.width / 2, rect.size.height / 2});
        EXPECT_TRUE(at->hasWgsCoord());
        return at->wgsCoord();
    };
    // Deltas are written as longitude, then latitude. The longitude is checked as a change, the
    // latitude as an end value from the start at 60 degrees: 60 + 1 gives 61. In the last case 60
    // + 40 would be 100, past the pole, so 85 is expected with a wider tolerance.
    struct Case {
        char const* what;
        sdk::CameraTransformDelta delta;
        double wantLatitude;
        double tolerance;
    } const cases[] = {
        {"a degree north", {0.0, 1.0}, 61.0, 0.01},
        {"two degrees east", {2.0, 0.0}, 60.0, 0.01},
        {"half a degree south-west", {-0.5, -0.5}, 59.5, 0.01},
        // The engine keeps the view's edge inside the map, a little short.
        {"beyond the map's edge", {0.0, 40.0}, 85.0, 0.06},
    };
    for (bool const animated : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (animated ? ", animated" : ", at once"));
            bool placed = false;
            // Each round starts again from the same place and waits for the move to report, so no
            // case builds on where the one before it ended.
            map->moveCamera(CameraUpdate::makeWithTarget(MapPoint::create(20.0, 60.0), 10, 0.0, 0.0, map),
                            [&] { placed = true; });
            ASSERT_TRUE(harness.pumpUntil([&] { return placed; }));
            harness.pumpFrames(1);
            auto const before = middle();

            auto const update =
                CameraUpdate::makeWithTransform(sdk::CameraTransform::create(c.delta, 0.0, 0.0, 0.0));
            bool arrived = false;
            if (animated) {
                map->animateCamera(update, {false, false, 300}, [&] { arrived = true; });
            } else {
                map->moveCamera(update, [&] { arrived = true; });
            }
            ASSERT_TRUE(harness.pumpUntil([&] { return arrived; }));
            harness.pumpFrames(1);
            auto const after = middle();
            EXPECT_NEAR(after.longitude - before.longitude, c.delta.deltaLon, 0.01);
            EXPECT_NEAR(after.latitude, c.wantLatitude, c.tolerance);
            EXPECT_TRUE(std::isfinite(map->cameraHeight()));
        }
    }
}

TEST_F(CameraBridgeTest, AnglesAreNormalised) {
    struct Case {
        double rotation;
        double expected;
    };
    // -0.5 gains a full turn and becomes about 5.783, 7.0 loses one and becomes about 0.717, and
    // 1.0 already lies within a turn and stays.
    for (auto const& c : {Case{-0.5, kTurn - 0.5}, Case{7.0, 7.0 - kTurn}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.rotation);
        placeCamera(14, c.rotation, 0.0);
        EXPECT_NEAR(camera->getRotationAngle("map"), c.expected, 1e-9);
        EXPECT_GE(camera->getTiltAngle("map"), 0.0);
    }
}

// Commands for an unknown view are skipped without throwing, and no report follows even with the
// callback flag set. Getters answer the zero value of their type; getMapPoint still returns a
// point object, at 0, 0, while the area fit answers null.
TEST_F(CameraBridgeTest, AViewTheEngineDoesNotHaveAnswersZeroValues) {
    LogCapture log;
    auto const update = CameraUpdate::makeWithTarget(centre(), 12, 0.0, 0.0, harness.map());
    camera->moveCameraWithCameraUpdate(update, "nowhere", true);
    camera->animateCameraWithCameraUpdate(update, {}, "nowhere", true);
    camera->setCameraMinLevel(3, "nowhere");
    harness.pumpFrames(2);
    EXPECT_EQ(update->cameraPosition()->height(), -1.0) << "skipped before the level was read";
    EXPECT_EQ(cameraCallbacks(), 0);
    EXPECT_EQ(camera->getCameraPosition("nowhere"), sdk::Vector3{});
    EXPECT_EQ(camera->getCameraOrientation("nowhere"), sdk::EulerAngle{});
    EXPECT_EQ(camera->getRotationAngle("nowhere"), 0.0);
    EXPECT_EQ(camera->getZoomLevelofMapView("nowhere"), 0);
    EXPECT_EQ(camera->getCameraMinLevel("nowhere"), 0);
    EXPECT_EQ(camera->getTargetPoint("nowhere"), sdk::Vector3{});
    EXPECT_EQ(camera->unproject(5.0, 5.0, "nowhere"), sdk::Vector3{});
    EXPECT_EQ(camera->getMapPoint("nowhere", 5, 5)->wgsCoord(), (sdk::GeoCoordinate{0.0, 0.0}));
    EXPECT_EQ(camera->getHeightAtLevel(12, true, "nowhere"), 0.0);
    EXPECT_EQ(camera->calculateCameraPositionWithArea(
                  CameraUpdate::makeWithArea(sdk::AreaRect::create(centre(), centre()), -1), "nowhere"),
              nullptr);
    EXPECT_FALSE(camera->canShowArea(sdk::AreaRect::create(centre(), centre()), {{0, 0}, {100, 100}}, 12, 0.0,
                                     1.0f, "nowhere"));
    EXPECT_TRUE(log.contains("nowhere"));
}

TEST_F(CameraBridgeTest, LevelHeightsPickingAndTheTargetPoint) {
    int const lowest = viewInfo->getMinLevel();
    int const highest = viewInfo->getMaxLevel();
    // A level outside the view's range is held to the nearest limit first, so lowest - 3 counts as
    // lowest. The flag then chooses between the level's own height and the middle towards the
    // next. At the top only the level asked for is held: the middle is still taken from highest
    // and highest + 1.
    EXPECT_DOUBLE_EQ(camera->getHeightAtLevel(lowest - 3, false, "map"), heightOf(lowest));
    EXPECT_DOUBLE_EQ(camera->getHeightAtLevel(lowest - 3, true, "map"), middleOf(lowest));
    EXPECT_DOUBLE_EQ(camera->getHeightAtLevel(highest + 5, true, "map"), middleOf(highest))
        << "the level above the highest is still asked";

    placeCamera(14, 0.3, 0.0);
    auto const at = cameraAt();
    auto const target = camera->getTargetPoint("map");
    EXPECT_NEAR(target.x, at.x, 1e-3);
    EXPECT_NEAR(target.y, at.y, 1e-3);
    EXPECT_DOUBLE_EQ(target.z, at.z) << "the camera's height, not the ground's";

    // Points are scaled by the pixel density in 32-bit floats.
    auto const point = camera->getMapPoint("map", 17, 11);
    float const density = 3.0f;
    // getMapPoint takes points and unproject takes pixels, so (17, 11) becomes (51, 33) here. Both
    // products are exact in a float.
    auto const ground = camera->unproject(17.0f * density, 11.0f * density, "map");
    auto const wgs = bridge::QMCoordConverter::to4326(ground.x, ground.y);
    EXPECT_DOUBLE_EQ(point->wgsCoord().longitude, wgs.x);
    EXPECT_DOUBLE_EQ(point->wgsCoord().latitude, wgs.y);
    EXPECT_EQ(ground.z, 0.0);
}

// A host's point keeps its fraction down to the ray: at scale 3 a fraction
// is up to 3 pixels.
TEST_F(CameraBridgeTest, AScreenPointKeepsItsFractionOnTheWayToTheGround) {
    auto const map = std::dynamic_pointer_cast<sdk::VarmoMap>(harness.controller().getView("map"));
    ASSERT_NE(map, nullptr);
    // The view is 320 x 240 points.
    platform::Point const points[] = {{100.7, 50.9}, {0.5, 0.25}, {319.2, 239.8}, {160.01, 120.99}};

    // North up and looking straight down, longitude grows to the right and
    // latitude downwards: a point answers between its whole neighbours.
    placeCamera(17, 0.0, 0.0);
    for (auto const& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        // For x = 100.7 the neighbours are 100 and 101. The comparisons are strict, so a point cut
        // down to whole numbers would answer the same as before and fail.
        auto const before = map->getPosition({std::floor(p.x), std::floor(p.y)})->wgsCoord();
        auto const after = map->getPosition({std::floor(p.x) + 1.0, std::floor(p.y) + 1.0})->wgsCoord();
        auto const at = map->getPosition(p)->wgsCoord();
        EXPECT_GT(at.longitude, before.longitude);
        EXPECT_LT(at.longitude, after.longitude);
        EXPECT_LT(at.latitude, before.latitude);
        EXPECT_GT(at.latitude, after.latitude);
    }

    // Turned and tilted: the ground under the point's own pixel.
    placeCamera(16, 0.7, 0.5);
    for (auto const& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        // For x = 100.7 the ray has to go through pixel 302.1. Cutting the fraction before scaling
        // would give pixel 300 and another place on the ground, which the near-exact comparison
        // rejects.
        auto const ground = camera->unproject(p.x * 3.0, p.y * 3.0, "map");
        auto const wgs = bridge::QMCoordConverter::to4326(ground.x, ground.y);
        auto const at = map->getPosition(p)->wgsCoord();
        EXPECT_DOUBLE_EQ(at.longitude, wgs.x);
        EXPECT_DOUBLE_EQ(at.latitude, wgs.y);
    }
}

TEST_F(CameraBridgeTest, APointAboveTheHorizonUnprojectsBehindTheCamera) {
    auto const attributes = app::api::MapGlobalAttributeManager::Get(engine.get(), view.get());
    ASSERT_NE(attributes, nullptr);
    // Raises the tilt limit above the 1.45 radians used below, about 83 degrees from straight
    // down, so the limit does not hold the camera back. The middle of the view then looks only
    // some 7 degrees below the horizon, and the top row looks over it.
    attributes->setMaxTilt(1.5);
    placeCamera(14, 0.0, 1.45);
    auto const at = cameraAt();
    auto const board = harness.controller().appModule()->getAppShareBoard("map");
    ASSERT_NE(board, nullptr);
    // The drawable is 960 x 720 pixels at scale 3.
    struct Row {
        double y;
        bool ahead;
    };
    for (auto const& row : {Row{0.0, false}, Row{719.0, true}}) {
        SCOPED_TRACE(row.y);
        app::AppShareBoard::Ray ray;
        board->unproject(&ray, {480.0, row.y});
        // Confirms the set-up before the hit is judged: z points up, so a ray with positive z
        // climbs and its line meets the ground only behind the camera. It is fatal because the
        // checks after it would mean nothing otherwise.
        ASSERT_EQ(ray.direction.z > 0.0, !row.ahead)
            << "the top row looks above the horizon, the bottom below";
        auto const hit = camera->unproject(480.0, row.y, "map");
        EXPECT_NEAR(hit.z, 0.0, 1e-9 * at.z);
        // The horizontal dot product of the ray's direction and the offset from camera to hit. The
        // hit is camera + t x direction with t = -height / direction.z, so the sum has the sign of
        // t. For a height of 100 and a direction.z of 0.1, t is -1000 and the hit lies behind.
        double const along = (hit.x - at.x) * ray.direction.x + (hit.y - at.y) * ray.direction.y;
        // Strictly: a ray refused behind the camera would answer the camera's
        // own (x, y).
        if (row.ahead) {
            EXPECT_GT(along, 0.0);
        } else {
            EXPECT_LT(along, 0.0);
        }
    }
}

TEST_F(CameraBridgeTest, FittingAnArea) {
    placeCamera(14, 0.0, 0.0);
    int const lowest = viewInfo->getMinLevel();
    int const highest = viewInfo->getMaxLevel();
    auto const [lon, lat] = harness.siteCentre();

    // No extent: height 0 at the centre, or the middle of the limit level,
    // held to the view's range.
    auto const dot = sdk::AreaRect::create(MapPoint::create(lon, lat), MapPoint::create(lon, lat));
    // A limit of -1 stands for no limit level. With neither extent nor limit there is nothing to
    // derive a height from, so it stays 0 and only the centre is filled in.
    auto const flat = camera->calculateCameraPositionWithArea(CameraUpdate::makeWithArea(dot, -1), "map");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->height(), 0.0);
    EXPECT_DOUBLE_EQ(flat->targetPoint()->wgsCoord().longitude, lon);
    struct LimitCase {
        std::int64_t limit;
        int level;
    };
    // A limit four below the range counts as the lowest level and one four above as the highest.
    // The expected level for 15 is clamped too, so the case holds even if the view's range does
    // not include it.
    for (auto const& c : {LimitCase{15, std::clamp(15, lowest, highest)}, LimitCase{lowest - 4, lowest},
                          LimitCase{highest + 4, highest}}) {
        SCOPED_TRACE(c.limit);
        auto const held =
            camera->calculateCameraPositionWithArea(CameraUpdate::makeWithArea(dot, c.limit), "map");
        EXPECT_DOUBLE_EQ(held->height(), middleOf(c.level));
    }

    // Swapped corners fit the same.
    auto const ordered = sdk::AreaRect::create(MapPoint::create(lon - 0.01, lat - 0.005),
                                               MapPoint::create(lon + 0.01, lat + 0.005));
    auto const swapped = sdk::AreaRect::create(ordered->northEast(), ordered->southWest());
    auto const a = camera->calculateCameraPositionWithArea(CameraUpdate::makeWithArea(ordered, -1), "map");
    auto const b = camera->calculateCameraPositionWithArea(CameraUpdate::makeWithArea(swapped, -1), "map");
    EXPECT_GT(a->height(), 0.0);
    EXPECT_DOUBLE_EQ(a->height(), b->height());
    EXPECT_DOUBLE_EQ(a->targetPoint()->wgsCoord().longitude, b->targetPoint()->wgsCoord().longitude);

    // The lowest level that shows the area on a 320 x 240 rectangle; swapped
    // corners agree, a level outside the range never fits.
    platform::Rect const screen{{0, 0}, {320, 240}};
    int fits = -1;
    // Goes from the highest level number down and stops at the first fit, so fits is the highest
    // level that still shows the area. It stays at -1 if none does, which the ASSERT below
    // reports.
    for (int level = highest; level >= lowest; --level) {
        if (camera->canShowArea(ordered, screen, level, 0.0, 1.0f, "map")) {
            fits = level;
            break;
        }
    }
    ASSERT_GE(fits, lowest) << "no level shows the area";
    EXPECT_TRUE(camera->canShowArea(swapped, screen, fits, 0.0, 1.0f, "map"));
    EXPECT_FALSE(camera->canShowArea(ordered, screen, lowest - 1, 0.0, 1.0f, "map"));
    EXPECT_FALSE(camera->canShowArea(ordered, screen, highest + 1, 0.0, 1.0f, "map"));
    // Same area, screen and level as a call that passed; only the weight differs, so the refusal
    // comes from it alone.
    EXPECT_FALSE(camera->canShowArea(ordered, screen, fits, 0.0, 1000.0f, "map"))
        << "a larger weight fits less";

    // A wide area on a tall rectangle fits at a deeper level once turned by
    // a quarter turn.
    platform::Rect const tall{{0, 0}, {60, 240}};
    // The same search on the tall rectangle. Answering lowest - 1 for no fit keeps the comparison
    // below meaningful, since a level that fits is always greater than a miss.
    auto const deepest = [&](double rotation) {
        for (int level = highest; level >= lowest; --level) {
            if (camera->canShowArea(ordered, tall, level, rotation, 1.0f, "map")) {
                return level;
            }
        }
        return lowest - 1;
    };
    // Unturned, the area's east-west side has to fit into a width of 60; after a quarter turn it
    // runs along the 240.
    EXPECT_GT(deepest(math::PI / 2.0), deepest(0.0));
}

TEST_F(CameraBridgeTest, MarginsAsLargeAsTheViewStillFitAFiniteHeight) {
    auto const viewInfos = std::dynamic_pointer_cast<bridge::MapViewInfoManager>(
        harness.controller().engineInterface()->getManagerProtocol(bridge::MapViewInfoManager::kName));
    ASSERT_NE(viewInfos, nullptr);
    // Two margins of 160 on a view 320 points wide leave 320 - 160 - 160 = 0 for the area.
    // Dividing the extent by that width would give infinity, so the test asks for a finite height,
    // not a certain one.
    viewInfos->setVirtualViewport({0.0, 160.0, 0.0, 160.0}, harness.map(), "map");
    harness.pumpFrames(1);
    ASSERT_LT(viewInfo->getVirtualViewport().width, 1) << "the margins should leave no width";
    auto const [lon, lat] = harness.siteCentre();
    auto const area =
        sdk::AreaRect::create(MapPoint::create(lon - 0.01, lat), MapPoint::create(lon + 0.01, lat + 0.01));
    auto const fitted = camera->calculateCameraPositionWithArea(CameraUpdate::makeWithArea(area, -1), "map");
    ASSERT_NE(fitted, nullptr);
    EXPECT_TRUE(std::isfinite(fitted->height())) << fitted->height();
    camera->moveCameraWithCameraUpdate(CameraUpdate::makeWithArea(area, -1), "map", false);
    harness.pumpFrames(1);
    EXPECT_TRUE(std::isfinite(cameraAt().z));
}

TEST_F(CameraBridgeTest, CallsCheckTheModuleStateAndPostNothing) {
    placeCamera(14, 0.0, 0.0);
    auto const before = cameraAt();
    // Built while the module is still initialised, since an update factory can throw as well, as
    // the last entry of the list shows.
    auto const update = CameraUpdate::makeWithTarget(centre(), 9, 0.0, 0.0, harness.map());
    auto& module = *harness.controller().appModule();
    // Stopping and destroyed both have to refuse calls. Each round ends by initialising the module
    // again, so the second starts from a working one.
    for (bool stopping : {true, false}) {
        SCOPED_TRACE(stopping);
        LogCapture log;
        if (stopping) {
            module.onControllerStopping();
        } else {
            module.onControllerDestroyed();
        }
        std::vector<std::function<void()>> const calls = {
            [&] { camera->moveCameraWithCameraUpdate(update, "map", true); },
            [&] { camera->animateCameraWithCameraUpdate(update, {}, "map", true); },
            [&] { camera->setAnimationEnabled(false, "map"); },
            [&] { (void)camera->getZoomLevelofMapView("map"); },
            [&] { (void)camera->getTargetPoint("map"); },
            [&] { (void)camera->getHeightAtLevel(3, true, "map"); },
            [&] { (void)CameraUpdate::makeWithZoomLevel(3, harness.map()); },
        };
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_THROW(calls[i](), sdk::QMInitializeException) << "call " << i;
        }
        auto const lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto const& line) {
            return line.tag == "VAVEV" &&
                   line.text.find("Throw Excpetion!!! Reason : API Not Initialized.") != std::string::npos;
        }));
        // Initialised again before the frames are pumped, so that a command queued despite its
        // exception could run and take the camera to level 9. An unchanged height therefore shows
        // that the queue held no move.
        module.onControllerInitialized();
        harness.pumpFrames(2);
        EXPECT_NEAR(cameraAt().z, before.z, 1e-9 * before.z) << "nothing was posted";
    }
}

TEST_F(CameraBridgeTest, CommandsForAViewRemovedBeforeTheirFrameDoNothing) {
    placeCamera(14, 0.0, 0.0);
    auto const update = CameraUpdate::makeWithTarget(centre(), 12, harness.map());
    // Keeps the host's view alive after the controller drops it, so its recorded calls can still
    // be read below.
    auto const map = harness.map();
    // The removal is queued first, so the view is gone when the moves run.
    harness.controller().removeView("map");
    camera->moveCameraWithCameraUpdate(update, "map", true);
    camera->animateCameraWithCameraUpdate(update, {}, "map", true);
    camera->resetOrientation("map", true);
    harness.pumpFrames(3);
    ASSERT_EQ(engine->getRenderView("map"), nullptr);
    // Still -1.0, so the moves were dropped before they looked up a level.
    EXPECT_EQ(update->cameraPosition()->height(), -1.0);
    EXPECT_EQ(std::count(map->calls.begin(), map->calls.end(), "camera done"), 0);
    EXPECT_EQ(camera->getCameraPosition("map"), sdk::Vector3{});
    EXPECT_EQ(camera->getZoomLevelofMapView("map"), 0);
    EXPECT_EQ(camera->getTargetPoint("map"), sdk::Vector3{});
    EXPECT_EQ(camera->getCameraMaxLevel("map"), 0);
}

TEST_F(CameraBridgeTest, AGetterThatThrowsInsideACommandIsCaughtAndLogged) {
    placeCamera(14, 0.0, 0.0);
    auto const before = cameraAt();
    // A move by level reads the level's height when it runs; the module
    // stops in between, as when the queue drains at the engine's stop.
    camera->moveCameraWithCameraUpdate(CameraUpdate::makeWithTarget(centre(), 9, 0.0, 0.0, harness.map()),
                                       "map", false);
    auto& module = *harness.controller().appModule();
    LogCapture log;
    // The state check passed when the move was posted and fails when its frame reads the height.
    // The frame has to be pumped while the module is stopped, and initialising again comes only
    // after it. If the exception left pumpFrames, the test would fail here.
    module.onControllerStopping();
    harness.pumpFrames(1);
    module.onControllerInitialized();
    EXPECT_TRUE(log.contains("moveCameraWithCameraUpdate(map) failed"));
    EXPECT_NEAR(cameraAt().z, before.z, 1e-9 * before.z);
}

// The public door refuses an update without its position; one that still
// reaches the bridge moves nothing, but reports its end after the running
// move's, as hosts match reports to completions by order.
TEST_F(CameraBridgeTest, AnUpdateWithNothingToMoveToStillReportsAfterTheMovesBeforeIt) {
    placeCamera(14, 0.0, 0.0);
    int const before = cameraCallbacks();
    camera->animateCameraWithCameraUpdate(CameraUpdate::makeWithTarget(centre(), 12, harness.map()),
                                          {false, false, 300}, "map", true);
    camera->moveCameraWithCameraUpdate(CameraUpdate::makeWithCameraPosition(nullptr), "map", true);
    // Two frames are too few for the animation to end, so a report now could only come from the
    // empty move overtaking it.
    harness.pumpFrames(2);
    EXPECT_EQ(cameraCallbacks(), before) << "not before the running move ends";
    ASSERT_TRUE(harness.pumpUntil([&] { return cameraCallbacks() == before + 2; }));
    // Both commands have reported and the camera stands at level 12, so the empty move did not cut
    // the running one short.
    EXPECT_NEAR(cameraAt().z, middleOf(12), 1e-6 * middleOf(12));

    // Nothing runs: at once.
    camera->moveCameraWithCameraUpdate(CameraUpdate::makeWithTransform(nullptr), "map", true);
    ASSERT_TRUE(harness.pumpUntil([&] { return cameraCallbacks() == before + 3; }));
}

}  // namespace
}  // namespace varmo::test
