// The container drawing through an SDL window surface: framebuffer 0, the
// window's depth and stencil, the drawable's size as the window is resized,
// and a host's drawable of no usable size refused at prepare. Its own
// executable: a process uses one surface kind.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "bridge/ContainerTestSupport.h"
#include "support/LogCapture.h"
#include "support/OutsideService.h"
#include "varmo/app/AppInfo.h"
#include "varmo/bridge/container/HostWindow.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/image/Color.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/sdl/SdlWindowGlSurface.h"

namespace varmo::test::container {
namespace {

using bridge::GLMapContainer;
using bridge::QMViewContainer;
using platform::sdl::SdlWindowGlSurface;

// Without a chosen driver the window opens on the offscreen one (EGL, no X
// server needed).
[[maybe_unused]] bool const kDriverChosen = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return true;
}();

// Resizes the window and waits, on window events, until the drawable has
// the size.
bool resizeWindow(SdlWindowGlSurface& window, int width, int height) {
    SDL_SetWindowSize(window.window(), width, height);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto sized = [&] {
        auto const drawable = window.pixelSize();
        return static_cast<int>(drawable.width) == width && static_cast<int>(drawable.height) == height;
    };
    while (!sized() && std::chrono::steady_clock::now() < deadline) {
        SDL_Event event;
        SDL_WaitEventTimeout(&event, 50);
    }
    return sized();
}

// A window of 160 x 120 points in temporary host directories, its screen
// the main one; null, with the reason, without SDL's OpenGL ES.
std::shared_ptr<SdlWindowGlSurface> openWindow(char const* title, std::string& why) {
    useTemporaryHostDirectories();
    SdlWindowGlSurface::Options options;
    options.title = title;
    options.width = 160;
    options.height = 120;
    try {
        auto window = std::make_shared<SdlWindowGlSurface>(options);
        platform::Screen::setMain(window->screen());
        return window;
    } catch (platform::sdl::SdlUnavailableError const& error) {
        why = error.what();
    }
    return nullptr;
}

TEST(GlContainerWindowTest, TheOuterContainerDrawsIntoTheWindowsOwnFramebufferAtEachSize) {
    std::string why;
    auto const window = openWindow("container", why);
    if (!window) {
        VARMO_SERVICE_MISSING("an SDL OpenGL ES window", why);
    }
    ScopedContainerServices services([window](platform::GlSurface::PixelSize const&) { return window; });
    QMViewContainer::setUseGL(true);
    // A window host keeps the frame equal to its window.
    QMViewContainer container({{0.0, 0.0}, {160.0, 120.0}});
    auto gl = std::dynamic_pointer_cast<GLMapContainer>(container.renderView());
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(gl->glContextOK());
    ASSERT_NE(gl->getEngine(), nullptr);
    EXPECT_EQ(gl->mainFrameBufferObject(), 0u);
    EXPECT_EQ(gl->getEngine()->getAppInfo().graphicsDeviceInfo.defaultFramebuffer, 0u);
    auto const drawable = window->pixelSize();
    EXPECT_TRUE(gl->bufferCreated());
    EXPECT_EQ(gl->bufferSize().width, static_cast<int>(drawable.width));
    EXPECT_EQ(gl->bufferSize().height, static_cast<int>(drawable.height));

    container.startEngine();
    container.startRendering();
    ASSERT_TRUE(container.rendering());
    services.lastSurface->setReadBack(true);
    auto const width = static_cast<int>(drawable.width);
    auto const height = static_cast<int>(drawable.height);
    ASSERT_NE(addClearingView(*container.getEngine(), "clear", {0, 0, width, height},
                              image::Color(0.0f, 0.0f, 1.0f, 1.0f)),
              nullptr);
    ASSERT_TRUE(tick(*gl));
    EXPECT_EQ(services.lastSurface->presents, 1);
    auto const frame = services.lastSurface->lastPresentedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), drawable.width);
    EXPECT_EQ(rgbaAt(*frame, drawable.width / 2, drawable.height / 2), 0x0000FFFFu);

    // The window resized (smaller: the offscreen driver keeps the storage it
    // made first): the buffers are the drawable's, the engine's view
    // size never goes below 4, and the frame drawn next has the new size.
    for (auto const& [width, height] : {std::pair{120, 90}, std::pair{3, 100}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ASSERT_TRUE(resizeWindow(*window, width, height));
        container.setFrame({{0.0, 0.0}, {static_cast<double>(width), static_cast<double>(height)}});
        container.layoutSubviews();
        EXPECT_EQ(gl->bufferSize().width, width);
        EXPECT_EQ(gl->bufferSize().height, height);
        EXPECT_EQ(container.getEngine()->getViewSize(),
                  (app::IAppEngine::Size{static_cast<unsigned>(std::max(width, 4)), static_cast<unsigned>(height)}));
        container.getEngine()->getRenderView("clear")->setViewport({0, 0, width, height});
        container.getEngine()->needDrawing();
        ASSERT_TRUE(tick(*gl));
        auto const resized = services.lastSurface->lastPresentedFrame();
        ASSERT_TRUE(resized);
        ASSERT_EQ(resized->getWidth(), static_cast<unsigned>(width));
        ASSERT_EQ(resized->getHeight(), static_cast<unsigned>(height));
        EXPECT_EQ(rgbaAt(*resized, 0, 0), 0x0000FFFFu);
        EXPECT_EQ(rgbaAt(*resized, width - 1, height - 1), 0x0000FFFFu);
    }

    container.stopRendering();
    container.stopEngine();
    EXPECT_FALSE(container.engineStarted());
    QMViewContainer::setUseGL(false);
}

