#include "varmo/platform/Image.h"

#include <cmath>

namespace varmo::platform {

Image::Image(int width, int height, std::vector<std::uint8_t> pixels, double scale)
    : width_(width), height_(height), scale_(scale), pixels_(std::move(pixels)) {}

ImagePtr Image::fromPixels(int width, int height, std::vector<std::uint8_t> pixels, double scale) {
    if (width <= 0 || height <= 0 || !std::isfinite(scale) || scale <= 0.0) {
        return nullptr;
    }
    // Both sides are below 2^31, so the product fits in 64 bits.
    std::uint64_t const expected = std::uint64_t(width) * std::uint64_t(height) * 4u;
    if (pixels.size() != expected) {
        return nullptr;
    }
    return ImagePtr(new Image(width, height, std::move(pixels), scale));
}

}  // namespace varmo::platform
