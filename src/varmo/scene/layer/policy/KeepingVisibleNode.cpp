#include "varmo/scene/layer/policy/KeepingVisibleNode.h"

#include <algorithm>
#include <cstdlib>

#include "varmo/content/IContentManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/LabelLayer.h"
#include "varmo/scene/layer/policy/LayerCacheUpdator.h"
#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/ShapeAnimatorBase.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/node/shape/ShapeInstance.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::layer::policy {

namespace {

node::shape::ShapeInstance const* instanceOf(node::shape::IShape const* shape) {
    return dynamic_cast<node::shape::ShapeInstance const*>(shape);
}

// A layer's own view that holds nothing of its own shows the decoded tile.
bool restsAsDecoded(node::shape::IShape const* shape) {
    auto const* instance = instanceOf(shape);
    return instance != nullptr && !instance->owns();
}

node::shape::IShape const* decodedOf(std::shared_ptr<node::shape::IShape> const& shape) {
    auto const* instance = instanceOf(shape.get());
    return instance != nullptr ? instance->getSource().get() : shape.get();
}

}  // namespace

KeepingVisibleNode::KeepingVisibleNode(LayerPolicyOption const& option) : TileVisibilityPolicyBase(option) {
    _initializeCacheUpdator();
}

KeepingVisibleNode::~KeepingVisibleNode() {
    // A completion holds this policy; a cancelled load never calls it.
    for (auto const& [key, command] : _pendingLoads) {
        if (command) {
            command->cancel();
        }
    }
    _cancelStandIns();
}

KeepingVisibleNode::ShapePtr KeepingVisibleNode::_shownShape(terrain::TileKey const& key) const {
    auto const it = _layer->getContentTiles().find(key);
    return it == _layer->getContentTiles().end() ? nullptr : it->second;
}

bool KeepingVisibleNode::_isShown(terrain::TileKey const& key) const {
    return _layer->getContentTiles().count(key) != 0;
}

void KeepingVisibleNode::_dropShown(terrain::TileKey const& key, Hold hold) {
    // A completion that was not a shape left an empty entry: the animator
    // never saw it.
    auto const shape = _shownShape(key);
    if (shape) {
        _option.shapeAnimator->removeShape(shape);
    }
    _layer->removeShape(key);
    auto const bound = _bounds.find(key);
    if (bound == _bounds.end()) {
        return;
    }
    // Labels leave through the label manager's own exit, and a tile's labels
    // drawn in place of another's would compete with themselves: only drawn
    // geometry is held.
    // Nor the empty answer of a transfer that timed out: the tile is asked
    // again when it comes back. While its retry loads in place it stands in.
    bool const retrying = hold == Hold::WhileRetried;
    if (hold != Hold::No && shape && (retrying || _retries.count(key) == 0) &&
        dynamic_cast<LabelLayer*>(_layer) == nullptr) {
        if (_held.count(key) == 0) {
            _heldOrder.push_back(key);
        }
        auto const* updator = dynamic_cast<LayerCacheUpdator const*>(_cacheUpdator.get());
        bool const current = updator != nullptr && updator->getRefreshCommands().count(key) == 0;
        // A shape dropped mid-fade shows whole when it stands in.
        _held[key] = Held{_endAnimation(shape), bound->second, current};
        // Frames trim to a bound by the screen; a layer not drawn for a
        // while is held to this.
        _trimHeldTo(kMostHeldTiles);
    }
    _bounds.erase(bound);
}

bool KeepingVisibleNode::_hasStandIn(terrain::ITileNode const& node) const {
    return std::any_of(_held.begin(), _held.end(), [&](auto const& entry) {
        return entry.first != node.getKey() && node.isFamily(entry.second.bound);
    });
}

bool KeepingVisibleNode::_showHeld(NodePtr const& node) {
    auto const& key = node->getKey();
    auto const held = _held.find(key);
    if (held == _held.end() || !held->second.current) {
        return false;
    }
    auto const shape = held->second.shape;
    _bounds[key] = held->second.bound;
    _held.erase(held);
    _heldOrder.erase(std::find(_heldOrder.begin(), _heldOrder.end(), key));
    // On screen a moment ago: no fade in.
    _addWatingContent(node, shape, false);
    _reusedHeld = true;
    return true;
}

void KeepingVisibleNode::_mergeAfterReuse() {
    // Loads end in a merge; content shown again without one merges here,
    // once the whole batch of tiles has been looked at.
    if (_reusedHeld) {
        _reusedHeld = false;
        _mergeTile();
    }
}

