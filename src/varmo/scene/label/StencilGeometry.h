#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/math/primitive/Triangle2T.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::label {

// One area of a tile in which base-map labels are hidden, in map metres.
struct StencilGeometryChunk {
    std::string id;
    math::primitive::AxisAlignedBox2T<double, double> box;
    std::vector<math::primitive::Triangle2T<double, double>> triangles;
};

// The hiding areas one layer made for one tile.
struct StencilGeometry {
    std::string layerId;
    terrain::TileKey tileKey{0, 0, 0};
    std::vector<std::shared_ptr<StencilGeometryChunk>> chunks;
};

}  // namespace varmo::scene::label
