/*
 * Forwards each frame's work to the terrain, if one is set, and to the insertion list, so same-id
 * layers all get extracted.
 */
#include "varmo/scene/DefaultSceneManager.h"

#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::scene {

void DefaultSceneManager::update() {
    if (_terrain) {
        _terrain->update();
    }
}

void DefaultSceneManager::extractScene(traverser::ShapeCollectorTable& collectors) {
    for (auto const& layer : _orderedLayers) {
        layer->extractVisibleShape(&collectors);
    }
}

}  // namespace varmo::scene
