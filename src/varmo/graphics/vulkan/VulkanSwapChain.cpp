/*
 * Chooses the settings of a Vulkan swap chain for the graphics device's surface, then creates,
 * replaces and destroys the chain. intializeSwapChain has to succeed first: it resolves the entry
 * points, queries the surface and leaves the chosen format, extent, image count and transform in
 * members. createSwapChain builds from those members without querying the surface again, so a
 * changed surface calls for another initialisation before the chain is rebuilt. Once a chain
 * exists, its images can be fetched.
 */
#include "varmo/graphics/vulkan/VulkanSwapChain.h"

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace varmo::graphics {

using common::kTagCore;
using platform::vulkan::getSurfaceProcAddr;

namespace {

// Looks one entry point up; a missing one is logged as an error after its
// group's prefix.
template <class F>
bool load(F& target, VkInstance instance, const char* prefix, const char* name) {
    // The cast trusts the caller to pair each name with a pointer of the matching function type;
    // nothing here can check it.
    target = reinterpret_cast<F>(getSurfaceProcAddr(instance, name));
    if (target != nullptr) {
        return true;
    }
    common::log2Error(kTagCore, "%s%s", prefix, name);
    return false;
}

}  // namespace

// Takes the instance and device as bare pointers, so the graphics device must already hold both,
// and they must outlive this object.
VulkanSwapChain::VulkanSwapChain(VulkanGraphicsDevice* graphicsDevice)
    : instance_(graphicsDevice->getInstance().get()),
      vulkanDevice_(graphicsDevice->getDevice().get()),
      graphicsDevice_(graphicsDevice) {}

VkResult VulkanSwapChain::intializeSwapChain() {
    // Cleared first, so that a failed repeat blocks createSwapChain even if an earlier run
    // succeeded. The steps below depend on their order: the queries call the loaded entry points,
    // and managePresentMode reads the capabilities they store.
    initialized_ = false;
    VkResult result = createSwapChainExtensions();
    if (result != VK_SUCCESS) {
        return result;
    }
    if ((result = getSupportedFormats()) != VK_SUCCESS) {
        return result;
    }
    if ((result = getSurfaceCapabilitiesAndPresentMode()) != VK_SUCCESS) {
        return result;
    }
    managePresentMode();
    initialized_ = true;
    return VK_SUCCESS;
}

VkResult VulkanSwapChain::createSwapChainExtensions() {
    // Every surface and swap-chain entry point comes through the surface
    // look-up, so that a platform surface that is not the loader's answers all
    // of them. A missing one fails the swap chain rather than the host process.
    VkInstance const instance = instance_->getInstance();
    const char* const instancePrefix = "Unable to locate the vkGetInstanceProcAddr: ";
    const char* const devicePrefix = "Unable to locate the vkGetDeviceProcAddr: ";
    // The chain of && stops at the first missing entry point, so only that name is logged and the
    // pointers after it are not looked up.
    bool const loaded = load(fpGetPhysicalDeviceSurfaceSupportKHR_, instance, instancePrefix,
                             "vkGetPhysicalDeviceSurfaceSupportKHR") &&
                        load(fpGetPhysicalDeviceSurfaceCapabilitiesKHR_, instance, instancePrefix,
                             "vkGetPhysicalDeviceSurfaceCapabilitiesKHR") &&
                        load(fpGetPhysicalDeviceSurfaceFormatsKHR_, instance, instancePrefix,
                             "vkGetPhysicalDeviceSurfaceFormatsKHR") &&
                        load(fpGetPhysicalDeviceSurfacePresentModesKHR_, instance, instancePrefix,
                             "vkGetPhysicalDeviceSurfacePresentModesKHR") &&
                        load(fpDestroySurfaceKHR_, instance, instancePrefix, "vkDestroySurfaceKHR") &&
                        load(fpCreateSwapchainKHR_, instance, devicePrefix, "vkCreateSwapchainKHR") &&
                        load(fpDestroySwapchainKHR_, instance, devicePrefix, "vkDestroySwapchainKHR") &&
                        load(fpGetSwapchainImagesKHR_, instance, devicePrefix, "vkGetSwapchainImagesKHR") &&
                        load(fpAcquireNextImageKHR_, instance, devicePrefix, "vkAcquireNextImageKHR") &&
                        load(fpQueuePresentKHR_, instance, devicePrefix, "vkQueuePresentKHR");
    if (!loaded) {
        common::log2Error(kTagCore, "The swap chain is missing an entry point: no frames can be drawn.");
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    return VK_SUCCESS;
}

VkResult VulkanSwapChain::getSupportedFormats() {
    VkPhysicalDevice const gpu = vulkanDevice_->getPhysicalDevice();
    VkSurfaceKHR const surface = graphicsDevice_->getSurface();
    std::uint32_t count = 0;
    // With a null array the call only reports how many formats there are; the second call fills
    // the list.
    VkResult result = fpGetPhysicalDeviceSurfaceFormatsKHR_(gpu, surface, &count, nullptr);
    surfaceFormats_.clear();
    if (result == VK_SUCCESS && count > 0) {
        surfaceFormats_.resize(count);
        result = fpGetPhysicalDeviceSurfaceFormatsKHR_(gpu, surface, &count, surfaceFormats_.data());
        // The list may have shrunk between the two calls.
        surfaceFormats_.resize(count);
    }
    // The list decides, not the result code: VK_INCOMPLETE, returned when more formats exist than
    // were asked for, still leaves entries to choose from.
    if (surfaceFormats_.empty()) {
        common::log2Error(kTagCore, "The surface reports no format (%d): no swap chain can be made.",
                          static_cast<int>(result));
        return VK_ERROR_FORMAT_NOT_SUPPORTED;
    }
    // A single undefined entry means the surface has no preference, so a concrete format is chosen
    // for it. Otherwise the first reported format wins, whatever follows it.
    if (surfaceFormats_.size() == 1 && surfaceFormats_[0].format == VK_FORMAT_UNDEFINED) {
        format_ = VK_FORMAT_B8G8R8A8_UNORM;
    } else {
        format_ = surfaceFormats_[0].format;
    }
    return VK_SUCCESS;
}

VkResult VulkanSwapChain::getSurfaceCapabilitiesAndPresentMode() {
    VkPhysicalDevice const gpu = vulkanDevice_->getPhysicalDevice();
    VkSurfaceKHR const surface = graphicsDevice_->getSurface();
    VkResult const result = fpGetPhysicalDeviceSurfaceCapabilitiesKHR_(gpu, surface, &surfaceCapabilities_);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "The surface capabilities could not be read: %d",
                          static_cast<int>(result));
        return result;
    }

    // Starting from zero means that a first call which writes no count leaves the list empty and
    // skips the second. An empty list does not fail the initialisation, since managePresentMode
    // picks its mode without it.
    presentModeCount_ = 0;
    fpGetPhysicalDeviceSurfacePresentModesKHR_(gpu, surface, &presentModeCount_, nullptr);
    presentModes_.clear();
    presentModes_.resize(presentModeCount_);
    if (presentModeCount_ > 0) {
        fpGetPhysicalDeviceSurfacePresentModesKHR_(gpu, surface, &presentModeCount_, presentModes_.data());
        presentModes_.resize(presentModeCount_);
    }

    if (surfaceCapabilities_.currentExtent.width == 0xFFFFFFFFu) {
        // The surface leaves the size to the swap chain.
        auto const size = graphicsDevice_->getViewSize();
        swapChainExtent_ = {size.width, size.height};
    } else {
        // Any other width is the surface's real size, which the chain follows even where the view
        // size differs.
        swapChainExtent_ = surfaceCapabilities_.currentExtent;
    }
    return VK_SUCCESS;
}

