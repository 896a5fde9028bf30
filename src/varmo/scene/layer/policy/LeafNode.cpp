/*
 * Loads and swaps a layer's tiles as leaves of the tile tree split and merge. Tile system events
 * lead to _createContent or _deleteContent, which start one of two loads: a creating load, whose
 * result goes straight to the layer or is parked under a shown ancestor until its siblings are in,
 * or a removing load, which holds shown descendants until the coarser tile arrives. Completions
 * find their key in the load maps and do nothing once it is gone, so loads, holders, wait counts
 * and held keys must change together. The Updated handler closes a tile update, running deferred
 * work before it settles leftovers.
 */
#include "varmo/scene/layer/policy/LeafNode.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "varmo/content/IContentManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::layer::policy {

namespace {

constexpr unsigned kLeafCreatedEvent = static_cast<unsigned>(terrain::TileSystemEventType::Created);
constexpr unsigned kLeafRemovedEvent = static_cast<unsigned>(terrain::TileSystemEventType::Removed);
constexpr unsigned kLeafChangedEvent = static_cast<unsigned>(terrain::TileSystemEventType::Changed);
constexpr unsigned kLeafUpdatedEvent = static_cast<unsigned>(terrain::TileSystemEventType::Updated);

// With the frustum test on, a shape goes only when its own extraction accepts
// it; a result that was not a shape has nothing to draw.
void DrawLeafShapeTested(traverser::IShapeCollector* collector,
                         std::shared_ptr<node::shape::IShape> const& shape) {
    if (!shape) {
        return;
    }
    collector->checkFrustum(true);
    if (shape->extractScene(collector)) {
        collector->addShapes(shape);
    }
}

// Only cancels and leaves the map as it is; a caller that lives on must clear the map and its
// companion tables itself.
void CancelLeafLoads(LeafNode::Loads const& loads) {
    for (auto const& [key, command] : loads) {
        if (command) {
            command->cancel();
        }
    }
}

}  // namespace

LeafNode::~LeafNode() {
    // The completions hold this policy; a cancelled load never calls them.
    CancelLeafLoads(_creatingLoads);
    CancelLeafLoads(_removingLoads);
}

// The presence of the key decides, so a tile stored with a null shape counts as shown.
bool LeafNode::_isShown(terrain::TileKey const& key) const {
    return _layer->getContentTiles().count(key) != 0;
}

content::LoadingPriority LeafNode::_layerPriority() const {
    return _layer->getContentOption().priority;
}

content::LoadingPriority LeafNode::_priorityAt(terrain::ITileNode const& node) const {
    // A layer of high priority (points of interest) would otherwise send the
    // tiles around the view ahead of another layer's tiles in it, and those
    // wait for the downloads of the next frame.
    return node.isInFrustum() ? _layerPriority() : std::max(_layerPriority(), content::kLoadingPriorityNormal);
}

// Builds the four listeners once, because removal must pass the same objects that were added.
// disable() calls it too, so it can run before any enable().
void LeafNode::_makeEventListner() {
    if (_listenersMade) {
        return;
    }
    _updatedListener = _makeListener(&LeafNode::onPartitionNodePostUpdate);
    _changedListener = _makeListener(&LeafNode::onChanged);
    _createdListener = _makeListener(&LeafNode::onCreated);
    _removedListener = _makeListener(&LeafNode::onRemoved);
    _listenersMade = true;
}

void LeafNode::enable() {
    _makeEventListner();
    auto const tiles = _tileSystem();
    if (!tiles) {
        return;
    }
    tiles->addEventListener(kLeafCreatedEvent, _createdListener);
    tiles->addEventListener(kLeafRemovedEvent, _removedListener);
    tiles->addEventListener(kLeafChangedEvent, _changedListener);
    tiles->addEventListener(kLeafUpdatedEvent, _updatedListener);
    // What is in view first, at the layer's priority; the rest after it.
    std::vector<NodePtr> later;
    // The event handlers act only on nodes reported as created or removed, so leaves already in
    // the tree have to be picked up here.
    for (auto const& node : _layer->getTerrain()->getTraverser()->getLeafNodes()) {
        if (node->isInFrustum()) {
            _createContent(node, _layerPriority());
        } else {
            later.push_back(node);
        }
    }
    for (auto const& node : later) {
        _createContent(node, content::kLoadingPriorityLow);
    }
}

