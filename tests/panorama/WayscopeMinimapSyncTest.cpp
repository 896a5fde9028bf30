// Minimap camera sync on the real engine: the sample map view served by
// nginx over TLS is the minimap of a second view of the same engine whose
// camera stands in for the panorama camera.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "DataPaths.h"
#include "fixtures/MapSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "varmo/app/api/WayscopeMinimapCameraSyncManager.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeMinimapCameraSyncManager;
using Control = app::api::controller::CommonSphereNodeControlFunc;
using EulerAngle = Control::EulerAngle;
using Vector3 = Control::Vector3;

constexpr double kPi = std::numbers::pi;

class WayscopeMinimapSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        NginxServer* server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        map = harness.makeMapView(*server, "wayscope-minimap");
        ASSERT_TRUE(map);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u);
        site = fixtures::mapSampleSite();
        harness.lookAt(*map, site.centre.x, site.centre.y, 14);
        pano = harness.createView("pano");
        ASSERT_TRUE(pano);

        // The minimap tilted by 0.4 rad (a turn about x; the heading is the turn
        // about z), heading north.
        mapCamera().setOrientation(Control::GetQuaternion(EulerAngle(0.0, 0.4, 0.0)));
        mapCamera().updateTransform();
        turnPanorama(0.0);

        sync = std::make_shared<WayscopeMinimapCameraSyncManager>(&harness.anyEngine(), pano.get());
        sync->initialize();
        sync->enable();
        sync->bindMinimap(map.get());
        counter = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const&) { ++mapMoves; });
        mapCamera().addEventListener(0, counter);
        panoCounter = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const&) { ++panoMoves; });
        panoCamera().addEventListener(0, panoCounter);
    }
    void TearDown() override {
        if (sync) {
            sync->release();
        }
    }

    scene::node::camera::ICamera& mapCamera() { return *map->getSceneManager()->getCamera(); }
    scene::node::camera::ICamera& panoCamera() { return *pano->getSceneManager()->getCamera(); }
    // The panorama camera level at the sample's centre plus 30 m east, looking
    // at a pan (from north, towards west).
    void turnPanorama(double pan) {
        panoCamera().setPosition(Vector3(site.centre.x + 30.0, site.centre.y, 2.0));
        panoCamera().setOrientation(Control::GetQuaternion(EulerAngle(0.0, kPi / 2.0, pan)));
        panoCamera().updateTransform();
    }
    // Where the minimap's centre ray meets the ground, and how far.
    Vector3 groundUnderMapCentre(double* distance) {
        view::IRenderView::Ray ray;
        auto const& r = map->getViewport().getRectangle();
        map->unproject(&ray, view::IRenderView::Vector2(r.width * 0.5, r.height * 0.5));
        double t = 0.0;
        math::intersection::IntersectionT<double, double>::Intersect(
            &t, ray, math::primitive::PlaneT<double, double>::ZUpPlane());
        *distance = t;
        return ray.origin + ray.direction * t;
    }
    // The angle between the minimap's view direction and straight down.
    double mapTilt() {
        auto const forward = mapCamera().getAbsoluteOrientation() * Vector3(0.0, 0.0, -1.0);
        return forward.radianBetween(Vector3(0.0, 0.0, -1.0));
    }
    double mapHeading() {
        return WayscopeMinimapCameraSyncManager::getEulerAngleRollPitch(map->getSceneManager()->getCamera())
            .third;
    }

    MapViewHarness harness;
    fixtures::MapSampleSite site;
    std::shared_ptr<view::IRenderView> map;
    std::shared_ptr<view::IRenderView> pano;
    std::shared_ptr<WayscopeMinimapCameraSyncManager> sync;
    base::event::EventListenerPtr counter;
    base::event::EventListenerPtr panoCounter;
    int mapMoves = 0;
    int panoMoves = 0;
};

