#pragma once

#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/Layer.h"

namespace varmo::scene::layer {

// A layer drawn over the terrain that always loads through its own terrain
// overlay policy.
class TerrainOverlayLayer : public Layer<ILayer> {
public:
    TerrainOverlayLayer();

    // The layer keeps its own policy.
    void setLayerPolicy(PolicyPtr const&) override {}
};

}  // namespace varmo::scene::layer
