#pragma once

#include <cstdint>

namespace varmo::geometry::style {

// Where a label's text block goes relative to its icon.
enum class LayoutType : std::int32_t {
    Center = 0,
    Top = 1,
    Bottom = 2,
    Left = 3,
    Right = 4,
};

}  // namespace varmo::geometry::style
