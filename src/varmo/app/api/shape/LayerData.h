#pragma once

#include <cstdint>
#include <string>

namespace varmo::app::api::shape {

// Which passes draw a shape layer.
enum class VectorLayerPass : std::int32_t {
    Vector = 0,
    VectorOverlay = 1,
    VectorRoute = 2,
    VectorTop = 3,
};

// A host shape layer: its id (also its scene layer's), its z-order among the
// layers of its passes (lower draws first) and its pass type.
struct LayerData {
    std::string id;
    std::int32_t zOrder = 10000;
    std::int32_t passType = 0;
};

}  // namespace varmo::app::api::shape
