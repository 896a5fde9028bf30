// The controller's lifecycle on a headless OpenGL ES container with the real
// engine: the bridge objects it builds when the engine starts, the
// notifications it follows, its teardown and its small services.

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "DataPaths.h"
#include "bridge/ContainerTestSupport.h"
#include "bridge/RecordingView.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/api/QMException.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapLabelAppEvent.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/AppPlatformInterfaceHost.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::test::container {
namespace {

using bridge::GLMapContainer;
using bridge::MapAppModule;
using bridge::QMController;
using bridge::QMViewContainer;
using Calls = std::vector<std::string>;

// Checked while compiling: a default constructor slipping in would break the build rather than a
// test run.
static_assert(!std::is_default_constructible_v<QMController>, "a controller is made from a container");

// What the host is told, one line per call.
class RecordingDelegate : public bridge::MapControllerDelegate {
public:
    void addViews() override { calls.push_back("addViews"); }
    // Keeps the name and not the pointer, so the recorder does not prolong the life of a view that
    // is being destroyed.
    void viewWillDestroyed(std::shared_ptr<sdk::ViewBase> const& view) override {
        calls.push_back("viewWillDestroyed " + view->viewName());
    }
    // The casts drop fractions, so sizes are recorded as whole numbers such as "120 90".
    void containerDidResized(platform::Size size) override {
        calls.push_back("containerDidResized " + std::to_string(static_cast<int>(size.width)) + " " +
                        std::to_string(static_cast<int>(size.height)));
    }
    // Hands over the list and leaves it empty, so each check sees just the calls since the
    // previous take.
    Calls take() { return std::exchange(calls, {}); }
    Calls calls;
};

// The view management's seam, open to the tests.
class Controller : public QMController {
public:
    using QMController::keepRequestedView;
    using QMController::keepViewObject;
    using QMController::QMController;
    using QMController::subViews;
};

// Gives each test a fresh container and a controller whose engine is not prepared yet; a test that
// needs the engine calls prepareEngine itself.
class QMControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_CONTAINER_HOST();
        services = std::make_unique<ScopedContainerServices>(GLMapContainer::headlessSurfaces());
        // The GL choice is a static switch, so it is set before the container is built and
        // switched back in TearDown.
        QMViewContainer::setUseGL(true);
        container = std::make_shared<QMViewContainer>(platform::Rect{{0.0, 0.0}, {64.0, 48.0}});
        controller = std::make_unique<Controller>(container);
        controller->setDelegate(delegate);
    }
    void TearDown() override {
        // The order matters: destroying the controller tears down the engine that the container
        // holds, and the container was made on top of the services. Undoing them in reverse keeps
        // each one's support alive.
        controller.reset();
        container.reset();
        services.reset();
        QMViewContainer::setUseGL(false);
        // The main screen is global too, and the refresh test replaces it, so it is put back here
        // for the tests that follow.
        platform::Screen::setMain({});
    }

    // The object that the container's notifications are posted under. It belongs to the current
    // inner view, so the answer changes after setRenderView.
    void const* sender() const { return container->renderView()->notificationObject(); }

    std::unique_ptr<ScopedContainerServices> services;
    std::shared_ptr<QMViewContainer> container;
    // The fixture owns the delegate, because the controller does not keep it alive.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // A pointer rather than a plain member, so that a test can destroy the controller early;
    // TearDown's reset then finds null and does nothing.
    std::unique_ptr<Controller> controller;
};

