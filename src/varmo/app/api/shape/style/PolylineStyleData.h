#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/image/Color.h"

namespace varmo::app::api::shape::style {

// The look of one line style over a range of levels.
struct PolylineUnitStyleData {
    float width = 1.0f;
    image::Color color = image::Color(0xFFFFFFFFu);
    // 0 draws no outline.
    float strokeWidth = 0.0f;
    image::Color strokeColor = image::Color(0xFFFFFF00u);
    // Into the set's dash patterns; -1 draws the line solid.
    std::int32_t dashIndex = -1;
};

// An entry that applies from `level` up to the next entry's level.
struct PolylineStyleData {
    std::int32_t level = 0;
    PolylineUnitStyleData style;
};

// Alternating drawn and skipped run lengths, starting with a drawn one.
struct DashStyleData {
    std::vector<std::uint8_t> dashArray;
};

// How line ends are drawn; the line builder reads the value as it is.
enum class LineCap : std::int32_t {
    Round = 0,
    Square = 1,
    None = 2,
    Arrow = 3,
    ArrowAlternate = 4,
};

// A style set with several styles; the outer index is the style index the
// lines name. One cap type serves every style of the set.
struct PolylineMultiStyleDatas {
    std::string id;
    std::vector<std::vector<PolylineStyleData>> styles;
    std::vector<DashStyleData> dashes;
    LineCap capType = LineCap::Round;
};

// A style set with one style, index 0.
struct PolylineStyleDatas {
    std::string id;
    std::vector<PolylineStyleData> styles;
    std::vector<DashStyleData> dashes;
    LineCap capType = LineCap::Round;
};

}  // namespace varmo::app::api::shape::style
