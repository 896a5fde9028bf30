#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/math/algebra/Vector3T.h"

// The conversions' results; whoever converts includes them.
namespace varmo::geometry::builder {
struct PointTextData;
}
namespace varmo::geometry::label {
struct PointLabelData;
struct TextLine;
struct TransformData;
}  // namespace varmo::geometry::label

namespace varmo::app::api::label {

namespace style {
class IPointLabelStyle;
}

// One text line of a POI, a badge or a wave text.
struct TextLineData {
    std::string text;
    // Index of the line's style among the style entry's text-line styles.
    std::int32_t styleIndex = 0;

    geometry::label::TextLine toGeometryData() const;
};

// The text lines of a POI, in display order.
struct PointTextData {
    std::vector<TextLineData> lines;

    // The lines with a screen-facing text transform.
    geometry::builder::PointTextData toGeometryData() const;
};

// The text lines drawn over a badge's image.
struct BadgeDynamicTextData {
    std::vector<TextLineData> lines;
};

// The host's transform type of a POI's icon. Types 3 and 4 lie flat on the
// map; type 4 also keeps facing the screen.
struct TransformData {
    std::int32_t type = 1;

    geometry::label::TransformData toGeometryData() const;
};

// The creation record of a point label.
struct PointLabelData {
    std::shared_ptr<style::IPointLabelStyle> style;
    // Unique within the label's layer; also the object's name.
    std::string id;
    // Handed to the drawn label as its score.
    std::int64_t rank = 0;
    // x and y in map metres, z the height above the ground.
    math::algebra::Vector3T<double, double> position{0.0, 0.0, 0.0};
    TransformData transform;
    PointTextData texts;
    // For a style badge of that id, the lines drawn on it.
    std::map<std::string, BadgeDynamicTextData> badgeTexts;
    bool clickable = false;

    // Neither the style nor the badge texts are part of the drawn record.
    geometry::label::PointLabelData toGeometryData() const;
};

// A point label's record once its layer holds it.
struct InternalPointLabelData : PointLabelData {
    // The id of the layer that holds the label.
    std::string groupId;

    // With the layer id and the display text: the lines joined by one blank.
    geometry::label::PointLabelData toGeometryData() const;
};

}  // namespace varmo::app::api::label
