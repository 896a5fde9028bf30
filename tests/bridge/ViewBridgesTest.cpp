// The view-level bridge managers on a map view built through the controller:
// view information and viewport, the map's own labels, zones, the building
// scale, the tap interval and the gesture switches. Changes show after the
// next frame; reads answer the engine's state at once.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/QMException.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/MapSystemLabelManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/app/api/MapZoneManager.h"
#include "varmo/app/input/touch/GesturesManager.h"
#include "varmo/bridge/EventMediator.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/managers/MapGestureBridges.h"
#include "varmo/bridge/managers/MapSystemLayerManager.h"
#include "varmo/bridge/managers/MapViewInfoManager.h"
#include "varmo/bridge/managers/MapZoneManager.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ZoneDetailLayer.h"
#include "varmo/scene/layer/ZoneLayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using Calls = std::vector<std::string>;
using Rect = base::toolkit::RectangleT<int>;

// One built map view at screen scale 3, the bridge managers of its engine
// interface and the engine's own managers of the view.
class ViewBridgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerHarness::Options options;
        // A scale other than 1 makes a missing or doubled conversion from points to pixels show:
        // 80 points must become 240 pixels.
        options.screenScale = 3.0;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        ASSERT_NE(harness.map(), nullptr);
        // Drops the callbacks recorded while the view was being built, so that the exact lists
        // compared in the tests hold just what the test caused.
        harness.map()->take();
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
    }

    // Looks up a bridge manager by its name in the controller's engine interface, the way a host
    // reaches it. The cast gives null if the object found is of another type, so a test that could
    // be misled by that asserts on the result.
    template <class Bridge>
    std::shared_ptr<Bridge> bridge() {
        return std::dynamic_pointer_cast<Bridge>(
            harness.controller().engineInterface()->getManagerProtocol(Bridge::kName));
    }
    // The engine's own manager of the same view. Tests change a value through the bridge and read
    // it here, which shows that it arrived and was not merely remembered by the bridge.
    template <class Manager>
    std::shared_ptr<Manager> engineManager() {
        return Manager::Get(engine.get(), view.get());
    }
    // Height is the z of the camera's absolute position; a larger value means farther out, thus a
    // lower level.
    double cameraHeight() const { return view->getSceneManager()->getCamera()->getAbsolutePosition().z; }

    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
};

