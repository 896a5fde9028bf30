#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "varmo/base/toolkit/SizeT.h"
#include "varmo/platform/Image.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::platform {

// Where a container's OpenGL ES frames go. A process uses one kind only: the
// two kinds reach the driver through different EGL displays, and contexts of
// one share group cannot span them.
enum class GlSurfaceKind {
    Headless,
    Window,
};

const char* glSurfaceKindName(GlSurfaceKind kind);

// A surface of the other kind was asked for after the first one fixed it.
class GlSurfaceKindError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Fixes the process's kind at the first call; later calls with the same kind
// do nothing, with the other one throw GlSurfaceKindError. Thread-safe.
void claimGlSurfaceKind(GlSurfaceKind kind);
// The kind fixed so far, if any.
std::optional<GlSurfaceKind> claimedGlSurfaceKind();

// What a container needs from its layer and context: an OpenGL ES 2 context
// in the process's share group, the layer's size in pixels, colour storage
// for the container's framebuffer, present and release. Used on the thread
// that made it.
class GlSurface {
public:
    using PixelSize = base::toolkit::SizeT<unsigned int>;

    virtual ~GlSurface() = default;

    virtual GlSurfaceKind kind() const = 0;

    // False once released or when the driver refuses.
    virtual bool makeCurrent() = 0;
    virtual bool isCurrent() const = 0;

    // The layer's size in pixels.
    virtual PixelSize pixelSize() const = 0;
    // The size as whoever keeps the layer reports it ("W x H pixels"),
    // before it was made a pixel size: what a refused size is named by.
    virtual std::string describeSize() const;

    // True when the surface itself is the colour buffer: the container draws
    // into framebuffer 0 and makes no render buffers of its own.
    virtual bool drawsToDefaultFramebuffer() const = 0;

    // The layer the container draws for now has this size in pixels. A
    // surface whose colour storage the container sizes gives its next
    // storage that size; an empty size keeps the last one. A window's
    // drawable follows its window and ignores it.
    virtual void layerResized(PixelSize const& /*pixels*/) {}

    // Gives the bound GL_RENDERBUFFER colour storage of the layer's pixel
    // size. False, with a log line, when the driver refuses or the surface
    // has no such storage.
    virtual bool allocateColorStorage() = 0;

    // Shows the frame drawn into the bound framebuffer. With read-back on,
    // its colour is first copied into lastPresentedFrame.
    virtual void present() = 0;

    void setReadBack(bool on) { readBack_ = on; }
    bool readBack() const { return readBack_; }
    // RGBA8888, top row first; null until a frame was read back.
    std::shared_ptr<image::ImageData const> lastPresentedFrame() const { return lastFrame_; }
    // The same frame as a host image of that scale; null until a frame was
    // read back.
    ImagePtr lastPresentedImage(double scale) const;

    // Drops the context; afterwards makeCurrent fails. Idempotent.
    virtual void release() = 0;

protected:
    void keepPresentedFrame(std::shared_ptr<image::ImageData const> frame) { lastFrame_ = std::move(frame); }

private:
    bool readBack_ = false;
    std::shared_ptr<image::ImageData const> lastFrame_;
};

}  // namespace varmo::platform
