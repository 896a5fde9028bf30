/*
 * Keeps a model's mesh and root hierarchy connected and derives the model's bound from the root's,
 * leaving the bound as it was while there is no root or the root has none.
 */
#include "varmo/physics/PhysicsModelBase.h"

#include <utility>

#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"
#include "varmo/physics/ICollisionMesh.h"

namespace varmo::physics {

PhysicsModelBase::PhysicsModelBase(std::shared_ptr<bound::IBoundingVolume> bound) : _bound(std::move(bound)) {}

void PhysicsModelBase::setMesh(ICollisionMesh const* mesh) {
    _mesh = mesh;
    // A root set after this call gets neither the mesh nor a build from it, so setRoot has to come
    // first.
    if (_root) {
        _root->setMesh(mesh);
        _root->build();
    }
}

void PhysicsModelBase::updateModelBound() {
    if (!_root || !_bound) {
        return;
    }
    auto const rootBound = _root->getBound();
    if (!rootBound) {
        return;
    }
    using Vector3 = bound::IBoundingVolume::Vector3;
    Vector3 scale(1.0, 1.0, 1.0);
    Vector3 position = Vector3::Zero();
    if (_mesh != nullptr) {
        scale = _mesh->getOwnerScale();
        position = _mesh->getOwnerPosition();
    }
    // On one axis, root extremes -1 and 2 with scale 3 and position 10 give 7 and 16.
    _bound->fromExtremes(rootBound->getMin() * scale + position, rootBound->getMax() * scale + position);
}

}  // namespace varmo::physics
