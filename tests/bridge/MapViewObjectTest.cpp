// The map view object on a map built through the controller: the object the
// controller makes, a camera move with its events and completion, taps on
// the view, on the map's own label and on the ground, the shared tap
// interval of two views, and the tracking bridge.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/MapSample.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/protocol/MapCameraManagerProtocol.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/TrackingManager.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/MapTrackingManager.h"
#include "varmo/app/api/label/LabelGroupData.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapObjectAppEvent.h"
#include "varmo/app/input/touch/GesturesManager.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/managers/MapTrackingManager.h"
#include "varmo/content/IContentManager.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/platform/HostInput.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using Lines = std::vector<std::string>;

// Records the delegate calls of the camera and of taps.
class CameraDelegate : public sdk::VarmoMapEventDelegate {
public:
    explicit CameraDelegate(Lines& into) : lines(into) {}
    void cameraWillMoveWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, sdk::MoveBy) override {
        lines.push_back("delegate will move");
    }
    void cameraDidStoppedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, sdk::MoveBy) override {
        lines.push_back("delegate stopped");
    }
    void terrainDidTappedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&,
                                      std::shared_ptr<sdk::MapPoint> const& position) override {
        tapped.push_back(position);
    }
    Lines& lines;
    std::vector<std::shared_ptr<sdk::MapPoint>> tapped;
};

platform::TouchEvent fingerAt(platform::TouchPhase phase, double x, double y) {
    platform::HostTouch touch;
    touch.id = 1;
    touch.phase = phase;
    touch.position = {x, y};
    touch.timestamp = std::chrono::duration<double>(base::time::steadyNow().time_since_epoch()).count();
    return {phase, {touch}, {touch}};
}

// Ground distance in degrees between two positions.
double degreesApart(sdk::MapPoint const& a, sdk::MapPoint const& b) {
    return std::hypot(a.wgsCoord().longitude - b.wgsCoord().longitude,
                      a.wgsCoord().latitude - b.wgsCoord().latitude);
}

std::shared_ptr<sdk::MapPoint> siteCentreOf(ControllerHarness const& harness) {
    auto const [longitude, latitude] = harness.siteCentre();
    return sdk::MapPoint::create(longitude, latitude);
}

TEST(MapViewObject, TheControllersObjectIsAMapViewSizedInPoints) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.factoryObjects = true;
    options.screenScale = 2.0;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto const object = harness.controller().getView("map");
    auto const map = std::dynamic_pointer_cast<sdk::VarmoMap>(object);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<RecordingMap>(object), nullptr) << "the factory's own object";
    auto const view = harness.engine()->getRenderView("map");
    ASSERT_NE(view, nullptr);
    auto const& pixels = view->getViewport().getRectangle();
    EXPECT_EQ(map->viewRect(),
              (platform::Rect{{pixels.x / 2.0, pixels.y / 2.0}, {pixels.width / 2.0, pixels.height / 2.0}}));
    EXPECT_GT(map->viewRect().size.width, 0.0);
    EXPECT_EQ(map->viewName(), "map");
    EXPECT_GT(map->maxLevel(), map->minLevel());
    EXPECT_NE(map->getTrackingManager(), nullptr);
    EXPECT_NE(map->getZoneManager(), nullptr);
}

class MapViewObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
        map = harness.map();
        ASSERT_NE(map, nullptr);
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
    }

    ControllerHarness harness;
    std::shared_ptr<RecordingMap> map;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
};

TEST_F(MapViewObjectTest, AMoveWithACompletionRaisesItsEventsThenCompletesOnceInALaterFrame) {
    Lines lines;
    auto const target = std::make_shared<int>(0);
    auto const willMove = map->addCameraWillMovedEventHandler<int>(
        target, [&](int&, sdk::CameraActionEventParam const&) { lines.push_back("handler will move"); });
    auto const stopped = map->addCameraStoppedEventHandler<int>(
        target, [&](int&, sdk::CameraActionEventParam const&) { lines.push_back("handler stopped"); });
    auto const delegate = std::make_shared<CameraDelegate>(lines);
    map->setEventDelegate(delegate);

    int completions = 0;
    map->moveCamera(sdk::CameraUpdate::makeWithTarget(siteCentreOf(harness), 15, 0.0, 0.0, map), [&] {
        lines.push_back("completion");
        ++completions;
    });
    EXPECT_TRUE(lines.empty()) << "nothing before the frame";
    ASSERT_TRUE(harness.pumpUntil([&] { return completions > 0; }));
    harness.pumpFrames(3);
    EXPECT_EQ(lines, (Lines{"handler will move", "delegate will move", "handler stopped", "delegate stopped",
                            "completion"}));
    EXPECT_EQ(map->zoomLevel(), 15);
}

