#include "varmo/graphics/device/GraphicsDeviceInfo.h"

#include <stdexcept>

namespace varmo::graphics::device {

image::PixelFormat GraphicsDeviceInfo::DevicePixelFormatToImagePixelFormat(DevicePixelFormat format) {
    // The bitmap formats by number: 3 RGB888, 4 RGBA8888, 5 RGB565, 6 RGBA4444.
    switch (format) {
        case DevicePixelFormat::RGB:
            return static_cast<image::PixelFormat>(3);
        case DevicePixelFormat::RGBA:
            return static_cast<image::PixelFormat>(4);
        case DevicePixelFormat::RGB565:
            return static_cast<image::PixelFormat>(5);
        case DevicePixelFormat::RGBA4:
            return static_cast<image::PixelFormat>(6);
        default:
            throw std::logic_error("Can't convert a format!");
    }
}

}  // namespace varmo::graphics::device
