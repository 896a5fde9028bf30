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

// The four "PT" vertices (x, y, z; u, v) of the quad that covers a layout's
// part of the target, counter-clockwise from the lower left corner, with
// u = (x + 1) / 2 and v = (y + 1) / 2. A value outside the table gives the
// whole target.
constexpr std::array<float, 20> ScreenQuadVertices(ScreenLayout layout) noexcept {
    float x0 = -1.0f, y0 = -1.0f, x1 = 1.0f, y1 = 1.0f;
    switch (layout) {
        case ScreenLayout::Left:
            x1 = 0.0f;
            break;
        case ScreenLayout::Right:
            x0 = 0.0f;
            break;
        case ScreenLayout::Top:
            y0 = 0.0f;
            break;
        case ScreenLayout::Bottom:
            y1 = 0.0f;
            break;
        case ScreenLayout::TopLeft:
            x1 = 0.0f;
            y0 = 0.0f;
            break;
        case ScreenLayout::TopRight:
            x0 = 0.0f;
            y0 = 0.0f;
            break;
        case ScreenLayout::BottomLeft:
            x1 = 0.0f;
            y1 = 0.0f;
            break;
        case ScreenLayout::BottomRight:
            x0 = 0.0f;
            y1 = 0.0f;
            break;
        default:
            break;
    }
    auto const u = [](float x) { return (x + 1.0f) * 0.5f; };
    return {x0, y0, 0.0f, u(x0), u(y0),  //
            x1, y0, 0.0f, u(x1), u(y0),  //
            x1, y1, 0.0f, u(x1), u(y1),  //
            x0, y1, 0.0f, u(x0), u(y1)};
}

}  // namespace varmo::graphics::effect
