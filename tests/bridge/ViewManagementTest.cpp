// The controller's view management end to end: a host asks for a map view
// by name on a headless OpenGL ES container and gets the public view object,
// its registrations, the delegate's calls and a drawn map, from the sample
// map that nginx serves over TLS.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/QMException.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/bridge/EventMediator.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/NotificationCenter.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using Calls = std::vector<std::string>;
using Rect = base::toolkit::RectangleT<int>;

// The names of the view-information notifications, whoever posts them.
class ViewNotifications {
public:
    ViewNotifications() {
        for (char const* name : {bridge::kViewInfoAdded, bridge::kApplyViewInfoFailed, bridge::kViewInfoChanged}) {
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, platform::NotificationCenter::kAnySender, [this](platform::Notification const& n) {
                    auto const* view = n.find<std::string>("viewName");
                    names.push_back(std::string(n.name()) + " " + (view ? *view : "?"));
                }));
        }
    }
    ~ViewNotifications() {
        for (auto const token : tokens_) {
            platform::NotificationCenter::defaultCenter().removeObserver(token);
        }
    }
    ViewNotifications(ViewNotifications const&) = delete;
    ViewNotifications& operator=(ViewNotifications const&) = delete;

    Calls names;

private:
    std::vector<platform::NotificationCenter::Token> tokens_;
};

Rect viewportOf(app::IAppEngine& engine, std::string const& name) {
    auto const view = engine.getRenderView(name);
    return view ? view->getViewport().getRectangle() : Rect{};
}

std::int64_t engineAddress(app::IAppEngine const& engine) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&engine));
}

// Posts a view-information notification as an engine at `address` does for
// the view `viewName`.
void postViewAnswer(char const* name, std::string const& viewName, std::int64_t address) {
    platform::NotificationCenter::defaultCenter().post(name, nullptr,
                                                       {{"type", std::int64_t{0}},
                                                        {"viewName", viewName},
                                                        {"viewInfoName", std::string("map")},
                                                        {"enginePtr", address}});
}

TEST(ViewManagement, AMapViewAddedByNameIsBuiltPlacedAndHandedToTheHost) {
    LogCapture log;
    ViewNotifications notifications;
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.frame = {{0.0, 0.0}, {320.7, 480.2}};
    options.screenScale = 3.0;
    // Beyond the document's levels: held to its highest.
    options.defaultLevel = 30;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto& controller = harness.controller();
    auto const engine = harness.engine();

    EXPECT_EQ(harness.delegate().take(), (Calls{"addViews", "addViewSucceeded map map"}));
    EXPECT_EQ(notifications.names, (Calls{"Z4rViewInfoAdded map"}));
    EXPECT_TRUE(log.contains("Add viewInfo[map] OK"));
    EXPECT_TRUE(log.contains("Initialize Map"));
    // The container's size truncated to whole points, times the scale.
    EXPECT_EQ(viewportOf(*engine, "map"), (Rect{0, 0, 960, 1440}));

    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(controller.viewAdded());
    EXPECT_EQ(map->viewRect(), (platform::Rect{{0.0, 0.0}, {320.0, 480.0}}));
    EXPECT_NE(controller.appModule()->getEventMediator("map"), nullptr);
    EXPECT_NE(controller.appModule()->getAppShareBoard("map"), nullptr);
    EXPECT_EQ(controller.connector()->getDelegate("map"), map);

    // The camera over the default position, aimed halfway between the
    // heights of the highest level and the next; the camera's own limit
    // keeps it at the highest level's height.
    auto const view = engine->getRenderView("map");
    auto const viewInfos = app::api::MapViewInfoManager::Get(engine.get(), view.get());
    auto const cameras = app::api::MapCameraManager::Get(engine.get(), view.get());
    ASSERT_NE(viewInfos, nullptr);
    ASSERT_NE(cameras, nullptr);
    int const top = viewInfos->getMaxLevel();
    EXPECT_LT(viewInfos->getMinLevel(), top);
    double const upper = cameras->getCameraHeightPerLevel(top);
    double const lower = cameras->getCameraHeightPerLevel(top + 1);
    auto const [longitude, latitude] = harness.siteCentre();
    auto const expected = bridge::QMCoordConverter::to3857(longitude, latitude);
    auto const position = view->getSceneManager()->getCamera()->getAbsolutePosition();
    EXPECT_NEAR(position.x, expected.x, 1e-3);
    EXPECT_NEAR(position.y, expected.y, 1e-3);
    EXPECT_GE(position.z, lower + (upper - lower) * 0.5 - 1e-6);
    EXPECT_LE(position.z, upper + 1e-6);
    EXPECT_TRUE(viewInfos->isVisible());

    // The map is drawn into the container's surface.
    harness.readBackFrames(true);
    engine->needDrawing();
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.lastFrame() != nullptr; }));
    auto const frame = harness.lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getWidth(), 962u);
    EXPECT_EQ(frame->getHeight(), 1440u);
    // At the highest level over the site's centre only the map technique's
    // clear colour shows.
    EXPECT_EQ(container::rgbaAt(*frame, 480, 720), 0xF2EFE9FFu);
}

