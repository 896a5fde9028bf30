#pragma once

#include <memory>

#include "varmo/platform/GlSurface.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::platform::egl {

// A surface with no window: the context is an EglHost's on the process's
// display, and the container's colour render buffer is plain RGBA8 storage
// of the layer's pixel size. Present waits for the frame and, with read-back
// on, keeps a copy of it.
class HeadlessGlSurface : public GlSurface {
public:
    // Fixes the process's surface kind to headless (GlSurfaceKindError when
    // windows came first), makes the context and makes it current. An empty
    // size throws std::invalid_argument, a missing display
    // EglUnavailableError.
    explicit HeadlessGlSurface(PixelSize const& pixelSize,
                               std::shared_ptr<EglDisplay> display = EglDisplay::Process());
    ~HeadlessGlSurface() override;

    // The host's layer changed size; the container's next colour storage
    // takes it. An empty size throws std::invalid_argument.
    void setPixelSize(PixelSize const& pixelSize);

    GlSurfaceKind kind() const override { return GlSurfaceKind::Headless; }
    bool makeCurrent() override;
    bool isCurrent() const override;
    PixelSize pixelSize() const override { return pixelSize_; }
    void layerResized(PixelSize const& pixels) override;
    bool drawsToDefaultFramebuffer() const override { return false; }
    bool allocateColorStorage() override;
    void present() override;
    void release() override;

private:
    std::unique_ptr<EglHost> host_;
    PixelSize pixelSize_;
    // The size of the last colour storage given out: what present reads.
    PixelSize storageSize_;
};

}  // namespace varmo::platform::egl
