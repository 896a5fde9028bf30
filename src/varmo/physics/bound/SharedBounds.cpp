#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/physics/bound/SmallestBounds.h"

namespace varmo::physics::bound {

// Made on first use, so a static initialiser elsewhere that asks for them
// finds them ready; the namespace-scope references below make them at load
// time in any case.
std::shared_ptr<IBoundingVolume> const& LargestBounds::GetLargestBound() {
    static std::shared_ptr<IBoundingVolume> const& instance =
        *new std::shared_ptr<IBoundingVolume>(std::make_shared<LargestBounds>());
    return instance;
}

std::shared_ptr<IBoundingVolume> const& SmallestBounds::GetSmallestBound() {
    static std::shared_ptr<IBoundingVolume> const& instance =
        *new std::shared_ptr<IBoundingVolume>(std::make_shared<SmallestBounds>());
    return instance;
}

namespace {
[[maybe_unused]] std::shared_ptr<IBoundingVolume> const& kLargestAtLoad = LargestBounds::GetLargestBound();
[[maybe_unused]] std::shared_ptr<IBoundingVolume> const& kSmallestAtLoad = SmallestBounds::GetSmallestBound();
}  // namespace

}  // namespace varmo::physics::bound
