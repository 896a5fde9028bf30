#pragma once

#include <memory>

#include "varmo/scene/node/NodeBase.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::node::shape {

// The real shape: its meshes are tested and collected in list order.
class Shape : public NodeBase<IShape> {
public:
    bool extractScene(traverser::IShapeCollector* collector) override;
    // Rebuilds the model transform, refreshes every mesh's physics bound and
    // then tells the listeners (event 0).
    void updateTransform() override;
    void setZOrder(int zOrder) override { _zOrder = zOrder; }
    int getZOrder() const override { return _zOrder; }
    MeshList const& getMeshes() const override { return _meshes; }
    // Appends the mesh and makes this shape its owner; an empty pointer is
    // not a mesh and is ignored.
    void addMesh(std::shared_ptr<mesh::IMesh> const& mesh) override;
    bool getCollisionable() const override { return _collisionable; }
    void setCollisionable(bool collisionable) override { _collisionable = collisionable; }
    void setVisible(bool visible) override { _visible = visible; }
    bool getVisible() const override { return _visible; }

private:
    MeshList _meshes;
    int _zOrder = 0;
    bool _collisionable = true;
    bool _visible = true;
};

}  // namespace varmo::scene::node::shape