void VulkanSwapChain::managePresentMode() {
    // FIFO is the mode Vulkan requires surfaces to support, so it needs no look-up in the list.
    swapchainPresentMode_ = VK_PRESENT_MODE_FIFO_KHR;
    // Asks for one image above the minimum, capped by the maximum, where zero means no upper
    // limit. A minimum of 2 gives 3 with a maximum of 0 or 3, but 2 with a maximum of 2.
    desiredNumberOfSwapchainImages_ = surfaceCapabilities_.minImageCount + 1;
    if (surfaceCapabilities_.maxImageCount > 0 &&
        desiredNumberOfSwapchainImages_ > surfaceCapabilities_.maxImageCount) {
        desiredNumberOfSwapchainImages_ = surfaceCapabilities_.maxImageCount;
    }
    // With identity the presentation engine does any turning the surface needs. The fallback names
    // the current transform, for which the engine adds no turn of its own.
    if ((surfaceCapabilities_.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0) {
        preTransform_ = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    } else {
        preTransform_ = surfaceCapabilities_.currentTransform;
    }
}

VkResult VulkanSwapChain::createSwapChain() {
    // Without a completed initialisation the entry points and settings below may be unset.
    if (!initialized_) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = graphicsDevice_->getSurface();
    info.minImageCount = desiredNumberOfSwapchainImages_;
    info.imageFormat = format_;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = swapChainExtent_;
    info.imageArrayLayers = 1;
    // Transfer destination lets clear and copy commands write to the images as well as render
    // passes.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.queueFamilyIndexCount = 0;
    info.pQueueFamilyIndices = nullptr;
    info.preTransform = preTransform_;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    info.presentMode = swapchainPresentMode_;
    info.clipped = VK_TRUE;
    // Naming the old chain lets the driver reuse its resources. It is retired by the call even if
    // creation fails, so it is destroyed below in either case, and the caller must have finished
    // with its images.
    info.oldSwapchain = swapchain_;

    VkDevice const device = vulkanDevice_->getDevice();
    VkSwapchainKHR fresh = VK_NULL_HANDLE;
    VkResult const result = fpCreateSwapchainKHR_(device, &info, nullptr, &fresh);
    if (swapchain_ != VK_NULL_HANDLE) {
        destroySwapChain();
    }
    // The handle started as null, so after a failed creation destroySwapChain has nothing to
    // release.
    swapchain_ = fresh;
    swapchainImageCount_ = 0;
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Swap chain creation failed: %d", static_cast<int>(result));
        return result;
    }
    // The driver may make more images than the minimum requested, so the real count is read back.
    return fpGetSwapchainImagesKHR_(device, swapchain_, &swapchainImageCount_, nullptr);
}

// The null check makes repeated calls harmless and keeps an unloaded entry point from being called
// when no chain was ever created.
void VulkanSwapChain::destroySwapChain() {
    if (swapchain_ == VK_NULL_HANDLE) {
        return;
    }
    fpDestroySwapchainKHR_(vulkanDevice_->getDevice(), swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
}

// The array needs room for the image count stored by createSwapChain, which Vulkan reads as the
// capacity and overwrites with the number written. The images belong to the chain: callers must
// not destroy them or use them after the chain is gone.
VkResult VulkanSwapChain::getSwapChainImages(VkImage* images) {
    return fpGetSwapchainImagesKHR_(vulkanDevice_->getDevice(), swapchain_, &swapchainImageCount_, images);
}

}  // namespace varmo::graphics
