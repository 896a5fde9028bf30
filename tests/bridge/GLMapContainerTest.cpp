// The OpenGL ES container on headless EGL surfaces with the real engine:
// lifecycle notifications, drawing read back from the presented frame,
// layout and resize, frame timers on the fake clock, several containers in
// one share group, touches, and what happens without context, storage or
// engine.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DataPaths.h"
#include "bridge/ContainerTestSupport.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "support/TouchProbe.h"
#include "varmo/api/QMException.h"
#include "varmo/app/AppInfo.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/base/time/Clock.h"
#include "varmo/base/toolkit/HeapTuning.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/image/Color.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/platform/PlatformCaps.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/platform/egl/HeadlessGlSurface.h"

namespace varmo::test::container {
namespace {

using namespace std::chrono_literals;
using bridge::GLMapContainer;
using platform::ApplicationState;
using platform::HostApplication;
using Names = std::vector<std::string>;

constexpr double kWidth = 64.0;
constexpr double kHeight = 48.0;
image::Color const kGreen(0.0f, 1.0f, 0.0f, 1.0f);
image::Color const kBlue(0.0f, 0.0f, 1.0f, 1.0f);
constexpr std::uint32_t kGreenRgba = 0x00FF00FFu;
constexpr std::uint32_t kBlueRgba = 0x0000FFFFu;

std::shared_ptr<platform::GlSurface> headless(platform::GlSurface::PixelSize const& size) {
    return GLMapContainer::headlessSurfaces()(size);
}

std::string prefixOf(GLMapContainer const* container) {
    char text[40];
    std::snprintf(text, sizeof text, "[MapContainer(%x)] ",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(container)));
    return text;
}

platform::TouchEvent touchAt(platform::TouchPhase phase, double x, double y, std::uint64_t id = 1) {
    platform::HostTouch touch;
    touch.id = id;
    touch.phase = phase;
    touch.position = {x, y};
    return {phase, {touch}, {touch}};
}

platform::RecognizerEvent pan(platform::RecognizerState state, double dx = 0.0, double dy = 0.0) {
    platform::RecognizerEvent event;
    event.kind = platform::RecognizerKind::Pan;
    event.state = state;
    event.translation = {dx, dy};
    return event;
}

class GLMapContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::PlatformCaps::setCurrent({});
        VARMO_REQUIRE_CONTAINER_HOST();
        services = std::make_unique<ScopedContainerServices>(headless);
    }
    void TearDown() override {
        services.reset();
        HostApplication::setState(ApplicationState::Active);
        platform::Screen::setMain({});
        platform::PlatformCaps::setCurrent({});
    }

    std::shared_ptr<GLMapContainer> make(double width = kWidth, double height = kHeight) {
        return GLMapContainer::create({{0.0, 0.0}, {width, height}}, resources, false);
    }
    // Started and rendering, its surface reading back what it presents.
    std::shared_ptr<GLMapContainer> rendering(double width = kWidth, double height = kHeight) {
        auto container = make(width, height);
        container->startEngine();
        container->startRendering();
        services->lastSurface->setReadBack(true);
        return container;
    }
    void relayout(GLMapContainer& container, double width, double height) {
        container.setFrame({{0.0, 0.0}, {width, height}});
        container.layoutSubviews();
    }

    std::string const resources = std::string(VARMO_TEST_BUILD_DIR) + "/share/varmo";
    std::unique_ptr<ScopedContainerServices> services;
};

