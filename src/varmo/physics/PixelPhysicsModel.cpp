/*
 * Answers frustum tests from the bound and ray picks from the root hierarchy, with no bound test
 * before the pick.
 */
#include "varmo/physics/PixelPhysicsModel.h"

#include <utility>

#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"

namespace varmo::physics {

PixelPhysicsModel::PixelPhysicsModel(std::shared_ptr<bound::IBoundingVolume> bound)
    : PhysicsModelBase(std::move(bound)) {}

bool PixelPhysicsModel::isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const {
    // A model without a bound counts as outside the frustum, just as one without a root is never
    // hit.
    return _bound && _bound->isInFrustum(frustum);
}

bool PixelPhysicsModel::intersectRay(pick::Collision* collision,
                                     math::intersection::RayT<double, double> const& ray) {
    return _root && _root->intersectRay(collision, ray);
}

}  // namespace varmo::physics
