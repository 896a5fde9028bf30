// The Metal container on the project's Metal layer with the real Metal
// engine, on manual frame timers: lifecycle notifications and what reaches
// the engine, layout and resize, the mask and its post-render listener, the
// frame timer's rates and the inactive application, the ownership of the
// touch stream between direct touches and recognisers, and a configured map
// view over TLS whose frames present the technique's clear colour. The layer
// rasterises nothing: frames are checked by what they recorded and cleared.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "bridge/ContainerTestSupport.h"
#include "net/SharedServer.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "support/TouchProbe.h"
#include "varmo/app/AppInfo.h"
#include "varmo/app/MTLAppEngine.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/bridge/container/MTLMapContainer.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/PlatformCaps.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::container {
namespace {

using bridge::MTLMapContainer;
using bridge::QMViewContainer;
using platform::ApplicationState;
using platform::HostApplication;
using Names = std::vector<std::string>;
using Owner = MTLMapContainer::TouchOwner;

// Drives a container by hand through start, layout, touches and stop, ticking its manual timer for
// each frame, and checks the notifications, logs, engine state and touch events that result. The
// base fixture swaps the frame timer factory and resets the process-wide screen, capability and
// application state around each test. One derived fixture adds a map view served by a local
// server, for tests that need frames really drawn; another switches the outer container to its
// Metal branch. The engine has to be started before rendering, and queued touches reach a
// listening UI at the next tick. At screen scale 1 these sizes are both points and pixels.
constexpr double kWidth = 64.0;
constexpr double kHeight = 48.0;

// Rebuilds the prefix of the container's log lines from the low 32 bits of its address in hex, so
// a test can tell this container's lines from another's.
std::string metalPrefixOf(MTLMapContainer const* container) {
    // The longest text is 17 characters, 8 hex digits and 3 more, 28 in all, so it fits with its
    // terminator.
    char text[40];
    std::snprintf(text, sizeof text, "[MTLMapContainer(%x)] ",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(container)));
    return text;
}

// One finger fills both touch lists of the event, so it is at once the touch that changed and the
// whole set. Different IDs stand for different fingers.
platform::TouchEvent fingerAt(platform::TouchPhase phase, double x, double y, std::uint64_t id = 1) {
    platform::HostTouch touch;
    touch.id = id;
    touch.phase = phase;
    touch.position = {x, y};
    return {phase, {touch}, {touch}};
}

// Translation, velocity and location keep their defaults; a test that depends on them sets them on
// the returned event.
platform::RecognizerEvent gesture(platform::RecognizerKind kind, platform::RecognizerState state) {
    platform::RecognizerEvent event;
    event.kind = kind;
    event.state = state;
    return event;
}

// Keeps one word per call in the order of arrival and ignores the touches themselves, so tests can
// compare the whole sequence at once.
class RecordingDelegate : public bridge::MapContainerDelegate {
public:
    void touchesBegan(std::vector<platform::HostTouch> const&) override { calls.emplace_back("began"); }
    void touchesMoved(std::vector<platform::HostTouch> const&) override { calls.emplace_back("moved"); }
    void touchesEnded(std::vector<platform::HostTouch> const&) override { calls.emplace_back("ended"); }
    void touchesCancelled(std::vector<platform::HostTouch> const&) override { calls.emplace_back("cancelled"); }
    std::vector<std::string> calls;
};

