#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanImage.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::graphics::texture {

// What every Vulkan texture holds: one image (empty until the first upload or
// until an existing image is adopted), the sampler chosen by the device and
// the descriptor record handed to the pipelines. Uploading is the derived
// class's.
template <class I>
class VulkanTextureBase : public base::object::ObjectBase<I> {
public:
    explicit VulkanTextureBase(VulkanGraphicsDevice* device)
        : device_(device), vkDevice_(device->getVkDevice()) {}

    std::uint32_t getHandle() const override { return 0; }
    std::uint32_t getWidth() const override { return size_.width; }
    std::uint32_t getHeight() const override { return size_.height; }
    void setUseMipmap(bool use) override { useMipmap_ = use; }
    bool getUseMipmap() const override { return useMipmap_; }

    // The Vulkan format value (VkFormat) carried in the engine's type, not an
    // engine pixel format: Vulkan textures store what the GPU samples.
    image::PixelFormat getPixelFormat() const override { return static_cast<image::PixelFormat>(format_); }
    VkFormat getVkFormat() const { return format_; }

    void setSampler(VkSampler sampler) { sampler_ = sampler; }
    VkSampler getSampler() const { return sampler_; }
    VkDescriptorImageInfo const& getDescriptorImageInfo() const { return descriptorImageInfo_; }
    VkImage getImage() const { return vulkanImage_ ? vulkanImage_->getImage() : VK_NULL_HANDLE; }
    VkImageView getImageView() const { return vulkanImage_ ? vulkanImage_->getImageView() : VK_NULL_HANDLE; }
    std::shared_ptr<VulkanImage> const& getVulkanImage() const { return vulkanImage_; }

protected:
    VulkanGraphicsDevice* device_;
    bool useMipmap_ = false;
    VkDevice vkDevice_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    std::shared_ptr<VulkanImage> vulkanImage_;
    VkDescriptorImageInfo descriptorImageInfo_{};
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    base::toolkit::SizeT<unsigned int> size_;
};

}  // namespace varmo::graphics::texture