void KeepingVisibleNode::_releaseHeld() {
    _withdrawStandIns();
    _held.clear();
    _heldOrder.clear();
    _stoodInFor.clear();
}

void KeepingVisibleNode::_extractStandIns(traverser::IShapeCollector* collector) {
    _clipRects.clear();
    _stoodInFor.clear();
    if (_held.empty()) {
        return;
    }
    int const minLevel = _layer->getMinLevel();
    int const maxLevel = _layer->getMaxLevel();
    std::size_t leaves = 0;
    for (auto const& node : _layer->getTerrain()->getTraverser()->getVisibleNodes()) {
        int const level = node->getLevel();
        if (!node->isLeaf() || !node->isInFrustum() || level < minLevel || level > maxLevel) {
            continue;
        }
        ++leaves;
        auto const& key = node->getKey();
        // Loaded (an empty entry is a tile with nothing to draw), or drawn
        // from the waiting content.
        if (_isShown(key) || _waitingContents.count(key) != 0) {
            continue;
        }
        // Covered by a kept ancestor or by children already shown.
        bool covered = false;
        for (auto const& kept : _keepingTiles) {
            auto const bound = _bounds.find(kept);
            if (terrain::GetLevel(kept) < level && bound != _bounds.end() && _shownShape(kept) &&
                node->isFamily(bound->second)) {
                covered = true;
                break;
            }
        }
        if (covered) {
            continue;
        }
        // The tile's own content held (a copy owed a refresh, say) covers
        // it whole at its level: nothing else stands in there, or the
        // deeper content drawn over it would show another level's lines.
        auto const own = _held.find(key);
        if (own != _held.end()) {
            if (std::find(_standingIn.begin(), _standingIn.end(), key) == _standingIn.end()) {
                _standingIn.push_back(key);
            }
            auto const& bound = node->getTileBound();
            _clipRects.push_back({bound.minX, bound.minY, bound.maxX, bound.maxY});
            _stoodInFor.push_back(key);
            continue;
        }
        // Content close below the tile, else the shallowest held below it:
        // deeper content is dear to draw, but after a fast zoom out over
        // several levels it is all there is, and bare ground where the map
        // was a moment ago is worse.
        int deepest = level + kStandInDepth;
        int shallowest = -1;
        for (auto const& [heldKey, held] : _held) {
            int const heldLevel = terrain::GetLevel(heldKey);
            if (heldLevel > deepest && (shallowest < 0 || heldLevel < shallowest) && node->isFamily(held.bound)) {
                shallowest = heldLevel;
            } else if (heldLevel <= deepest && node->isFamily(held.bound)) {
                shallowest = level;
                break;
            }
        }
        if (shallowest > deepest) {
            deepest = shallowest;
        }
        bool stoodIn = false;
        for (auto const& [heldKey, held] : _held) {
            if (terrain::GetLevel(heldKey) <= deepest && node->isFamily(held.bound)) {
                stoodIn = true;
                if (std::find(_standingIn.begin(), _standingIn.end(), heldKey) == _standingIn.end()) {
                    _standingIn.push_back(heldKey);
                }
            }
        }
        if (stoodIn) {
            auto const& bound = node->getTileBound();
            _clipRects.push_back({bound.minX, bound.minY, bound.maxX, bound.maxY});
            _stoodInFor.push_back(key);
        }
    }
    _trimHeld(leaves);
    // In the layer until the policy next runs: layers that draw through
    // sub-layers find a tile's meshes by its place there.
    for (auto const& key : _standingIn) {
        auto const& shape = _held.at(key).shape;
        _layer->addShape(key, shape);
        shape->extractScene(collector);
        collector->addShapes(shape);
    }
    // Held content is drawn only on the tiles it stands in for: an ancestor
    // reaches beyond them, under loaded neighbours that do not cover every
    // pixel of their ground, and would show its lines and areas beside
    // theirs.
    if (!_standingIn.empty()) {
        collector->setClip(collector->getShapeCount(), collector->getRenderableCount(), _clipRects);
    }
}

void KeepingVisibleNode::_trimHeld(std::size_t leaves) {
    // Never one standing in this frame: a zoom out over a large screen
    // leaves more tiles than the bound, and every one of them covers ground
    // the new level has not drawn yet. Screens' worth stay, so that the
    // levels a zoom in left come back whole on the zoom out: a large screen
    // shows more tiles than kHeldTiles, and those let go come back from the
    // disk cache a few frames late, as bare ground.
    _trimHeldTo(std::min(kMostHeldTiles, std::max(kHeldTiles, kHeldScreens * leaves)));
}

