#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/math/primitive/FrustumT.h"

namespace varmo::physics {
class ICollisionMesh;
}
namespace varmo::physics::bound {
class IBoundingVolume;
}
namespace varmo::physics::bvh {
class IBoundingVolumeHierachy;
}
namespace varmo::physics::pick {
struct Collision;
}

namespace varmo::physics {

// What makes a mesh pickable: its bound, the hierarchy over its chunks and
// the ray query through them.
class IPhysicsModel : public base::object::IObject {
public:
    virtual bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const = 0;
    // Fills the collision on a hit.
    virtual bool intersectRay(pick::Collision* collision,
                              math::intersection::RayT<double, double> const& ray) = 0;
    // Recomputes the bound from the hierarchy and the mesh's shape.
    virtual void updateModelBound() = 0;
    virtual ICollisionMesh const* getMesh() const = 0;
    virtual void setMesh(ICollisionMesh const* mesh) = 0;
    virtual std::shared_ptr<bound::IBoundingVolume> getBound() const = 0;
    virtual std::shared_ptr<bvh::IBoundingVolumeHierachy> getRoot() = 0;
    virtual void setRoot(std::shared_ptr<bvh::IBoundingVolumeHierachy> const& root) = 0;
};

}  // namespace varmo::physics
