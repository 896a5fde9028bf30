/*
 * Turns the traverser's leaf nodes into content loads and keeps older tiles on screen until the
 * loads that replace them end. _createVisibleNode starts a load and raises the hold count of the
 * shown tiles that overlap it; completion or cancellation lowers those counts again. The layer
 * owns the list of shown tiles, while _pendingLoads and _heldTiles refer to it by key and must
 * stay in step with it. Extraction both draws and cleans up: tiles that no longer qualify are
 * marked in one pass and removed in a later one.
 */
#include "varmo/scene/layer/policy/VisibleAndAdjacentNode.h"

#include <algorithm>

#include "varmo/content/IContentManager.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::layer::policy {

namespace {

constexpr unsigned kAdjacentRemovedEvent = static_cast<unsigned>(terrain::TileSystemEventType::Removed);
constexpr unsigned kAdjacentUpdatedEvent = static_cast<unsigned>(terrain::TileSystemEventType::Updated);

// Hands a shape to the collector when its own extraction accepts it; a
// result that was not a shape has nothing to draw.
void DrawAdjacentShape(traverser::IShapeCollector* collector,
                       std::shared_ptr<node::shape::IShape> const& shape) {
    if (shape && shape->extractScene(collector)) {
        collector->addShapes(shape);
    }
}

}  // namespace

VisibleAndAdjacentNode::VisibleAndAdjacentNode(LayerPolicyOption const& option, int range)
    // The range comes from a description: a negative one would serve levels
    // finer than the current one, and an extreme one overflow the base level.
    : LayerPolicyBase(option), _range(std::clamp(range, 0, terrain::kDeepestTileLevel)) {
    _initializeCacheUpdator();
}

VisibleAndAdjacentNode::~VisibleAndAdjacentNode() {
    // A completion holds this policy; a cancelled load never calls it.
    for (auto const& [key, data] : _pendingLoads) {
        if (data.command) {
            data.command->cancel();
        }
    }
}

VisibleAndAdjacentNode::ShapePtr VisibleAndAdjacentNode::_shownShape(terrain::TileKey const& key) const {
    auto const it = _layer->getContentTiles().find(key);
    return it == _layer->getContentTiles().end() ? nullptr : it->second;
}

int VisibleAndAdjacentNode::_getBaseLevel() const {
    // With current level 15 and range 2, a maximum level of 18 gives 13, while a maximum of 12
    // gives 12. The result can be negative near the root, which simply lets every level through.
    // Callers need both a layer and a tile system, as neither is checked here.
    return std::min(_layer->getMaxLevel(), _tileSystem()->getCurrentLevel() - _range);
}

void VisibleAndAdjacentNode::_makeEventListner() {
    if (_listenersMade) {
        return;
    }
    bool const keep = _option.keepMaxLevel;
    _removedListener = _makeListener(keep ? &VisibleAndAdjacentNode::onRemovedKeepMaxLevel
                                          : &VisibleAndAdjacentNode::onRemoved);
    _updatedListener = _makeListener(keep ? &VisibleAndAdjacentNode::onChangedKeepMaxLevel
                                          : &VisibleAndAdjacentNode::onChanged);
    _listenersMade = true;
}

void VisibleAndAdjacentNode::enable() {
    _makeEventListner();
    if (auto const tiles = _tileSystem()) {
        tiles->addEventListener(kAdjacentRemovedEvent, _removedListener);
        tiles->addEventListener(kAdjacentUpdatedEvent, _updatedListener);
        // The leaves that exist already are collected at once, so the first loads need not wait
        // for an update event.
        if (_option.keepMaxLevel) {
            _collectCreatingNodesKeepMaxLevel();
        } else {
            _collectCreatingNodes();
        }
    }
    _option.shapeAnimator->enable();
    _cacheUpdator->enable();
}