void KeepingVisibleNode::_trimHeldTo(std::size_t bound) {
    if (_heldOrder.size() <= bound) {
        return;
    }
    // The levels farthest from the one now shown go first: a zoom out or in
    // from here needs those next to it. Letting the oldest go instead took,
    // after a few moves, the level a zoom out came back to, and mid-way
    // through a zoom out the shown level's tiles that the widening view
    // needed a moment later (the level left is the newest held): they came
    // back from the disk cache frames late, as bare strips. At one distance
    // deeper content goes first: it is dearer to draw and covers less.
    auto const tiles = _tileSystem();
    int const current = tiles ? tiles->getCurrentLevel() : 0;
    auto const rank = [current](terrain::TileKey const& key) {
        int const level = terrain::GetLevel(key);
        return 2 * std::abs(level - current) + (level > current ? 1 : 0);
    };
    _trimKeys.clear();
    for (auto const& key : _heldOrder) {
        if (std::find(_standingIn.begin(), _standingIn.end(), key) == _standingIn.end()) {
            _trimKeys.push_back(key);
        }
    }
    // Oldest first within a rank, as _heldOrder has them.
    std::stable_sort(_trimKeys.begin(), _trimKeys.end(),
                     [&rank](auto const& a, auto const& b) { return rank(a) > rank(b); });
    std::size_t const extra = std::min(_heldOrder.size() - bound, _trimKeys.size());
    for (std::size_t i = 0; i < extra; ++i) {
        _held.erase(_trimKeys[i]);
    }
    _heldOrder.erase(std::remove_if(_heldOrder.begin(), _heldOrder.end(),
                                    [this](auto const& key) { return _held.count(key) == 0; }),
                     _heldOrder.end());
    _trimKeys.clear();
}

void KeepingVisibleNode::_holdFromMemory(terrain::ITileNode const& node) {
    auto const& manager = _layer->getContentManager();
    if (!manager || dynamic_cast<LabelLayer*>(_layer) != nullptr || _hasStandIn(node)) {
        return;
    }
    int const minLevel = _layer->getMinLevel();
    auto ancestor = node.getParent();
    for (int up = 0; ancestor && up < kMemoryStandInLevels && ancestor->getLevel() >= minLevel;
         ++up, ancestor = ancestor->getParent()) {
        auto const& key = ancestor->getKey();
        if (_held.count(key) != 0 || _isShown(key)) {
            return;
        }
        auto const shape = std::dynamic_pointer_cast<node::shape::IShape>(
            manager->findDecoded(_layer->makeLoadingOption(key)));
        if (!shape || shape->getMeshes().empty()) {
            continue;
        }
        // Not current: what a load of the ancestor itself brings replaces it.
        _heldOrder.push_back(key);
        _held[key] = Held{_endAnimation(shape), ancestor->getTileBound(), false};
        return;
    }
}

void KeepingVisibleNode::_withdrawStandIns() {
    for (auto const& key : _standingIn) {
        _layer->removeShape(key);
    }
    _standingIn.clear();
}

void KeepingVisibleNode::enable() {
    _withdrawStandIns();
    if (auto const tiles = _tileSystem()) {
        _listen(*tiles);
        int const maxLevel = _layer->getMaxLevel();
        _beginLoads();
        for (auto const& node : _layer->getTerrain()->getTraverser()->getVisibleNodes()) {
            if (_option.keepMaxLevel) {
                int const level = node->getLevel();
                if (level <= maxLevel && node->isInFrustum() && (level == maxLevel || node->isLeaf())) {
                    _createVisibleNode(node, true);
                }
            } else if (node->isLeaf() && node->isInFrustum()) {
                _createVisibleNode(node, true);
            }
        }
        _startLoads();
    }
    _mergeAfterReuse();
    _option.shapeAnimator->enable();
    _cacheUpdator->enable();
}

void KeepingVisibleNode::disable() {
    _stop(false);
}

void KeepingVisibleNode::reset() {
    _stop(true);
    enable();
}

