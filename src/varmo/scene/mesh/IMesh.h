#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/primitive/FrustumT.h"
#include "varmo/physics/ICollisionMesh.h"

namespace varmo::graphics::buffer {
class IIndexBuffer;
class IVertexBuffer;
}  // namespace varmo::graphics::buffer
namespace varmo::graphics::renderable {
class IRenderable;
}
namespace varmo::physics {
class IPhysicsModel;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::scene::mesh {

// One drawable and pickable part of a shape: GPU buffers, the renderables
// that draw ranges of them, the collision chunks, and the physics model whose
// bound decides visibility. Its owner, for the physics model, is the shape
// that owns it.
class IMesh : public base::object::IObject, public physics::ICollisionMesh {
public:
    // Hands every renderable to the collector.
    virtual void extractRenderable(traverser::IShapeCollector* collector) = 0;
    // Refreshes the physics bound after the owner moved.
    virtual void updateTransform() = 0;
    virtual bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const = 0;
    virtual void setChunks(ChunkList const& chunks) = 0;
    virtual void setRenderables(RenderableList const& renderables) = 0;
    virtual void setRenderableMaxCount(int count) = 0;
    virtual void setChunkMaxCount(int count) = 0;
    // The leading renderables that users of the mesh treat as in use.
    virtual int getRenderableCount() const = 0;
    virtual void addChunk(std::shared_ptr<physics::chunk::IChunk> const& chunk) = 0;
    virtual void addRenderable(std::shared_ptr<graphics::renderable::IRenderable> const& renderable) = 0;
    // The buffer registered under the semantic; one interleaved buffer is
    // registered under every semantic of its layout.
    virtual std::shared_ptr<graphics::buffer::IVertexBuffer> const& getVertices(
        graphics::buffer::VertexSemantic semantic) const = 0;
    virtual void setVertices(std::shared_ptr<graphics::buffer::IVertexBuffer> const& buffer) = 0;
    virtual std::shared_ptr<graphics::buffer::IIndexBuffer> const& getIndices() const = 0;
    virtual void setIndices(std::shared_ptr<graphics::buffer::IIndexBuffer> const& buffer) = 0;
    // Lets the vertex and index buffers go; renderables, chunks and the
    // physics model stay. Drawn again only once buffers are set again.
    virtual void dropBuffers() = 0;
    // The model transform of the shape that owns the mesh.
    virtual math::algebra::Matrix4T<double, double> const& getModelTransform() const = 0;
    virtual node::shape::IShape const* getShape() const = 0;
    virtual void setShape(node::shape::IShape const* shape) = 0;
    bool hasOwner() const final { return getShape() != nullptr; }
    Vector3 const& getOwnerPosition() const final;
    Quaternion const& getOwnerOrientation() const final;
    Vector3 const& getOwnerScale() const final;
    int getOwnerZOrder() const final;
    virtual std::shared_ptr<physics::IPhysicsModel> const& getPhysicsModel() const = 0;
    virtual void setPhysicsModel(std::shared_ptr<physics::IPhysicsModel> const& model) = 0;
    // Empties the mesh for reuse.
    virtual void reset() = 0;
    virtual std::string const& getName() const = 0;
    virtual void setName(std::string const& name) = 0;
};

}  // namespace varmo::scene::mesh