TEST_F(GLMapContainerTest, LifecyclePostsItsNotificationsWithTheContainerAsSender) {
    auto container = make();
    NotificationRecord record(container->notificationObject());
    EXPECT_TRUE(container->glContextOK());
    EXPECT_TRUE(container->bufferCreated());
    ASSERT_NE(container->getEngine(), nullptr);
    // The engine draws into the container's own framebuffer.
    EXPECT_NE(container->mainFrameBufferObject(), 0u);
    EXPECT_EQ(container->getEngine()->getAppInfo().graphicsDeviceInfo.defaultFramebuffer,
              container->mainFrameBufferObject());

    container->startRendering();
    container->stopRendering();
    EXPECT_TRUE(record.take().empty()) << "nothing to render before the engine runs";

    container->startEngine();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineStopDrawingOthers", "Z4rEngineStarted"}));
    EXPECT_TRUE(container->isActive());
    EXPECT_FALSE(container->isAnimating());
    container->startEngine();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineStopDrawingOthers"})) << "posted even when it then does nothing";

    container->startRendering();
    EXPECT_EQ(record.take(),
              (Names{"Z4rEngineStopDrawingOthers", "Z4rEngineCreateConfigs", "Z4rEngineRenderingStarted"}));
    EXPECT_TRUE(container->isAnimating());
    container->stopRendering();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineRenderingStopped"}));
    container->stopRendering();
    EXPECT_TRUE(record.take().empty());

    container->startRendering();
    record.take();
    container->stopEngine();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineWillStop", "Z4rEngineDidStop"}));
    EXPECT_FALSE(container->isActive());
    // The frame timer keeps ticking; its frames find nothing to draw.
    EXPECT_TRUE(container->isAnimating());
    EXPECT_TRUE(tick(*container));
    EXPECT_EQ(services->lastSurface->presents, 0);

    container.reset();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineDidDestroy"})) << "no will-destroy for a stopped engine";

    auto active = make();
    NotificationRecord activeRecord(active->notificationObject());
    active->startEngine();
    active->startRendering();
    activeRecord.take();
    active.reset();
    EXPECT_EQ(activeRecord.take(), (Names{"Z4rEngineWillDestroy", "Z4rEngineDidDestroy"}));
}

TEST_F(GLMapContainerTest, OneTickDrawsTheViewAndPresentsItsColour) {
    auto container = rendering();
    auto& surface = *services->lastSurface;
    ASSERT_TRUE(tick(*container));
    EXPECT_EQ(surface.presents, 0) << "an engine without views draws nothing and nothing is presented";
    EXPECT_FALSE(surface.lastPresentedFrame());

    ASSERT_NE(addClearingView(*container->getEngine(), "clear", {0, 0, 64, 48}, kGreen), nullptr);
    ASSERT_TRUE(tick(*container));
    EXPECT_EQ(surface.presents, 1);
    auto const frame = surface.lastPresentedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 64u);
    EXPECT_EQ(frame->getHeight(), 48u);
    EXPECT_EQ(rgbaAt(*frame, 0, 0), kGreenRgba);
    EXPECT_EQ(rgbaAt(*frame, 63, 47), kGreenRgba);
}

TEST_F(GLMapContainerTest, ResizeWhileRenderingMakesNewBuffersTheEngineDrawsInto) {
    auto container = rendering();
    auto view = addClearingView(*container->getEngine(), "clear", {0, 0, 64, 48}, kGreen);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(tick(*container));
    NotificationRecord record(container->notificationObject());

    relayout(*container, 100.0, 40.0);
    EXPECT_EQ(record.take(), (Names{"Z4rViewResized"}));
    EXPECT_EQ(container->bufferSize().width, 100);
    EXPECT_EQ(container->bufferSize().height, 40);
    EXPECT_EQ(container->getEngine()->getViewSize(), (app::IAppEngine::Size{100, 40}));
    relayout(*container, 100.0, 40.0);
    EXPECT_TRUE(record.take().empty()) << "the same size makes no new buffer";

    // The container rebound its own buffers meanwhile; the engine's next
    // frame still lands in the framebuffer that is presented.
    view->setViewport({0, 0, 100, 40});
    container->getEngine()->needDrawing();
    ASSERT_TRUE(tick(*container));
    auto const frame = services->lastSurface->lastPresentedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 100u);
    EXPECT_EQ(rgbaAt(*frame, 99, 39), kGreenRgba);
}

