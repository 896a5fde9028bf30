#pragma once

#include "varmo/graphics/renderable/RenderableBase.h"

namespace varmo::graphics::renderable {

// Owns its vertex buffer, index buffer and transform (the screen quads). The
// transform is shared with its creator, which moves the quad through it.
class RenderableCustomMesh : public RenderableBase {
public:
    // Draws the whole index buffer as triangles, with a material of its own.
    RenderableCustomMesh(std::shared_ptr<Matrix4d> modelTransform,
                         std::shared_ptr<buffer::IVertexBuffer> vertexBuffer,
                         std::shared_ptr<buffer::IIndexBuffer> indexBuffer);

    // Has no mesh: setMesh does nothing.
    void setMesh(scene::mesh::IMesh const*) override {}
    scene::mesh::IMesh const* getMesh() const override { return nullptr; }
    // The one vertex buffer, whatever the semantic.
    std::shared_ptr<buffer::IVertexBuffer> const& getVertexBuffer(buffer::VertexSemantic) const override {
        return _vertexBuffer;
    }
    std::shared_ptr<buffer::IIndexBuffer> const& getIndexBuffer() const override { return _indexBuffer; }
    Matrix4d const& getModelTransform() const override { return *_modelTransform; }

private:
    std::shared_ptr<buffer::IVertexBuffer> _vertexBuffer;
    std::shared_ptr<buffer::IIndexBuffer> _indexBuffer;
    std::shared_ptr<Matrix4d> _modelTransform;
};

}  // namespace varmo::graphics::renderable
