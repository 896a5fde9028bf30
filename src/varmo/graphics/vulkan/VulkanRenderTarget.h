#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/vulkan/VulkanImage.h"

namespace varmo::graphics {

// A colour and a depth-stencil attachment with a size, a name and a scale.
// Built from two images (the swap-chain targets, whose colour image belongs to
// the swap chain) or from two Vulkan textures (a view's additional targets).
class VulkanRenderTarget : public base::object::ObjectBase<device::IRenderTarget> {
public:
    // The value a render target reports before its scale is set.
    static constexpr float kDefaultRenderTargetScale = 1.0f;
    // The OpenGL texture-2D target value, which every target reports.
    static constexpr std::uint32_t kTarget = 3553;

    VulkanRenderTarget(std::shared_ptr<VulkanImage> color, std::shared_ptr<VulkanImage> depthStencil);
    // The flag has no effect.
    VulkanRenderTarget(std::shared_ptr<texture::ITexture> color, std::shared_ptr<texture::ITexture> depth,
                       bool);

    std::uint32_t getTarget() const override { return kTarget; }
    std::uint32_t getHandle() const override { return 0; }
    // The attachments are not touched.
    void setSize(int width, int height) override {
        width_ = width;
        height_ = height;
    }
    std::int32_t getWidth() const override { return width_; }
    std::int32_t getHeight() const override { return height_; }
    // The index plays no part: there is one colour attachment.
    std::shared_ptr<texture::ITexture> const& getColorTexture(unsigned) const override {
        return colorTexture_;
    }
    std::shared_ptr<texture::ITexture> const& getDepthTexture() const override { return depthTexture_; }
    // Depth and stencil share one attachment.
    std::shared_ptr<texture::ITexture> const& getStencilTexture() const override { return depthTexture_; }
    void resizeTarget(std::shared_ptr<texture::ITexture>) override {}
    void release() override {}
    void setName(std::string const& name) override { name_ = name; }
    std::string getName() const override { return name_; }
    void setRenderTargetScale(float scale) override { renderTargetScale_ = scale; }
    float getRenderTargetScale() const override { return renderTargetScale_; }

    // The colour image, or that of the colour texture; empty when the texture
    // is not a Vulkan texture.
    std::shared_ptr<VulkanImage> getColorImage() const;
    std::shared_ptr<VulkanImage> getDepthStencilImage() const;

    // The flag has no effect.
    void resizeTarget(std::shared_ptr<texture::ITexture> color, std::shared_ptr<texture::ITexture> depth,
                      bool);
    void resizeTarget(std::shared_ptr<VulkanImage> color, std::shared_ptr<VulkanImage> depthStencil);

private:
    std::shared_ptr<texture::ITexture> colorTexture_;
    std::shared_ptr<texture::ITexture> depthTexture_;
    std::shared_ptr<VulkanImage> colorImage_;
    std::shared_ptr<VulkanImage> depthStencilImage_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::string name_;
    float renderTargetScale_ = kDefaultRenderTargetScale;
};

}  // namespace varmo::graphics
