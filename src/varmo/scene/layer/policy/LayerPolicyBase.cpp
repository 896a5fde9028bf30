/*
 * Holds the common base of the layer policies: it sets up the animator and the cache updator,
 * collects the layer's content tiles for drawing and looks up the tile system. The layer may be
 * null, and each method that reads it tests for that first.
 */
#include "varmo/scene/layer/policy/LayerPolicyBase.h"

#include <vector>

#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/LayerCacheUpdator.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::layer::policy {

LayerPolicyBase::LayerPolicyBase(LayerPolicyOption const& option) : _option(option) {
    // Replaces the caller's pointer just copied with a clone, or with an empty animator when none
    // was given.
    _option.shapeAnimator = option.shapeAnimator ? option.shapeAnimator->clone()
                                                 : factory::LayerFactory::CreateEmptyShapeAnimator();
}

void LayerPolicyBase::_initializeCacheUpdator() {
    // Shared ownership is required: without it weak_from_this() in the updator yields an empty
    // pointer and its completions do nothing.
    _cacheUpdator = std::make_shared<LayerCacheUpdator>(this);
}

void LayerPolicyBase::extractVisibleShape(traverser::IShapeCollector* collector) {
    if (_layer == nullptr || !_layer->getVisible()) {
        return;
    }
    for (auto const& [key, shape] : _layer->getContentTiles()) {
        // A refresh that produced no shape is stored like any other.
        if (shape && shape->extractScene(collector)) {
            // Reached only when extractScene answers true for this collector.
            collector->addShapes(shape);
        }
    }
}

void EmptyLayerPolicy::disable() {
    if (_layer == nullptr) {
        return;
    }
    // A copy of the keys: the table shrinks while we walk.
    std::vector<terrain::TileKey> keys;
    keys.reserve(_layer->getContentTiles().size());
    for (auto const& entry : _layer->getContentTiles()) {
        keys.push_back(entry.first);
    }
    for (auto const& key : keys) {
        _layer->removeShape(key);
    }
}

// Answers null without a layer or a terrain, so callers must check the result.
std::shared_ptr<terrain::ITileSystem> LayerPolicyBase::_tileSystem() const {
    if (_layer == nullptr || !_layer->getTerrain()) {
        return nullptr;
    }
    return _layer->getTerrain()->getTileSystem();
}

}  // namespace varmo::scene::layer::policy
