#pragma once

#include <memory>
#include <vector>

#include "varmo/geometry/label/badge/BadgeData.h"
#include "varmo/geometry/label/transition/Transition.h"
#include "varmo/geometry/style/LayoutType.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::label {

// One rendered text line and the line space of its text format.
struct PointTextStyleLineResult {
    std::shared_ptr<image::ImageData> image;
    float lineSpace = 1.0f;
};

// The point-label builder's resolved style, bound to a label in one call.
struct PointLabelStyleResult {
    std::shared_ptr<image::ImageData> iconImage;
    math::algebra::Vector2T<float, float> anchor{0.5f, 0.5f};
    std::vector<badge::BadgeData> badges;
    transition::Transition iconTransitions;
    std::vector<PointTextStyleLineResult> textLines;
    std::vector<style::LayoutType> layouts;
    transition::Transition textTransitions;
    float padding = 0.0f;
    float scale = 1.0f;
};

}  // namespace varmo::geometry::label
