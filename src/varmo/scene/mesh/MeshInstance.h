#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::scene::mesh {

// A mesh another shape owns, as one more owner shows it: the source's
// buffers, chunks and physics model (it is culled and picked where the
// source stands). While its owner shows what the source's owner does, it
// draws the source's own renderables and costs next to nothing. Before an
// animation moves, scales or fades the owner, own() gives it renderables of
// its own over the source's (RenderableInstance: drawn at its owner's
// transform, with colours of their own for a fade), which leave the source
// and its other instances as they are; share()
// gives them up once the owner shows the source again. What it is given is
// ignored: the source's parts stay the source's.
class MeshInstance : public base::object::ObjectBase<IMesh> {
public:
    // Null without a source.
    static std::shared_ptr<MeshInstance> Make(std::shared_ptr<IMesh> const& source);

    explicit MeshInstance(std::shared_ptr<IMesh> source);

    // Renderables of its own; with `colours`, materials of their own too.
    // Whoever writes the renderables' state calls this first: until then
    // the renderables listed are the source's.
    void own(bool colours);
    // Draws the source's renderables again.
    void share();
    bool owns() const { return _owning; }
    // Whether its own materials hold the colours of the source's.
    bool coloursAsSource() const;

    void extractRenderable(traverser::IShapeCollector* collector) override;
    void updateTransform() override {}
    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override {
        return _source->isInFrustum(frustum);
    }
    void setChunks(ChunkList const&) override {}
    ChunkList const& getChunks() const override { return _source->getChunks(); }
    void setRenderables(RenderableList const&) override {}
    RenderableList const& getRenderables() const override {
        return _owning ? _renderables : _source->getRenderables();
    }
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
    void reset() override { share(); }
    std::string const& getName() const override { return _name; }
    void setName(std::string const& name) override { _name = name; }

    std::shared_ptr<IMesh> const& getSource() const { return _source; }

private:
    std::shared_ptr<IMesh> _source;
    node::shape::IShape const* _shape = nullptr;
    RenderableList _renderables;
    std::string _name;
    bool _owning = false;
    bool _ownColours = false;
};

}  // namespace varmo::scene::mesh
