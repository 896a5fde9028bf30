#include "varmo/graphics/factory/GraphicsDeviceFactory.h"

#include "varmo/common/Log.h"

namespace varmo::graphics::factory {

namespace {

constexpr std::uint32_t kVulkanDeviceType = 2;

}  // namespace

// Neither device exists yet: each branch answers null until its back end is
// linked in here.
std::shared_ptr<device::IGraphicsDevice> CreateGraphicsDevice(device::GraphicsDeviceInfo const& info,
                                                              std::shared_ptr<content::AssetManager> const&) {
    if (info.deviceType == kVulkanDeviceType) {
        common::log2Error(
            common::kTagCore,
            "CreateGraphicsDevice: device type %u asks for the Vulkan graphics device, which this "
            "build does not have yet",
            info.deviceType);
        return nullptr;
    }
    common::log2Error(
        common::kTagCore,
        "CreateGraphicsDevice: device type %u asks for the OpenGL ES graphics device, which this "
        "build does not have yet",
        info.deviceType);
    return nullptr;
}

}  // namespace varmo::graphics::factory
