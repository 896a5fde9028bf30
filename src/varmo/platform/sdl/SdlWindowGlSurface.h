#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "varmo/platform/GlSurface.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/Screen.h"

struct SDL_Window;
union SDL_Event;

namespace varmo::platform::sdl {

// SDL could not give a window or an OpenGL ES 2 context for it.
class SdlUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A desktop window whose surface is the container's colour buffer: the
// container draws into framebuffer 0 and makes no render buffers. Every
// window's context is in one share group, so textures made in one window are
// seen by all. Used on the thread that made it.
class SdlWindowGlSurface : public GlSurface {
public:
    struct Options {
        std::string title = "varmo";
        // In points; the drawable may be larger on a scaled display.
        int width = 640;
        int height = 480;
        bool resizable = true;
        bool hidden = false;
    };

    // Fixes the process's surface kind to window (GlSurfaceKindError when
    // headless surfaces came first), opens the video subsystem, makes the
    // window and an ES 2.0 context with depth 24 and stencil 8, and makes it
    // current. A size that is not positive throws std::invalid_argument;
    // anything SDL refuses, SdlUnavailableError with SDL's reason.
    explicit SdlWindowGlSurface(Options const& options);
    ~SdlWindowGlSurface() override;
    SdlWindowGlSurface(SdlWindowGlSurface const&) = delete;
    SdlWindowGlSurface& operator=(SdlWindowGlSurface const&) = delete;

    GlSurfaceKind kind() const override { return GlSurfaceKind::Window; }
    bool makeCurrent() override;
    bool isCurrent() const override;
    // The drawable's size, which follows the window.
    PixelSize pixelSize() const override;
    bool drawsToDefaultFramebuffer() const override { return true; }
    // The window is the storage: there is none to give.
    bool allocateColorStorage() override;
    void present() override;
    void release() override;

    // Null once released.
    SDL_Window* window() const { return window_; }
    // The values of the display the window is on.
    Screen screen() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool videoOpen_ = false;
};

// Screen values from what SDL reports: scale = drawable width ÷ window width
// (1 when either is not positive), a refresh rate of 0 or less means 60, a
// density SDL could not tell is 0.
Screen screenFromWindowValues(int windowWidth, int drawableWidth, int refreshRate, bool dpiKnown,
                              float diagonalDpi);

// The window events that move the application state, from an SDL event;
// everything else is WindowEvent::Other.
WindowEvent windowEventFromSdl(SDL_Event const& event);

}  // namespace varmo::platform::sdl
