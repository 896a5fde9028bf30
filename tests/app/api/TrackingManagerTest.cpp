// The view's tracking manager on a configured map view with a point label
// of the test's own: the label is kept at the virtual viewport's centre
// frame by frame, gestures written into the touch event manager zoom about
// it or pause the tracking.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/api/NavigationSuite.h"
#include "varmo/app/api/MapTrackingManager.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::test::navigation {
namespace {

using app::api::MapTrackingManager;

constexpr std::array<std::int32_t, 5> kFixedCentres{11, 7, 6, 1, 2};

class TrackingOnMap : public NavigationOnMap {
protected:
    void SetUp() override {
        NavigationOnMap::SetUp();
        if (IsSkipped() || HasFailure()) {
            return;
        }
        tracking = harness->manager<MapTrackingManager>(view.get());
        ASSERT_NE(tracking, nullptr);
    }
    void TearDown() override {
        if (tracking) {
            tracking->stop();
            tracking->setTrackingRoll(false);
        }
        NavigationOnMap::TearDown();
    }

    // A ground point off the centre, on the drawn sample.
    // A POI as a layer holds it before its build, which the test moves and
    // turns at will: the tracking reads only its position and orientation.
    std::shared_ptr<app::api::label::API_PointLabel> labelAt(Vector2 const& screen) const {
        app::api::label::InternalPointLabelData data;
        data.id = "tracked-" + std::to_string(++labels);
        data.position = view->getViewPosition(screen);
        return std::make_shared<app::api::label::API_PointLabel>(&harness->engine(), view.get(), nullptr, data);
    }
    static inline int labels = 0;
    static double pixelsFromCentre(Vector3 const& p) {
        Vector3 const s = view->project(p);
        return std::hypot(s.x - centre().x, s.y - centre().y);
    }
    double tilt() const { return ctl::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).second; }
    std::vector<bool> fixedCentres() const {
        std::vector<bool> on;
        for (auto g : kFixedCentres) {
            on.push_back(navigation->getEnableFixedCenterPoint(g));
        }
        return on;
    }

    std::shared_ptr<MapTrackingManager> tracking;
};

TEST_F(TrackingOnMap, IsTheThirteenthManagerAndCentresTheLabelEveryFrameAtTheCamerasHeightAndTilt) {
    auto const& entry = app::factory::MapApiManagerFactories()[12];
    EXPECT_STREQ(entry.name, "map_tracking_object_manager");
    EXPECT_EQ(entry.create, &app::factory::CreateMapTrackingManager);
    EXPECT_EQ(MapTrackingManager::Get(&engine(), view.get()), tracking);
    EXPECT_TRUE(tracking->isEnable());
    EXPECT_FALSE(tracking->isTracking());

    camera->setOrientation(ctl::GetQuaternionRollPitch(ctl::EulerAngle(0.0, 0.3, 0.2)));
    camera->updateTransform();
    auto const label = labelAt(centre() + Vector2(60, -40));
    double const height = camera->getAbsolutePosition().z;
    tracking->start(label);
    EXPECT_TRUE(tracking->isTracking());
    for (Vector2 const step : {Vector2(0, 0), Vector2(-70, 30), Vector2(20, 80)}) {
        label->setPosition(view->getViewPosition(centre() + step));
        frame();
        EXPECT_LT(pixelsFromCentre(label->getPosition()), 1.0);
        EXPECT_NEAR(camera->getAbsolutePosition().z, height, 1e-6);
        EXPECT_NEAR(tilt(), 0.3, 1e-9);
        // Without tracking-roll the map keeps its turn.
        EXPECT_NEAR(ctl::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).third, 0.2, 1e-9);
    }
}

TEST_F(TrackingOnMap, APinchZoomsAboutTheCentreAndTheLabelStaysThere) {
    auto const label = labelAt(centre() + Vector2(50, 50));
    tracking->start(label);
    EXPECT_EQ(fixedCentres(), std::vector<bool>(5, true));
    frame();
    double const before = camera->getAbsolutePosition().z;
    // Pinched well away from the centre: without the fixed centre the
    // pinch point would stay put instead.
    Vector2 const pinch = centre() + Vector2(-80, 60);
    touch->initZoom(200.0f, float(pinch.x), float(pinch.y));
    touch->setState(GestureType::Zoom, RecognizerState::Began);
    frame();
    for (int i = 1; i <= 6; ++i) {
        touch->addZoom(200.0f + 20.0f * float(i), float(pinch.x), float(pinch.y));
        frame();
        EXPECT_LT(pixelsFromCentre(label->getPosition()), 1.0) << "frame " << i;
    }
    EXPECT_LT(camera->getAbsolutePosition().z, before * 0.9);
}

