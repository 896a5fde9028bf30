#pragma once

#include <cstdint>

namespace varmo::physics {

// The kind of physics model PhysicsFactory makes: 0 the triangles model,
// 1 the pixel model; no other kind is implemented.
using PhysicsModelType = std::uint32_t;

}  // namespace varmo::physics
