#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "DemoOptions.h"
#include "HostEngine.h"
#include "varmo/base/time/Clock.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/GlSurface.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/egl/GlBindings.h"

namespace varmo::demo {

// Starting the engine failed; what() is the reason ("Failed to create
// RenderBuffer", "Failed to create GLContext").
class ContainerStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one frame tick cost, for the frame log.
struct FrameRecord {
    base::time::TimePoint scheduled{};
    base::time::TimePoint began{};
    // render() and, when it drew, showing the frame.
    base::time::SteadyClock::duration render{};
    base::time::SteadyClock::duration present{};
    bool ran = false;  // the container could draw (context, buffers, active)
    bool drawn = false;
};

// The OpenGL ES container of a Linux host: the context and layer of a
// GlSurface, the framebuffer the engine draws into, a frame timer calling
// drawView, and the engine's lifecycle around them. Resizes reach the engine
// with sides below 5 pixels raised to 4; hiding the window pauses the engine
// and showing it again resumes it and asks for a frame. Main thread only.
class GlContainer {
public:
    GlContainer(platform::GlSurface& surface, platform::FrameTimer& timer, HostEngine& engine);
    // Releases the engine if releaseEngine was not called.
    ~GlContainer();
    GlContainer(GlContainer const&) = delete;
    GlContainer& operator=(GlContainer const&) = delete;

    // Makes the framebuffer and its buffers for the layer's size and, with a
    // usable context, the engine. False when the context is unusable or the
    // engine could not be made.
    bool initialize();
    // Gives the engine the layer's size and starts it. Throws
    // ContainerStartError when no complete framebuffer can be made or the
    // context cannot be made current. Does nothing when already active.
    void startEngine();
    // Resumes the engine (after a resize made while not rendering), lets the
    // host add its views, asks for a frame and starts the frame timer. Only
    // when active and not animating.
    void startRendering();
    // Stops the frame timer and pauses the engine. Only when active and
    // animating.
    void stopRendering();
    // The surface's layer may have changed size: while rendering, the engine
    // and the buffers follow now; otherwise at the next startRendering.
    void layout();
    // Moves the application state; a hidden or minimised window stops
    // rendering, a shown or restored one starts it again.
    void windowEvent(platform::WindowEvent event);
    // One frame, as the frame timer calls it.
    void drawView(base::time::TimePoint scheduled);
    // Stops and releases the engine and deletes the framebuffer. Idempotent.
    void releaseEngine();

    // Called after every drawView.
    void setFrameObserver(std::function<void(FrameRecord const&)> observer) { frameObserver_ = std::move(observer); }

    bool isActive() const { return active_; }
    bool isAnimating() const { return timer_.isRunning(); }
    bool glContextOK() const { return glContextOK_; }
    bool bufferCreated() const { return bufferCreated_; }
    PixelExtent bufferSize() const { return bufferSize_; }
    PixelExtent layerSize() const { return layerSize_; }
    std::uint32_t mainFrameBufferObject() const { return framebuffer_; }
    // The rate the frame timer is started with: the main screen's.
    int preferredFramesPerSecond() const { return preferredFps_; }

    // The engine's view size for a layer: each side truncated, and raised to
    // 4 when below 5.
    static PixelExtent engineViewSize(PixelExtent layer);

private:
    bool makeBuffer();
    void swapBuffers();
    void setScreenInfo(bool force);
    void resizeFromLayer();

    platform::GlSurface& surface_;
    platform::FrameTimer& timer_;
    HostEngine& engine_;
    std::function<void(FrameRecord const&)> frameObserver_;

    bool glContextOK_ = false;
    bool bufferCreated_ = false;
    bool engineMade_ = false;
    bool active_ = false;
    bool preResized_ = false;
    bool needResizeViewport_ = false;
    bool released_ = false;
    int preferredFps_ = 60;
    std::uint32_t framebuffer_ = 0;
    platform::egl::LayerRenderbuffers renderbuffers_;
    PixelExtent bufferSize_{};
    PixelExtent layerSize_{};
};

}  // namespace varmo::demo