void VisibleAndAdjacentNode::disable() {
    _cacheUpdator->disable();
    _option.shapeAnimator->disable();
    _makeEventListner();
    if (auto const tiles = _tileSystem()) {
        tiles->removeEventListener(kAdjacentRemovedEvent, _removedListener);
        tiles->removeEventListener(kAdjacentUpdatedEvent, _updatedListener);
    }
    if (_layer != nullptr) {
        // The keys are copied first, so that removeShape can change the layer's map without
        // disturbing the loop over it.
        _expiredKeys.clear();
        for (auto const& entry : _layer->getContentTiles()) {
            _expiredKeys.push_back(entry.first);
        }
        for (auto const& key : _expiredKeys) {
            _layer->removeShape(key);
        }
        _expiredKeys.clear();
    }
    for (auto const& [key, data] : _pendingLoads) {
        if (data.command) {
            data.command->cancel();
        }
    }
    // The completion looks its load up in this map, so one that ran after this point would find no
    // entry and do nothing.
    _pendingLoads.clear();
    _heldTiles.clear();
}

void VisibleAndAdjacentNode::updateTile(terrain::TileKey const& key, ShapePtr const& shape) {
    if (_layer == nullptr) {
        return;
    }
    auto const held = _heldTiles.find(key);
    if (held != _heldTiles.end()) {
        // A held tile is drawn from its record: the record follows the
        // refresh, or the stale shape would stay on screen.
        held->second.shape = shape;
    }
    if (_layer->getContentTiles().count(key) != 0) {
        _layer->removeShape(key);
        _layer->addShape(key, shape);
    }
}

void VisibleAndAdjacentNode::_collectCreatingNodes() {
    int const base = _getBaseLevel();
    for (auto const& node : _layer->getTerrain()->getTraverser()->getLeafNodes()) {
        if (node->isLeaf() && node->getLevel() >= base) {
            _createVisibleNode(node);
        }
    }
}

void VisibleAndAdjacentNode::_collectCreatingNodesKeepMaxLevel() {
    int const base = _getBaseLevel();
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : _layer->getTerrain()->getTraverser()->getLeafNodes()) {
        int const level = node->getLevel();
        if (level < base) {
            continue;
        }
        if (level <= maxLevel) {
            _createVisibleNode(node);
            continue;
        }
        // Leaves past the maximum level are served by their ancestor at that level: with a maximum
        // of 16, a leaf of level 18 climbs through 17 and requests 16. Several leaves can reach
        // the same ancestor; _createVisibleNode ignores the repeats because the key is by then
        // pending or shown.
        auto ancestor = node->getParent();
        while (ancestor && ancestor->getLevel() > maxLevel) {
            ancestor = ancestor->getParent();
        }
        if (ancestor && ancestor->getLevel() == maxLevel) {
            _createVisibleNode(ancestor);
        }
    }
}

void VisibleAndAdjacentNode::_createVisibleNode(NodePtr const& node) {
    auto const& key = node->getKey();
    auto const held = _heldTiles.find(key);
    // The tile is wanted again while its content is still in the layer. Dropping the record is
    // enough: no load is needed, and the next extraction judges it as an ordinary shown tile
    // instead of removing it.
    if (held != _heldTiles.end()) {
        _forgetHeld(held);
        return;
    }
    if (_pendingLoads.count(key) != 0 || _layer->getContentTiles().count(key) != 0) {
        return;
    }
    auto const& manager = _layer->getContentManager();
    if (!manager) {
        return;
    }
    auto const tiles = _tileSystem();
    CommandData data;
    // Each load adds one hold to every shown tile it overlaps. If a shown parent is replaced by
    // four children, its count rises to 4 and falls by one as each child load ends; at 0 the next
    // extraction removes it. A tile already marked with count 0 is rescued in the same way, its
    // count going to 1.
    for (auto const& [shownKey, shape] : _layer->getContentTiles()) {
        // An empty entry covers nothing, so there is nothing to hold.
        if (!shape) {
            continue;
        }
        // A copy: the tile system answers every key into one box.
        auto const box = tiles->getNodeBound(shownKey);
        if (!_isFamily(node, shownKey, box)) {
            continue;
        }
        auto const entry = _heldTiles.find(shownKey);
        if (entry != _heldTiles.end()) {
            ++entry->second.holdCount;
        } else {
            _heldTiles.emplace(shownKey, TimeLimitNode{shownKey, shape, 1});
        }
        data.familyKeys.push_back(shownKey);
    }
    auto option = _layer->makeLoadingOption(key);
    // Nodes in view keep the priority from makeLoadingOption. Of those outside it, with current
    // level 15, a level 15 node loads at normal priority, while a level 13 node loads at low
    // priority and stays out of the memory cache.
    if (!node->isInFrustum()) {
        if (node->getLevel() == tiles->getCurrentLevel()) {
            option.priority = content::kLoadingPriorityNormal;
        } else {
            option.priority = content::kLoadingPriorityLow;
            option.memoryCache = false;
        }
    }
    data.command = manager->load(option, _cacheUpdator, onLoadingComplete(node));
    _pendingLoads.emplace(key, std::move(data));
}

