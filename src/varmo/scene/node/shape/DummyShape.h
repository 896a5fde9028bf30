#pragma once

#include <memory>

#include "varmo/scene/node/DummyNodeBase.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::node::shape {

// An inert shape: never extracted, never moved, never holding meshes. Its
// z-order and flags are kept.
class DummyShape : public DummyNodeBase<IShape> {
public:
    bool extractScene(traverser::IShapeCollector*) override { return false; }
    void setZOrder(int zOrder) override { _zOrder = zOrder; }
    int getZOrder() const override { return _zOrder; }
    // The one empty list every dummy shape shares.
    MeshList const& getMeshes() const override { return _Meshes; }
    void addMesh(std::shared_ptr<mesh::IMesh> const&) override {}
    bool getCollisionable() const override { return _collisionable; }
    void setCollisionable(bool collisionable) override { _collisionable = collisionable; }
    void setVisible(bool visible) override { _visible = visible; }
    bool getVisible() const override { return _visible; }
    virtual void setMeshes(MeshList const&) {}

protected:
    static MeshList const _Meshes;

    int _zOrder = 0;
    bool _collisionable = true;
    bool _visible = true;
};

}  // namespace varmo::scene::node::shape