// A container larger than the driver draws: one line says why, rather than
// the storage's, the framebuffer's and the controller's each.
TEST_F(QMControllerTest, APreparingRefusalIsOneLine) {
    // One size is too wide, the other too high. 1e12 is also beyond a 32-bit int, so the limit has
    // to be checked before the height is narrowed.
    for (platform::Size const size : {platform::Size{40000.0, 100.0}, platform::Size{100.0, 1e12}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        auto const large = std::make_shared<QMViewContainer>(platform::Rect{{0.0, 0.0}, size});
        Controller early(large);
        LogCapture log;
        EXPECT_FALSE(early.prepareEngine());
        std::size_t problems = 0;
        for (auto const& line : log.lines()) {
            // Comparison and || bind tighter than ?:, so this adds 1 for an error or a warning and
            // 0 for anything else.
            problems += line.level == common::LogLevel::Error || line.level == common::LogLevel::Warning ? 1 : 0;
        }
        EXPECT_EQ(problems, 1u);
        // The refusal and its cause are counted apart: neither phrase may be missing or repeated,
        // while the total above stays at one.
        EXPECT_EQ(log.count("prepareEngine refused"), 1u);
        EXPECT_EQ(log.count("the driver draws at most"), 1u);
        EXPECT_FALSE(early.isEnginePrepared());
    }
}

TEST_F(QMControllerTest, PreparingWaitsForARealLayoutAndBuildsTheBridgeObjectsInTheCall) {
    // A container made before its layout: refused with an error naming the
    // size, until the host gives it one.
    struct Case {
        platform::Size size;
        char const* named;
    };
    // One case per way to have no area, plus NaN. NaN compares false with everything, so a test
    // written as "size <= 0" would let it through.
    for (auto const& c : {Case{{0.0, 48.0}, "0 x 48"}, Case{{64.0, 0.0}, "64 x 0"}, Case{{0.0, 0.0}, "0 x 0"},
                          Case{{std::nan(""), 48.0}, "nan x 48"}}) {
        auto const unsized = std::make_shared<QMViewContainer>(platform::Rect{{0.0, 0.0}, c.size});
        Controller early(unsized);
        LogCapture log;
        EXPECT_FALSE(early.prepareEngine()) << c.named;
        EXPECT_EQ(log.count(std::string("prepareEngine refused: the container is ") + c.named + " points"), 1u)
            << c.named;
        EXPECT_FALSE(early.isEnginePrepared());
        // A refusal leaves no half-built bridge objects behind, which is what allows the same
        // controller to try again below.
        EXPECT_EQ(early.appModule(), nullptr);
        // Changing the frame does not prepare the engine by itself; the host has to call
        // prepareEngine again.
        unsized->setFrame({{0.0, 0.0}, {64.0, 48.0}});
        EXPECT_TRUE(early.prepareEngine()) << "laid out, " << c.named << " prepares";
        early.resetEngine();
    }
    ASSERT_TRUE(controller->prepareEngine());
    EXPECT_TRUE(controller->isEnginePrepared());
    // Prepared and active are separate states. Preparing builds the objects, activateEngine makes
    // the engine active, and pauseEngine below takes that away while the engine stays prepared.
    EXPECT_FALSE(controller->isEngineActive());
    ASSERT_NE(controller->appModule(), nullptr);
    ASSERT_NE(controller->engineInterface(), nullptr);
    ASSERT_NE(controller->connector(), nullptr);
    // The module and the engine interface must refer to the container's own engine and the
    // controller's own module, not to second copies.
    EXPECT_EQ(controller->appModule()->engine(), container->getEngine());
    EXPECT_EQ(controller->engineInterface()->getAppModule(), controller->appModule());
    // Checks that preparing has attached the host's platform interface to the engine; teardown
    // sets it back to null.
    EXPECT_NE(std::dynamic_pointer_cast<app::host::AppPlatformInterfaceHost>(
                  container->getEngine()->getAppPlatformInterface()),
              nullptr);
    // The public layer's conversions work without the host registering
    // anything: it only has the public headers.
    auto const converted = sdk::MapCoordConverter::fromWGS84ToVarmo({127.0, 37.5});
    // Both routes get the same input, so equal results show that the public call reaches the
    // bridge's converter.
    auto const expected = bridge::QMCoordConverter::fromWGS84ToVarmo({127.0, 37.5});
    EXPECT_EQ(converted.x, expected.x);
    EXPECT_EQ(converted.y, expected.y);
    // Every bridge manager's check passes from here on.
    EXPECT_NO_THROW(controller->initCheck());
    EXPECT_NO_THROW(bridge::APIManager(controller->appModule()).checkInitialized());
    EXPECT_NO_THROW(controller->clearViewInfoCaches());
    EXPECT_NO_THROW(controller->clearDiskCache());

    controller->activateEngine();
    EXPECT_TRUE(controller->isEngineActive());
    controller->pauseEngine();
    EXPECT_FALSE(controller->isEngineActive());
    EXPECT_TRUE(controller->isEnginePrepared());
}

// A host may call these services too early. The cache calls return quietly, adding a font answers
// false, and initCheck is the one that throws.
TEST_F(QMControllerTest, BeforeTheStartNothingIsThereToUse) {
    controller->clearDiskCache();
    controller->clearMemoryCache("map");
    controller->clearViewInfoCaches();
    auto const font = std::vector<std::uint8_t>(100, 1);
    EXPECT_FALSE(controller->addFontWithName("DejaVu Sans", font));
    // Capturing starts here so that the message found below comes from initCheck and not from the
    // calls above.
    LogCapture log;
    // A try block instead of EXPECT_THROW, because the exception's reason is checked as well.
    try {
        controller->initCheck();
        ADD_FAILURE() << "no exception";
    } catch (sdk::QMInitializeException const& e) {
        EXPECT_EQ(e.reason(), "Not initialized");
    }
    EXPECT_TRUE(log.contains("[I][VAVEV] SDK not initialized"));
    // Disposing a controller that was not started is allowed and has nothing to undo.
    controller->dispose();
    EXPECT_FALSE(controller->viewAdded());
}

// Activation sends addViews when the controller knows neither a requested view nor a view object.
// Either one silences it, so a resumed host does not add its views twice.
TEST_F(QMControllerTest, ActivationAsksForViewsOnlyWhileNoneWasRequested) {
    ASSERT_TRUE(controller->prepareEngine());
    controller->activateEngine();
    EXPECT_EQ(delegate->take(), Calls{"addViews"});
    controller->pauseEngine();
    // The request is recorded while the engine is paused, so the next activation is the first to
    // see it.
    controller->keepRequestedView(sdk::ViewInfo::create("app", "map", sdk::ViewInfoType::Map, "map-info", true, false));
    controller->activateEngine();
    EXPECT_EQ(delegate->take(), Calls{});

    // A view object kept (and nothing requested) is enough too.
    controller->dispose();
    controller->keepViewObject(std::make_shared<RecordingView>("map"));
    // Pausing first makes the following activateEngine a real change from paused to active.
    controller->pauseEngine();
    controller->activateEngine();
    EXPECT_EQ(delegate->take(), Calls{});
}

// The second container posts the same notifications under its own sender. They are sent once
// before this controller is prepared and once after, so neither a start nor a stop may cross over.
TEST_F(QMControllerTest, AnotherContainersNotificationsChangeNothing) {
    QMViewContainer other({{0.0, 0.0}, {32.0, 32.0}});
    other.startEngine();
    other.startRendering();
    EXPECT_EQ(controller->appModule(), nullptr);
    EXPECT_EQ(delegate->take(), Calls{});

    ASSERT_TRUE(controller->prepareEngine());
    // Held so that the later comparison shows the same module, not one rebuilt in between.
    auto const module = controller->appModule();
    other.stopRendering();
    other.stopEngine();
    EXPECT_EQ(controller->appModule(), module);
    EXPECT_TRUE(module->isInitialized());
}

// The rate rises to 120 when the display offers it and the host asked for it; the other three
// combinations stay at 60.
TEST_F(QMControllerTest, HighRefreshIsChosenOnlyOnAHighRefreshDisplay) {
    struct Case {
        int screenRate;
        bool enable;
        int preferred;
    };
    for (Case const c : {Case{60, true, 60}, Case{60, false, 60}, Case{120, true, 120}, Case{120, false, 60}}) {
        SCOPED_TRACE(std::to_string(c.screenRate) + (c.enable ? " on" : " off"));
        // The display is set before the container and controller are made, so both are built
        // against the rate under test.
        platform::Screen::setMain({1.0, c.screenRate, 0.0});
        auto const made = std::make_shared<QMViewContainer>(platform::Rect{{0.0, 0.0}, {16.0, 16.0}});
        QMController on(made);
        on.enableHighRefreshSupport(c.enable);
        // The getter returns what the host asked for, even where the display cannot follow: at 60
        // with support on it says true while the preferred rate stays 60.
        EXPECT_EQ(on.highRefreshSupport(), c.enable);
        EXPECT_EQ(made->renderView()->preferredFramesPerSecond(), c.preferred);
    }
}

TEST_F(QMControllerTest, TheStateReportNamesTheBackEndThenTheEngine) {
    std::string const report = controller->getStateDescMessage();
    EXPECT_EQ(report, "RenderMode : GL\n" + container->getEngine()->getEngineState());
    // Without this, an engine that reported nothing would pass the comparison above.
    EXPECT_GT(report.size(), std::string("RenderMode : GL\n").size());

    // A container whose context could not be made has no engine.
    services->refuseCurrent = true;
    auto const broken = std::make_shared<QMViewContainer>(platform::Rect{{0.0, 0.0}, {16.0, 16.0}});
    // The rest of the test rests on this: the container exists, but its refused context left it
    // without an engine.
    ASSERT_EQ(broken->getEngine(), nullptr);
    QMController without(broken);
    EXPECT_EQ(without.getStateDescMessage(), "RenderMode : GL\nEngine has not created.");
    // Told that its engine started all the same, it builds nothing.
    LogCapture log;
    // Posted by hand under the broken container's sender, since that is the one this controller
    // listens to.
    platform::NotificationCenter::defaultCenter().post(bridge::kEngineStarted,
                                                       broken->renderView()->notificationObject());
    EXPECT_EQ(without.appModule(), nullptr);
    EXPECT_EQ(without.connector(), nullptr);
    EXPECT_TRUE(log.contains("Z4rEngineStarted without an engine"));
}

// Walks one full round: prepare, activate, keep a view, reset, then prepare and activate again on
// the same container.
TEST_F(QMControllerTest, ResetThenPrepareAndActivateRebuildEverything) {
    ASSERT_TRUE(controller->prepareEngine());
    controller->activateEngine();
    auto const view = std::make_shared<RecordingView>("map");
    controller->keepViewObject(view);
    EXPECT_TRUE(controller->viewAdded());
    // Weak pointers let the test watch these objects without keeping them alive. Once they have
    // expired, the controller has really let go of them.
    std::weak_ptr<MapAppModule> const firstModule = controller->appModule();
    std::weak_ptr<bridge::NativeConnector> const firstConnector = controller->connector();
    EXPECT_EQ(delegate->take(), Calls{"addViews"});

    // The host hears viewWillDestroyed, the view is cleared, and the bridge objects are released,
    // all before this call returns.
    controller->resetEngine();
    EXPECT_FALSE(controller->isEnginePrepared());
    EXPECT_EQ(controller->appModule(), nullptr);
    EXPECT_EQ(controller->engineInterface(), nullptr);
    EXPECT_EQ(controller->connector(), nullptr);
    EXPECT_FALSE(controller->viewAdded());
    EXPECT_TRUE(controller->subViews().empty());
    EXPECT_EQ(delegate->take(), Calls{"viewWillDestroyed map"});
    EXPECT_EQ(view->take(), Calls{"clear"});
    EXPECT_TRUE(firstModule.expired());
    EXPECT_TRUE(firstConnector.expired());
    // The container's engine object outlives the reset; what goes is the link to the platform
    // interface.
    EXPECT_EQ(container->getEngine()->getAppPlatformInterface(), nullptr);

    ASSERT_TRUE(controller->prepareEngine());
    ASSERT_NE(controller->appModule(), nullptr);
    EXPECT_TRUE(controller->appModule()->isInitialized());
    EXPECT_NE(controller->connector(), nullptr);
    controller->activateEngine();
    // The reset forgot the kept view, so activation asks for views as it did the first time.
    EXPECT_EQ(delegate->take(), Calls{"addViews"});
}

// Disposing notifies the host and clears both views, and a second call must find nothing left to
// do.
TEST_F(QMControllerTest, DisposeOffersAndClearsEveryViewObjectOnce) {
    ASSERT_TRUE(controller->prepareEngine());
    auto const map = std::make_shared<RecordingView>("map");
    auto const pano = std::make_shared<RecordingView>("pano");
    controller->keepViewObject(map);
    controller->keepViewObject(pano);
    controller->keepRequestedView(sdk::ViewInfo::create("app", "map", sdk::ViewInfoType::Map, "map-info", true, false));
    auto const connector = controller->connector();
    // Keeping a view object also registers it with the connector under its view name.
    EXPECT_EQ(connector->getDelegate("pano"), pano);

    controller->dispose();
    // The list is compared in order: the views are reported as they were kept, map before pano.
    EXPECT_EQ(delegate->take(), (Calls{"viewWillDestroyed map", "viewWillDestroyed pano"}));
    EXPECT_EQ(map->take(), Calls{"clear"});
    EXPECT_EQ(pano->take(), Calls{"clear"});
    EXPECT_EQ(controller->appModule(), nullptr);
    EXPECT_EQ(container->getEngine()->getAppPlatformInterface(), nullptr);

    // A repeated dispose must not report or clear the views again.
    controller->dispose();
    EXPECT_EQ(delegate->take(), Calls{});
    EXPECT_EQ(map->take(), Calls{});
    // Nothing requested any more: the next activation asks again.
    controller->activateEngine();
    EXPECT_EQ(delegate->take(), Calls{"addViews"});

    // The engine still runs, but the controller has nothing left to use.
    EXPECT_NO_THROW(controller->clearDiskCache());
    EXPECT_NO_THROW(controller->clearMemoryCache("map"));
    EXPECT_FALSE(controller->addFontWithName("Any", std::vector<std::uint8_t>(64, 1)));
    EXPECT_THROW(controller->initCheck(), sdk::QMInitializeException);
}

// The activation, the resize with a view kept, and the reset would each send something to a
// delegate; without one they must still do their own work.
TEST_F(QMControllerTest, WithoutADelegateNothingIsSent) {
    controller->setDelegate({});
    ASSERT_TRUE(controller->prepareEngine());
    controller->activateEngine();
    controller->keepViewObject(std::make_shared<RecordingView>("map"));
    // With a view kept, a size change is normally reported, so this reaches the resize path and
    // not just the start and the end.
    container->setFrame({{0.0, 0.0}, {100.0, 80.0}});
    controller->resetEngine();
    EXPECT_EQ(controller->appModule(), nullptr);
    // A delegate gone by the time of the call counts as none.
    auto gone = std::make_shared<RecordingDelegate>();
    controller->setDelegate(gone);
    // This destroys the delegate, because the controller's reference does not own it.
    gone.reset();
    ASSERT_TRUE(controller->prepareEngine());
    controller->activateEngine();
    // The fixture's delegate was replaced at the start, so it must have heard nothing through the
    // whole test.
    EXPECT_EQ(delegate->take(), Calls{});
}

TEST_F(QMControllerTest, FontsFromMemory) {
    ASSERT_TRUE(controller->prepareEngine());
    std::ifstream file(VARMO_DEJAVU_SANS, std::ios::binary);
    // The empty braces make a default iterator, which marks the end of the stream, so the whole
    // file is read.
    std::vector<std::uint8_t> const dejavu{std::istreambuf_iterator<char>(file), {}};
    // A file that fails to open yields an empty vector; stopping here separates a missing font
    // from a refused one.
    ASSERT_GT(dejavu.size(), 1000u) << VARMO_DEJAVU_SANS;
    std::vector<std::uint8_t> const garbage(4096, 0x5a);
    // The bytes are tried as a font before the name is taken: 4096 bytes of one value are refused,
    // and so is an empty buffer.
    EXPECT_FALSE(controller->addFontWithName("Garbage", garbage));
    EXPECT_FALSE(controller->addFontWithName("Empty", {}));
    // The refusals above do not get in the way of a later valid font.
    EXPECT_TRUE(controller->addFontWithName("DejaVu Sans", dejavu));
    // The first font of a name stays.
    EXPECT_TRUE(controller->addFontWithName("DejaVu Sans", garbage));
}

// The same kind of resize is made twice, once with no view and once with one kept, and just the
// second is reported.
TEST_F(QMControllerTest, TheDelegateHearsOfResizesOnceAViewWasAdded) {
    ASSERT_TRUE(controller->prepareEngine());
    controller->activateEngine();
    delegate->take();
    container->setFrame({{0.0, 0.0}, {100.0, 80.0}});
    EXPECT_EQ(delegate->take(), Calls{});
    controller->keepViewObject(std::make_shared<RecordingView>("map"));
    // The origin moves as well, but the report carries the size alone: 120 by 90.
    container->setFrame({{5.0, 5.0}, {120.0, 90.0}});
    EXPECT_EQ(delegate->take(), Calls{"containerDidResized 120 90"});
}

// Follows one click from the engine's event dispatcher through the mediator for "map" to the view
// object kept under that name.
TEST_F(QMControllerTest, EngineEventsReachTheViewObjects) {
    ASSERT_TRUE(controller->prepareEngine());
    auto const engine = container->getEngine();
    auto const view = engine->createRenderView("map", {0, 0, 64, 48}, content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1});
    ASSERT_NE(view, nullptr);
    engine->makeView(view, app::factory::CreateMapViewInfo(app::config::ViewInfoData{}, engine->getAppInfo()));
    // The mediator is the link between the engine view's events and the bridge, and it is added by
    // view name once the view exists.
    controller->appModule()->addEventMediator("map");
    auto const object = std::make_shared<RecordingView>("map");
    controller->keepViewObject(object);

    // Kept as a lambda so that the identical event can be sent again after the engine begins to
    // stop.
    auto click = [&] {
        app::event::MapLabelAppEvent event;
        event.type = 0;
        event.actionType = 0;
        event.addId("poi-1");
        event.addType("shop");
        // The engine's event carries projected metres, while the view object is told degrees. The
        // 127 and 37.5 in the expected line show that the bridge converts back.
        auto const metres = bridge::QMCoordConverter::to3857(127.0, 37.5);
        event.addPosition({metres.x, metres.y, 0.0});
        engine->getViewManager(view.get())->getAppEventManager()->getEventDispatcher(100)->dispatch(event);
    };
    click();
    EXPECT_EQ(object->take(), Calls{"label poi-1 shop 0 127 37.5"});
    // While the engine stops, the mediators skip.
    controller->appModule()->onControllerStopping();
    click();
    // The view object is still kept here, so the silence comes from the mediator and not from a
    // missing receiver.
    EXPECT_EQ(object->take(), Calls{});
}

