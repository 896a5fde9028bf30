/*
 * Sets up an overlay layer: no frustum check, and a factory policy bound to it.
 */
#include "varmo/scene/layer/TerrainOverlayLayer.h"

namespace varmo::scene::layer {

TerrainOverlayLayer::TerrainOverlayLayer() {
    setCheckFrustum(false);
    _policy = factory::LayerFactory::CreateTerrainOverlayLayer();
    _policy->setLayer(this);
}

}  // namespace varmo::scene::layer