TEST(ViewManagement, AViewStartsHiddenWhenAskedAndTheTimeoutReachesTheEngine) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.enabledInitially = false;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    harness.controller().addView(harness.mapViewInfo("map", "map", 14, false), 7000);
    EXPECT_EQ(app::api::MapViewInfoManager::_Timeout, 7000);
    app::api::MapViewInfoManager::_Timeout = 5000;
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().saw("addViewSucceeded"); }));
    auto const engine = harness.engine();
    auto const view = engine->getRenderView("map");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(app::api::MapViewInfoManager::Get(engine.get(), view.get())->isVisible());
    // Within the levels the camera starts halfway between the default
    // level's height and the next one's.
    auto const cameras = app::api::MapCameraManager::Get(engine.get(), view.get());
    double const upper = cameras->getCameraHeightPerLevel(14);
    double const lower = cameras->getCameraHeightPerLevel(15);
    EXPECT_NEAR(view->getSceneManager()->getCamera()->getAbsolutePosition().z, lower + (upper - lower) * 0.5,
                1e-6 * upper);
}

// Tiles are asked for at the level of each scene update: an update of the
// built view before its camera left the placeholder height would fetch
// tiles of a level nobody looks at.
TEST(ViewManagement, EverySceneUpdateOfANewViewIsAtItsDefaultLevel) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    harness.controller().addView(harness.mapViewInfo("map", "map", 14));
    auto const engine = harness.engine();
    auto const view = engine->getRenderView("map");
    ASSERT_NE(view, nullptr);
    // Each update's terrain and level; the view's own terrain until the
    // document is built is not the document's.
    std::vector<std::pair<scene::terrain::ITerrain const*, int>> updates;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&updates, raw = view.get()](base::event::Event const&) {
            auto const& terrain = raw->getSceneManager()->getTerrain();
            auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
            if (tiles) {
                updates.emplace_back(terrain.get(), tiles->getCurrentLevel());
            }
        });
    view->addEventListener(view::RenderViewSceneUpdated, listener);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().saw("addViewSucceeded"); }));
    harness.pumpFrames(2);
    view->removeEventListener(view::RenderViewSceneUpdated, listener);
    auto const* built = view->getSceneManager()->getTerrain().get();
    std::vector<int> levels;
    for (auto const& [terrain, level] : updates) {
        if (terrain == built) {
            levels.push_back(level);
        }
    }
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels, std::vector<int>(levels.size(), 14));
}