TEST_F(QMControllerTest, ObserversAreRemovedByTokenAfterTheInnerViewWasReplaced) {
    // Saved now, because sender() asks the container for its current inner view and would name the
    // replacement later.
    void const* const original = sender();
    auto const replacement = GLMapContainer::create({{0.0, 0.0}, {16.0, 16.0}}, "", false);
    // Holds the first inner view, so that it stays alive while replaced and can be put back.
    auto const kept = container->renderView();
    container->setRenderView(replacement);
    // The container now names another sender. Removing by the current sender would miss the
    // observers registered on the first one; their tokens still find them.
    controller->removeObservers();
    // Posted under the first view's object, where a leftover observer would still be listening.
    platform::NotificationCenter::defaultCenter().post(bridge::kEngineCreateConfigs, original);
    EXPECT_EQ(delegate->take(), Calls{}) << "a removed controller still observes the first inner view";
    container->setRenderView(kept);
}

// The destructor alone has to do the full teardown: the host gives no dispose or reset call first.
TEST_F(QMControllerTest, DestroyingAControllerWithARunningEngineTearsItDownFirst) {
    ASSERT_TRUE(controller->prepareEngine());
    controller->activateEngine();
    auto const view = std::make_shared<RecordingView>("map");
    controller->keepViewObject(view);
    // A strong pointer here would keep the module alive and defeat the check after the controller
    // is gone.
    std::weak_ptr<MapAppModule> const module = controller->appModule();
    // Clears the addViews call from the activation, so that what follows belongs to the
    // destruction.
    delegate->take();

    controller.reset();
    EXPECT_TRUE(module.expired());
    EXPECT_EQ(delegate->take(), Calls{"viewWillDestroyed map"});
    EXPECT_EQ(view->take(), Calls{"clear"});
    // The container outlives its controller, so it can be asked whether rendering and the engine
    // were really stopped.
    EXPECT_FALSE(container->engineStarted());
    EXPECT_FALSE(container->rendering());
    EXPECT_EQ(container->getEngine()->getAppPlatformInterface(), nullptr);
    // Nothing observes the container any more.
    platform::NotificationCenter::defaultCenter().post(bridge::kEngineCreateConfigs, sender());
    EXPECT_EQ(delegate->take(), Calls{});
}

