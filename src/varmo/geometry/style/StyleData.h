#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/image/Color.h"

namespace varmo::geometry::style::pattern {
class IPattern;
}

namespace varmo::geometry::style {

// The look of a line or polygon at one level. Widths are half widths in
// pixels at the style's scale.
struct StyleData {
    image::Color color = image::Color(0xFFFFFFFFu);
    float width = 0.0f;
    // 0 draws no stroke.
    float strokeWidth = 0.0f;
    image::Color strokeColor = image::Color(0xFFFFFF00u);
    // 0 rounded, 1 square, 2 none, 3 arrow with edge flag 1, 4 arrow with edge flag 0.
    std::uint8_t cap = 0;
    // 0 solid; k >= 1 the k-th dash pattern of the styles group.
    std::int32_t dashId = 0;
    std::shared_ptr<pattern::IPattern> pattern;
};

// A StyleData valid from `level` up to the next entry's level.
struct PerLevelStyleData {
    std::int32_t level = 0;
    StyleData data;
};
using PerLevelStyleDatas = std::vector<PerLevelStyleData>;

// One dash pattern of a styles group.
struct DashStyleData {
    // Alternating on and off lengths in texels, starting with an on length,
    // already scaled and truncated.
    std::vector<std::uint8_t> dashArray;
    std::uint8_t scale = 1;
    // 1 for dash sets of style documents, 0 for host dash arrays.
    std::uint8_t flag = 0;
    // Read by the line builders; the palette does not encode it.
    bool inversion = false;
};

}  // namespace varmo::geometry::style
