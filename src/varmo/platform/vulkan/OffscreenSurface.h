#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/image/ImageData.h"

namespace varmo::platform::vulkan {

// The native object a Vulkan surface is made from on a Linux host, which has
// no window-system surface the driver could present to headless. Its address
// travels in the reserved field of the graphics device description.
//
// A swap chain on it is a set of ordinary device images. Acquire hands them
// out in turn; present copies the image to host memory and gives the frame,
// as an RGBA8888 bitmap, to the frame sink. Everything runs on the thread that
// drives the device, and the object must outlive every surface made from it.
class OffscreenSurface {
public:
    using FrameSink = std::function<void(std::shared_ptr<image::ImageData> const& frame)>;

    OffscreenSurface();
    OffscreenSurface(OffscreenSurface const&) = delete;
    OffscreenSurface& operator=(OffscreenSurface const&) = delete;

    // Current extent 0xFFFFFFFF (the swap chain chooses), 2 to 3 images,
    // identity transform, opaque and inherited alpha, colour attachment and
    // transfer usage.
    static VkSurfaceCapabilitiesKHR DefaultCapabilities();

    // What the surface reports; tests replace them before the device asks.
    void setCapabilities(VkSurfaceCapabilitiesKHR const& capabilities) { capabilities_ = capabilities; }
    VkSurfaceCapabilitiesKHR const& getCapabilities() const { return capabilities_; }
    void setFormats(std::vector<VkSurfaceFormatKHR> formats) { formats_ = std::move(formats); }
    std::vector<VkSurfaceFormatKHR> const& getFormats() const { return formats_; }

    void setFrameSink(FrameSink sink) { sink_ = std::move(sink); }
    // Debug switch: when not empty, every presented frame is also written into
    // this folder as "frame-NNNNNN.png".
    void setPngDirectory(std::string directory) { pngDirectory_ = std::move(directory); }

    // The next acquire answers `result` and hands out no image.
    void failNextAcquire(VkResult result) { nextAcquireFailure_ = result; }

    // What happened on the surface so far.
    std::uint64_t getPresentedFrameCount() const { return presentedFrames_; }
    std::uint32_t getSwapchainCreateCount() const { return swapchainsCreated_; }
    // The old swap chain passed to the last creation (null when none was).
    VkSwapchainKHR getLastOldSwapchain() const { return lastOldSwapchain_; }
    // The image count of the last swap chain made.
    std::uint32_t getLastImageCount() const { return lastImageCount_; }
    std::uint32_t getLiveSurfaceCount() const { return liveSurfaces_; }
    std::uint32_t getLiveSwapchainCount() const { return liveSwapchains_; }

    // Called by the entry points below.
    VkResult _takeAcquireFailure();
    void _onSurfaceCreated() { ++liveSurfaces_; }
    void _onSurfaceDestroyed() { --liveSurfaces_; }
    void _onSwapchainCreated(VkSwapchainKHR oldSwapchain, std::uint32_t imageCount);
    void _onSwapchainDestroyed() { --liveSwapchains_; }
    void _deliver(std::shared_ptr<image::ImageData> const& frame);

private:
    VkSurfaceCapabilitiesKHR capabilities_;
    std::vector<VkSurfaceFormatKHR> formats_;
    FrameSink sink_;
    std::string pngDirectory_;
    VkResult nextAcquireFailure_ = VK_SUCCESS;
    std::uint64_t presentedFrames_ = 0;
    std::uint32_t swapchainsCreated_ = 0;
    VkSwapchainKHR lastOldSwapchain_ = VK_NULL_HANDLE;
    std::uint32_t lastImageCount_ = 0;
    std::uint32_t liveSurfaces_ = 0;
    std::uint32_t liveSwapchains_ = 0;
};

// The surface and swap-chain entry points of the offscreen surface by name
// (surface creation through kCreateNativeSurfaceName); any other name goes to
// the loader.
PFN_vkVoidFunction offscreenSurfaceProcAddr(VkInstance instance, const char* name);

// Makes the Vulkan back end look its surface entry points up in
// offscreenSurfaceProcAddr.
void installOffscreenSurface();

}  // namespace varmo::platform::vulkan
