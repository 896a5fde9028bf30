#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::label::badge {

// What a badge is made from.
struct BadgeData {
    std::shared_ptr<image::ImageData> image;
    // From the point the owning icon hands to makeBound, in unscaled pixels.
    math::algebra::Vector2T<float, float> offset;
    // Drawing order among the decorations of one icon.
    std::int32_t zOrder = 0;
    // Unique within a label.
    std::string id;
};

}  // namespace varmo::geometry::label::badge
