#pragma once

#include <memory>

#include "varmo/physics/bvh/BoundingVolumeHierachyBase.h"

namespace varmo::physics::bvh {

// The hierarchy of an ordinary mesh: one node over all its chunks, whose
// triangles the ray is tested against in the mesh's local space.
class DefaultBVHNode : public BoundingVolumeHierachyBase {
public:
    explicit DefaultBVHNode(std::shared_ptr<bound::IBoundingVolume> bound);

    // Grows the bound by every chunk's bound; it is not reset first.
    void build() override;
    // Keeps the nearest triangle hit that is nearer than the collision's
    // distance on entry; false when none is. Throws std::out_of_range for an
    // index list that is not whole triangles or an index past the vertices.
    bool intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) override;
};

}  // namespace varmo::physics::bvh
