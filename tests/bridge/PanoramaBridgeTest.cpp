// The panorama view through the controller: a panorama view information
// builds a panorama view and a Wayscope, whose requests, minimap, logo,
// camera, visibility and viewport reach the engine through the two panorama
// bridges, and whose results come back through the event mediator. The
// sample panorama is served by nginx over TLS beside the sample map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/PanoramaSample.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicViewFactory.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/api/view/Wayscope.h"
#include "varmo/api/view/WayscopeEventDelegate.h"
#include "varmo/api/view/WayscopeValues.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/PanoramaMultitouchNavigationManager.h"
#include "varmo/app/api/PanoramaViewInfoManager.h"
#include "varmo/app/api/WayscopeMarkerManager.h"
#include "varmo/app/api/WayscopeMinimapCameraSyncManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/WayscopeSystemGuiManager.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/event/WayscopeEvent.h"
#include "varmo/bridge/EventMediator.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/PanoramaManager.h"
#include "varmo/bridge/managers/PanoramaViewInfoManager.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/MathConstants.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/platform/HostInput.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/panorama/PanoramaDefines.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using Calls = std::vector<std::string>;
using Control = app::api::controller::CommonSphereNodeControlFunc;
using Rect = base::toolkit::RectangleT<int>;

constexpr char kPano[] = "pano";

// What the host's panorama delegate hears, one line per call.
class RecordingWayscopeDelegate : public sdk::WayscopeEventDelegate {
public:
    void wayscopeResultDidReceivedWithWayscope(std::shared_ptr<sdk::Wayscope> const& wayscope,
                                               std::string const& panoID, std::string const& date,
                                               std::shared_ptr<sdk::MapPoint> const& position) override {
        calls.push_back("result " + wayscope->viewName() + " " + panoID + " [" + date + "]");
        lastPosition = position;
    }
    void wayscopeDidResized(std::shared_ptr<sdk::Wayscope> const& wayscope) override {
        calls.push_back("resized " + wayscope->viewName());
    }
    void panoramaUpdated(std::string const& panoID) override { calls.push_back("updated " + panoID); }
    void noWayscopeResult(std::shared_ptr<sdk::Wayscope> const&) override { calls.push_back("no result"); }
    void wayscopeRequestDidFailed(std::shared_ptr<sdk::Wayscope> const&) override { calls.push_back("failed"); }
    void invalidWayscopeRequest(std::shared_ptr<sdk::Wayscope> const&) override { calls.push_back("invalid"); }

