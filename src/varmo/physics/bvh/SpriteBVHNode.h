#pragma once

#include <cstdint>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/physics/bvh/BoundingVolumeHierachyBase.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::physics::bvh {

// Screen sprites (and billboard POIs): the same strict pixel-rectangle test
// as the billboard sprite hierarchy, with the mesh's chunk count noted at
// build. Its bound is the shared unbounded volume.
class SpriteBVHNode : public BoundingVolumeHierachyBase {
public:
    explicit SpriteBVHNode(view::IRenderView const* view);

    void build() override;
    // Throws std::out_of_range for a chunk with fewer than two vertices.
    bool intersectRay(pick::Collision* collision, math::intersection::RayT<double, double> const& ray) override;

    std::int32_t getChunkCount() const { return _chunkCount; }
    view::IRenderView const* getRenderView() const { return _view; }

private:
    std::int32_t _chunkCount = 0;
    base::toolkit::RectangleT<int> _rectangle;
    // Not owned.
    view::IRenderView const* _view;
};

}  // namespace varmo::physics::bvh
