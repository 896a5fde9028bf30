#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"

namespace varmo::physics::bvh {

// The state every hierarchy node holds; build and intersectRay are the
// node kinds' own. A new node is a leaf at depth 0 without a mesh.
class BoundingVolumeHierachyBase : public base::object::ObjectBase<IBoundingVolumeHierachy> {
public:
    bool isLeaf() const override { return _leaf; }
    std::uint32_t getDepth() const override { return _depth; }
    ICollisionMesh const* getMesh() const override { return _mesh; }
    void setMesh(ICollisionMesh const* mesh) override { _mesh = mesh; }
    std::shared_ptr<bound::IBoundingVolume> getBound() const override { return _bound; }

protected:
    explicit BoundingVolumeHierachyBase(std::shared_ptr<bound::IBoundingVolume> bound)
        : _bound(std::move(bound)) {}

    std::shared_ptr<bound::IBoundingVolume> _bound;
    std::uint32_t _depth = 0;
    // Not owned.
    ICollisionMesh const* _mesh = nullptr;
    bool _leaf = true;
};

}  // namespace varmo::physics::bvh
