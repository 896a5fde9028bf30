#pragma once

#include <vk_mem_alloc.h>
#include <vulkan/vulkan.h>

namespace varmo::graphics {

class VulkanGraphicsDevice;

// An image with its view, format and extent, and the way its memory goes
// back: through the resource manager's late release when the memory allocator
// made it, directly when it sits on raw device memory, and only the view when
// it belongs to a swap chain.
class VulkanImage {
public:
    // An image of the memory allocator.
    VulkanImage(VulkanGraphicsDevice* device, VkImage image, VkImageView view, VmaAllocation allocation,
                VkFormat format, VkExtent3D extent);
    // An image on raw device memory; `memory` is null for a swap-chain image,
    // whose image stays the swap chain's. The flag has no effect.
    VulkanImage(VulkanGraphicsDevice* device, VkImage image, VkImageView view, VkDeviceMemory memory,
                VkFormat format, VkExtent3D extent, bool);
    ~VulkanImage();
    VulkanImage(VulkanImage const&) = delete;
    VulkanImage& operator=(VulkanImage const&) = delete;

    VkImage getImage() const { return image_; }
    VkImageView getImageView() const { return view_; }
    VkExtent3D getExtent() const { return extent_; }
    VkFormat getFormat() const { return format_; }
    VmaAllocation getAllocation() const { return allocation_; }
    VkDeviceMemory getMemory() const { return memory_; }

private:
    VulkanGraphicsDevice* device_;
    VkImage image_;
    VkImageView view_;
    VkExtent3D extent_;
    VkFormat format_;
    VmaAllocation allocation_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
};

}  // namespace varmo::graphics
