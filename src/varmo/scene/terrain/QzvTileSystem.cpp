#include "varmo/scene/terrain/QzvTileSystem.h"

#include <cmath>

#include "varmo/common/Log.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::scene::terrain {

namespace {

constexpr int kLowestNamedLevel = -10;

std::array<std::string, 31> MakeLevelStrings() {
    std::array<std::string, 31> strings;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        strings[i] = "L" + std::to_string(static_cast<int>(i) + kLowestNamedLevel) + "/";
    }
    return strings;
}

std::string const kNoLevelString;

}  // namespace

std::array<std::string, 31> const QzvTileSystem::_LevelStringTable = MakeLevelStrings();

std::string const& QzvTileSystem::GetLevelString(int level) {
    int const index = level - kLowestNamedLevel;
    if (index < 0 || index >= static_cast<int>(_LevelStringTable.size())) {
        return kNoLevelString;
    }
    return _LevelStringTable[static_cast<std::size_t>(index)];
}

void QzvTileSystem::_makeRoots() {
    auto const area = _terrain != nullptr ? _terrain->getArea() : nullptr;
    if (!area) {
        common::log2Error(common::kTagCore, "A multi-root tile system needs the terrain's area; no roots made.");
        return;
    }
    int const level = _option->minLevel;
    double const s = _option->rootSize * std::exp2(-level);
    Vector3 const size(s, s, 1.0);
    int const rowMin = getRow(level, area->getMin().y);
    int const columnMin = getColumn(level, area->getMin().x);
    int const rowMax = getRow(level, area->getMax().y);
    int const columnMax = getColumn(level, area->getMax().x);
    double const ox = _option->origin.x;
    double const oy = _option->origin.y;
    for (int row = rowMin - 2; row <= rowMax + 1; ++row) {
        for (int column = columnMin - 2; column <= columnMax + 1; ++column) {
            Vector3 const center(ox + column * s + s * 0.5, oy + row * s + s * 0.5, 0.0);
            TileKey const key{level, row, column};
            _roots.push_back(std::static_pointer_cast<QzvTileNode>(getNode(center, size, key, 0)));
            addCreatedNodeIndex(key);
        }
    }
}

void QzvTileSystem::_updateRoots(TraverserPtr const& traverser) {
    for (auto const& root : _roots) {
        root->update(traverser);
    }
}

void QzvTileSystem::_releaseRoots() {
    for (auto const& root : _roots) {
        root->release();
    }
    _roots.clear();
}

QuadTileSystemBase::QuadNodePtr QzvTileSystem::_newNode() {
    return std::make_shared<QzvTileNode>(std::make_shared<physics::bound::AxisAlignedBoundingBox>(), this);
}

void QzvTileSystem::traverse(TraverserPtr const& traverser) {
    for (auto const& root : _roots) {
        root->acceptTraverser(traverser);
    }
}

std::shared_ptr<TileUriFunc> QzvTileSystem::getTileUriFunc(std::shared_ptr<TileUriFuncData> const& data) const {
    return MakeTileUriFunc(data, {'z', 'y', 'x'});
}

int QzvTileSystem::getRow(int level, double y) const {
    return static_cast<int>(std::floor((y - _option->origin.y) / _tileSizeAt(level)));
}

int QzvTileSystem::getColumn(int level, double x) const {
    return static_cast<int>(std::floor((x - _option->origin.x) / _tileSizeAt(level)));
}

std::string QzvTileSystem::toString(TileKey const& key) const {
    return GetLevelString(GetLevel(key)) + ", R" + std::to_string(GetRow(key)) + ", C" +
           std::to_string(GetColumn(key));
}

ITileSystem::Vector3 QzvTileSystem::getTileCenter(TileKey const& key) const {
    double const s = _tileSizeAt(_clampLevel(GetLevel(key)));
    return {_option->origin.x + (GetColumn(key) + 0.5) * s, _option->origin.y + (GetRow(key) + 0.5) * s, 0.0};
}

TileKey QzvTileSystem::childKey(int level, int row, int column, int quadrant) const {
    // Rows grow northwards: the northern children take the odd rows.
    int const r = 2 * row + ((quadrant == 0 || quadrant == 2) ? 1 : 0);
    int const c = 2 * column + ((quadrant == 0 || quadrant == 1) ? 1 : 0);
    return TileKey{level + 1, r, c};
}

}  // namespace varmo::scene::terrain
