#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/geometry/serialization/w8q/TileShapeRecords.h"
#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::physics::chunk {
class IChunk;
}
namespace varmo::scene::mesh {
class IMesh;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::serialization::w8q {

// A mesh holds at most this many vertices and indices of a set.
inline constexpr std::uint32_t kMaxUploadedElements = 65534;

// A named mesh with static-draw vertex and index buffers holding the set's
// first 65534 vertices and indices.
std::shared_ptr<scene::mesh::IMesh> _MakeMeshWithVertexAndIndex(view::IRenderView* view, BufferSet const& set,
                                                                std::string const& name);

// The mesh of a set with its draw ranges, palette textures and collision.
// `halfExtent` is half the tile's width in the mesh's units.
std::shared_ptr<scene::mesh::IMesh> MakeVectorMesh(view::IRenderView* view, BufferSet const& set,
                                                   std::string const& name, graphics::PrimitiveType primitiveType,
                                                   double const& halfExtent);

// Gives the mesh its triangle model: one chunk per pickable feature, or one
// chunk over the whole tile square when there is none. The chunks take over
// the entities' collision lists.
void MakeVectorMeshBVH(view::IRenderView* view, scene::mesh::IMesh* mesh, BufferSet const& set,
                       double const& halfExtent);

// Sets the chunk's id and its tag infos 0 to 2 from the tags it finds.
void FillChunkTag(physics::chunk::IChunk* chunk, std::map<std::string, std::string> const& tags);

}  // namespace varmo::geometry::serialization::w8q