void KeepingVisibleNode::_stop(bool standIn) {
    _withdrawStandIns();
    _cacheUpdator->disable();
    _option.shapeAnimator->disable();
    _pendingCount = 0;
    if (auto const tiles = _tileSystem()) {
        _stopListening(*tiles);
    }
    if (_layer != nullptr) {
        _shownKeys.clear();
        for (auto const& entry : _layer->getContentTiles()) {
            _shownKeys.push_back(entry.first);
        }
        for (auto const& key : _shownKeys) {
            _dropShown(key, standIn ? Hold::Yes : Hold::No);
            _cacheUpdator->removeTile(key);
        }
    }
    for (auto const& [key, command] : _pendingLoads) {
        if (command) {
            command->cancel();
        }
    }
    _pendingLoads.clear();
    _noted.clear();
    _noting = false;
    _cancelStandIns();
    _waitingContents.clear();
    _keepingTiles.clear();
    _bounds.clear();
    _retries.clear();
    if (standIn) {
        // What is read again replaces what is held: none of it is current.
        for (auto& [key, held] : _held) {
            held.current = false;
        }
        // Their ground showed their content in the last frame: content
        // arriving before the next frame takes its place without a fade too.
        _stoodInFor.clear();
        for (auto const& key : _shownKeys) {
            if (_held.count(key) != 0) {
                _stoodInFor.push_back(key);
            }
        }
    } else {
        _releaseHeld();
    }
    _shownKeys.clear();
}

KeepingVisibleNode::ShapePtr KeepingVisibleNode::_ownShape(ShapePtr const& shape) const {
    // The engine's animators write what they animate into the shape every
    // frame; the empty one writes nothing.
    if (!shape || shape->getMeshes().empty() || instanceOf(shape.get()) != nullptr ||
        dynamic_cast<animation::ShapeAnimatorBase const*>(_option.shapeAnimator.get()) == nullptr) {
        return shape;
    }
    auto instance = node::shape::ShapeInstance::Make(shape);
    return instance ? instance : shape;
}

KeepingVisibleNode::ShapePtr KeepingVisibleNode::_endAnimation(ShapePtr const& shape) {
    // The decoded tile itself is never handed to the animator: other layers
    // show it too.
    auto const own = _ownShape(shape);
    if (!own) {
        return own;
    }
    _option.shapeAnimator->setEndAnimation(own);
    return restsAsDecoded(own.get()) ? instanceOf(own.get())->getSource() : own;
}

void KeepingVisibleNode::_showDecodedAtRest() {
    // Thousands of tiles over many layers that show the same decoded tiles
    // would otherwise each keep a view of their own for as long as they are
    // shown, and an animation lasts a fraction of a second.
    if (dynamic_cast<animation::ShapeAnimatorBase const*>(_option.shapeAnimator.get()) == nullptr) {
        return;
    }
    // Only the tiles shown with such a view since are looked at: a walk of
    // every shown tile of every layer each frame cost as much as the views'
    // hand-overs themselves.
    if (_mayRest.empty()) {
        return;
    }
    std::sort(_mayRest.begin(), _mayRest.end());
    _mayRest.erase(std::unique(_mayRest.begin(), _mayRest.end()), _mayRest.end());
    _restingKeys.clear();
    for (auto const& key : _mayRest) {
        auto const* instance = instanceOf(_shownShape(key).get());
        if (instance == nullptr) {
            continue;
        }
        if (instance->owns()) {
            // Still animating.
            _restingKeys.push_back(key);
        } else {
            _layer->replaceShape(key, instance->getSource());
        }
    }
    _mayRest.swap(_restingKeys);
    _restingKeys.clear();
}

void KeepingVisibleNode::_showTile(terrain::TileKey const& key, ShapePtr const& shape) {
    _layer->addShape(key, shape);
    if (instanceOf(shape.get()) != nullptr) {
        _mayRest.push_back(key);
    }
}

void KeepingVisibleNode::updateTile(terrain::TileKey const& key, ShapePtr const& delivered) {
    _withdrawStandIns();
    // A refresh is shown as it arrives, without an animation: as decoded.
    auto const& shape = delivered;
    if (_layer == nullptr) {
        return;
    }
    if (_isShown(key)) {
        _layer->removeShape(key);
        _showTile(key, shape);
        return;
    }
    auto const waiting = _waitingContents.find(key);
    if (waiting != _waitingContents.end()) {
        waiting->second = shape;
        return;
    }
    // A refresh that reaches a tile after it left: what is held is current.
    auto const held = _held.find(key);
    if (held != _held.end() && shape) {
        held->second.shape = shape;
        held->second.current = true;
    }
}