class IdleDelegate : public sdk::VarmoMapEventDelegate {
public:
    void varmoMapDidDrawnAndIdle(std::shared_ptr<sdk::VarmoMap> const&) override { ++calls; }
    int calls = 0;
};

// The host's signal that the map is finished: after the first complete frame,
// not again while nothing changes, and again once a move that loads more has
// drawn it all.
TEST_F(MapViewObjectTest, DrawnAndIdleComesAfterTheFirstCompleteFrameAndAgainAfterAMoveThatLoads) {
    int idle = 0;
    auto const target = std::make_shared<int>(0);
    auto const handle = map->addDrawnAndIdleEventHandler<int>(
        target, [&](int&, std::shared_ptr<sdk::VarmoMap> const& which) {
            EXPECT_EQ(which, map);
            ++idle;
        });
    auto const delegate = std::make_shared<IdleDelegate>();
    map->setEventDelegate(delegate);
    auto const& content = view->getContentManager();
    ASSERT_NE(content, nullptr);

    ASSERT_TRUE(harness.pumpUntil([&] { return idle == 1; }));
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(content->getPendingCount(), 0u) << "told while content was still loading";
    std::size_t const requests = harness.server().accessLog().size();
    harness.pumpFrames(30);
    EXPECT_EQ(idle, 1) << "nothing changed";

    map->moveCamera(sdk::CameraUpdate::makeWithTarget(siteCentreOf(harness), map->zoomLevel() + 2, 0.0, 0.0, map));
    ASSERT_TRUE(harness.pumpUntil([&] { return idle == 2; }));
    EXPECT_EQ(delegate->calls, 2);
    EXPECT_EQ(content->getPendingCount(), 0u);
    EXPECT_GT(harness.server().accessLog().size(), requests) << "the move loaded nothing new";
    handle->dispose();
}

// A host asks for its snapshot once the map is finished, when nothing is
// left to draw: the next frame draws it for the read-back.
TEST_F(MapViewObjectTest, ASnapshotAskedOfASettledMapComesWithTheNextFrame) {
    int idle = 0;
    auto const target = std::make_shared<int>(0);
    auto const handle = map->addDrawnAndIdleEventHandler<int>(
        target, [&](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
    ASSERT_TRUE(harness.pumpUntil([&] { return idle == 1; }));
    harness.pumpFrames(10);
    EXPECT_EQ(harness.container().lastFrame(), nullptr) << "nothing read back while it was off";

    harness.container().setReadsBackFrames(true);
    EXPECT_EQ(harness.pumpFrames(1), 1);
    auto const frame = harness.container().lastFrame();
    ASSERT_NE(frame, nullptr) << "the settled map gave no frame";
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->height(), 240);
    // The map, not a cleared buffer: the sample site has more than its
    // background.
    auto const& pixels = frame->pixels();
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        colours.insert(std::uint32_t{pixels[i]} << 24 | std::uint32_t{pixels[i + 1]} << 16 |
                       std::uint32_t{pixels[i + 2]} << 8 | pixels[i + 3]);
    }
    EXPECT_GT(colours.size(), 1u);
    handle->dispose();
}

// A tap away from the labels is a tap on the view, in points. (The sample
// map's terrain layer holds nothing to pick, so the engine reports no ground
// click for it.)
TEST(MapViewObject, AnInjectedTapAwayFromTheLabelsIsAViewTapInPoints) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.screenScale = 2.0;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    std::vector<platform::Point> taps;
    auto const target = std::make_shared<int>(0);
    auto const handle = map->addMapTappedEventHandler<int>(
        target, [&](int&, sdk::ViewInteractionEventParam const& p) { taps.push_back(p.point); });
    harness.pumpFrames(2);
    platform::Point const at{70.0, 60.0};
    harness.container().touchEvent(fingerAt(platform::TouchPhase::Began, at.x, at.y));
    harness.pumpFrames(1);
    harness.container().touchEvent(fingerAt(platform::TouchPhase::Ended, at.x, at.y));
    ASSERT_TRUE(harness.pumpUntil([&] { return !taps.empty(); }, std::chrono::seconds(20)));
    harness.pumpFrames(3);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], at);
}

