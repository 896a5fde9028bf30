#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/label/style/TextLineStyleData.h"
#include "varmo/geometry/style/LabelStyleData.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api::label::style {

// The style of one wave-text entry: one text line drawn along a line.
struct PolylineLabelUnitStyleData {
    std::shared_ptr<image::ImageData> symbol;
    TextLineStyleData textLineStyle;
    // True: the text grows with the display density (its size in half
    // points is drawn at half as many points); false: its size is pixels on
    // every display.
    bool scaleWithDisplay = true;

    // One text format centred on the line, whatever the host gave.
    geometry::style::LabelStyleData toGeometryData(float ratio) const;
};

struct PolylineLabelStyleData {
    std::int32_t level = 0;
    PolylineLabelUnitStyleData style;

    geometry::style::PerLevelLabelStyleData toGeometryData(float ratio) const;
};

// A whole wave-text style set as the host hands it over.
struct PolylineLabelStyleDatas {
    std::string id;
    // In ascending level order, as the host gave them.
    std::vector<PolylineLabelStyleData> datas;

    geometry::style::PerLevelLabelStyleDatas toGeometryData(float ratio) const;
};

}  // namespace varmo::app::api::label::style
