/*
 * Keeps label tiles together with two indexes to their label containers, one by shape and one by
 * tile key. Adding a tile fills both. Each frame the policy selects shapes, and the index by shape
 * turns them into containers that deliver labels; the index by tile serves height updates. The
 * containers are raw pointers into shapes that _contentTiles keeps alive, so an entry must go no
 * later than its shape.
 */
#include "varmo/scene/layer/LabelLayer.h"

#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::layer {

LabelLayer::LabelLayer(view::IRenderView* view) : _renderView(view) {
    if (_renderView != nullptr) {
        _labelManager = _renderView->getLabelManager();
    }
}

void LabelLayer::addShape(terrain::TileKey const& key, ShapePtr const& shape) {
    removeShape(key);
    _contentTiles.emplace(key, shape);
    // A null shape also casts to null, so it is stored as a tile without labels.
    auto* const container = dynamic_cast<scene::label::ILabelsContainer*>(shape.get());
    if (container == nullptr) {
        return;
    }
    _containersByShape.emplace(shape.get(), container);
    _containersByTile[key] = container;
    // Labels placed on the terrain take the heights of the tiles loaded so far.
    if (auto const& labels = container->getLabels()) {
        for (auto const& label : labels->labels) {
            if (label) {
                label->updateTerrainHeight();
            }
        }
    }
}

void LabelLayer::removeShape(terrain::TileKey const& key) {
    auto const tile = _contentTiles.find(key);
    if (tile == _contentTiles.end()) {
        return;
    }
    auto const found = _containersByShape.find(tile->second.get());
    if (found != _containersByShape.end()) {
        // Without a terrain or tile system to give a current level, the labels leave through the
        // label manager.
        bool leave = true;
        if (_terrain) {
            if (auto const tileSystem = _terrain->getTileSystem()) {
                // With current level 15, a tile of level 16 gives 15 <= 15 and leaves; level 17
                // gives 16 and does not.
                leave = terrain::GetLevel(key) - 1 <= tileSystem->getCurrentLevel();
            }
        }
        if (leave && _labelManager) {
            // Needs the container alive, so it runs before the tile's shape is erased below.
            _labelManager->exitShape(*found->second);
        }
        _containersByShape.erase(found);
    }
    // Also after release, which forgot the containers by shape only: the
    // tile's container must not outlive its shape.
    _containersByTile.erase(key);
    _contentTiles.erase(tile);
}

void LabelLayer::extractVisibleShape(traverser::ShapeCollectorTable*) {
    _shapeCollector->reset();
    if (_visible) {
        _checkResetTime();
    }
}

void LabelLayer::release() {
    setEnable(false);
    // A tile removed after this finds no container here, so exitShape is not called for it.
    _containersByShape.clear();
    Layer<ILayer>::release();
}

void LabelLayer::extractVisibleLables(PolicyTable* policyTable) {
    _shapeCollector->reset();
    if (!_policy) {
        return;
    }
    _policy->extractVisibleShape(_shapeCollector.get());
    for (auto const& shape : _shapeCollector->getShapes()) {
        auto const found = _containersByShape.find(shape.get());
        if (found != _containersByShape.end()) {
            found->second->extractVisibleLables(policyTable);
        }
    }
}

void LabelLayer::updateTerrainHeight(terrain::TileKey const& key) {
    auto const found = _containersByTile.find(key);
    if (found != _containersByTile.end()) {
        found->second->updateTerrainHeight(key);
    }
}

}  // namespace varmo::scene::layer
