#pragma once

#include <array>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::physics::bound {
class IBoundingVolume;
}

namespace varmo::scene::mesh {

// The real mesh. A mesh without a physics model is never in the frustum and
// has no bound to refresh; a mesh without an owning shape sits at the
// identity transform.
class Mesh : public base::object::ObjectBase<IMesh> {
public:
    // Every renderable, whatever the renderable count says.
    void extractRenderable(traverser::IShapeCollector* collector) override;
    void updateTransform() override;
    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override;
    void setChunks(ChunkList const& chunks) override;
    ChunkList const& getChunks() const override { return _chunks; }
    void setRenderables(RenderableList const& renderables) override;
    RenderableList const& getRenderables() const override { return _renderables; }
    void setRenderableMaxCount(int count) override;
    void setChunkMaxCount(int count) override;
    int getRenderableCount() const override { return _renderableCount; }
    int getChunkCount() const override { return _chunkCount; }
    void addChunk(std::shared_ptr<physics::chunk::IChunk> const& chunk) override;
    void addRenderable(std::shared_ptr<graphics::renderable::IRenderable> const& renderable) override;
    std::shared_ptr<graphics::buffer::IVertexBuffer> const& getVertices(
        graphics::buffer::VertexSemantic semantic) const override;
    // Files the buffer under every semantic of its layout, replacing what was
    // filed there; other semantics keep their buffers.
    void setVertices(std::shared_ptr<graphics::buffer::IVertexBuffer> const& buffer) override;
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& getIndices() const override { return _indices; }
    void setIndices(std::shared_ptr<graphics::buffer::IIndexBuffer> const& buffer) override {
        _indices = buffer;
    }
    void dropBuffers() override {
        _vertices.fill(nullptr);
        _indices.reset();
    }
    math::algebra::Matrix4T<double, double> const& getModelTransform() const override;
    node::shape::IShape const* getShape() const override { return _shape; }
    void setShape(node::shape::IShape const* shape) override { _shape = shape; }
    std::shared_ptr<physics::IPhysicsModel> const& getPhysicsModel() const override { return _physicsModel; }
    // Stores the model and makes this mesh its mesh.
    void setPhysicsModel(std::shared_ptr<physics::IPhysicsModel> const& model) override;
    // Drops model, buffers, renderables and chunks; keeps the name, the owner
    // and both counts.
    void reset() override;
    std::string const& getName() const override { return _name; }
    void setName(std::string const& name) override { _name = name; }

private:
    node::shape::IShape const* _shape = nullptr;
    std::shared_ptr<physics::IPhysicsModel> _physicsModel;
    // The model's bound, fetched once when the model is set: a physics model
    // keeps one bound for its life and refreshes it in place, and the
    // frustum test runs for every mesh in every frame.
    std::shared_ptr<physics::bound::IBoundingVolume> _bound;
    ChunkList _chunks;
    RenderableList _renderables;
    std::shared_ptr<graphics::buffer::IIndexBuffer> _indices;
    // By semantic, NoSemantic's slot last: every draw asks for each of its
    // program's inputs, so the look-up stays inside the mesh.
    std::array<std::shared_ptr<graphics::buffer::IVertexBuffer>, graphics::buffer::kVertexSemanticCount + 1>
        _vertices;
    std::string _name;
    int _chunkCount = 0;
    int _renderableCount = 0;
};

}  // namespace varmo::scene::mesh
