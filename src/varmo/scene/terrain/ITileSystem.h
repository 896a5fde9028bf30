#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/primitive/AxisAlignedBoxT.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::scene::traverser {
class ITileTraverser;
}

namespace varmo::scene::terrain {

class ITerrain;
class ITileNode;

// The deepest maximum level a terrain may have: the quadtree systems keep a
// per-level table two levels past it and count the tiles of a side in 32-bit
// integers (2^30 at level 30).
inline constexpr int kDeepestTileLevel = 28;

// The tree of a terrain's tiles. An update refines the tree for the camera and
// dispatches the events of TileSystemEventType, during which the four node
// lists describe what changed.
class ITileSystem : public base::event::IEventDispatcher {
public:
    using IObject::toString;
    using NodePtr = std::shared_ptr<ITileNode>;
    using NodeList = std::vector<NodePtr>;
    using TraverserPtr = std::shared_ptr<traverser::ITileTraverser>;
    using Box = math::primitive::AxisAlignedBoxT<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;

    virtual void initialize() = 0;
    virtual void update(TraverserPtr const& traverser) = 0;
    virtual void traverse(TraverserPtr const& traverser) = 0;
    virtual void release() = 0;
    // An empty pointer when there is no such node.
    virtual NodePtr const& findNode(TileKey const& key) const = 0;
    virtual NodePtr const& findNodeOrParent(TileKey const& key) const = 0;
    virtual Box const& getNodeBound(TileKey const& key) = 0;
    virtual std::shared_ptr<TileUriFunc> getTileUriFunc(
        std::shared_ptr<TileUriFuncData> const& data) const = 0;
    virtual int getRow(int level, double y) const = 0;
    virtual int getColumn(int level, double x) const = 0;
    virtual std::string toString(TileKey const& key) const = 0;
    virtual TileInfoPerLevel const& getTileInfoPerLevel(int level) const = 0;
    virtual Vector3 getTileCenter(TileKey const& key) const = 0;
    virtual void calculateHeightPerLevel() = 0;
    virtual int getCurrentLevel() const = 0;
    virtual int getLevelAtHeight(double const& height) const = 0;
    virtual void addCreatedNode(NodePtr const& node) = 0;
    virtual void addRemovedNode(NodePtr const& node) = 0;
    virtual void addCameraInNode(NodePtr const& node) = 0;
    virtual void addCameraOutNode(NodePtr const& node) = 0;
    virtual NodeList const& getCreatedNode() const = 0;
    virtual NodeList const& getRemovedNode() const = 0;
    virtual NodeList const& getCameraInNode() const = 0;
    virtual NodeList const& getCameraOutNode() const = 0;
    virtual ITerrain const* getTerrain() const = 0;
    virtual void calculateViewSizePerLevel() = 0;
};

}  // namespace varmo::scene::terrain