void LeafNode::disable() {
    _makeEventListner();
    if (auto const tiles = _tileSystem()) {
        tiles->removeEventListener(kLeafCreatedEvent, _createdListener);
        tiles->removeEventListener(kLeafRemovedEvent, _removedListener);
        tiles->removeEventListener(kLeafChangedEvent, _changedListener);
        tiles->removeEventListener(kLeafUpdatedEvent, _updatedListener);
    }
    if (_layer != nullptr) {
        // The keys are copied out first, since removing shapes while walking the layer's own map
        // would upset the iteration.
        _changedKeys.clear();
        for (auto const& entry : _layer->getContentTiles()) {
            _changedKeys.push_back(entry.first);
        }
        for (auto const& key : _changedKeys) {
            _layer->removeShape(key);
        }
        _changedKeys.clear();
    }
    CancelLeafLoads(_creatingLoads);
    CancelLeafLoads(_removingLoads);
    _creatingLoads.clear();
    _removingLoads.clear();
    _creatingKeys.clear();
    _removingKeys.clear();
    _creatingHolders.clear();
    _heldKeys.clear();
    _removingHeldNodes.clear();
    _holderWaitCounts.clear();
    _completedChildren.clear();
    // Only filled within one tile update; a later enable starts afresh.
    _deferredCreated.clear();
    _deferredRemoved.clear();
    _releasedKeys.clear();
    _settlingHolders.clear();
}

// Takes the layer's own option for the tile and lets the caller only postpone it: a greater value
// replaces the option's priority, a smaller one is ignored, and the low priority also turns the
// memory cache off. Returns null without a content manager; callers then record nothing. They
// enter the command in their maps after this returns, so they rely on completions not running
// inside load.
LeafNode::CommandPtr LeafNode::_load(
    terrain::TileKey const& key, content::LoadingPriority priority,
    std::shared_ptr<content::ILazyCacheUpdator::Completion> const& completion) {
    auto const& manager = _layer->getContentManager();
    if (!manager) {
        return nullptr;
    }
    auto option = _layer->makeLoadingOption(key);
    if (priority == content::kLoadingPriorityLow) {
        option.priority = content::kLoadingPriorityLow;
        option.memoryCache = false;
    } else if (priority > option.priority) {
        option.priority = priority;
    }
    return manager->load(option, nullptr, completion);
}

// Leaves the key in the set kept by its removing load. That load's completion drops only tiles it
// can still erase from _heldKeys, so the tile survives it.
void LeafNode::_unhold(terrain::TileKey const& key) {
    _heldKeys.erase(key);
    _releasedKeys.erase(key);
}

// Tries the cases in a fixed order: already shown, already loading, a shown ancestor to wait with
// (split), shown tiles beneath to hold (merge), and last a plain load with nothing to replace.
void LeafNode::_createContent(NodePtr const& node, content::LoadingPriority priority) {
    auto const& key = node->getKey();
    if (_isShown(key)) {
        _unhold(key);
        return;
    }
    // One load per tile: a second would be untracked and uncancellable. A
    // creating key is also one whose result is parked with its holder.
    if (_creatingKeys.count(key) != 0 || _removingLoads.count(key) != 0) {
        return;
    }
    if (auto const holder = _findHoldingNodeForCreating(node)) {
        _doLoadingForCreatingNode(holder, node, priority);
        return;
    }
    if (_doLoadingForRemovingNode(node, priority)) {
        return;
    }
    _issueCreatingLoad(node, key, priority);
}

