#pragma once

#include <memory>
#include <string>

#include "varmo/physics/bound/BoundingVolumeBase.h"

namespace varmo::physics::bound {

// The empty volume: never in the frustum, contains nothing, hit by no ray;
// its corners and centre read as the origin.
class SmallestBounds : public BoundingVolumeBase {
public:
    std::string toString() const override { return {}; }
    // The shared instance, not a copy.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override { return GetSmallestBound(); }
    std::shared_ptr<IBoundingVolume> clone() const override { return GetSmallestBound(); }

    bool isInFrustum(math::primitive::FrustumT<double, double> const&) const override { return false; }
    bool containPoint(Vector3 const&) const override { return false; }
    bool intersectsRay(intersection::IntersectionResult*, math::intersection::RayT<double, double> const&,
                       double, double) const override {
        return false;
    }
    Vector3 const& getMax() const override { return Vector3::Zero(); }
    Vector3 const& getMin() const override { return Vector3::Zero(); }
    Vector3 const& getCenter() const override { return Vector3::Zero(); }

    // The process-wide instance.
    static std::shared_ptr<IBoundingVolume> const& GetSmallestBound();
};

}  // namespace varmo::physics::bound