    std::vector<std::string> take() { return std::exchange(calls, {}); }
    bool heard(std::string const& prefix) const {
        for (auto const& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> calls;
    std::shared_ptr<sdk::MapPoint> lastPosition;
};

// The sample map "map" and, built through the controller, the sample
// panorama view "pano" with its Wayscope and a recording delegate.
class PanoramaBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { start(1.0); }

    void start(double screenScale) {
        ControllerHarness::Options options;
        options.screenScale = screenScale;
        options.servePanorama = true;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        engine = harness.engine();
        harness.delegate().take();
        wayscope = addPanoramaView(kPano, true);
        ASSERT_NE(wayscope, nullptr);
        view = engine->getRenderView(kPano);
        ASSERT_NE(view, nullptr);
        wayscope->setEventDelegate(delegate);
    }

    std::shared_ptr<sdk::Wayscope> addPanoramaView(std::string const& name, bool enabled) {
        harness.controller().addView(sdk::WayscopeInfo::create(name, "wayscope", "pano", enabled));
        std::string const succeeded = "addViewSucceeded " + name;
        if (!harness.pumpUntil([&] { return harness.delegate().toldOfView(); })) {
            ADD_FAILURE() << "the panorama view " << name << " was not built in time";
            return nullptr;
        }
        auto const calls = harness.delegate().take();
        EXPECT_EQ(calls, (Calls{succeeded + " pano"}));
        return std::dynamic_pointer_cast<sdk::Wayscope>(harness.controller().getView(name));
    }

    template <class Bridge>
    std::shared_ptr<Bridge> bridge() {
        return std::dynamic_pointer_cast<Bridge>(
            harness.controller().engineInterface()->getManagerProtocol(Bridge::kName));
    }
    std::shared_ptr<app::api::WayscopeSceneManager> scenes() const {
        return app::api::WayscopeSceneManager::Get(engine.get(), view.get());
    }
    std::shared_ptr<app::api::PanoramaViewInfoManager> viewInfos() const {
        return app::api::PanoramaViewInfoManager::Get(engine.get(), view.get());
    }
    Rect viewport(std::string const& name) const {
        return engine->getRenderView(name)->getViewport().getRectangle();
    }

    // Frames until the delegate hears a call starting with `prefix`.
    bool hear(std::string const& prefix) {
        return harness.pumpUntil([&] { return delegate->heard(prefix); });
    }
    // Frames until the shown panorama is placed (its preview arrived, or the
    // wait for it ran out on the test clock).
    bool placed() {
        return harness.pumpUntil([&] { return scenes() && scenes()->isReady(); });
    }
    // The range searches and information requests the server saw for this
    // test's folder, in order.
    std::vector<std::string> panoramaRequests() {
        std::string const root = "/" + servedFolder().string() + "/";
        std::vector<std::string> uris;
        for (auto const& line : harness.server().accessLog()) {
            if (line.uri.rfind(root + "wayscope/info", 0) == 0 || line.uri.rfind(root + "wayscope/search", 0) == 0) {
                uris.push_back(line.uri.substr(root.size()));
            }
        }
        return uris;
    }
    std::filesystem::path servedFolder() {
        return std::filesystem::path(harness.service().folder()).lexically_relative(harness.server().docRoot());
    }
    std::string served(std::string const& relative) {
        std::ifstream in(harness.service().folder() + "/" + relative, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void serve(std::string const& relative, std::string const& text) {
        harness.server().writeFile((servedFolder() / relative).string(), text);
    }

    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<sdk::Wayscope> wayscope;
    std::shared_ptr<RecordingWayscopeDelegate> delegate = std::make_shared<RecordingWayscopeDelegate>();
    fixtures::PanoramaSampleSite const site = fixtures::panoramaSampleSite();
};

// --- Through the controller --------------------------------------------------

TEST_F(PanoramaBridgeTest, APanoramaViewInformationBuildsAPanoramaViewWithItsObjectAndMediator) {
    EXPECT_EQ(wayscope->viewName(), kPano);
    EXPECT_EQ(wayscope->mapType(), sdk::MapType::Panorama);
    EXPECT_EQ(harness.controller().connector()->getDelegate(kPano), wayscope);
    EXPECT_NE(harness.controller().appModule()->getEventMediator(kPano), nullptr);
    EXPECT_NE(harness.controller().appModule()->getAppShareBoard(kPano), nullptr);
    // The object's rectangle is the render view's viewport in points.
    auto const pixels = viewport(kPano);
    EXPECT_EQ(wayscope->viewRect().size.width, pixels.width);
    EXPECT_EQ(wayscope->viewRect().size.height, pixels.height);

    // Visible as asked for; a second view asked for hidden starts hidden.
    EXPECT_TRUE(wayscope->isEnabled());
    LogCapture log;
    auto const hidden = addPanoramaView("pano-hidden", false);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(log.contains("Initialize Wayscope"));
    EXPECT_FALSE(hidden->isEnabled());
}

// --- Requests ---------------------------------------------------------------------

TEST_F(PanoramaBridgeTest, ARequestReachesTheEngineAsItsRecordsWhenTheCommandRuns) {
    auto const at = sdk::MapPoint::create(127.0, 37.5);
    auto const pinned = sdk::MapPoint::create(126.5, 37.25);
    wayscope->requestWayscope(at, {sdk::PanoramaMarker::create(0.5, -0.25), sdk::PanoramaMarker::create(pinned)},
                              sdk::WayscopeLookAt::create(0.1, -0.2));
    // Changed by the host before the next frame: the engine gets the new one.
    pinned->setWgsCoord({126.75, 37.125});
    harness.pumpFrames(1);

    auto const pins = app::api::WayscopeMarkerManager::Get(engine.get(), view.get());
    ASSERT_NE(pins, nullptr);
    // They wait for the panorama the request finds.
    auto const markers = pins->getPendingMarkers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].markerType, 0);
    EXPECT_EQ(markers[0].pan, 0.5);
    EXPECT_EQ(markers[0].tilt, -0.25);
    EXPECT_EQ(markers[0].position, (app::api::WayscopeSceneManager::Vector3{0.0, 0.0, 0.0}));
    auto const moved = bridge::QMCoordConverter::to3857(126.75, 37.125);
    EXPECT_EQ(markers[1].markerType, 1);
    EXPECT_EQ(markers[1].pan, 0.0);
    EXPECT_EQ(markers[1].position, (app::api::WayscopeSceneManager::Vector3{moved.x, moved.y, 0.0}));
    auto const lookAt = scenes()->getLookAt();
    EXPECT_EQ(lookAt.type, 2);
    EXPECT_EQ(lookAt.pan, 0.1f);
    EXPECT_EQ(lookAt.tilt, -0.2f);
    EXPECT_EQ(lookAt.position, (app::api::WayscopeSceneManager::Vector3{0.0, 0.0, 0.0}));

    // Without an id the engine searches by position ("0"); the panorama it
    // finds shows the pins. A request without markers replaces them with
    // none; a look-at from a position is type 1.
    ASSERT_TRUE(hear("result"));
    ASSERT_TRUE(placed());
    auto const requests = panoramaRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().rfind("wayscope/search?", 0), 0u) << requests.front();
    EXPECT_EQ(pins->getPositionMarkers().size(), 1u);
    wayscope->requestWayscopeWithPosition(at, site.panoramaId, {}, sdk::WayscopeLookAt::create(pinned));
    harness.pumpFrames(1);
    EXPECT_TRUE(pins->getPendingMarkers().empty());
    EXPECT_TRUE(pins->getPositionMarkers().empty());
    // The place is the one shown: the look-at turns the camera as soon as
    // the answer comes, which may be within that frame (the document is in
    // the memory cache) or later. Until then it waits as the request gave it.
    if (scenes()->getLookAt().type != 0) {
        EXPECT_EQ(scenes()->getLookAt().type, 1);
        EXPECT_EQ(scenes()->getLookAt().pan, 0.0f);
        EXPECT_EQ(scenes()->getLookAt().position,
                  (app::api::WayscopeSceneManager::Vector3{moved.x, moved.y, 0.0}));
        ASSERT_TRUE(harness.pumpUntil([&] { return scenes()->getLookAt().type == 0; }));
    }
    // Turned to face the pinned point: the pan is its compass bearing from
    // the panorama, level.
    auto const terrain =
        std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(view->getSceneManager()->getTerrain());
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(terrain->getCurrentPanoramaInfo(), nullptr);
    auto const& from = terrain->getCurrentPanoramaInfo()->getPanoCoord();
    double bearing = std::atan2(moved.x - from.x, moved.y - from.y);
    if (bearing < 0.0) {
        bearing += 2.0 * std::numbers::pi;
    }
    EXPECT_NEAR(wayscope->pan(), bearing, 1e-4);
    EXPECT_NEAR(wayscope->tilt(), 0.0, 1e-4);
}

