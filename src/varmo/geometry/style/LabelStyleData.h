#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/style/LayoutType.h"
#include "varmo/geometry/style/TransitionData.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::style {

// The look of one badge, kept by badge id.
struct BadgeStyleData {
    std::shared_ptr<image::ImageData> image;
    // Relative to the icon.
    math::algebra::Vector2T<float, float> offset;
    std::int32_t zOrder = 0;
    std::vector<font::TextFormat> textFormats;
};

struct IconStyleData {
    std::shared_ptr<image::ImageData> image;
    // Fractions of the icon's width and height.
    math::algebra::Vector2T<float, float> anchor{0.5f, 0.5f};
    TransitionData transition;
    std::map<std::string, BadgeStyleData> badges;
};

struct TextStyleData {
    // One format per text line, in line order.
    std::vector<font::TextFormat> formats;
    // Layouts to try, most wanted first.
    std::vector<LayoutType> layouts;
    TransitionData transition;
};

// The whole look of a label at one level. Copies are deep except for the
// images, which are shared.
struct LabelStyleData {
    IconStyleData icon;
    TextStyleData text;
    // Gap kept around the icon when a point label binds the style.
    float padding = 0.0f;
    float scale = 1.0f;
    // Shift of the whole label in pixels.
    math::algebra::Vector2T<float, float> offset{0.0f, 0.0f};
    // 2 keeps the label upright.
    std::int32_t orientation = 0;
};

struct PerLevelLabelStyleData {
    // Compared as unsigned.
    std::uint32_t level = 0;
    LabelStyleData data;
};
using PerLevelLabelStyleDatas = std::vector<PerLevelLabelStyleData>;

}  // namespace varmo::geometry::style
