#pragma once

namespace varmo::platform {

/// A host colour: components from 0 to 1, not premultiplied.
struct Color {
    double red = 0.0;    ///< 0 to 1.
    double green = 0.0;  ///< 0 to 1.
    double blue = 0.0;   ///< 0 to 1.
    double alpha = 1.0;  ///< Opacity, 0 (clear) to 1 (opaque).

    /// Fully transparent black.
    static constexpr Color clear() { return Color{0.0, 0.0, 0.0, 0.0}; }

    /// Exact comparison, component by component.
    bool operator==(Color const&) const = default;
};

}  // namespace varmo::platform
