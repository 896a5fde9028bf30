/*
 * Holds a colour and a depth-stencil attachment in one of two forms, images or textures, and
 * resolves either to a VulkanImage on request. Each resizeTarget overload replaces one form and
 * takes the size from its colour part; the constructors go through the same overloads.
 */
#include "varmo/graphics/vulkan/VulkanRenderTarget.h"

#include <utility>

#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/vulkan/VulkanTextureBase.h"

namespace varmo::graphics {

namespace {

// The pointer form of dynamic_cast gives null for an empty pointer as well as for a foreign
// texture type, so both end as an empty image.
std::shared_ptr<VulkanImage> imageOf(std::shared_ptr<texture::ITexture> const& texture) {
    auto const* vulkanTexture =
        dynamic_cast<texture::VulkanTextureBase<texture::ITexture> const*>(texture.get());
    return vulkanTexture != nullptr ? vulkanTexture->getVulkanImage() : nullptr;
}

std::int32_t side(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

}  // namespace

VulkanRenderTarget::VulkanRenderTarget(std::shared_ptr<VulkanImage> color,
                                       std::shared_ptr<VulkanImage> depthStencil) {
    resizeTarget(std::move(color), std::move(depthStencil));
}

VulkanRenderTarget::VulkanRenderTarget(std::shared_ptr<texture::ITexture> color,
                                       std::shared_ptr<texture::ITexture> depth, bool flag) {
    resizeTarget(std::move(color), std::move(depth), flag);
}

std::shared_ptr<VulkanImage> VulkanRenderTarget::getColorImage() const {
    // An image set directly wins; the texture is asked only when there is none.
    return colorImage_ ? colorImage_ : imageOf(colorTexture_);
}

std::shared_ptr<VulkanImage> VulkanRenderTarget::getDepthStencilImage() const {
    return depthStencilImage_ ? depthStencilImage_ : imageOf(depthTexture_);
}

void VulkanRenderTarget::resizeTarget(std::shared_ptr<texture::ITexture> color,
                                      std::shared_ptr<texture::ITexture> depth, bool) {
    colorTexture_ = std::move(color);
    depthTexture_ = std::move(depth);
    // The depth part never sets the size. Without a colour texture it is 0 x 0, which makes
    // VulkanRenderPass::createFrameBuffers fall back to the swap-chain extent.
    width_ = colorTexture_ ? side(colorTexture_->getWidth()) : 0;
    height_ = colorTexture_ ? side(colorTexture_->getHeight()) : 0;
}

void VulkanRenderTarget::resizeTarget(std::shared_ptr<VulkanImage> color,
                                      std::shared_ptr<VulkanImage> depthStencil) {
    colorImage_ = std::move(color);
    depthStencilImage_ = std::move(depthStencil);
    width_ = colorImage_ ? side(colorImage_->getExtent().width) : 0;
    height_ = colorImage_ ? side(colorImage_->getExtent().height) : 0;
}

}  // namespace varmo::graphics