// A host that saves pan() and tilt() and asks for them again with a
// look-at gets the same view: one convention on both sides.
TEST_F(PanoramaBridgeTest, ALookAtsPanAndTiltAreThoseTheViewAnswersOnceShown) {
    // The sample place under one id per case: each request switches to
    // another panorama, which is when a look-at turns the camera.
    std::string const document = served("wayscope/info/" + site.panoramaId);
    std::string const idField = R"("id": ")" + site.panoramaId + "\"";
    auto const at = document.find(idField);
    ASSERT_NE(at, std::string::npos);
    double const degree = std::numbers::pi / 180.0;
    struct Case {
        char const* name;
        double pan, tilt;
    };
    Case const cases[] = {
        {"north, level", 0.0, 0.0},
        {"20 degrees east, 10 below the horizon", 20.0 * degree, 10.0 * degree},
        {"just short of south", 179.0 * degree, 0.0},
        {"45 degrees west", -45.0 * degree, 0.0},
        {"the steepest look up", 0.3, -60.0 * degree},
        {"the steepest look down", 4.0, 60.0 * degree},
    };
    auto const turned = [](double a, double b) { return std::remainder(a - b, 2.0 * std::numbers::pi); };
    int shown = 0;
    // Asks for the next id with the look-at; the pan and tilt the view then
    // answers.
    auto const show = [&](double pan, double tilt) -> std::optional<std::pair<double, double>> {
        std::string const id = "turn-" + std::to_string(shown++);
        std::string copy = document;
        copy.replace(at, idField.size(), R"("id": ")" + id + "\"");
        serve("wayscope/info/" + id, copy);
        delegate->take();
        wayscope->requestWayscopeWithPosition(sdk::MapPoint::create(127.0, 37.5), id, {},
                                              sdk::WayscopeLookAt::create(pan, tilt));
        if (!hear("updated " + id) || !placed()) {
            return std::nullopt;
        }
        return std::make_pair(wayscope->pan(), wayscope->tilt());
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const first = show(c.pan, c.tilt);
        ASSERT_TRUE(first) << "the panorama was not shown";
        EXPECT_NEAR(turned(first->first, c.pan), 0.0, 1e-4) << first->first;
        EXPECT_GE(first->first, 0.0);
        EXPECT_LT(first->first, 2.0 * std::numbers::pi) << "north is 0, not a whole turn";
        EXPECT_NEAR(first->second, c.tilt, 1e-4);
        // And what the view answered, asked for again, is where it was.
        auto const again = show(first->first, first->second);
        ASSERT_TRUE(again) << "the panorama was not shown";
        EXPECT_NEAR(turned(again->first, first->first), 0.0, 1e-4);
        EXPECT_NEAR(again->second, first->second, 1e-4);
    }
}

TEST_F(PanoramaBridgeTest, ResultsFailuresAndIgnoredRequestsReachTheDelegate) {
    auto const at = sdk::MapPoint::create(127.0, 37.5);
    wayscope->requestWayscope(at);
    ASSERT_TRUE(hear("result"));
    auto const result = scenes()->getResultData();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(delegate->take(), (Calls{"result pano " + site.panoramaId + " [" + result->getDate() + "]"}));
    ASSERT_NE(delegate->lastPosition, nullptr);
    auto const wgs = bridge::QMCoordConverter::to4326(result->getPosition().x, result->getPosition().y);
    EXPECT_NEAR(delegate->lastPosition->wgsCoord().longitude, wgs.x, 1e-9);
    EXPECT_NEAR(delegate->lastPosition->wgsCoord().latitude, wgs.y, 1e-9);

    // While the view moves to it, a request is ignored and nobody is told.
    {
        LogCapture log;
        wayscope->requestWayscopeWithPosition(at, std::string("server-error"));
        harness.pumpFrames(1);
        EXPECT_TRUE(log.contains("Wayscope is moving. The request is ignored."));
    }
    ASSERT_TRUE(placed());
    for (auto const& call : delegate->take()) {
        EXPECT_NE(call, "failed") << "the ignored request was not made";
    }

    // Nothing near a position is no result; an answer for an id that holds
    // no panorama failed (the document cases below look at it closely).
    serve("wayscope/search_100", R"({"street_view": {"cnt": "0"}})");
    serve("wayscope/search_400", R"({"street_view": {"cnt": "0"}})");
    serve("wayscope/info/nothing", R"({"street_view": {"cnt": "0"}})");
    struct Case {
        char const* id;
        char const* heard;
    } const cases[] = {{"0", "no result"}, {"nothing", "failed"}, {"server-error", "failed"}};
    for (auto const& c : cases) {
        // Away from the first request, whose search is memory-cached.
        wayscope->requestWayscopeWithPosition(sdk::MapPoint::create(127.01 + 0.01 * (&c - cases), 37.5),
                                              std::string(c.id));
        ASSERT_TRUE(hear(c.heard)) << c.id;
        EXPECT_EQ(delegate->take(), (Calls{c.heard})) << c.id;
    }
}

