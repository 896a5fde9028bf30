/*
 * Drives an EngineInterface and the manager routines under it against a real headless engine,
 * drawing frames only when a test asks. A change made through a bridge manager is posted and runs
 * in the next frame, while a query reads the view's manager at once, so the tests look at the
 * state both before and after a frame. Calls pass only while the module has been told the
 * controller is initialised and has an engine. The cache test builds its own harness over a served
 * map, and the conversion tests call static functions that need no engine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/RecordingView.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/CacheIndex.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "support/OutsideService.h"
#include "varmo/api/QMException.h"
#include "varmo/api/protocol/MapMultitouchNavigationManagerProtocol.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/math/MathConstants.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace {

using namespace varmo;
using bridge::APIManager;
using bridge::BridgeError;
using bridge::EngineInterface;
using bridge::MapAppModule;
using test::LogCapture;
using test::MapViewHarness;
using NavigationManager = app::api::MapMultitouchNavigationManager;

// A bridge manager as the later ones are built: a change posted for the
// next frame and a query read at once, both through the shared routine.
class GestureBridge : public APIManager, public sdk::MapMultitouchNavigationManagerProtocol {
public:
    using APIManager::APIManager;

    // The lambda holds plain copies of the flag and the gesture number because it runs in a later
    // frame, after this call has returned. A reference to a parameter would dangle by then.
    void setGestureEnable(bool enable, sdk::GestureType type, std::string const& viewName) override {
        auto const gesture = static_cast<std::int32_t>(type);
        post<NavigationManager>("setGestureEnable", viewName, [enable, gesture](NavigationManager& manager) {
            enable ? manager.enableGesture(gesture) : manager.disableGesture(gesture);
        });
    }
    // The fixed reference points are not what these tests exercise.
    void enableFixedCenterPoint(sdk::GestureType, std::string const&) override {}
    void disableFixedCenterPoint(sdk::GestureType, std::string const&) override {}
    // The answer comes straight from the view's manager, so a change still waiting for its frame
    // is not seen here. When the view does not exist, the shared routine logs that and the result
    // is false.
    bool isGestureEnabled(sdk::GestureType type, std::string const& viewName) const {
        return read<NavigationManager>("isGestureEnabled", viewName, [type](NavigationManager& manager) {
            return manager.isGestureEnabled(static_cast<std::int32_t>(type));
        });
    }
    // A task whose body throws; it also takes the view.
    void failLater(std::string const& viewName) {
        // Takes the two-argument form of a task, manager and view, so that the text thrown carries
        // the view's own name. For "map" it is "broken in map", which the log line about the
        // failed task must repeat.
        post<NavigationManager>("failLater", viewName, [](NavigationManager&, view::IRenderView& view) {
            throw std::runtime_error("broken in " + view.getName());
        });
    }
};

// Turns a thrown E into its text so that a test can compare type and message in one step. An
// exception of another type is not caught and fails the test, and a call that throws nothing
// returns a marker that matches none of the expected messages.
template <class E>
std::string reasonOf(std::function<void()> const& call) {
    try {
        call();
    } catch (E const& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// The real engine with a built map view "map" (no content), an initialised
// module over it and an engine interface whose protocol table holds the
// gesture bridge.
class EngineInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!harness.start({}, why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        view = harness.createView("map");
        harness.makeView(view, app::factory::CreateMapViewInfo(app::config::ViewInfoData{}, harness.appInfo()));
        // The harness owns the engine, so this pointer has a deleter that does nothing. It lets
        // the module take a shared_ptr without a second delete, but it does not keep the engine
        // alive: the harness must outlast it and its copies.
        engine = std::shared_ptr<app::IAppEngine>(&harness.engine(), [](app::IAppEngine*) {});
        module = std::make_shared<MapAppModule>(engine);
        // Without this step the module counts as not initialised, and the calls under test would
        // throw instead of running.
        module->onControllerInitialized();
        EngineInterface::Makers makers;
        makers.byProtocol[sdk::MapMultitouchNavigationManagerProtocol::kName] =
            [this](std::shared_ptr<MapAppModule> const& m) {
                // Counts the objects made through either table, since the class table below gets a
                // copy of this same maker. A rise in the count shows that a lookup built a new
                // manager rather than returning the stored one.
                ++made;
                return std::make_shared<GestureBridge>(m);
            };
        // Must follow the assignment above: indexing the protocol table before its entry exists
        // would insert and copy an empty function.
        makers.byClass["GestureBridge"] = makers.byProtocol[sdk::MapMultitouchNavigationManagerProtocol::kName];
        interface = std::make_shared<EngineInterface>(std::move(makers));
        interface->setAppModule(module);
    }
    // Runs before the fixture's members are destroyed, so the interface and then the module are
    // released while the engine is still there.
    void TearDown() override {
        interface.reset();
        module.reset();
    }

    // The first call makes the bridge and later calls return the stored one. The cast goes from
    // the protocol to the concrete class because isGestureEnabled and failLater are not part of
    // the protocol.
    std::shared_ptr<GestureBridge> gestures() {
        return std::dynamic_pointer_cast<GestureBridge>(
            interface->getManagerProtocol(sdk::MapMultitouchNavigationManagerProtocol::kName));
    }

    // Declared first so that it is destroyed last: the view, the engine pointer and the module
    // below all refer to what it owns.
    MapViewHarness harness;
    std::string why;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<MapAppModule> module;
    std::shared_ptr<EngineInterface> interface;
    int made = 0;
};

TEST_F(EngineInterfaceTest, OneManagerPerNameAndUnknownNamesStoreNothing) {
    auto const first = gestures();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gestures(), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->getAppModule(), module);

    // The protocol table knows only what the bridge managers brought.
    for (std::string const name : {"MapLabelManagerProtocol", "GestureBridge", ""}) {
        SCOPED_TRACE(name);
        // "GestureBridge" is refused here although the class table knows it, because the two
        // lookups do not fall back on each other. They also refuse differently: this one throws,
        // while getManager answers null for an unknown class.
        EXPECT_EQ(reasonOf<sdk::QMUnavailableException>([&] { interface->getManagerProtocol(name); }),
                  "-No matching manager found");
    }
    // Nothing was stored under the refused names: the class table, which
    // shares the store, still makes its manager anew.
    EXPECT_EQ(interface->getManager("MapLabelManager"), nullptr);
    // The class name and the protocol name are separate keys in the store, so the same maker runs
    // a second time and the count goes from 1 to 2. Asking for the class again returns that second
    // object and leaves the count at 2.
    auto const byClass = interface->getManager("GestureBridge");
    ASSERT_NE(byClass, nullptr);
    EXPECT_NE(byClass, first);
    EXPECT_EQ(interface->getManager("GestureBridge"), byClass);
    EXPECT_EQ(made, 2);
    // Another engine interface makes its own.
    EngineInterface other;
    // This interface was given no makers, so it throws for a name the fixture's interface answers:
    // neither makers nor stored managers are shared between instances.
    EXPECT_THROW(other.getManagerProtocol(sdk::MapMultitouchNavigationManagerProtocol::kName),
                 sdk::QMUnavailableException);
}

TEST_F(EngineInterfaceTest, ChangesRunInTheNextFrameAndQueriesAtOnce) {
    auto const bridge = gestures();
    auto const zoom = sdk::GestureType::Zoom;
    ASSERT_TRUE(bridge->isGestureEnabled(zoom, "map"));
    bridge->setGestureEnable(false, zoom, "map");
    EXPECT_TRUE(bridge->isGestureEnabled(zoom, "map")) << "the change ran before the frame";
    harness.frame();
    EXPECT_FALSE(bridge->isGestureEnabled(zoom, "map"));
    // Asks the view's manager directly with a plain integer, bypassing the bridge and its cast
    // from the enum.
    EXPECT_FALSE(NavigationManager::Get(engine.get(), view.get())->isGestureEnabled(7));

    // A missing view or manager: the task skips, the query answers false.
    auto const bare = harness.createView("bare");
    // The view "bare" was created but never built from view info, which is why it has no
    // navigation manager. The capture opens before the calls so that it holds whatever they and
    // the frame write.
    LogCapture log;
    bridge->setGestureEnable(true, zoom, "nowhere");
    bridge->setGestureEnable(true, zoom, "bare");
    harness.frame();
    EXPECT_TRUE(log.contains("setGestureEnable: no view named nowhere"));
    EXPECT_TRUE(log.contains("setGestureEnable: the view bare has no " + NavigationManager::GetName()));
    EXPECT_FALSE(bridge->isGestureEnabled(zoom, "nowhere"));
    EXPECT_TRUE(log.contains("isGestureEnabled: no view named nowhere"));

    // A task that throws is logged; the frame and the next tasks go on.
    bridge->failLater("map");
    // Queued behind the throwing task for the same frame. Zoom on "map" is still off from the
    // first change, since the later ones named other views, so a true answer below can only come
    // from this task having run.
    bridge->setGestureEnable(true, zoom, "map");
    harness.frame();
    EXPECT_TRUE(log.contains("failLater(map) failed: broken in map"));
    EXPECT_TRUE(bridge->isGestureEnabled(zoom, "map"));
}

TEST_F(EngineInterfaceTest, EveryCallChecksThatTheEngineRuns) {
    auto const bridge = gestures();
    struct Case {
        char const* name;
        std::function<void()> call;
    };
    // Kept as functions so that the same six calls can be repeated in each state. Those that would
    // post work must also throw from the call itself, not later in the frame.
    std::vector<Case> const calls = {
        {"change", [&] { bridge->setGestureEnable(true, sdk::GestureType::Pan, "map"); }},
        {"query", [&] { bridge->isGestureEnabled(sdk::GestureType::Pan, "map"); }},
        {"clearDiskCache", [&] { interface->clearDiskCache(); }},
        {"clearMemoryCache", [&] { interface->clearMemoryCache("map"); }},
        {"clearViewInfoCaches", [&] { interface->clearViewInfoCaches(); }},
        {"removeRenderView", [&] { interface->removeRenderView("map", nullptr); }},
    };
    // The second state is entered from the first without initialising in between, so each of the
    // six calls is refused twice, once while stopping and once after destruction.
    for (auto enter : {&MapAppModule::onControllerStopping, &MapAppModule::onControllerDestroyed}) {
        (module.get()->*enter)();
        for (Case const& c : calls) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(reasonOf<sdk::QMInitializeException>(c.call), "Not initialized");
        }
    }
    // The refusal is not final: the same module and interface work again once the module is told
    // it is initialised.
    module->onControllerInitialized();
    EXPECT_NO_THROW(interface->clearViewInfoCaches());

    // A module without an engine, and no module at all, count as not initialised.
    auto const empty = std::make_shared<MapAppModule>(nullptr);
    empty->onControllerInitialized();
    for (auto const& m : {empty, std::shared_ptr<MapAppModule>()}) {
        // A manager can be built over a null module. It then reports a null engine and refuses at
        // the call, instead of dereferencing the module.
        GestureBridge orphan(m);
        EXPECT_EQ(orphan.getEngine(), nullptr);
        EXPECT_EQ(reasonOf<sdk::QMInitializeException>(
                      [&] { orphan.setGestureEnable(true, sdk::GestureType::Pan, "map"); }),
                  "Not initialized");
        interface->setAppModule(m);
        EXPECT_EQ(reasonOf<sdk::QMInitializeException>([&] { interface->clearDiskCache(); }), "Not initialized");
    }
}

TEST_F(EngineInterfaceTest, RemovingAViewTakesEverythingOfItInTheNextFrame) {
    module->addEventMediator("map");
    module->addAppShareBoard("map");
    auto const connector = std::make_shared<bridge::NativeConnector>();
    auto const object = std::make_shared<test::RecordingView>("map");
    // The test holds the object to its end, so a null delegate after the frame means the entry was
    // removed, not that the object had died.
    connector->setDelegate(object, "map");
    std::weak_ptr<view::IRenderView> const watched = view;
    // The fixture's own reference would keep the view object alive beyond its removal from the
    // engine.
    view.reset();

    interface->removeRenderView("map", connector);
    EXPECT_NE(harness.engine().getRenderView("map"), nullptr) << "removed before the frame";
    EXPECT_NE(connector->getDelegate("map"), nullptr);
    harness.frame();
    EXPECT_EQ(harness.engine().getRenderView("map"), nullptr);
    EXPECT_EQ(module->getEventMediator("map"), nullptr);
    EXPECT_EQ(module->getAppShareBoard("map"), nullptr);
    EXPECT_EQ(connector->getDelegate("map"), nullptr);

    // Without a connector the rest still happens.
    auto const second = harness.createView("second");
    module->addEventMediator("second");
    interface->removeRenderView("second", nullptr);
    harness.frame();
    EXPECT_EQ(harness.engine().getRenderView("second"), nullptr);
    EXPECT_EQ(module->getEventMediator("second"), nullptr);
}

TEST_F(EngineInterfaceTest, CachesOfNoViewAreLeftAlone) {
    LogCapture log;
    interface->clearMemoryCache("nowhere");
    EXPECT_TRUE(log.contains("clearMemoryCache: no view named nowhere"));
    // The engine's own removal takes effect at once, as the check two lines down shows without a
    // frame, unlike the interface's removal, which waits for one.
    harness.engine().removeRenderView("map");
    view.reset();
    ASSERT_TRUE(harness.engine().getRenderViews().empty());
    EXPECT_NO_THROW(interface->clearDiskCache());
}

// The caches of a map view built from the sample map that nginx serves: the
// view document that came over TLS is kept on disk, and once more read into
// the view's memory cache.
TEST(EngineInterfaceCaches, TheNamedViewsMemoryCacheAndTheFirstViewsDiskCacheAreEmptied) {
    test::NginxServer* server = test::sharedServer();
    if (server == nullptr || !server->running()) {
        VARMO_SERVICE_MISSING("nginx", "the server did not start");
    }
    MapViewHarness harness;
    MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    options.remoteFontLocation = server->tlsUrl("/fonts/");
    VARMO_START_MAP_VIEW_HARNESS(harness, options);
    auto const view = harness.makeMapView(*server, "engine-interface-caches");
    ASSERT_NE(view, nullptr);
    // The view's document is kept on disk once the view is built.
    std::string const key = "/engine-interface-caches/v1/view/Z4Rv2/varmomap/map";
    // The disk cache keys an entry by its whole address.
    auto const rows = [&] { return test::cacheIndexRows(harness.cacheDirectory() + "/caches", server->tlsUrl(key)); };
    // Waits for both the view event and the index row, since the built view alone does not show
    // that the document has reached the disk. The frame limit is set out of reach, so the two
    // minutes are the real bound.
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty() && rows() == 1; },
                                    std::numeric_limits<int>::max(), std::chrono::minutes(2)))
        << harness.viewEvents().size() << " view events, " << rows() << " rows";
    auto const module = std::make_shared<MapAppModule>(
        std::shared_ptr<app::IAppEngine>(&harness.engine(), [](app::IAppEngine*) {}));
    module->onControllerInitialized();
    EngineInterface interface;
    interface.setAppModule(module);

    // The document read again through the view's own reader, this time kept
    // in memory: a cached read answers that very result.
    content::LoadingOption document;
    document.uri = server->tlsUrl(key);
    document.contentType = "ViewManager_map";
    document.cacheType = 1;
    document.memoryCache = true;
    auto const& contents = view->getContentManager();
    // Starts a read and draws frames until the completion delivers a result, because loading
    // advances with the frames. If nothing arrives within 30 seconds it returns null, which the
    // callers check.
    auto const load = [&] {
        std::shared_ptr<base::object::IObject> loaded;
        contents->load(document, nullptr,
                       std::make_shared<content::IContentManager::Completion>(
                           [&](std::shared_ptr<base::object::IObject> result) { loaded = std::move(result); }));
        harness.framesUntil([&] { return loaded != nullptr; }, std::numeric_limits<int>::max(),
                            std::chrono::seconds(30));
        return loaded;
    };
    auto const first = load();
    ASSERT_NE(first, nullptr);
    // Equal pointers show that the second read returned the object kept in memory. A fresh read of
    // the same document would give another object, as the one after the clearing does.
    ASSERT_EQ(load(), first);

    interface.clearMemoryCache("map");
    auto const afterClear = load();
    EXPECT_NE(afterClear, nullptr);
    // The variable first still owns the old object, so its address cannot be reused and a
    // different pointer proves a new result.
    EXPECT_NE(afterClear, first) << "the memory cache still holds the document";
    interface.clearDiskCache();
    // The disk cache clears on its own worker.
    EXPECT_TRUE(harness.framesUntil([&] { return rows() == 0; }, std::numeric_limits<int>::max(),
                                    std::chrono::seconds(30)));
    app::config::ViewInfoBase::SetDevConfigAddress("");
}

// Whole turns are added or removed until the angle lies from 0 up to but not including 2π. For
// example, 7π less three turns is π, -7π plus four turns is also π, and -π/2 plus one turn is
// 3π/2.
TEST(EngineInterfaceConversions, AnglesFallIntoOneTurn) {
    double const pi = math::PI;
    struct Case {
        double in;
        double out;
    };
    for (Case const c : {Case{-pi / 2, 3 * pi / 2}, Case{7 * pi, pi}, Case{2 * pi, 0.0}, Case{-2 * pi, 0.0},
                         Case{0.0, 0.0}, Case{pi, pi}, Case{-7 * pi, pi}, Case{5 * pi / 2, pi / 2}}) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(EngineInterface::normalizeAngle(c.in), c.out, 1e-12);
    }
    // A compass tap turns the camera back to -0 (printed "-0.0000"), and a
    // hair below 0 rounds up to a whole turn: both are 0, not negative and
    // not 2π.
    for (double const nearNorth : {-0.0, -1e-17, -std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(nearNorth);
        double const angle = EngineInterface::normalizeAngle(nearNorth);
        // The sign bit is tested because -0.0 compares equal to 0.0. For -1e-17, adding a turn
        // gives exactly 2π in a double, whose neighbours there are about 9e-16 apart, so the upper
        // bound needs its own check.
        EXPECT_FALSE(std::signbit(angle));
        EXPECT_LT(angle, 2 * pi);
    }
    // Beyond a 32-bit quotient the result still lies within one turn.
    for (double const big : {1.0e11, -4.0e10 - 0.25, -3.0e15, 1.0e300}) {
        SCOPED_TRACE(big);
        double const angle = EngineInterface::normalizeAngle(big);
        EXPECT_GE(angle, 0.0);
        EXPECT_LT(angle, 2 * pi);
        // The distance to a whole number of turns is checked only where doubles are fine enough.
        // Near 1e11 they lie about 1.5e-5 apart, well within 1e-3, but near 3e15 they are 0.5
        // apart and the difference would say nothing.
        if (std::fabs(big) < 1.0e12) {
            EXPECT_NEAR(std::remainder(angle - big, 2 * pi), 0.0, 1e-3);
        }
    }
    EXPECT_TRUE(std::isnan(EngineInterface::normalizeAngle(std::numeric_limits<double>::quiet_NaN())));
}

// Each channel is clamped to the range 0 to 1, scaled by 255 and cut off, not rounded: 0.5 gives
// 127.5 and so 127, and 0.25 gives 63.75 and so 63. 1.5 becomes 255, -0.25 becomes 0, and a NaN
// channel becomes 0.
TEST(EngineInterfaceConversions, HostColoursArePackedClamped) {
    struct Case {
        platform::Color in;
        image::Color out;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    auto const bytes = [](int r, int g, int b, int a) {
        return image::Color(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                            static_cast<unsigned char>(b), static_cast<unsigned char>(a));
    };
    for (Case const c : {Case{{1, 0, 0, 1}, bytes(255, 0, 0, 255)}, Case{{0.5, 0.25, 1, 0}, bytes(127, 63, 255, 0)},
                         Case{{1.5, -0.25, 2, 1.0001}, bytes(255, 0, 255, 255)},
                         Case{{nan, 0, 0, 1}, bytes(0, 0, 0, 255)}}) {
        SCOPED_TRACE(c.in.red);
        EXPECT_EQ(EngineInterface::uiColorToNative(c.in).getRGBAColor(), c.out.getRGBAColor());
    }
}

// The bridge's own exceptions are reported under their class names, while another standard
// exception, such as out_of_range, appears as "std::exception" with its text kept. A thrown int
// has no text, so its reason is empty.
TEST(EngineInterfaceConversions, CaughtExceptionsFillTheErrorSlotAndAnswerTrue) {
    struct Case {
        char const* name;
        std::function<void()> body;
        std::optional<BridgeError> expected;
    };
    std::vector<Case> const cases = {
        {"nothing", [] {}, std::nullopt},
        {"initialize", [] { throw sdk::QMInitializeException("Not initialized"); },
         BridgeError{"QMInitializeException", 0, "Not initialized"}},
        {"unavailable", [] { throw sdk::QMUnavailableException("-No matching manager found"); },
         BridgeError{"QMUnavailableException", 0, "-No matching manager found"}},
        {"standard", [] { throw std::out_of_range("index 9"); }, BridgeError{"std::exception", 0, "index 9"}},
        {"other", [] { throw 42; }, BridgeError{"unknown", 0, ""}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new slot for each case, so an error left by the previous one cannot pass for this
        // one's. A body that throws nothing must leave it empty, and the answer is true all the
        // same, so only the slot tells success from failure.
        std::optional<BridgeError> slot;
        EXPECT_TRUE(EngineInterface::catchException(c.body, &slot));
        ASSERT_EQ(slot.has_value(), c.expected.has_value());
        if (slot) {
            EXPECT_EQ(slot->domain, c.expected->domain);
            EXPECT_EQ(slot->code, 0);
            EXPECT_EQ(slot->reason, c.expected->reason);
        }
        // Without a slot nothing escapes either.
        EXPECT_TRUE(EngineInterface::catchException(c.body, nullptr));
    }
    // An empty function gives a null pointer rather than a wrapper that would throw when called,
    // so a null result stands for no completion.
    EXPECT_EQ(APIManager::wrapCompletion({}), nullptr);
    int calls = 0;
    auto const wrapped = APIManager::wrapCompletion([&] { ++calls; });
    ASSERT_NE(wrapped, nullptr);
    (*wrapped)();
    // Exactly one call shows that wrapping did not run the function by itself and that invoking
    // the wrapper ran it once.
    EXPECT_EQ(calls, 1);
}

}  // namespace
