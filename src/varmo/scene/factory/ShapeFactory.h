#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/math/algebra/Vector4T.h"
#include "varmo/physics/bound/BoundType.h"

namespace varmo::graphics::renderable {
class IRenderable;
}
namespace varmo::physics::bound {
class IBoundingVolume;
}
namespace varmo::physics::chunk {
class IChunk;
}
namespace varmo::scene::mesh {
class IMesh;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::terrain {
class ITileNode;
}

namespace varmo::scene::factory {

// Makes the scene's empty building blocks; every call makes a fresh object.
// Bound types go to the bound factory unchanged, so its shared volumes stay
// shared.
class ShapeFactory {
public:
    using VertexList = std::vector<math::algebra::Vector4T<float, float>>;
    using IndexList = std::vector<std::uint16_t>;

    static std::shared_ptr<node::shape::IShape> CreateShape();
    static std::shared_ptr<mesh::IMesh> CreateMesh();
    // A mesh-part renderable with its own material.
    static std::shared_ptr<graphics::renderable::IRenderable> CreateRenderable();
    static std::shared_ptr<physics::chunk::IChunk> CreateChunk(physics::bound::BoundType type);
    // The chunk takes over the contents of both lists, leaving them empty,
    // and keeps the bound as given.
    static std::shared_ptr<physics::chunk::IChunk> CreateChunk(
        VertexList* vertices, IndexList* indices,
        std::shared_ptr<physics::bound::IBoundingVolume> const& bound);
    // The chunk shares the vertex list and takes over the contents of the
    // index list, leaving it empty.
    static std::shared_ptr<physics::chunk::IChunk> CreateSharedVerticesChunk(
        std::shared_ptr<VertexList> const& vertices, IndexList* indices,
        std::shared_ptr<physics::bound::IBoundingVolume> const& bound);
    // A stand-alone tile node around a new volume of the type.
    static std::shared_ptr<terrain::ITileNode> CreatePartitionNode(physics::bound::BoundType type);
};

}  // namespace varmo::scene::factory
