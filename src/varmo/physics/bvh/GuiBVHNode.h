#pragma once

#include <memory>

#include "varmo/physics/bvh/BilboardGuiBvhNode.h"

namespace varmo::physics::bvh {

// The hierarchy of GUI laid out in screen space: the tap is taken as it is,
// without an anchor projected from the map.
class GuiBVHNode : public BilboardGuiBvhNode {
public:
    GuiBVHNode(view::IRenderView const* view, std::shared_ptr<bound::IBoundingVolume> const& bound)
        : BilboardGuiBvhNode(view, bound) {}

protected:
    Vector3 _getRayPosition(Ray const& ray) override { return {ray.screenPoint.x, ray.screenPoint.y, 0.0}; }
};

}  // namespace varmo::physics::bvh
