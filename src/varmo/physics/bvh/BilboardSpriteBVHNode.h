#pragma once

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/physics/bvh/BoundingVolumeHierachyBase.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::physics::bvh {

// Screen-anchored sprites: the screen point of the ray is tested against the
// pixel rectangle of every sprite chunk of the mesh (strictly inside), and
// the last sprite holding it is reported. Its bound is the shared unbounded
// volume; build has nothing to prepare.
class BilboardSpriteBVHNode : public BoundingVolumeHierachyBase {
public:
    explicit BilboardSpriteBVHNode(view::IRenderView const* view);

    void build() override {}
    // Throws std::out_of_range for a chunk with fewer than two vertices.
    bool intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) override;

    view::IRenderView const* getRenderView() const { return _renderView; }

private:
    // Not owned.
    view::IRenderView const* _renderView;
    base::toolkit::RectangleT<int> _rectangle;
};

}  // namespace varmo::physics::bvh
