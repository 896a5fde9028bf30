#pragma once

#include <memory>
#include <vector>

#include "varmo/scene/node/INode.h"

namespace varmo::scene::mesh {
class IMesh;
}
namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::scene::node::shape {

// What a layer holds per tile or per object: a node with meshes, a z-order
// and the visible and collisionable flags.
class IShape : public INode {
public:
    using MeshList = std::vector<std::shared_ptr<mesh::IMesh>>;

    // Lets the collector test each mesh and collects the renderables of those
    // that enter; true when at least one entered. The shape does not add
    // itself to the collector: the caller does on a true result.
    virtual bool extractScene(traverser::IShapeCollector* collector) = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
    virtual MeshList const& getMeshes() const = 0;
    virtual void addMesh(std::shared_ptr<mesh::IMesh> const& mesh) = 0;
    virtual bool getCollisionable() const = 0;
    virtual void setCollisionable(bool collisionable) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool getVisible() const = 0;
};

}  // namespace varmo::scene::node::shape
