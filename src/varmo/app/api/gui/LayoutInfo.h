#pragma once

#include <cstdint>

namespace varmo::app::api::gui {

// Which edge or centre of a box is meant: a GUI's origin in its view, a
// component's origin point and a component's place in its parent's cell.
// Values other than 1 and 2 read as 0.
struct LayoutInfo {
    enum class Vertical : std::int32_t { Top = 0, Center = 1, Bottom = 2 };
    enum class Horizontal : std::int32_t { Left = 0, Center = 1, Right = 2 };

    Vertical vertical = Vertical::Top;
    Horizontal horizontal = Horizontal::Left;
};

}  // namespace varmo::app::api::gui