// The screen, the capabilities, the application state and the host services are shared by the
// whole process, so they are set to known values before each test and put back after it. A test
// that changes the screen or the capabilities does so before it makes its container.
class MTLMapContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        useTemporaryHostDirectories();
        HostApplication::setState(ApplicationState::Active);
        platform::Screen::setMain({});
        platform::PlatformCaps::setCurrent({});
        previousServices = bridge::GLMapContainer::hostServices();
        bridge::GLMapContainer::HostServices services;
        // Both arguments of the factory are ignored: what a test learns about rates it reads from
        // the timer afterwards. The lambda holds the fixture, so it must not stay installed after
        // the test.
        services.makeFrameTimer = [this](bool, int) -> std::unique_ptr<platform::FrameTimer> {
            auto timer = std::make_unique<platform::ManualFrameTimer>();
            // The container gets the ownership; the fixture keeps a plain pointer, valid just as
            // long as that timer lives.
            lastTimer = timer.get();
            ++timersMade;
            return timer;
        };
        bridge::GLMapContainer::setHostServices(std::move(services));
    }
    void TearDown() override {
        // The old services go back first, which drops the factory that points into this fixture.
        bridge::GLMapContainer::setHostServices(previousServices);
        HostApplication::setState(ApplicationState::Active);
        platform::Screen::setMain({});
        platform::PlatformCaps::setCurrent({});
    }

    std::shared_ptr<MTLMapContainer> make(double width = kWidth, double height = kHeight) {
        return MTLMapContainer::create({{0.0, 0.0}, {width, height}}, resources, false);
    }
    // The order matters: startRendering does nothing until the engine has been started.
    std::shared_ptr<MTLMapContainer> rendering(double width = kWidth, double height = kHeight) {
        auto container = make(width, height);
        container->startEngine();
        container->startRendering();
        return container;
    }
    // There is no host view system here to run a layout after a frame change, so the layout is
    // called by hand.
    static void relayout(MTLMapContainer& container, double width, double height) {
        container.setFrame({{0.0, 0.0}, {width, height}});
        container.layoutSubviews();
    }
    // A plain view over the container's drawable, as touches need one.
    static std::shared_ptr<view::IRenderView> plainView(MTLMapContainer& container) {
        auto const engine = container.getEngine();
        // The view covers 64 by 48 pixels, which is the default container at scale 1.
        return engine->createRenderView("plain", {0, 0, 64, 48}, content::MakePerformanceContentManagerOption(2));
    }
    // Counts the engine's update events (one per frame the engine works on).
    base::event::EventListenerPtr countUpdates(MTLMapContainer& container, int& updates) {
        // The listener counts into the caller's variable by reference, and the tests hold the
        // returned pointer for as long as they count.
        auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [&updates](base::event::Event const&) { ++updates; });
        container.getEngine()->addEventListener(app::IAppEngine::kEventUpdate, listener);
        return listener;
    }

    std::string const resources = std::string(VARMO_TEST_BUILD_DIR) + "/share/varmo";
    bridge::GLMapContainer::HostServices previousServices;
    // Points to the timer made last; a container that makes another timer moves it on.
    platform::ManualFrameTimer* lastTimer = nullptr;
    int timersMade = 0;
};

TEST_F(MTLMapContainerTest, TheEngineDrawsIntoTheLayerOfTheContainersDevice) {
    // The scale is set before the container is made, as the surface and the engine get their size
    // in pixels: 64 by 48 points at scale 2 give 128 by 96.
    platform::Screen::setMain({2.0, 60, 0.0});
    auto container = make(kWidth, kHeight);
    auto const engine = std::dynamic_pointer_cast<app::MTLAppEngine>(container->getEngine());
    ASSERT_NE(engine, nullptr);
    auto const& layer = container->layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->maximumDrawableCount(), 3u);
    EXPECT_EQ(layer->pixelFormat(), platform::metal::MTLPixelFormatBGRA8Unorm);
    ASSERT_NE(layer->device(), nullptr);
    auto const& graphics = engine->getAppInfo().graphicsDeviceInfo;
    EXPECT_EQ(graphics.deviceType, 3u);
    EXPECT_EQ(graphics.metalLayer, layer);
    // Engine and layer must share one device, as the engine draws into the drawables of this
    // layer.
    EXPECT_EQ(graphics.metalDevice, layer->device());
    EXPECT_EQ(container->contentScale(), 2.0);
    EXPECT_EQ(container->surfaceSize(), (platform::Size{128.0, 96.0}));
    EXPECT_EQ(engine->getViewSize(), (app::IAppEngine::Size{128, 96}));
    EXPECT_EQ(engine->getAppInfo().paths.assetPath, resources + "/assets/");
    EXPECT_TRUE(container->isMasked());
    EXPECT_TRUE(container->hasPostRenderListener());
}

TEST_F(MTLMapContainerTest, LifecycleNotificationsComeInTheirOrder) {
    auto container = make();
    // The record listens to this container's notification object, and each take returns what has
    // come since the one before.
    NotificationRecord record(container->notificationObject());

    container->startRendering();
    container->stopRendering();
    container->stopEngine();
    EXPECT_TRUE(record.take().empty()) << "nothing runs before the engine starts";
    EXPECT_FALSE(container->isAnimating());

    container->startEngine();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineStarted"})) << "the size is unchanged: no resize";
    EXPECT_TRUE(container->isActive());
    // A second start, like the second startRendering, stopRendering below, is a no-op and posts
    // nothing.
    container->startEngine();
    EXPECT_TRUE(record.take().empty());

    container->startRendering();
    // Configurations are announced before rendering is, so an observer can rely on that order.
    EXPECT_EQ(record.take(), (Names{"Z4rEngineCreateConfigs", "Z4rEngineRenderingStarted"}));
    EXPECT_TRUE(container->isAnimating());
    container->startRendering();
    EXPECT_TRUE(record.take().empty());

    container->stopRendering();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineRenderingStopped"}));
    container->stopRendering();
    EXPECT_TRUE(record.take().empty());
    container->stopEngine();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineWillStop", "Z4rEngineDidStop"}));
    EXPECT_FALSE(container->isActive());

    // Started again on the same engine object.
    container->startEngine();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineStarted"}));
}

