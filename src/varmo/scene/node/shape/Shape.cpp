/*
 * Lets a collector pick from a shape's meshes and keeps those meshes in step with the shape's
 * transform. A hidden shape returns before the collector sees any mesh.
 */
#include "varmo/scene/node/shape/Shape.h"

#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::node::shape {

bool Shape::extractScene(traverser::IShapeCollector* collector) {
    if (!_visible) {
        return false;
    }
    bool entered = false;
    for (auto const& mesh : _meshes) {
        if (collector->enterMesh(mesh)) {
            mesh->extractRenderable(collector);
            entered = true;
        }
    }
    return entered;
}

void Shape::updateTransform() {
    // Comes before the mesh updates and the event, so that both find the new transform.
    Matrix4::BuildTransform(&_modelTransform, _position, _orientation, _scale);
    for (auto const& mesh : _meshes) {
        mesh->updateTransform();
    }
    dispatch(_transformUpdatedEvent);
}

void Shape::addMesh(std::shared_ptr<mesh::IMesh> const& mesh) {
    if (!mesh) {
        return;
    }
    _meshes.push_back(mesh);
    mesh->setShape(this);
}

}  // namespace varmo::scene::node::shape
