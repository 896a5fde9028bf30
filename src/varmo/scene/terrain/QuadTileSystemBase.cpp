/*
 * Refines a quadtree of ground tiles around the camera and turns tile keys into addresses. The
 * system first fills a table with one record per level and makes the roots; each update then picks
 * a level from the camera's height, updates the roots, sorts the tiles that came into view and
 * dispatches the changes. While updating, the nodes split or collapse themselves, taking children
 * from the system's registry by key and queueing created, removed, entering and leaving nodes
 * there. A child is held both by its parent's slot and by the registry, so the two must change
 * together.
 */
#include "varmo/scene/terrain/QuadTileSystemBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "varmo/common/Log.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/traverser/ITileTraverser.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::terrain {

namespace {

// Order in which children are made, removed and released, and in which they
// are updated.
constexpr std::array<int, 4> kMakeOrder{3, 1, 2, 0};
// By the signs in _makeChildren, quadrants 2 and 3 are the half with lower x and 0 and 1 the half
// with higher x, so updates finish one half before the other.
constexpr std::array<int, 4> kUpdateOrder{2, 3, 0, 1};

double Distance(node::Vector3 const& a, node::Vector3 const& b) {
    double const dx = a.x - b.x;
    double const dy = a.y - b.y;
    double const dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---------------------------------------------------------------- node

bool QuadTileNode::IsSplit(double M, double D, double S, double F, double U, double V, int side) {
    // Besides being the first condition, this keeps M above zero for the division below, given a
    // factor and resolution that are not negative. Written as a negation, it also turns away an M
    // that is not a number.
    if (!(M > F * U)) {
        return false;
    }
    // M cancels out below, so past the first test the decision rests on distance over tile size:
    // split while D / S < limit / (2 * F * U). With side 1000, V 256, F 1 and U 256 the limit is
    // max(500, 384) = 500, so D / S must stay under about 0.98. A tile of size 100 at distance
    // 70.7 gives 362 and splits.
    double const limit = std::max(0.5 * side, 1.5 * V);
    return limit > 2.0 * (F * U / M) * (D * M / S);
}

// One pass of the refinement for this node and, where it splits, for its subtree. The node must be
// registered under its key and its system must still be set, so a released node can't be updated.
void QuadTileNode::update(TraverserPtr traverser) {
    // Only the parent erases this entry, and never during this call.
    std::shared_ptr<ITileNode> const& self = _system->getRegistedHandle(_key);

    bool const wasInFrustum = _inFrustum;
    _inFrustum = traverser->enterNode(self);
    // Only a change of visibility is queued; a tile that stays in view or out of view causes no
    // entry.
    if (_inFrustum != wasInFrustum) {
        if (wasInFrustum) {
            _system->addCameraOutNode(self);
        } else {
            _system->addCameraInNode(self);
        }
    }

    int const currentLevel = _system->getCurrentLevel();
    TerrainOption const& option = _system->getOption();
    double factor = 2.0;
    if (_inFrustum) {
        traverser->addNode(self);
        // In view, the camera's level is the floor of the refinement: such a tile is drawn as a
        // leaf without measuring it, and a subtree left from a lower camera is dropped.
        if (_level >= currentLevel || _level >= option.maxLevel) {
            traverser->addLeafNode(self);
            if (hasChildren()) {
                _removeChildren();
            }
            // _removeChildren leaves this node's own flag alone when it had children, so the
            // caller must set it. Without this the next split would skip _makeChildren and use
            // empty slots.
            _leaf = true;
            return;
        }
        // A larger factor makes splitting harder, since it raises both the required projected size
        // and the weight of the distance. Out of view the fixed 2.0 stays in force.
        factor = option.detailFactor;
    }

    // Out of view there is no level limit, so only the table's depth and the
    // resolutions stop the refinement near the camera.
    bool split = false;
    // Children need a record in the table as well, hence the + 1. With maxLevel 18 the table has
    // 21 levels, so a tile out of view can be refined down to level 20.
    if (_system->canSplit() && _level + 1 < _system->getLevelCount()) {
        auto const* view = _system->getView();
        double const minX = _tileBound.minX;
        double const maxX = _tileBound.maxX;
        double const minY = _tileBound.minY;
        double const maxY = _tileBound.maxY;
        Vector3 const a = view->project(Vector3(minX, maxY, 0.0));
        Vector3 const b = view->project(Vector3(maxX, maxY, 0.0));
        Vector3 const c = view->project(Vector3(maxX, minY, 0.0));
        // The top and right edges stand for the tile's projected size; taking the longer one keeps
        // a tile foreshortened in one direction from counting as small.
        double const M = std::max(Distance(a, b), Distance(b, c));

        Vector3 const& reference = _system->getTerrain()->getReferencePosition();
        std::array<Vector3, 4> const corners{Vector3(minX, maxY, 0.0), Vector3(maxX, maxY, 0.0),
                                             Vector3(maxX, minY, 0.0), Vector3(minX, minY, 0.0)};
        // The distance goes to the nearest corner, not to the nearest point of the tile. A
        // reference on the ground at the middle of a tile of side 100 is still 70.7 away.
        double nearest = Distance(corners[0], reference);
        for (std::size_t i = 1; i < corners.size(); ++i) {
            nearest = std::min(nearest, Distance(corners[i], reference));
        }
        int const side = view->getViewport().getRectangle().getMaxSideLength();
        split = IsSplit(M, nearest, _scale.x, factor, option.unvisibleTileResolution,
                        option.visibleTileResolution, side);
    }

    if (split) {
        // A node that is not a leaf must have all four children, as the loop below uses the slots
        // unchecked.
        if (_leaf) {
            _makeChildren(traverser);
        }
        for (int quadrant : kUpdateOrder) {
            _children[quadrant]->update(traverser);
        }
    } else if (hasChildren()) {
        _removeChildren();
        _leaf = true;
    }

    if (_leaf) {
        traverser->addLeafNode(self);
    }
    if (_inFrustum) {
        traverser->addNode(self);
    }
}

// Fills the four slots and clears the leaf flag. The new children are updated by the caller in the
// same pass, so a single update can go down several levels.
void QuadTileNode::_makeChildren(TraverserPtr const&) {
    double const s = _scale.x;
    // Child centres lie a quarter of the edge from the parent's centre. For an edge of 8 around
    // (0, 0), quadrant 2 has its centre at (-2, 2) and an edge of 4.
    double const q = s * 0.25;
    Vector3 const size(s * 0.5, s * 0.5, 1.0);
    // Children start with at least the parent's top, so height already learned for the area is not
    // lost by splitting.
    double const top = _bound->getMax().z;
    auto const& self = _system->getRegistedNode(_key);
    static constexpr std::array<double, 4> kDx{1.0, 1.0, -1.0, -1.0};
    static constexpr std::array<double, 4> kDy{1.0, -1.0, 1.0, -1.0};
    for (int quadrant : kMakeOrder) {
        Vector3 const center(_position.x + kDx[quadrant] * q, _position.y + kDy[quadrant] * q, _position.z);
        TileKey const key = _system->childKey(_level, _row, _column, quadrant);
        auto const& child = _system->getNode(center, size, key, quadrant);
        // The link has to follow getNode, which clears the parent of a node it takes again. Parent
        // and child now own each other, a cycle that must be undone by _removeChildren or release.
        child->_parent = self;
        child->_leaf = true;
        child->_bound->extendMaxZ(top);
        _children[quadrant] = child;
        _system->addCreatedNodeIndex(key);
    }
    _leaf = false;
}

// Empties the whole subtree, deepest nodes first, so that descendants are reported as removed
// before their parent. A node without children only loses its leaf flag, which is how the removed
// leaves themselves end up marked as no leaf.
void QuadTileNode::_removeChildren() {
    if (!hasChildren()) {
        _leaf = false;
        return;
    }
    for (int quadrant : kMakeOrder) {
        _children[quadrant]->_removeChildren();
    }
    for (int quadrant : kMakeOrder) {
        auto& child = _children[quadrant];
        // Unregistering and reporting both use the child through the slot, so the slot is cleared
        // last. The removed child keeps its own link to the parent.
        _system->removeRegistedNode(child->getKey(), child.get());
        _system->addRemovedNode(child);
        child.reset();
    }
}

void QuadTileNode::updateHeight(double height) {
    _bound->extendMaxZ(height);
    // Height climbs from level 9 and deeper, and level 8 is the last to receive it: a value given
    // to level 11 also reaches 10, 9 and 8, but not 7.
    if (_level >= 9 && _parent) {
        _parent->updateHeight(height);
    }
}

bool QuadTileNode::isInNode(Vector3 const& point) const {
    return _bound->containPoint(point);
}

std::shared_ptr<ITileNode> QuadTileNode::findChild(Vector3 const& point) const {
    return FindChildContaining(_children, point);
}

void QuadTileNode::findChildren(NodeList& out, Vector3 const& point) const {
    FindChildrenContaining(_children, out, point);
}

std::shared_ptr<ITileNode> QuadTileNode::getChildren(int index) const {
    return ChildAt(_children, index);
}

// Takes the subtree apart from the top down, cutting the links in both directions. Unlike
// _removeChildren it neither reports nor unregisters the nodes, which is left to the system's own
// release.
void QuadTileNode::release() {
    if (hasChildren()) {
        for (int quadrant : kMakeOrder) {
            _children[quadrant]->release();
            _children[quadrant].reset();
        }
    }
    _leaf = false;
    _parent.reset();
    _system = nullptr;
}

// Prepares a node that is still registered for another use. The bound is empty afterwards, so
// initialize has to follow before anything reads it, as getNode does.
void QuadTileNode::resetForRegisterd() {
    _parent.reset();
    _bound->reset();
}

// --------------------------------------------------------------- system

QuadTileSystemBase::QuadTileSystemBase(ITerrain const* terrain, IRenderView const* view,
                                       TerrainOption const* option)
    : TileSystemBase(terrain), _view(view), _option(option) {}

// The steps depend on each other: the table must have its size before it is filled, and the view
// sizes are computed from the heights.
void QuadTileSystemBase::initialize() {
    // The levels beyond maxLevel give getLevelAtHeight the lower edge of the deepest band and
    // leave room for the finer tiles out of view.
    _levelCount = _option->maxLevel + 3;
    _tileInfoPerLevel.assign(static_cast<std::size_t>(std::max(_levelCount, 0)), TileInfoPerLevel());
    _canSplit = _option->visibleTileResolution > 0 && _option->unvisibleTileResolution > 0;
    if (!_canSplit) {
        common::log2Error(common::kTagCore,
                          "Tile resolutions must be positive (visible %f, unvisible %f); the tiles stay at the roots.",
                          _option->visibleTileResolution, _option->unvisibleTileResolution);
    }
    calculateHeightPerLevel();
    calculateViewSizePerLevel();
    _initializeEvents();
    _makeRoots();
}

void QuadTileSystemBase::calculateHeightPerLevel() {
    if (_view == nullptr || _tileInfoPerLevel.empty()) {
        return;
    }
    double const side = _view->getViewport().getRectangle().getMaxSideLength();
    double const V = _option->visibleTileResolution;
    double const t = _view->getSceneManager()->getCamera()->getLense()->getTanWeight();
    double const rootSize = _option->rootSize;
    // The height halves with each level. With rootSize 1024, side 1024, V 256 and t 0.5, level 0
    // gets 1024 * 0.5 * 4 / 0.5 = 4096, level 1 gets 2048 and level 2 gets 1024; the resolution
    // starts at 4 ground units per pixel and halves likewise.
    double const h0 = rootSize * 0.5 * (side / V) / t;
    double const r0 = rootSize / V;
    for (int level = 0; level < _levelCount; ++level) {
        double const p = std::exp2(-level);
        auto& info = _tileInfoPerLevel[static_cast<std::size_t>(level)];
        info.height = h0 * p;
        info.resolution = r0 * p;
        info.scale = _option->rootScale * p;
        info.tileCount = static_cast<std::int32_t>(std::exp2(level));
        info.tileSize = rootSize * p;
    }
    if (_terrain != nullptr) {
        if (auto const area = _terrain->getArea()) {
            // The area's top is the height of the coarsest permitted level, the same value above
            // which getLevelAtHeight stays at minLevel.
            area->setMaxZ(_tileInfoPerLevel[static_cast<std::size_t>(_clampLevel(_option->minLevel))].height);
        }
    }
}

// Needs the heights, so it must run again whenever they change. The y part is half the ground seen
// from straight above: at height 1000 with a field of view of 60° it is 1000 * tan(30°), about
// 577.
void QuadTileSystemBase::calculateViewSizePerLevel() {
    if (_view == nullptr) {
        return;
    }
    auto const lense = _view->getSceneManager()->getCamera()->getLense();
    double const f = lense->getFov();
    double const a = lense->getAspectRatio();
    for (auto& info : _tileInfoPerLevel) {
        info.viewSize = math::algebra::Vector2T<double, double>(info.height * std::tan(f * a * 0.5),
                                                                info.height * std::tan(f * 0.5));
    }
}

int QuadTileSystemBase::_clampLevel(int level) const {
    int const top = std::min(_option->maxLevel, _levelCount - 1);
    // The upper limit wins over minLevel if the two conflict, and zero wins over both, so the
    // result is never negative. With limits 3 and 18, level 1 becomes 3 and level 25 becomes 18.
    return std::max(0, std::min(std::max(level, _option->minLevel), top));
}

int QuadTileSystemBase::getLevelAtHeight(double const& h) const {
    int const minLevel = _option->minLevel;
    int const maxLevel = _option->maxLevel;
    // The loop reads the record after maxLevel, so the table must reach at least one level
    // further.
    if (_tileInfoPerLevel.empty() || minLevel < 0 || maxLevel + 1 >= _levelCount) {
        return minLevel;
    }
    for (int level = minLevel; level <= maxLevel; ++level) {
        auto const i = static_cast<std::size_t>(level);
        // Each band includes its upper edge and excludes its lower one. With heights 4096, 2048
        // and 1024, both 1500 and exactly 2048 give level 1.
        if (_tileInfoPerLevel[i + 1].height < h && h <= _tileInfoPerLevel[i].height) {
            return level;
        }
    }
    if (h > _tileInfoPerLevel[static_cast<std::size_t>(minLevel)].height) {
        return minLevel;
    }
    if (h < _tileInfoPerLevel[static_cast<std::size_t>(maxLevel)].height) {
        return maxLevel;
    }
    // Reached when no comparison holds, for example with a height that is not a number.
    return minLevel;
}

void QuadTileSystemBase::update(TraverserPtr const& traverser) {
    // The level comes first because the nodes compare themselves with it during the update; the
    // sort must wait until they have queued the entering tiles, and must precede the dispatch.
    _currentLevel = getLevelAtHeight(traverser->getCamera()->getAbsolutePosition().z);
    _updateRoots(traverser);
    _nearestFirst(*traverser->getCamera());
    // Nodes entering or leaving the view change the tiling as well.
    _dispatchUpdateEvents(traverser, true);
}

void QuadTileSystemBase::_nearestFirst(node::camera::ICamera const& camera) {
    if (_cameraInNodes.size() < 2) {
        return;
    }
    // Where the line of sight meets the ground: the screen's centre, also on
    // a tilted map. Looking level or upwards, the point under the camera.
    Vector3 const eye = camera.getAbsolutePosition();
    Vector3 const sight = -camera.getAbsoluteOrientation().getAxisZ();
    double centreX = eye.x;
    double centreY = eye.y;
    if (sight.z < 0.0) {
        // The step along the sight at which z becomes 0. From (0, 0, 100) looking along (0, 0.6,
        // -0.8), t is 125 and the centre lies at y = 75.
        double const t = -eye.z / sight.z;
        centreX += sight.x * t;
        centreY += sight.y * t;
    }
    auto const distance = [centreX, centreY](NodePtr const& node) {
        auto const& bound = node->getTileBound();
        double const dx = 0.5 * (bound.minX + bound.maxX) - centreX;
        double const dy = 0.5 * (bound.minY + bound.maxY) - centreY;
        // The squared distance gives the same order, so no root is taken.
        return dx * dx + dy * dy;
    };
    // The layers request the entering tiles in this order, and the content
    // manager delivers in the order it was asked: the middle of the screen
    // fills first, the edges last.
    _scratchDistances.clear();
    for (auto const& node : _cameraInNodes) {
        _scratchDistances.emplace_back(distance(node), node);
    }
    // Tiles at equal distance keep the order in which the traversal queued them.
    std::stable_sort(_scratchDistances.begin(), _scratchDistances.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < _cameraInNodes.size(); ++i) {
        _cameraInNodes[i] = std::move(_scratchDistances[i].second);
    }
    _scratchDistances.clear();
}

void QuadTileSystemBase::release() {
    _removedNodes.clear();
    _createdNodes.clear();
    _cameraInNodes.clear();
    _cameraOutNodes.clear();
    // Nodes that are split form ownership cycles with their children, so clearing the registry
    // alone would not free them; the links have to be cut by the nodes' own release.
    _releaseRoots();
    _registry.clear();
}

// A key has one node at a time: a registered one is emptied and placed again, otherwise a new one
// is registered. The returned reference is to the registry's own pointer and ends when the entry
// is erased.
QuadTileSystemBase::QuadNodePtr const& QuadTileSystemBase::getNode(Vector3 const& position, Vector3 const& size,
                                                                  TileKey const& key, int quadrant) {
    auto found = _registry.find(key);
    if (found != _registry.end()) {
        found->second.node->resetForRegisterd();
    } else {
        QuadNodePtr node = _newNode();
        // The same object is kept a second time under its interface type, so that lookups can
        // return a reference instead of a temporary. It must be taken before the node is moved
        // into the entry.
        NodePtr handle = node;
        found = _registry.emplace(key, RegistryEntry{std::move(node), std::move(handle)}).first;
    }
    found->second.node->initialize(position, size, GetLevel(key), GetRow(key), GetColumn(key), quadrant);
    return found->second.node;
}

void QuadTileSystemBase::removeRegistedNode(TileKey const& key, QuadTileNode const* node) {
    auto const found = _registry.find(key);
    // Comparing the object as well as the key protects a newer node that has since been registered
    // under the same key. An unknown key changes nothing.
    if (found != _registry.end() && found->second.node.get() == node) {
        _registry.erase(found);
    }
}

ITileSystem::NodePtr const& QuadTileSystemBase::findNode(TileKey const& key) const {
    auto const found = _registry.find(key);
    if (found == _registry.end()) {
        return _NullNode;
    }
    return found->second.handle;
}

ITileSystem::NodePtr const& QuadTileSystemBase::findNodeOrParent(TileKey const& key) const {
    int level = GetLevel(key);
    int row = GetRow(key);
    int column = GetColumn(key);
    while (level >= 0) {
        auto const& node = findNode(TileKey{level, row, column});
        if (node) {
            return node;
        }
        --level;
        // Each step up halves the address: level 5, row 13, column 6 goes to level 4, row 6,
        // column 3. Rounding down also suits negative indices, where -3 has the parent -2 and
        // integer division would give -1.
        row = static_cast<int>(std::floor(row * 0.5));
        column = static_cast<int>(std::floor(column * 0.5));
    }
    return _NullNode;
}

// The result lives in one shared member that the next call overwrites, so a caller comparing two
// bounds must copy the first.
ITileSystem::Box const& QuadTileSystemBase::getNodeBound(TileKey const& key) {
    auto const found = _registry.find(key);
    if (found != _registry.end()) {
        auto const& bound = *found->second.node->getBound();
        _nodeBound.min = bound.getMin();
        _nodeBound.max = bound.getMax();
        return _nodeBound;
    }
    int const level = _clampLevel(GetLevel(key));
    TileKey const clamped{level, GetRow(key), GetColumn(key)};
    Vector3 const center = getTileCenter(clamped);
    double const half = _tileSizeAt(level) * 0.5;
    _nodeBound.min.x = center.x - half;
    _nodeBound.max.x = center.x + half;
    _nodeBound.min.y = center.y - half;
    _nodeBound.max.y = center.y + half;
    return _nodeBound;
}

// ------------------------------------------------------------ addresses

void ReplacePlaceholder(std::string& text, std::string const& placeholder, std::size_t offset,
                        std::string const& value) {
    // Only the first match at or after the offset is replaced. With no match, or an offset past
    // the end, the text stays as it is.
    std::size_t const at = text.find(placeholder, offset);
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
}

std::shared_ptr<TileUriFunc> MakeTileUriFunc(std::shared_ptr<TileUriFuncData> const& data,
                                             std::array<char, 3> const& order) {
    std::size_t const count = data ? data->templates.size() : 0;
    if (count == 0) {
        return std::make_shared<TileUriFunc>([](TileKey const&, std::string const&) {
            // ".invalid" never resolves, so the address can never reach a host.
            return base::io::Uri(std::string("http://tile.invalid/0/0/0.jpg"));
        });
    }
    // The function shares the data instead of copying the templates, so later changes to the list
    // take effect. That is why emptiness is checked again here and the current size is used below.
    return std::make_shared<TileUriFunc>([data, count, order](TileKey const& key, std::string const& tail) {
        auto const& templates = data->templates;
        if (templates.empty()) {
            return base::io::Uri(std::string("http://tile.invalid/0/0/0.jpg"));
        }
        std::size_t index = 0;
        if (count > 1) {
            auto const size = static_cast<std::int64_t>(templates.size());
            // Columns are spread over the templates, and a given column keeps its template while
            // the list is unchanged. With four templates, column 7 uses index 3, and so does
            // column -3, since the remainder's sign is dropped to keep the index in range.
            index = static_cast<std::size_t>(std::llabs(static_cast<std::int64_t>(GetColumn(key)) % size));
        }
        std::string text = templates[index];
        std::size_t const offset =
            data->searchOffset < 0 ? 0 : static_cast<std::size_t>(data->searchOffset);
        // Each entry of the order replaces one placeholder, so one that occurs twice in a template
        // needs two entries.
        for (char const which : order) {
            switch (which) {
                case 'z':
                    ReplacePlaceholder(text, "[z]", offset, std::to_string(GetLevel(key)));
                    break;
                case 'y':
                    ReplacePlaceholder(text, "[y]", offset, std::to_string(GetRow(key)));
                    break;
                default:
                    ReplacePlaceholder(text, "[x]", offset, std::to_string(GetColumn(key)));
                    break;
            }
        }
        // Suffix and tail are appended after the replacement, so placeholders inside them stay as
        // written.
        text += data->suffix;
        text += tail;
        return base::io::Uri(text);
    });
}

}  // namespace varmo::scene::terrain
