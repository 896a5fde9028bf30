/*
 * Tiles a panorama sphere as a quadtree whose depth follows the camera's field of view. A registry
 * maps tile keys to nodes, while the nodes link to each other as parent and children. After
 * initialize has sized the level table, reset adopts a panorama record, drops the old tree and
 * builds a preview tile at level 0 and a grid of root tiles at level 1. Each update walks down
 * from the roots, splits or merges nodes against the current level, collects the changes in lists
 * and then dispatches them. A separate function object turns tile keys into image addresses.
 */
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/scene/traverser/ITileTraverser.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::terrain {

namespace {

using Matrix4 = math::algebra::Matrix4T<double, double>;

// Bound type of a new axis-aligned box.
constexpr physics::bound::BoundType kBoxBound = 2;
// Size of the per-level table, indices 0 to 2. calculateHeightPerLevel writes these entries by
// fixed index, so the two must change together.
constexpr int kLevelCount = 3;
// ".invalid" never resolves: a layer without addresses loads nothing.
constexpr const char* kPlaceholderAddress = "http://tile.invalid/panorama.jpg";

// The width is a minimum: 7 with width 2 gives "07", and 123 with width 2 stays "123".
std::string ZeroPadded(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- node

void PanoramaSphereTileNode::initialize(Vector3 const& centre, Vector3 const& size,
                                        std::string const& panoramaId, int level, int row, int column,
                                        int childIndex) {
    _panoramaId = panoramaId;
    TileNodeBase::initialize(centre, size, level, row, column, childIndex);
}

// Refines the tree below this node in one pass: children made here are updated in the same call. A
// node outside the frustum is not descended into and keeps the children it has.
void PanoramaSphereTileNode::update(TraverserPtr traverser) {
    // release clears the system pointer, so a node still held elsewhere ignores later updates.
    if (_system == nullptr) {
        return;
    }
    std::shared_ptr<ITileNode> const& self = _system->getRegisteredHandle(_key);
    bool const wasInFrustum = _inFrustum;
    _inFrustum = traverser->enterNode(self);
    // Only a change of visibility is listed; a tile that stays in view or stays out adds nothing.
    if (_inFrustum != wasInFrustum) {
        if (_inFrustum) {
            _system->addCameraInNodeIndex(_key);
        } else {
            _system->addCameraOutNodeIndex(_key);
        }
    }
    int const currentLevel = _system->getCurrentLevel();
    if (_inFrustum) {
        traverser->addNode(self);
        if (_level < currentLevel) {
            if (_leaf) {
                _makeChildren(traverser);
            }
            for (auto const& child : _children) {
                if (child) {
                    child->update(traverser);
                }
            }
        } else if (!_leaf) {
            // _leaf must still be false here, because _removeChildren returns at once on a leaf.
            // The flag is raised afterwards.
            _removeChildren();
            _leaf = true;
        }
    }
    // Not an else branch: a node merged just above counts as a leaf in this same pass, and so does
    // a leaf outside the frustum.
    if (_leaf) {
        traverser->addLeafNode(self);
    }
}

// Splits the tile into four, with index / 2 choosing the row and index % 2 the column. For level
// 1, row 1, column 2, index 3 gives level 2, row 3, column 5.
void PanoramaSphereTileNode::_makeChildren(TraverserPtr const&) {
    NodePtr const self = _system->getRegisteredNode(_key);
    for (int index = 0; index < 4; ++index) {
        TileKey const key{_level + 1, 2 * _row + index / 2, 2 * _column + index % 2};
        NodePtr const child = _system->getNode(key, index);
        child->_parent = self;
        // The handle can be looked up only after getNode has registered the key.
        _system->addCreatedNode(_system->getRegisteredHandle(key));
        _children[static_cast<std::size_t>(index)] = child;
    }
    _leaf = false;
}

// Reports the subtree as removed, grandchildren before their parents. The nodes stay in their
// slots and the caller sets _leaf, so this changes the lists and not the tree.
void PanoramaSphereTileNode::_removeChildren() {
    if (_leaf) {
        return;
    }
    for (auto const& child : _children) {
        if (child) {
            child->_removeChildren();
            _system->addRemovedNode(child);
        }
    }
}

bool PanoramaSphereTileNode::isInNode(Vector3 const& point) const {
    return _bound && _bound->containPoint(point);
}

std::shared_ptr<ITileNode> PanoramaSphereTileNode::findChild(Vector3 const& point) const {
    return FindChildContaining(_children, point);
}

void PanoramaSphereTileNode::findChildren(NodeList& out, Vector3 const& point) const {
    FindChildrenContaining(_children, out, point);
}

std::shared_ptr<ITileNode> PanoramaSphereTileNode::getChildren(int index) const {
    return ChildAt(_children, index);
}

void PanoramaSphereTileNode::release() {
    // A merged node keeps its children in their slots: they hold it as
    // their parent, so they go as well, or the pair would never be freed.
    for (auto& child : _children) {
        if (child) {
            child->release();
            child.reset();
        }
    }
    _leaf = false;
    _parent.reset();
    _system = nullptr;
}

// Moves the whole subtree to one coordinate, including merged children still in their slots.
// Positions are absolute, so each node works out its own shift.
void PanoramaSphereTileNode::correctPosition(Vector3 const& coordinate) {
    for (auto const& child : _children) {
        if (child) {
            child->correctPosition(coordinate);
        }
    }
    // Taken before _position is overwritten. The bound already sits at the old place, so it is
    // moved by the difference: from x = 10 to x = 12 it shifts by 2, and a repeated call shifts it
    // by 0.
    Vector3 const shift = coordinate - _position;
    _position = coordinate;
    updateTransform();
    Matrix4 move;
    Matrix4::BuildTransform(&move, shift, math::algebra::QuaternionT<double, double>::Identity(),
                            Vector3::UnitScale());
    if (_bound) {
        _bound->transform(move);
    }
}

// Detaches a registered node before getNode initialises it again for the same key. The registry's
// own reference keeps the node alive while its slot in the parent is emptied.
void PanoramaSphereTileNode::resetForRegistered() {
    if (_parent) {
        auto& slot = _parent->_children[static_cast<std::size_t>(std::clamp(_quadrant, 0, 3))];
        // The slot may already hold another node, which must not be thrown out.
        if (slot.get() == this) {
            slot.reset();
        }
        _parent.reset();
    }
    if (_bound) {
        _bound->reset();
    }
}

// --------------------------------------------------------------- system

PanoramaSphereTileSystem::PanoramaSphereTileSystem(ITerrain const* terrain, IRenderView const* view,
                                                   TerrainOption const*)
    : TileSystemBase(terrain),
      _view(view),
      _current(std::make_shared<panorama::PanoramaInfo>()) {}

void PanoramaSphereTileSystem::initialize() {
    // The table must have its full size before the two calculations below, which fill its entries
    // in place.
    _levelCount = kLevelCount;
    _tileInfoPerLevel.assign(static_cast<std::size_t>(_levelCount), PanoramaTileInfoPerLevel());
    calculateHeightPerLevel();
    calculateViewSizePerLevel();
    _initializeEvents();
    _previewEvent.sender = this;
    _previewEvent.type = kPreviewEvent;
}

void PanoramaSphereTileSystem::calculateHeightPerLevel() {
    if (_tileInfoPerLevel.size() < static_cast<std::size_t>(kLevelCount)) {
        return;
    }
    auto& preview = _tileInfoPerLevel[0];
    preview.height = 0.0;
    preview.resolution = 1.0;
    preview.scale = 1.0;
    preview.tileCount = 1;
    preview.tileSize = 512.0;
    preview.fovThreshold = math::PI / 2.0;
    // The thresholds are radians and fall with the level: 90° for level 0, 50° for level 1 and 30°
    // for level 2. getCurrentLevel counts how many of them lie above the field of view.
    _tileInfoPerLevel[1].fovThreshold = 0.8726646259971648;
    _tileInfoPerLevel[2].fovThreshold = 0.5235987755982988;
    for (int level = 1; level < kLevelCount; ++level) {
        _tileInfoPerLevel[static_cast<std::size_t>(level)].tileCount =
            getTileCountInColumn(level) * getTileCountInRow(level);
    }
}

// Gives each level the same view size, measured from the view axis to its edge at the sphere's
// radius. With a field of view of 90° and an aspect ratio of 1, both tangents are tan 45° = 1 and
// both sizes equal the radius. Without a camera or lens the old sizes stay.
void PanoramaSphereTileSystem::calculateViewSizePerLevel() {
    if (_view == nullptr || !_view->getSceneManager() || !_view->getSceneManager()->getCamera()) {
        return;
    }
    auto const lense = _view->getSceneManager()->getCamera()->getLense();
    if (!lense) {
        return;
    }
    double const f = lense->getFov();
    double const a = lense->getAspectRatio();
    math::algebra::Vector2T<double, double> const size(panorama::SPHERE_RADIUS * std::tan(f * a * 0.5),
                                                       panorama::SPHERE_RADIUS * std::tan(f * 0.5));
    for (auto& info : _tileInfoPerLevel) {
        info.viewSize = size;
    }
}

TileInfoPerLevel const& PanoramaSphereTileSystem::getTileInfoPerLevel(int level) const {
    // Allocated once and never deleted, so the returned reference stays valid even while statics
    // are being destroyed at exit.
    static const PanoramaTileInfoPerLevel& kNone = *new const PanoramaTileInfoPerLevel();
    if (_tileInfoPerLevel.empty()) {
        return kNone;
    }
    auto const last = static_cast<int>(_tileInfoPerLevel.size()) - 1;
    // Levels outside the table take the nearest entry: with three entries, level 7 reads entry 2
    // and level -1 reads entry 0.
    return _tileInfoPerLevel[static_cast<std::size_t>(std::clamp(level, 0, last))];
}

double PanoramaSphereTileSystem::getFovAtLevel(int level) const {
    // The downcast holds because both the table entries and the fallback are
    // PanoramaTileInfoPerLevel objects.
    return static_cast<PanoramaTileInfoPerLevel const&>(getTileInfoPerLevel(level)).fovThreshold;
}

// The narrower the field of view, the deeper the level. At 60° only the 90° threshold is larger,
// which gives 1; at 40° the 50° threshold counts too, which gives 2. The comparison is strict, so
// exactly 90° gives 0, as does a missing camera or lens.
int PanoramaSphereTileSystem::getCurrentLevel() const {
    if (_view == nullptr || !_view->getSceneManager() || !_view->getSceneManager()->getCamera()) {
        return 0;
    }
    auto const lense = _view->getSceneManager()->getCamera()->getLense();
    if (!lense) {
        return 0;
    }
    double const fov = lense->getFov();
    int level = 0;
    for (auto const& info : _tileInfoPerLevel) {
        if (info.fovThreshold > fov) {
            ++level;
        }
    }
    return level;
}

// A column holds one tile per row, so its tile count is the sphere's row count; getTileCountInRow
// crosses over in the same way.
int PanoramaSphereTileSystem::getTileCountInColumn(int level) {
    return panorama::PanoramaSphere::GetTileRowCount(level);
}

int PanoramaSphereTileSystem::getTileCountInRow(int level) {
    return panorama::PanoramaSphere::GetTileColumnCount(level);
}

// Maps an angle from -π/2 to π/2 to a row counted from the bottom. With 4 rows the step is about
// 0.7854, so 0.1 gives trunc(1.6708 / 0.7854) = 2.
int PanoramaSphereTileSystem::getRow(int level, double angle) const {
    int const rows = getTileCountInColumn(level);
    auto const step = static_cast<double>(static_cast<float>(math::PI / rows));
    double const row = std::trunc((math::PI / 2.0 + angle) / step);
    // Compared as doubles: an angle that is not a number lands on row 0.
    if (!(row > 0.0)) {
        return 0;
    }
    // At π/2 the quotient is about the row count, one past the last row, so it is held at the last
    // one. Comparing before the cast also keeps huge values out of the int conversion.
    return row >= rows - 1 ? rows - 1 : static_cast<int>(row);
}

// Maps an angle from 0 to 2π to a column. With 8 columns, 1.0 gives trunc(1.0 / 0.7854) = 1.
// Angles are clamped and not wrapped, so -0.1 lands on column 0 and not on column 7.
int PanoramaSphereTileSystem::getColumn(int level, double angle) const {
    int const columns = getTileCountInRow(level);
    auto const step = static_cast<double>(static_cast<float>(2.0 * math::PI / columns));
    double const column = std::trunc(angle / step);
    if (!(column > 0.0)) {
        return 0;
    }
    return column >= columns - 1 ? columns - 1 : static_cast<int>(column);
}

std::string const& PanoramaSphereTileSystem::getPanoramaId() const {
    return _current->getPanoId();
}

// Null when the terrain is of another type or has not made its sphere yet; getNode then falls back
// to a plain box.
std::shared_ptr<panorama::PanoramaSphere> PanoramaSphereTileSystem::_sphere() const {
    auto const* const terrain = dynamic_cast<PanoramaSphereTerrain const*>(_terrain);
    return terrain != nullptr ? terrain->getPanoramaSphere() : nullptr;
}

// Creates the node for a key or reuses the registered one, then places it for the current
// panorama. _current and _nodeCoordinate must therefore be set beforehand. The returned reference
// points into the registry and ends with the entry, so callers copy the pointer.
PanoramaSphereTileSystem::TileNodePtr const& PanoramaSphereTileSystem::getNode(TileKey const& key,
                                                                               int childIndex) {
    int const level = GetLevel(key);
    int const row = GetRow(key);
    int const column = GetColumn(key);
    std::shared_ptr<physics::bound::IBoundingVolume> bound;
    float north = 0.0f;
    if (auto const sphere = _sphere()) {
        bound = sphere->getBound(level, row, column);
        north = sphere->getNorthAngle(getPanoramaId());
    } else {
        bound = physics::factory::BoundFactory::CreateBoundingVolume(kBoxBound);
    }
    Matrix4 place;
    // The bound is turned by the panorama's north angle and moved to the node coordinate, so that
    // it matches the sphere as placed in the scene.
    Matrix4::BuildTransform(
        &place, _nodeCoordinate,
        math::algebra::EulerAngleT<double, double>(0.0, 0.0, static_cast<double>(north)).toQuaternion(),
        Vector3::UnitScale());
    bound->transform(place);

    auto found = _registry.find(key);
    if (found == _registry.end()) {
        // The box made here only fills the constructor's argument; setBound below replaces it with
        // the placed bound.
        auto node = std::make_shared<PanoramaSphereTileNode>(
            physics::factory::BoundFactory::CreateBoundingVolume(kBoxBound), this);
        // The same node is kept under two pointer types, so findNode can return a reference to an
        // interface pointer without making a temporary. The copy has to precede the move of node.
        NodePtr handle = node;
        found = _registry.emplace(key, RegistryEntry{std::move(node), std::move(handle)}).first;
    } else {
        found->second.node->resetForRegistered();
    }
    auto const& node = found->second.node;
    node->initialize(_nodeCoordinate, Vector3::UnitScale(), getPanoramaId(), level, row, column, childIndex);
    node->setBound(bound);
    return node;
}

void PanoramaSphereTileSystem::reset(PanoramaInfoPtr const& record) {
    // A record with the current id is not taken over, even if its other fields differ.
    if (!record || record->getPanoId() == _current->getPanoId()) {
        return;
    }
    // Set before any node is built, because getNode reads the id and the coordinate. The change
    // lists are emptied as well, since their entries describe the old tree.
    _current = record;
    _nodeCoordinate = record->getNodeCoord();
    _createdNodes.clear();
    _removedNodes.clear();
    _cameraInNodes.clear();
    _cameraOutNodes.clear();
    // The old tree holds itself together through parents and children.
    for (auto const& root : _rootNodes) {
        root->release();
    }
    if (_previewNode) {
        _previewNode->release();
    }
    _previewNode.reset();
    _rootNodes.clear();
    _registry.clear();
    _createPreviewNodes();
    _createRootNodes();
}

// The preview tile is registered but is not a root, so update and traverse pass it by and it never
// splits. An invalid panorama id still gets the node, but no event.
void PanoramaSphereTileSystem::_createPreviewNodes() {
    _previewNode = getNode(TileKey{0, 0, 0}, 0);
    if (getPanoramaId() != panorama::INVALID_PANOID) {
        dispatch(_previewEvent, _previewNode);
    }
}

void PanoramaSphereTileSystem::_createRootNodes() {
    // Both ends are inclusive: the lowest angle gives index 0 and the highest is clamped to the
    // last index, so the loops cover the full level 1 grid.
    for (int row = getRow(1, -math::PI / 2.0); row <= getRow(1, math::PI / 2.0); ++row) {
        for (int column = getColumn(1, 0.0); column <= getColumn(1, 2.0 * math::PI); ++column) {
            TileKey const key{1, row, column};
            _rootNodes.push_back(getNode(key, 0));
            // update does not empty the lists before its walk, so roots listed here are still
            // there when it dispatches.
            addCreatedNodeIndex(key);
        }
    }
}

void PanoramaSphereTileSystem::update(TraverserPtr const& traverser) {
    if (!traverser) {
        return;
    }
    for (auto const& root : _rootNodes) {
        root->update(traverser);
    }
    // Comes after the walk over all roots, when the lists are complete.
    _dispatchUpdateEvents(traverser, false);
}

void PanoramaSphereTileSystem::traverse(TraverserPtr const& traverser) {
    for (auto const& root : _rootNodes) {
        root->acceptTraverser(traverser);
    }
}

void PanoramaSphereTileSystem::release() {
    _removedNodes.clear();
    _createdNodes.clear();
    _cameraInNodes.clear();
    _cameraOutNodes.clear();
    for (auto const& root : _rootNodes) {
        root->release();
    }
    _rootNodes.clear();
    if (_previewNode) {
        _previewNode->release();
    }
    _registry.clear();
}

// Finds exact keys only. A merged tile can still be found, because _removeChildren does not erase
// registry entries.
ITileSystem::NodePtr const& PanoramaSphereTileSystem::findNode(TileKey const& key) const {
    auto const found = _registry.find(key);
    return found != _registry.end() ? found->second.handle : _NullNode;
}

// Climbs from the key towards level 0, halving row and column at each step: {2, 3, 5} tries {1, 1,
// 2} and then {0, 0, 1}. The level falls on each pass, so the loop ends with a registered node or
// the null one.
ITileSystem::NodePtr const& PanoramaSphereTileSystem::findNodeOrParent(TileKey const& key) const {
    int level = GetLevel(key);
    int row = GetRow(key);
    int column = GetColumn(key);
    while (true) {
        auto const found = _registry.find(TileKey{level, row, column});
        if (found != _registry.end()) {
            return found->second.handle;
        }
        if (level <= 0) {
            return _NullNode;
        }
        --level;
        // Floor division: a key left of or below the grid stays outside it.
        row = row >= 0 ? row / 2 : -((1 - row) / 2);
        // For -1 this is -((1 + 1) / 2) = -1, whereas plain -1 / 2 is 0 in C++ and would step into
        // the grid.
        column = column >= 0 ? column / 2 : -((1 - column) / 2);
    }
}

void PanoramaSphereTileSystem::correctNodePositions() {
    // Stored as well as applied, so tiles split off later are placed at the corrected coordinate
    // too.
    _nodeCoordinate = _current->getPanoCoord();
    if (_previewNode) {
        _previewNode->correctPosition(_nodeCoordinate);
    }
    for (auto const& root : _rootNodes) {
        root->correctPosition(_nodeCoordinate);
    }
}

// Keys repeat from one panorama to the next, so a late call for an earlier panorama must not erase
// the current one's tile.
void PanoramaSphereTileSystem::removeRegisteredNode(TileKey const& key, std::string const& panoramaId) {
    if (panoramaId == getPanoramaId()) {
        _registry.erase(key);
    }
}

// Builds the function that names a tile's image. It copies the templates and holds the system
// weakly, so it may outlive both; once the system is gone it returns an empty Uri.
std::shared_ptr<TileUriFunc> PanoramaSphereTileSystem::getTileUriFunc(
    std::shared_ptr<TileUriFuncData> const& data) const {
    if (!data || data->templates.empty()) {
        return std::make_shared<TileUriFunc>([](TileKey const&, std::string const&) {
            return base::io::Uri(std::string(kPlaceholderAddress));
        });
    }
    std::weak_ptr<PanoramaSphereTileSystem const> const system = weak_from_this();
    std::vector<std::string> const templates = data->templates;
    return std::make_shared<TileUriFunc>([system, templates](TileKey const& key, std::string const& suffix) {
        auto const self = system.lock();
        if (!self) {
            return base::io::Uri();
        }
        int const level = GetLevel(key);
        int const row = GetRow(key);
        int const column = GetColumn(key);
        int const effectiveLevel = level < 0 ? 1 : level;
        int const width = level < 0 ? 8 : getTileCountInRow(level);
        // Rows count from the bottom but image numbers from the top left, starting at 1. On a grid
        // of 4 rows and 8 columns, row 2, column 5 is 1 row from the top and gets 5 + 1 * 8 + 1 =
        // 14.
        long long const fromTop = static_cast<long long>(self->getRow(effectiveLevel, math::PI / 2.0)) - row;
        long long const number = static_cast<long long>(column) + fromTop * width + 1;
        std::string const* base = &templates.front();
        if (templates.size() > 1) {
            auto const count = static_cast<long long>(templates.size());
            // Spreads tiles over the base addresses and gives a tile the same one each time: index
            // 13 with 3 templates takes 13 % 3 = 1.
            long long const slot =
                (static_cast<long long>(column) + static_cast<long long>(width) * fromTop) % count;
            // The remainder is negative for a key outside the grid, and a negative index must not
            // reach the vector.
            base = &templates[static_cast<std::size_t>(std::llabs(slot))];
        }
        std::string path = self->_current->getImagePath();
        std::size_t const slash = path.rfind('/');
        // A path without "/" names the image by the whole path.
        std::string const name = slash == std::string::npos ? "/" + path : path.substr(slash);
        // The base address has to bring its own closing slash, since the leading one of the path
        // is dropped.
        if (!path.empty() && path.front() == '/') {
            path.erase(0, 1);
        }
        std::string address;
        if (level < 0) {
            address = *base + "WyBottom_" + std::to_string(fromTop) + "_" + std::to_string(column) + ".png" +
                      suffix;
        } else if (level == 0) {
            address = *base + path + ".jpg" + suffix;
        } else if (level == 1) {
            // With path "/a/b" and number 14 this gives the base address followed by
            // "a/b/b_14.jpg"; level 2 gives "a/b_HD1/b_HD1_014.jpg".
            address = *base + path + name + "_" + ZeroPadded(static_cast<int>(number), 2) + ".jpg" + suffix;
        } else if (level == 2) {
            address = *base + path + "_HD1" + name + "_HD1_" + ZeroPadded(static_cast<int>(number), 3) +
                      ".jpg" + suffix;
        } else {
            // Levels above 2 have no address form.
            return base::io::Uri();
        }
        return base::io::Uri(address);
    });
}

}  // namespace varmo::scene::terrain
