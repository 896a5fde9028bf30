#pragma once

#include "varmo/graphics/renderable/RenderableBase.h"

namespace varmo::graphics::renderable {

// Draws one part of a scene mesh, which owns its renderables. The mesh must be
// set before the renderable is drawn or asked for buffers.
class RenderableMeshpart : public RenderableBase {
public:
    // Starts with a material of its own.
    RenderableMeshpart();

    // Stores the mesh, then recounts the polygons as setIndexLength does.
    void setMesh(scene::mesh::IMesh const* mesh) override;
    scene::mesh::IMesh const* getMesh() const override { return _mesh; }
    std::shared_ptr<buffer::IVertexBuffer> const& getVertexBuffer(
        buffer::VertexSemantic semantic) const override;
    std::shared_ptr<buffer::IIndexBuffer> const& getIndexBuffer() const override;
    Matrix4d const& getModelTransform() const override;

private:
    scene::mesh::IMesh const* _mesh = nullptr;
};

}  // namespace varmo::graphics::renderable