// A holder equal to the node's own key means that the result is shown on arrival. Any other holder
// waits for one more child: four children raise its count to 4, the first three completions lower
// it to 1, and the fourth reaches 0 and triggers the swap.
void LeafNode::_issueCreatingLoad(NodePtr const& node, terrain::TileKey const& holder,
                                  content::LoadingPriority priority) {
    auto const& key = node->getKey();
    auto command = _load(key, priority, onLoadingCompleteForCreating(key));
    if (!command) {
        return;
    }
    _creatingHolders.emplace(key, holder);
    _creatingKeys.insert(key);
    if (holder != key) {
        // Makes an empty parking slot for the holder, or leaves an existing one with its shapes
        // untouched.
        _completedChildren[holder];
        ++_holderWaitCounts[holder];
    }
    _creatingLoads.emplace(key, std::move(command));
}

// Returns the nearest shown ancestor and takes it off hold, so that a removing load of a still
// higher tile cannot drop it while the new children wait on it.
LeafNode::NodePtr LeafNode::_findHoldingNodeForCreating(NodePtr const& node) {
    for (auto ancestor = node->getParent(); ancestor; ancestor = ancestor->getParent()) {
        if (_isShown(ancestor->getKey())) {
            _unhold(ancestor->getKey());
            return ancestor;
        }
    }
    return nullptr;
}

void LeafNode::_doLoadingForCreatingNode(NodePtr const& holder, NodePtr const& node,
                                         content::LoadingPriority priority) {
    if (_creatingLoads.count(node->getKey()) != 0) {
        return;
    }
    _issueCreatingLoad(node, holder->getKey(), priority);
}

// For the key (3, 2, 5) and level 5 the span is 4, so the search covers rows 8 to 11 and keeps
// columns 20 to 23. It starts at the smallest possible column of row 8 and stops after row 11.
void LeafNode::_findHoldingNodeForRemovingNode(terrain::TileKey const& key, KeySet& held) const {
    auto const& shown = _layer->getContentTiles();
    if (shown.empty()) {
        return;
    }
    // Children of (L, R, C) are (L + 1, 2R or 2R + 1, 2C or 2C + 1), so the
    // tiles beneath it at each deeper level form one run of rows in key
    // order, filtered by column.
    int const level = terrain::GetLevel(key);
    int const deepest = terrain::GetLevel(shown.rbegin()->first);
    for (int below = level + 1; below <= deepest && below - level < 31; ++below) {
        // The 64-bit type keeps the products below from overflowing before the range check has
        // seen them.
        std::int64_t const span = std::int64_t{1} << (below - level);
        std::int64_t const firstRow = terrain::GetRow(key) * span;
        std::int64_t const lastRow = firstRow + span - 1;
        std::int64_t const firstColumn = terrain::GetColumn(key) * span;
        std::int64_t const lastColumn = firstColumn + span - 1;
        // The range only widens with depth, so once it leaves 32 bits no deeper level can fit
        // either.
        if (firstRow < std::numeric_limits<std::int32_t>::min() ||
            lastRow > std::numeric_limits<std::int32_t>::max()) {
            break;
        }
        auto it = shown.lower_bound(terrain::TileKey{below, static_cast<std::int32_t>(firstRow),
                                                     std::numeric_limits<std::int32_t>::min()});
        for (; it != shown.end() && terrain::GetLevel(it->first) == below &&
               terrain::GetRow(it->first) <= lastRow;
             ++it) {
            std::int64_t const column = terrain::GetColumn(it->first);
            // Skipping tiles already on hold keeps each of them with a single removing load.
            if (firstColumn <= column && column <= lastColumn && _heldKeys.count(it->first) == 0) {
                held.insert(it->first);
            }
        }
    }
}

// True means that a removing load covers the node, be it old or new, and the caller must not start
// another. False means that nothing shown lies beneath it or no load could be started; tiles are
// put on hold only after a command exists, so a failed start holds nothing.
bool LeafNode::_doLoadingForRemovingNode(NodePtr const& node, content::LoadingPriority priority) {
    auto const& key = node->getKey();
    if (_removingHeldNodes.count(key) != 0) {
        return true;
    }
    KeySet held;
    _findHoldingNodeForRemovingNode(key, held);
    if (!held.empty()) {
        auto command = _load(key, priority, onLoadingCompleteForRemoving(key));
        if (command) {
            _removingKeys.insert(key);
            for (auto const& heldKey : held) {
                _heldKeys.insert(heldKey);
                // A tile released earlier in this update is taken up again here, which keeps
                // _settle from removing it.
                _releasedKeys.erase(heldKey);
            }
            _removingHeldNodes.emplace(key, std::move(held));
            _removingLoads.emplace(key, std::move(command));
            return true;
        }
    }
    _unhold(key);
    return false;
}

