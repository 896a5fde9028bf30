#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "varmo/scene/terrain/QuadTileSystemBase.h"

namespace varmo::scene::terrain {

// A node of the multi-root quadtree.
class QzvTileNode : public QuadTileNode {
public:
    using QuadTileNode::QuadTileNode;
};

// A grid of roots at the minimum level over the terrain's area, with rows
// counted upward from the origin at the grid's bottom-left; below the roots
// the same quadtree as the single-root system.
class QzvTileSystem : public QuadTileSystemBase {
public:
    using ITileSystem::toString;

    QzvTileSystem(ITerrain const* terrain, IRenderView const* view, TerrainOption const* option)
        : QuadTileSystemBase(terrain, view, option) {}

    void traverse(TraverserPtr const& traverser) override;
    // Templates use "[z]", then "[y]", then "[x]".
    std::shared_ptr<TileUriFunc> getTileUriFunc(std::shared_ptr<TileUriFuncData> const& data) const override;
    // Throw std::out_of_range for a level outside the table.
    int getRow(int level, double y) const override;
    int getColumn(int level, double x) const override;
    // "<level label>, R<row>, C<column>".
    std::string toString(TileKey const& key) const override;
    Vector3 getTileCenter(TileKey const& key) const override;
    TileKey childKey(int level, int row, int column, int quadrant) const override;

    std::vector<std::shared_ptr<QzvTileNode>> const& getRoots() const { return _roots; }

    // "L-10/" to "L20/"; empty for any other level.
    static std::string const& GetLevelString(int level);
    static std::array<std::string, 31> const& _LevelStringTable;

protected:
    void _makeRoots() override;
    void _updateRoots(TraverserPtr const& traverser) override;
    void _releaseRoots() override;
    QuadNodePtr _newNode() override;

private:
    std::vector<std::shared_ptr<QzvTileNode>> _roots;
};

}  // namespace varmo::scene::terrain