void KeepingVisibleNode::extractVisibleShape(traverser::IShapeCollector* collector) {
    _withdrawStandIns();
    auto const tiles = _tileSystem();
    if (!tiles) {
        return;
    }
    if (_dropKeptBelowMinLevel(*tiles)) {
        return;
    }
    _retryDue();
    _showDecodedAtRest();
    _extractStandIns(collector);
    auto const& table = _layer->getTerrain()->getTraverser()->getVisibleNodeKeyTable();
    if (_option.showWaitingContent) {
        // Drawn through the layer for this frame only: the content stays
        // parked until its family is gone.
        for (auto const& [key, shape] : _waitingContents) {
            if (!shape) {
                continue;
            }
            shape->extractScene(collector);
            _layer->addShape(key, shape);
            collector->addShapes(shape);
            _layer->removeShape(key);
        }
    }
    for (auto const& [key, shape] : _layer->getContentTiles()) {
        if (!shape || (table.count(key) == 0 && _keepingTiles.count(key) == 0) ||
            std::find(_standingIn.begin(), _standingIn.end(), key) != _standingIn.end()) {
            continue;
        }
        shape->extractScene(collector);
        collector->addShapes(shape);
    }
}

bool KeepingVisibleNode::_dropKeptBelowMinLevel(terrain::ITileSystem const& tiles) {
    if (tiles.getCurrentLevel() >= _layer->getMinLevel()) {
        return false;
    }
    for (auto const& key : _keepingTiles) {
        if (_isShown(key)) {
            _dropShown(key, Hold::No);
        }
    }
    _keepingTiles.clear();
    _releaseHeld();
    return true;
}

void KeepingVisibleNode::_createVisibleNode(NodePtr const& node, bool eligible) {
    int const level = node->getLevel();
    int const maxLevel = _layer->getMaxLevel();
    auto const parent = node->getParent();
    if (eligible && _layer->getMinLevel() <= level && level <= maxLevel) {
        auto const& key = node->getKey();
        auto const kept = _keepingTiles.find(key);
        if (kept != _keepingTiles.end()) {
            _keepingTiles.erase(kept);
        } else if (_pendingLoads.count(key) == 0 && !_isShown(key) && _waitingContents.count(key) == 0 &&
                   !_showHeld(node)) {
            _load(node);
        }
        if (parent) {
            _removeVisibleNode(parent);
        }
        return;
    }
    _removeVisibleNode(node);
    if (parent && maxLevel < level) {
        _immediatleyRemoveVisibleNode(parent);
    } else if (parent) {
        _removeVisibleNode(parent);
    }
}

void KeepingVisibleNode::_load(NodePtr const& node) {
    if (_noting && _layer->getContentManager()) {
        ++_pendingCount;
        _pendingLoads[node->getKey()] = nullptr;
        _noted.push_back(node);
        return;
    }
    if (auto const& manager = _layer->getContentManager()) {
        _holdFromMemory(*node);
        ++_pendingCount;
        auto option = _layer->makeLoadingOption(node->getKey());
        auto completion = onLoadingComplete(node, option.uri.getUri());
        _pendingLoads[node->getKey()] = manager->load(option, _cacheUpdator, completion);
    }
}

void KeepingVisibleNode::_beginLoads() {
    _noting = true;
}

void KeepingVisibleNode::_startLoads() {
    _noting = false;
    if (_noted.empty()) {
        return;
    }
    auto const& manager = _layer->getContentManager();
    auto const tiles = _tileSystem();
    int const current = tiles ? tiles->getCurrentLevel() : 0;
    // Noted tiles that left again before the move was over have no entry.
    auto const stillOwed = [this](NodePtr const& node) {
        auto const pending = _pendingLoads.find(node->getKey());
        return pending != _pendingLoads.end() && !pending->second;
    };
    // Ground that shows nothing of the layer until its tile comes goes
    // first: elsewhere a kept or held tile draws the map meanwhile. In a
    // tilted view the new ground of a move is the far band, which the tile
    // system's order, nearest the screen's centre first, puts last.
    _later.clear();
    std::size_t bare = 0;
    for (auto const& node : _noted) {
        if (!stillOwed(node)) {
            continue;
        }
        _holdFromMemory(*node);
        if (_hasStandIn(*node) || _isExistFamily(node)) {
            _later.push_back(node);
            continue;
        }
        _noted[bare++] = node;
        if (node->getLevel() < current) {
            _loadStandIn(*node);
        }
    }
    _noted.resize(bare);
    _noted.insert(_noted.end(), _later.begin(), _later.end());
    _later.clear();
    for (auto const& node : _noted) {
        // A tile that left and came back within the move was noted twice.
        if (!stillOwed(node)) {
            continue;
        }
        auto const& key = node->getKey();
        auto const option = _layer->makeLoadingOption(key);
        auto command = manager->load(option, _cacheUpdator, onLoadingComplete(node, option.uri.getUri()));
        // A load answered at once has already taken its entry.
        auto const pending = _pendingLoads.find(key);
        if (pending != _pendingLoads.end() && !pending->second) {
            pending->second = std::move(command);
        }
    }
    _noted.clear();
}

