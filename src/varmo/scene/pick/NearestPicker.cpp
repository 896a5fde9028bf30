/*
 * Feeds the listed layers to _pickLayer one after another, where the nearest distance carries over
 * from layer to layer.
 */
#include "varmo/scene/pick/NearestPicker.h"

#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/layer/ILayer.h"

namespace varmo::scene::pick {

void NearestPicker::_doPickRay(Ray const& ray, LayerNames const& layers) {
    for (auto const& name : layers) {
        auto const layer = _findPickableLayer(name);
        if (!layer) {
            continue;
        }
        _pickLayer(*layer, ray);
        // With comparison on, the loop must reach every layer.
        if (!_compareLayer && _collisions->getCollisionCount() > 0) {
            return;
        }
    }
}

}  // namespace varmo::scene::pick
