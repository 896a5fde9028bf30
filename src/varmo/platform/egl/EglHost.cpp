/*
 * Gives OpenGL ES 2 rendering without a window. A display is opened by one of two roads and
 * carries a share context; each host makes its own context in that share group and draws into a
 * framebuffer object of its own. The order for a host is construction, resize, drawing, then
 * present or presentAndReadBack, which throw before the first resize. GL calls act on the calling
 * thread's current context, so the host's context must be current before its objects are touched,
 * and the earlier framebuffer and renderbuffer bindings are put back afterwards.
 */
#include "varmo/platform/egl/EglHost.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/egl/GlBindings.h"

namespace varmo::platform::egl {

namespace {

constexpr EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

// eglGetError returns the thread's last error and resets it, so this must run right after the
// failing call and before any other EGL call. Longer texts are cut to 159 characters.
std::string eglErrorText(const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what,
                  static_cast<unsigned>(eglGetError()));
    return text;
}

// Whole-word search in a space-separated extension list.
const char* roadName(EglDisplayRoad road) {
    return road == EglDisplayRoad::Surfaceless ? "surfaceless" : "default display with a pbuffer";
}

// Current on the calling thread while alive, when it is not already.
class CurrentScope {
public:
    // The test keeps a window surface that was passed to makeCurrent, as a call without one would
    // switch to the pbuffer or to no surface. Nothing is undone at the end of the scope: the
    // host's context stays current.
    explicit CurrentScope(EglHost& host) {
        if (eglGetCurrentContext() != host.getContext()) {
            host.makeCurrent();
        }
    }
};

}  // namespace

// ---- EglDisplay ----

EglDisplay::EglDisplay(EglDisplayRoad road, EGLDisplay display, EGLConfig config, EGLContext shareContext)
    : _road(road), _display(display), _config(config), _shareContext(shareContext) {}

EglDisplay::~EglDisplay() {
    if (_shareContext != EGL_NO_CONTEXT) {
        eglDestroyContext(_display, _shareContext);
    }
}

bool EglDisplay::hasExtension(const char* extension) const {
    return listsExtension(eglQueryString(_display, EGL_EXTENSIONS), extension);
}

std::shared_ptr<EglDisplay> EglDisplay::Open(EglDisplayRoad road) {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLint surfaceType = EGL_PBUFFER_BIT;
    if (road == EglDisplayRoad::Surfaceless) {
        // With no display this asks for the client's own extensions. It returns null where EGL
        // cannot answer that, and listsExtension takes null as not listed.
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!listsExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            throw EglUnavailableError("the EGL client has no EGL_MESA_platform_surfaceless");
        }
        auto const getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            throw EglUnavailableError("the EGL client has no eglGetPlatformDisplayEXT");
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Contexts are current without any surface.
        surfaceType = 0;
    } else {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }
    if (display == EGL_NO_DISPLAY) {
        throw EglUnavailableError(eglErrorText("getting the display"));
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
        throw EglUnavailableError(eglErrorText("eglInitialize"));
    }
    // Hosts on this road pass EGL_NO_SURFACE to eglMakeCurrent, which a context accepts only with
    // this extension.
    if (road == EglDisplayRoad::Surfaceless &&
        !listsExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        throw EglUnavailableError("the surfaceless display has no EGL_KHR_surfaceless_context");
    }

    EGLint const configAttributes[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,     8,           EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,           EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds with a count of 0 when nothing matches, so the count is tested too.
    if (eglChooseConfig(display, configAttributes, &config, 1, &count) != EGL_TRUE || count < 1) {
        throw EglUnavailableError(count < 1 ? std::string("no RGBA8888 OpenGL ES 2 configuration")
                                            : eglErrorText("eglChooseConfig"));
    }
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        throw EglUnavailableError(eglErrorText("eglBindAPI"));
    }
    EGLContext const shareContext = eglCreateContext(display, config, EGL_NO_CONTEXT, kContextAttributes);
    if (shareContext == EGL_NO_CONTEXT) {
        throw EglUnavailableError(eglErrorText("eglCreateContext"));
    }
    const char* vendor = eglQueryString(display, EGL_VENDOR);
    common::log2Info(common::kTagBridge, "EGL %d.%d display (%s) of %s", major, minor, roadName(road),
                     vendor != nullptr ? vendor : "an unknown vendor");
    return std::shared_ptr<EglDisplay>(new EglDisplay(road, display, config, shareContext));
}

