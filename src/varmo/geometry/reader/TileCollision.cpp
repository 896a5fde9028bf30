/*
 * Fills in the collision side of a tile's square mesh. The mesh gets one chunk with the square's
 * triangles and a flat box as bound, then a physics model whose root is a new bounding volume
 * hierarchy made for the view.
 */
#include "varmo/geometry/reader/TileCollision.h"

#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::geometry::reader {

// The chunk covers indices 0 to 5, two triangles, so the index list has to hold six entries that
// point into the vertex list.
void addTileSquareCollision(scene::mesh::IMesh& mesh, view::IRenderView* view,
                            std::vector<std::uint16_t> const& indices,
                            std::vector<math::algebra::Vector4T<float, float>> const& vertices) {
    auto chunk = scene::factory::ShapeFactory::CreateChunk(physics::bound::BoundType(2));
    mesh.addChunk(chunk);
    chunk->setIndexOffset(0);
    chunk->setIndexLength(6);
    chunk->setIndices(indices);
    chunk->setVertices(vertices);
    // After the vertices, which would otherwise widen the bound to them.
    chunk->getBound()->fromExtremes({-0.5, -0.5, -0.05}, {0.5, 0.5, 0.05});

    // Chunk, model and hierarchy are all made with the same bound type; change it in the three
    // places together.
    auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(physics::PhysicsModelType(0),
                                                                      physics::bound::BoundType(2));
    model->setRoot(physics::factory::PhysicsFactory::CreateBVH(view, physics::bvh::BVHType(0),
                                                               physics::bound::BoundType(2)));
    mesh.setPhysicsModel(model);
}

}  // namespace varmo::geometry::reader
