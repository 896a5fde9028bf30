#pragma once

namespace varmo::platform {

// A host colour: components from 0 to 1, not premultiplied.
struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    // Fully transparent black.
    static constexpr Color clear() { return Color{0.0, 0.0, 0.0, 0.0}; }

    bool operator==(Color const&) const = default;
};

}  // namespace varmo::platform
