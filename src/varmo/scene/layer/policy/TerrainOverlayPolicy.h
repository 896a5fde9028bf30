#pragma once

#include <memory>

#include "varmo/scene/layer/policy/KeepingVisibleNode.h"

namespace varmo::scene::layer::policy {

// The keeping policy with one more way to draw: overlay tiles go to the
// collector as renderables, and only where the terrain's own layer already
// has content under them.
class TerrainOverlayPolicy : public KeepingVisibleNode {
public:
    explicit TerrainOverlayPolicy(LayerPolicyOption const& option) : KeepingVisibleNode(option) {}

    using KeepingVisibleNode::extractVisibleShape;
    // Each drawn tile's first renderable is bound to its first mesh from
    // index 0; tiles without a mesh or renderable are skipped.
    virtual void extractVisibleShape(std::shared_ptr<traverser::IShapeCollector> const& collector);
};

}  // namespace varmo::scene::layer::policy
