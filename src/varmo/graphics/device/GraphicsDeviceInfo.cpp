/*
 * Translates a device colour format into the bitmap format with the same channels and bit depths.
 */
#include "varmo/graphics/device/GraphicsDeviceInfo.h"

#include <stdexcept>

namespace varmo::graphics::device {

image::PixelFormat GraphicsDeviceInfo::DevicePixelFormatToImagePixelFormat(DevicePixelFormat format) {
    switch (format) {
        case DevicePixelFormat::RGB:
            return image::PixelFormat::RGB888;
        case DevicePixelFormat::RGBA:
            return image::PixelFormat::RGBA8888;
        case DevicePixelFormat::RGB565:
            return image::PixelFormat::RGB565;
        case DevicePixelFormat::RGBA4:
            // Four bits for each of four channels, 16 bits per pixel.
            return image::PixelFormat::RGBA4444;
        // Also catches values cast from outside the enum.
        default:
            throw std::logic_error("Can't convert a format!");
    }
}

}  // namespace varmo::graphics::device