void KeepingVisibleNode::_loadStandIn(terrain::ITileNode const& node) {
    auto const parent = node.getParent();
    if (!parent || dynamic_cast<LabelLayer*>(_layer) != nullptr || parent->getLevel() < _layer->getMinLevel()) {
        return;
    }
    auto const& key = parent->getKey();
    if (_standInLoads.count(key) != 0 || _held.count(key) != 0 || _isShown(key) || _pendingLoads.count(key) != 0) {
        return;
    }
    auto const bound = parent->getTileBound();
    auto const completion = std::make_shared<content::ILazyCacheUpdator::Completion>(
        [this, key, bound](std::shared_ptr<base::object::IObject> object) {
            _withdrawStandIns();
            if (_standInLoads.erase(key) == 0) {
                return;
            }
            auto const shape = _ownShape(std::dynamic_pointer_cast<node::shape::IShape>(object));
            if (!shape || shape->getMeshes().empty() || _isShown(key) || _held.count(key) != 0) {
                return;
            }
            // Never current: it was asked for no tile of its own.
            _heldOrder.push_back(key);
            _held[key] = Held{shape, bound, false};
            _option.shapeAnimator->setEndAnimation(shape);
        });
    // Without the refresh of a stale copy: what stands in goes when the
    // tiles come.
    _standInLoads[key] = nullptr;
    auto command = _layer->getContentManager()->load(_layer->makeLoadingOption(key), nullptr, completion);
    auto const loading = _standInLoads.find(key);
    if (loading != _standInLoads.end()) {
        loading->second = std::move(command);
    }
}

void KeepingVisibleNode::_cancelStandIns() {
    for (auto const& [key, command] : _standInLoads) {
        if (command) {
            command->cancel();
        }
    }
    _standInLoads.clear();
}

std::optional<base::time::TimePoint> KeepingVisibleNode::getRetryTime(terrain::TileKey const& key) const {
    auto const retry = _retries.find(key);
    if (retry == _retries.end() || retry->second.asked) {
        return std::nullopt;
    }
    return retry->second.backOff.due();
}

void KeepingVisibleNode::_noteEmptyLoad(terrain::TileKey const& key, std::string const& address,
                                        ShapePtr const& answered) {
    auto const& manager = _layer->getContentManager();
    if (!manager || !manager->timedOut(address)) {
        // The server answered (a 404, a body the reader refused): asking
        // again would bring the same.
        _retries.erase(key);
        return;
    }
    auto& retry = _retries[key];
    retry.backOff.timedOut(base::time::steadyNow());
    retry.asked = false;
    retry.answered = answered;
}

void KeepingVisibleNode::_retryDue() {
    if (_retries.empty()) {
        return;
    }
    auto const tiles = _tileSystem();
    auto const now = base::time::steadyNow();
    for (auto it = _retries.begin(); it != _retries.end();) {
        auto const key = it->first;
        auto& retry = it->second;
        if (retry.asked && _pendingLoads.count(key) == 0) {
            // The load asked again was cancelled: the tile left.
            it = _retries.erase(it);
            continue;
        }
        if (retry.asked || _waitingContents.count(key) != 0) {
            ++it;
            continue;
        }
        // Forgotten as soon as the tile is no longer needed, not once its
        // time comes: a map at rest wakes for what is owed.
        auto const node = _retryNode(key, *tiles);
        if (!node) {
            it = _retries.erase(it);
            continue;
        }
        if (now < retry.backOff.due()) {
            ++it;
            continue;
        }
        _dropShown(key, Hold::WhileRetried);
        retry.asked = true;
        _load(node);
        ++it;
    }
}

KeepingVisibleNode::NodePtr KeepingVisibleNode::_retryNode(terrain::TileKey const& key,
                                                           terrain::ITileSystem const& tiles) const {
    // Only a visible tile still showing what its time-out was answered with:
    // one that left is asked again when it comes back.
    auto const retry = _retries.find(key);
    auto node = tiles.findNode(key);
    // The same decoded tile, whether through a view of the layer's own.
    if (!_isShown(key) || retry == _retries.end() ||
        decodedOf(_shownShape(key)) != decodedOf(retry->second.answered) || !node || !node->isInFrustum() ||
        _keepingTiles.count(key) != 0 || _pendingLoads.count(key) != 0) {
        return nullptr;
    }
    return node;
}

