#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/math/intersection/RayT.h"

namespace varmo::physics {
class ICollisionMesh;
}
namespace varmo::physics::bound {
class IBoundingVolume;
}
namespace varmo::physics::pick {
struct Collision;
}

namespace varmo::physics::bvh {

// Answers ray queries over a group of collision chunks (a mesh's, or the
// labels placed on the screen).
class IBoundingVolumeHierachy : public base::object::IObject {
public:
    // Prepares the hierarchy from its mesh or its view.
    virtual void build() = 0;
    virtual bool isLeaf() const = 0;
    // True when a hit was written into the collision.
    virtual bool intersectRay(pick::Collision* collision,
                              math::intersection::RayT<double, double> const& ray) = 0;
    virtual std::uint32_t getDepth() const = 0;
    virtual ICollisionMesh const* getMesh() const = 0;
    virtual void setMesh(ICollisionMesh const* mesh) = 0;
    // A copy of the stored pointer.
    virtual std::shared_ptr<bound::IBoundingVolume> getBound() const = 0;
};

}  // namespace varmo::physics::bvh
