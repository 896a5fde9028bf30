// The host's label road end to end: the map view object the controller
// makes, its label manager and tracking manager, over the real label and
// tracking bridges and the engine, frame by frame on the test clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bridge/LabelBridgeFixture.h"
#include "support/LogCapture.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/label/PoiAnimator.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/TrackingManager.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::test {
namespace {

using namespace label_bridge_test;

// Works from the host side and checks on the engine side: each test calls the host's map, label,
// POI, animator or tracking objects, pumps frames, then reads the host's answers, the engine's own
// label objects or the camera. The fixture's populate step takes the map from the harness and adds
// one layer named "layer" that the tests share. Calls such as show and start are queued, so a
// check made before the next pumped frame still sees the old state. Completions also arrive from
// pumped frames, which is why the tests wait for a flag or a count before going on.
class LabelManagerOnBridgeTest : public LabelBridgeTest {
protected:
    void populate() override {
        map = harness.map();
        ASSERT_NE(map, nullptr);
        manager = map->getLabelManager();
        ASSERT_NE(manager, nullptr);
        layer = manager->addLabelLayer(sdk::LabelLayerOptions::create(
            "layer", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));
        ASSERT_NE(layer, nullptr);
    }

    // A POI of the layer at `at`, built and ready.
    std::shared_ptr<sdk::Poi> readyPoi(std::shared_ptr<MapPoint> const& at) {
        // The callback writes to this local by reference, so the wait for it has to come before
        // the return.
        bool added = false;
        auto made = layer->addPoi(sdk::PoiOptions::create("s"), at, [&](auto const&) { added = true; });
        EXPECT_TRUE(harness.pumpUntil([&] { return added; }));
        return made;
    }
    // How far the point lies from the centre of the view, in pixels.
    double pixelsFromCentre(label::IPointLabel::Vector3 const& at) const {
        // The point goes through the view's own projection, so a tracked label that the camera
        // follows should land on the viewport centre whatever its map position is.
        auto const screen = view->project(at);
        auto const centre = view->getVirtualViewport().getCenter();
        return std::hypot(screen.x - centre.x, screen.y - centre.y);
    }
    double cameraTurn() const {
        auto const& camera = view->getSceneManager()->getCamera();
        // The third angle is the one the tracking test sets against the POI's orientation, in
        // radians.
        return app::api::controller::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).third;
    }

    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<sdk::LabelManager> manager;
    std::shared_ptr<sdk::LabelLayer> layer;
};

TEST_F(LabelManagerOnBridgeTest, APoiCompletesOnceInALaterFrameAndShowsFromTheFrameThatRunsShow) {
    int calls = 0;
    std::shared_ptr<sdk::Poi> handed;
    auto const made = layer->addPoi(sdk::PoiOptions::create("s"), centre(), [&](std::shared_ptr<sdk::Poi> poi) {
        ++calls;
        handed = std::move(poi);
    });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(calls, 0) << "not on the caller's turn";
    ASSERT_TRUE(harness.pumpUntil([&] { return calls > 0; }));
    // Further frames give a second completion the chance to show itself; without them the count of
    // 1 would prove little.
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handed, made) << "the host's own object";

    EXPECT_FALSE(made->isShow());
    made->show();
    EXPECT_FALSE(made->isShow()) << "the show is still queued";
    harness.pumpFrames(1);
    EXPECT_TRUE(made->isShow());
}

// The view runs camera completions in the order moves report their ends: a
// POI removed before its show with a move still reports (the engine answers
// its placeholder label), so the completion of the next move waits for that
// move.
TEST_F(LabelManagerOnBridgeTest, AShowWithAMoveOfARemovedPoiStillReportsItsEnd) {
    auto const poi = readyPoi(centre());
    ASSERT_NE(poi, nullptr);
    // The removal gets two frames to go through before the show is asked for, so the show meets a
    // POI that is already gone.
    layer->removePoi(poi->itemID());
    harness.pumpFrames(2);

    // Both completions append to one list, so its order is the order in which they ran.
    std::vector<std::string> done;
    poi->showWithAutoMove([&] { done.push_back("show"); });
    map->moveCamera(sdk::CameraUpdate::makeWithTarget(centre(), 16, 0.0, 0.0, map),
                    [&] { done.push_back("move"); });
    ASSERT_TRUE(harness.pumpUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<std::string>{"show", "move"}));
    harness.pumpFrames(1);
    EXPECT_EQ(map->zoomLevel(), 16);
}