TEST(ViewManagement, ATakenNameIsRefusedWithoutReachingTheEngineUntilItsViewIsRemoved) {
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    auto& controller = harness.controller();
    auto const engine = harness.engine();
    auto const first = harness.map();
    ASSERT_NE(first, nullptr);
    harness.delegate().take();

    LogCapture log;
    controller.addView(harness.mapViewInfo("map", "map", 10));
    EXPECT_TRUE(log.contains("Warning! - Already exist"));
    EXPECT_EQ(harness.delegate().take(), (Calls{"addViewFailed map map"}));
    EXPECT_EQ(engine->getRenderViews().size(), 1u);
    EXPECT_EQ(controller.requestedViews().size(), 1u);

    controller.removeView("map");
    EXPECT_EQ(harness.delegate().take(), (Calls{"viewWillDestroyed map"}));
    EXPECT_EQ(first->take(), (Calls{"clear"}));
    EXPECT_EQ(controller.getView("map"), nullptr);
    EXPECT_TRUE(controller.requestedViews().empty());
    // The engine's part goes with the next frame.
    EXPECT_NE(engine->getRenderView("map"), nullptr);
    harness.pumpFrames(1);
    EXPECT_EQ(engine->getRenderView("map"), nullptr);
    EXPECT_EQ(controller.appModule()->getEventMediator("map"), nullptr);
    EXPECT_EQ(controller.appModule()->getAppShareBoard("map"), nullptr);
    EXPECT_EQ(controller.connector()->getDelegate("map"), nullptr);

    // The name is free again.
    controller.addView(harness.mapViewInfo("map", "map", 10));
    EXPECT_NE(engine->getRenderView("map"), nullptr);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
    EXPECT_EQ(harness.delegate().take(), (Calls{"addViewSucceeded map map"}));
    EXPECT_NE(harness.map(), nullptr);
    EXPECT_NE(harness.map(), first);
}

// Requests to one name in one turn (no frame between them) are answered in
// the order the host made them: the last one decides whether the view is
// there, and the name is free or taken accordingly afterwards.
TEST(ViewManagement, RemovesAndAddsOfOneNameInOneTurnEndAsTheLastOneAsks) {
    struct Case {
        char const* steps;  // 'r' removes "map", 'a' adds it again
        bool endsAdded;
    };
    for (auto const& c : {Case{"ra", true}, Case{"rar", false}, Case{"rara", true}, Case{"rra", true}}) {
        SCOPED_TRACE(c.steps);
        ControllerHarness harness;
        VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
        auto& controller = harness.controller();
        auto const engine = harness.engine();
        auto const first = harness.map();
        ASSERT_NE(first, nullptr);
        harness.delegate().take();
        for (char const step : std::string(c.steps)) {
            if (step == 'r') {
                controller.removeView("map");
            } else {
                controller.addView(harness.mapViewInfo("map", "map", 14));
            }
        }
        auto const calls = [&] {
            Calls outcomes;
            for (auto const& call : harness.delegate().calls) {
                if (call.rfind("addView", 0) == 0) {
                    outcomes.push_back(call);
                }
            }
            return outcomes;
        };
        if (c.endsAdded) {
            ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }))
                << "no outcome for the last add";
            harness.pumpFrames(5);
            EXPECT_EQ(calls(), (Calls{"addViewSucceeded map map"}));
            ASSERT_NE(harness.map(), nullptr);
            EXPECT_NE(harness.map(), first);
            EXPECT_NE(engine->getRenderView("map"), nullptr);
            // Taken: a further add is refused.
            harness.delegate().take();
            controller.addView(harness.mapViewInfo("map", "map", 14));
            EXPECT_EQ(harness.delegate().take(), (Calls{"addViewFailed map map"}));
        } else {
            harness.drainCommands();
            harness.pumpFrames(5);
            EXPECT_EQ(calls(), Calls{});
            EXPECT_EQ(harness.map(), nullptr);
            EXPECT_EQ(engine->getRenderView("map"), nullptr);
            // Free: a further add builds the view.
            harness.delegate().take();
            controller.addView(harness.mapViewInfo("map", "map", 14));
            ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
            EXPECT_EQ(calls(), (Calls{"addViewSucceeded map map"}));
        }
    }
}

