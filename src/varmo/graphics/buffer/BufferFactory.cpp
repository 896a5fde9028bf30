/*
 * Works out sizes for the buffer templates in the header, which call these functions before they
 * construct a back end's buffer.
 */
#include "varmo/graphics/buffer/BufferFactory.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "varmo/common/Log.h"

namespace varmo::graphics::buffer {

unsigned VertexBufferByteLength(VertexComponent const* component, unsigned count) {
    // A null component, or a size not above zero, counts as 0 bytes per vertex.
    std::uint64_t const vertexSize = component != nullptr && component->getVertexSize() > 0
                                         ? static_cast<std::uint64_t>(component->getVertexSize())
                                         : 0u;
    // Multiplied in 64 bits so the check sees the true length: 65536 vertices of 65536 bytes give
    // 4294967296, one past the limit, which 32 bits would wrap to 0.
    std::uint64_t const length = vertexSize * count;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        common::log2Error(common::kTagCore, "Vertex buffer of %u vertices of %llu bytes refused: too large.", count,
                          static_cast<unsigned long long>(vertexSize));
        return 0;
    }
    return static_cast<unsigned>(length);
}

unsigned IndexElementSize(DataType type) {
    if (type == DataType::UInt16) {
        return 2;
    }
    if (type == DataType::UInt8) {
        return 1;
    }
    throw std::logic_error("not support");
}

}  // namespace varmo::graphics::buffer
