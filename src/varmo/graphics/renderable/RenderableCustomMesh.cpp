/*
 * Sets up a renderable that draws a whole index buffer, which must not be null because its count
 * is read during construction.
 */
#include "varmo/graphics/renderable/RenderableCustomMesh.h"

#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/material/Material.h"

namespace varmo::graphics::renderable {

RenderableCustomMesh::RenderableCustomMesh(std::shared_ptr<Matrix4d> modelTransform,
                                           std::shared_ptr<buffer::IVertexBuffer> vertexBuffer,
                                           std::shared_ptr<buffer::IIndexBuffer> indexBuffer)
    : _vertexBuffer(std::move(vertexBuffer)),
      _indexBuffer(std::move(indexBuffer)),
      _modelTransform(std::move(modelTransform)) {
    setIndexOffset(0);
    // Reads the member because the parameter was moved from. With the default Triangles type, 6
    // indices count as 2 polygons.
    setIndexLength(_indexBuffer->getCount());
    setMaterial(std::make_shared<material::Material>());
}

}  // namespace varmo::graphics::renderable
