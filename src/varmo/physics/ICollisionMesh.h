#pragma once

#include <memory>
#include <vector>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::graphics::renderable {
class IRenderable;
}
namespace varmo::physics::chunk {
class IChunk;
}

namespace varmo::physics {

// What a physics model, its hierarchy and its chunks read of the mesh they
// belong to: the chunks and renderables, and where the thing that owns the
// mesh stands. The scene's meshes implement it; physics never sees the scene.
class ICollisionMesh {
public:
    using ChunkList = std::vector<std::shared_ptr<chunk::IChunk>>;
    using RenderableList = std::vector<std::shared_ptr<graphics::renderable::IRenderable>>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    virtual ChunkList const& getChunks() const = 0;
    // The leading chunks that users of the mesh treat as in use.
    virtual int getChunkCount() const = 0;
    virtual RenderableList const& getRenderables() const = 0;

    // A mesh without an owner stands at the origin, unturned, at unit scale
    // and z-order 0.
    virtual bool hasOwner() const = 0;
    virtual Vector3 const& getOwnerPosition() const = 0;
    virtual Quaternion const& getOwnerOrientation() const = 0;
    virtual Vector3 const& getOwnerScale() const = 0;
    virtual int getOwnerZOrder() const = 0;

protected:
    ~ICollisionMesh() = default;
};

}  // namespace varmo::physics
