#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::label {

// One vertex of a label quad as the label vertex buffer holds it (layout
// P4Cb4, 20 bytes). A quad is four of them: lower-left, upper-left,
// upper-right, lower-right of the untransformed box (screen y downwards).
struct LabelVertexData {
    math::algebra::Vector2T<float, float> position;  // screen pixels
    math::algebra::Vector2T<float, float> texCoord;
    // The part's dimmed flag (0 or 1), 255, 255, trunc(alpha * 255).
    std::array<std::uint8_t, 4> color{0, 255, 255, 255};
};

using LabelQuad = std::array<LabelVertexData, 4>;

static_assert(sizeof(LabelVertexData) == 20, "a label vertex is 20 bytes in the vertex buffer");
static_assert(sizeof(LabelQuad) == 80, "a label quad is 80 bytes in the vertex buffer");
static_assert(std::is_trivially_copyable_v<LabelVertexData>);

}  // namespace varmo::geometry::label