TEST_F(LabelManagerOnBridgeTest, ATextStyleChangedBeforeTheNextFrameIsWhatTheEngineRegisters) {
    // The line style is kept in a local because the test changes this same object after handing it
    // over inside the style.
    auto const line = sdk::PoiTextLineStyle::create(textStyle(10));
    manager->addPoiStyle(
        sdk::PoiStyle::create("text", {sdk::PerLevelPoiStyle::createWithTextStyle(textPart({line}), 0.0f, 0)}));
    // The style was added with size 10 and no frame has run since, so finding 30 in the engine
    // shows that the style is read when the frame registers it, not when it is added.
    line->setTextStyle(textStyle(30));
    harness.pumpFrames(1);
    auto const& datas = engineLabels->getStyle("text")->getDatas();
    ASSERT_EQ(datas.id, "text");
    // The sizes are asserted before the elements are indexed, so a missing level or text line ends
    // the test instead of reading past the end.
    ASSERT_EQ(datas.datas.size(), 1u);
    ASSERT_EQ(datas.datas[0].style.textStyle.textLineStyles.size(), 1u);
    EXPECT_EQ(datas.datas[0].style.textStyle.textLineStyles[0].fontSize, 30);
}

TEST_F(LabelManagerOnBridgeTest, ADropAnimatorRunsOverItsPoisAndCallsItsStopCallbackOnce) {
    auto const [longitude, latitude] = harness.siteCentre();
    std::vector<std::shared_ptr<sdk::Poi>> pois;
    for (int i = 0; i < 3; ++i) {
        pois.push_back(readyPoi(MapPoint::create(longitude + 0.001 * i, latitude)));
    }
    auto const effect = sdk::DropAnimationEffect::create(10.0f);
    // The first value is the play's length in milliseconds.
    effect->setInterpolation({160, sdk::InterpolationMethodType::QuadraticEaseOut});
    auto const animator = manager->addPoiAnimator("drop", effect);
    ASSERT_NE(animator, nullptr);
    int stops = 0;
    animator->setStopCallback([&](std::shared_ptr<sdk::Animator> const& stopped) {
        ++stops;
        EXPECT_EQ(stopped, animator);
    });
    animator->addPois(pois);
    animator->start();
    EXPECT_FALSE(animator->isStart()) << "the start is still queued";
    harness.pumpFrames(1);
    EXPECT_TRUE(animator->isStart());

    // One play of 160 ms on the test clock.
    ASSERT_TRUE(harness.pumpUntil([&] { return stops > 0; }));
    // These frames would bring out a second call of the stop callback for the same play.
    harness.pumpFrames(3);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(animator->isStart());

    // The stop let the POIs go: a start without new ones starts nothing.
    animator->start();
    harness.pumpFrames(1);
    EXPECT_FALSE(animator->isStart());
    harness.pumpFrames(15);
    EXPECT_EQ(stops, 1);
}

