#pragma once

#include <memory>

#include "varmo/physics/bound/BoundType.h"

namespace varmo::physics::bound {
class IBoundingVolume;
}

namespace varmo::physics::factory {

class BoundFactory {
public:
    // 0 and 4: the factory's unbounded volume; 1: the factory's empty
    // volume; any other type: a new empty axis-aligned box. The factory's
    // two shared volumes are instances of their own, not the ones the
    // volume classes hand out.
    static std::shared_ptr<bound::IBoundingVolume> CreateBoundingVolume(bound::BoundType type);
};

}  // namespace varmo::physics::factory