TEST(ViewManagement, ADocumentTheServerRefusesFailsTheRequestWhichStaysUntilRemoved) {
    LogCapture log;
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.viewName = "absent";
    options.viewInfoName = "no-such-document";
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto& controller = harness.controller();
    EXPECT_EQ(harness.delegate().take(), (Calls{"addViews", "addViewFailed absent no-such-document"}));
    EXPECT_TRUE(log.contains("add viewInfo[no-such-document] failed"));
    EXPECT_TRUE(log.contains("Failed to create RenderView(absent) viewInfo(no-such-document)"));
    EXPECT_EQ(controller.getView("absent"), nullptr);
    EXPECT_FALSE(controller.viewAdded());
    ASSERT_EQ(controller.requestedViews().size(), 1u);

    controller.addView(harness.mapViewInfo("absent", "map", 10));
    EXPECT_EQ(harness.delegate().take(), (Calls{"addViewFailed absent map"}));
    controller.removeView("absent");
    EXPECT_TRUE(controller.requestedViews().empty());
    EXPECT_TRUE(harness.delegate().take().empty());
}

TEST(ViewManagement, NotificationsOfAnotherEngineOrAfterTheResetAreIgnored) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto& controller = harness.controller();
    auto const engine = harness.engine();
    harness.delegate().take();
    auto const post = [](char const* name, std::int64_t address) { postViewAnswer(name, "map", address); };

    for (char const* name : {bridge::kViewInfoAdded, bridge::kApplyViewInfoFailed, bridge::kViewInfoChanged}) {
        post(name, engineAddress(*engine) + 8);
    }
    EXPECT_TRUE(harness.delegate().take().empty());
    EXPECT_TRUE(controller.subViews().empty());
    EXPECT_FALSE(controller.viewAdded());

    controller.resetEngine();
    for (char const* name : {bridge::kViewInfoAdded, bridge::kApplyViewInfoFailed, bridge::kViewInfoChanged}) {
        post(name, engineAddress(*engine));
    }
    EXPECT_TRUE(harness.delegate().take().empty());
    EXPECT_TRUE(controller.subViews().empty());
    EXPECT_THROW(controller.addView(harness.mapViewInfo("map", "map", 10)), sdk::QMInitializeException);
    EXPECT_THROW(controller.removeView("map"), sdk::QMInitializeException);
}

// A view document can be answered in the frame between removeView and the
// engine's removal (the host removing it from a callback inside the frame,
// or earlier commands using the frame's budget): the answer, success or
// failure, is of a view the host let go and makes nothing.
TEST(ViewManagement, AnAnswerForAViewRemovedBeforeItWasBuiltIsDropped) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto& controller = harness.controller();
    auto const engine = harness.engine();
    controller.addView(harness.mapViewInfo("late", "map", 10));
    controller.removeView("late");
    harness.delegate().take();
    for (char const* name : {bridge::kViewInfoAdded, bridge::kApplyViewInfoFailed}) {
        SCOPED_TRACE(name);
        postViewAnswer(name, "late", engineAddress(*engine));
        EXPECT_TRUE(harness.delegate().take().empty());
        EXPECT_TRUE(controller.subViews().empty());
    }
    EXPECT_FALSE(controller.viewAdded());
}

TEST(ViewManagement, RemovingANameNeverRequestedPostsOnlyTheEnginesRemoval) {
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    auto& controller = harness.controller();
    auto const engine = harness.engine();
    harness.delegate().take();
    ASSERT_NE(engine->createRenderView("stray", {0, 0, 8, 8}, {}), nullptr);

    controller.removeView("stray");
    EXPECT_TRUE(harness.delegate().take().empty());
    EXPECT_EQ(controller.requestedViews().size(), 1u);
    EXPECT_NE(controller.getView("map"), nullptr);
    harness.pumpFrames(1);
    EXPECT_EQ(engine->getRenderView("stray"), nullptr);
    EXPECT_NE(engine->getRenderView("map"), nullptr);
}

