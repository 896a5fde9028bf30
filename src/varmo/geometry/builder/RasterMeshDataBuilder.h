#pragma once

#include <memory>

#include "varmo/geometry/builder/TileDataInput.h"

namespace varmo::geometry::serialization {
class IShapeData;
}

namespace varmo::geometry::builder {

// Turns what a raster-mesh tile's chunks decode into its shape data: each
// mesh's bytes shared into a buffer set, one collision vertex list per mesh
// shared by its entities, one collision index list per entity, draw ranges
// naming their textures, and the textures and labels carried over. `T` is
// how a vertex record stores the collision position: four of them at its
// start.
template <class T>
class RasterMeshDataBuilder {
public:
    // Throws std::out_of_range("buffer overflow") where a collision read
    // runs past a mesh's bytes: an entity whose indices reach past the
    // mesh's, or vertex records shorter than four T.
    static std::shared_ptr<serialization::IShapeData> BuildRasterMeshData(RasterMeshData const& input);
};

extern template class RasterMeshDataBuilder<float>;
extern template class RasterMeshDataBuilder<short>;

}  // namespace varmo::geometry::builder
