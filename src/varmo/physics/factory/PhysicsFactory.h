#pragma once

#include <memory>

#include "varmo/physics/PhysicsModelType.h"
#include "varmo/physics/bound/BoundType.h"
#include "varmo/physics/bvh/BVHType.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::physics {
class IPhysicsModel;
}
namespace varmo::physics::bvh {
class IBoundingVolumeHierachy;
}

namespace varmo::physics::factory {

// Makes physics models and hierarchies from their kind numbers, each with a
// volume from BoundFactory. Connecting them (a model's root, the meshes) is
// the caller's work.
class PhysicsFactory {
public:
    // 0 triangles, 1 pixels; any other type throws std::logic_error
    // "Not implemented".
    static std::shared_ptr<IPhysicsModel> CreatePhysicsModel(PhysicsModelType type, bound::BoundType boundType);
    static std::shared_ptr<IPhysicsModel> CreateTrianglesModel(bound::BoundType boundType);
    static std::shared_ptr<IPhysicsModel> CreatePixelModel(bound::BoundType boundType);
    // 0 default, 2 billboard sprite, 3 and 4 sprite (the bound type is used
    // by 0 only); 1 and any type above 4 throw std::logic_error
    // "Not implemented ".
    static std::shared_ptr<bvh::IBoundingVolumeHierachy> CreateBVH(view::IRenderView* view, bvh::BVHType type,
                                                                   bound::BoundType boundType);
    static std::shared_ptr<bvh::IBoundingVolumeHierachy> CreateDefaultBVH(bound::BoundType boundType);
    static std::shared_ptr<bvh::IBoundingVolumeHierachy> CreateBilboardSpriteBVH(view::IRenderView* view);
    static std::shared_ptr<bvh::IBoundingVolumeHierachy> CreateSpriteBVH(view::IRenderView* view);
    // Billboard POIs are picked as sprites.
    static std::shared_ptr<bvh::IBoundingVolumeHierachy> CreateBilboardPoiBVH(view::IRenderView* view);
};

}  // namespace varmo::physics::factory
