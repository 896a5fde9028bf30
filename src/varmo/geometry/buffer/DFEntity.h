#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::geometry::buffer {

// What makes a polygon fill pickable: where its triangles land in the packed
// indices, its own triangles for hit tests, its tag texts and its box.
struct DFEntity {
    std::uint32_t indexOffset = 0;
    std::uint32_t indexLength = 0;
    std::shared_ptr<std::vector<math::algebra::Vector4T<float, float>>> collisionVertices;
    std::vector<std::uint16_t> collisionIndices;
    std::map<std::string, std::string> tags;
    math::algebra::Vector3T<float, float> boundMin;
    math::algebra::Vector3T<float, float> boundMax;
};

// One packed block under construction: the buffers it takes, in order, and
// their summed counts.
template <class T>
struct DFBufferInfoT {
    std::vector<DFBufferT<T>*> buffers;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
};

}  // namespace varmo::geometry::buffer
