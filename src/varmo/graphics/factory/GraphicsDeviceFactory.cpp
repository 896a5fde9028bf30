#include "varmo/graphics/factory/GraphicsDeviceFactory.h"

#include <vector>

#include "varmo/common/Log.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/platform/vulkan/OffscreenSurface.h"

namespace varmo::graphics::factory {

namespace {

constexpr std::uint32_t kVulkanDeviceType = 2;

}  // namespace

// What the Vulkan device is made with. A Linux host presents through the
// offscreen surface, which needs no instance extension beyond the surface one.
std::vector<const char*> const layerIds;
std::vector<const char*> const instanceExtensionNames{"VK_KHR_surface"};
std::vector<const char*> const deviceExtensionNames{"VK_KHR_swapchain", "VK_KHR_maintenance1"};

std::shared_ptr<device::IGraphicsDevice> CreateGraphicsDevice(
    device::GraphicsDeviceInfo const& info, std::shared_ptr<content::asset::AssetManager> const& assets) {
    if (info.deviceType == kVulkanDeviceType) {
        // The surface entry points answer for the offscreen surface whose
        // address the description carries.
        platform::vulkan::installOffscreenSurface();
        return std::make_shared<VulkanGraphicsDevice>(layerIds, instanceExtensionNames, deviceExtensionNames,
                                                      info, assets);
    }
    // Every other type gets the OpenGL ES device, whose initialize refuses
    // the types it does not serve.
    return std::make_shared<device::GraphicsDevice>(info, assets);
}

}  // namespace varmo::graphics::factory
