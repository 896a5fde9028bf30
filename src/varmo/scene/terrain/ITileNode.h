#pragma once

#include <memory>
#include <vector>

#include "varmo/scene/node/INode.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::physics::bound {
class IBoundingVolume;
}
namespace varmo::scene::traverser {
class ITileTraverser;
}

namespace varmo::scene::terrain {

// A tile of a tile system: a node whose position is the tile centre and whose
// scale is the tile size.
class ITileNode : public node::INode {
public:
    using Vector3 = node::Vector3;
    using TraverserPtr = std::shared_ptr<traverser::ITileTraverser>;
    using NodeList = std::vector<std::shared_ptr<ITileNode>>;

    virtual void initialize(Vector3 const& position, Vector3 const& size, int level, int row, int column,
                            int quadrant) = 0;
    virtual TileKey const& getKey() const = 0;
    // Replaces the key only; level, row and column stay as initialised.
    virtual void setKey(TileKey const& key) = 0;
    virtual void update(TraverserPtr traverser) = 0;
    virtual void updateHeight(double height) = 0;
    virtual void acceptTraverser(TraverserPtr const& traverser) = 0;
    virtual bool isInNode(Vector3 const& point) const = 0;
    virtual bool isInFrustum() const = 0;
    virtual std::shared_ptr<ITileNode> findChild(Vector3 const& point) const = 0;
    virtual void findChildren(NodeList& out, Vector3 const& point) const = 0;
    // The two rectangles overlap with a positive area.
    virtual bool isFamily(TileBound const& other) const = 0;
    virtual void release() = 0;
    virtual bool isLeaf() const = 0;
    virtual std::shared_ptr<physics::bound::IBoundingVolume> const& getBound() const = 0;
    virtual int getChildrenCount() const = 0;
    virtual std::shared_ptr<ITileNode> getChildren(int index) const = 0;
    virtual std::shared_ptr<ITileNode> getParent() const = 0;
    virtual int getLevel() const = 0;
    virtual int getRow() const = 0;
    virtual int getColumn() const = 0;
    virtual TileBound const& getTileBound() const = 0;
};

}  // namespace varmo::scene::terrain
