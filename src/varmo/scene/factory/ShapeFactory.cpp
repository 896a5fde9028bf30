/*
 * Creates the concrete shapes, meshes, renderables, chunks and tile nodes behind the scene's
 * interfaces. Callers depend only on the interfaces, since the concrete headers are included here
 * alone. Where a bound type is given, BoundFactory supplies the volume first and the new object is
 * built around it.
 */
#include "varmo/scene/factory/ShapeFactory.h"

#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/physics/chunk/Chunk.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/mesh/Mesh.h"
#include "varmo/scene/node/shape/Shape.h"
#include "varmo/scene/terrain/TileNodeBase.h"

namespace varmo::scene::factory {

std::shared_ptr<node::shape::IShape> ShapeFactory::CreateShape() {
    return std::make_shared<node::shape::Shape>();
}

std::shared_ptr<mesh::IMesh> ShapeFactory::CreateMesh() {
    return std::make_shared<mesh::Mesh>();
}

std::shared_ptr<graphics::renderable::IRenderable> ShapeFactory::CreateRenderable() {
    return std::make_shared<graphics::renderable::RenderableMeshpart>();
}

// For a chunk that starts without vertices or indices; the other overload takes both lists and a
// finished bound.
std::shared_ptr<physics::chunk::IChunk> ShapeFactory::CreateChunk(physics::bound::BoundType type) {
    return std::make_shared<physics::chunk::Chunk>(
        physics::factory::BoundFactory::CreateBoundingVolume(type));
}

std::shared_ptr<physics::chunk::IChunk> ShapeFactory::CreateChunk(
    VertexList* vertices, IndexList* indices, std::shared_ptr<physics::bound::IBoundingVolume> const& bound) {
    // The lists go on as raw pointers without a null check. Their contents move into the chunk, so
    // a caller that needs them afterwards must copy them first.
    return std::make_shared<physics::chunk::Chunk>(vertices, indices, bound);
}

std::shared_ptr<physics::chunk::IChunk> ShapeFactory::CreateSharedVerticesChunk(
    std::shared_ptr<VertexList> const& vertices, IndexList* indices,
    std::shared_ptr<physics::bound::IBoundingVolume> const& bound) {
    // A separate chunk class, because the vertices stay with other holders: changing the list
    // through one of them shows in every chunk that shares it.
    return std::make_shared<physics::chunk::SharedVerticesChunk>(vertices, indices, bound);
}

std::shared_ptr<terrain::ITileNode> ShapeFactory::CreatePartitionNode(physics::bound::BoundType type) {
    return std::make_shared<terrain::DefaultTileNode>(
        physics::factory::BoundFactory::CreateBoundingVolume(type));
}

}  // namespace varmo::scene::factory
