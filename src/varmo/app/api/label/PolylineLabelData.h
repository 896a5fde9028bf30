#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::geometry::label {
struct PolylineLabelData;
}

namespace varmo::app::api::label {

namespace style {
class IPolylineLabelStyle;
}

// The creation record of a wave text: a text drawn along a line.
struct PolylineLabelData {
    // Unique within the label's layer; also the object's name.
    std::string id;
    // Never null once the bridge filled it: the label manager answers its
    // default set for an unknown style.
    std::shared_ptr<style::IPolylineLabelStyle> style;
    // Handed to the drawn label as its score.
    std::int64_t rank = 0;
    // The style index is carried but not read: a wave text has one line.
    TextLineData text;
    // In map metres, in line order.
    std::vector<math::algebra::Vector3T<double, double>> points;

    // Id, score, text and line; no display text and no layer id.
    geometry::label::PolylineLabelData toGeometryData() const;
};

// A wave text's record once its layer holds it.
struct InternalPolylineLabelData : PolylineLabelData {
    // The id of the layer that holds the label.
    std::string groupId;

    // With the layer id and the text as the display text.
    geometry::label::PolylineLabelData toGeometryData() const;
};

}  // namespace varmo::app::api::label
