#pragma once

#include "varmo/image/Color.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::graphics::view {

// The clear values of a view or of a render pass; holders copy it whole.
struct ClearBufferElements {
    image::Color color;
    // The same colour as normalized red, green, blue, alpha: the value the back
    // ends clear with. Builders fill it with color.getNRGBAColor().
    math::algebra::Vector4T<float, float> colorVector{1.0f, 1.0f, 1.0f, 1.0f};
    float depth = 1.0f;
    // Handed to a rendering context truncated toward zero.
    float stencil = 0.0f;
};

}  // namespace varmo::graphics::view