TEST_F(GLMapContainerTest, ALayoutWhileNotRenderingWaitsForTheNextStart) {
    auto container = make();
    container->startEngine();
    NotificationRecord record(container->notificationObject());
    relayout(*container, 80.0, 30.0);
    EXPECT_TRUE(record.take().empty());
    EXPECT_EQ(container->bufferSize().width, 64);
    EXPECT_EQ(container->getEngine()->getViewSize(), (app::IAppEngine::Size{64, 48}));

    container->startRendering();
    EXPECT_EQ(record.take(), (Names{"Z4rEngineStopDrawingOthers", "Z4rViewResized", "Z4rEngineCreateConfigs",
                                    "Z4rEngineRenderingStarted"}));
    EXPECT_EQ(container->bufferSize().width, 80);
    EXPECT_EQ(container->bufferSize().height, 30);
    EXPECT_EQ(container->getEngine()->getViewSize(), (app::IAppEngine::Size{80, 30}));
}

TEST_F(GLMapContainerTest, SmallFramesAndLayersAreRaisedToWhatTheEngineTakes) {
    platform::Screen::setMain({2.0, 60, 0.0});
    auto zero = GLMapContainer::create({{0.0, 0.0}, {0.0, 10.0}}, resources, false);
    EXPECT_EQ(zero->frame().size, (platform::Size{2.0, 10.0}));
    EXPECT_EQ(zero->layerSize().width, 4) << "2 points at scale 2";
    EXPECT_EQ(zero->layerSize().height, 20);
    zero.reset();

    platform::Screen::setMain({});
    auto container = rendering();
    struct Case {
        double width, height;
        app::IAppEngine::Size engine;
    };
    for (Case const& c : {Case{3.0, 100.0, {4, 100}}, Case{5.0, 2.0, {5, 4}}, Case{4.9, 4.0, {4, 4}}}) {
        relayout(*container, c.width, c.height);
        EXPECT_EQ(container->getEngine()->getViewSize(), c.engine) << c.width << " x " << c.height;
    }
}

TEST_F(GLMapContainerTest, FrameTimersFollowTheDisplayLinkCapabilityAndTheInterval) {
    struct ClockGuard {
        ClockGuard() { base::time::ManualClock::install(); }
        ~ClockGuard() { base::time::ManualClock::uninstall(); }
    } clock;
    platform::MainLoop loop;
    ScopedContainerServices timed(headless, GLMapContainer::frameTimersOn(loop));

    // A display link ticks at the preferred rate of the latest start.
    auto linked = make();
    linked->setPreferredFPS(120);
    linked->startEngine();
    linked->startRendering();
    auto* steady = dynamic_cast<platform::SteadyFrameTimer*>(linked->frameTimer());
    ASSERT_NE(steady, nullptr);
    EXPECT_EQ(steady->preferredFps(), 120);
    EXPECT_EQ(steady->minFps(), 120);
    linked.reset();
    EXPECT_FALSE(loop.nextDeadline()) << "the timer went with its container";

    platform::PlatformCaps caps;
    caps.displayLink = false;
    platform::PlatformCaps::setCurrent(caps);
    auto timed1 = make();
    timed1->startEngine();
    timed1->startRendering();
    ASSERT_NE(dynamic_cast<platform::FixedIntervalTimer*>(timed1->frameTimer()), nullptr);
    auto const start = base::time::ManualClock::now();
    ASSERT_TRUE(loop.nextDeadline());
    EXPECT_EQ(*loop.nextDeadline() - start, 16'666'666ns);

    timed1->setAnimationFrameInterval(0);
    EXPECT_EQ(timed1->animationFrameInterval(), 1);
    EXPECT_EQ(*loop.nextDeadline() - start, 16'666'666ns);

    timed1->setAnimationFrameInterval(2);
    EXPECT_EQ(timed1->animationFrameInterval(), 2);
    EXPECT_EQ(*loop.nextDeadline() - start, 33'333'333ns);
    base::time::ManualClock::set(start + 33'333'333ns);
    EXPECT_EQ(loop.runOnce(), 1u);
    // The engine had nothing to draw: the map rests until work arrives, and
    // ticks on at the interval from then.
    EXPECT_TRUE(timed1->resting());
    EXPECT_FALSE(loop.nextDeadline());
    timed1->getEngine()->needDrawing();
    EXPECT_EQ(loop.runOnce(), 1u);
    EXPECT_FALSE(timed1->resting());
    ASSERT_TRUE(loop.nextDeadline());
    EXPECT_EQ(*loop.nextDeadline() - start, 66'666'666ns);
}

