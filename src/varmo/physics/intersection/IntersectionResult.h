#pragma once

namespace varmo::physics::intersection {

// What a bound's ray test writes.
struct IntersectionResult {
    // Along the ray, in multiples of its direction.
    double distance = 0.0;
};

}  // namespace varmo::physics::intersection
