// The container on a window surface, which is its own colour buffer: once on
// SDL's offscreen driver, once in a throw-away X server.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "GlContainer.h"
#include "linux_demo/RecordingEngine.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/sdl/SdlWindowGlSurface.h"

namespace varmo::demo {
namespace {

using platform::sdl::SdlWindowGlSurface;

// Runs during static initialisation, before main, so the variable is set before SDL chooses a
// video driver. The last argument 0 keeps a value that is already in the environment, which is how
// a run can use another driver.
[[maybe_unused]] const bool kDriverChosen = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return true;
}();

// Rows are stepped by their byte length, not by width * 4, so padded rows read correctly. The copy
// keeps memory order: the bytes FF 00 00 FF of opaque red give 0xFF0000FF on either endianness.
std::uint32_t pixelAt(image::ImageData const& frame, unsigned x, unsigned y) {
    unsigned char const* row = frame.getConstBuffer() + static_cast<std::size_t>(y) * frame.getLineByteLength();
    std::uint32_t value = 0;
    std::memcpy(&value, row + x * 4, 4);
    return value;
}

PixelExtent drawable(SdlWindowGlSurface const& surface) {
    auto const size = surface.pixelSize();
    return {static_cast<int>(size.width), static_cast<int>(size.height)};
}

// Resizes the window and waits, on window events, until the drawable has
// the size.
bool resizeWindow(SdlWindowGlSurface& surface, PixelExtent size) {
    SDL_SetWindowSize(surface.window(), size.width, size.height);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A window system may apply the new size later. Each wait ends after 50 ms at most, so the
    // size is looked at again even when no event arrives.
    while (drawable(surface) != size && std::chrono::steady_clock::now() < deadline) {
        SDL_Event event;
        SDL_WaitEventTimeout(&event, 50);
    }
    // Asked again because the loop also ends when the five seconds are up.
    return drawable(surface) == size;
}

TEST(DemoWindowContainer, KeepsDrawingIntoTheWindowAtEachNewSize) {
    platform::HostApplication::setState(platform::ApplicationState::Active);
    SdlWindowGlSurface::Options options;
    options.title = "demo container";
    options.width = 320;
    options.height = 240;
    std::unique_ptr<SdlWindowGlSurface> surface;
    try {
        surface = std::make_unique<SdlWindowGlSurface>(options);
    } catch (platform::sdl::SdlUnavailableError const& error) {
        // A machine without a usable window skips the test, but with CI set to "true" it fails, so
        // that a broken setup there can't pass as a skip.
        char const* ci = std::getenv("CI");
        if (ci != nullptr && std::strcmp(ci, "true") == 0) {
            FAIL() << "no SDL OpenGL ES window on this CI machine: " << error.what();
        }
        GTEST_SKIP() << error.what();
    }
    platform::ManualFrameTimer timer;
    RecordingEngine engine;
    GlContainer container(*surface, timer, engine);
    ASSERT_TRUE(container.initialize());
    // The window is the colour buffer: the engine draws into framebuffer 0.
    EXPECT_EQ(engine.surface.framebuffer, 0u);
    container.startEngine();
    container.startRendering();
    surface->setReadBack(true);

    for (PixelExtent const size : {PixelExtent{320, 240}, PixelExtent{200, 150}, PixelExtent{3, 100}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // The window opens at 320x240, so the first round normally draws without a resize.
        if (drawable(*surface) != size) {
            ASSERT_TRUE(resizeWindow(*surface, size));
            // Drops what was recorded before, so the comparison below sees only the calls that
            // layout() causes.
            engine.take();
            container.layout();
            // The view size comes from engineViewSize() while viewResized carries the drawable's
            // own size, so the two entries need not show the same numbers.
            PixelExtent const engineSize = GlContainer::engineViewSize(size);
            EXPECT_EQ(engine.take(),
                      (std::vector<std::string>{"setViewSize " + std::to_string(engineSize.width) + "x" +
                                                    std::to_string(engineSize.height),
                                                "viewResized " + std::to_string(size.width) + "x" +
                                                    std::to_string(size.height),
                                                "needDrawing"}));
        }
        EXPECT_EQ(container.bufferSize(), size);
        ASSERT_TRUE(timer.tick());
        auto const frame = surface->lastPresentedFrame();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->getWidth(), static_cast<unsigned>(size.width));
        ASSERT_EQ(frame->getHeight(), static_cast<unsigned>(size.height));
        EXPECT_EQ(pixelAt(*frame, 0, 0), 0xFF0000FFu);
        // Together with the first pixel this checks opposite corners, so a frame that is only
        // partly covered at the new size is noticed.
        EXPECT_EQ(pixelAt(*frame, frame->getWidth() - 1, frame->getHeight() - 1), 0xFF0000FFu);
    }
    container.releaseEngine();
}

}  // namespace
}  // namespace varmo::demo