TEST_F(GLMapContainerTest, StartRenderingOnAnInactiveContainerOnlyLiftsASafetyPause) {
    auto container = make();
    NotificationRecord record(container->notificationObject());
    container->safetyPause();
    EXPECT_TRUE(container->safetyPaused());
    container->startRendering();
    EXPECT_FALSE(container->safetyPaused());
    EXPECT_FALSE(container->isAnimating());
    EXPECT_TRUE(record.take().empty());
}

class RecordingDelegate : public bridge::MapContainerDelegate {
public:
    void touchesBegan(std::vector<platform::HostTouch> const& t) override { add("began", t); }
    void touchesMoved(std::vector<platform::HostTouch> const& t) override { add("moved", t); }
    void touchesEnded(std::vector<platform::HostTouch> const& t) override { add("ended", t); }
    std::vector<std::string> calls;

private:
    void add(char const* what, std::vector<platform::HostTouch> const& touches) {
        calls.push_back(std::string(what) + " " + std::to_string(touches.size()));
    }
};

TEST_F(GLMapContainerTest, TouchesWhileTheContainerCannotDrawAreIgnoredButTheDelegateIsTold) {
    auto container = make();
    auto delegate = std::make_shared<RecordingDelegate>();
    container->setDelegate(delegate);
    LogCapture log;

    container->startEngine();
    container->touchEvent(touchAt(platform::TouchPhase::Began, 10, 10));
    EXPECT_EQ(log.count("Touch event ignored"), 1u) << "started, not rendering";

    container->startRendering();
    container->touchEvent(touchAt(platform::TouchPhase::Moved, 11, 10));
    EXPECT_EQ(log.count("Touch event ignored"), 1u);

    container->safetyPause();
    container->touchEvent(touchAt(platform::TouchPhase::Ended, 11, 10));
    EXPECT_EQ(log.count("Touch event ignored"), 2u) << "safety-paused";
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"began 1", "moved 1", "ended 1"}));
    for (auto const& line : log.lines()) {
        if (line.text == "Touch event ignored") {
            EXPECT_EQ(line.tag, "VAVEV");
        }
    }

    // A delegate without the method, and one that is gone, are not told.
    container->safetyResume();
    container->touchEvent(touchAt(platform::TouchPhase::Cancelled, 11, 10));
    delegate.reset();
    container->touchEvent(touchAt(platform::TouchPhase::Began, 10, 10, 2));
}

TEST_F(GLMapContainerTest, TouchesAndPansReachTheEngineButACancelledPanSendsNothing) {
    auto container = rendering();
    auto view = addClearingView(*container->getEngine(), "clear", {0, 0, 64, 48}, kGreen);
    ASSERT_NE(view, nullptr);
    auto* receiver = container->getEngine()->getTouchEventReceiver();
    ASSERT_NE(receiver, nullptr);
    auto probe = std::make_shared<ProbeUi>();
    receiver->addListeningUi("clear", probe);

    container->touchEvent(touchAt(platform::TouchPhase::Began, 10, 10));
    container->touchEvent(touchAt(platform::TouchPhase::Ended, 10, 10));
    tick(*container);
    ASSERT_EQ(probe->seen.size(), 2u) << "the finger's began and ended";
    EXPECT_EQ(probe->seen[0].phase, app::input::touch::TouchEventPhase::Began);
    probe->seen.clear();

    container->recognizerEvent(pan(platform::RecognizerState::Began));
    tick(*container);
    ASSERT_EQ(probe->seen.size(), 1u);
    EXPECT_EQ(probe->seen[0].phase, app::input::touch::TouchEventPhase::Began);
    ASSERT_EQ(probe->seen[0].points.size(), 1u);
    // The pan's point starts at the view's centre.
    EXPECT_FLOAT_EQ(probe->seen[0].points[0].second.x, 32.0f);
    EXPECT_FLOAT_EQ(probe->seen[0].points[0].second.y, 24.0f);

    container->recognizerEvent(pan(platform::RecognizerState::Cancelled, 5, 5));
    tick(*container);
    EXPECT_EQ(probe->seen.size(), 1u) << "a cancelled pan is dropped";
    container->recognizerEvent(pan(platform::RecognizerState::Ended, 5, 5));
    tick(*container);
    ASSERT_EQ(probe->seen.size(), 2u);
    EXPECT_EQ(probe->seen[1].phase, app::input::touch::TouchEventPhase::Ended);
}