// --- Minimap, logo, orientation ----------------------------------------------------

TEST_F(PanoramaBridgeTest, OnlyAMapViewThatExistsIsBoundAsTheMinimap) {
    auto const sync = app::api::WayscopeMinimapCameraSyncManager::Get(engine.get(), view.get());
    ASSERT_NE(sync, nullptr);
    wayscope->linkMapView("no-such-map");
    harness.pumpFrames(1);
    EXPECT_EQ(sync->getMinimap(), nullptr);
    wayscope->unlinkMapView();
    harness.pumpFrames(1);
    EXPECT_EQ(sync->getMinimap(), nullptr);

    wayscope->linkMapView("map");
    harness.pumpFrames(1);
    auto const map = engine->getRenderView("map");
    EXPECT_EQ(sync->getMinimap(), map);

    // Turning the panorama camera turns the map camera once a panorama is
    // shown.
    wayscope->requestWayscope(sdk::MapPoint::create(127.0, 37.5));
    ASSERT_TRUE(hear("result"));
    ASSERT_TRUE(placed());
    ASSERT_TRUE(sync->isSceneLoaded());
    auto const& mapCamera = *map->getSceneManager()->getCamera();
    auto const before = mapCamera.getAbsoluteOrientation();
    auto& panoCamera = *view->getSceneManager()->getCamera();
    panoCamera.setOrientation(Control::GetQuaternion({0.0, math::PI / 2.0, 1.0}));
    panoCamera.updateTransform();
    EXPECT_NE(mapCamera.getAbsoluteOrientation(), before);

    wayscope->unlinkMapView();
    harness.pumpFrames(1);
    EXPECT_EQ(sync->getMinimap(), nullptr);
}

class PanoramaBridgeAtScale3Test : public PanoramaBridgeTest {
protected:
    void SetUp() override { start(3.0); }
};

TEST_F(PanoramaBridgeAtScale3Test, TheLogoTakesTheReferenceScaleAndTheOrientationThePixelPoint) {
    wayscope->setLogoPosition({sdk::VerticalAlign::Bottom, sdk::HorizontalAlign::Right}, {10, 20});
    harness.pumpFrames(1);
    auto const logo = app::api::WayscopeSystemGuiManager::Get(engine.get(), view.get())->getLogoGui();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getViewPosition().x, 20.0f);
    EXPECT_EQ(logo->getViewPosition().y, 40.0f);

    // The view is 320 x 240 points: its centre (160, 120) is the pixel
    // point (480, 360); any point is looked up in pixels.
    auto const manager = bridge<bridge::PanoramaManager>();
    auto const engineAngle = Control::GetScreenPointPanTiltAngle(view.get(), {300.0, 150.0});
    auto const angle = manager->getPanoramaCameraOrientation({100.0, 50.0}, kPano);
    EXPECT_DOUBLE_EQ(angle.x, 2.0 * math::PI - engineAngle.first);
    EXPECT_DOUBLE_EQ(angle.y, -engineAngle.second);
    EXPECT_EQ(angle.z, 0.0);
    auto const centre = Control::GetScreenPointPanTiltAngle(view.get(), {480.0, 360.0});
    // Looking north, the engine's 0 is 0, not a whole turn.
    EXPECT_DOUBLE_EQ(wayscope->pan(), std::fmod(2.0 * math::PI - centre.first, 2.0 * math::PI));
    EXPECT_DOUBLE_EQ(wayscope->tilt(), -centre.second);
}

TEST_F(PanoramaBridgeAtScale3Test, TheViewportIsAppliedInPixelsAndTheResizeToldInThatFrame) {
    // The handler writes where the delegate does, so their order shows.
    struct Target {
        RecordingWayscopeDelegate* delegate;
    };
    auto const target = std::make_shared<Target>(Target{delegate.get()});
    auto const handle = wayscope->addViewResizedEventHandler<Target>(
        target, [](Target& t, std::shared_ptr<sdk::Wayscope> const&) { t.delegate->calls.push_back("handler"); });
    delegate->take();

    wayscope->setViewport({{10.5, 20.9}, {100.1, 50.5}});
    EXPECT_TRUE(delegate->calls.empty()) << "told only once the viewport is applied";
    EXPECT_EQ(viewInfos()->getViewport(), (Rect{0, 0, 960, 720}));
    harness.pumpFrames(1);
    EXPECT_EQ(viewInfos()->getViewport(), (Rect{31, 62, 300, 151}));
    EXPECT_EQ(delegate->take(), (Calls{"handler", "resized pano"}));

    // Visibility: a read in the frame of the change answers the old value.
    wayscope->setEnabled(false);
    EXPECT_TRUE(wayscope->isEnabled());
    harness.pumpFrames(1);
    EXPECT_FALSE(wayscope->isEnabled());
    wayscope->setEnabled(true);
    harness.pumpFrames(1);
    EXPECT_TRUE(wayscope->isEnabled());
}

