#include "varmo/platform/egl/HeadlessGlSurface.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"

namespace varmo::platform::egl {

using common::kTagBridge;
using common::log2Error;

namespace {

void checkSize(GlSurface::PixelSize const& size) {
    if (size.width == 0 || size.height == 0) {
        throw std::invalid_argument("a GL surface needs a non-empty pixel size");
    }
}

}  // namespace

HeadlessGlSurface::HeadlessGlSurface(PixelSize const& pixelSize, std::shared_ptr<EglDisplay> display)
    : pixelSize_(pixelSize) {
    checkSize(pixelSize);
    claimGlSurfaceKind(GlSurfaceKind::Headless);
    host_ = std::make_unique<EglHost>(std::move(display));
}

HeadlessGlSurface::~HeadlessGlSurface() = default;

void HeadlessGlSurface::setPixelSize(PixelSize const& pixelSize) {
    checkSize(pixelSize);
    pixelSize_ = pixelSize;
}

void HeadlessGlSurface::layerResized(PixelSize const& pixels) {
    if (pixels.width != 0 && pixels.height != 0) {
        pixelSize_ = pixels;
    }
}

bool HeadlessGlSurface::makeCurrent() {
    return host_ != nullptr && (isCurrent() || host_->makeCurrent());
}

bool HeadlessGlSurface::isCurrent() const {
    return host_ != nullptr && eglGetCurrentContext() == host_->getContext();
}

bool HeadlessGlSurface::allocateColorStorage() {
    if (!isCurrent()) {
        log2Error(kTagBridge, "headless surface: colour storage asked for without its context current");
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, static_cast<GLsizei>(pixelSize_.width),
                          static_cast<GLsizei>(pixelSize_.height));
    GLenum const error = glGetError();
    if (error != GL_NO_ERROR) {
        log2Error(kTagBridge, "headless surface: colour storage of %u x %u refused (GL error 0x%04X)",
                  pixelSize_.width, pixelSize_.height, error);
        return false;
    }
    storageSize_ = pixelSize_;
    return true;
}

void HeadlessGlSurface::present() {
    if (!isCurrent()) {
        log2Error(kTagBridge, "headless surface: present without its context current");
        return;
    }
    if (readBack()) {
        GLenum const status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (storageSize_.width == 0 || status != GL_FRAMEBUFFER_COMPLETE) {
            log2Error(kTagBridge, "headless surface: no complete framebuffer to read back (status 0x%04X)",
                      status);
        } else {
            keepPresentedFrame(readBackBoundFramebuffer(storageSize_));
        }
    }
    // The frame is done when present returns, as a swap would have it.
    glFinish();
}

void HeadlessGlSurface::release() {
    host_.reset();
}

}  // namespace varmo::platform::egl