// Runs three changes in a row on one view: to the same name, to a missing document and back. Each
// relies on the state the one before it left, and the recorded name is read on both sides of a
// frame.
TEST_F(ViewBridgesTest, TheViewInfoNameIsRecordedWhenTheChangeRuns) {
    auto const viewInfos = bridge<bridge::MapViewInfoManager>();
    ASSERT_NE(viewInfos, nullptr);
    auto const engineViewInfos = engineManager<app::api::MapViewInfoManager>();
    // Building the view through the controller records no name; a name appears with the first
    // change made through this bridge.
    EXPECT_EQ(viewInfos->getViewInfoName("map"), std::nullopt);

    // The name the view shows already: nothing is rebuilt, the name is kept.
    viewInfos->changeViewInfo("varmomap", "map", "map", false);
    // The call has just been queued, so the record is still empty until a frame runs it.
    EXPECT_EQ(viewInfos->getViewInfoName("map"), std::nullopt);
    harness.pumpFrames(1);
    EXPECT_EQ(viewInfos->getViewInfoName("map"), "map");
    EXPECT_EQ(engineViewInfos->getPendingViewInfoChange(), nullptr);

    // A document the server lacks: the view object hears of the failure.
    viewInfos->changeViewInfo("varmomap", "no-such-document", "map", false);
    EXPECT_EQ(viewInfos->getViewInfoName("map"), "map");
    harness.pumpFrames(1);
    // The name is recorded as the change begins, before its outcome is known. It therefore names
    // the missing document even though the change is about to fail.
    EXPECT_EQ(viewInfos->getViewInfoName("map"), "no-such-document");
    // The failure comes back after a request to the server, so the number of frames it takes is
    // not fixed.
    ASSERT_TRUE(harness.pumpUntil([&] { return !harness.map()->calls.empty(); }));
    EXPECT_EQ(harness.map()->take(), (Calls{"viewInfoChangeFailure"}));
    // addViews, addViewSucceeded, then the failure with its reason.
    EXPECT_EQ(harness.delegate().take().back(), "viewFailed map no-such-document");

    // Back to the served document: a changed view gets a new event mediator.
    LogCapture log;
    // A weak pointer, because a shared one would keep the old mediator alive and expired() could
    // not show that the view let go of it.
    std::weak_ptr<app::EventMediator> const mediator = harness.controller().appModule()->getEventMediator("map");
    viewInfos->changeViewInfo("varmomap", "map", "map", false);
    ASSERT_TRUE(harness.pumpUntil([&] { return !harness.map()->calls.empty(); }));
    EXPECT_EQ(harness.map()->take(), (Calls{"viewInfoChanged"}));
    EXPECT_TRUE(log.contains("Change viewInfo[map] OK"));
    EXPECT_TRUE(mediator.expired());
    EXPECT_NE(harness.controller().appModule()->getEventMediator("map"), nullptr);
    // The earlier take emptied the delegate's record, so this shows that a successful change is
    // told to the view object and not to the delegate.
    EXPECT_TRUE(harness.delegate().take().empty());
    // The new document's layers take their styles: the old document's sets
    // of those names are not in the way, and a host's change warns nothing.
    harness.pumpFrames(30);
    for (auto const& line : log.lines()) {
        EXPECT_EQ(line.text.find("is already held"), std::string::npos) << line.text;
    }
}

TEST_F(ViewBridgesTest, TheViewportIsAppliedInWholePixelsOfAtLeastOne) {
    auto const viewInfos = bridge<bridge::MapViewInfoManager>();
    LogCapture log;
    // Points are multiplied by 3 and cut to whole pixels: 10.7 gives 32.1 and so 32, and 3.9 gives
    // 11.7 and so 11. A side of 0.2 gives 0.6, which would be cut to 0 and is raised to 1.
    viewInfos->setViewport("map", {{10.7, 3.9}, {0.2, 0.2}}, false, harness.map());
    harness.pumpFrames(1);
    EXPECT_TRUE(log.contains("Resize[map] : (1, 1)"));
    EXPECT_EQ(viewInfos->getViewport("map"), (Rect{32, 11, 1, 1}));
    EXPECT_EQ(harness.map()->take(), (Calls{"resizeCallback"}));

    // An object gone before the task runs is not called back.
    auto gone = RecordingMap::create("map", platform::Rect{}, harness.controller().engineInterface());
    viewInfos->setViewport("map", {{0.0, 0.0}, {100.0, 50.0}}, false, gone);
    // The task queued above must not keep the object alive. Once this reference is dropped the
    // resize is still applied, 100 by 50 points becoming 300 by 150 pixels, but there is no one to
    // call back.
    gone.reset();
    harness.pumpFrames(1);
    EXPECT_EQ(viewInfos->getViewport("map"), (Rect{0, 0, 300, 150}));
    EXPECT_TRUE(harness.map()->take().empty());

    // The object's own resize goes the same way.
    harness.map()->setViewRect({{0.0, 0.0}, {80.0, 60.0}});
    harness.pumpFrames(1);
    EXPECT_EQ(viewInfos->getViewport("map"), (Rect{0, 0, 240, 180}));
    EXPECT_EQ(harness.map()->take(), (Calls{"resizeCallback"}));
}