class PanoramaBridgeAtScale2Test : public PanoramaBridgeTest {
protected:
    void SetUp() override { start(2.0); }
};

TEST_F(PanoramaBridgeAtScale2Test, ANearlyFlatViewportKeepsOnePixelAndIsLogged) {
    LogCapture log;
    wayscope->setViewport({{0.0, 0.0}, {375.0, 0.2}});
    harness.pumpFrames(1);
    EXPECT_EQ(viewInfos()->getViewport(), (Rect{0, 0, 750, 1}));
    EXPECT_TRUE(log.contains("Resize[pano] : (750, 1)"));
}

TEST_F(PanoramaBridgeTest, GesturesAreSwitchedOnThePanoramaViewInTheNextFrame) {
    using EngineGesture = app::input::touch::GestureType;
    auto const navigation = app::api::PanoramaMultitouchNavigationManager::Get(engine.get(), view.get());
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(navigation->isGestureEnabled(EngineGesture::Pan));
    wayscope->setGestureEnable(sdk::GestureType::Pan, false);
    EXPECT_TRUE(navigation->isGestureEnabled(EngineGesture::Pan));
    harness.pumpFrames(1);
    EXPECT_FALSE(navigation->isGestureEnabled(EngineGesture::Pan));
    EXPECT_TRUE(navigation->isGestureEnabled(EngineGesture::Zoom));
    wayscope->setGestureEnable(sdk::GestureType::Pan, true);
    harness.pumpFrames(1);
    EXPECT_TRUE(navigation->isGestureEnabled(EngineGesture::Pan));
}

// --- Names of no panorama view ----------------------------------------------------

TEST_F(PanoramaBridgeTest, ANameOfNoPanoramaViewChangesNothingAndReadsZeros) {
    auto const panorama = bridge<bridge::PanoramaManager>();
    auto const viewInfo = bridge<bridge::PanoramaViewInfoManager>();
    ASSERT_NE(panorama, nullptr);
    ASSERT_NE(viewInfo, nullptr);
    // The map view has no panorama managers; "nowhere" is no view at all.
    for (char const* name : {"map", "nowhere"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(panorama->getPanoramaCameraOrientation({10.0, 10.0}, name), (sdk::EulerAngle{0.0, 0.0, 0.0}));
        EXPECT_FALSE(viewInfo->isVisible(name));
        panorama->requestWayscope(name, std::nullopt, sdk::MapPoint::create(127.0, 37.5), {}, nullptr);
        panorama->requestPrevWayscope(name, 1);
        panorama->bindMinimap("map", name);
        panorama->unbindMinimap(name);
        panorama->setLogoPosition({}, {1.0, 1.0}, name);
        panorama->setGestureEnable(false, sdk::GestureType::Pan, name);
        viewInfo->setVisible(false, name);
        viewInfo->forceRefresh(name);
    }
    harness.pumpFrames(2);
    EXPECT_TRUE(wayscope->isEnabled());
    EXPECT_TRUE(panoramaRequests().empty());

    // The resize line comes first; nothing was applied, so nobody is told.
    auto const stray = sdk::PublicViewFactory::createWayscopeWithName("nowhere", {{0, 0}, {10, 10}},
                                                                      harness.controller().engineInterface());
    stray->setEventDelegate(delegate);
    LogCapture log;
    stray->setViewRect({{0.0, 0.0}, {50.0, 40.0}});
    harness.pumpFrames(1);
    EXPECT_TRUE(log.contains("Resize[nowhere] : (50, 40)"));
    EXPECT_TRUE(delegate->take().empty());
}

// --- Earlier shots and the mediator ---------------------------------------------------

TEST_F(PanoramaBridgeTest, AnEarlierShotIsShownAndTheUpdateReachesTheDelegate) {
    // The sample place with one earlier shot of the same picture.
    std::string document = served("wayscope/info/" + site.panoramaId);
    std::string const none = R"("past": [])";
    auto const at = document.find(none);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, none.size(),
                     R"("past": [{"id": "earlier-1", "wtmx": ")" + std::to_string(site.position.x) +
                         R"(", "wtmy": ")" + std::to_string(site.position.y) + R"(", "angle": "0", "img_path": ")" +
                         site.imagePath + R"(", "shot_date": "2019-07-01 10:00:00", "shot_tool": ")" +
                         site.shotTool + R"("}])");
    serve("wayscope/info/" + site.panoramaId, document);

    wayscope->requestWayscopeWithPosition(sdk::MapPoint::create(127.0, 37.5), site.panoramaId);
    ASSERT_TRUE(hear("result"));
    ASSERT_TRUE(placed());
    harness.pumpFrames(2);
    // The result's panorama became the shown one: one update, though the
    // engine told of the switch and then of the panorama settling in place.
    auto const calls = delegate->take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "updated " + site.panoramaId), 1)
        << ::testing::PrintToString(calls);
    EXPECT_EQ(calls.size(), 2u) << "the result and the update";

    auto const panorama = bridge<bridge::PanoramaManager>();
    panorama->requestPrevWayscope(kPano, 1);
    ASSERT_TRUE(hear("updated earlier-1"));
    ASSERT_TRUE(placed());
    harness.pumpFrames(2);
    EXPECT_EQ(delegate->take(), (Calls{"updated earlier-1"}));

    // Asking for the shot already shown changes nothing: there is no other
    // shot to show, which the host hears.
    panorama->requestPrevWayscope(kPano, 1);
    harness.pumpFrames(2);
    EXPECT_EQ(delegate->take(), (Calls{"no result"}));

    // Index −1 is a shot far beyond the earlier ones: the engine has no
    // such shot, which the host hears as a request without a result.
    panorama->requestPrevWayscope(kPano, -1);
    harness.pumpFrames(1);
    EXPECT_EQ(delegate->take(), (Calls{"no result"}));
}