// The host's network settings are the ones the engine's requests read; an
// unreadable CA file is refused before it could fail every TLS request.
TEST(QMControllerSettings, NetworkSettingsReachTheEngineAndUnreadableCaFilesAreRefused) {
    struct Case {
        std::string given, used;
    };
    // The first two rows end in the same address: a missing final slash is added and an existing
    // one is not doubled, so a path can be appended directly.
    for (Case const& c : {Case{"https://127.0.0.1:8443/v1/view/", "https://127.0.0.1:8443/v1/view/"},
                          Case{"https://127.0.0.1:8443/v1/view", "https://127.0.0.1:8443/v1/view/"},
                          Case{"", ""}}) {
        bridge::QMController::setServiceAddress(c.given);
        EXPECT_EQ(bridge::QMController::serviceAddress(), c.used) << c.given;
        // Reads the value where the engine reads it, not just through the controller's own getter.
        EXPECT_EQ(app::config::ViewInfoBase::ConfigAddress(false), c.used) << c.given;
    }

    ScopedTempDir dir("controller-ca");
    std::string const ca = dir.file("ca.pem");
    // The temporary stream is closed at the end of the statement, so the line is on disk before
    // the next call looks. A header alone is no certificate, yet the file is accepted: what is
    // checked here is that it can be read.
    std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";
    ASSERT_TRUE(bridge::QMController::setTrustedCaFile(ca));
    EXPECT_EQ(base::io::net::Http2Stream::GetCaFile(), ca);
    // A directory exists as a path but is no readable file, so testing for existence would not be
    // enough.
    for (std::string const& unreadable : {dir.file("missing.pem"), dir.path()}) {
        LogCapture log;
        EXPECT_FALSE(bridge::QMController::setTrustedCaFile(unreadable)) << unreadable;
        EXPECT_TRUE(log.contains("no readable file")) << unreadable;
        // A refused path leaves the earlier setting in force.
        EXPECT_EQ(bridge::QMController::trustedCaFile(), ca) << unreadable;
    }
    // The setting outlives this test, so it must not go on naming a file in the temporary
    // directory.
    EXPECT_TRUE(bridge::QMController::setTrustedCaFile(""));
    EXPECT_EQ(base::io::net::Http2Stream::GetCaFile(), "");
}

}  // namespace
}  // namespace varmo::test::container
