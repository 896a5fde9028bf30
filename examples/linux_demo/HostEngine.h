#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DemoOptions.h"

namespace varmo::demo {

// What the container knows of its surface when the engine is made.
struct SurfaceDescription {
    // The framebuffer the engine draws into: the container's own, or 0 when
    // the window is the colour buffer.
    std::uint32_t framebuffer = 0;
    std::string rendererName;
    double screenScale = 1.0;
    double pixelsPerInch = 0.0;
};

// The engine as the container drives it, one call per engine operation; the
// real one is the generic OpenGL ES engine (makeAppEngine), tests give their
// own. Main thread only.
class HostEngine {
public:
    virtual ~HostEngine() = default;

    // Makes the engine from the host's description and initialises it; false
    // when there is none to make.
    virtual bool create(SurfaceDescription const& surface) = 0;
    virtual void setViewSize(int width, int height) = 0;
    virtual void start() = 0;
    // The moment the host adds its views: at every resume of rendering, with
    // the drawable's size. Adding a view that exists does nothing.
    virtual void createConfigs(PixelExtent drawable) = 0;
    // The drawable got new buffers of this size: the views' viewports follow.
    virtual void viewResized(PixelExtent drawable) = 0;
    virtual void resume() = 0;
    virtual void pause() = 0;
    virtual void needDrawing() = 0;
    // One frame; true when something was drawn and the frame must be shown.
    virtual bool render() = 0;
    virtual void stop() = 0;
    virtual void release() = 0;
    // The last call of the process's teardown, after the engine is gone.
    virtual void releaseSingletons() = 0;
};

// The generic OpenGL ES engine showing one map view from the options'
// service, asset root and camera; null in a build without the engine.
std::unique_ptr<HostEngine> makeAppEngine(DemoOptions const& options);

}  // namespace varmo::demo
