#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "varmo/image/ImageData.h"

namespace varmo::test::style {

using Texel = std::array<int, 4>;

// Texel (x, y) of an RGBA8888 image as r, g, b, a.
inline Texel texelAt(image::ImageData const& image, int x, int y) {
    const unsigned char* p = image.getConstBuffer() +
                             static_cast<std::size_t>(y) * image.getLineByteLength() +
                             static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// An RGBA8888 image of one colour.
inline std::shared_ptr<image::ImageData> solidImage(
    unsigned int width, unsigned int height, unsigned int rgba,
    image::PixelFormat format = image::PixelFormat::RGBA8888) {
    auto made = std::make_shared<image::ImageData>(width, height, format);
    made->fillColor(image::Color(rgba));
    return made;
}

inline constexpr Texel kClear{255, 255, 255, 0};

}  // namespace varmo::test::style
