#pragma once

#include <cstdint>

namespace varmo::image {

// The layout of one pixel in a bitmap. Bitmaps accept 1 to 8; the depth
// formats 9 and 10 name texture storage of the graphics back ends only.
enum class PixelFormat : std::uint32_t {
    Unknown = 0,
    Gray = 1,       // one 8-bit grey value
    GrayAlpha = 2,  // grey byte, then alpha byte
    RGB888 = 3,     // bytes r, g, b
    RGBA8888 = 4,   // bytes r, g, b, a
    RGB565 = 5,     // 16 bits little-endian: r 11-15, g 5-10, b 0-4
    RGBA4444 = 6,   // 16 bits little-endian: r 12-15, g 8-11, b 4-7, a 0-3
    Depth16 = 7,    // one 16-bit channel
    Stencil8 = 8,   // one 8-bit channel; colour fills store the alpha in it
    Depth24Stencil8 = 9,
    Depth = 10,
};

// The kind of an encoded image.
enum class ImageFormat : std::int32_t {
    Unknown = -1,
    JPEG = 2,
    PNG = 13,
    WEBP = 14,
};

// What an encoded image decodes to, known before it is decoded.
struct ImageHeader {
    unsigned int width = 0;
    unsigned int height = 0;
    PixelFormat pixelFormat = PixelFormat::Unknown;
    ImageFormat imageFormat = ImageFormat::Unknown;

    constexpr ImageHeader() noexcept = default;
    constexpr ImageHeader(unsigned int w, unsigned int h, PixelFormat pf, ImageFormat f) noexcept
        : width(w), height(h), pixelFormat(pf), imageFormat(f) {}

    constexpr bool operator==(ImageHeader const& o) const noexcept {
        return width == o.width && height == o.height && pixelFormat == o.pixelFormat &&
               imageFormat == o.imageFormat;
    }
    constexpr bool operator!=(ImageHeader const& o) const noexcept { return !(*this == o); }
};

}  // namespace varmo::image
