#pragma once

#include <cstdint>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::geometry::buffer {

// One vertex of a building or polygon mesh, laid out as the "VMVertex"
// layout: its bytes are what the device takes.
template <class T>
struct VectorMeshVertexT {
    // x, y, z in tile units; w is 0 except in four-component meshes.
    math::algebra::Vector4T<T, T> position;
    // Palette coordinate, fixed point with 16384 as the unit.
    math::algebra::Vector2T<short, float> uv;
    // Unit normal x 127 as signed bytes; the fourth is 0.
    math::algebra::Vector4T<char, float> normal;
};

static_assert(sizeof(VectorMeshVertexT<float>) == 24, "the VMVertex layout is 24 bytes");

// One outline vertex ("VMOVertex" layout).
template <class T>
struct VectorMeshEdgeVertexT {
    math::algebra::Vector4T<T, T> position;
    math::algebra::Vector2T<short, float> uv;
};

static_assert(sizeof(VectorMeshEdgeVertexT<float>) == 20, "the VMOVertex layout is 20 bytes");

// The geometry of one feature: a triangle list and a line list, each indexing
// its own vertices from 0.
template <class T>
struct VectorMeshBufferT {
    std::vector<VectorMeshVertexT<T>> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<VectorMeshEdgeVertexT<T>> outlineVertices;
    std::vector<std::uint16_t> outlineIndices;
};

// One batch being assembled: the buffers drawn by one mesh and their sums.
template <class T>
struct VectorMeshBufferInfoT {
    std::vector<VectorMeshBufferT<T>*> buffers;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t outlineVertexCount = 0;
    std::uint32_t outlineIndexCount = 0;
};

}  // namespace varmo::geometry::buffer