// Both roads are tried at most once, under the lock, and the outcome, display or text, is kept for
// later calls. A total failure reads "no EGL display: surfaceless: ...; default display with a
// pbuffer: ...".
std::shared_ptr<EglDisplay> EglDisplay::Process() {
    static std::mutex mutex;
    // Allocated and never deleted, so no static destructor drops the display at exit while other
    // static objects may still use it.
    static std::shared_ptr<EglDisplay>& display = *new std::shared_ptr<EglDisplay>();
    static std::string& failure = *new std::string();
    static bool tried = false;

    std::lock_guard<std::mutex> lock(mutex);
    if (!tried) {
        tried = true;
        for (EglDisplayRoad road : {EglDisplayRoad::Surfaceless, EglDisplayRoad::DefaultPbuffer}) {
            try {
                display = Open(road);
                break;
            } catch (EglUnavailableError const& error) {
                failure += std::string(failure.empty() ? "" : "; ") + roadName(road) + ": " + error.what();
            }
        }
        if (!display) {
            failure = "no EGL display: " + failure;
            common::log2Error(common::kTagBridge, "%s", failure.c_str());
        }
    }
    if (!display) {
        throw EglUnavailableError(failure);
    }
    return display;
}

// ---- EglHost ----

EglHost::EglHost(std::shared_ptr<EglDisplay> display) : _display(std::move(display)) {
    if (!_display) {
        throw EglUnavailableError("no EGL display");
    }
    EGLDisplay const d = _display->getDisplay();
    // The bound API is per thread, and this host may be made on another thread than the one that
    // opened the display.
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        throw EglUnavailableError(eglErrorText("eglBindAPI"));
    }
    _context = eglCreateContext(d, _display->getConfig(), _display->getShareContext(), kContextAttributes);
    if (_context == EGL_NO_CONTEXT) {
        throw EglUnavailableError(eglErrorText("eglCreateContext"));
    }
    if (_display->getRoad() == EglDisplayRoad::DefaultPbuffer) {
        EGLint const pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        _pbuffer = eglCreatePbufferSurface(d, _display->getConfig(), pbufferAttributes);
        if (_pbuffer == EGL_NO_SURFACE) {
            // Read before the clean-up, whose EGL calls would overwrite the error. The destructor
            // does not run when the constructor throws, so each failure releases here what was
            // made so far.
            std::string const reason = eglErrorText("eglCreatePbufferSurface");
            eglDestroyContext(d, _context);
            throw EglUnavailableError(reason);
        }
    }
    if (!makeCurrent()) {
        std::string const reason = eglErrorText("eglMakeCurrent");
        if (_pbuffer != EGL_NO_SURFACE) {
            eglDestroySurface(d, _pbuffer);
        }
        eglDestroyContext(d, _context);
        throw EglUnavailableError(reason);
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    _rendererName = renderer != nullptr ? reinterpret_cast<const char*>(renderer) : "";
    // Both tests are needed: eglGetProcAddress may return a pointer for a function the context
    // does not support. glGetString needs a current context, so this follows makeCurrent().
    _discardSupported = listsExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                       "GL_EXT_discard_framebuffer") &&
                        eglGetProcAddress("glDiscardFramebufferEXT") != nullptr;
}