// Works for the parent of the removed node, since that is the tile that has to replace it. When
// four siblings merge, the first call starts the parent's load and the other three stop at it.
void LeafNode::_deleteContent(NodePtr const& node, content::LoadingPriority priority) {
    auto const parent = node->getParent();
    if (!parent) {
        return;
    }
    auto const& parentKey = parent->getKey();
    if (_isShown(parentKey) || _doLoadingForRemovingNode(parent, priority) ||
        _creatingHolders.count(parentKey) != 0) {
        return;
    }
    // With no shown tile beneath the parent, one above it may still cover the area; the parent
    // then waits with that holder like a split child.
    if (auto const holder = _findHoldingNodeForCreating(parent)) {
        _doLoadingForCreatingNode(holder, parent, priority);
    } else if (parent->isLeaf()) {
        _issueCreatingLoad(parent, parentKey, priority);
    }
}

// A failed load or a result that is no shape still counts as an arrival with a null shape;
// otherwise its siblings would wait for it forever.
std::shared_ptr<content::ILazyCacheUpdator::Completion> LeafNode::onLoadingCompleteForCreating(
    terrain::TileKey const& key) {
    return std::make_shared<content::ILazyCacheUpdator::Completion>(
        [this, key](std::shared_ptr<base::object::IObject> object) {
            auto const load = _creatingLoads.find(key);
            if (load == _creatingLoads.end()) {
                return;
            }
            _creatingLoads.erase(load);
            auto const shape = std::dynamic_pointer_cast<node::shape::IShape>(object);
            auto const holderEntry = _creatingHolders.find(key);
            // Copied by value, because the entry it comes from is erased while the holder's key is
            // still in use.
            terrain::TileKey const holder = holderEntry == _creatingHolders.end() ? key : holderEntry->second;
            if (holder == key) {
                _creatingHolders.erase(key);
                _creatingKeys.erase(key);
                _layer->addShape(key, shape);
                return;
            }
            auto& parked = _completedChildren[holder];
            parked.emplace(key, shape);
            auto const count = _holderWaitCounts.find(holder);
            if (count != _holderWaitCounts.end() && --count->second > 0) {
                return;
            }
            // The shapes are moved out before the erase, which destroys the map that `parked`
            // refers to.
            ParkedShapes const children = std::move(parked);
            _completedChildren.erase(holder);
            _holderWaitCounts.erase(holder);
            _onCompleteCreatingChildren(holder, children);
        });
}

// Holder and children change places within one call, so no drawing happens between them. Only now
// do the children stop counting as loading.
void LeafNode::_onCompleteCreatingChildren(terrain::TileKey const& holder, ParkedShapes const& children) {
    _layer->removeShape(holder);
    for (auto const& [child, shape] : children) {
        _layer->addShape(child, shape);
        _creatingHolders.erase(child);
        _creatingKeys.erase(child);
    }
}

// The held tiles leave and the coarser one enters in the same call. This happens even when the
// result is no shape, so a failed load does not keep the old tiles on hold.
std::shared_ptr<content::ILazyCacheUpdator::Completion> LeafNode::onLoadingCompleteForRemoving(
    terrain::TileKey const& key) {
    return std::make_shared<content::ILazyCacheUpdator::Completion>(
        [this, key](std::shared_ptr<base::object::IObject> object) {
            auto const load = _removingLoads.find(key);
            if (load == _removingLoads.end()) {
                return;
            }
            _removingLoads.erase(load);
            auto const held = _removingHeldNodes.find(key);
            if (held != _removingHeldNodes.end()) {
                for (auto const& heldKey : held->second) {
                    // A tile taken off hold since (current again, or the
                    // holder of new loads) is not this load's to drop.
                    if (_heldKeys.erase(heldKey) != 0) {
                        _layer->removeShape(heldKey);
                    }
                }
                _removingHeldNodes.erase(held);
            }
            _layer->addShape(key, std::dynamic_pointer_cast<node::shape::IShape>(object));
            _removingKeys.erase(key);
        });
}

