#include "varmo/platform/sdl/SdlWindowGlSurface.h"

#include <SDL.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::platform::sdl {

using common::kTagBridge;
using common::log2Error;

namespace {

// Live windows, so that a new context can share with one of them: SDL shares
// with the context current at creation.
std::mutex liveMutex;
std::vector<SdlWindowGlSurface*> liveSurfaces;

std::string sdlError(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

}  // namespace

SdlWindowGlSurface::SdlWindowGlSurface(Options const& options) {
    if (options.width <= 0 || options.height <= 0) {
        throw std::invalid_argument("a window GL surface needs a positive size");
    }
    claimGlSurfaceKind(GlSurfaceKind::Window);

    // Through EGL, like the headless surfaces, so the same driver road is
    // tested; the hints only count before the video subsystem opens.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw SdlUnavailableError(sdlError("SDL video could not start"));
    }
    videoOpen_ = true;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.resizable ? SDL_WINDOW_RESIZABLE : 0;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               options.width, options.height, flags);
    if (window_ == nullptr) {
        std::string const why = sdlError("SDL window could not be made");
        release();
        throw SdlUnavailableError(why);
    }

    std::lock_guard<std::mutex> lock(liveMutex);
    // The share group is the first window's: its context must be current
    // while the new one is made.
    if (!liveSurfaces.empty()) {
        SdlWindowGlSurface* const first = liveSurfaces.front();
        SDL_GL_MakeCurrent(first->window_, first->context_);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        std::string const why = sdlError("OpenGL ES 2 context could not be made");
        release();
        throw SdlUnavailableError(why);
    }
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
        std::string const why = sdlError("OpenGL ES 2 context could not be made current");
        release();
        throw SdlUnavailableError(why);
    }
    liveSurfaces.push_back(this);
}

SdlWindowGlSurface::~SdlWindowGlSurface() {
    release();
}

bool SdlWindowGlSurface::makeCurrent() {
    return context_ != nullptr && SDL_GL_MakeCurrent(window_, context_) == 0;
}

bool SdlWindowGlSurface::isCurrent() const {
    return context_ != nullptr && SDL_GL_GetCurrentContext() == context_;
}

GlSurface::PixelSize SdlWindowGlSurface::pixelSize() const {
    if (window_ == nullptr) {
        return {};
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    return {static_cast<unsigned int>(std::max(width, 0)), static_cast<unsigned int>(std::max(height, 0))};
}

bool SdlWindowGlSurface::allocateColorStorage() {
    log2Error(kTagBridge, "window surface: the window is the colour buffer; draw into framebuffer 0");
    return false;
}

void SdlWindowGlSurface::present() {
    if (!isCurrent()) {
        log2Error(kTagBridge, "window surface: present without its context current");
        return;
    }
    if (readBack()) {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        PixelSize const size = pixelSize();
        if (size.width == 0 || size.height == 0) {
            log2Error(kTagBridge, "window surface: nothing to read back from an empty drawable");
        } else {
            keepPresentedFrame(egl::readBackBoundFramebuffer(size));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    }
    SDL_GL_SwapWindow(window_);
}

void SdlWindowGlSurface::release() {
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        liveSurfaces.erase(std::remove(liveSurfaces.begin(), liveSurfaces.end(), this), liveSurfaces.end());
    }
    if (context_ != nullptr) {
        if (SDL_GL_GetCurrentContext() == context_) {
            SDL_GL_MakeCurrent(window_, nullptr);
        }
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoOpen_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoOpen_ = false;
    }
}

Screen SdlWindowGlSurface::screen() const {
    if (window_ == nullptr) {
        return {};
    }
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    int const display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode{};
    int const refresh = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    float diagonal = 0.0f;
    bool const dpiKnown = display >= 0 && SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) == 0;
    return screenFromWindowValues(windowWidth, static_cast<int>(pixelSize().width), refresh, dpiKnown, diagonal);
}

Screen screenFromWindowValues(int windowWidth, int drawableWidth, int refreshRate, bool dpiKnown,
                              float diagonalDpi) {
    Screen screen;
    if (windowWidth > 0 && drawableWidth > 0) {
        screen.scale = static_cast<double>(drawableWidth) / windowWidth;
    }
    screen.maximumFramesPerSecond = refreshRate > 0 ? refreshRate : 60;
    screen.pixelsPerInch = dpiKnown && diagonalDpi > 0.0f ? diagonalDpi : 0.0;
    return screen;
}

WindowEvent windowEventFromSdl(SDL_Event const& event) {
    if (event.type != SDL_WINDOWEVENT) {
        return WindowEvent::Other;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
            return WindowEvent::Shown;
        case SDL_WINDOWEVENT_HIDDEN:
            return WindowEvent::Hidden;
        case SDL_WINDOWEVENT_MINIMIZED:
            return WindowEvent::Minimized;
        case SDL_WINDOWEVENT_RESTORED:
            return WindowEvent::Restored;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            return WindowEvent::FocusGained;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return WindowEvent::FocusLost;
        default:
            return WindowEvent::Other;
    }
}

}  // namespace varmo::platform::sdl