TEST_F(WayscopeMinimapSyncTest, CamerasFollowEachOtherOnlyOnceTheSceneIsLoaded) {
    auto const mapBefore = mapCamera().getAbsolutePosition();
    turnPanorama(kPi / 2.0);
    EXPECT_EQ(mapCamera().getAbsolutePosition(), mapBefore);
    EXPECT_EQ(mapMoves, 0) << "nothing follows before the first panorama";

    double before = 0.0;
    groundUnderMapCentre(&before);
    double const tilt = mapTilt();
    sync->setSceneLoaded(true);
    mapMoves = panoMoves = 0;
    turnPanorama(kPi / 2.0);
    EXPECT_EQ(mapMoves, 1);
    EXPECT_EQ(panoMoves, 1) << "no ping-pong back to the panorama";
    EXPECT_NEAR(mapHeading(), kPi / 2.0, 1e-6);
    EXPECT_NEAR(mapTilt(), tilt, 1e-6);
    double after = 0.0;
    auto const ground = groundUnderMapCentre(&after);
    EXPECT_NEAR(after, before, 1e-3);
    EXPECT_NEAR(ground.x, site.centre.x + 30.0, 1e-3);
    EXPECT_NEAR(ground.y, site.centre.y, 1e-3);

    // Turning the minimap turns the panorama's heading only.
    auto const panoPosition = panoCamera().getAbsolutePosition();
    double const panoTilt = Control::GetCameraPanTiltAngle(pano.get()).second;
    mapMoves = panoMoves = 0;
    mapCamera().setOrientation(Control::GetQuaternion(EulerAngle(0.0, 0.4, 1.0)));
    mapCamera().updateTransform();
    EXPECT_EQ(panoMoves, 1);
    EXPECT_EQ(mapMoves, 1) << "no ping-pong back to the minimap";
    EXPECT_EQ(panoCamera().getAbsolutePosition(), panoPosition);
    auto const panTilt = Control::GetCameraPanTiltAngle(pano.get());
    EXPECT_NEAR(panTilt.first, 1.0, 1e-5);
    EXPECT_NEAR(panTilt.second, panoTilt, 1e-5);
}

TEST_F(WayscopeMinimapSyncTest, ARemovedOrReplacedMinimapIsNoLongerFollowed) {
    sync->setSceneLoaded(true);
    // A second bind unbinds the first: a view the engine does not list is not
    // bound at all.
    sync->bindMinimap(nullptr);
    EXPECT_FALSE(sync->getMinimap());
    mapMoves = panoMoves = 0;
    mapCamera().setOrientation(Control::GetQuaternion(EulerAngle(0.0, 0.4, 1.0)));
    mapCamera().updateTransform();
    EXPECT_EQ(panoMoves, 0);

    sync->bindMinimap(map.get());
    ASSERT_EQ(sync->getMinimap(), map);
    auto camera = map->getSceneManager()->getCamera();
    harness.anyEngine().removeRenderView("map");
    map.reset();
    // The next panorama change neither reaches the removed view nor keeps it.
    mapMoves = 0;
    turnPanorama(kPi);
    EXPECT_EQ(mapMoves, 0);
    EXPECT_FALSE(sync->getMinimap());
    camera->updateTransform();
    EXPECT_EQ(panoMoves, 1) << "the removed minimap's camera is no longer listened to";
}

TEST_F(WayscopeMinimapSyncTest, AMinimapLookingAlongTheGroundStandsOnThePanoramasPlace) {
    // Level: the centre ray runs parallel to the ground and meets it nowhere.
    mapCamera().setOrientation(Control::GetQuaternion(EulerAngle(0.0, kPi / 2.0, 0.0)));
    mapCamera().updateTransform();
    double distance = -1.0;
    groundUnderMapCentre(&distance);
    ASSERT_EQ(distance, 0.0);
    sync->setSceneLoaded(true);
    mapMoves = 0;
    turnPanorama(kPi / 2.0);
    EXPECT_EQ(mapMoves, 1);
    auto const position = mapCamera().getAbsolutePosition();
    EXPECT_NEAR(position.x, site.centre.x + 30.0, 1e-6);
    EXPECT_NEAR(position.y, site.centre.y, 1e-6);
    EXPECT_NEAR(position.z, 0.0, 1e-6);
    EXPECT_NEAR(mapHeading(), kPi / 2.0, 1e-6);
    EXPECT_NEAR(mapTilt(), kPi / 2.0, 1e-6);
}

}  // namespace
}  // namespace varmo::test::panorama