TEST_F(MTLMapContainerTest, ALayoutBeforeTheStartReachesTheEngineOnlyAtTheStart) {
    auto container = make();
    auto const engine = container->getEngine();
    NotificationRecord record(container->notificationObject());
    // The layout changes the container's frame, but the engine is not running, so the new size has
    // to wait.
    relayout(*container, 100.0, 80.0);
    EXPECT_EQ(engine->getViewSize(), (app::IAppEngine::Size{64, 48})) << "not started: the engine keeps its size";
    EXPECT_TRUE(record.take().empty());

    container->startEngine();
    // The start compares the sizes and posts the resize after its own notification; with an
    // unchanged size the second name would be missing.
    EXPECT_EQ(record.take(), (Names{"Z4rEngineStarted", "Z4rViewResized"}));
    EXPECT_EQ(engine->getViewSize(), (app::IAppEngine::Size{100, 80}));
    EXPECT_EQ(container->surfaceSize(), (platform::Size{100.0, 80.0}));
}

TEST_F(MTLMapContainerTest, AResizeWhileRenderingRestartsRenderingAndResetsTheTouchReceiver) {
    auto container = rendering();
    auto view = plainView(*container);
    ASSERT_NE(view, nullptr);
    auto probe = std::make_shared<ProbeUi>();
    container->getEngine()->getTouchEventReceiver()->addListeningUi("plain", probe);
    NotificationRecord record(container->notificationObject());

    // A layout alone is no resize: the pixel size is compared first, and 64 by 48 again leaves
    // rendering undisturbed.
    relayout(*container, kWidth, kHeight);
    EXPECT_TRUE(record.take().empty()) << "the same pixel size";

    LogCapture log;
    int const resetsBefore = probe->resets;
    relayout(*container, 80.0, 60.0);
    // Rendering is stopped around the resize and started again after it, so no frame is drawn
    // while the surface changes. The configurations are announced again as on a first start.
    EXPECT_EQ(record.take(), (Names{"Z4rEngineRenderingStopped", "Z4rViewResized", "Z4rEngineCreateConfigs",
                                    "Z4rEngineRenderingStarted"}));
    EXPECT_GT(probe->resets, resetsBefore) << "touches in progress are dropped";
    EXPECT_EQ(container->getEngine()->getViewSize(), (app::IAppEngine::Size{80, 60}));
    EXPECT_TRUE(container->isAnimating());
    EXPECT_TRUE(log.contains(metalPrefixOf(container.get()) + "New Size : 80.000000, 60.000000"));

    // A started container that does not render is resized without the
    // rendering notifications.
    container->stopRendering();
    // The result is dropped on purpose: it takes the stop's own notification out of the record, so
    // that the next check sees the resize alone.
    record.take();
    relayout(*container, 70.0, 50.0);
    EXPECT_EQ(record.take(), (Names{"Z4rViewResized"}));
}

TEST_F(MTLMapContainerTest, AStoppedEngineLeavesTheTimerTickingWithoutEngineWork) {
    auto container = rendering();
    // The engine is stopped without stopping rendering first, the reverse of the usual order,
    // which leaves the timer running on an engine that is not active.
    container->stopEngine();
    EXPECT_FALSE(container->isActive());
    EXPECT_TRUE(container->isAnimating());
    int updates = 0;
    auto const listener = countUpdates(*container, updates);
    EXPECT_TRUE(tick(*container));
    EXPECT_TRUE(tick(*container));
    EXPECT_EQ(updates, 0);
    // stopRendering does nothing in this state.
    container->stopRendering();
    EXPECT_TRUE(container->isAnimating());
    // Started again, the engine draws at the timer's next tick.
    container->startEngine();
    int restarted = 0;
    // A new listener is added because the engine's stop drops the ones it had; the old counter
    // would stay at 0.
    auto const again = countUpdates(*container, restarted);
    EXPECT_TRUE(tick(*container));
    EXPECT_GT(restarted, 0);
}

