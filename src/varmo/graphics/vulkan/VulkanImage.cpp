/*
 * Ties an image's handles to their clean-up. The constructor that ran decides the destructor's
 * path: a non-null allocation_ hands everything to the resource manager, otherwise the handles are
 * destroyed on the spot.
 */
#include "varmo/graphics/vulkan/VulkanImage.h"

#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"

namespace varmo::graphics {

// Leaves memory_ null. The device is kept as a plain pointer and read again in the destructor, so
// it must outlive the image.
VulkanImage::VulkanImage(VulkanGraphicsDevice* device, VkImage image, VkImageView view,
                         VmaAllocation allocation, VkFormat format, VkExtent3D extent)
    : device_(device),
      image_(image),
      view_(view),
      extent_(extent),
      format_(format),
      allocation_(allocation) {}

// Leaves allocation_ null, which sends the destructor down the direct path.
VulkanImage::VulkanImage(VulkanGraphicsDevice* device, VkImage image, VkImageView view, VkDeviceMemory memory,
                         VkFormat format, VkExtent3D extent, bool)
    : device_(device), image_(image), view_(view), extent_(extent), format_(format), memory_(memory) {}

VulkanImage::~VulkanImage() {
    if (allocation_ != VK_NULL_HANDLE) {
        VulkanResourceManager* const resources = device_->getResourceManager().get();
        if (resources != nullptr && image_ != VK_NULL_HANDLE && view_ != VK_NULL_HANDLE) {
            // The frame that last used the image may still be running: it
            // goes once this swap-chain image comes round again.
            auto const& drawing = device_->getDrawingManager();
            resources->delayedDeleteImage(image_, view_, allocation_,
                                          drawing ? drawing->getCurrentSwapchainIndex() : 0u);
        }
        return;
    }
    // The direct path does not wait, so the GPU must have finished with the image by now.
    VkDevice const device = device_->getVkDevice();
    if (device == VK_NULL_HANDLE) {
        return;
    }
    // The view refers to the image and the image is bound to the memory, hence this order.
    vkDestroyImageView(device, view_, nullptr);
    if (memory_ != VK_NULL_HANDLE) {
        vkDestroyImage(device, image_, nullptr);
        vkFreeMemory(device, memory_, nullptr);
    }
}

}  // namespace varmo::graphics
