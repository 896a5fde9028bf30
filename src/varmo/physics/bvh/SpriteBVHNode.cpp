/*
 * Hands picking to the rectangle test the sprite hierarchies share, which reads the mesh's chunks
 * at the time of the call and so does not depend on build.
 */
#include "varmo/physics/bvh/SpriteBVHNode.h"

#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/physics/bvh/SpriteRectangles.h"
#include "varmo/physics/ICollisionMesh.h"

namespace varmo::physics::bvh {

SpriteBVHNode::SpriteBVHNode(view::IRenderView const* view)
    : BoundingVolumeHierachyBase(bound::LargestBounds::GetLargestBound()), _view(view) {}

void SpriteBVHNode::build() {
    // A snapshot: chunks added later are counted at the next build.
    _chunkCount = _mesh != nullptr ? static_cast<std::int32_t>(_mesh->getChunks().size()) : 0;
}

bool SpriteBVHNode::intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) {
    return _mesh != nullptr && detail::IntersectSprites(*_mesh, collision, ray, _rectangle);
}

}  // namespace varmo::physics::bvh
