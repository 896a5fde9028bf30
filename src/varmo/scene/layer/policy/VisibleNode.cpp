/*
 * Turns tile-tree changes into content loads and removals for one layer. The event handlers pass
 * nodes to _createVisibleNode, which starts a load and records it in _pendingLoads, or to
 * _removeVisibleNode, which cancels that load or takes the shape off the layer. A finished load
 * moves its tile from _pendingLoads to the layer's content tiles, and those two maps together tell
 * whether a tile still needs loading.
 */
#include "varmo/scene/layer/policy/VisibleNode.h"

#include <vector>

#include "varmo/content/IContentManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::layer::policy {

VisibleNode::VisibleNode(LayerPolicyOption const& option) : TileVisibilityPolicyBase(option) {
    _initializeCacheUpdator();
}

VisibleNode::~VisibleNode() {
    // A completion holds this policy; a cancelled load never calls it.
    for (auto const& [key, command] : _pendingLoads) {
        if (command) {
            command->cancel();
        }
    }
}

bool VisibleNode::_isShown(terrain::TileKey const& key) const {
    return _layer->getContentTiles().count(key) != 0;
}

void VisibleNode::enable() {
    auto const tiles = _tileSystem();
    if (tiles) {
        _listen(*tiles);
        // Nodes already in view are fetched here, since the handlers take up only the nodes an
        // event reports.
        for (auto const& node : _layer->getTerrain()->getTraverser()->getVisibleNodes()) {
            if (node->isLeaf() && node->isInFrustum()) {
                _createVisibleNode(node);
            }
        }
    }
    _cacheUpdator->enable();
}

void VisibleNode::disable() {
    _cacheUpdator->disable();
    if (auto const tiles = _tileSystem()) {
        _stopListening(*tiles);
    }
    if (_layer != nullptr) {
        // The keys are copied first because removeShape can change the map that getContentTiles
        // returns, which would break a loop over it.
        std::vector<terrain::TileKey> keys;
        keys.reserve(_layer->getContentTiles().size());
        for (auto const& entry : _layer->getContentTiles()) {
            keys.push_back(entry.first);
        }
        for (auto const& key : keys) {
            _layer->removeShape(key);
        }
    }
    for (auto const& [key, command] : _pendingLoads) {
        if (command) {
            command->cancel();
        }
    }
    _pendingLoads.clear();
}

// Swaps the shape of a tile already on the layer; a tile still loading or since removed is
// ignored, so a late update can't bring it back.
void VisibleNode::updateTile(terrain::TileKey const& key, std::shared_ptr<node::shape::IShape> const& shape) {
    if (_layer == nullptr || !_isShown(key)) {
        return;
    }
    _layer->removeShape(key);
    _layer->addShape(key, shape);
}

void VisibleNode::_createVisibleNode(NodePtr const& node) {
    int const level = node->getLevel();
    if (node->isLeaf() && _layer->getMinLevel() <= level && level <= _layer->getMaxLevel()) {
        auto const& key = node->getKey();
        if (_pendingLoads.count(key) == 0 && !_isShown(key)) {
            auto const& manager = _layer->getContentManager();
            if (manager) {
                _pendingLoads[key] = manager->load(_layer->makeLoadingOption(key), _cacheUpdator,
                                                   onLoadingComplete(node));
            }
        }
    } else {
        _removeVisibleNode(node);
    }
    // The parent goes as soon as its child is handled, without waiting for the child's content;
    // _removeVisibleNode spares it if it is itself still a leaf in the frustum.
    if (auto const parent = node->getParent()) {
        _removeVisibleNode(parent);
    }
}

void VisibleNode::_removeVisibleNode(NodePtr const& node) {
    if (node->isLeaf() && node->isInFrustum()) {
        return;
    }
    auto const& key = node->getKey();
    auto const pending = _pendingLoads.find(key);
    if (pending != _pendingLoads.end()) {
        if (pending->second) {
            pending->second->cancel();
        }
        _pendingLoads.erase(pending);
    } else if (_isShown(key)) {
        _layer->removeShape(key);
        _cacheUpdator->removeTile(key);
    }
}

std::shared_ptr<content::ILazyCacheUpdator::Completion> VisibleNode::onLoadingComplete(NodePtr const& node) {
    return std::make_shared<content::ILazyCacheUpdator::Completion>(
        [this, tile = node](std::shared_ptr<base::object::IObject> object) {
            auto const& key = tile->getKey();
            // The shape is added before the pending entry goes, so the tile is at no point missing
            // from both maps and a nested _createVisibleNode would not load it twice.
            _layer->addShape(key, std::dynamic_pointer_cast<node::shape::IShape>(object));
            _pendingLoads.erase(key);
        });
}

void VisibleNode::onCameraIn(base::event::Event const&) {
    auto const tiles = _tileSystem();
    for (auto const& node : tiles->getCameraInNode()) {
        _createVisibleNode(node);
    }
}

void VisibleNode::onCameraOut(base::event::Event const&) {
    auto const tiles = _tileSystem();
    for (auto const& node : tiles->getCameraOutNode()) {
        _removeVisibleNode(node);
    }
}

void VisibleNode::onRemoved(base::event::Event const&) {
    auto const tiles = _tileSystem();
    for (auto const& node : tiles->getRemovedNode()) {
        _removeVisibleNode(node);
        auto const parent = node->getParent();
        // Once its children are gone the parent may be a leaf again and has to show in their
        // place. With two removed siblings, the first starts the parent's load and the second
        // finds it pending or shown.
        if (parent && parent->isLeaf() && parent->isInFrustum()) {
            _createVisibleNode(parent);
        }
    }
}

void VisibleNode::onCameraInKeepMaxLevel(base::event::Event const&) {
    auto const tiles = _tileSystem();
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : tiles->getCameraInNode()) {
        // Nodes deeper than the maximum level are skipped so that they can't push out their
        // parent. With a maximum of 5, a level 6 node given to _createVisibleNode would remove its
        // level 5 parent; skipped, it leaves that tile alone.
        if (node->getLevel() <= maxLevel) {
            _createVisibleNode(node);
        }
    }
}

void VisibleNode::onCameraOutKeepMaxLevel(base::event::Event const&) {
    auto const tiles = _tileSystem();
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : tiles->getCameraOutNode()) {
        if (node->getLevel() <= maxLevel) {
            _removeVisibleNode(node);
        }
    }
}

void VisibleNode::onRemovedKeepMaxLevel(base::event::Event const&) {
    auto const tiles = _tileSystem();
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : tiles->getRemovedNode()) {
        if (node->getLevel() > maxLevel) {
            continue;
        }
        _removeVisibleNode(node);
        auto const parent = node->getParent();
        if (parent && parent->isLeaf() && parent->isInFrustum()) {
            _createVisibleNode(parent);
        }
    }
}

}  // namespace varmo::scene::layer::policy