TEST_F(MTLMapContainerTest, DestructionStopsEverythingAndReleasesTheEngineBetweenItsNotifications) {
    auto container = rendering();
    // A weak pointer lets the test see the engine's end without keeping it alive; a strong one
    // would make every entry read "alive".
    std::weak_ptr<app::IAppEngine> engine = container->getEngine();
    // The address is taken while the container exists and is used later just for comparison.
    void const* const sender = container->notificationObject();
    std::vector<std::string> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::NotificationCenter::Token> tokens;
    for (char const* name : {bridge::kEngineRenderingStopped, bridge::kEngineWillStop, bridge::kEngineDidStop,
                             bridge::kEngineWillDestroy, bridge::kEngineDidDestroy}) {
        // Any sender is accepted, because the two destroy notifications carry none and a filter on
        // the container would miss them.
        tokens.push_back(center.addObserver(name, platform::NotificationCenter::kAnySender,
                                            [&](platform::Notification const& n) {
                                                std::string entry(n.name());
                                                entry += n.sender() == sender    ? " container"
                                                         : n.sender() == nullptr ? " none"
                                                                                 : " other";
                                                // The observer notes at the moment of each
                                                // notification whether the engine still exists,
                                                // which places its release between the last two.
                                                entry += engine.expired() ? " released" : " alive";
                                                seen.push_back(entry);
                                            }));
    }
    LogCapture log;
    // The prefix is built from the container's address, so it has to be made before the reset.
    std::string const prefix = metalPrefixOf(container.get());
    container.reset();
    for (auto token : tokens) {
        // The observers refer to locals of this test, so they are removed before those go out of
        // scope.
        center.removeObserver(token);
    }
    EXPECT_EQ(seen, (Names{"Z4rEngineRenderingStopped container alive", "Z4rEngineWillStop container alive",
                           "Z4rEngineDidStop container alive", "Z4rEngineWillDestroy none alive",
                           "Z4rEngineDidDestroy none released"}));
    EXPECT_TRUE(log.contains(prefix + "dealloc"));
}

TEST_F(MTLMapContainerTest, TheMaskIsRenewedByLayoutsAndStaysWhileNoFrameIsDrawn) {
    auto container = make();
    EXPECT_TRUE(container->isMasked());
    // The container counts as masked from its creation, but the mask layer itself is made by a
    // layout.
    EXPECT_FALSE(container->maskLayer().has_value()) << "no mask before the first layout";
    container->layoutSubviews();
    ASSERT_TRUE(container->maskLayer().has_value());
    MTLMapContainer::MaskLayer const expected{
        {{0.0, 0.0}, {kWidth, kHeight}}, {0.949, 1.0, 0.968, 1.0}, {0.949, 1.0, 0.968, 1.0}, 1.0};
    EXPECT_EQ(*container->maskLayer(), expected);
    relayout(*container, 30.0, 20.0);
    // The path is rebuilt from the current bounds, so it follows the smaller frame.
    EXPECT_EQ(container->maskLayer()->path, (platform::Rect{{0.0, 0.0}, {30.0, 20.0}}));

    // No view is built: the frames draw nothing and raise no post-render event.
    container->startEngine();
    container->startRendering();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tick(*container));
    }
    // The mask waits for drawn frames, not for ticks: five ticks without a view leave the count at
    // 0 and the mask in place.
    EXPECT_EQ(container->renderCount(), 0u);
    EXPECT_TRUE(container->isMasked());
    EXPECT_TRUE(container->maskLayer().has_value());
}

// With a frame rate range the minimum is 30 whatever rate is preferred; without one it equals the
// preferred rate. So a preferred 120 gives 30 to 120 in the first case and exactly 120 in the
// second.
TEST_F(MTLMapContainerTest, TheFrameTimerTakesThePreferredRateAndTheRangeWhereThePlatformHasIt) {
    struct Case {
        bool frameRateRange;
        int setRate;  // 0: left at the default
        int preferred;
        int minimum;
    };
    for (Case const c : {Case{true, 0, 60, 30}, Case{true, 120, 120, 30}, Case{false, 0, 60, 60},
                         Case{false, 120, 120, 120}}) {
        SCOPED_TRACE(std::to_string(c.setRate) + (c.frameRateRange ? " with range" : " without range"));
        platform::PlatformCaps caps;
        caps.frameRateRange = c.frameRateRange;
        // The capabilities are in place before the container makes its timer.
        platform::PlatformCaps::setCurrent(caps);
        auto container = rendering();
        EXPECT_EQ(container->preferredFramesPerSecond(), 60);
        if (c.setRate != 0) {
            container->setPreferredFPS(c.setRate);
            EXPECT_EQ(lastTimer->preferredFps(), 60) << "a running timer keeps its rate";
            // A new rate is picked up when rendering starts, so it takes a stop and a start to
            // reach the timer.
            container->stopRendering();
            container->startRendering();
        }
        ASSERT_NE(lastTimer, nullptr);
        EXPECT_EQ(lastTimer->preferredFps(), c.preferred);
        EXPECT_EQ(lastTimer->minFps(), c.minimum);
    }
}