TEST_F(TrackingOnMap, APanMovesTheMapAwayAndTheFrameAfterItsEndSnapsBack) {
    auto const label = labelAt(centre());
    tracking->start(label);
    frame();
    ASSERT_LT(pixelsFromCentre(label->getPosition()), 1.0);
    begin(GestureType::Pan);
    frame();
    // Slow enough that the release does not coast.
    for (int i = 0; i < 8; ++i) {
        panBy(4, 3);
        frame();
    }
    EXPECT_GT(pixelsFromCentre(label->getPosition()), 10.0);
    // The finger rests, still down: the tracking waits for the move's end.
    for (int i = 0; i < 4; ++i) {
        frame();
        EXPECT_GT(pixelsFromCentre(label->getPosition()), 10.0) << "resting frame " << i;
    }
    touch->setState(GestureType::Pan, RecognizerState::Ended);
    frame();
    settle();
    ASSERT_EQ(count(CameraMove{1, 5}), 1);
    frame();
    EXPECT_LT(pixelsFromCentre(label->getPosition()), 1.0);
}

TEST_F(TrackingOnMap, WithTrackingRollTheMapTurnsAgainstTheLabel) {
    auto const label = labelAt(centre() + Vector2(30, 0));
    tracking->setTrackingRoll(true);
    tracking->start(label);
    struct Step {
        float orientation;
        double rotation;
    };
    double const quarter = std::numbers::pi / 2.0;
    for (auto const& s : std::vector<Step>{{0.0f, 0.0}, {float(quarter), -quarter}, {float(2 * quarter), -2 * quarter}}) {
        label->setOrientation(s.orientation);
        frame();
        double const turn = ctl::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).third;
        // The same turn, whichever way round the angle is written.
        EXPECT_NEAR(std::remainder(turn - s.rotation, 2 * std::numbers::pi), 0.0, 1e-6) << s.orientation;
        EXPECT_LT(pixelsFromCentre(label->getPosition()), 1.0);
    }
}

TEST_F(TrackingOnMap, StartStopAndHidingSwitchOnlyTheFixedCentresTrackingTurnedOn) {
    // The pinch's fixed centre was on already: tracking leaves it alone.
    for (auto g : kFixedCentres) {
        navigation->disableFixedCenterPoint(g);
    }
    navigation->enableFixedCenterPoint(7);
    std::vector<bool> const before = fixedCentres();
    auto const first = labelAt(centre() + Vector2(40, 0));
    auto const second = labelAt(centre() + Vector2(-40, 60));
    tracking->start(first);
    frame();
    EXPECT_LT(pixelsFromCentre(first->getPosition()), 1.0);

    tracking->start(second);
    EXPECT_EQ(fixedCentres(), std::vector<bool>(5, true));
    frame();
    EXPECT_LT(pixelsFromCentre(second->getPosition()), 1.0);
    EXPECT_EQ(tracking->getLabel(), second);

    // Hidden: no following, the settings back as they were; shown: resumed.
    view->setVisible(false);
    EXPECT_FALSE(tracking->isEnable());
    EXPECT_EQ(fixedCentres(), before);
    Vector3 const parked = camera->getAbsolutePosition();
    second->setPosition(view->getViewPosition(centre() + Vector2(50, 50)));
    frame();
    EXPECT_EQ(camera->getAbsolutePosition(), parked);
    view->setVisible(true);
    EXPECT_EQ(fixedCentres(), std::vector<bool>(5, true));
    frame();
    EXPECT_LT(pixelsFromCentre(second->getPosition()), 1.0);

    tracking->stop();
    EXPECT_FALSE(tracking->isTracking());
    EXPECT_EQ(fixedCentres(), before);
    EXPECT_TRUE(navigation->getEnableFixedCenterPoint(7));
    Vector3 const stopped = camera->getAbsolutePosition();
    second->setPosition(view->getViewPosition(centre() + Vector2(-50, 50)));
    frame();
    EXPECT_EQ(camera->getAbsolutePosition(), stopped);
    navigation->disableFixedCenterPoint(7);
}

TEST_F(TrackingOnMap, ATerrainWithoutLevelsGetsNoStep) {
    auto const label = labelAt(centre() + Vector2(60, 60));
    tracking->start(label);
    auto const& terrain = view->getSceneManager()->getTerrain();
    auto const saved = terrain->getOption();
    auto bare = saved;
    bare.minLevel = 0;
    bare.maxLevel = 0;
    terrain->setOption(bare);
    Vector3 const place = camera->getAbsolutePosition();
    // The step alone, without drawing a frame on a terrain with no levels.
    tracking->onUpdate(base::event::Event{});
    EXPECT_EQ(camera->getAbsolutePosition(), place);
    terrain->setOption(saved);
    tracking->onUpdate(base::event::Event{});
    EXPECT_LT(pixelsFromCentre(label->getPosition()), 1.0);
}

}  // namespace
}  // namespace varmo::test::navigation
