#pragma once

#include <vk_mem_alloc.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/vulkan/VulkanTextureBase.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::graphics {

// The Vulkan format of each engine pixel format value (0 to 10).
inline constexpr VkFormat VulkanImageFormat[] = {
    VK_FORMAT_UNDEFINED,           VK_FORMAT_R8_UNORM,           VK_FORMAT_R8G8_UNORM,
    VK_FORMAT_R8G8B8_UNORM,        VK_FORMAT_R8G8B8A8_UNORM,     VK_FORMAT_R5G6B5_UNORM_PACK16,
    VK_FORMAT_R4G4B4A4_UNORM_PACK16, VK_FORMAT_R16_UNORM,        VK_FORMAT_R8_UNORM,
    VK_FORMAT_D24_UNORM_S8_UINT,   VK_FORMAT_D32_SFLOAT_S8_UINT,
};

// The Vulkan format of `format`; undefined outside the table.
VkFormat toVulkanImageFormat(image::PixelFormat format);

}  // namespace varmo::graphics

namespace varmo::graphics::texture {

// A sampled texture filled from bitmaps through host-visible staging buffers.
// The first upload fixes size and format and makes the image; later uploads
// must match them. A texture can also adopt an existing image (render targets
// and depth images), which then has no staging buffer. Render thread only.
class VulkanTexture2D : public VulkanTextureBase<ITexture> {
public:
    VulkanTexture2D(VulkanGraphicsDevice* device, bool perFrameStaging);
    ~VulkanTexture2D() override;
    VulkanTexture2D(VulkanTexture2D const&) = delete;
    VulkanTexture2D& operator=(VulkanTexture2D const&) = delete;

    void upload(std::shared_ptr<image::ImageData const> const& image) override;
    void uploadPartially(std::shared_ptr<image::ImageData const> const& image, unsigned x,
                         unsigned y) override;

    void setImage(std::shared_ptr<VulkanImage> image, VkSampler sampler);
    void setRgbOptimalTileSupported(bool supported) { rgbOptimalTileSupported_ = supported; }
    bool isRgbOptimalTileSupported() const { return rgbOptimalTileSupported_; }
    void _getFormatProperties(VkFormatProperties& properties) const;

    bool isPerFrameStaging() const { return perFrameStaging_; }
    std::uint32_t getMipLevels() const { return mipLevels_; }
    std::vector<VkBuffer> const& getStagingBuffers() const { return stagingBuffers_; }
    // The byte size of each staging buffer (all have the first upload's size).
    VkDeviceSize getStagingSize() const { return stagingSize_; }
    // The layout the image is left in by what has been recorded so far.
    VkImageLayout getLayout() const { return layout_; }

private:
    // The bitmap as it goes to the GPU: three-channel bitmaps and formats the
    // GPU cannot sample are expanded to RGBA8888.
    std::shared_ptr<image::ImageData const> _prepare(std::shared_ptr<image::ImageData const> const& image) const;
    bool _isSampleable(VkFormat format) const;
    void _createImage();
    VkBuffer _makeStagingBuffer(std::uint32_t index, VmaAllocation* allocation);
    void _copyImageToBuffer(image::ImageData const& bitmap, unsigned x, unsigned y);
    // Index of the staging buffer this frame writes.
    std::size_t _stagingIndex() const;

    std::uint32_t mipLevels_ = 1;
    std::vector<VkBuffer> stagingBuffers_;
    std::vector<VmaAllocation> stagingAllocations_;
    bool rgbOptimalTileSupported_ = false;
    bool perFrameStaging_;
    VkDeviceSize stagingSize_ = 0;
    VkImageLayout layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
    // One per staging buffer: signalled when the last copy submitted outside
    // a frame from that buffer has run, so the buffer may be written again.
    std::vector<VkFence> uploadFences_;
};

}  // namespace varmo::graphics::texture