bool VisibleAndAdjacentNode::_isFamily(NodePtr const& node, terrain::TileKey const& key,
                                       terrain::ITileSystem::Box const& box) {
    auto const& bound = *node->getBound();
    // The finer tile's centre is tested against the coarser tile's box, in x and y only. For a box
    // from 0 to 4 on both axes, a finer tile centred at (1, 1) is family and one centred at (5, 1)
    // is not. Tiles of equal level take the second branch, where a neighbour's centre falls
    // outside the box.
    if (terrain::GetLevel(key) > node->getLevel()) {
        auto const centre = (box.min + box.max) * 0.5;
        auto const& min = bound.getMin();
        auto const& max = bound.getMax();
        return min.x < centre.x && centre.x < max.x && min.y < centre.y && centre.y < max.y;
    }
    auto const& centre = bound.getCenter();
    return box.min.x < centre.x && centre.x < box.max.x && box.min.y < centre.y && centre.y < box.max.y;
}

void VisibleAndAdjacentNode::_releaseFamily(CommandData const& data) {
    for (auto const& familyKey : data.familyKeys) {
        auto const held = _heldTiles.find(familyKey);
        // A key may have lost its record since the load began, so a missing one is skipped. The
        // record stays at count 0, because removing the tile is left to extraction.
        if (held != _heldTiles.end() && held->second.holdCount > 0) {
            --held->second.holdCount;
        }
    }
}

void VisibleAndAdjacentNode::_forgetHeld(HeldTiles::iterator held) {
    // A record with count 0 is listed by no pending load, so the search can be skipped. The key is
    // a reference into the record, which is why the erase has to come after the loop.
    if (held->second.holdCount > 0) {
        auto const& key = held->first;
        for (auto& [pendingKey, data] : _pendingLoads) {
            auto& family = data.familyKeys;
            family.erase(std::remove(family.begin(), family.end(), key), family.end());
        }
    }
    _heldTiles.erase(held);
}

void VisibleAndAdjacentNode::_removeVisibleNode(NodePtr const& node) {
    auto const& key = node->getKey();
    auto const pending = _pendingLoads.find(key);
    // A node that is still loading has nothing on screen to retire. Its load is cancelled, and the
    // family must be released before the entry holding the key list is erased.
    if (pending != _pendingLoads.end()) {
        if (pending->second.command) {
            pending->second.command->cancel();
        }
        _releaseFamily(pending->second);
        _pendingLoads.erase(pending);
        return;
    }
    auto const shown = _layer->getContentTiles().find(key);
    // Count 0 makes the tile due at the next extraction, unless a new load overlapping it raises
    // the count first. An existing record is left alone, so holds already counted are not lost.
    if (shown != _layer->getContentTiles().end() && _heldTiles.count(key) == 0) {
        _heldTiles.emplace(key, TimeLimitNode{key, shown->second, 0});
    }
}