// Tells three states apart: a load of its own, a load that a holder waits for, and a result
// already parked. The caller erases the key from _creatingKeys and _creatingHolders afterwards.
void LeafNode::_deleteCreatingContentProcessingContent(terrain::TileKey const& key,
                                                       terrain::TileKey const& holder) {
    auto const load = _creatingLoads.find(key);
    if (key == holder) {
        if (load != _creatingLoads.end()) {
            if (load->second) {
                load->second->cancel();
            }
            _creatingLoads.erase(load);
        }
        return;
    }
    if (load != _creatingLoads.end()) {
        if (load->second) {
            load->second->cancel();
        }
        _creatingLoads.erase(load);
        auto const count = _holderWaitCounts.find(holder);
        // Dropping the last awaited load has to finish the group, as no completion will. With
        // three of four children parked, the count goes from 1 to 0 and the holder is queued for
        // _settle.
        if (count == _holderWaitCounts.end() || --count->second > 0) {
            return;
        }
        _holderWaitCounts.erase(count);
        auto const parked = _completedChildren.find(holder);
        if (parked != _completedChildren.end()) {
            if (parked->second.empty()) {
                _completedChildren.erase(parked);
            } else {
                // The children that did arrive are shown at the end of the
                // update, unless a new child joins the holder first.
                _settlingHolders.push_back(holder);
            }
        }
        return;
    }
    auto const parked = _completedChildren.find(holder);
    if (parked != _completedChildren.end()) {
        // The completion has already lowered the wait count for a parked child, so only the shape
        // goes. If siblings are still loading, the next completion makes the slot anew.
        parked->second.erase(key);
        if (parked->second.empty()) {
            _completedChildren.erase(parked);
        }
    }
}

void LeafNode::_deleteRemovingNodeContentProcessingContent(terrain::TileKey const& key) {
    auto const load = _removingLoads.find(key);
    if (load != _removingLoads.end()) {
        if (load->second) {
            load->second->cancel();
        }
        _removingLoads.erase(load);
    }
    _removingKeys.erase(key);
    auto const held = _removingHeldNodes.find(key);
    if (held == _removingHeldNodes.end()) {
        return;
    }
    for (auto const& heldKey : held->second) {
        // Tiles taken off hold in the meantime fail this erase and stay in the layer.
        if (_heldKeys.erase(heldKey) != 0) {
            _releasedKeys.insert(heldKey);
        }
    }
    _removingHeldNodes.erase(held);
}

void LeafNode::onChanged(base::event::Event const&) {
    auto const tiles = _tileSystem();
    _changedKeys.clear();
    // Keys are gathered first, because dropping a load erases from the very map walked here.
    for (auto const& [key, holder] : _creatingHolders) {
        auto const& node = tiles->findNode(key);
        if (!node || !node->isLeaf()) {
            _changedKeys.push_back(key);
        }
    }
    for (auto const& key : _changedKeys) {
        auto const holder = _creatingHolders.find(key);
        if (holder != _creatingHolders.end()) {
            // This call receives a reference into the holder entry, so the entry may be erased
            // only after it.
            _deleteCreatingContentProcessingContent(key, holder->second);
            _creatingKeys.erase(key);
            _creatingHolders.erase(holder);
        }
    }
    // A removing load whose tile left the tree, or split again, would show
    // content nobody draws and keep its held tiles on screen meanwhile.
    _changedKeys.clear();
    for (auto const& [key, held] : _removingHeldNodes) {
        auto const& node = tiles->findNode(key);
        if (!node || !node->isLeaf()) {
            _changedKeys.push_back(key);
        }
    }
    for (auto const& key : _changedKeys) {
        _deleteRemovingNodeContentProcessingContent(key);
    }
    _changedKeys.clear();
}