TEST(ViewManagement, ResizingAViewGivesTheObjectAndTheEngineAtLeastOneOfEach) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.screenScale = 2.0;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto& controller = harness.controller();
    auto const engine = harness.engine();
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);

    controller.resizeSubView(map, {{5.0, 2.0}, {0.0, 40.0}});
    EXPECT_EQ(map->viewRect(), (platform::Rect{{5.0, 2.0}, {1.0, 40.0}}));
    harness.pumpFrames(1);
    EXPECT_EQ(viewportOf(*engine, "map"), (Rect{10, 4, 2, 80}));

    // No object: nothing is posted.
    controller.resizeSubView(nullptr, {{0.0, 0.0}, {50.0, 50.0}});
    harness.pumpFrames(1);
    EXPECT_EQ(viewportOf(*engine, "map"), (Rect{10, 4, 2, 80}));
}

TEST(ViewManagement, PanoramaRequestsReachTheEngineAndTypesWithoutAnObjectAreNotKept) {
    LogCapture log;
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto& controller = harness.controller();
    auto const engine = harness.engine();
    harness.delegate().take();

    // A panorama view information asks the engine for a panorama view at
    // once; its outcome comes in a later frame. Removed before that.
    controller.addView(sdk::WayscopeInfo::create("street", "varmomap", "varmo_wayscope", true));
    EXPECT_NE(engine->getRenderView("street"), nullptr);
    EXPECT_FALSE(log.contains("Failed to create RenderView(street)"));
    EXPECT_TRUE(harness.delegate().take().empty());
    controller.removeView("street");
    harness.pumpFrames(1);
    EXPECT_EQ(engine->getRenderView("street"), nullptr);

    // A built view whose type makes no object: nothing stored or registered.
    controller.makesNoObjects = true;
    controller.addView(harness.mapViewInfo("map", "map", 10));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
    EXPECT_EQ(harness.delegate().take(), (Calls{"addViewSucceeded map map"}));
    EXPECT_EQ(controller.getView("map"), nullptr);
    EXPECT_EQ(controller.appModule()->getEventMediator("map"), nullptr);
    EXPECT_EQ(controller.appModule()->getAppShareBoard("map"), nullptr);
    EXPECT_EQ(controller.connector()->getDelegate("map"), nullptr);
    EXPECT_EQ(controller.addViewBase("map", 7), nullptr);
}

TEST(ViewManagement, ARefreshedCachedDocumentRenewsTheMediatorAndEventsStillArriveOnce) {
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    auto& controller = harness.controller();
    auto const engine = harness.engine();
    auto const view = engine->getRenderView("map");
    // Held weakly: a held mediator would go on listening.
    std::weak_ptr<app::EventMediator> const mediator = controller.appModule()->getEventMediator("map");
    ASSERT_FALSE(mediator.expired());

    // The view's event when its cached document was refreshed from the
    // server, as the engine's view manager dispatches it.
    LogCapture log;
    view->dispatch(base::event::Event(view.get(), 5));
    EXPECT_TRUE(log.contains("viewInfo[map] cache updated"));
    EXPECT_TRUE(mediator.expired());
    EXPECT_NE(controller.appModule()->getEventMediator("map"), nullptr);
    EXPECT_TRUE(harness.delegate().take().size() == 2u);  // addViews, addViewSucceeded

    // A camera move the view reports reaches the object once, through the
    // one mediator the view has now.
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    map->take();
    auto const cameras = app::api::MapCameraManager::Get(engine.get(), view.get());
    auto const position = view->getSceneManager()->getCamera()->getAbsolutePosition();
    cameras->moveAt({position.x + 10.0, position.y, position.z}, 100, false, false, true);
    ASSERT_TRUE(harness.pumpUntil([&] { return !map->calls.empty(); }, std::chrono::seconds(10)));
    harness.pumpFrames(20);
    auto const calls = map->take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "moveEnded"), 1) << ::testing::PrintToString(calls);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "moveStarted"), 1) << ::testing::PrintToString(calls);
}

}  // namespace
}  // namespace varmo::test
