#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/label/BadgeData.h"
#include "varmo/app/api/label/style/TextLineStyleData.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/geometry/style/LayoutType.h"
#include "varmo/geometry/style/TransitionData.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api::label::style {

// The icon part of a point-label style entry.
struct IconStyleData {
    // The icon bitmap; empty when the style gives no symbol.
    std::shared_ptr<image::ImageData> symbol;
    math::algebra::Vector2T<float, float> anchorPoint{0.5f, 0.5f};
    geometry::style::TransitionData transition;
    // Made into badge objects by the label's components; the drawn style
    // does not carry them.
    std::vector<BadgeData> badges;

    geometry::style::IconStyleData toGeometryData() const;
};

// The text part of a point-label style entry.
struct TextStyleData {
    // One style per text line, in line order.
    std::vector<TextLineStyleData> textLineStyles;
    // Positions of the text around the icon, in the order to try them.
    std::vector<geometry::style::LayoutType> textLayouts;
    geometry::style::TransitionData transition;

    // Without layouts the text goes below the icon.
    geometry::style::TextStyleData toGeometryData() const;
};

// The style of one per-level entry.
struct PointLabelUnitStyleData {
    IconStyleData iconStyle;
    TextStyleData textStyle;
    float padding = 0.0f;
    // False: the label keeps its size on screen whatever the display density.
    bool fixedScale = true;

    // `ratio` is the display scale ratio of the engine.
    geometry::style::LabelStyleData toGeometryData(float ratio) const;
};

// One per-level entry: it applies from its level up to the next entry's.
struct PointLabelStyleData {
    std::int32_t level = 0;
    PointLabelUnitStyleData style;
    // Read by the label's components when it moves between entries.
    bool enableIconExitTransition = true;
    bool enableTextExitTransition = true;
    bool enableIconEntranceTransition = true;
    bool enableTextEntranceTransition = true;

    geometry::style::PerLevelLabelStyleData toGeometryData(float ratio) const;
};

// A whole POI style set as the host hands it over.
struct PointLabelStyleDatas {
    std::string id;
    // In ascending level order, as the host gave them.
    std::vector<PointLabelStyleData> datas;

    geometry::style::PerLevelLabelStyleDatas toGeometryData(float ratio) const;
};

}  // namespace varmo::app::api::label::style