// The window keeps its size while the container's frame changes: the
// framebuffer is the window's and stays, yet every change of the view's
// size is drawn at the next frame (back at the window's size it was not).
TEST(GlContainerWindowTest, EveryFrameChangeIsDrawnWhileTheWindowKeepsItsSize) {
    std::string why;
    auto const window = openWindow("frames", why);
    if (!window) {
        VARMO_SERVICE_MISSING("an SDL OpenGL ES window", why);
    }
    ScopedContainerServices services([window](platform::GlSurface::PixelSize const&) { return window; });
    QMViewContainer::setUseGL(true);
    QMViewContainer container({{0.0, 0.0}, {160.0, 120.0}});
    auto gl = std::dynamic_pointer_cast<GLMapContainer>(container.renderView());
    ASSERT_NE(gl, nullptr);
    container.startEngine();
    container.startRendering();
    auto const drawable = window->pixelSize();
    ASSERT_NE(addClearingView(*container.getEngine(), "clear",
                              {0, 0, static_cast<int>(drawable.width), static_cast<int>(drawable.height)},
                              image::Color(0.0f, 0.0f, 1.0f, 1.0f)),
              nullptr);
    // Drawn until nothing is left to draw.
    auto settle = [&] {
        for (int i = 0; i < 10; ++i) {
            int const before = services.lastSurface->presents;
            tick(*gl);
            if (services.lastSurface->presents == before) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(settle());
    for (auto const& [width, height] : {std::pair{80.0, 60.0}, std::pair{160.0, 120.0}, std::pair{80.0, 60.0},
                                        std::pair{160.0, 120.0}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        int const before = services.lastSurface->presents;
        container.setFrame({{0.0, 0.0}, {width, height}});
        tick(*gl);
        EXPECT_EQ(services.lastSurface->presents, before + 1);
        EXPECT_EQ(container.getEngine()->getViewSize(),
                  (app::IAppEngine::Size{static_cast<unsigned>(width), static_cast<unsigned>(height)}));
        ASSERT_TRUE(settle());
    }
    container.stopRendering();
    container.stopEngine();
    QMViewContainer::setUseGL(false);
}

TEST(GlContainerWindowTest, PreparingOnADrawableOfNoUsableSizeAnswersFalseUntilItHasOne) {
    std::string why;
    auto const window = openWindow("drawable", why);
    if (!window) {
        VARMO_SERVICE_MISSING("an SDL OpenGL ES window", why);
    }
    auto const previous = GLMapContainer::hostServices();
    // What the host's window toolkit answers while the window is minimised,
    // not mapped yet, or asked at a bad moment.
    platform::Size reported{0.0, 0.0};
    ASSERT_TRUE(bridge::HostWindow::setGlContext(
        {[window] { return window->makeCurrent(); }, [window] { return window->isCurrent(); },
         [&reported] { return reported; }, [window] { window->present(); }}));
    QMViewContainer::setUseGL(true);
    auto const container = std::make_shared<QMViewContainer>(platform::Rect{{0.0, 0.0}, {160.0, 120.0}});
    {
        bridge::QMController controller(container);
        struct Case {
            platform::Size drawable;
            char const* named;
        };
        for (Case const& c : {Case{{0.0, 0.0}, "0 x 0"}, Case{{-5.0, 120.0}, "-5 x 120"},
                              Case{{std::nan(""), std::nan("")}, "nan x nan"},
                              Case{{1e12, 1e12}, "1e+12 x 1e+12"}, Case{{100000.0, 120.0}, "100000 x 120"}}) {
            SCOPED_TRACE(c.named);
            reported = c.drawable;
            LogCapture log;
            EXPECT_FALSE(controller.prepareEngine());
            EXPECT_EQ(log.count("prepareEngine refused"), 1u);
            EXPECT_EQ(log.count(std::string("the window's drawable is ") + c.named + " pixels"), 1u);
            EXPECT_FALSE(controller.isEnginePrepared());
            EXPECT_EQ(controller.appModule(), nullptr);
        }
        // The window got its size: the same controller starts the engine.
        reported = {160.0, 120.0};
        EXPECT_TRUE(controller.prepareEngine());
        EXPECT_TRUE(controller.isEnginePrepared());
        EXPECT_NE(controller.appModule(), nullptr);
        controller.resetEngine();
    }
    GLMapContainer::setHostServices(previous);
    QMViewContainer::setUseGL(false);
}

}  // namespace
}  // namespace varmo::test::container
