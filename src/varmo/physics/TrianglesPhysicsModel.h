#pragma once

#include <memory>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/physics/PhysicsModelBase.h"
#include "varmo/physics/intersection/IntersectionResult.h"

namespace varmo::physics {

// The model of ordinary 3-D meshes: the world ray is tested against the
// model's bound, then carried into the mesh's local space for the root
// hierarchy, and the hit is carried back with its distance in world units.
class TrianglesPhysicsModel : public PhysicsModelBase {
public:
    explicit TrianglesPhysicsModel(std::shared_ptr<bound::IBoundingVolume> bound);

    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override;
    // Starts the collision's distance at ClippingFar, so only the nearest
    // triangle of this model is kept.
    bool intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) override;

protected:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    // Per-query scratch, kept to spare the picking loop its set-up.
    intersection::IntersectionResult _intersectionResult;
    Vector3 _position;
    Quaternion _rotation;
    Quaternion _inverseRotation;
    Vector3 _scale;
    math::intersection::RayT<double, double> _localRay;
};

}  // namespace varmo::physics
