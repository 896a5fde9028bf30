#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/platform/Geometry.h"

namespace varmo::platform {

class Image;
// Host images travel as shared constant values; null means "no image".
using ImagePtr = std::shared_ptr<const Image>;

// A host image: RGBA8 pixels, top row first, rows packed (width × 4 bytes),
// with the scale that turns its pixel size into points.
class Image {
public:
    // Null unless width and height are positive, `pixels` holds exactly
    // width × height × 4 bytes and scale is finite and positive.
    static ImagePtr fromPixels(int width, int height, std::vector<std::uint8_t> pixels, double scale = 1.0);

    int width() const { return width_; }
    int height() const { return height_; }
    double scale() const { return scale_; }
    // The size in points: pixels divided by the scale.
    Size size() const { return Size{width_ / scale_, height_ / scale_}; }
    std::vector<std::uint8_t> const& pixels() const { return pixels_; }

private:
    Image(int width, int height, std::vector<std::uint8_t> pixels, double scale);

    int width_;
    int height_;
    double scale_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace varmo::platform
