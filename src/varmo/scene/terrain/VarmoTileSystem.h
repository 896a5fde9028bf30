#pragma once

#include <array>
#include <memory>
#include <string>

#include "varmo/scene/terrain/QuadTileSystemBase.h"

namespace varmo::scene::terrain {

// A node of the single-root quadtree.
class VarmoTileNode : public QuadTileNode {
public:
    using QuadTileNode::QuadTileNode;
};

// One square root tile over the whole world, rows counted from its top
// (north) edge and columns from its west edge; the grid's top-left corner is
// at (-origin.x, origin.y).
class VarmoTileSystem : public QuadTileSystemBase {
public:
    using ITileSystem::toString;

    VarmoTileSystem(ITerrain const* terrain, IRenderView const* view, TerrainOption const* option)
        : QuadTileSystemBase(terrain, view, option) {}

    void traverse(TraverserPtr const& traverser) override;
    // Templates use "[y]", then "[x]", then "[z]".
    std::shared_ptr<TileUriFunc> getTileUriFunc(std::shared_ptr<TileUriFuncData> const& data) const override;
    // Throw std::out_of_range for a level outside the table.
    int getRow(int level, double y) const override;
    int getColumn(int level, double x) const override;
    // "level, column, row".
    std::string toString(TileKey const& key) const override;
    Vector3 getTileCenter(TileKey const& key) const override;
    TileKey childKey(int level, int row, int column, int quadrant) const override;

    std::shared_ptr<VarmoTileNode> getRoot() const { return _root; }

    // "0/" to "26/"; empty for any other level.
    static std::string const& GetLevelString(int level);
    static std::array<std::string, 27> const& _LevelStrings;

protected:
    void _makeRoots() override;
    void _updateRoots(TraverserPtr const& traverser) override;
    void _releaseRoots() override;
    QuadNodePtr _newNode() override;

private:
    std::shared_ptr<VarmoTileNode> _root;
};

}  // namespace varmo::scene::terrain