TEST_F(GLMapContainerTest, WithoutIndirectRecognizersAPanReachesNothing) {
    platform::PlatformCaps caps;
    caps.indirectRecognizers = false;
    platform::PlatformCaps::setCurrent(caps);
    auto container = rendering();
    ASSERT_NE(addClearingView(*container->getEngine(), "clear", {0, 0, 64, 48}, kGreen), nullptr);
    auto probe = std::make_shared<ProbeUi>();
    container->getEngine()->getTouchEventReceiver()->addListeningUi("clear", probe);
    container->recognizerEvent(pan(platform::RecognizerState::Began));
    container->touchEvent(touchAt(platform::TouchPhase::Began, 10, 10));
    tick(*container);
    ASSERT_EQ(probe->seen.size(), 1u) << "the finger only";
}

TEST_F(GLMapContainerTest, AnApplicationThatIsNotActiveSkipsItsFramesWithAWarning) {
    for (ApplicationState const state : {ApplicationState::Inactive, ApplicationState::Background}) {
        SCOPED_TRACE(static_cast<int>(state));
        auto container = rendering();
        ASSERT_NE(addClearingView(*container->getEngine(), "clear", {0, 0, 64, 48}, kGreen), nullptr);
        LogCapture log;
        HostApplication::setState(state);
        ASSERT_TRUE(tick(*container));
        EXPECT_TRUE(log.contains(prefixOf(container.get()) +
                                 "Skip rendering because the application is not in active state."));
        EXPECT_EQ(services->lastSurface->presents, 0);

        HostApplication::setState(ApplicationState::Active);
        ASSERT_TRUE(tick(*container));
        EXPECT_EQ(services->lastSurface->presents, 1) << "the frame asked for before is drawn now";
    }
}