TEST_F(ViewBridgesTest, AResizeStopsTheCameraAndKeepsItsLevelOnlyWhenAsked) {
    auto const viewInfos = bridge<bridge::MapViewInfoManager>();
    auto const cameras = engineManager<app::api::MapCameraManager>();
    auto const tiles = view->getSceneManager()->getTerrain()->getTileSystem();

    // A long camera move under way: the resize stops it where it is.
    auto position = view->getSceneManager()->getCamera()->getAbsolutePosition();
    // The target is three times the present height and the duration is long, so three frames leave
    // the camera well short of it.
    cameras->moveAt({position.x, position.y, position.z * 3.0}, 10000, false, false, false);
    harness.pumpFrames(3);
    double const moving = cameraHeight();
    EXPECT_GT(moving, position.z);
    // The third argument is false, so the level is not kept and the camera should stay at the
    // height where the resize caught it.
    viewInfos->setViewport("map", {{0.0, 0.0}, {160.0, 240.0}}, false, harness.map());
    harness.pumpFrames(1);
    double const stopped = cameraHeight();
    harness.pumpFrames(5);
    // Exact equality after five more frames shows that the move has ended; a move still running
    // would have changed the height. The next check shows that it did not end by jumping to its
    // target.
    EXPECT_EQ(cameraHeight(), stopped);
    EXPECT_LT(stopped, position.z * 3.0);

    // Keeping the level: the same relative height inside the same level
    // after the per-level heights followed the new size.
    int const level = tiles->getLevelAtHeight(stopped);
    double const upper = tiles->getTileInfoPerLevel(level).height;
    double const lower = tiles->getTileInfoPerLevel(level + 1).height;
    // The camera's place inside the level, from 0 at the lower bound to 1 at the upper. A resize
    // that keeps the level has to keep this fraction and not the height itself.
    double const t = (stopped - lower) / (upper - lower);
    viewInfos->setViewport("map", {{0.0, 0.0}, {320.0, 240.0}}, true, harness.map());
    harness.pumpFrames(1);
    double const newUpper = tiles->getTileInfoPerLevel(level).height;
    double const newLower = tiles->getTileInfoPerLevel(level + 1).height;
    // Makes sure that the new size did move the bounds. Had they stayed, the check below would
    // pass even if the camera had not been touched.
    EXPECT_NE(newUpper, upper);
    // The fraction is put back between the new bounds. The tolerance is a millionth of the height,
    // as the value passes through several floating-point steps.
    EXPECT_NEAR(cameraHeight(), newLower + t * (newUpper - newLower), 1e-6 * newUpper);
    EXPECT_EQ(tiles->getLevelAtHeight(cameraHeight()), level);
}

// The rule behind the resize that keeps the level, tested as a plain function without a view. A
// height in the old level is moved to the same fraction of the new one; a height outside it, or
// one that is no number, goes to the new upper bound.
TEST(ViewBridgeLevels, ACameraStaysInsideItsLevelWhereverItWas) {
    struct Case {
        char const* what;
        double height;
        double expected;
    };
    // The level spans 100..200 before and 300..500 after.
    for (auto const& c : {Case{"halfway", 150.0, 400.0}, Case{"at the upper bound", 200.0, 500.0},
                          Case{"just above the lower bound", 101.0, 302.0},
                          Case{"above the levels", 900.0, 500.0}, Case{"below the levels", 20.0, 500.0},
                          Case{"no number", std::nan(""), 500.0}}) {
        // The arguments are the height, the old upper and lower bounds, then the new upper and
        // lower. For 101 the fraction is 1/100, and 300 + 200/100 gives 302. A height of 20 gives
        // 500 and not 300: what lies below the level is not clamped to the nearer bound.
        EXPECT_DOUBLE_EQ(bridge::MapViewInfoManager::heightInLevel(c.height, 200.0, 100.0, 500.0, 300.0), c.expected)
            << c.what;
    }
    // With equal old bounds the fraction would be a division by zero, so this case too has to
    // answer with the new upper bound.
    EXPECT_DOUBLE_EQ(bridge::MapViewInfoManager::heightInLevel(150.0, 100.0, 100.0, 500.0, 300.0), 500.0)
        << "a level without height";
}

