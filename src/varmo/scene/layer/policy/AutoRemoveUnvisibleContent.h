#pragma once

#include <vector>

#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::layer::policy {

// Loads nothing: it draws what the layer's owner put into the layer, drops
// every shape the moment it leaves the view, and switches the whole layer
// off once the view zooms out below the layer's minimum level. Nothing here
// turns the layer on again; that is the owner's business.
class AutoRemoveUnvisibleContent : public EmptyLayerPolicy {
public:
    explicit AutoRemoveUnvisibleContent(LayerPolicyOption const& option) : EmptyLayerPolicy(option) {}

    // Turns the collector's frustum test on for the rest of its frame.
    void extractVisibleShape(traverser::IShapeCollector* collector) override;

private:
    // Filled and emptied within one extraction.
    std::vector<terrain::TileKey> _toRemove;
};

}  // namespace varmo::scene::layer::policy
