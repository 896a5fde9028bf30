#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "varmo/graphics/NameTable.h"

namespace varmo::graphics::effect {

// The part of the target a screen quad covers.
enum class ScreenLayout : std::int32_t {
    FullScreen = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    TopLeft = 5,
    TopRight = 6,
    BottomLeft = 7,
    BottomRight = 8,
};

// Layout keyword of technique descriptions -> layout.
inline constexpr auto ScreenLayoutKeywords =
    MakeNameTable<8>(std::array<NameTableEntry<std::string_view, ScreenLayout>, 8>{{
        {"left", ScreenLayout::Left},
        {"right", ScreenLayout::Right},
        {"top", ScreenLayout::Top},
        {"bottom", ScreenLayout::Bottom},
        {"top_left", ScreenLayout::TopLeft},
        {"top_right", ScreenLayout::TopRight},
        {"bottom_left", ScreenLayout::BottomLeft},
        {"bottom_right", ScreenLayout::BottomRight},
    }});

// Exact, case-sensitive match; any other word, the empty one included, means
// the whole target.
constexpr ScreenLayout ScreenLayoutFromKeyword(std::string_view keyword) noexcept {
    auto const it = ScreenLayoutKeywords.find(keyword);
    return it != ScreenLayoutKeywords.end() ? it->second : ScreenLayout::FullScreen;
}

}  // namespace varmo::graphics::effect
