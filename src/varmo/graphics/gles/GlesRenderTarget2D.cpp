/*
 * Ties a frame buffer object to the attachments it draws into and keeps them alive through shared
 * pointers. A target built with a context can delete its frame buffer, and one with depth and
 * stencil buffers can also swap its colour texture for one of another size. A target built from
 * just a handle and a size has no context, so it refuses to resize and releasing it deletes
 * nothing.
 */
#include "varmo/graphics/gles/GlesRenderTarget2D.h"

#include <stdexcept>

namespace varmo::graphics::device {

RenderTarget2D::RenderTarget2D(std::uint32_t handle_, std::int32_t width_, std::int32_t height_)
    : handle(handle_), width(width_), height(height_) {}

// One buffer serves as both depth and stencil, so it is copied into the first member and moved
// only into the second. Members are initialised in the order the class declares them, so
// depthRenderBuffer must be declared before stencilRenderBuffer, and colorRenderBuffer before
// width and height, which read it. The colour buffer must not be null.
RenderTarget2D::RenderTarget2D(std::shared_ptr<IRenderingContext> context_, std::uint32_t handle_,
                               std::shared_ptr<buffer::IRenderBuffer> colorRenderBuffer_,
                               std::shared_ptr<buffer::IRenderBuffer> depthStencilRenderBuffer)
    : context(std::move(context_)),
      colorRenderBuffer(std::move(colorRenderBuffer_)),
      depthRenderBuffer(depthStencilRenderBuffer),
      stencilRenderBuffer(std::move(depthStencilRenderBuffer)),
      handle(handle_),
      width(static_cast<std::int32_t>(colorRenderBuffer->getWidth())),
      height(static_cast<std::int32_t>(colorRenderBuffer->getHeight())) {}

// The size comes from the colour texture, read through the member because the parameter has
// already been moved from. The texture must not be null, and colorTexture must be declared before
// width and height.
RenderTarget2D::RenderTarget2D(std::shared_ptr<IRenderingContext> context_, std::uint32_t handle_,
                               std::shared_ptr<texture::ITexture> colorTexture_,
                               std::shared_ptr<buffer::IRenderBuffer> depthRenderBuffer_,
                               std::shared_ptr<buffer::IRenderBuffer> stencilRenderBuffer_,
                               RenderTargetDescriptor const& descriptor_)
    : context(std::move(context_)),
      colorTexture(std::move(colorTexture_)),
      depthRenderBuffer(std::move(depthRenderBuffer_)),
      stencilRenderBuffer(std::move(stencilRenderBuffer_)),
      descriptor(descriptor_),
      handle(handle_),
      width(static_cast<std::int32_t>(colorTexture->getWidth())),
      height(static_cast<std::int32_t>(colorTexture->getHeight())) {}

// Needs both the depth and the stencil buffer, even if only one is in use, and throws before
// anything has changed.
void RenderTarget2D::resizeTarget(std::shared_ptr<texture::ITexture> newColorTexture) {
    if (!context || !depthRenderBuffer || !stencilRenderBuffer || !newColorTexture) {
        throw std::logic_error("render target cannot be resized");
    }
    RenderTargetAttachment attachment;
    attachment.colorKind = kTextureAttachment;
    attachment.colorHandle = newColorTexture->getHandle();
    attachment.depthKind = descriptor.depthAttachment;
    attachment.depthHandle = depthRenderBuffer->getHandle();
    attachment.stencilKind = descriptor.stencilAttachment;
    attachment.stencilHandle = stencilRenderBuffer->getHandle();
    int const newWidth = static_cast<int>(newColorTexture->getWidth());
    int const newHeight = static_cast<int>(newColorTexture->getHeight());
    // The context may answer with a different frame buffer name, so the old handle must not be
    // cached elsewhere. The members are updated only after this call: if it throws, the target
    // still holds its former handle, texture and size, and the old texture stays referenced while
    // the call runs.
    handle = context->resizeFrameBufferObject(handle, newWidth, newHeight, descriptor, &attachment);
    colorTexture = std::move(newColorTexture);
    width = newWidth;
    height = newHeight;
}

// The frame buffer is deleted while the context and attachments are still held. Dropping the
// context afterwards makes a second call harmless, since the deletion is then skipped. The handle
// and size keep their old values, so they say nothing about whether the target is still usable.
void RenderTarget2D::release() {
    if (context) {
        context->deleteFrameBufferObject(handle);
    }
    context.reset();
    colorTexture.reset();
    depthTexture.reset();
    stencilTexture.reset();
    colorRenderBuffer.reset();
    depthRenderBuffer.reset();
    stencilRenderBuffer.reset();
}

}  // namespace varmo::graphics::device
