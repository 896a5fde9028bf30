#pragma once

// The platform headers must not pull in X11: its macros (None, Always, ...)
// clash with the graphics enumerations.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#ifndef MESA_EGL_NO_X11_HEADERS
#define MESA_EGL_NO_X11_HEADERS
#endif

#include <EGL/egl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "varmo/base/toolkit/SizeT.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::platform::egl {

// No EGL display could be opened, or a context could not be made on it.
class EglUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a display was reached.
enum class EglDisplayRoad {
    // Mesa's surfaceless platform: contexts are current without a surface.
    Surfaceless,
    // The default display; each context is current on a 1 x 1 pbuffer.
    DefaultPbuffer,
};

// An initialised EGL display with the configuration every context of it
// uses, and the first context made on it, which lives as long as the display
// and which every later context shares its objects with. Never terminated:
// EGL hands out one display object per platform, and others may hold it.
class EglDisplay {
public:
    // The process's display, opened on first use: the surfaceless platform
    // first, then the default display with pbuffers. When neither opens,
    // throws EglUnavailableError naming what each road answered, now and on
    // every later call.
    static std::shared_ptr<EglDisplay> Process();
    // Opens a display by one road only; throws EglUnavailableError.
    static std::shared_ptr<EglDisplay> Open(EglDisplayRoad road);

    ~EglDisplay();
    EglDisplay(EglDisplay const&) = delete;
    EglDisplay& operator=(EglDisplay const&) = delete;

    EGLDisplay getDisplay() const { return _display; }
    EGLConfig getConfig() const { return _config; }
    EglDisplayRoad getRoad() const { return _road; }
    // The first context of the display: never current, kept for sharing.
    EGLContext getShareContext() const { return _shareContext; }
    // True when the display lists the EGL extension.
    bool hasExtension(const char* extension) const;

private:
    EglDisplay(EglDisplayRoad road, EGLDisplay display, EGLConfig config, EGLContext shareContext);

    EglDisplayRoad _road;
    EGLDisplay _display;
    EGLConfig _config;
    EGLContext _shareContext;
};

// The Linux stand-in for the phone's OpenGL ES view: an OpenGL ES 2 context
// in the display's share group, current on the thread that made it, and a
// framebuffer object that plays the view's framebuffer (framebuffer 0 does
// not exist headless): an RGBA8 colour and a packed depth-stencil render
// buffer, sized to the view. Used on one thread.
class EglHost {
public:
    using Size = base::toolkit::SizeT<unsigned int>;

    // Makes the context and makes it current; the framebuffer comes with the
    // first resize. Throws EglUnavailableError.
    explicit EglHost(std::shared_ptr<EglDisplay> display = EglDisplay::Process());
    // Deletes the framebuffer objects and the context. A context of another
    // host that was current on the calling thread stays current.
    ~EglHost();
    EglHost(EglHost const&) = delete;
    EglHost& operator=(EglHost const&) = delete;

    // Makes the context current on the calling thread, on `surface` when
    // given (a window surface of the same configuration), else on the
    // host's own pbuffer or on none.
    bool makeCurrent(EGLSurface surface = EGL_NO_SURFACE);

    // Makes the framebuffer, or gives its buffers the new size; a size equal
    // to the current one does nothing. Returns the framebuffer name, which
    // stays the same across resizes. Leaves the framebuffer binding as it
    // was, and the host's context current. An empty size throws
    // std::invalid_argument, an incomplete framebuffer std::runtime_error.
    std::uint32_t resize(Size const& size);
    std::uint32_t getDefaultFramebuffer() const { return _framebuffer; }
    Size const& getSize() const { return _size; }

    // Ends a frame: discards depth and stencil, which no later frame reads,
    // and waits until the frame is drawn. Throws std::logic_error before the
    // first resize.
    void present();
    // As present, then reads the colour buffer into a new RGBA8888 image,
    // top row first.
    std::shared_ptr<image::ImageData> presentAndReadBack();

    std::shared_ptr<EglDisplay> const& getDisplay() const { return _display; }
    EGLContext getContext() const { return _context; }
    // GL_RENDERER of the context.
    std::string const& getRendererName() const { return _rendererName; }

private:
    void _discardDepthStencil();

    std::shared_ptr<EglDisplay> _display;
    EGLContext _context = EGL_NO_CONTEXT;
    EGLSurface _pbuffer = EGL_NO_SURFACE;
    std::uint32_t _framebuffer = 0;
    std::uint32_t _colorRenderbuffer = 0;
    std::uint32_t _depthStencilRenderbuffer = 0;
    Size _size;
    std::string _rendererName;
    bool _discardSupported = false;
};

// Reads the colour of the bound framebuffer, `size` from its lower left
// corner, into a new RGBA8888 image, top row first. The size must not be
// empty.
std::shared_ptr<image::ImageData> readBackBoundFramebuffer(base::toolkit::SizeT<unsigned int> const& size);

}  // namespace varmo::platform::egl
