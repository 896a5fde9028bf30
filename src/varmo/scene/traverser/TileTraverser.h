#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene::traverser {

// The plain traverser. It keeps its camera and the node sets of one update;
// the created nodes survive reset until a new list replaces them.
class TileTraverser : public base::object::ObjectBase<ITileTraverser> {
public:
    TileTraverser();

    // The node's bounding volume against the camera's frustum; false without
    // a camera.
    bool enterNode(NodePtr const& node) override;
    // The first node of a key stays in the key table.
    void addNode(NodePtr const& node) override;
    void addLeafNode(NodePtr const& node) override { _leafNodes.insert(node); }
    bool isVisibleNode(NodePtr const& node) const override { return _visibleNodes.count(node) != 0; }
    void reset() override;
    float getMaxHeight() const override { return 0.0f; }
    void setCamera(CameraPtr const& camera) override { _camera = camera; }
    CameraPtr const& getCamera() const override { return _camera; }
    NodeSet const& getVisibleNodes() const override { return _visibleNodes; }
    NodeKeyTable const& getVisibleNodeKeyTable() const override { return _visibleNodeKeyTable; }
    NodeSet const& getLeafNodes() const override { return _leafNodes; }
    void setCreatedNodes(NodeList const& nodes) override;
    NodeList const& getCreatedNodes() const override { return _createdNodes; }

protected:
    CameraPtr _camera;
    NodeSet _visibleNodes;
    NodeKeyTable _visibleNodeKeyTable;
    NodeSet _leafNodes;
    NodeList _createdNodes;
};

// Also keeps the highest leaf top of the update, in view or not, for
// terrains with heights.
class Tile3dTraverser : public TileTraverser {
public:
    void addLeafNode(NodePtr const& node) override;
    void reset() override {
        TileTraverser::reset();
        _maxHeight = 0.0f;
    }
    float getMaxHeight() const override { return _maxHeight; }

private:
    float _maxHeight = 0.0f;
};

}  // namespace varmo::scene::traverser
