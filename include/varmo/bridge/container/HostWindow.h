#pragma once

#include <functional>

#include "varmo/platform/Geometry.h"

namespace varmo::bridge {

/// The host's own OpenGL ES 2 context and the window surface it belongs to,
/// given as four calls so that any window toolkit (SDL, GLFW, plain EGL on
/// X11 or Wayland) can be used. The container draws into the window's
/// default framebuffer and calls `swapBuffers` to show a frame; the host
/// keeps owning the context and the window. Every call is made on the
/// thread that made the container (the main thread).
struct HostGlContext {
    /// Makes the host's context and window surface current; answers whether
    /// they are.
    std::function<bool()> makeCurrent;
    /// Whether the host's context is current on the calling thread.
    std::function<bool()> isCurrent;
    /// The window's drawable in pixels (SDL_GL_GetDrawableSize,
    /// glfwGetFramebufferSize, EGL_WIDTH and EGL_HEIGHT).
    std::function<platform::Size()> drawableSize;
    /// Shows the frame just drawn (SDL_GL_SwapWindow, glfwSwapBuffers,
    /// eglSwapBuffers).
    std::function<void()> swapBuffers;
};

/// What a desktop host tells the SDK about its window and screen. Main
/// thread only; each setting applies to containers made after it.
///
/// A process draws either into windows or headless: the first container's
/// surface decides, and a container of the other kind afterwards has no
/// context (its engine does not start).
class HostWindow {
public:
    HostWindow() = delete;

    /// Containers made from now on draw into the host's window through
    /// `context`, one container per window. A context with an empty call is
    /// refused with a warning and changes nothing; answers whether it was
    /// taken. The host then draws each frame itself with
    /// QMViewContainer::drawFrame, from its own event loop.
    static bool setGlContext(HostGlContext context);
    /// Containers made from now on draw headless (the default).
    static void clearGlContext();

    /// The screen the window is on: its scale in pixels per point (the
    /// drawable's width over the window's width: 2 on a doubled display)
    /// and its refresh rate in frames per second. Labels, GUIs and touches
    /// follow the scale; a container's frame stays in points. A scale not
    /// finite or not above 0, one at which a container alive could not draw
    /// its frame (QMViewContainer::setFrame's rule), or a rate below 1, is
    /// refused with a warning; answers whether the values were taken.
    /// Defaults: 1 and 60.
    static bool setScreen(double scale, int framesPerSecond = 60);
    /// The scale setScreen last took (1 until then).
    static double screenScale();

    /// Whether the application is in front: an inactive one (a minimised or
    /// hidden window) draws no frames until it is active again. Active by
    /// default.
    static void setActive(bool active);
};

}  // namespace varmo::bridge