TEST_F(MTLMapContainerTest, AnInactiveApplicationSkipsTheFrameWithAWarningAndTheTimerGoesOn) {
    auto container = rendering();
    int updates = 0;
    auto const listener = countUpdates(*container, updates);
    for (ApplicationState state : {ApplicationState::Background, ApplicationState::Inactive}) {
        HostApplication::setState(state);
        // Each state gets its own capture, so the warning of the first cannot satisfy the check of
        // the second.
        LogCapture log;
        ASSERT_TRUE(tick(*container));
        EXPECT_EQ(updates, 0);
        bool found = false;
        for (auto const& line : log.lines()) {
            // The text is searched for the prefix and message together, and the tag is checked on
            // the line that matches.
            if (line.text.find(metalPrefixOf(container.get()) +
                               "Skip rendering because the application is not in active state.") !=
                std::string::npos) {
                found = true;
                EXPECT_EQ(line.tag, "Z4rCore");
            }
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(container->isAnimating());
    }
    HostApplication::setState(ApplicationState::Active);
    ASSERT_TRUE(tick(*container));
    // Of the three ticks just the active one reached the engine, so the count is exactly 1 and no
    // skipped frame was made up for.
    EXPECT_EQ(updates, 1);
}

TEST_F(MTLMapContainerTest, DirectTouchesAndRecognizersOwnTheStreamInTurn) {
    using platform::RecognizerKind;
    using platform::RecognizerState;
    using platform::TouchPhase;
    auto container = rendering();
    ASSERT_NE(plainView(*container), nullptr);
    auto probe = std::make_shared<ProbeUi>();
    container->getEngine()->getTouchEventReceiver()->addListeningUi("plain", probe);
    auto delegate = std::make_shared<RecordingDelegate>();
    container->setDelegate(delegate);

    // The ownership table of direct touches.
    struct Step {
        TouchPhase phase;
        Owner after;
    };
    // Began takes the stream, Ended and Cancelled give it back. The Moved that follows the Ended
    // does not take it: without a Began the owner stays Nobody.
    for (Step const s : {Step{TouchPhase::Began, Owner::Direct}, Step{TouchPhase::Moved, Owner::Direct},
                         Step{TouchPhase::Ended, Owner::Nobody}, Step{TouchPhase::Moved, Owner::Nobody},
                         Step{TouchPhase::Began, Owner::Direct}, Step{TouchPhase::Cancelled, Owner::Nobody}}) {
        container->touchEvent(fingerAt(s.phase, 10, 10));
        EXPECT_EQ(container->touchOwner(), s.after) << static_cast<int>(s.phase);
    }
    ASSERT_TRUE(tick(*container));
    // The delegate hears all six, including the Moved that came while nobody owned the stream.
    EXPECT_EQ(delegate->calls, (Names{"began", "moved", "ended", "moved", "began", "cancelled"}));
    EXPECT_FALSE(probe->seen.empty()) << "the touches reached the engine";

    // While direct touches own the stream, recogniser events are ignored.
    container->touchEvent(fingerAt(TouchPhase::Began, 10, 10, 2));
    // Touches wait for the tick, so this clears what earlier ones left while finger 2's Began is
    // still queued; it is counted below.
    probe->seen.clear();
    container->recognizerEvent(gesture(RecognizerKind::Pan, RecognizerState::Began));
    EXPECT_EQ(container->touchOwner(), Owner::Direct);
    container->touchEvent(fingerAt(TouchPhase::Ended, 10, 10, 2));
    ASSERT_TRUE(tick(*container));
    // Two events are the finger's Began and Ended; had the pan's Began got through, there would be
    // three.
    ASSERT_EQ(probe->seen.size(), 2u) << "the finger only";
    EXPECT_EQ(probe->seen[1].phase, app::input::touch::TouchEventPhase::Ended);

    // While a recogniser owns it, direct touches reach neither engine nor delegate.
    delegate->calls.clear();
    probe->seen.clear();
    // The finger above has ended and the stream is free again, so this time the same pan event
    // takes it.
    container->recognizerEvent(gesture(RecognizerKind::Pan, RecognizerState::Began));
    EXPECT_EQ(container->touchOwner(), Owner::Recognizer);
    // The finger comes in the middle of the pan: it must neither change the owner nor show up in
    // the three events below.
    container->touchEvent(fingerAt(TouchPhase::Began, 10, 10, 3));
    container->recognizerEvent(gesture(RecognizerKind::Pan, RecognizerState::Changed));
    EXPECT_EQ(container->touchOwner(), Owner::Recognizer);
    container->recognizerEvent(gesture(RecognizerKind::Pan, RecognizerState::Cancelled));
    EXPECT_EQ(container->touchOwner(), Owner::Nobody);
    ASSERT_TRUE(tick(*container));
    EXPECT_TRUE(delegate->calls.empty());
    ASSERT_EQ(probe->seen.size(), 3u) << "the pan's began, moved and ended; no finger";
    EXPECT_EQ(probe->seen[2].phase, app::input::touch::TouchEventPhase::Ended) << "a cancelled pan ends";
}

TEST_F(MTLMapContainerTest, PanPointsStartAtTheCentreAndEndOneFrameOfVelocityFurther) {
    platform::Screen::setMain({2.0, 60, 0.0});
    // At scale 2 these 32 by 24 points are 64 by 48 pixels, the size of the plain view.
    auto container = rendering(32.0, 24.0);
    ASSERT_NE(plainView(*container), nullptr);
    auto probe = std::make_shared<ProbeUi>();
    container->getEngine()->getTouchEventReceiver()->addListeningUi("plain", probe);

    auto began = gesture(platform::RecognizerKind::Pan, platform::RecognizerState::Began);
    began.translation = {2.0, 1.0};
    auto ended = gesture(platform::RecognizerKind::Pan, platform::RecognizerState::Ended);
    ended.translation = {5.0, 4.0};
    // The end point is moved on by 0.016 seconds of velocity: 250 gives 4 points and -125 gives
    // -2.
    ended.velocity = {250.0, -125.0};
    container->recognizerEvent(began);
    container->recognizerEvent(ended);
    ASSERT_TRUE(tick(*container));
    // Both gesture events were queued before a single tick, and both arrive, in order.
    ASSERT_EQ(probe->seen.size(), 2u);
    // Points: (16 + 2, 12 + 1) and (16 + 5 + 4, 12 + 4 - 2), in pixels at scale 2.
    EXPECT_FLOAT_EQ(probe->seen[0].points.at(0).second.x, 36.0f);
    EXPECT_FLOAT_EQ(probe->seen[0].points.at(0).second.y, 26.0f);
    EXPECT_FLOAT_EQ(probe->seen[1].points.at(0).second.x, 50.0f);
    EXPECT_FLOAT_EQ(probe->seen[1].points.at(0).second.y, 28.0f);
}

// Pinch and rotation points are taken to pixels with the screen scale: the
// gesture reaches the view under the scaled point.
TEST_F(MTLMapContainerTest, PinchAndRotationLandOnTheViewUnderTheScaledPoint) {
    using app::input::touch::GestureType;
    struct Case {
        platform::RecognizerKind kind;
        GestureType gesture;
        double scale;
        char const* view;
    };
    // The point is 25 across in each case. At scale 1 it is pixel 25, in the left view; at scale 2
    // it is pixel 50, in the right one. An unscaled point would start the gesture on the left both
    // times.
    for (Case const c : {Case{platform::RecognizerKind::Pinch, GestureType::Zoom, 1.0, "left"},
                         Case{platform::RecognizerKind::Pinch, GestureType::Zoom, 2.0, "right"},
                         Case{platform::RecognizerKind::Rotation, GestureType::Rotate, 1.0, "left"},
                         Case{platform::RecognizerKind::Rotation, GestureType::Rotate, 2.0, "right"}}) {
        SCOPED_TRACE(std::string(c.view) + " at scale " + std::to_string(c.scale));
        platform::Screen::setMain({c.scale, 60, 0.0});
        auto container = rendering();
        auto const engine = container->getEngine();
        auto const option = content::MakePerformanceContentManagerOption(2);
        // Pixels 0 to 39 are the left view, 40 to 79 the right one; the point
        // is 25 points across.
        auto left = engine->createRenderView("left", {0, 0, 40, 48}, option);
        auto right = engine->createRenderView("right", {40, 0, 40, 48}, option);
        ASSERT_TRUE(left && right);
        auto event = gesture(c.kind, platform::RecognizerState::Began);
        event.location = {25.0, 10.0};
        container->recognizerEvent(event);
        // Whether a gesture has started is asked of the concrete manager class, hence the cast; a
        // failed cast gives null and is caught by the assertion below.
        auto const managerOf = [&](view::IRenderView* view) {
            return std::dynamic_pointer_cast<app::input::touch::TouchEventManager>(engine->getTouchEventManager(view));
        };
        auto const leftManager = managerOf(left.get());
        auto const rightManager = managerOf(right.get());
        ASSERT_TRUE(leftManager && rightManager);
        bool const onRight = std::string(c.view) == "right";
        // Both views are checked, so a gesture that started on both, or on neither, fails as well.
        // No tick is needed for it.
        EXPECT_EQ(rightManager->isStarted(c.gesture), onRight);
        EXPECT_EQ(leftManager->isStarted(c.gesture), !onRight);
    }
}

TEST_F(MTLMapContainerTest, WithoutIndirectInputThereAreNoRecognizers) {
    platform::PlatformCaps caps;
    // Set before the container is made, as that is when it decides whether to have recognisers.
    caps.indirectRecognizers = false;
    platform::PlatformCaps::setCurrent(caps);
    auto container = rendering();
    EXPECT_FALSE(container->hasRecognizers());
    ASSERT_NE(plainView(*container), nullptr);
    auto probe = std::make_shared<ProbeUi>();
    container->getEngine()->getTouchEventReceiver()->addListeningUi("plain", probe);
    // The event is handed straight to the container, so this shows that it turns the event down
    // itself, besides having no recognisers to send one.
    container->recognizerEvent(gesture(platform::RecognizerKind::Pan, platform::RecognizerState::Began));
    EXPECT_EQ(container->touchOwner(), Owner::Nobody);
    ASSERT_TRUE(tick(*container));
    EXPECT_TRUE(probe->seen.empty());
}

TEST_F(MTLMapContainerTest, TheDelegateHearsTouchesTheEngineCannotTakeYet) {
    auto container = make();
    auto delegate = std::make_shared<RecordingDelegate>();
    container->setDelegate(delegate);
    // The engine is not started, so it cannot take this touch, but the delegate is told all the
    // same.
    container->touchEvent(fingerAt(platform::TouchPhase::Began, 1, 1));
    container->startEngine();
    container->touchEvent(fingerAt(platform::TouchPhase::Ended, 1, 1));
    EXPECT_EQ(delegate->calls, (Names{"began", "ended"}));
    // One that is gone is not told.
    delegate.reset();
    container->touchEvent(fingerAt(platform::TouchPhase::Began, 1, 1));
}

// The configured map view over TLS, on the container's own engine.
class MTLMapContainerMapTest : public MTLMapContainerTest {
protected:
    // Starts the container and builds the map view of the sample map.
    std::shared_ptr<view::IRenderView> makeMapView(MTLMapContainer& container, NginxServer& server,
                                                   std::string const& name = "map") {
        // The old service is destroyed before the new one is built. Assigning alone would build
        // the new one first, and two services of the same name would exist on the server for a
        // moment.
        service.reset();
        service = std::make_unique<SampleMapService>(server, "metal-container-map", false);
        // A second call waits for its own view, so the flag of the first must not carry over.
        viewBuilt = false;
        auto const engine = container.getEngine();
        auto view = engine->createRenderView(
            name, {0, 0, 320, 240}, content::MakePerformanceContentManagerOption(engine->getAppInfo().performanceLevel));
        if (!view) {
            return nullptr;
        }
        built = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const&) { viewBuilt = true; });
        // The listener is added before the view is made, so the event that reports it built cannot
        // be missed.
        view->addEventListener(3, built);
        engine->makeView(view, app::factory::CreateMapViewInfo(app::config::ViewInfoData{}, engine->getAppInfo()));
        return view;
    }
    // Ticks until `done`, within a bounded real time.
    bool ticksUntil(MTLMapContainer& container, std::function<bool()> const& done) {
        // The wait is bounded in real time, not in ticks, because the map's data comes from a
        // server and a tick takes no fixed time.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                return true;
            }
            // Drawing is asked for before each tick, so frames go on even when nothing in the view
            // has changed.
            container.getEngine()->needDrawing();
            if (!tick(container)) {
                return false;
            }
        }
        // One last look after the deadline counts a condition that the final tick has just met.
        return done();
    }

    // The service is kept in the fixture because the view goes on loading from it after
    // makeMapView returns.
    std::unique_ptr<SampleMapService> service;
    base::event::EventListenerPtr built;
    bool viewBuilt = false;
};