std::shared_ptr<content::ILazyCacheUpdator::Completion> VisibleAndAdjacentNode::onLoadingComplete(
    NodePtr const& node) {
    return std::make_shared<content::ILazyCacheUpdator::Completion>(
        [this, tile = node](std::shared_ptr<base::object::IObject> object) {
            auto const& key = tile->getKey();
            auto const pending = _pendingLoads.find(key);
            if (pending == _pendingLoads.end()) {
                return;
            }
            _releaseFamily(pending->second);
            // A result that is not a shape still counts as loaded, so the
            // tile is not requested again every update.
            _layer->addShape(key, std::dynamic_pointer_cast<node::shape::IShape>(object));
            _pendingLoads.erase(pending);
        });
}

void VisibleAndAdjacentNode::onRemoved(base::event::Event const&) {
    for (auto const& node : _tileSystem()->getRemovedNode()) {
        _removeVisibleNode(node);
    }
}

void VisibleAndAdjacentNode::onRemovedKeepMaxLevel(base::event::Event const&) {
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : _tileSystem()->getRemovedNode()) {
        // Finer nodes were never requested under their own keys in this mode, so there is nothing
        // to cancel or retire for them.
        if (node->getLevel() <= maxLevel) {
            _removeVisibleNode(node);
        }
    }
}

void VisibleAndAdjacentNode::onChanged(base::event::Event const&) {
    _collectCreatingNodes();
}

void VisibleAndAdjacentNode::onChangedKeepMaxLevel(base::event::Event const&) {
    _collectCreatingNodesKeepMaxLevel();
}

void VisibleAndAdjacentNode::extractVisibleShape(traverser::IShapeCollector* collector) {
    auto const tiles = _tileSystem();
    if (!tiles) {
        return;
    }
    int const current = tiles->getCurrentLevel();
    // Below the minimum level nothing is drawn, but the content stays in the layer and is judged
    // afresh once the level is high enough again.
    if (current < _layer->getMinLevel()) {
        // Every hold is forgotten, also by the loads that counted on it.
        for (auto& [key, data] : _pendingLoads) {
            data.familyKeys.clear();
        }
        _heldTiles.clear();
        return;
    }
    collector->checkFrustum(true);
    // Current and finer levels are drawn last, over the coarser fallbacks.
    std::map<terrain::TileKey, ShapePtr> deferred;
    _expiredKeys.clear();
    for (auto const& [key, held] : _heldTiles) {
        if (held.holdCount == 0) {
            _expiredKeys.push_back(key);
        } else if (terrain::GetLevel(key) < current) {
            DrawAdjacentShape(collector, held.shape);
        } else {
            deferred.emplace(key, held.shape);
        }
    }
    // Removal waits until the loop over _heldTiles is done, as erasing the current entry inside it
    // would invalidate the iterator. The record, the layer's shape and the cache updator's tile go
    // together.
    for (auto const& key : _expiredKeys) {
        _heldTiles.erase(key);
        _layer->removeShape(key);
        _cacheUpdator->removeTile(key);
    }
    _expiredKeys.clear();

    int const maxLevel = _layer->getMaxLevel();
    int const base = _getBaseLevel();
    for (auto const& [key, shape] : _layer->getContentTiles()) {
        if (_heldTiles.count(key) != 0) {
            continue;
        }
        int const level = terrain::GetLevel(key);
        auto const& node = tiles->findNode(key);
        bool const leaf = node && node->isLeaf();
        // With current level 15, range 2 and maximum 14, the base is 13: a level 14 tile is drawn
        // whether or not its node is a leaf, a level 13 tile only if its node is a leaf, and a
        // level 12 tile not at all. A tile that fails gets a record with count 0, so it is skipped
        // now and removed at the next extraction unless a load claims it or its node is requested
        // again.
        if (level >= base && (level == maxLevel || leaf)) {
            if (level < current) {
                DrawAdjacentShape(collector, shape);
            } else {
                deferred.emplace(key, shape);
            }
        } else {
            _heldTiles.emplace(key, TimeLimitNode{key, shape, 0});
        }
    }
    for (auto const& [key, shape] : deferred) {
        DrawAdjacentShape(collector, shape);
    }
    // Undoes the switch made before drawing; nothing between the two may return early, or the
    // collector would keep the check on.
    collector->checkFrustum(false);
}

}  // namespace varmo::scene::layer::policy
