#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/toolkit/SizeT.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/image/PixelFormat.h"

// The host's Metal objects live in the platform layer; the description only
// carries them, so the core never includes that layer.
namespace varmo::platform::metal {
class CAMetalLayer;
class MTLDevice;
}  // namespace varmo::platform::metal

namespace varmo::graphics::device {

// What a graphics device is created from. The host fills it inside the
// application description before the engine starts; a device keeps a
// reference to the caller's record, which must outlive the device. The
// defaults are those of a fresh application description.
struct GraphicsDeviceInfo {
    // 0 OpenGL ES, 2 Vulkan, 3 Metal (1 is accepted by the OpenGL ES device).
    std::uint32_t deviceType = 2;
    std::uint32_t bitCount = 24;
    // The screen render targets a view's render-target manager creates.
    RenderTargetDescriptor renderTargetDescriptor;
    // The framebuffer name of the host view's own framebuffer (OpenGL ES).
    std::uint32_t defaultFramebuffer = 0;
    std::shared_ptr<platform::metal::CAMetalLayer> metalLayer;
    std::shared_ptr<platform::metal::MTLDevice> metalDevice;
    std::uint64_t reserved = 0;
    // The initial drawable size; the host replaces it once it knows its size.
    base::toolkit::SizeT<unsigned int> viewSize{0, 0};
    // Put in front of every shader source before compiling (OpenGL ES).
    std::string shaderPrefix;
    bool fastMathEnabled = true;
    // Screen scale of the main screen.
    float density = 2.0f;
    // The density layout is designed against.
    float referenceDensity = 2.0f;
    // density / referenceDensity.
    float densityRatio = 1.0f;
    // Pixels per inch of the display.
    float ppi = 360.0f;
    std::string rendererName;

    // The bitmap format of a colour format; any other value throws
    // std::logic_error("Can't convert a format!").
    static image::PixelFormat DevicePixelFormatToImagePixelFormat(DevicePixelFormat format);
};

}  // namespace varmo::graphics::device
