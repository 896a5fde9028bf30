#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/scene/terrain/TerrainOption.h"
#include "varmo/scene/terrain/TileNodeBase.h"
#include "varmo/scene/terrain/TileSystemBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::panorama {
class PanoramaInfo;
class PanoramaSphere;
}  // namespace varmo::scene::panorama

namespace varmo::scene::terrain {

class PanoramaSphereTileSystem;

// One level of the sphere's tiles: the common record plus the field of view
// below which the camera asks for the next level.
struct PanoramaTileInfoPerLevel : TileInfoPerLevel {
    double fovThreshold = 0.0;
};

// A patch of the panorama sphere. Its bound is the sphere's box of the tile
// turned by the panorama's north angle and placed at the sphere centre; its
// children are the four tiles of the next level that it covers.
class PanoramaSphereTileNode : public TileNodeBase {
public:
    using NodePtr = std::shared_ptr<PanoramaSphereTileNode>;

    PanoramaSphereTileNode(BoundPtr const& bound, PanoramaSphereTileSystem* system)
        : TileNodeBase(bound), _system(system) {}

    using TileNodeBase::initialize;
    void initialize(Vector3 const& centre, Vector3 const& size, std::string const& panoramaId, int level,
                    int row, int column, int childIndex);
    void setBound(BoundPtr const& bound) { _bound = bound; }
    std::string const& getPanoramaId() const { return _panoramaId; }

    void update(TraverserPtr traverser) override;
    void updateHeight(double) override {}
    void acceptTraverser(TraverserPtr const&) override {}
    bool isInNode(Vector3 const& point) const override;
    std::shared_ptr<ITileNode> findChild(Vector3 const& point) const override;
    void findChildren(NodeList& out, Vector3 const& point) const override;
    void release() override;
    int getChildrenCount() const override { return 4; }
    std::shared_ptr<ITileNode> getChildren(int index) const override;
    std::shared_ptr<ITileNode> getParent() const override { return _parent; }

    // Children first; then the centre moves to the coordinate and the bound
    // moves with it.
    void correctPosition(Vector3 const& coordinate);
    // Leaves the parent (clearing its slot) and empties the bound, before the
    // node is taken again for a new place in the tree.
    void resetForRegistered();
    void _makeChildren(TraverserPtr const& traverser);
    // Reports every descendant as removed; the children stay in their slots
    // and registered, so that a later split takes the same objects back.
    void _removeChildren();

private:
    std::string _panoramaId = "0";
    std::array<NodePtr, 4> _children;
    NodePtr _parent;
    PanoramaSphereTileSystem* _system;
};

// The tiles of the panorama sphere around the camera: one preview node for
// the whole sphere (level 0), 4 x 8 roots at level 1 and 8 x 16 tiles at
// level 2, row 0 at the bottom and column 0 at azimuth 0. The camera's field
// of view decides the depth: 90° or more level 0, from 50° level 1, from 30°
// level 2, below 30° level 3.
class PanoramaSphereTileSystem : public TileSystemBase,
                                 public std::enable_shared_from_this<PanoramaSphereTileSystem> {
public:
    using ITileSystem::toString;
    using IRenderView = view::IRenderView;
    using TileNodePtr = PanoramaSphereTileNode::NodePtr;
    using PanoramaInfoPtr = std::shared_ptr<panorama::PanoramaInfo>;
    using RegistryEntry = RegisteredTile<PanoramaSphereTileNode>;
    using Registry = std::map<TileKey, RegistryEntry>;

    static constexpr std::uint32_t kPreviewEvent = 6;

    // The terrain gives the sphere (its panorama sphere terrain) and the view
    // the camera lens.
    PanoramaSphereTileSystem(ITerrain const* terrain, IRenderView const* view, TerrainOption const* option);

    void initialize() override;
    void update(TraverserPtr const& traverser) override;
    void traverse(TraverserPtr const& traverser) override;
    void release() override;
    NodePtr const& findNode(TileKey const& key) const override;
    NodePtr const& findNodeOrParent(TileKey const& key) const override;
    std::shared_ptr<TileUriFunc> getTileUriFunc(std::shared_ptr<TileUriFuncData> const& data) const override;
    // Pitch (−π/2 at the bottom) or azimuth in radians to the level's row or
    // column, clamped to the grid.
    int getRow(int level, double angle) const override;
    int getColumn(int level, double angle) const override;
    // Levels outside the records give the nearest record.
    TileInfoPerLevel const& getTileInfoPerLevel(int level) const override;
    double getFovAtLevel(int level) const;
    Vector3 getTileCenter(TileKey const&) const override { return _nodeCoordinate; }
    void calculateHeightPerLevel() override;
    void calculateViewSizePerLevel() override;
    int getCurrentLevel() const override;
    int getLevelAtHeight(double const&) const override { return 0; }

    static int getTileCountInColumn(int level);
    static int getTileCountInRow(int level);
    int getLevelCount() const { return _levelCount; }

    // The node of the key placed for the current panorama: the registered
    // one taken again, or a new registered one.
    TileNodePtr const& getNode(TileKey const& key, int childIndex);
    // The key must be registered.
    TileNodePtr const& getRegisteredNode(TileKey const& key) const { return _registry.at(key).node; }
    NodePtr const& getRegisteredHandle(TileKey const& key) const { return _registry.at(key).handle; }
    Registry const& getRegistry() const { return _registry; }
    TileNodePtr const& getPreviewNode() const { return _previewNode; }
    std::vector<TileNodePtr> const& getRootNodes() const { return _rootNodes; }
    std::string const& getPanoramaId() const;
    IRenderView const* getView() const { return _view; }
    Vector3 const& getNodeCoordinate() const { return _nodeCoordinate; }
    // A record with the current panorama's id changes nothing; otherwise
    // every node is made anew for it.
    void reset(PanoramaInfoPtr const& record);
    void correctNodePositions();
    void addCreatedNodeIndex(TileKey const& key) { addCreatedNode(getRegisteredHandle(key)); }
    void addCameraInNodeIndex(TileKey const& key) { addCameraInNode(getRegisteredHandle(key)); }
    void addCameraOutNodeIndex(TileKey const& key) { addCameraOutNode(getRegisteredHandle(key)); }
    // Only while that panorama is the current one.
    void removeRegisteredNode(TileKey const& key, std::string const& panoramaId);

private:
    std::shared_ptr<panorama::PanoramaSphere> _sphere() const;
    void _createPreviewNodes();
    void _createRootNodes();

    int _levelCount = 0;
    IRenderView const* _view;
    Vector3 _nodeCoordinate = Vector3::Zero();
    base::event::Event _previewEvent;
    PanoramaInfoPtr _current;
    TileNodePtr _previewNode;
    std::vector<TileNodePtr> _rootNodes;
    Registry _registry;
    std::vector<PanoramaTileInfoPerLevel> _tileInfoPerLevel;
};

}  // namespace varmo::scene::terrain
