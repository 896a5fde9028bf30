#pragma once

#include <cstdint>
#include <memory>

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
};

// The style of one per-level entry.
struct PointLabelUnitStyleData {
    IconStyleData iconStyle;
};

// A point-label style set: one or more entries, each for the zoom levels from
// its own level upwards.
class IPointLabelStyle {
public:
    virtual ~IPointLabelStyle() = default;
    // The entry whose level range holds `level`; never empty for a set with
    // entries.
    virtual PointLabelUnitStyleData const* getData(std::int32_t level) const = 0;
};

}  // namespace varmo::app::api::label::style