TEST_F(PanoramaBridgeTest, TheMediatorRelaysTheViewsPanoramaEventsUntilItIsRemoved) {
    auto const& events = engine->getViewManager(view.get())->getAppEventManager();
    auto const dispatcher = events->getEventDispatcher(app::event::PanoramaAppEventCategoryPanorama);
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->dispatch(app::event::WayscopeEvent(nullptr, 0, 2));
    dispatcher->dispatch(app::event::WayscopeEvent(nullptr, 0, 1));
    EXPECT_EQ(delegate->take(), (Calls{"no result", "failed"}));

    harness.controller().appModule()->removeEventMediator(kPano);
    dispatcher->dispatch(app::event::WayscopeEvent(nullptr, 0, 2));
    EXPECT_TRUE(delegate->take().empty());
}

// --- What each request is answered with -------------------------------------------

// The sample panorama shown, with its preview in place, pan 0.5 and tilt 0.1.
class PanoramaShownTest : public PanoramaBridgeTest {
protected:
    void SetUp() override {
        PanoramaBridgeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Every frame is read back: the last one drawn is what the host sees.
        harness.readBackFrames(true);
        wayscope->requestWayscopeWithPosition(at, site.panoramaId, {}, sdk::WayscopeLookAt::create(0.5, 0.1));
        ASSERT_TRUE(hear("updated " + site.panoramaId));
        ASSERT_TRUE(placed());
        harness.pumpFrames(2);
        delegate->take();
        ASSERT_NEAR(wayscope->pan(), 0.5, 1e-4);
        ASSERT_NEAR(wayscope->tilt(), 0.1, 1e-4);
    }

    // The sample place's information document with `from` replaced by `to`.
    std::string sampleWith(std::string const& from, std::string const& to) {
        std::string document = served("wayscope/info/" + site.panoramaId);
        auto const at = document.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            document.replace(at, from.size(), to);
        }
        return document;
    }
    std::string sampleAs(std::string const& id) {
        return sampleWith(R"("id": ")" + site.panoramaId + "\"", R"("id": ")" + id + "\"");
    }

    // The colour of the last frame drawn at a point of the view (points), as
    // the sector of the sample picture and whether it is its upper half.
    struct Seen {
        int sector = -1;
        bool upper = false;
        std::string rgb;
    };
    std::optional<Seen> seenAt(double x, double y) {
        auto const frame = harness.lastFrame();
        if (!frame) {
            ADD_FAILURE() << "no frame read back";
            return std::nullopt;
        }
        auto const px = static_cast<std::size_t>(x);
        auto const py = static_cast<std::size_t>(y);
        auto const* p =
            frame->getConstBuffer() + py * frame->getLineByteLength() + px * frame->getPixelSize();
        int best = -1;
        bool upper = false;
        int bestDistance = 3 * 40 * 40;
        // The grey cap over the ground under the camera: below the horizon,
        // of no sector.
        int const grey = (int(p[0]) - 80) * (int(p[0]) - 80) + (int(p[1]) - 80) * (int(p[1]) - 80) +
                         (int(p[2]) - 80) * (int(p[2]) - 80);
        if (grey < 3 * 12 * 12) {
            return Seen{-1, false, "grey"};
        }
        for (int sector = 0; sector < 8; ++sector) {
            for (bool top : {true, false}) {
                std::uint32_t const colour = site.sectorColours[std::size_t(sector)];
                int channels[3] = {int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
                int distance = 0;
                for (int c = 0; c < 3; ++c) {
                    int const expected = top ? channels[c] : channels[c] * int(site.lowerShade) / 256;
                    distance += (int(p[c]) - expected) * (int(p[c]) - expected);
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = sector;
                    upper = top;
                }
            }
        }
        if (best < 0) {
            ADD_FAILURE() << "(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ") at (" << x
                          << ", " << y << ") is no colour of the sample picture";
            return std::nullopt;
        }
        return Seen{best, upper,
                    std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2])};
    }
    std::optional<Seen> seenAtCentre() {
        auto const rect = wayscope->viewRect();
        return seenAt(rect.origin.x + rect.size.width / 2.0, rect.origin.y + rect.size.height / 2.0);
    }

    std::shared_ptr<sdk::MapPoint> const at = sdk::MapPoint::create(127.0, 37.5);
};