TEST_F(ViewBridgesTest, MarginsReachTheEngineInPixelsAndZeroMarginsRestoreTheViewport) {
    auto const viewInfos = bridge<bridge::MapViewInfoManager>();
    // The margins come in the order top, left, bottom, right, in points.
    viewInfos->setVirtualViewport({10.0, 5.0, 0.0, 2.0}, harness.map(), "map");
    harness.pumpFrames(1);
    // Insets of 5 left, 2 right, 10 top points at scale 3 on a 960 x 720
    // viewport.
    auto const inset = viewInfos->getVirtualViewport("map");
    // Margins leave the real viewport alone and shrink just the virtual one: 960 - 15 - 6 is 939
    // wide, and 720 - 30 is 690 high.
    EXPECT_EQ(viewInfos->getViewport("map"), (Rect{0, 0, 960, 720}));
    EXPECT_EQ(inset.x, 15);
    EXPECT_EQ(inset.width, 960 - 15 - 6);
    EXPECT_EQ(inset.height, 720 - 30);
    EXPECT_EQ(harness.map()->take(), (Calls{"marginUpdated"}));

    viewInfos->setVirtualViewport({}, harness.map(), "map");
    harness.pumpFrames(1);
    // Without margins the virtual viewport equals the real one again, and the object hears of that
    // change as of the first.
    EXPECT_EQ(viewInfos->getVirtualViewport("map"), viewInfos->getViewport("map"));
    EXPECT_EQ(harness.map()->take(), (Calls{"marginUpdated"}));
}

