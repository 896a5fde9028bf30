/*
 * Maps type numbers to new physics models and hierarchy nodes, returned through their interfaces.
 * The two switch methods only dispatch, so calling the specific Create method directly gives the
 * same kind of object. Models and the default hierarchy receive a volume from BoundFactory, which
 * for some bound types is shared, so separate objects can hold the same volume. The sprite
 * hierarchies receive the view instead.
 */
#include "varmo/physics/factory/PhysicsFactory.h"

#include <stdexcept>

#include "varmo/physics/PixelPhysicsModel.h"
#include "varmo/physics/TrianglesPhysicsModel.h"
#include "varmo/physics/bvh/BilboardSpriteBVHNode.h"
#include "varmo/physics/bvh/DefaultBVHNode.h"
#include "varmo/physics/bvh/SpriteBVHNode.h"
#include "varmo/physics/factory/BoundFactory.h"

namespace varmo::physics::factory {

std::shared_ptr<IPhysicsModel> PhysicsFactory::CreatePhysicsModel(PhysicsModelType type,
                                                                  bound::BoundType boundType) {
    switch (type) {
        case 0:
            return CreateTrianglesModel(boundType);
        case 1:
            return CreatePixelModel(boundType);
        default:
            // An unhandled number throws instead of returning null, so the caller has no null
            // result to test for.
            throw std::logic_error("Not implemented");
    }
}

std::shared_ptr<IPhysicsModel> PhysicsFactory::CreateTrianglesModel(bound::BoundType boundType) {
    return std::make_shared<TrianglesPhysicsModel>(BoundFactory::CreateBoundingVolume(boundType));
}

std::shared_ptr<IPhysicsModel> PhysicsFactory::CreatePixelModel(bound::BoundType boundType) {
    return std::make_shared<PixelPhysicsModel>(BoundFactory::CreateBoundingVolume(boundType));
}

std::shared_ptr<bvh::IBoundingVolumeHierachy> PhysicsFactory::CreateBVH(view::IRenderView* view,
                                                                        bvh::BVHType type,
                                                                        bound::BoundType boundType) {
    // The view is passed on for 2, 3 and 4 only; for type 0 it is not looked at.
    switch (type) {
        case 0:
            return CreateDefaultBVH(boundType);
        case 2:
            return CreateBilboardSpriteBVH(view);
        case 3:
            return CreateSpriteBVH(view);
        case 4:
            return CreateBilboardPoiBVH(view);
        default:
            // Type 1 ends here as well. The text has a trailing space, unlike the one in
            // CreatePhysicsModel, which matters to code that compares what().
            throw std::logic_error("Not implemented ");
    }
}

std::shared_ptr<bvh::IBoundingVolumeHierachy> PhysicsFactory::CreateDefaultBVH(bound::BoundType boundType) {
    return std::make_shared<bvh::DefaultBVHNode>(BoundFactory::CreateBoundingVolume(boundType));
}

// The view goes on as a raw pointer; the factory takes no ownership of it.
std::shared_ptr<bvh::IBoundingVolumeHierachy> PhysicsFactory::CreateBilboardSpriteBVH(view::IRenderView* view) {
    return std::make_shared<bvh::BilboardSpriteBVHNode>(view);
}

std::shared_ptr<bvh::IBoundingVolumeHierachy> PhysicsFactory::CreateSpriteBVH(view::IRenderView* view) {
    return std::make_shared<bvh::SpriteBVHNode>(view);
}

// Makes the same node class as CreateSpriteBVH, so types 3 and 4 give the same result for the same
// view.
std::shared_ptr<bvh::IBoundingVolumeHierachy> PhysicsFactory::CreateBilboardPoiBVH(view::IRenderView* view) {
    return std::make_shared<bvh::SpriteBVHNode>(view);
}

}  // namespace varmo::physics::factory