TEST_F(PanoramaShownTest, ALookAtOnThePlaceShownTurnsTheCameraAndIsAnsweredOnce) {
    // Bearing 2 rad (115°) lies in the sector of 135°, 0.3 rad above the
    // horizon in its upper half; pan 0.5 (29°) is in the sector of 0° below.
    auto const before = seenAtCentre();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->sector, 1);
    wayscope->requestWayscopeWithPosition(at, site.panoramaId, {}, sdk::WayscopeLookAt::create(2.0, -0.3));
    ASSERT_TRUE(hear("result"));
    harness.pumpFrames(3);
    EXPECT_EQ(delegate->take(), (Calls{"result pano " + site.panoramaId + " [2024.05]"}));
    EXPECT_NEAR(wayscope->pan(), 2.0, 1e-4);
    EXPECT_NEAR(wayscope->tilt(), -0.3, 1e-4);
    auto const after = seenAtCentre();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sector, fixtures::panoramaSector(2.0 * 180.0 / std::numbers::pi));
    EXPECT_TRUE(after->upper);
}

TEST_F(PanoramaShownTest, ATiltPastTheLimitsIsClampedWithAWarningAndTheSkyStaysUp) {
    double const limit = 60.0 * std::numbers::pi / 180.0;
    struct Case {
        double tilt;
        char const* named;
        double expected;
    };
    for (Case const c :
         {Case{2.0, "tilt 2 ", limit}, Case{-2.0, "tilt -2 ", -limit}, Case{-3.0, "tilt -3 ", -limit}}) {
        SCOPED_TRACE(c.tilt);
        LogCapture log;
        wayscope->requestWayscopeWithPosition(at, site.panoramaId, {},
                                              sdk::WayscopeLookAt::create(0.0, c.tilt));
        ASSERT_TRUE(hear("result"));
        harness.pumpFrames(3);
        EXPECT_EQ(delegate->take(), (Calls{"result pano " + site.panoramaId + " [2024.05]"}));
        EXPECT_EQ(log.count("look-at " + std::string(c.named)), 1u);
        // North, not turned over to the south.
        double const pan = std::remainder(wayscope->pan(), 2.0 * std::numbers::pi);
        EXPECT_NEAR(pan, 0.0, 1e-4);
        EXPECT_NEAR(wayscope->tilt(), c.expected, 1e-4);
        // Looking up the view shows the upper half of the picture, looking
        // down its lower half: north, upright.
        auto const rect = wayscope->viewRect();
        auto const centre = seenAtCentre();
        ASSERT_TRUE(centre);
        EXPECT_EQ(centre->upper, c.expected < 0.0) << centre->sector << " rgb " << centre->rgb;
        if (centre->sector >= 0) {
            EXPECT_EQ(centre->sector, 0);
        }
        // Sky above ground: the top row of the view is never the lower half
        // where the bottom row is the upper one.
        auto const top = seenAt(rect.origin.x + rect.size.width / 2.0, rect.origin.y + 2.0);
        auto const bottom =
            seenAt(rect.origin.x + rect.size.width / 2.0, rect.origin.y + rect.size.height - 3.0);
        ASSERT_TRUE(top && bottom);
        EXPECT_FALSE(!top->upper && bottom->upper) << "the ground is above the sky";
    }
}

// Answers for the id asked for that hold no panorama the view can show: the
// request failed, once, with one line naming the address and what was
// wrong; the panorama shown before is not reported, and nothing is asked
// for on its behalf.
TEST_F(PanoramaShownTest, AnAnswerWithoutAPanoramaToShowIsAFailedRequest) {
    struct Case {
        char const* id;
        std::string document;
        std::string reason;
    };
    std::vector<Case> const cases = {
        {"2000000014", R"({"street_view":{"cnt":"0"}})", R"("cnt" is 0)"},
        {"2000000015", R"({"street_view":{"cnt":"1"}})", R"("street" is missing)"},
        {"2000000016",
         sampleWith(R"("wtmx": "200000.0", "wtmy": "500000.0")", R"("wtmx":"1e308","wtmy":"-1e308")"),
         "off the globe"},
        {"2000000017", sampleWith(R"("wtmx": ")", R"("wtmx": {"v": 1}, "was": ")"),
         R"("wtmx" is an object, not a number)"},
        {"2000000018", sampleWith(R"("wtmy": ")", R"("wtmy": "north", "was": ")"),
         R"("wtmy" "north" is not a number)"},
        {"2000000019", sampleWith(R"("img_path": ")", R"("no_img_path": ")"), R"("img_path" is missing)"},
        {"2000000021", sampleWith(R"("img_path": ")" + site.imagePath + "\"", R"("img_path": "")"),
         R"("img_path" is empty)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        serve(std::string("wayscope/info/") + c.id, c.document);
        LogCapture log;
        auto const asked = panoramaRequests().size();
        wayscope->requestWayscopeWithPosition(at, std::string(c.id));
        ASSERT_TRUE(hear("failed"));
        harness.pumpFrames(3);
        EXPECT_EQ(delegate->take(), (Calls{"failed"}));
        std::size_t naming = 0;
        for (auto const& line : log.lines()) {
            if (line.text.find(std::string("wayscope/info/") + c.id) != std::string::npos) {
                ++naming;
                EXPECT_NE(line.text.find(c.reason), std::string::npos) << line.text;
            }
        }
        EXPECT_EQ(naming, 1u) << "one line names the address and the reason";
        // No search near the position stood in for the answer.
        harness.server().waitForLogLines("/" + servedFolder().string() + "/wayscope/", asked + 1);
        EXPECT_EQ(panoramaRequests().size(), asked + 1);
        // The view still shows its panorama, turned as before.
        EXPECT_NEAR(wayscope->pan(), 0.5, 1e-4);
        EXPECT_TRUE(scenes()->isReady());
    }
    // No depth map was asked for in the name of a missing image path.
    for (auto const& line : harness.server().accessLog()) {
        EXPECT_EQ(line.uri.find("/_W.png"), std::string::npos) << line.uri;
    }
}

