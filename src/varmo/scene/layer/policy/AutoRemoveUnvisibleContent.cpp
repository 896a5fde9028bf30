/*
 * Walks the layer's content tiles once, letting each shape's own extraction result decide whether
 * it goes to the collector or its key is queued for removal.
 */
#include "varmo/scene/layer/policy/AutoRemoveUnvisibleContent.h"

#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::layer::policy {

void AutoRemoveUnvisibleContent::extractVisibleShape(traverser::IShapeCollector* collector) {
    if (_layer == nullptr || collector == nullptr) {
        return;
    }
    auto const tiles = _tileSystem();
    // The minimum level itself still draws: with a minimum of 5, level 4 disables the layer and
    // level 5 does not.
    if (tiles && tiles->getCurrentLevel() < _layer->getMinLevel()) {
        // Disabling drops every shape, so the walk below finds nothing.
        _layer->setEnable(false);
    }
    collector->checkFrustum(true);
    for (auto const& [key, shape] : _layer->getContentTiles()) {
        // An empty entry is neither drawn nor judged.
        if (!shape) {
            continue;
        }
        if (shape->extractScene(collector)) {
            collector->addShapes(shape);
        } else {
            _toRemove.push_back(key);
        }
    }
    // Removal waits for the walk to end, since erasing entries during it could invalidate its
    // iterator.
    for (auto const& key : _toRemove) {
        _layer->removeShape(key);
    }
    // Keys left here would remove tiles that have since been added again.
    _toRemove.clear();
}

}  // namespace varmo::scene::layer::policy