TEST_F(MTLMapContainerMapTest, DrawnFramesLiftTheMaskAfterTheThirdAndPresentTheClearColour) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    auto container = rendering(320.0, 240.0);
    // This layout makes the mask layer, so its absence at the end shows that it was removed.
    container->layoutSubviews();
    auto const view = makeMapView(*container, *server);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ticksUntil(*container, [&] { return viewBuilt; })) << "the map view was never built";

    LogCapture log;
    auto const& layer = *container->layer();
    std::uint64_t const presentedBefore = layer.presentedCount();
    // Every tick now draws: the count goes up by one each time.
    for (std::uint64_t drawn = container->renderCount() + 1; drawn <= 3; ++drawn) {
        EXPECT_TRUE(container->isMasked());
        container->getEngine()->needDrawing();
        ASSERT_TRUE(tick(*container));
        EXPECT_EQ(container->renderCount(), drawn);
    }
    EXPECT_FALSE(container->isMasked());
    EXPECT_FALSE(container->maskLayer().has_value());
    EXPECT_FALSE(container->hasPostRenderListener());
    EXPECT_EQ(log.count(metalPrefixOf(container.get()) + "remove mask"), 1u);

    // It never returns.
    container->getEngine()->needDrawing();
    ASSERT_TRUE(tick(*container));
    // Earlier layouts renewed the mask; once it has been lifted, a layout must not bring it back.
    relayout(*container, 320.0, 240.0);
    // The count stays at 3 although another frame was ticked, because the post-render listener
    // that counts was removed with the mask.
    EXPECT_EQ(container->renderCount(), 3u);
    EXPECT_FALSE(container->maskLayer().has_value());

    auto& engine = dynamic_cast<app::MTLAppEngine&>(*container->getEngine());
    // The engine has to finish its submitted work before the presented count and image are read.
    engine.waitForIdle();
    EXPECT_GT(layer.presentedCount(), presentedBefore);
    auto const image = layer.lastPresentedImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getWidth(), 320u);
    // The middle pixel of the 320 by 240 image, as red, green, blue and alpha.
    EXPECT_EQ(rgbaAt(*image, 160, 120), 0xF2EFE9FFu) << "the technique's clear colour";
    EXPECT_TRUE(layer.device()->validationErrors().empty());
}