std::optional<base::time::TimePoint> KeepingVisibleNode::nextRetry() const {
    if (_retries.empty() || !_layer || !_layer->getEnable() || !_layer->getVisible()) {
        return std::nullopt;
    }
    // Where extractVisibleShape asks nothing again, no wake is owed either:
    // a frame drawn for it would find nothing to do, and the rest would end
    // again at once.
    auto const tiles = _tileSystem();
    if (!tiles || tiles->getCurrentLevel() < _layer->getMinLevel()) {
        return std::nullopt;
    }
    std::optional<base::time::TimePoint> next;
    for (auto const& [key, retry] : _retries) {
        if (retry.asked || _waitingContents.count(key) != 0 || !_retryNode(key, *tiles)) {
            continue;
        }
        if (!next || retry.backOff.due() < *next) {
            next = retry.backOff.due();
        }
    }
    return next;
}

void KeepingVisibleNode::_removeVisibleNode(NodePtr const& node) {
    int const current = _tileSystem()->getCurrentLevel();
    auto const& key = node->getKey();
    if ((!_option.zoomInOut && node->getLevel() > current) || _layer->getMinLevel() > current) {
        _immediatleyRemoveVisibleNode(node);
        return;
    }
    auto const pending = _pendingLoads.find(key);
    if (pending != _pendingLoads.end()) {
        if (pending->second) {
            pending->second->cancel();
        }
        _pendingLoads.erase(pending);
        --_pendingCount;
        _mergeTile();
        return;
    }
    if (node->isInFrustum()) {
        if (_waitingContents.count(key) != 0) {
            _removeWatingContent(node);
        } else if (_isShown(key)) {
            _keepingTiles.insert(key);
        }
        return;
    }
    if (_isShown(key)) {
        _dropShown(key);
        _keepingTiles.erase(key);
    } else if (_waitingContents.count(key) != 0) {
        _removeWatingContent(node);
    }
}

void KeepingVisibleNode::_immediatleyRemoveVisibleNode(NodePtr const& node) {
    auto const& key = node->getKey();
    auto const pending = _pendingLoads.find(key);
    if (pending != _pendingLoads.end()) {
        auto const command = pending->second;
        _pendingLoads.erase(pending);
        if (command) {
            command->cancel();
        }
        --_pendingCount;
        _mergeTile();
    } else if (_isShown(key)) {
        _dropShown(key);
        _cacheUpdator->removeTile(key);
        _keepingTiles.erase(key);
    } else if (_waitingContents.count(key) != 0) {
        _removeWatingContent(node);
    }
}

void KeepingVisibleNode::_removeWatingContent(NodePtr const& node) {
    _waitingContents.erase(node->getKey());
    _cacheUpdator->removeTile(node->getKey());
}

void KeepingVisibleNode::_addWatingContent(NodePtr const& node, ShapePtr const& shape, bool animate) {
    auto const& key = node->getKey();
    if (_isExistFamily(node)) {
        // Shown later without an animation.
        _waitingContents.emplace(key,
                                 restsAsDecoded(shape.get()) ? instanceOf(shape.get())->getSource() : shape);
        return;
    }
    if (!animate) {
        _showTile(key, _endAnimation(shape));
        return;
    }
    auto const own = _ownShape(shape);
    _showTile(key, own);
    if (own) {
        _option.shapeAnimator->addShape(own);
    }
}

bool KeepingVisibleNode::_isExistFamily(NodePtr const& node) const {
    auto const tiles = _tileSystem();
    auto const& bound = node->getTileBound();
    for (auto const& [key, shape] : _layer->getContentTiles()) {
        // An empty entry covers nothing on screen.
        if (!shape) {
            continue;
        }
        auto const& found = tiles->findNode(key);
        if (found && found->isFamily(bound)) {
            return true;
        }
    }
    return false;
}

void KeepingVisibleNode::_mergeTile() {
    if (_pendingCount != 0) {
        return;
    }
    // The tiles they were to stand in for have all come.
    _cancelStandIns();
    _scratchKeys.assign(_keepingTiles.begin(), _keepingTiles.end());
    for (auto const& key : _scratchKeys) {
        if (_isShown(key)) {
            _dropShown(key);
        }
    }
    _scratchKeys.clear();
    _keepingTiles.clear();
    for (auto const& [key, shape] : _waitingContents) {
        _showTile(key, shape);
    }
    _waitingContents.clear();
}

