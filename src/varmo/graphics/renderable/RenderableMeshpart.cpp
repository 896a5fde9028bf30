/*
 * Forwards buffer and transform requests to the mesh on each call and keeps no copies, so the mesh
 * must outlive its use here.
 */
#include "varmo/graphics/renderable/RenderableMeshpart.h"

#include "varmo/graphics/material/Material.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::graphics::renderable {

RenderableMeshpart::RenderableMeshpart() {
    setMaterial(std::make_shared<material::Material>());
}

void RenderableMeshpart::setMesh(scene::mesh::IMesh const* mesh) {
    _mesh = mesh;
    // The count comes from the stored index length and type, not from the mesh.
    _updatePolygonCount();
}

std::shared_ptr<buffer::IVertexBuffer> const& RenderableMeshpart::getVertexBuffer(
    buffer::VertexSemantic semantic) const {
    return _mesh->getVertices(semantic);
}

std::shared_ptr<buffer::IIndexBuffer> const& RenderableMeshpart::getIndexBuffer() const {
    return _mesh->getIndices();
}

IRenderable::Matrix4d const& RenderableMeshpart::getModelTransform() const {
    return _mesh->getModelTransform();
}

}  // namespace varmo::graphics::renderable
