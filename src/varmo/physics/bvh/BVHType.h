#pragma once

#include <cstdint>

namespace varmo::physics::bvh {

// The kind of hierarchy PhysicsFactory makes: 0 the default (triangles of a
// mesh), 2 the billboard sprite one, 3 the sprite one, 4 the billboard POI
// one (made as a sprite hierarchy); 1 and everything above 4 are not
// implemented.
using BVHType = std::uint32_t;

}  // namespace varmo::physics::bvh
