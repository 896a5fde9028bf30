/*
 * Lays a rectangular grid of root tiles over the terrain's area and converts between positions,
 * keys and child tiles on that grid. Rows and columns are whole tile sides counted from the
 * option's origin, so they go negative below or left of it. Each root comes from the shared node
 * registry and is also held in the root list, which updating, traversal and release walk. When the
 * area is absent or the grid's size is rejected, that list gains nothing and those walks have no
 * root to visit.
 */
#include "varmo/scene/terrain/QzvTileSystem.h"

#include <cmath>

#include "varmo/common/Log.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::scene::terrain {

namespace {

// Level named by slot 0 of the label table: slot i names level i - 10, so the 31 slots end at
// level 20.
constexpr int kLowestNamedLevel = -10;

std::array<std::string, 31> MakeLevelStrings() {
    std::array<std::string, 31> strings;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        strings[i] = "L" + std::to_string(static_cast<int>(i) + kLowestNamedLevel) + "/";
    }
    return strings;
}

// A named constant because GetLevelString returns a reference, which must not point at a
// temporary.
std::string const kNoLevelString;

}  // namespace

// The array is allocated once and not deleted, so the reference stays usable while other static
// objects are destroyed at exit.
std::array<std::string, 31> const& QzvTileSystem::_LevelStringTable =
    *new std::array<std::string, 31>(MakeLevelStrings());

namespace {
// More roots than any real area needs at its lowest level.
constexpr double kMaxRoots = 65536.0;
}  // namespace

std::string const& QzvTileSystem::GetLevelString(int level) {
    // Level 3 becomes index 13, "L3/"; levels -11 and 21 become -1 and 31, just outside the table.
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
    // The side halves with each level: a root size of 1024 gives 256 at minimum level 2, and 2048
    // at level -1.
    double const s = _option->rootSize * std::exp2(-level);
    Vector3 const size(s, s, 1.0);
    double const ox = _option->origin.x;
    double const oy = _option->origin.y;
    // The range is checked in doubles first: an option without a root size,
    // or an area without bounds, must not turn into out-of-range integers or
    // billions of roots.
    double const rows[2] = {std::floor((area->getMin().y - oy) / s), std::floor((area->getMax().y - oy) / s)};
    double const columns[2] = {std::floor((area->getMin().x - ox) / s), std::floor((area->getMax().x - ox) / s)};
    // The 4 is the margin of the loops below, two tiles before the minimum and one after the
    // maximum, plus one for the inclusive end: rows 0 to 3 give 3 - 0 + 4 = 7, namely -2 to 4.
    double const count = (rows[1] - rows[0] + 4.0) * (columns[1] - columns[0] + 4.0);
    // Written as a negated comparison so that a NaN side is rejected along with zero and negative
    // ones.
    if (!(s > 0.0) || !std::isfinite(count) || !(count > 0.0) || count > kMaxRoots) {
        common::log2Error(common::kTagCore,
                          "A multi-root tile system cannot cover this area (root size %g, %g roots); no roots made.",
                          s, count);
        return;
    }
    int const rowMin = static_cast<int>(rows[0]);
    int const columnMin = static_cast<int>(columns[0]);
    int const rowMax = static_cast<int>(rows[1]);
    int const columnMax = static_cast<int>(columns[1]);
    for (int row = rowMin - 2; row <= rowMax + 1; ++row) {
        for (int column = columnMin - 2; column <= columnMax + 1; ++column) {
            Vector3 const center(ox + column * s + s * 0.5, oy + row * s + s * 0.5, 0.0);
            TileKey const key{level, row, column};
            // The cast relies on _newNode creating this system's node type. getNode has to come
            // before addCreatedNodeIndex, which looks the key up in the registry and throws if it
            // is not there.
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

// Parents and children own each other, so clearing the list alone would leave the trees alive;
// each root is released first to break those cycles.
void QzvTileSystem::_releaseRoots() {
    for (auto const& root : _roots) {
        root->release();
    }
    _roots.clear();
}

// The node keeps a plain pointer to this system, not a share of it. Its box gets real extents only
// when the node is initialised with a position and size.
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

// Floor, not truncation, keeps rows apart around the origin: half a tile below it is -0.5, hence
// row -1, where truncation would give row 0. A point exactly on a shared edge belongs to the upper
// row.
int QzvTileSystem::getRow(int level, double y) const {
    return static_cast<int>(std::floor((y - _option->origin.y) / _tileSizeAt(level)));
}

int QzvTileSystem::getColumn(int level, double x) const {
    return static_cast<int>(std::floor((x - _option->origin.x) / _tileSizeAt(level)));
}

// The label keeps its slash, so key (3, 5, 7) reads "L3/, R5, C7".
std::string QzvTileSystem::toString(TileKey const& key) const {
    return GetLevelString(GetLevel(key)) + ", R" + std::to_string(GetRow(key)) + ", C" +
           std::to_string(GetColumn(key));
}

ITileSystem::Vector3 QzvTileSystem::getTileCenter(TileKey const& key) const {
    // The level passes through _clampLevel before the table lookup, unlike in getRow and
    // getColumn.
    double const s = _tileSizeAt(_clampLevel(GetLevel(key)));
    return {_option->origin.x + (GetColumn(key) + 0.5) * s, _option->origin.y + (GetRow(key) + 0.5) * s, 0.0};
}

TileKey QzvTileSystem::childKey(int level, int row, int column, int quadrant) const {
    // Rows grow northwards: the northern children take the odd rows.
    int const r = 2 * row + ((quadrant == 0 || quadrant == 2) ? 1 : 0);
    // Quadrants 0 and 1 are the eastern pair. Row 3, column 5, quadrant 2 gives row 7, column 10;
    // row -1 splits into -2 and -1, so negative tiles nest the same way.
    int const c = 2 * column + ((quadrant == 0 || quadrant == 1) ? 1 : 0);
    return TileKey{level + 1, r, c};
}

}  // namespace varmo::scene::terrain
