// The outer container: the back-end choice, the values it reads from the
// host at creation, the frame it keeps on its inner container and the
// requests it passes on.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <memory>
#include <vector>

#include "DataPaths.h"
#include "bridge/ContainerTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/api/view/PublicApiResources.h"
#include "varmo/app/AppInfo.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/common/Log.h"
#include "varmo/image/Color.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::test::container {
namespace {

using bridge::GLMapContainer;
using bridge::QMViewContainer;

// Drives an outer container through its public calls and checks the result on the GL container
// inside it, on the presented surface or in the log. The fixture installs headless services and
// turns the GL switch on before a test makes its containers, because the switch, the main screen
// and the resource directory are read during construction. A test then usually starts the engine,
// starts rendering, adds a view that clears to one colour and either ticks the inner container or
// calls drawFrame. That shared state outlives a test, so TearDown puts it back.
class QMViewContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_CONTAINER_HOST();
        services = std::make_unique<ScopedContainerServices>(GLMapContainer::headlessSurfaces());
        QMViewContainer::setUseGL(true);
    }
    // Containers are locals of the test bodies, so they are already destroyed when the services
    // go. The other three settings are process-wide and would otherwise carry over into the next
    // test.
    void TearDown() override {
        services.reset();
        QMViewContainer::setUseGL(false);
        platform::Screen::setMain({});
        sdk::PublicApiResources::setApplicationResourceDirectory("");
    }

    // Gives null both when there is no render view and when it is of another kind, so a non-null
    // result also proves that the GL back end was chosen.
    static std::shared_ptr<GLMapContainer> inner(QMViewContainer const& container) {
        return std::dynamic_pointer_cast<GLMapContainer>(container.renderView());
    }

    // Held by pointer so that a test can swap in services with a different timer factory;
    // lastSurface gives access to the surface that was drawn to.
    std::unique_ptr<ScopedContainerServices> services;
};

TEST_F(QMViewContainerTest, TheSwitchIsReadOnlyWhenAContainerIsMade) {
    QMViewContainer chosen;
    EXPECT_EQ(chosen.renderMode(), QMViewContainer::kRenderModeGL);
    EXPECT_NE(inner(chosen), nullptr);
    QMViewContainer::setUseGL(false);
    EXPECT_FALSE(QMViewContainer::useGL());
    EXPECT_EQ(chosen.renderMode(), QMViewContainer::kRenderModeGL) << "made before the change";

    // No Metal container can be made here: the default draws with OpenGL ES
    // and says so.
    LogCapture log;
    // The switch is off by now, so this container asks for the default back end and falls back.
    // The capture above has to exist first, since the message is logged during construction.
    QMViewContainer byDefault;
    EXPECT_EQ(byDefault.renderMode(), QMViewContainer::kRenderModeGL);
    EXPECT_NE(inner(byDefault), nullptr);
    EXPECT_TRUE(log.contains("no Metal device, using OpenGL ES"));
}

// Without a Metal device that can present (the default here) a container
// left at the default draws with OpenGL ES: its frames reach the screen.
TEST_F(QMViewContainerTest, WithoutAPresentingMetalDeviceTheDefaultDrawsAMapWithOpenGLES) {
    QMViewContainer::setUseGL(false);
    LogCapture log;
    QMViewContainer container({{0.0, 0.0}, {64.0, 48.0}});
    EXPECT_EQ(container.renderMode(), QMViewContainer::kRenderModeGL);
    // Exactly one message: the fallback is reported once for one container.
    EXPECT_EQ(log.count("no Metal device, using OpenGL ES"), 1u);
    auto const gl = inner(container);
    ASSERT_NE(gl, nullptr);
    container.startEngine();
    container.startRendering();
    // Read-back has to be on before the tick, because it is that tick's frame which is examined.
    services->lastSurface->setReadBack(true);
    ASSERT_NE(addClearingView(*container.getEngine(), "clear", {0, 0, 64, 48}, image::Color(0.0f, 1.0f, 0.0f, 1.0f)),
              nullptr);
    ASSERT_TRUE(tick(*gl));
    auto const frame = services->lastSurface->lastPresentedFrame();
    ASSERT_NE(frame, nullptr);
    // Pixel (32, 24) is the middle of the 64 by 48 frame. Opaque green reads as 0x00FF00FF, with
    // red in the top byte and alpha in the lowest.
    EXPECT_EQ(rgbaAt(*frame, 32, 24), 0x00FF00FFu);
}

TEST_F(QMViewContainerTest, TheHighRefreshFlagComesFromTheMainScreen) {
    struct Case {
        int framesPerSecond;
        bool highRefresh;
    };
    // 60 and 61 sit on either side of the limit: a 60 Hz screen does not count as high refresh,
    // one frame more does.
    for (Case const c : {Case{60, false}, Case{61, true}, Case{120, true}}) {
        // The screen must be set before the container is made, as the flag is taken from it at
        // creation.
        platform::Screen::setMain({1.0, c.framesPerSecond, 0.0});
        QMViewContainer container;
        EXPECT_EQ(container.highRefreshDisplay(), c.highRefresh) << c.framesPerSecond;
        EXPECT_EQ(inner(container)->highRefreshDisplay(), c.highRefresh) << c.framesPerSecond;
    }
}

