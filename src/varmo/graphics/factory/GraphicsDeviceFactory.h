#pragma once

#include <memory>
#include <vector>

#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IGraphicsDevice.h"

namespace varmo::content::asset {
class AssetManager;
}

namespace varmo::graphics::factory {

// The instance layers, instance extensions and device extensions the Vulkan
// device is made with.
extern std::vector<const char*> const layerIds;
extern std::vector<const char*> const instanceExtensionNames;
extern std::vector<const char*> const deviceExtensionNames;

// The device a description asks for, neither sized nor initialised: device
// type 2 the Vulkan device, any other type the OpenGL ES device. `info` must
// outlive the device. A back end that is not part of this build answers null,
// with a log line.
std::shared_ptr<device::IGraphicsDevice> CreateGraphicsDevice(
    device::GraphicsDeviceInfo const& info, std::shared_ptr<content::asset::AssetManager> const& assets);

}  // namespace varmo::graphics::factory