// The engine takes a removing animator's POIs out of their layer at the
// stop; the host's table follows, so the IDs are free again. POIs added while
// it runs are refused with one warning per call.
TEST_F(LabelManagerOnBridgeTest, ARemovingAnimatorsStopFreesItsPoisInTheHostsTable) {
    auto const [longitude, latitude] = harness.siteCentre();
    auto const poiAt = [&](std::string const& id, int i) {
        // Each call waits for its own POI, so the layer's table is filled in the order of the
        // calls.
        bool added = false;
        auto made =
            layer->addPoi(sdk::PoiOptions::create("s", id), MapPoint::create(longitude + 0.001 * i, latitude),
                          [&](auto const&) { added = true; });
        EXPECT_TRUE(harness.pumpUntil([&] { return added; })) << id;
        return made;
    };
    std::vector<std::shared_ptr<sdk::Poi>> dropped;
    for (int i = 0; i < 3; ++i) {
        dropped.push_back(poiAt("drop" + std::to_string(i), i));
    }
    auto const kept = poiAt("kept", 5);
    ASSERT_EQ(layer->getAllPois().size(), 4u);

    auto const effect = sdk::DropAnimationEffect::create(10.0f);
    effect->setInterpolation({160, sdk::InterpolationMethodType::QuadraticEaseOut});
    // This setting is what separates the test from the plain drop animation: the stop also takes
    // the POIs out of the layer.
    effect->setRemoveAtStop(true);
    auto const animator = manager->addPoiAnimator("drop", effect);
    ASSERT_NE(animator, nullptr);
    int stops = 0;
    animator->setStopCallback([&](std::shared_ptr<sdk::Animator> const&) { ++stops; });
    animator->addPois(dropped);
    animator->start();
    harness.pumpFrames(1);
    ASSERT_TRUE(animator->isStart());
    {
        LogCapture log;
        // The same POI is passed twice in one call, yet a single warning is expected, so the count
        // is tied to the call and not to the number of POIs.
        animator->addPois({kept, kept});
        harness.pumpFrames(1);
        EXPECT_EQ(log.count("animator drop is running"), 1u);
    }
    ASSERT_TRUE(harness.pumpUntil([&] { return stops > 0; }));

    for (auto const& poi : dropped) {
        EXPECT_TRUE(layer->getPoi(poi->itemID()) == nullptr) << poi->itemID();
    }
    auto const left = layer->getAllPois();
    // Four POIs less the three dropped ones leave one.
    ASSERT_EQ(left.size(), 1u) << "the table lets the removed POIs go";
    EXPECT_EQ(left[0], kept) << "a POI added while it ran stays";
    EXPECT_NE(layer->getPoi("kept"), nullptr);

    // The ID is free again: the host gets a new POI for it.
    std::shared_ptr<sdk::Poi> again;
    bool answered = false;
    layer->addPoi(sdk::PoiOptions::create("s", "drop0"), MapPoint::create(longitude, latitude),
                  [&](std::shared_ptr<sdk::Poi> poi) {
                      again = std::move(poi);
                      answered = true;
                  });
    ASSERT_TRUE(harness.pumpUntil([&] { return answered; }));
    ASSERT_NE(again, nullptr);
    // The old POI is still held in the list, so the new object cannot have reused its address and
    // the comparison is sound.
    EXPECT_NE(again, dropped[0]);
    EXPECT_EQ(layer->getPoi("drop0"), again);
    // The kept POI and the new "drop0" make two.
    EXPECT_EQ(layer->getAllPois().size(), 2u);
}

TEST_F(LabelManagerOnBridgeTest, TheCameraFollowsATrackedPoiAndWithRollTurnsAgainstIt) {
    auto const [longitude, latitude] = harness.siteCentre();
    auto const tracked = readyPoi(MapPoint::create(longitude, latitude));
    // The engine's label is found by the host POI's item ID; its position and orientation are read
    // directly, apart from what the host object reports.
    auto const engineSide = poi("layer", tracked->itemID());
    ASSERT_NE(engineSide, nullptr);
    auto const tracking = map->getTrackingManager();
    tracking->startTrackingPoi(tracked);
    harness.pumpFrames(2);
    EXPECT_LT(pixelsFromCentre(engineSide->getPosition()), 1.0);

    auto const before = engineSide->getPosition();
    auto const target = MapPoint::create(longitude + 0.002, latitude + 0.001);
    // The engine holds positions in projected metres, so the target is converted before the two
    // are compared.
    auto const metres = bridge::QMCoordConverter::to3857(longitude + 0.002, latitude + 0.001);
    tracked->moveAt(target, 0);
    ASSERT_TRUE(harness.pumpUntil([&] {
        auto const at = engineSide->getPosition();
        return std::abs(at.x - metres.x) < 1e-6 && std::abs(at.y - metres.y) < 1e-6;
    }));
    // The wait ends as soon as the label is at its target; one more frame lets the camera catch up
    // with it.
    harness.pumpFrames(1);
    // This rules out a label that never moved, which would also sit in the centre of the view.
    EXPECT_NE(engineSide->getPosition().x, before.x);
    EXPECT_LT(pixelsFromCentre(engineSide->getPosition()), 1.0) << "the camera came along";

    tracking->setTrackingRoll(true);
    tracked->setOrientation(std::numbers::pi / 3.0);
    harness.pumpFrames(2);
    ASSERT_NEAR(engineSide->getOrientation(), std::numbers::pi / 3.0, 1e-6);
    // The sum is wrapped to the range from minus pi to pi, so whole turns do not count: a camera
    // at -60 degrees gives 0, and one at 300 degrees gives 360, which also wraps to 0.
    EXPECT_NEAR(std::remainder(cameraTurn() + std::numbers::pi / 3.0, 2.0 * std::numbers::pi), 0.0, 1e-5);
    EXPECT_LT(pixelsFromCentre(engineSide->getPosition()), 1.0);
}

}  // namespace
}  // namespace varmo::test
