/*
 * Lets a tile's labels travel through code that expects a mesh. The mesh half answers with shared
 * empty lists, null buffers and zero counts, while the label half passes the stored labels on to
 * the relay. The two halves meet in the owner set by setShape, which supplies the transform, and
 * in nothing else. The labels are fixed at construction and survive reset().
 */
#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::scene::mesh {

// The always-empty answers of every label container mesh.
extern IMesh::ChunkList const _chunks;
extern IMesh::RenderableList const _renderables;
// The three pointers below are null, so a caller has to test what getVertices, getIndices and
// getPhysicsModel return before using it.
extern std::shared_ptr<graphics::buffer::IVertexBuffer> const _vertices;
extern std::shared_ptr<graphics::buffer::IIndexBuffer> const _indices;
extern std::shared_ptr<physics::IPhysicsModel> const _physicsModel;

// An inert mesh that carries a tile's labels for the label engine. It draws
// nothing, is never in the frustum and ignores everything it is given; only
// its name and owner are kept.
class LabelContainerMesh : public base::object::ObjectBase<IMesh>, public scene::label::ILabelsContainer {
public:
    explicit LabelContainerMesh(std::shared_ptr<scene::label::Labels> labels);

    void extractRenderable(traverser::IShapeCollector*) override {}
    // Nothing needs refreshing here: getModelTransform asks the owner on each call and keeps no
    // copy.
    void updateTransform() override {}
    bool isInFrustum(math::primitive::FrustumT<double, double> const&) const override { return false; }
    void setChunks(ChunkList const&) override {}
    ChunkList const& getChunks() const override { return _chunks; }
    void setRenderables(RenderableList const&) override {}
    RenderableList const& getRenderables() const override { return _renderables; }
    void setRenderableMaxCount(int) override {}
    void setChunkMaxCount(int) override {}
    // Both counts agree with the empty lists above, so a loop by count and a loop over the list
    // alike do nothing.
    int getRenderableCount() const override { return 0; }
    int getChunkCount() const override { return 0; }
    void addChunk(std::shared_ptr<physics::chunk::IChunk> const&) override {}
    void addRenderable(std::shared_ptr<graphics::renderable::IRenderable> const&) override {}
    std::shared_ptr<graphics::buffer::IVertexBuffer> const& getVertices(
        graphics::buffer::VertexSemantic) const override {
        return _vertices;
    }
    void setVertices(std::shared_ptr<graphics::buffer::IVertexBuffer> const&) override {}
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& getIndices() const override { return _indices; }
    void setIndices(std::shared_ptr<graphics::buffer::IIndexBuffer> const&) override {}
    void dropBuffers() override {}
    // The owner's transform; the identity without an owner.
    math::algebra::Matrix4T<double, double> const& getModelTransform() const override;
    node::shape::IShape const* getShape() const override { return _shape; }
    // Stores a plain pointer without taking ownership. The shape must outlive this mesh or be
    // replaced with null first, because getModelTransform reads through it.
    void setShape(node::shape::IShape const* shape) override { _shape = shape; }
    std::shared_ptr<physics::IPhysicsModel> const& getPhysicsModel() const override { return _physicsModel; }
    void setPhysicsModel(std::shared_ptr<physics::IPhysicsModel> const&) override {}
    // Forgets the name only.
    void reset() override { _name.clear(); }
    std::string const& getName() const override { return _name; }
    void setName(std::string const& name) override { _name = name; }

    std::shared_ptr<scene::label::Labels> const& getLabels() const override { return _labels; }
    // The table belongs to the caller and is passed to the relay as it is; no policy is kept in
    // the mesh.
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policies) override;
    void extractExitLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policies) override;
    void updateTerrainHeight(terrain::TileKey const& key) override;

private:
    std::shared_ptr<scene::label::Labels> _labels;
    // Null until setShape is called, and left alone by reset().
    node::shape::IShape const* _shape = nullptr;
    std::string _name;
};

}  // namespace varmo::scene::mesh