TEST_F(QMViewContainerTest, AnEmptyDebugConsoleVariableSwitchesLoggingToTheConsole) {
    // The logging flag is process-wide. Clearing it first means that a true value below can come
    // only from the constructor.
    common::setUseDebugConsole(false);
    setenv("DEBUG_CONSOLE", "", 1);
    {
        QMViewContainer container;
        EXPECT_TRUE(common::isUsingDebugConsole());
    }
    unsetenv("DEBUG_CONSOLE");
    // The first container left the flag on, so it is cleared again; the second container, made
    // with the variable unset, must leave it off.
    common::setUseDebugConsole(false);
    QMViewContainer without;
    EXPECT_FALSE(common::isUsingDebugConsole());
}

TEST_F(QMViewContainerTest, PlainConstructionIsOnePointAndTheInnerFrameFollows) {
    QMViewContainer container;
    EXPECT_EQ(container.frame(), (platform::Rect{{0.0, 0.0}, {1.0, 1.0}}));
    EXPECT_EQ(inner(container)->frame(), (platform::Rect{{0.0, 0.0}, {1.0, 1.0}}));

    container.setFrame({{10.0, 20.0}, {300.0, 200.0}});
    EXPECT_EQ(container.frame(), (platform::Rect{{10.0, 20.0}, {300.0, 200.0}}));
    // The inner frame is in the outer container's own coordinates: it takes the size but not the
    // origin, so (10, 20, 300, 200) becomes (0, 0, 300, 200).
    EXPECT_EQ(inner(container)->frame(), (platform::Rect{{0.0, 0.0}, {300.0, 200.0}}));
    // And laid out: the layer has the new size.
    EXPECT_EQ(inner(container)->layerSize().width, 300);
    EXPECT_EQ(inner(container)->layerSize().height, 200);
}

TEST_F(QMViewContainerTest, TheAssetRootIsTheBundleThePublicLayerFinds) {
    {
        QMViewContainer container({{0.0, 0.0}, {64.0, 48.0}});
        ASSERT_NE(container.getEngine(), nullptr);
        EXPECT_EQ(container.getEngine()->getAppInfo().paths.assetPath,
                  std::string(VARMO_TEST_BUILD_DIR) + "/share/varmo/assets/");
    }
    ScopedTempDir empty("varmo-no-bundle");
    // Points the lookup at a directory without a bundle. The container must still come up with an
    // engine, leaving the asset path empty and logging the failure.
    sdk::PublicApiResources::setApplicationResourceDirectory(empty.path());
    LogCapture log;
    QMViewContainer container({{0.0, 0.0}, {64.0, 48.0}});
    EXPECT_TRUE(log.contains("SDK resource bundle was not found"));
    ASSERT_NE(container.getEngine(), nullptr);
    EXPECT_TRUE(container.getEngine()->getAppInfo().paths.assetPath.empty());
}

// A headless host with no frame timer draws each frame itself and reads the
// shown frames back; a host whose services run a timer leaves drawing to it.
TEST_F(QMViewContainerTest, AHostWithoutAFrameTimerDrawsItsFramesAndReadsThemBack) {
    // Reset first: assigning directly would build the new services while the old ones still exist,
    // and the old destructor would then run after the new setup.
    services.reset();
    // The factory returns no timer, which is what makes drawFrame do the drawing here.
    services = std::make_unique<ScopedContainerServices>(
        GLMapContainer::headlessSurfaces(), [](bool, int) -> std::unique_ptr<platform::FrameTimer> { return nullptr; });
    // At scale 2 the 32 by 24 point container gives a frame of 64 by 48 pixels, the size checked
    // below.
    platform::Screen::setMain({2.0, 60, 0.0});
    QMViewContainer container({{0.0, 0.0}, {32.0, 24.0}});
    container.startEngine();
    EXPECT_FALSE(container.drawFrame()) << "not rendering yet";
    container.startRendering();
    ASSERT_NE(addClearingView(*container.getEngine(), "clear", {0, 0, 64, 48}, image::Color(0.0f, 0.0f, 1.0f, 1.0f)),
              nullptr);
    EXPECT_TRUE(container.drawFrame());
    EXPECT_EQ(container.lastFrame(), nullptr) << "read-back is off at first";

    container.setReadsBackFrames(true);
    // The scene has not changed since the last frame, so without this request drawFrame would
    // return false, as it does at the end of this step.
    container.getEngine()->needDrawing();
    ASSERT_TRUE(container.drawFrame());
    auto const frame = container.lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 64);
    EXPECT_EQ(frame->height(), 48);
    EXPECT_EQ(frame->scale(), 2.0);
    EXPECT_EQ(frame->size(), (platform::Size{32.0, 24.0}));
    // Row 24, column 32, with 64 pixels to a row and 4 bytes to a pixel: (24 * 64 + 32) * 4 = byte
    // 6272, where the blue pixel starts.
    auto const centre = frame->pixels().begin() + (24 * 64 + 32) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(centre, centre + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_FALSE(container.drawFrame()) << "nothing new to draw";

    container.stopRendering();
    EXPECT_FALSE(container.drawFrame());
    // With the inner container gone, drawFrame and lastFrame must still be callable, and the frame
    // read earlier is no longer offered.
    container.setRenderView(nullptr);
    EXPECT_FALSE(container.drawFrame());
    EXPECT_EQ(container.lastFrame(), nullptr);
    container.setReadsBackFrames(false);
}

