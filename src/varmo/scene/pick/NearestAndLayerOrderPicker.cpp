/*
 * Tries the listed layers in order and returns at the first hit, so nearer hits in later layers
 * stay unseen.
 */
#include "varmo/scene/pick/NearestAndLayerOrderPicker.h"

#include "varmo/scene/layer/ILayer.h"

namespace varmo::scene::pick {

void NearestAndLayerOrderPicker::_doPickRay(Ray const& ray, LayerNames const& layers) {
    for (auto const& name : layers) {
        auto const layer = _findPickableLayer(name);
        if (layer && _pickLayer(*layer, ray)) {
            return;
        }
    }
}

}  // namespace varmo::scene::pick
