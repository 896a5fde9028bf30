#pragma once

#include <cstdint>

namespace varmo::physics::bound {

// The kind of bounding volume BoundFactory makes: 0 the shared unbounded
// volume, 1 the shared empty volume, 2 and 3 a new axis-aligned box, 4 the
// sphere kind (answered with the unbounded volume), anything else a new box.
using BoundType = std::uint32_t;

}  // namespace varmo::physics::bound