TEST_F(ViewBridgesTest, VisibilityLevelsAndTheMissingTileGrid) {
    auto const viewInfos = bridge<bridge::MapViewInfoManager>();
    auto const engineViewInfos = engineManager<app::api::MapViewInfoManager>();
    viewInfos->setVisible(false, "map");
    // The setter queues its work, so the view still reads as visible until the frame below.
    EXPECT_TRUE(viewInfos->isVisible("map"));
    harness.pumpFrames(1);
    EXPECT_FALSE(viewInfos->isVisible("map"));
    viewInfos->showOverlay("traffic", "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(engineViewInfos->getOverlayVisibility().at("traffic"));
    viewInfos->hideOverlay("traffic", "map");
    viewInfos->forceRefresh("map");
    harness.pumpFrames(1);
    // Hiding an overlay leaves its entry in place with the value false, which is why at() still
    // finds it here.
    EXPECT_FALSE(engineViewInfos->getOverlayVisibility().at("traffic"));

    EXPECT_EQ(viewInfos->getMinLevel("map"), engineViewInfos->getMinLevel());
    EXPECT_EQ(viewInfos->getMaxLevel("map"), engineViewInfos->getMaxLevel());
    EXPECT_EQ(viewInfos->getCameraMinLevel("map"), engineViewInfos->getCameraMinLevel());

    // No view makes a tile grid: the request is logged and does nothing; a
    // missing view reads neutrally.
    LogCapture log;
    viewInfos->setShowTileGrid(true, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(log.contains("setShowTileGrid: the view map has no"));
    // A number answers 0 and a flag false when no view has the name, and the log tells which call
    // asked for it.
    EXPECT_EQ(viewInfos->getMaxLevel("nowhere"), 0);
    EXPECT_FALSE(viewInfos->isFocused("nowhere"));
    EXPECT_TRUE(log.contains("getMaxLevel: no view named nowhere"));
}

TEST_F(ViewBridgesTest, SystemLabelSettingsShowAfterTheNextFrame) {
    auto const labels = bridge<bridge::MapSystemLayerManager>();
    ASSERT_NE(labels, nullptr);
    auto const engineLabels = engineManager<app::api::MapSystemLabelManager>();
    ASSERT_NE(engineLabels, nullptr);

    // The starting scale is read and not assumed; the check before the frame then compares with
    // it.
    std::int64_t const before = labels->getLabelScale("map");
    labels->setLabelScale(2, "map");
    EXPECT_EQ(labels->getLabelScale("map"), before);
    harness.pumpFrames(1);
    EXPECT_EQ(labels->getLabelScale("map"), 2);
    // The low 32 bits travel; the answer is widened without sign.
    labels->setLabelScale((std::int64_t{1} << 32) + 3, "map");
    harness.pumpFrames(1);
    EXPECT_EQ(labels->getLabelScale("map"), 3);
    labels->setLabelScale(-1, "map");
    harness.pumpFrames(1);
    // All 32 bits of -1 are set, and widened without sign they read as 4294967295.
    EXPECT_EQ(labels->getLabelScale("map"), std::int64_t{0xFFFFFFFF});
    labels->setLabelScale(0, "map");

    labels->hideTileLabelLayers("map");
    // Both calls are queued for the same frame. The layers end up visible, so the calls run in the
    // order in which they were made and the later one wins.
    labels->showTileLabelLayers("map");
    harness.pumpFrames(1);
    EXPECT_TRUE(engineLabels->getVisibleLabelLayers());
    labels->hideTileLabelLayers("map");
    harness.pumpFrames(1);
    EXPECT_FALSE(engineLabels->getVisibleLabelLayers());

    labels->setLabelLayersClickable(false, "map");
    EXPECT_TRUE(labels->getLabelLayersClickable("map"));
    harness.pumpFrames(1);
    EXPECT_FALSE(labels->getLabelLayersClickable("map"));

    labels->setLabelLayerMaxLevel((std::int64_t{1} << 32) + 5, "map");
    harness.pumpFrames(1);
    // Compares the bridge's answer with the engine's, so the two have to agree on the value after
    // the cut to 32 bits.
    EXPECT_EQ(labels->getLabelLayerMaxLevel("map"), engineLabels->getLabelMaxLevel());
}

TEST(SystemLabelLanguages, OnlyTheDocumentsLanguagesAreTakenAndTheyAreListedInByteOrder) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    // The view is left out at the start because the document has to be rewritten before a view
    // reads it.
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    // The served document lists its languages out of order.
    std::string const path = harness.service().folder() + "/v1/view/Z4Rv2/varmomap/map";
    std::string document;
    {
        std::ifstream in(path);
        document.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The text to replace has to be found exactly as written, so a changed test document stops the
    // test here instead of leaving the list as it was.
    auto const at = document.find(R"("languages": ["en"])");
    ASSERT_NE(at, std::string::npos);
    document.replace(at, std::string(R"("languages": ["en"])").size(), R"("languages": ["ko", "en", "de", "Zh"])");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the view is added.
    std::ofstream(path) << document;

    harness.controller().addView(harness.mapViewInfo("map", "map", 14));
    // The wait ends as soon as the delegate is told of the view; the next line asks whether it was
    // told of a success.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
    ASSERT_TRUE(harness.delegate().saw("addViewSucceeded"));
    auto const labels = std::dynamic_pointer_cast<bridge::MapSystemLayerManager>(
        harness.controller().engineInterface()->getManagerProtocol(bridge::MapSystemLayerManager::kName));
    auto const engine = harness.engine();
    auto const engineLabels = app::api::MapSystemLabelManager::Get(engine.get(), engine->getRenderView("map").get());
    // In byte order a capital letter comes before the small ones, so "Zh" stands ahead of "de".
    EXPECT_EQ(labels->getSupportedLanguages("map"), (std::vector<std::string>{"Zh", "de", "en", "ko"}));
    std::string const language = engineLabels->getLabelLanguage();

    // "fr" is not in the document's list, so the request must leave the language as it was.
    labels->setLabelLanguage("fr", "map");
    harness.pumpFrames(1);
    EXPECT_EQ(engineLabels->getLabelLanguage(), language);
    labels->setLabelLanguage("de", "map");
    harness.pumpFrames(1);
    EXPECT_EQ(engineLabels->getLabelLanguage(), "de");
    EXPECT_TRUE(labels->getSupportedLanguages("nowhere").empty());
}

TEST_F(ViewBridgesTest, DetailZonesShowInCallOrderAndTheLevelKeepsItsLow32Bits) {
    auto const zones = bridge<bridge::MapZoneManager>();
    ASSERT_NE(zones, nullptr);
    auto const engineZones = engineManager<app::api::MapZoneManager>();
    ASSERT_NE(engineZones, nullptr);
    auto zoneLayer = std::dynamic_pointer_cast<scene::layer::ZoneLayer>(
        scene::factory::LayerFactory::CreateZoneLayer(view.get(), "zones-a"));
    auto detail = std::dynamic_pointer_cast<scene::layer::ZoneDetailLayer>(
        scene::factory::LayerFactory::CreateDetailZoneLayer(view.get(), "detail-a"));
    ASSERT_NE(zoneLayer, nullptr);
    ASSERT_NE(detail, nullptr);
    // Puts both layers into one group under the key "a", the name by which the bridge calls below
    // address them.
    engineZones->setZoneGroup({{"a", {zoneLayer, detail}}});

    // Two requests before one frame: the second must win, giving Z2 and D7. The pair is set
    // together, so a mix such as Z2 with D1 would be an error.
    zones->showDetailZone("a", "Z1", "D1", "map");
    zones->showDetailZone("a", "Z2", "D7", "map");
    // 2^32 + 5 keeps 5, so the scale is looked for at index 5 below.
    zones->setZone("a", {1.5, 2.5}, (std::int64_t{1} << 32) + 5, "map");
    EXPECT_FALSE(detail->getEnable());
    harness.pumpFrames(1);
    EXPECT_TRUE(detail->getEnable());
    EXPECT_EQ(detail->getZoneId(), "Z2");
    EXPECT_EQ(detail->getDetailId(), "D7");
    // Guards the two reads that follow, since indexing past the end of the list is undefined.
    ASSERT_GT(zoneLayer->getZoneScales().size(), 5u);
    EXPECT_EQ(zoneLayer->getZoneScales()[5].x, 1.5);
    EXPECT_EQ(zoneLayer->getZoneScales()[5].y, 2.5);
    zones->hideDetailZone("a", "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(detail->getEnable());

    // The group is emptied first so that the manager no longer lists the layers when they are
    // released.
    engineZones->setZoneGroup({});
    detail->release();
    zoneLayer->release();
}

TEST_F(ViewBridgesTest, TheBuildingScaleHasAFloorAndShowsAfterTheNextFrame) {
    auto const attributes = bridge<bridge::MapGlobalAttributeManager>();
    ASSERT_NE(attributes, nullptr);
    struct Case {
        float given;
        float applied;
    };
    // Zero, negative numbers and values under the floor become 0.01, and larger ones pass
    // unchanged. The case that is no number matters on its own: it compares false with everything,
    // so a simple test for being below the floor would let it through.
    for (auto const& c : {Case{0.0f, 0.01f}, Case{-1.0f, 0.01f}, Case{0.005f, 0.01f}, Case{0.5f, 0.5f},
                          Case{3.0f, 3.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.01f}}) {
        // Each case starts from the scale that the one before it left, so the old value is read
        // again on every round.
        float const before = attributes->getBuildingScale("map");
        attributes->setBuildingScale(c.given, "map");
        EXPECT_EQ(attributes->getBuildingScale("map"), before) << c.given;
        harness.pumpFrames(1);
        EXPECT_EQ(attributes->getBuildingScale("map"), c.applied) << c.given;
    }
}

TEST_F(ViewBridgesTest, TheTapIntervalAndGestureSwitchesReachTheViewsManagers) {
    auto const attributes = bridge<bridge::MapGlobalAttributeManager>();
    auto const navigation = bridge<bridge::MapMultitouchNavigationManager>();
    ASSERT_NE(navigation, nullptr);
    auto const gestures = engineManager<app::input::touch::GesturesManager>();
    auto const engineNavigation = engineManager<app::api::MapMultitouchNavigationManager>();
    ASSERT_NE(gestures, nullptr);
    ASSERT_NE(engineNavigation, nullptr);

    std::uint64_t const interval = gestures->getTapGestureInterval();
    // Adding to the present interval makes sure that the new value differs from it, whatever the
    // default is.
    attributes->setTapInterval(interval + 123, "map");
    harness.pumpFrames(1);
    EXPECT_EQ(gestures->getTapGestureInterval(), interval + 123);
    attributes->setTapInterval(interval, "map");

    navigation->setGestureEnable(false, sdk::GestureType::Pan, "map");
    navigation->enableFixedCenterPoint(sdk::GestureType::Zoom, "map");
    // The engine's manager takes plain numbers: 5 answers for Pan here and 7 for Zoom. The gesture
    // is still on, since no frame has run since the call.
    EXPECT_TRUE(engineNavigation->isGestureEnabled(5));
    harness.pumpFrames(1);
    EXPECT_FALSE(engineNavigation->isGestureEnabled(5));
    EXPECT_TRUE(engineNavigation->getEnableFixedCenterPoint(7));
    // The public view's switch goes the same way.
    harness.map()->setGestureEnable(sdk::GestureType::Pan, true);
    navigation->disableFixedCenterPoint(sdk::GestureType::Zoom, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(engineNavigation->isGestureEnabled(5));
    EXPECT_FALSE(engineNavigation->getEnableFixedCenterPoint(7));
    harness.pumpFrames(1);
}

// The bridges are fetched while the engine still runs and kept across the reset, as a host could
// keep them. Readers and setters both have to throw on the calling thread, with no frame pumped.
TEST_F(ViewBridgesTest, AfterTheResetEveryBridgeCallRaisesTheInitializationFailure) {
    auto const viewInfos = bridge<bridge::MapViewInfoManager>();
    auto const labels = bridge<bridge::MapSystemLayerManager>();
    auto const zones = bridge<bridge::MapZoneManager>();
    auto const attributes = bridge<bridge::MapGlobalAttributeManager>();
    auto const navigation = bridge<bridge::MapMultitouchNavigationManager>();
    harness.controller().resetEngine();
    // Wrapping the calls lets one loop check them, and the index in the message tells which one
    // did not throw.
    std::vector<std::function<void()>> const calls = {
        [&] { viewInfos->setVisible(true, "map"); },
        [&] { (void)viewInfos->getMaxLevel("map"); },
        [&] { labels->setLabelScale(1, "map"); },
        [&] { (void)labels->getSupportedLanguages("map"); },
        [&] { zones->hideDetailZone("a", "map"); },
        [&] { attributes->setBuildingScale(1.0f, "map"); },
        [&] { (void)attributes->getBuildingScale("map"); },
        [&] { attributes->setTapInterval(100, "map"); },
        [&] { navigation->setGestureEnable(true, sdk::GestureType::Pan, "map"); },
        [&] { navigation->enableFixedCenterPoint(sdk::GestureType::Zoom, "map"); },
        [&] { navigation->disableFixedCenterPoint(sdk::GestureType::Zoom, "map"); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_THROW(calls[i](), sdk::QMInitializeException) << "call " << i;
    }
    // Only the recorded names are read without the check.
    EXPECT_EQ(viewInfos->getViewInfoName("map"), std::nullopt);
}

}  // namespace
}  // namespace varmo::test
