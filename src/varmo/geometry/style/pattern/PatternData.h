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
    // Spacing between two repeats.
    float distance = 0.0f;
    // Optional; packed beside the pattern image.
    std::shared_ptr<image::ImageData> symbol;
    bool pinStart = false;
    bool pinEnd = false;
};

}  // namespace varmo::geometry::style::pattern