TEST_F(MTLMapContainerMapTest, AnEngineStoppedBeforeTheMaskWentStillLiftsItAfterTheRestart) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    auto container = rendering(320.0, 240.0);
    container->layoutSubviews();
    auto const view = makeMapView(*container, *server);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ticksUntil(*container, [&] { return viewBuilt; })) << "the map view was never built";
    ASSERT_TRUE(ticksUntil(*container, [&] { return container->renderCount() >= 1; }));
    // With fewer than three frames counted the mask is still on, which is the state this test is
    // about.
    ASSERT_LT(container->renderCount(), 3u);

    // The engine's stop drops its listeners; the start adds the container's again.
    container->stopRendering();
    container->stopEngine();
    EXPECT_FALSE(container->hasPostRenderListener());
    container->startEngine();
    container->startRendering();
    EXPECT_TRUE(container->hasPostRenderListener());
    // The stop cleared the views: a new one is built.
    ASSERT_NE(makeMapView(*container, *server, "map-again"), nullptr);
    EXPECT_TRUE(ticksUntil(*container, [&] { return !container->isMasked(); })) << "the mask stayed";
    dynamic_cast<app::MTLAppEngine&>(*container->getEngine()).waitForIdle();
}

// The Metal branch of the outer container.
class QMViewContainerMetalTest : public MTLMapContainerTest {
protected:
    // The base set-up comes first; then the two process-wide switches select the Metal branch for
    // containers made after them.
    void SetUp() override {
        MTLMapContainerTest::SetUp();
        QMViewContainer::setUseGL(false);
        platform::metal::setRecordingDeviceEnabled(true);
    }
    void TearDown() override {
        // An empty value takes the test's override away rather than forcing the device off.
        platform::metal::setRecordingDeviceEnabled(std::nullopt);
        QMViewContainer::setUseGL(false);
        MTLMapContainerTest::TearDown();
    }
};

