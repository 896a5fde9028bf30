#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "varmo/image/PixelFormat.h"
#include "varmo/platform/Image.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::bridge {

using ImageDataPtr = std::shared_ptr<image::ImageData>;

// A host image as an engine bitmap: encoded as PNG (RGB when every alpha is
// 255, RGBA otherwise) and decoded by the engine's decoder, so host images
// and packaged ones take the same road. Null for a null image (no line) or
// one that cannot be encoded (one line).
ImageDataPtr convertBitmapObjectToImageData(platform::ImagePtr const& image, bool packing);

// Encoded image bytes as an engine bitmap: grey with alpha becomes RGBA,
// 16-bit and depth results are refused, and with packing RGB and RGBA become
// RGB565 and RGBA4444. Null data gives null with one line; bytes that do not
// decode give null with one line; refused formats give null without one.
ImageDataPtr convertNSDataToImageData(std::optional<std::span<const std::uint8_t>> data, bool packing);

// True for RGB and RGBA, false for the other bitmap formats 1 to 8; throws
// std::logic_error "unsupported pixel format" for any other value.
bool GetPackablePixelFormat(image::PixelFormat format);

// A new 16-bit bitmap for RGB (RGB565) and RGBA (RGBA4444); any other
// format gives the bitmap itself. The given bitmap is never changed.
ImageDataPtr convertImageFormat(ImageDataPtr const& image);

// The value with its four bytes in reverse order.
constexpr std::uint32_t swap_uint32(std::uint32_t value) {
    return ((value << 24) & 0xFF000000u) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) |
           (value >> 24);
}

}  // namespace varmo::bridge
