#pragma once

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/math/intersection/RayT.h"

namespace varmo::physics {
class ICollisionMesh;
}
namespace varmo::physics::pick {
struct Collision;
}

namespace varmo::physics::bvh::detail {

// The test the sprite hierarchies share. Every chunk of the mesh is a sprite:
// its first vertex plus the owner's position is the anchor, its second vertex
// the extent around the anchor in pixels (min x, min y, max x, max y). A
// sprite whose screen rectangle holds the ray's screen point strictly writes
// the collision; every chunk is tested, so the last one holding the point
// stays. `work` is the caller's scratch rectangle. Throws std::out_of_range
// for a chunk with fewer than two vertices.
bool IntersectSprites(ICollisionMesh const& mesh, pick::Collision* collision,
                      math::intersection::RayT<double, double> const& ray,
                      base::toolkit::RectangleT<int>& work);

}  // namespace varmo::physics::bvh::detail