TEST_F(QMViewContainerTest, AHostFrameTimerDrawsAndTheHostDrawsNothing) {
    QMViewContainer container({{0.0, 0.0}, {64.0, 48.0}});
    container.startEngine();
    container.startRendering();
    ASSERT_NE(addClearingView(*container.getEngine(), "clear", {0, 0, 64, 48}, image::Color(0.0f, 1.0f, 0.0f, 1.0f)),
              nullptr);
    EXPECT_FALSE(container.drawFrame());
    // Zero presents shows that the false above means nothing was drawn, not that a drawn frame
    // went unreported.
    EXPECT_EQ(services->lastSurface->presents, 0);
    ASSERT_TRUE(tick(*inner(container)));
    EXPECT_EQ(services->lastSurface->presents, 1);
}

// Counts begun touches, so that a touch delivered twice fails the test just as a lost one does.
class CountingDelegate : public bridge::MapContainerDelegate {
public:
    void touchesBegan(std::vector<platform::HostTouch> const&) override { ++began; }
    int began = 0;
};

TEST_F(QMViewContainerTest, RequestsReachTheInnerContainerAndDoNothingWithoutOne) {
    QMViewContainer container({{0.0, 0.0}, {64.0, 48.0}});
    auto const gl = inner(container);
    EXPECT_EQ(container.getEngine(), gl->getEngine());
    container.setPreferredFPS(120);
    EXPECT_EQ(gl->preferredFramesPerSecond(), 120);

    container.startEngine();
    EXPECT_TRUE(container.engineStarted());
    container.startRendering();
    EXPECT_TRUE(container.rendering());
    auto delegate = std::make_shared<CountingDelegate>();
    container.setDelegate(delegate);
    container.touchEvent({platform::TouchPhase::Began, {platform::HostTouch{}}, {platform::HostTouch{}}});
    EXPECT_EQ(delegate->began, 1);
    container.stopRendering();
    EXPECT_FALSE(container.rendering());
    container.stopEngine();
    EXPECT_FALSE(container.engineStarted());

    // From here on there is nothing to pass requests to: queries answer false or null, and the
    // remaining calls must simply return.
    container.setRenderView(nullptr);
    EXPECT_FALSE(container.engineStarted());
    EXPECT_FALSE(container.rendering());
    EXPECT_EQ(container.getEngine(), nullptr);
    container.initEngine();
    container.startEngine();
    container.startRendering();
    container.setFrame({{0.0, 0.0}, {10.0, 10.0}});
    container.touchEvent({});
    // The startEngine call made without an inner container is not remembered as a started engine.
    EXPECT_FALSE(container.engineStarted());
}

// A rate below 1 reached the frame timers and the host's pacing, which
// divide by it: a 2 s animation then drew 4 frames.
TEST_F(QMViewContainerTest, APreferredRateBelowOneIsRefusedAndTheRateInUseStays) {
    QMViewContainer container({{0.0, 0.0}, {64.0, 48.0}});
    // 30 differs from both the refused rates and the lowest accepted one, so a rate that was
    // clamped instead of refused would show up.
    container.setPreferredFPS(30);
    // Zero is the refused value nearest the limit. The lowest int has no positive counterpart, so
    // it also covers code that might negate the rate.
    for (int const rate : {0, -5, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(rate);
        // A new capture for each rate keeps the count of one from including earlier refusals.
        LogCapture log;
        container.setPreferredFPS(rate);
        EXPECT_EQ(log.count("setPreferredFPS refused: " + std::to_string(rate) + " frames per second"), 1u);
        EXPECT_EQ(inner(container)->preferredFramesPerSecond(), 30);
    }
    // 1 is the lowest rate accepted, which fixes the limit from the other side.
    container.setPreferredFPS(1);
    EXPECT_EQ(inner(container)->preferredFramesPerSecond(), 1);
}

}  // namespace
}  // namespace varmo::test::container
