/*
 * Picks screen-anchored sprites by handing the mesh and the ray to the IntersectSprites helper.
 * Without a mesh it reports no hit, since the null check comes before the dereference.
 */
#include "varmo/physics/bvh/BilboardSpriteBVHNode.h"

#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/physics/bvh/SpriteRectangles.h"

namespace varmo::physics::bvh {

BilboardSpriteBVHNode::BilboardSpriteBVHNode(view::IRenderView const* view)
    : BoundingVolumeHierachyBase(bound::LargestBounds::GetLargestBound()), _renderView(view) {}

bool BilboardSpriteBVHNode::intersectRay(pick::Collision* collision,
                                         math::intersection::RayT<double, double> const& ray) {
    return _mesh != nullptr && detail::IntersectSprites(*_mesh, collision, ray, _rectangle);
}

}  // namespace varmo::physics::bvh
