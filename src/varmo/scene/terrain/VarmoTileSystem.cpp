/*
 * Lays a quadtree with a single root over the world and converts between world positions, tile
 * keys and tile centres. _makeRoots builds the root, _updateRoots and traverse hand a traverser to
 * it, and _releaseRoots drops it, after which both do nothing. getRow and getColumn read the
 * per-level table, so it must be filled before they are called.
 */
#include "varmo/scene/terrain/VarmoTileSystem.h"

#include <cmath>

#include "varmo/physics/bound/AxisAlignedBoundingBox.h"

namespace varmo::scene::terrain {

namespace {

std::array<std::string, 27> MakeLevelStrings() {
    std::array<std::string, 27> strings;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        strings[i] = std::to_string(i) + "/";
    }
    return strings;
}

std::string const kNoLevelString;

}  // namespace

// Allocated once and not deleted, so the strings stay usable while other static objects are being
// destroyed.
std::array<std::string, 27> const& VarmoTileSystem::_LevelStrings =
    *new std::array<std::string, 27>(MakeLevelStrings());

std::string const& VarmoTileSystem::GetLevelString(int level) {
    if (level < 0 || level >= static_cast<int>(_LevelStrings.size())) {
        return kNoLevelString;
    }
    return _LevelStrings[static_cast<std::size_t>(level)];
}

void VarmoTileSystem::_makeRoots() {
    double const size = _option->rootSize;
    TileKey const key{0, 0, 0};
    // The cast is unchecked and relies on the node being a VarmoTileNode, the type _newNode makes.
    _root = std::static_pointer_cast<VarmoTileNode>(getNode(Vector3::Zero(), Vector3(size, size, 1.0), key, 0));
    addCreatedNodeIndex(key);
}

void VarmoTileSystem::_updateRoots(TraverserPtr const& traverser) {
    if (_root) {
        _root->update(traverser);
    }
}

void VarmoTileSystem::_releaseRoots() {
    if (_root) {
        _root->release();
        _root.reset();
    }
}

QuadTileSystemBase::QuadNodePtr VarmoTileSystem::_newNode() {
    return std::make_shared<VarmoTileNode>(std::make_shared<physics::bound::AxisAlignedBoundingBox>(), this);
}

void VarmoTileSystem::traverse(TraverserPtr const& traverser) {
    if (_root) {
        _root->acceptTraverser(traverser);
    }
}

std::shared_ptr<TileUriFunc> VarmoTileSystem::getTileUriFunc(std::shared_ptr<TileUriFuncData> const& data) const {
    return MakeTileUriFunc(data, {'y', 'x', 'z'});
}

int VarmoTileSystem::getRow(int level, double y) const {
    double const count = _tileInfoPerLevel.at(static_cast<std::size_t>(level)).tileCount;
    // With 4 tiles, rootSize 400 and origin.y 200, y = 150 gives 4 * (1 - 350 / 400) = 0.5, so row
    // 0. The result is not clamped: the south edge, y = -200, gives row 4, one past the last.
    return static_cast<int>(std::floor(count * (1.0 - (y + _option->origin.y) / _option->rootSize)));
}

int VarmoTileSystem::getColumn(int level, double x) const {
    double const count = _tileInfoPerLevel.at(static_cast<std::size_t>(level)).tileCount;
    return static_cast<int>(std::floor((x + _option->origin.x) / _option->rootSize * count));
}

std::string VarmoTileSystem::toString(TileKey const& key) const {
    // Column comes before row here, the reverse of the key's own order: TileKey{3, 2, 5} becomes
    // "3, 5, 2".
    return std::to_string(GetLevel(key)) + ", " + std::to_string(GetColumn(key)) + ", " +
           std::to_string(GetRow(key));
}

ITileSystem::Vector3 VarmoTileSystem::getTileCenter(TileKey const& key) const {
    double const s = _tileSizeAt(_clampLevel(GetLevel(key)));
    return {(GetColumn(key) + 0.5) * s - _option->origin.x, _option->origin.y - (GetRow(key) + 0.5) * s, 0.0};
}

TileKey VarmoTileSystem::childKey(int level, int row, int column, int quadrant) const {
    // Rows grow southwards: the northern children take the even rows.
    int const r = 2 * row + ((quadrant == 1 || quadrant == 3) ? 1 : 0);
    // Quadrants 0 and 1 are the eastern children. Quadrant 1 of row 1, column 0 is therefore row
    // 3, column 1 of the next level.
    int const c = 2 * column + ((quadrant == 0 || quadrant == 1) ? 1 : 0);
    return TileKey{level + 1, r, c};
}

}  // namespace varmo::scene::terrain
