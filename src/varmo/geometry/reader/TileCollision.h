#pragma once

#include <cstdint>
#include <vector>

#include "varmo/math/algebra/Vector4T.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::mesh {
class IMesh;
}

namespace varmo::geometry::reader {

// Gives the square of a tile shape its collision: a chunk of the six
// indices, with a thin box of the unit square as its bound, under a physics
// model of its own. The index and vertex lists are copied into the chunk.
void addTileSquareCollision(scene::mesh::IMesh& mesh, view::IRenderView* view,
                            std::vector<std::uint16_t> const& indices,
                            std::vector<math::algebra::Vector4T<float, float>> const& vertices);

}  // namespace varmo::geometry::reader
