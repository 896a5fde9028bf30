/*
 * Defines the shared empty answers of the label mesh and forwards its label work to LabelsRelay,
 * handing over the mesh's own labels on each call. The labels go through the relay's group check
 * once, at construction, before an extraction or a terrain update can run. Only the transform
 * comes from elsewhere, from the owning shape.
 */
#include "varmo/scene/mesh/LabelContainerMesh.h"

#include "varmo/physics/IPhysicsModel.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/node/shape/LabelsRelay.h"

namespace varmo::scene::mesh {

// These get external linkage from the extern declarations in the header; a const at namespace
// scope would otherwise be private to this file.
IMesh::ChunkList const _chunks;
IMesh::RenderableList const _renderables;
std::shared_ptr<graphics::buffer::IVertexBuffer> const _vertices;
std::shared_ptr<graphics::buffer::IIndexBuffer> const _indices;
std::shared_ptr<physics::IPhysicsModel> const _physicsModel;

using node::shape::LabelsRelay;

LabelContainerMesh::LabelContainerMesh(std::shared_ptr<scene::label::Labels> labels)
    : _labels(std::move(labels)) {
    LabelsRelay::CheckGroups(_labels.get());
}

math::algebra::Matrix4T<double, double> const& LabelContainerMesh::getModelTransform() const {
    if (_shape == nullptr) {
        return math::algebra::Matrix4T<double, double>::Identity();
    }
    return _shape->getAbsoluteModelTransform();
}

void LabelContainerMesh::extractVisibleLables(LabelsRelay::PolicyTable* policies) {
    LabelsRelay::ExtractVisible(_labels.get(), policies);
}

void LabelContainerMesh::extractExitLables(LabelsRelay::PolicyTable* policies) {
    LabelsRelay::ExtractExit(_labels.get(), policies);
}

void LabelContainerMesh::updateTerrainHeight(terrain::TileKey const& key) {
    LabelsRelay::UpdateTerrainHeight(_labels.get(), key);
}

}  // namespace varmo::scene::mesh