// A host's finger on the map's own label, of the document's background group
// (L0), a tap or a double tap, is a POI tap the view's handlers hear when the
// document lets that category be tapped, and none when it does not.
TEST(MapViewObject, ATapOrDoubleTapOnAMapLabelOfTheBackgroundGroupAnswersThatLabel) {
    for (bool const clickable : {true, false}) {
        SCOPED_TRACE(clickable ? "clickable" : "not clickable");
        ControllerHarness harness;
        ControllerHarness::Options options;
        options.sample.clickableLabels = clickable;
        options.folder = clickable ? "map-label-tap" : "map-label-no-tap";
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        auto const map = harness.map();
        ASSERT_NE(map, nullptr);
        auto const view = harness.engine()->getRenderView("map");
        ASSERT_NE(view, nullptr);
        auto const target = std::make_shared<int>(0);
        int idle = 0;
        auto const idleHandle =
            map->addDrawnAndIdleEventHandler<int>(target, [&](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
        Lines poiTaps;
        int mapTaps = 0;
        auto const poiHandle = map->addPoisTappedEventHandler<int>(
            target, [&](int&, sdk::PoisInteractionEventParam const& p) { poiTaps.push_back(p.layerID + " " + p.poiID); });
        auto const mapHandle =
            map->addMapTappedEventHandler<int>(target, [&](int&, sdk::ViewInteractionEventParam const&) { ++mapTaps; });
        // The label is placed once the map is drawn and idle.
        ASSERT_TRUE(harness.pumpUntil([&] { return idle > 0; }, std::chrono::seconds(30)));

        auto const site = fixtures::mapSampleSite();
        auto const at = view->project2d({site.label.x, site.label.y, 0.0});
        harness.container().touchEvent(fingerAt(platform::TouchPhase::Began, at.x, at.y));
        harness.pumpFrames(1);
        harness.container().touchEvent(fingerAt(platform::TouchPhase::Ended, at.x, at.y));
        ASSERT_TRUE(harness.pumpUntil([&] { return mapTaps > 0; }, std::chrono::seconds(20)));
        harness.pumpFrames(3);
        // The layer is the id type the label's tile gives it.
        Lines const answered = clickable ? Lines{"sample sample-label"} : Lines{};
        EXPECT_EQ(poiTaps, answered);

        // A double tap zooms the map in about the finger: it is over, and
        // picked, once the camera has started to move.
        poiTaps.clear();
        int const mapTapsBefore = mapTaps;
        int moves = 0;
        auto const moveHandle = map->addCameraWillMovedEventHandler<int>(
            target, [&](int&, sdk::CameraActionEventParam const&) { ++moves; });
        for (int i = 0; i < 2; ++i) {
            harness.container().touchEvent(fingerAt(platform::TouchPhase::Began, at.x, at.y));
            harness.pumpFrames(1);
            harness.container().touchEvent(fingerAt(platform::TouchPhase::Ended, at.x, at.y));
            harness.pumpFrames(1);
        }
        ASSERT_TRUE(harness.pumpUntil([&] { return moves > 0; }, std::chrono::seconds(20))) << "no double tap";
        harness.pumpFrames(3);
        EXPECT_EQ(poiTaps, answered) << "a double tap";
        EXPECT_EQ(mapTaps, mapTapsBefore) << "a double tap is no map tap";
        for (auto const& handle : {idleHandle, poiHandle, mapHandle, moveHandle}) handle->dispose();
    }
}

// The engine's ground click reaches the view's handlers and delegate as the
// position under the point, the one getPosition answers for it.
TEST_F(MapViewObjectTest, AGroundClickGivesThePositionUnderThePoint) {
    Lines lines;
    auto const delegate = std::make_shared<CameraDelegate>(lines);
    map->setEventDelegate(delegate);
    std::vector<std::shared_ptr<sdk::MapPoint>> handled;
    auto const target = std::make_shared<int>(0);
    auto const handle = map->addTerrainTappedEventHandler<int>(
        target, [&](int&, sdk::TerrainInteractionEventParam const& p) { handled.push_back(p.position); });
    harness.pumpFrames(2);

    // The ground under (70, 60), as the engine's pick would report it.
    platform::Point const at{70.0, 60.0};
    auto const camera = std::dynamic_pointer_cast<sdk::MapCameraManagerProtocol>(
        harness.controller().engineInterface()->getManagerProtocol(sdk::MapCameraManagerProtocol::kName));
    ASSERT_NE(camera, nullptr);
    auto const ground = camera->unproject(at.x, at.y, "map");
    auto const& events = engine->getViewManager(view.get())->getAppEventManager();
    events->addEventCategory(102);
    // A mediator listens to the categories the view has when it is made.
    harness.controller().appModule()->removeEventMediator("map");
    harness.controller().appModule()->addEventMediator("map");
    app::event::MapTerrainAppEvent click;
    click.actionType = 0;
    click.addId("ground");
    click.addImpactPosition({ground.x, ground.y, 0.0});
    events->getEventDispatcher(102)->dispatch(click);
    ASSERT_TRUE(harness.pumpUntil([&] { return !delegate->tapped.empty(); }, std::chrono::seconds(5)));
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], delegate->tapped[0]) << "one position object for handler and delegate";

    auto const expected = map->getPosition(at);
    auto const beside = map->getPosition({at.x + 1.0, at.y});
    ASSERT_TRUE(expected->hasWgsCoord());
    ASSERT_TRUE(beside->hasWgsCoord());
    double const onePixel = degreesApart(*expected, *beside);
    EXPECT_GT(onePixel, 0.0);
    EXPECT_LE(degreesApart(*delegate->tapped[0], *expected), onePixel);
}

