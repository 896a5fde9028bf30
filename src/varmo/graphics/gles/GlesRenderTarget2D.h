#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/buffer/IRenderBuffer.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/graphics/texture/ITexture.h"

namespace varmo::graphics::device {

// A GL framebuffer as a render target: either one made elsewhere (the host
// view's framebuffer, no context, nothing owned) or one this back end made,
// whose attachments the target keeps alive until release().
class RenderTarget2D : public base::object::ObjectBase<IRenderTarget> {
public:
    // Wraps a framebuffer made elsewhere.
    RenderTarget2D(std::uint32_t handle, std::int32_t width, std::int32_t height);
    // A framebuffer with render buffers; the second serves as depth and stencil.
    RenderTarget2D(std::shared_ptr<IRenderingContext> context, std::uint32_t handle,
                   std::shared_ptr<buffer::IRenderBuffer> colorRenderBuffer,
                   std::shared_ptr<buffer::IRenderBuffer> depthStencilRenderBuffer);
    // A framebuffer that renders into `colorTexture`.
    RenderTarget2D(std::shared_ptr<IRenderingContext> context, std::uint32_t handle,
                   std::shared_ptr<texture::ITexture> colorTexture,
                   std::shared_ptr<buffer::IRenderBuffer> depthRenderBuffer,
                   std::shared_ptr<buffer::IRenderBuffer> stencilRenderBuffer,
                   RenderTargetDescriptor const& descriptor);

    std::uint32_t getTarget() const override { return target; }
    std::uint32_t getHandle() const override { return handle; }
    void setSize(int width_, int height_) override {
        width = width_;
        height = height_;
    }
    std::int32_t getWidth() const override { return width; }
    std::int32_t getHeight() const override { return height; }
    std::shared_ptr<texture::ITexture> const& getColorTexture(unsigned) const override {
        return colorTexture;
    }
    std::shared_ptr<texture::ITexture> const& getDepthTexture() const override { return depthTexture; }
    std::shared_ptr<texture::ITexture> const& getStencilTexture() const override { return stencilTexture; }
    // Only a target this back end made with depth and stencil render buffers
    // can be resized; any other throws std::logic_error.
    void resizeTarget(std::shared_ptr<texture::ITexture> colorTexture) override;
    void release() override;
    void setName(std::string const& name_) override { name = name_; }
    std::string getName() const override { return name; }
    void setRenderTargetScale(float scale) override { renderTargetScale = scale; }
    float getRenderTargetScale() const override { return renderTargetScale; }

    std::shared_ptr<buffer::IRenderBuffer> const& getColorRenderBuffer() const { return colorRenderBuffer; }
    std::shared_ptr<buffer::IRenderBuffer> const& getDepthRenderBuffer() const { return depthRenderBuffer; }
    std::shared_ptr<buffer::IRenderBuffer> const& getStencilRenderBuffer() const {
        return stencilRenderBuffer;
    }
    RenderTargetDescriptor const& getDescriptor() const { return descriptor; }

private:
    std::shared_ptr<IRenderingContext> context;
    std::shared_ptr<texture::ITexture> colorTexture;
    std::shared_ptr<texture::ITexture> depthTexture;
    std::shared_ptr<texture::ITexture> stencilTexture;
    std::shared_ptr<buffer::IRenderBuffer> colorRenderBuffer;
    std::shared_ptr<buffer::IRenderBuffer> depthRenderBuffer;
    std::shared_ptr<buffer::IRenderBuffer> stencilRenderBuffer;
    RenderTargetDescriptor descriptor;
    std::uint32_t handle;
    std::uint32_t target = static_cast<std::uint32_t>(RenderTargetType::Texture2D);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string name;
    float renderTargetScale = 1.0f;
};

}  // namespace varmo::graphics::device