void LeafNode::onCreated(base::event::Event const&) {
    auto const tiles = _tileSystem();
    int const current = tiles->getCurrentLevel();
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : tiles->getCreatedNode()) {
        // Nodes at the layer's maximum level are served even when the tree splits further below
        // them.
        if (!node->isLeaf() && node->getLevel() != maxLevel) {
            continue;
        }
        if (node->isInFrustum() || node->getLevel() == current) {
            _createContent(node, _priorityAt(*node));
        } else {
            _deferredCreated.push_back(node);
        }
    }
}

// Judges the parent rather than the removed node: it must have become a leaf or lie at the maximum
// level, and its place in the view decides whether loading starts now or after the update.
void LeafNode::onRemoved(base::event::Event const&) {
    auto const tiles = _tileSystem();
    int const current = tiles->getCurrentLevel();
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : tiles->getRemovedNode()) {
        auto const parent = node->getParent();
        if (!parent || (!parent->isLeaf() && parent->getLevel() != maxLevel)) {
            continue;
        }
        if (parent->isInFrustum() || parent->getLevel() == current) {
            _deleteContent(node, _priorityAt(*parent));
        } else {
            _deferredRemoved.push_back(node);
        }
    }
}

// Settling comes last, because the deferred calls can still put released tiles back on hold or add
// a child to a queued holder.
void LeafNode::onPartitionNodePostUpdate(base::event::Event const&) {
    for (auto const& node : _deferredCreated) {
        _createContent(node, content::kLoadingPriorityLow);
    }
    _deferredCreated.clear();
    for (auto const& node : _deferredRemoved) {
        _deleteContent(node, content::kLoadingPriorityLow);
    }
    _deferredRemoved.clear();
    _settle();
}

void LeafNode::_settle() {
    for (auto const& key : _releasedKeys) {
        _layer->removeShape(key);
    }
    _releasedKeys.clear();
    for (auto const& holder : _settlingHolders) {
        auto const count = _holderWaitCounts.find(holder);
        auto const parked = _completedChildren.find(holder);
        // A positive count means that a new child joined after the holder was queued, and its
        // completion will do the swap. A missing slot means that nothing is left to show, as when
        // the same holder was queued twice.
        if ((count != _holderWaitCounts.end() && count->second > 0) || parked == _completedChildren.end()) {
            continue;
        }
        ParkedShapes const children = std::move(parked->second);
        _completedChildren.erase(parked);
        if (count != _holderWaitCounts.end()) {
            _holderWaitCounts.erase(count);
        }
        _onCompleteCreatingChildren(holder, children);
    }
    _settlingHolders.clear();
}

void LeafNode::extractVisibleShape(traverser::IShapeCollector* collector) {
    auto const tiles = _tileSystem();
    if (!tiles) {
        return;
    }
    // Below the layer's minimum level nothing is drawn and the held tiles go at once. Their
    // removing loads keep running and then find nothing left to drop.
    if (tiles->getCurrentLevel() < _layer->getMinLevel()) {
        for (auto const& key : _heldKeys) {
            _layer->removeShape(key);
        }
        _heldKeys.clear();
        return;
    }
    // Parked children are not among the layer's content tiles yet, so the loop further down would
    // miss them.
    for (auto const& [holder, parked] : _completedChildren) {
        for (auto const& [key, shape] : parked) {
            DrawLeafShapeTested(collector, shape);
        }
    }
    auto const& table = _layer->getTerrain()->getTraverser()->getVisibleNodeKeyTable();
    for (auto const& [key, shape] : _layer->getContentTiles()) {
        if (!shape) {
            continue;
        }
        if (table.count(key) != 0) {
            // The visible table has already settled that this tile is in view, so the test is
            // switched off and the result of the extraction is not consulted. Held tiles missing
            // from the table go through the test instead.
            collector->checkFrustum(false);
            shape->extractScene(collector);
            collector->addShapes(shape);
        } else if (_heldKeys.count(key) != 0) {
            DrawLeafShapeTested(collector, shape);
        }
    }
}

}  // namespace varmo::scene::layer::policy