TEST_F(MapViewObjectTest, TheTapIntervalIsOneForTheProcessButEachViewReportsItsOwn) {
    harness.controller().addView(harness.mapViewInfo("second", "map", 12));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().saw("addViewSucceeded second"); }));
    auto const second = std::dynamic_pointer_cast<sdk::VarmoMap>(harness.controller().getView("second"));
    ASSERT_NE(second, nullptr);
    auto const secondView = engine->getRenderView("second");
    ASSERT_NE(secondView, nullptr);
    auto const gestures = app::input::touch::GesturesManager::Get(engine.get(), view.get());
    auto const secondGestures = app::input::touch::GesturesManager::Get(engine.get(), secondView.get());
    ASSERT_NE(gestures, nullptr);
    ASSERT_NE(secondGestures, nullptr);
    auto const before = gestures->getTapGestureInterval();

    map->setTapInterval(300);
    harness.pumpFrames(1);
    EXPECT_EQ(gestures->getTapGestureInterval(), 300u);
    EXPECT_EQ(secondGestures->getTapGestureInterval(), 300u);
    EXPECT_EQ(map->tapInterval(), 300u);
    EXPECT_EQ(second->tapInterval(), 450u);

    map->setTapInterval(before);
    harness.pumpFrames(1);
    EXPECT_EQ(secondGestures->getTapGestureInterval(), before);
}

TEST_F(MapViewObjectTest, TheTrackingBridgeKeepsTheRollFlagAndStartsNothingForUnknownIds) {
    auto const bridge = std::dynamic_pointer_cast<bridge::MapTrackingManager>(
        harness.controller().engineInterface()->getManagerProtocol("MapTrackingManagerProtocol"));
    ASSERT_NE(bridge, nullptr);
    auto const tracking = app::api::MapTrackingManager::Get(engine.get(), view.get());
    ASSERT_NE(tracking, nullptr);
    auto const labels = app::api::MapLabelManager::Get(engine.get(), view.get());
    ASSERT_NE(labels, nullptr);

    // A roll flag set before any start stays, and tracks nothing.
    bridge->setTrackingRoll(true, "map");
    EXPECT_FALSE(tracking->isTrackingRoll()) << "posted, not yet run";
    harness.pumpFrames(1);
    EXPECT_TRUE(tracking->isTrackingRoll());
    EXPECT_FALSE(tracking->isTracking());

    // Stopping while idle leaves it idle.
    bridge->stopTracking("map");
    harness.pumpFrames(1);
    EXPECT_FALSE(tracking->isTracking());
    EXPECT_TRUE(tracking->isTrackingRoll());

    // An unknown layer, and an unknown POI of a real layer, start nothing.
    app::api::label::LabelGroupData layer;
    layer.id = "layer-1";
    labels->addGroup(layer);
    LogCapture log;
    bridge->startTrackingPoi("poi-1", "no-such-layer", "map");
    bridge->startTrackingPoi("no-such-poi", "layer-1", "map");
    map->getTrackingManager()->startTrackingPoi(sdk::Poi::create("layer-1", "poi-2", true, map));
    harness.pumpFrames(2);
    EXPECT_FALSE(tracking->isTracking());
    EXPECT_EQ(tracking->getLabel(), nullptr);
    EXPECT_TRUE(log.contains("startTrackingPoi(map): no label layer no-such-layer"));
    EXPECT_TRUE(log.contains("startTrackingPoi(map): no POI no-such-poi in layer layer-1"));
    EXPECT_TRUE(log.contains("startTrackingPoi(map): no POI poi-2 in layer layer-1"));
    // The public side counts its own start: it cannot know the engine's.
    EXPECT_TRUE(map->getTrackingManager()->isTracking());

    // A view name that names no view does nothing either.
    bridge->setTrackingRoll(false, "absent");
    harness.pumpFrames(1);
    EXPECT_TRUE(tracking->isTrackingRoll());
}

}  // namespace
}  // namespace varmo::test
