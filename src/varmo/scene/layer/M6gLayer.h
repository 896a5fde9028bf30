#pragma once

#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/Layer.h"

namespace varmo::scene::layer {

// Holds 3-D models standing on their tiles, at most one per tile. A model
// raises its tile node to the model's height, so the node's box, and with it
// the camera's visibility test, covers the model; heights never go down
// again. Arrivals and departures are announced with events 4 and 5.
class M6gLayer : public Layer<ILayer> {
public:
    M6gLayer() { setCheckFrustum(false); }

    // A model already held for the key leaves first, with its event 5. A key
    // whose tile node the tile system does not hold is stored as it is.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    // A free key does nothing and dispatches nothing.
    void removeShape(terrain::TileKey const& key) override;
};

}  // namespace varmo::scene::layer
