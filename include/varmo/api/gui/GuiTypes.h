#pragma once

#include <cstdint>

namespace varmo::sdk {

// Value types of the screen GUIs. The public objects store the alignment
// values and never interpret them; the bridge hands them to the engine
// unchanged (any raw value is representable).
//
// Units: the engine's GUI is designed for a screen of scale 2, so sizes,
// padding and insets of components are scale-2 pixels, drawn at
// value × screen scale ÷ 2 pixels (half size on a scale-1 screen). Positions
// of sprite and system GUIs are points, drawn at value × screen scale.

/// A vertical place: the top edge, the middle or the bottom edge.
enum class VerticalAlign : std::int64_t {
    Top = 0,     ///< The top edge.
    Center = 1,  ///< The vertical middle.
    Bottom = 2,  ///< The bottom edge.
};

/// A horizontal place: the left edge, the middle or the right edge.
enum class HorizontalAlign : std::int64_t {
    Left = 0,    ///< The left edge.
    Center = 1,  ///< The horizontal middle.
    Right = 2,   ///< The right edge.
};

/// Which corner, edge or centre a GUI or component is placed from.
struct GuiAlignment {
    VerticalAlign vAlign = VerticalAlign::Top;       ///< Top unless set.
    HorizontalAlign hAlign = HorizontalAlign::Left;  ///< Left unless set.

    /// Member-wise.
    bool operator==(GuiAlignment const&) const = default;
};

/// Space around a component, in scale-2 pixels (drawn at value × screen
/// scale ÷ 2); 0 on every side unless set.
struct GuiPadding {
    std::int32_t left = 0;    ///< Scale-2 pixels left of the component.
    std::int32_t right = 0;   ///< Scale-2 pixels right of the component.
    std::int32_t top = 0;     ///< Scale-2 pixels above the component.
    std::int32_t bottom = 0;  ///< Scale-2 pixels below the component.

    /// Member-wise.
    bool operator==(GuiPadding const&) const = default;
};

/// The size an image is drawn at, in scale-2 pixels (drawn at value ×
/// screen scale ÷ 2). Only a size with both sides above 0 fixes it;
/// otherwise the image's own size is taken (see GuiImage::imageSize for the
/// images that apply it). The engine holds each side in a signed 32-bit
/// field: a setter refuses a size with a side past 2^31 - 1 (a negative
/// side a host computed arrives as such a value) with a warning naming it
/// as written ("width -5"), and keeps the size it had.
struct GuiSize {
    std::uint64_t width = 0;   ///< Scale-2 pixels across; 0 unless set.
    std::uint64_t height = 0;  ///< Scale-2 pixels down; 0 unless set.

    /// Member-wise.
    bool operator==(GuiSize const&) const = default;
};

/// The stretch insets of a stretchable image: the borders, in the image's
/// pixels, that keep their size while the middle stretches (drawn, as the
/// rest of the image, at value × screen scale ÷ 2). Refused past 2^31 - 1
/// (negative) as a GuiSize's sides are.
struct GuiEdgeInsets {
    std::uint64_t top = 0;     ///< Pixels of the image's top border.
    std::uint64_t left = 0;    ///< Pixels of the image's left border.
    std::uint64_t bottom = 0;  ///< Pixels of the image's bottom border.
    std::uint64_t right = 0;   ///< Pixels of the image's right border.

    /// Member-wise.
    bool operator==(GuiEdgeInsets const&) const = default;
};

/// Which engine component the converter builds from a public component.
/// Which engine component the converter builds from a public component.
/// A type the converter has no record for leaves the component out, with a
/// warning.
enum class GuiComponentType : std::int64_t {
    Image = 0,             ///< A GuiImage without stretch insets.
    StretchImage = 1,      ///< A GuiImage given non-zero stretch insets.
    VerticalLayout = 2,    ///< A GuiLayout arranged in a column.
    HorizontalLayout = 3,  ///< A GuiLayout arranged in a row; also a bare component or group, left out.
    Button = 4,            ///< A GuiButton.
    Text = 5,              ///< A GuiText of at most one part.
    MultiText = 6,         ///< A GuiText of two or more parts.
    AnimatedImage = 7,     ///< A GuiAnimatedImage.
};

/// A layout's arrangement: its children in a column or in a row.
enum class LayoutArrangement : std::int64_t {
    Vertical = 0,    ///< Children top to bottom.
    Horizontal = 1,  ///< Children left to right.
};

/// The scale bar's fading, in milliseconds: how long it fades in, how long it
/// fades out, and how long it stays fully visible before fading out. A
/// default-made value holds the engine's own times (1000, 1000 and 5000), so
/// sending one restores the bar's usual fading; 0 makes a step instant.
struct FadeInOutOptions {
    std::uint32_t fadeInTime = 1000;     ///< Milliseconds from hidden to fully shown.
    std::uint32_t fadeOutTime = 1000;    ///< Milliseconds from fully shown to hidden.
    std::uint32_t retentionTime = 5000;  ///< Milliseconds fully shown before the fade-out.

    /// Member-wise.
    bool operator==(FadeInOutOptions const&) const = default;
};

}  // namespace varmo::sdk