TEST_F(PanoramaShownTest, AnEarlierShotNamingThePlaceItselfIsAnsweredWithNoResult) {
    std::string const past = R"("past": [{"id": "2000000020", "wtmx": "200000.0", "wtmy": "500000.0", )"
                             R"("angle": "0", "img_path": ")" +
                             site.imagePath + R"(", "shot_date": "2019-07-01 10:00:00"}])";
    std::string document = sampleAs("2000000020");
    document.replace(document.find(R"("past": [])"), 10, past);
    serve("wayscope/info/2000000020", document);
    wayscope->requestWayscopeWithPosition(at, std::string("2000000020"));
    ASSERT_TRUE(hear("updated 2000000020"));
    ASSERT_TRUE(placed());
    harness.pumpFrames(2);
    delegate->take();
    auto const panorama = bridge<bridge::PanoramaManager>();
    // The earlier shot, then the current one: each is the place shown.
    for (std::int64_t index : {1, 0}) {
        SCOPED_TRACE(index);
        panorama->requestPrevWayscope(kPano, index);
        ASSERT_TRUE(hear("no result"));
        harness.pumpFrames(2);
        EXPECT_EQ(delegate->take(), (Calls{"no result"}));
    }
}

TEST_F(PanoramaShownTest, TheRecognisedPinchOfTheWheelZoomsThePanorama) {
    auto const lense = view->getSceneManager()->getCamera()->getLense();
    auto const rect = wayscope->viewRect();
    platform::Point const centre{rect.origin.x + rect.size.width / 2.0,
                                 rect.origin.y + rect.size.height / 2.0};
    auto send = [&](platform::RecognizerState state, double scale) {
        platform::RecognizerEvent event;
        event.kind = platform::RecognizerKind::Pinch;
        event.state = state;
        event.scale = scale;
        event.location = centre;
        harness.container().recognizerEvent(event);
    };
    // A wheel notch as the window host sends it: the pinch begins, changes
    // and ends between two frames.
    auto notch = [&](double scale) {
        send(platform::RecognizerState::Began, 1.0);
        send(platform::RecognizerState::Changed, scale);
        send(platform::RecognizerState::Ended, scale);
        harness.pumpFrames(2);
    };
    // The same reports a frame apart, as a touchpad's pinch comes.
    auto slow = [&](double scale) {
        send(platform::RecognizerState::Began, 1.0);
        harness.pumpFrames(1);
        send(platform::RecognizerState::Changed, scale);
        harness.pumpFrames(1);
        send(platform::RecognizerState::Ended, scale);
        harness.pumpFrames(2);
    };
    struct Step {
        char const* name;
        std::function<void(double)> const& how;
        double scale;
    };
    // The field narrows by the scale, as a map view's distance does, and
    // stops at the widest field the view allows.
    for (Step const& step : {Step{"a notch in", notch, 1.25}, Step{"a notch out", notch, 0.8},
                             Step{"a slow pinch in", slow, 1.25}, Step{"far out", notch, 0.1}}) {
        SCOPED_TRACE(step.name);
        double const before = lense->getFov();
        step.how(step.scale);
        EXPECT_NEAR(lense->getFov(), std::min(before / step.scale, scene::panorama::MAX_FOV), 1e-4);
    }
}

// The SDK's own panorama images (the default depth map, the direction
// arrows) have sides the device takes as they are: switching between
// panoramas logs no texture-size line, however often.
TEST_F(PanoramaShownTest, SwitchingPanoramasLogsNoWarningAboutTheSdksOwnImages) {
    std::string const other = "1000000009";
    serve("wayscope/info/" + other, sampleAs(other));
    LogCapture log;
    for (int i = 0; i < 10; ++i) {
        std::string const id = i % 2 == 0 ? other : site.panoramaId;
        SCOPED_TRACE(id);
        wayscope->requestWayscopeWithPosition(at, id);
        ASSERT_TRUE(hear("updated " + id));
        ASSERT_TRUE(placed());
        // The arrows and road names of the place are made once it is placed.
        harness.pumpFrames(3);
    }
    for (auto const& line : log.lines()) {
        EXPECT_EQ(line.text.find("texture(image) size"), std::string::npos) << line.text;
    }
}

}  // namespace
}  // namespace varmo::test
