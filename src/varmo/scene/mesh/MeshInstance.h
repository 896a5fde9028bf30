#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::scene::mesh {

// A mesh another shape owns, as one more owner shows it: the source's
// buffers, chunks and physics model (it is culled and picked where the
// source stands), with renderables and materials of its own, drawn at its
// own owner's transform. Whatever moves, scales or fades the instance leaves
// the source and its other instances as they are. What it is given is
// ignored: the source's parts stay the source's.
class MeshInstance : public base::object::ObjectBase<IMesh> {
public:
    // Null when a renderable of the source cannot be copied.
    static std::shared_ptr<MeshInstance> Make(std::shared_ptr<IMesh> const& source);

    explicit MeshInstance(std::shared_ptr<IMesh> source);

    void extractRenderable(traverser::IShapeCollector* collector) override;
    void updateTransform() override {}
    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override {
        return _source->isInFrustum(frustum);
    }
    void setChunks(ChunkList const&) override {}
    ChunkList const& getChunks() const override { return _source->getChunks(); }
    void setRenderables(RenderableList const&) override {}
    RenderableList const& getRenderables() const override { return _renderables; }
    void setRenderableMaxCount(int) override {}
    void setChunkMaxCount(int) override {}
    int getRenderableCount() const override { return _source->getRenderableCount(); }
    int getChunkCount() const override { return _source->getChunkCount(); }
    void addChunk(std::shared_ptr<physics::chunk::IChunk> const&) override {}
    void addRenderable(std::shared_ptr<graphics::renderable::IRenderable> const&) override {}
    std::shared_ptr<graphics::buffer::IVertexBuffer> const& getVertices(
        graphics::buffer::VertexSemantic semantic) const override {
        return _source->getVertices(semantic);
    }
    void setVertices(std::shared_ptr<graphics::buffer::IVertexBuffer> const&) override {}
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& getIndices() const override {
        return _source->getIndices();
    }
    void setIndices(std::shared_ptr<graphics::buffer::IIndexBuffer> const&) override {}
    void dropBuffers() override {}
    // The owner's transform; the identity without an owner.
    math::algebra::Matrix4T<double, double> const& getModelTransform() const override;
    node::shape::IShape const* getShape() const override { return _shape; }
    void setShape(node::shape::IShape const* shape) override { _shape = shape; }
    std::shared_ptr<physics::IPhysicsModel> const& getPhysicsModel() const override {
        return _source->getPhysicsModel();
    }
    void setPhysicsModel(std::shared_ptr<physics::IPhysicsModel> const&) override {}
    // Drops its own renderables.
    void reset() override { _renderables.clear(); }
    std::string const& getName() const override { return _name; }
    void setName(std::string const& name) override { _name = name; }

    std::shared_ptr<IMesh> const& getSource() const { return _source; }

private:
    std::shared_ptr<IMesh> _source;
    node::shape::IShape const* _shape = nullptr;
    RenderableList _renderables;
    std::string _name;
};

}  // namespace varmo::scene::mesh