TEST_F(QMViewContainerMetalTest, TheRecordingDeviceGivesTheMetalContainerUnlessGlIsAskedFor) {
    LogCapture log;
    QMViewContainer metal({{0.0, 0.0}, {kWidth, kHeight}});
    EXPECT_EQ(metal.renderMode(), QMViewContainer::kRenderModeMetal);
    auto const inner = std::dynamic_pointer_cast<MTLMapContainer>(metal.renderView());
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<app::MTLAppEngine>(metal.getEngine()), nullptr);
    EXPECT_FALSE(log.contains("using OpenGL ES"));
    // The outer container was given no path, so it has found the resource directory by itself.
    EXPECT_EQ(inner->resourcePath(), resources);

    // What the outer container is asked reaches the Metal one.
    metal.setPreferredFPS(120);
    EXPECT_EQ(inner->preferredFramesPerSecond(), 120);
    auto delegate = std::make_shared<RecordingDelegate>();
    metal.setDelegate(delegate);
    metal.startEngine();
    EXPECT_TRUE(metal.engineStarted());
    metal.startRendering();
    EXPECT_TRUE(metal.rendering());
    metal.touchEvent(fingerAt(platform::TouchPhase::Began, 1, 1));
    EXPECT_EQ(delegate->calls, (Names{"began"}));
    metal.setFrame({{5.0, 5.0}, {100.0, 80.0}});
    // The inner view lies in the outer one's own coordinates: it follows the size, but its origin
    // stays at 0, 0 while the outer moves to 5, 5.
    EXPECT_EQ(inner->frame(), (platform::Rect{{0.0, 0.0}, {100.0, 80.0}}));
    EXPECT_EQ(metal.getEngine()->getViewSize(), (app::IAppEngine::Size{100, 80}));
    metal.stopRendering();
    EXPECT_FALSE(metal.rendering());
    metal.stopEngine();
    EXPECT_FALSE(metal.engineStarted());

    // The switch affects containers made from now on; the Metal one above keeps its mode.
    QMViewContainer::setUseGL(true);
    QMViewContainer gl({{0.0, 0.0}, {kWidth, kHeight}});
    EXPECT_EQ(gl.renderMode(), QMViewContainer::kRenderModeGL);
    EXPECT_EQ(std::dynamic_pointer_cast<MTLMapContainer>(gl.renderView()), nullptr);
}

}  // namespace
}  // namespace varmo::test::container
