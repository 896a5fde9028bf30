/*
 * Turns a bound type into a bounding volume, either one of two instances made once or a new box.
 * Callers given a shared instance all hold the same object.
 */
#include "varmo/physics/factory/BoundFactory.h"

#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/physics/bound/SmallestBounds.h"

namespace varmo::physics::factory {

namespace {

std::shared_ptr<bound::IBoundingVolume> const& largest() {
    // Allocated and never freed, so the volume outlasts static destruction.
    static std::shared_ptr<bound::IBoundingVolume> const& instance =
        *new std::shared_ptr<bound::IBoundingVolume>(std::make_shared<bound::LargestBounds>());
    return instance;
}

std::shared_ptr<bound::IBoundingVolume> const& smallest() {
    static std::shared_ptr<bound::IBoundingVolume> const& instance =
        *new std::shared_ptr<bound::IBoundingVolume>(std::make_shared<bound::SmallestBounds>());
    return instance;
}

// Builds both volumes during static initialisation. An earlier request from another static
// initialiser still works, because the function-local static is made on first call.
[[maybe_unused]] std::shared_ptr<bound::IBoundingVolume> const& kLargestAtLoad = largest();
[[maybe_unused]] std::shared_ptr<bound::IBoundingVolume> const& kSmallestAtLoad = smallest();

}  // namespace

std::shared_ptr<bound::IBoundingVolume> BoundFactory::CreateBoundingVolume(bound::BoundType type) {
    switch (type) {
        case 0:
            return largest();
        case 1:
            return smallest();
        // The sphere kind is answered with the unbounded volume: its callers
        // (the panorama terrain) then set extremes, which that volume ignores.
        case 4:
            return largest();
        default:
            // New on each call, so one caller's changes to its box do not reach another's. Unknown
            // types land here too and raise no error.
            return std::make_shared<bound::AxisAlignedBoundingBox>();
    }
}

}  // namespace varmo::physics::factory
