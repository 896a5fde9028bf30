#pragma once

#include <cstdint>

#include "varmo/app/api/label/style/PointLabelStyleData.h"

namespace varmo::geometry::style {
class ILabelStyle;
}

namespace varmo::app::api::label::style {

// A point-label style set: one or more entries, each for the zoom levels from
// its own level upwards.
class IPointLabelStyle {
public:
    virtual ~IPointLabelStyle() = default;
    // The drawn style; null before initialisation and after release.
    virtual geometry::style::ILabelStyle* getStyle() const = 0;
    virtual PointLabelStyleDatas const& getDatas() const = 0;
    // The entry whose level range holds `level`; a level below the first
    // entry's answers the first entry.
    virtual PointLabelUnitStyleData const* getData(std::int32_t level) const = 0;
};

}  // namespace varmo::app::api::label::style
