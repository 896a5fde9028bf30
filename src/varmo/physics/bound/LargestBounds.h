#pragma once

#include <memory>
#include <string>

#include "varmo/physics/bound/BoundingVolumeBase.h"

namespace varmo::physics::bound {

// The unbounded volume: always in the frustum, contains every point, hit by
// every ray, and unchanged by every operation.
class LargestBounds : public BoundingVolumeBase {
public:
    std::string toString() const override { return {}; }
    // The shared instance, not a copy.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override { return GetLargestBound(); }
    std::shared_ptr<IBoundingVolume> clone() const override { return GetLargestBound(); }

    // The process-wide instance.
    static std::shared_ptr<IBoundingVolume> const& GetLargestBound();
};

}  // namespace varmo::physics::bound
