#pragma once

#include <cstdint>

namespace varmo::sdk {

// Value types of the screen GUIs. The public objects store the alignment
// values and never interpret them; the bridge hands them to the engine
// unchanged (any raw value is representable).

enum class VerticalAlign : std::int64_t {
    Top = 0,
    Center = 1,
    Bottom = 2,
};

enum class HorizontalAlign : std::int64_t {
    Left = 0,
    Center = 1,
    Right = 2,
};

/// Which corner, edge or centre a GUI or component is placed from.
struct GuiAlignment {
    VerticalAlign vAlign = VerticalAlign::Top;
    HorizontalAlign hAlign = HorizontalAlign::Left;

    bool operator==(GuiAlignment const&) const = default;
};

/// Space around a component, in points.
struct GuiPadding {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;

    bool operator==(GuiPadding const&) const = default;
};

struct GuiSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    bool operator==(GuiSize const&) const = default;
};

/// The stretch insets of a stretchable image.
struct GuiEdgeInsets {
    std::uint64_t top = 0;
    std::uint64_t left = 0;
    std::uint64_t bottom = 0;
    std::uint64_t right = 0;

    bool operator==(GuiEdgeInsets const&) const = default;
};

/// Which engine component the converter builds from a public component.
enum class GuiComponentType : std::int64_t {
    Image = 0,
    StretchImage = 1,
    VerticalLayout = 2,
    HorizontalLayout = 3,
    Button = 4,
    Text = 5,
    MultiText = 6,
    AnimatedImage = 7,
};

/// A layout's arrangement: its children in a column or in a row.
enum class LayoutArrangement : std::int64_t {
    Vertical = 0,
    Horizontal = 1,
};

/// The scale bar's fading, in milliseconds: how long it fades in, how long it
/// fades out, and how long it stays fully visible before fading out.
struct FadeInOutOptions {
    std::uint32_t fadeInTime = 0;
    std::uint32_t fadeOutTime = 0;
    std::uint32_t retentionTime = 0;

    bool operator==(FadeInOutOptions const&) const = default;
};

}  // namespace varmo::sdk