std::shared_ptr<content::ILazyCacheUpdator::Completion> KeepingVisibleNode::onLoadingComplete(
    NodePtr const& node, std::string const& address) {
    return std::make_shared<content::ILazyCacheUpdator::Completion>(
        [this, tile = node, address](std::shared_ptr<base::object::IObject> object) {
            _withdrawStandIns();
            auto const& key = tile->getKey();
            auto const pending = _pendingLoads.find(key);
            if (pending == _pendingLoads.end()) {
                return;
            }
            --_pendingCount;
            auto const shape = _ownShape(std::dynamic_pointer_cast<node::shape::IShape>(object));
            _bounds[key] = tile->getTileBound();
            if (_held.erase(key) != 0) {
                _heldOrder.erase(std::find(_heldOrder.begin(), _heldOrder.end(), key));
            }
            // Held content drawn on the tile's ground until now, or that
            // would be drawn there in the next frame, goes as the tile shows:
            // a fade from the bare ground would blink it out.
            bool const stoodIn = std::find(_stoodInFor.begin(), _stoodInFor.end(), key) != _stoodInFor.end() ||
                                 _hasStandIn(*tile);
            bool const animate = shape && !shape->getMeshes().empty() && pending->second &&
                                 pending->second->getStatus() == base::command::CommandStatus::Run && !stoodIn;
            // A transfer that timed out may be answered with the ground of
            // the layer's empty colour, not nothing: a download is checked
            // whatever it brought, a memory-cache answer only when empty.
            bool const downloaded =
                pending->second && pending->second->getStatus() == base::command::CommandStatus::Run;
            if (!shape || shape->getMeshes().empty() || downloaded) {
                _noteEmptyLoad(key, address, shape);
            } else {
                _retries.erase(key);
            }
            _addWatingContent(tile, shape, animate);
            _pendingLoads.erase(key);
            _mergeTile();
        });
}

void KeepingVisibleNode::onCameraIn(base::event::Event const&) {
    _withdrawStandIns();
    _beginLoads();
    for (auto const& node : _tileSystem()->getCameraInNode()) {
        _createVisibleNode(node, node->isLeaf());
    }
    _startLoads();
    _mergeAfterReuse();
}

void KeepingVisibleNode::onCameraOut(base::event::Event const&) {
    _withdrawStandIns();
    for (auto const& node : _tileSystem()->getCameraOutNode()) {
        _removeVisibleNode(node);
    }
}

void KeepingVisibleNode::onRemoved(base::event::Event const&) {
    _withdrawStandIns();
    _beginLoads();
    for (auto const& node : _tileSystem()->getRemovedNode()) {
        _removeVisibleNode(node);
        auto const parent = node->getParent();
        if (parent && parent->isLeaf() && parent->isInFrustum()) {
            _createVisibleNode(parent, true);
        }
    }
    _startLoads();
    _mergeAfterReuse();
}

void KeepingVisibleNode::onCameraInKeepMaxLevel(base::event::Event const&) {
    _withdrawStandIns();
    auto const tiles = _tileSystem();
    int const maxLevel = _layer->getMaxLevel();
    _beginLoads();
    for (auto const& node : tiles->getCameraInNode()) {
        int const level = node->getLevel();
        if (level > maxLevel) {
            continue;
        }
        bool const eligible = node->isLeaf() || (maxLevel < tiles->getCurrentLevel() && level == maxLevel);
        _createVisibleNode(node, eligible);
    }
    _startLoads();
    _mergeAfterReuse();
}

void KeepingVisibleNode::onCameraOutKeepMaxLevel(base::event::Event const&) {
    _withdrawStandIns();
    int const maxLevel = _layer->getMaxLevel();
    for (auto const& node : _tileSystem()->getCameraOutNode()) {
        if (node->getLevel() <= maxLevel) {
            _removeVisibleNode(node);
        }
    }
}

void KeepingVisibleNode::onRemovedKeepMaxLevel(base::event::Event const&) {
    _withdrawStandIns();
    int const maxLevel = _layer->getMaxLevel();
    _beginLoads();
    for (auto const& node : _tileSystem()->getRemovedNode()) {
        if (node->getLevel() > maxLevel) {
            continue;
        }
        _removeVisibleNode(node);
        auto const parent = node->getParent();
        if (parent && parent->isLeaf() && parent->isInFrustum() && parent->getLevel() <= maxLevel) {
            _createVisibleNode(parent, true);
        }
    }
    _startLoads();
    _mergeAfterReuse();
}

}  // namespace varmo::scene::layer::policy
