/*
 * Builds a host image filled with one colour, so that a test can supply an image without reading a
 * file.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "varmo/platform/Image.h"

namespace varmo::test {

// A host image of one colour (0xRRGGBBAA).
inline platform::ImagePtr solidHostImage(int width, int height, std::uint32_t rgba) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int i = 0; i < width * height; ++i) {
        // Red goes first and alpha last: 0xFF8000FF gives the bytes FF, 80, 00, FF.
        for (int shift : {24, 16, 8, 0}) {
            pixels.push_back(static_cast<std::uint8_t>(rgba >> shift));
        }
    }
    return platform::Image::fromPixels(width, height, std::move(pixels));
}

}  // namespace varmo::test
