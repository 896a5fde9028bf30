#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "varmo/scene/node/NodeBase.h"
#include "varmo/scene/terrain/ITileNode.h"

namespace varmo::scene::terrain {

// What every tile node shares: its key, its place in the grid, its bounding
// volume and tile rectangle, and the leaf and in-view flags. The node position
// is the tile centre and the node scale the tile size.
class TileNodeBase : public node::NodeBase<ITileNode> {
public:
    using BoundPtr = std::shared_ptr<physics::bound::IBoundingVolume>;

    explicit TileNodeBase(BoundPtr bound) : _bound(std::move(bound)) {}

    // "l<level>r<row>c<column>".
    std::string toString() const override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override { return nullptr; }

    void initialize(Vector3 const& position, Vector3 const& size, int level, int row, int column,
                    int quadrant) override;
    TileKey const& getKey() const override { return _key; }
    void setKey(TileKey const& key) override { _key = key; }
    void updateHeight(double) override {}
    bool isInFrustum() const override { return _inFrustum; }
    bool isFamily(TileBound const& other) const override;
    void release() override {}
    bool isLeaf() const override { return _leaf; }
    BoundPtr const& getBound() const override { return _bound; }
    int getLevel() const override { return _level; }
    int getRow() const override { return _row; }
    int getColumn() const override { return _column; }
    TileBound const& getTileBound() const override { return _tileBound; }
    int getQuadrant() const { return _quadrant; }

protected:
    int _level = 0;
    int _row = 0;
    int _column = 0;
    TileKey _key{0, 0, 0};
    int _quadrant = 0;
    BoundPtr _bound;
    TileBound _tileBound;
    bool _leaf = false;
    bool _inFrustum = false;
};

// The lookups of a node with four child slots (empty slots are skipped).
template <class Children>
std::shared_ptr<ITileNode> FindChildContaining(Children const& children, node::Vector3 const& point) {
    for (auto const& child : children) {
        if (child && child->isInNode(point)) {
            return child;
        }
    }
    return nullptr;
}
template <class Children>
void FindChildrenContaining(Children const& children, ITileNode::NodeList& out, node::Vector3 const& point) {
    for (auto const& child : children) {
        if (child && child->isInNode(point)) {
            out.push_back(child);
        }
    }
}
// Empty for an index outside the slots.
template <class Children>
std::shared_ptr<ITileNode> ChildAt(Children const& children, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= children.size()) {
        return nullptr;
    }
    return children[static_cast<std::size_t>(index)];
}

// A stand-alone tile around a bounding volume, with no tree behind it.
class DefaultTileNode : public TileNodeBase {
public:
    explicit DefaultTileNode(BoundPtr bound) : TileNodeBase(std::move(bound)) { _leaf = true; }

    void update(TraverserPtr) override {}
    void acceptTraverser(TraverserPtr const&) override {}
    bool isInNode(Vector3 const& point) const override;
    std::shared_ptr<ITileNode> findChild(Vector3 const&) const override { return nullptr; }
    void findChildren(NodeList&, Vector3 const&) const override {}
    int getChildrenCount() const override { return 0; }
    std::shared_ptr<ITileNode> getChildren(int) const override { return nullptr; }
    std::shared_ptr<ITileNode> getParent() const override { return nullptr; }
};

}  // namespace varmo::scene::terrain
