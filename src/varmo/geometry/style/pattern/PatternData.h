#pragma once

#include <memory>

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::style::pattern {

// What a line pattern is made of.
struct PatternData {
    // Repeated along the line; required.
    std::shared_ptr<image::ImageData> image;
    // The gap between two repeats, in half points at the scale drawn.
    float distance = 0.0f;
    // Optional; packed beside the pattern image.
    std::shared_ptr<image::ImageData> symbol;
    bool pinStart = false;
    bool pinEnd = false;
};

}  // namespace varmo::geometry::style::pattern
