#pragma once

#include <memory>

#include "varmo/physics/PhysicsModelBase.h"

namespace varmo::physics {

// The model of screen-space items (sprites, billboards, GUI in the map):
// their hierarchy already works on the screen ray, so the ray goes to it
// unchanged.
class PixelPhysicsModel : public PhysicsModelBase {
public:
    explicit PixelPhysicsModel(std::shared_ptr<bound::IBoundingVolume> bound);

    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override;
    bool intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) override;
};

}  // namespace varmo::physics
