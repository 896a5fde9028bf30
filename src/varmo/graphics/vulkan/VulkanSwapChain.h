#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace varmo::graphics {

class VulkanDevice;
class VulkanGraphicsDevice;
class VulkanInstance;

// The swap chain of the device's surface: its entry points, the format, image
// count, present mode, transform and extent it is made with, and the swap
// chain itself. Owned by the drawing manager; render thread only.
class VulkanSwapChain {
public:
    explicit VulkanSwapChain(VulkanGraphicsDevice* graphicsDevice);
    // Frees the lists only: the swap chain must have been destroyed.
    ~VulkanSwapChain() = default;
    VulkanSwapChain(VulkanSwapChain const&) = delete;
    VulkanSwapChain& operator=(VulkanSwapChain const&) = delete;

    // Loads the entry points and makes every choice, stopping at the first
    // failure, whose result it returns. Until it has succeeded no swap chain
    // can be made.
    VkResult intializeSwapChain();
    // VK_SUCCESS when every entry point was found. A missing one is named on
    // standard output and answered with VK_ERROR_EXTENSION_NOT_PRESENT.
    VkResult createSwapChainExtensions();
    // A surface without any format is refused with VK_ERROR_FORMAT_NOT_SUPPORTED.
    VkResult getSupportedFormats();
    VkResult getSurfaceCapabilitiesAndPresentMode();
    void managePresentMode();

    void setSwapChainExtent(std::uint32_t width, std::uint32_t height) { swapChainExtent_ = {width, height}; }
    VkExtent2D getSwapChainExtent() const { return swapChainExtent_; }
    std::uint32_t getSwapChainImageCount() const { return swapchainImageCount_; }
    VkSwapchainKHR getSwapchain() const { return swapchain_; }
    VkFormat getFormat() const { return format_; }
    std::uint32_t getDesiredNumberOfSwapchainImages() const { return desiredNumberOfSwapchainImages_; }
    VkSurfaceTransformFlagBitsKHR getPreTransform() const { return preTransform_; }
    VkPresentModeKHR getPresentMode() const { return swapchainPresentMode_; }
    bool isInitialized() const { return initialized_; }

    // Makes a swap chain for the current settings, retiring the previous one,
    // which is destroyed once the new one exists.
    VkResult createSwapChain();
    void destroySwapChain();
    // `images` has room for getSwapChainImageCount() handles.
    VkResult getSwapChainImages(VkImage* images);

    PFN_vkAcquireNextImageKHR getAcquireNextImage() const { return fpAcquireNextImageKHR_; }
    PFN_vkQueuePresentKHR getQueuePresent() const { return fpQueuePresentKHR_; }

private:
    PFN_vkQueuePresentKHR fpQueuePresentKHR_ = nullptr;
    PFN_vkAcquireNextImageKHR fpAcquireNextImageKHR_ = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceSupportKHR fpGetPhysicalDeviceSurfaceSupportKHR_ = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR fpGetPhysicalDeviceSurfaceCapabilitiesKHR_ = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceFormatsKHR fpGetPhysicalDeviceSurfaceFormatsKHR_ = nullptr;
    PFN_vkGetPhysicalDeviceSurfacePresentModesKHR fpGetPhysicalDeviceSurfacePresentModesKHR_ = nullptr;
    PFN_vkDestroySurfaceKHR fpDestroySurfaceKHR_ = nullptr;
    PFN_vkCreateSwapchainKHR fpCreateSwapchainKHR_ = nullptr;
    PFN_vkDestroySwapchainKHR fpDestroySwapchainKHR_ = nullptr;
    PFN_vkGetSwapchainImagesKHR fpGetSwapchainImagesKHR_ = nullptr;
    std::uint32_t swapchainImageCount_ = 0;
    std::uint32_t presentModeCount_ = 0;
    std::uint32_t desiredNumberOfSwapchainImages_ = 0;
    std::vector<VkSurfaceFormatKHR> surfaceFormats_;
    std::vector<VkPresentModeKHR> presentModes_;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkExtent2D swapChainExtent_{};
    VkPresentModeKHR swapchainPresentMode_ = VK_PRESENT_MODE_FIFO_KHR;
    VkSurfaceCapabilitiesKHR surfaceCapabilities_{};
    VkSurfaceTransformFlagBitsKHR preTransform_ = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    VulkanInstance* instance_;
    VulkanDevice* vulkanDevice_;
    VulkanGraphicsDevice* graphicsDevice_;
    bool initialized_ = false;
};

}  // namespace varmo::graphics
