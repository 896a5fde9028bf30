#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/IPhysicsModel.h"

namespace varmo::physics {

// The bound, the root hierarchy and the mesh every model holds. The bound is
// given at construction and refreshed in place, so a mesh may keep it.
class PhysicsModelBase : public base::object::ObjectBase<IPhysicsModel> {
public:
    // Puts the root's bound, scaled and moved by the mesh's shape, into the
    // model's bound; rotation is not applied.
    void updateModelBound() override;
    ICollisionMesh const* getMesh() const override { return _mesh; }
    // Hands the mesh to the root and rebuilds it.
    void setMesh(ICollisionMesh const* mesh) override;
    std::shared_ptr<bound::IBoundingVolume> getBound() const override { return _bound; }
    std::shared_ptr<bvh::IBoundingVolumeHierachy> getRoot() override { return _root; }
    void setRoot(std::shared_ptr<bvh::IBoundingVolumeHierachy> const& root) override { _root = root; }

protected:
    explicit PhysicsModelBase(std::shared_ptr<bound::IBoundingVolume> bound);

    std::shared_ptr<bound::IBoundingVolume> _bound;
    std::shared_ptr<bvh::IBoundingVolumeHierachy> _root;
    // Not owned: the mesh owns the model.
    ICollisionMesh const* _mesh = nullptr;
};

}  // namespace varmo::physics