TEST_F(GLMapContainerTest, AResizeLeavesTheBindingsTheEngineMadeAsItFoundThem) {
    auto container = rendering();
    ASSERT_NE(addClearingView(*container->getEngine(), "clear", {0, 0, 64, 48}, kGreen), nullptr);
    ASSERT_TRUE(tick(*container));
    // What the engine's rendering context bound last, and remembers.
    GLuint engineBuffer = 0;
    glGenRenderbuffers(1, &engineBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, engineBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto bound = [](GLenum which) {
        GLint name = 0;
        glGetIntegerv(which, &name);
        return static_cast<GLuint>(name);
    };
    relayout(*container, 100.0, 50.0);
    ASSERT_EQ(container->bufferSize().width, 100) << "new buffers were made";
    EXPECT_EQ(bound(GL_RENDERBUFFER_BINDING), engineBuffer);
    EXPECT_EQ(bound(GL_FRAMEBUFFER_BINDING), 0u);
    glDeleteRenderbuffers(1, &engineBuffer);
}

TEST_F(GLMapContainerTest, OnlyOneContainerDrawsAndTheyShareTheirObjects) {
    auto first = rendering();
    auto firstSurface = services->lastSurface;
    ASSERT_NE(addClearingView(*first->getEngine(), "first", {0, 0, 64, 48}, kGreen), nullptr);

    auto second = make();
    auto secondSurface = services->lastSurface;
    secondSurface->setReadBack(true);
    second->startEngine();
    EXPECT_TRUE(first->safetyPaused()) << "starting the second pauses the first";
    ASSERT_TRUE(tick(*first));
    EXPECT_EQ(firstSurface->presents, 0) << "a safety-paused container skips its frames";

    second->startRendering();
    ASSERT_NE(addClearingView(*second->getEngine(), "second", {0, 0, 64, 48}, kBlue), nullptr);
    ASSERT_TRUE(tick(*second));
    ASSERT_TRUE(secondSurface->lastPresentedFrame());
    EXPECT_EQ(rgbaAt(*secondSurface->lastPresentedFrame(), 32, 24), kBlueRgba);

    first->stopRendering();
    first->startRendering();
    EXPECT_FALSE(first->safetyPaused());
    EXPECT_TRUE(second->safetyPaused()) << "resuming the first pauses the second";
    ASSERT_TRUE(tick(*first));
    ASSERT_TRUE(firstSurface->lastPresentedFrame());
    EXPECT_EQ(rgbaAt(*firstSurface->lastPresentedFrame(), 32, 24), kGreenRgba);

    // One share group: a texture made in one context is one in the other.
    ASSERT_TRUE(firstSurface->makeCurrent());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    unsigned char const pixel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
    ASSERT_TRUE(secondSurface->makeCurrent());
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    glDeleteTextures(1, &texture);
}

TEST_F(GLMapContainerTest, WithoutAUsableContextNothingIsMadeAndNothingStarts) {
    struct Case {
        char const* name;
        ScopedContainerServices::MakeReal make;
        bool refuseCurrent;
    };
    Case const cases[] = {
        {"no surface", [](platform::GlSurface::PixelSize const&) { return std::shared_ptr<platform::GlSurface>(); },
         false},
        {"no display",
         [](platform::GlSurface::PixelSize const&) -> std::shared_ptr<platform::GlSurface> {
             throw platform::egl::EglUnavailableError("the display went away");
         },
         false},
        {"context never current", headless, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedContainerServices failing(c.make);
        failing.refuseCurrent = c.refuseCurrent;
        auto container = make();
        EXPECT_FALSE(container->glContextOK());
        EXPECT_EQ(container->getEngine(), nullptr);
        NotificationRecord record(container->notificationObject());
        EXPECT_NO_THROW(container->startEngine());
        container->startRendering();
        relayout(*container, 10, 10);
        EXPECT_FALSE(container->isActive());
        EXPECT_FALSE(container->isAnimating());
        EXPECT_EQ(record.take(), (Names{"Z4rEngineStopDrawingOthers"}));
        container.reset();
        EXPECT_EQ(record.take(), (Names{"Z4rEngineDidDestroy"}));
    }
}

TEST_F(GLMapContainerTest, AStartThatCannotGetItsBufferOrContextThrowsAndStaysInactive) {
    struct Case {
        char const* name;
        bool refuseStorage;
        bool refuseCurrentAfterCreation;
        char const* reason;
    };
    for (Case const& c : {Case{"no complete buffer", true, false, "Failed to create RenderBuffer"},
                          Case{"context lost", false, true, "Failed to create GLContext"}}) {
        SCOPED_TRACE(c.name);
        services->refuseStorage = c.refuseStorage;
        auto container = make();
        ASSERT_TRUE(container->getEngine());
        EXPECT_EQ(container->bufferCreated(), !c.refuseStorage);
        services->lastSurface->refuseCurrent = c.refuseCurrentAfterCreation;
        try {
            container->startEngine();
            ADD_FAILURE() << "no exception";
        } catch (sdk::QMInitializeException const& error) {
            EXPECT_EQ(error.name(), "QMInitializeException");
            EXPECT_EQ(error.reason().rfind(c.reason, 0), 0u) << error.reason();
        }
        EXPECT_FALSE(container->isActive());
        services->lastSurface->refuseCurrent = false;
        services->refuseStorage = false;
    }
}

TEST_F(GLMapContainerTest, AnEmptyLayoutLeavesNoBufferUntilTheNextRealSize) {
    auto container = rendering();
    auto view = addClearingView(*container->getEngine(), "clear", {0, 0, 64, 48}, kGreen);
    ASSERT_NE(view, nullptr);
    LogCapture log;
    relayout(*container, 0.0, 0.0);
    EXPECT_FALSE(container->bufferCreated());
    EXPECT_EQ(container->bufferFailure(), "the layer would be 0 x 0 pixels");
    EXPECT_EQ(container->getEngine()->getViewSize(), (app::IAppEngine::Size{4, 4}));
    std::string const prefix = prefixOf(container.get());

    // Tried again every frame, told once.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tick(*container));
    }
    EXPECT_EQ(log.count(prefix + "RenderBuffer not created: the layer would be 0 x 0 pixels"), 1u);
    EXPECT_EQ(services->lastSurface->presents, 0);

    relayout(*container, 64.0, 48.0);
    EXPECT_TRUE(container->bufferCreated());
    container->getEngine()->needDrawing();
    ASSERT_TRUE(tick(*container));
    ASSERT_TRUE(services->lastSurface->lastPresentedFrame());
    EXPECT_EQ(rgbaAt(*services->lastSurface->lastPresentedFrame(), 32, 24), kGreenRgba);
}

TEST_F(GLMapContainerTest, ALayoutWhoseContextIsGoneIsLoggedNotThrown) {
    auto container = rendering();
    LogCapture log;
    services->lastSurface->refuseCurrent = true;
    EXPECT_NO_THROW(relayout(*container, 100.0, 40.0));
    EXPECT_FALSE(container->resizeFromLayer());
    EXPECT_TRUE(log.contains(prefixOf(container.get()) + "resize skipped"));
    ASSERT_TRUE(tick(*container));
    EXPECT_TRUE(log.contains(prefixOf(container.get()) + "Set glContext failed!!"));

    services->lastSurface->refuseCurrent = false;
    relayout(*container, 100.0, 40.0);
    EXPECT_EQ(container->bufferSize().width, 100);
}

TEST_F(GLMapContainerTest, CreationLogsUnderTheShortAddressAndWritesNothingToStandardOutput) {
    LogCapture log;
    StdoutCapture out;
    auto container = make();
    EXPECT_EQ(out.stop(), "");
    EXPECT_TRUE(log.contains(prefixOf(container.get()) + "initializeView"));
    EXPECT_TRUE(log.contains(prefixOf(container.get()) + "free disk space "));
    // The host's allocator is its own unless it asks otherwise.
    EXPECT_FALSE(container->getEngine()->getAppInfo().keepFreedHeapMemory);
    EXPECT_EQ(container->preferredFramesPerSecond(), 60);
    EXPECT_EQ(container->resourcePath(), resources);
    EXPECT_EQ(container->getEngine()->getAppInfo().paths.assetPath, resources + "/assets/");
}

// Under the host's ask to keep freed heap memory for the next tile, a
// worker's arena keeps the most it ever held, and the hand-back at rest does
// not reach its top. A stopped map builds no tile: what is freed after it
// stopped goes back, or a map started again in the same process takes new
// memory beside what the last one left.
TEST_F(GLMapContainerTest, WhatIsFreedAfterTheMapStoppedGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps its own settings";
#endif
    bridge::QMViewContainer::setKeepsFreedHeapMemory(true);
    struct Restore {
        ~Restore() { bridge::QMViewContainer::setKeepsFreedHeapMemory(false); }
    } const restore;
    auto container = rendering();
    ASSERT_TRUE(container->getEngine()->getAppInfo().keepFreedHeapMemory);
    ASSERT_TRUE(tick(*container));
    // A tile's buffer, made on a worker as content workers make them.
    constexpr std::size_t kBlock = 8u << 20;
    char* block = nullptr;
    std::thread([&block] {
        block = static_cast<char*>(std::malloc(kBlock));
        if (block != nullptr) {
            std::memset(block, 1, kBlock);
        }
    }).join();
    ASSERT_NE(block, nullptr);
    container->stopEngine();

    // The block's inner pages; past the free only whether they are there.
    auto const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    char* const first = block + (page - reinterpret_cast<std::uintptr_t>(block) % page) + page;
    std::size_t const pages = kBlock / page - 3;
    auto const resident = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(mincore(first, pages * page, in.data()), 0);
        return std::count_if(in.begin(), in.end(), [](unsigned char state) { return (state & 1) != 0; });
    };
    ASSERT_EQ(resident(), static_cast<std::ptrdiff_t>(pages));
    std::free(block);
    base::toolkit::HandBackFreedHeapMemory();
    EXPECT_LT(resident(), static_cast<std::ptrdiff_t>(pages / 10))
        << "the stopped map's worker arena kept it";
}

}  // namespace
}  // namespace varmo::test::container
