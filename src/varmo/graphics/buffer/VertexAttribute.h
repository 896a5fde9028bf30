#pragma once

#include <cstdint>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/VertexAttributeReaders.h"
#include "varmo/graphics/buffer/VertexSemantic.h"

namespace varmo::graphics::buffer {

// One vertex input within a layout. To decode it, position the byte array at
// vertex start + offset and call `reader`.
struct VertexAttribute {
    VertexSemantic semantic = VertexSemantic::NoSemantic;
    std::uint32_t componentCount = 0;
    // Bytes from one vertex to the next: the layout's vertex size.
    std::uint32_t stride = 0;
    std::uint32_t offset = 0;
    // Bytes per component.
    std::uint32_t elementSize = 4;
    DataType dataType = DataType::Float32;
    VertexAttributeReader reader = &_func_read_nothing_to_vector4;

    // The empty slot: no semantic, no components.
    constexpr VertexAttribute() noexcept = default;
    // Chooses the element size and reader from the type and count. Only 2, 3
    // or 4 components of the seven element types have a reader; any other
    // count is logged, and any other shape keeps element size 4 and the
    // read-nothing reader.
    VertexAttribute(VertexSemantic semantic, std::uint32_t componentCount, std::uint32_t stride,
                    std::uint32_t offset, DataType dataType);

    // The reader is not compared.
    bool operator==(VertexAttribute const& other) const noexcept {
        return dataType == other.dataType && elementSize == other.elementSize &&
               componentCount == other.componentCount && offset == other.offset &&
               semantic == other.semantic && stride == other.stride;
    }
};

}  // namespace varmo::graphics::buffer
