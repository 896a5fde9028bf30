#pragma once

#include "varmo/app/api/label/style/PolylineLabelStyleData.h"

namespace varmo::geometry::style {
class ILabelStyle;
}

namespace varmo::app::api::label::style {

// A wave-text style set: one or more entries, each for the zoom levels from
// its own level upwards.
class IPolylineLabelStyle {
public:
    virtual ~IPolylineLabelStyle() = default;
    // The drawn style; null before initialisation and after release.
    virtual geometry::style::ILabelStyle* getStyle() const = 0;
    virtual PolylineLabelStyleDatas const& getDatas() const = 0;
};

}  // namespace varmo::app::api::label::style
