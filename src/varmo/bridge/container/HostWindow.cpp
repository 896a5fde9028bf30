/*
 * Lets a host that already owns an OpenGL ES context and window lend them to the map, and sets the
 * screen and application state the containers read. The host's callbacks travel inside a surface
 * factory stored in GLMapContainer's host services, and each surface the factory makes carries its
 * own copy of them. Drawing then goes through that surface, which never owns the context. A screen
 * change is checked against the live containers before it is stored, so a refusal leaves the old
 * screen untouched.
 */
#include "varmo/bridge/container/HostWindow.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "varmo/bridge/container/ContainerSupport.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/common/Log.h"
#include "varmo/platform/GlSurface.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/MainThread.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::bridge {

namespace {

using common::kTagBridge;

// A container's surface over the host's own context and window: the window
// is the colour, depth and stencil storage, and the host keeps both.
class HostContextSurface final : public platform::GlSurface {
public:
    explicit HostContextSurface(HostGlContext context) : context_(std::move(context)) {
        platform::claimGlSurfaceKind(platform::GlSurfaceKind::Window);
    }

    platform::GlSurfaceKind kind() const override { return platform::GlSurfaceKind::Window; }

    // Once released, the surface answers false without asking the host, so present() stops too,
    // because it checks isCurrent() first.
    bool makeCurrent() override { return !released_ && context_.makeCurrent(); }
    bool isCurrent() const override { return !released_ && context_.isCurrent(); }

    PixelSize pixelSize() const override {
        // Asked of the host at every call and never cached, so a resized window shows up at the
        // next query.
        platform::Size const size = context_.drawableSize();
        // A side no int holds is no drawable either: the buffers and the
        // engine's viewport count pixels in ints.
        auto side = [](double pixels) {
            // The range is tested before the cast, since converting an out-of-range double to
            // unsigned is undefined. 1080.7 gives 1080; 0.5, NaN and 3e9 give 0.
            return std::isfinite(pixels) && pixels >= 1.0 && pixels <= std::numeric_limits<int>::max()
                       ? static_cast<unsigned>(pixels)
                       : 0u;
        };
        return {side(size.width), side(size.height)};
    }

    std::string describeSize() const override {
        // Prints the host's raw numbers, so a size that pixelSize() turns into 0 can still be read
        // in the message.
        platform::Size const size = context_.drawableSize();
        char text[64];
        std::snprintf(text, sizeof text, "%g x %g pixels", size.width, size.height);
        return text;
    }

    bool drawsToDefaultFramebuffer() const override { return true; }

    bool allocateColorStorage() override {
        common::log2Error(kTagBridge, "host window: the window is the storage; there is none to give");
        return false;
    }

    void present() override {
        if (!isCurrent()) {
            common::log2Error(kTagBridge, "host window: present without the host's context current");
            return;
        }
        // The copy is taken before the swap, because the back buffer's contents are not defined
        // after it. The framebuffer binding is saved and put back around the read, so the caller's
        // GL state survives.
        if (readBack()) {
            GLint bound = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            PixelSize const size = pixelSize();
            // A window without pixels has nothing to copy, but its buffers are still swapped
            // below.
            if (size.width != 0 && size.height != 0) {
                keepPresentedFrame(platform::egl::readBackBoundFramebuffer(size));
            }
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        }
        context_.swapBuffers();
    }

    // The context is the host's: it stays.
    void release() override { released_ = true; }

private:
    HostGlContext context_;
    bool released_ = false;
};

}  // namespace

bool HostWindow::setGlContext(HostGlContext context) {
    // Checked once here, so HostContextSurface can call all four without testing them each time.
    if (!context.makeCurrent || !context.isCurrent || !context.drawableSize || !context.swapBuffers) {
        common::log2Warn(kTagBridge, "HostWindow::setGlContext refused: every call of the context is needed");
        return false;
    }
    // Read, change one entry, write back: the other services, such as the frame timer factory,
    // stay as they were.
    auto services = GLMapContainer::hostServices();
    // The requested size is ignored, since the window decides its own. The captured context is
    // copied for each surface, so one factory can serve several.
    services.makeSurface = [context = std::move(context)](GLMapContainer::PixelSize const&) {
        return std::make_shared<HostContextSurface>(context);
    };
    GLMapContainer::setHostServices(std::move(services));
    return true;
}

void HostWindow::clearGlContext() {
    auto services = GLMapContainer::hostServices();
    services.makeSurface = GLMapContainer::headlessSurfaces();
    GLMapContainer::setHostServices(std::move(services));
}

bool HostWindow::setScreen(double scale, int framesPerSecond) {
    if (!std::isfinite(scale) || scale <= 0.0 || framesPerSecond < 1) {
        common::log2Warn(kTagBridge, "HostWindow::setScreen refused: scale %g, %d frames per second", scale,
                         framesPerSecond);
        return false;
    }
    // Must pass before refusedScreenScale(), which walks the main-thread-only list of live
    // containers.
    if (!platform::MainThread::admits("HostWindow::setScreen")) {
        return false;
    }
    // Containers lay out at the screen's scale: one no driver could draw
    // would fail every frame.
    if (auto const refused = detail::refusedScreenScale(scale)) {
        common::log2Warn(kTagBridge, "HostWindow::setScreen refused: scale %g: %s", scale, refused->c_str());
        return false;
    }
    // Starts from the current screen so that its other fields keep their values. A started Metal
    // container reads the new scale at its next layoutSubviews().
    platform::Screen screen = platform::Screen::main();
    screen.scale = scale;
    screen.maximumFramesPerSecond = framesPerSecond;
    platform::Screen::setMain(screen);
    return true;
}

double HostWindow::screenScale() {
    return platform::Screen::main().scale;
}

void HostWindow::setActive(bool active) {
    platform::HostApplication::setState(active ? platform::ApplicationState::Active
                                               : platform::ApplicationState::Background);
}

}  // namespace varmo::bridge
