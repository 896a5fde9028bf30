/*
 * Tries the listed layers in order and stops at the first one that yields a hit, so between layers
 * the list order outweighs distance; a name without a pickable layer is passed over.
 */
#include "varmo/physics/pick/NearestAndLayerOrderPicker.h"

#include "varmo/scene/layer/ILayer.h"

namespace varmo::physics::pick {

void NearestAndLayerOrderPicker::_doPickRay(Ray const& ray, LayerNames const& layers) {
    for (auto const& name : layers) {
        auto const layer = _findPickableLayer(name);
        if (layer && _pickLayer(*layer, ray)) {
            return;
        }
    }
}

}  // namespace varmo::physics::pick