// Framebuffer objects are not shared between contexts, and GL deletes act on the current one, so
// this context is made current first. The previous context's surfaces and display are saved before
// that, as they are needed to restore it.
EglHost::~EglHost() {
    EGLDisplay const d = _display->getDisplay();
    EGLContext const previous = eglGetCurrentContext();
    EGLSurface const previousDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface const previousRead = eglGetCurrentSurface(EGL_READ);
    EGLDisplay const previousDisplay = eglGetCurrentDisplay();
    if (previous == _context || makeCurrent()) {
        GLuint const renderbuffers[2] = {_colorRenderbuffer, _depthStencilRenderbuffer};
        if (_framebuffer != 0) {
            glDeleteFramebuffers(1, &_framebuffer);
            glDeleteRenderbuffers(2, renderbuffers);
        }
        // Another host's context that was current here stays current.
        if (previous != _context && previous != EGL_NO_CONTEXT) {
            eglMakeCurrent(previousDisplay, previousDraw, previousRead, previous);
        } else {
            // eglDestroyContext would only mark a context that is still current for deletion, so
            // it is released first.
            eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
    if (_pbuffer != EGL_NO_SURFACE) {
        eglDestroySurface(d, _pbuffer);
    }
    eglDestroyContext(d, _context);
}

bool EglHost::makeCurrent(EGLSurface surface) {
    if (surface == EGL_NO_SURFACE) {
        surface = _pbuffer;
    }
    return eglMakeCurrent(_display->getDisplay(), surface, surface, _context) == EGL_TRUE;
}

std::uint32_t EglHost::resize(Size const& size) {
    if (size.width == 0 || size.height == 0) {
        throw std::invalid_argument("the view has no pixels");
    }
    if (_framebuffer != 0 && size == _size) {
        return _framebuffer;
    }
    CurrentScope const current(*this);
    GlBindingScope const restore;
    // Names and attachments are made once. Going from 640 x 480 to 800 x 600 only gives the same
    // renderbuffers new storage, and the attachments stay in place.
    bool const made = _framebuffer == 0;
    if (made) {
        glGenFramebuffers(1, &_framebuffer);
        glGenRenderbuffers(1, &_colorRenderbuffer);
        glGenRenderbuffers(1, &_depthStencilRenderbuffer);
    }
    auto const width = static_cast<GLsizei>(size.width);
    auto const height = static_cast<GLsizei>(size.height);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthStencilRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    if (made) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colorRenderbuffer);
        // OpenGL ES 2 has no combined depth-stencil attachment point, so the packed buffer is
        // attached at both.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  _depthStencilRenderbuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  _depthStencilRenderbuffer);
    }
    GLenum const status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        common::log2Error(common::kTagBridge, "failed to make complete framebuffer object %x (%u x %u)",
                          status, size.width, size.height);
        // The buffers no longer have the old size. If 800 x 600 failed after 640 x 480 and the old
        // size were kept, asking for 640 x 480 again would return early with the wrong storage.
        _size = Size();
        throw std::runtime_error("incomplete default framebuffer");
    }
    _size = size;
    return _framebuffer;
}

void EglHost::_discardDepthStencil() {
    if (_discardSupported) {
        discardDepthStencil(false);
    }
}

void EglHost::present() {
    if (_framebuffer == 0) {
        throw std::logic_error("present before the first resize");
    }
    CurrentScope const current(*this);
    GlBindingScope const restore;
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    // The discard comes before glFinish so that the driver can skip storing depth and stencil as
    // it completes the frame.
    _discardDepthStencil();
    glFinish();
}

std::shared_ptr<image::ImageData> EglHost::presentAndReadBack() {
    present();
    // present() put the earlier binding back when it returned, so the framebuffer is bound again
    // for the read; the context is still current.
    GlBindingScope const restore;
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    return readBackBoundFramebuffer(_size);
}

std::shared_ptr<image::ImageData> readBackBoundFramebuffer(base::toolkit::SizeT<unsigned int> const& size) {
    auto imageData =
        std::make_shared<image::ImageData>(size.width, size.height, image::PixelFormat::RGBA8888);
    // RGBA rows are a multiple of 4 bytes, so this alignment adds no padding: 3 pixels take 12
    // bytes. The setting stays in the context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), GL_RGBA,
                 GL_UNSIGNED_BYTE, imageData->getBuffer());
    // OpenGL rows run bottom up; images run top down.
    std::size_t const line = imageData->getLineByteLength();
    std::vector<unsigned char> swap(line);
    unsigned char* rows = imageData->getBuffer();
    // Swaps rows from both ends inwards: with 5 rows, 0 and 4, then 1 and 3, while 2 stays. A
    // height of 0 would wrap bottom to the largest unsigned value, hence the need for a non-empty
    // size.
    for (unsigned top = 0, bottom = size.height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(swap.data(), rows + top * line, line);
        std::memcpy(rows + top * line, rows + bottom * line, line);
        std::memcpy(rows + bottom * line, swap.data(), line);
    }
    return imageData;
}

}  // namespace varmo::platform::egl
