#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/scene/terrain/TerrainOption.h"
#include "varmo/scene/terrain/TileNodeBase.h"
#include "varmo/scene/terrain/TileSystemBase.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::scene::terrain {

class QuadTileSystemBase;

// A node of a quadtree tile system: four children by quadrant, a parent, and
// the refinement step of one update. Parent and children hold each other, so
// the tree stays alive until release breaks the cycles.
class QuadTileNode : public TileNodeBase {
public:
    using NodePtr = std::shared_ptr<QuadTileNode>;

    QuadTileNode(BoundPtr bound, QuadTileSystemBase* system) : TileNodeBase(std::move(bound)), _system(system) {}

    void update(TraverserPtr traverser) override;
    // Raises this tile's top; from level 9 down the parent follows, so coarse
    // tiles hold the heights of their fine descendants up to level 8.
    void updateHeight(double height) override;
    void acceptTraverser(TraverserPtr const&) override {}
    bool isInNode(Vector3 const& point) const override;
    std::shared_ptr<ITileNode> findChild(Vector3 const& point) const override;
    void findChildren(NodeList& out, Vector3 const& point) const override;
    void release() override;
    int getChildrenCount() const override { return 4; }
    std::shared_ptr<ITileNode> getChildren(int index) const override;
    std::shared_ptr<ITileNode> getParent() const override { return _parent; }

    bool hasChildren() const { return _children[0] != nullptr; }
    void resetForRegisterd();
    void _makeChildren(TraverserPtr const& traverser);
    // Children go deepest first into the removed list; the caller sets the
    // leaf flag afterwards.
    void _removeChildren();

    // The refinement rule: M is the longer projected edge in pixels, D the
    // distance of the nearest corner from the reference position, S the tile
    // side, F the split factor, U and V the unvisible and visible tile
    // resolutions, side the viewport's longer side in pixels.
    static bool IsSplit(double M, double D, double S, double F, double U, double V, int side);

private:
    QuadTileSystemBase* _system;
    std::array<NodePtr, 4> _children;
    NodePtr _parent;
};

// Shared by the single-root and multi-root systems: the per-level table,
// level choice, the registry of nodes by key, the update with its events and
// the lookups. The two differ in roots, child keys, coordinates and in how
// addresses and keys read.
class QuadTileSystemBase : public TileSystemBase {
public:
    using QuadNodePtr = std::shared_ptr<QuadTileNode>;
    using RegistryEntry = RegisteredTile<QuadTileNode>;
    using Registry = std::map<TileKey, RegistryEntry>;
    using IRenderView = view::IRenderView;

    QuadTileSystemBase(ITerrain const* terrain, IRenderView const* view, TerrainOption const* option);

    void initialize() override;
    void update(TraverserPtr const& traverser) override;
    void release() override;
    NodePtr const& findNode(TileKey const& key) const override;
    NodePtr const& findNodeOrParent(TileKey const& key) const override;
    Box const& getNodeBound(TileKey const& key) override;
    // Throws std::out_of_range for a level outside the table.
    TileInfoPerLevel const& getTileInfoPerLevel(int level) const override { return _tileInfoPerLevel.at(level); }
    void calculateHeightPerLevel() override;
    void calculateViewSizePerLevel() override;
    int getCurrentLevel() const override { return _currentLevel; }
    int getLevelAtHeight(double const& height) const override;

    // The node of the key, re-initialised when the key is registered, else a
    // new registered one.
    QuadNodePtr const& getNode(Vector3 const& position, Vector3 const& size, TileKey const& key, int quadrant);
    // The key must be registered.
    QuadNodePtr const& getRegistedNode(TileKey const& key) const { return _registry.at(key).node; }
    NodePtr const& getRegistedHandle(TileKey const& key) const { return _registry.at(key).handle; }
    // Erases the entry only when it holds that very node.
    void removeRegistedNode(TileKey const& key, QuadTileNode const* node);
    void addCreatedNodeIndex(TileKey const& key) { addCreatedNode(getRegistedHandle(key)); }
    void addCameraInNodeIndex(TileKey const& key) { addCameraInNode(getRegistedHandle(key)); }
    void addCameraOutNodeIndex(TileKey const& key) { addCameraOutNode(getRegistedHandle(key)); }
    IRenderView const* getView() const { return _view; }
    TerrainOption const& getOption() const { return *_option; }
    int getLevelCount() const { return _levelCount; }
    Registry const& getRegistry() const { return _registry; }
    // False when the tile resolutions cannot drive refinement: the tree then
    // keeps only its roots.
    bool canSplit() const { return _canSplit; }

    // Key of the child in a quadrant of the tile (level, row, column).
    virtual TileKey childKey(int level, int row, int column, int quadrant) const = 0;

protected:
    virtual void _makeRoots() = 0;
    virtual void _updateRoots(TraverserPtr const& traverser) = 0;
    virtual void _releaseRoots() = 0;
    virtual QuadNodePtr _newNode() = 0;
    double _tileSizeAt(int level) const { return _tileInfoPerLevel.at(level).tileSize; }
    int _clampLevel(int level) const;
    // Orders the nodes entering the view by their distance from the point
    // the camera looks at.
    void _nearestFirst(node::camera::ICamera const& camera);

    IRenderView const* _view;
    TerrainOption const* _option;
    Registry _registry;
    std::vector<TileInfoPerLevel> _tileInfoPerLevel;
    int _currentLevel = 0;
    int _levelCount = 0;
    bool _canSplit = true;
    std::vector<std::pair<double, NodePtr>> _scratchDistances;
};

// Builds the tile address function shared by the quadtree systems. The three
// placeholders are replaced in the order given, each at its first occurrence
// at or after the search offset; a missing one is left out.
std::shared_ptr<TileUriFunc> MakeTileUriFunc(std::shared_ptr<TileUriFuncData> const& data,
                                             std::array<char, 3> const& order);

// Replaces the first occurrence of the placeholder at or after offset; a
// missing placeholder leaves the text as it is.
void ReplacePlaceholder(std::string& text, std::string const& placeholder, std::size_t offset,
                        std::string const& value);

}  // namespace varmo::scene::terrain
