/*
 * Answers a ray pick in two stages: a test of the world ray against the bound, then a search of
 * the root hierarchy with a local ray built from the owner's placement. The placement and the
 * local ray are members that every query reaching the second stage overwrites, so queries on one
 * model must not overlap.
 */
#include "varmo/physics/TrianglesPhysicsModel.h"

#include <utility>

#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"
#include "varmo/physics/ICollisionMesh.h"
#include "varmo/physics/pick/Collision.h"

namespace varmo::physics {

namespace {
using Intersection = math::intersection::IntersectionT<double, double>;
}  // namespace

TrianglesPhysicsModel::TrianglesPhysicsModel(std::shared_ptr<bound::IBoundingVolume> bound)
    : PhysicsModelBase(std::move(bound)), _scale(1.0, 1.0, 1.0) {}

bool TrianglesPhysicsModel::isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const {
    return _bound && _bound->isInFrustum(frustum);
}

bool TrianglesPhysicsModel::intersectRay(pick::Collision* collision,
                                         math::intersection::RayT<double, double> const& ray) {
    if (!_bound || !_bound->intersectsRay(&_intersectionResult, ray, 0.0, Intersection::ClippingFar)) {
        return false;
    }
    if (!_root) {
        return false;
    }
    // This replaces the caller's distance even if the root then misses, so the collision means
    // something only after a true return.
    collision->distance = Intersection::ClippingFar;

    // A mesh without an owner sits at the identity transform.
    _position = _mesh != nullptr ? _mesh->getOwnerPosition() : Vector3::Zero();
    _rotation = _mesh != nullptr ? _mesh->getOwnerOrientation() : Quaternion::Identity();
    _scale = _mesh != nullptr ? _mesh->getOwnerScale() : Vector3(1.0, 1.0, 1.0);
    _inverseRotation = _rotation.inverseCopy();

    _localRay.direction = (_inverseRotation * ray.direction) / _scale;
    _localRay.direction.normalize();
    // With position (10,0,0), scale 2 and no rotation, a ray origin of (14,0,0) becomes (2,0,0); a
    // local hit at (1,0,0) later returns as (12,0,0), at distance 2.
    _localRay.origin = (_inverseRotation * (ray.origin - _position)) / _scale;
    _localRay.updateRayProperties();
    _localRay.screenPoint = ray.screenPoint;

    if (!_root->intersectRay(collision, _localRay)) {
        return false;
    }
    collision->position = (_rotation * collision->position) * _scale + _position;
    // Measured anew because local lengths are divided by the scale and do not match world units.
    collision->distance = (ray.origin - collision->position).length();
    return true;
}

}  // namespace varmo::physics
