/*
 * Picks the decoding function and component size of a vertex attribute when it is constructed, by
 * looking up its data type and component count in a constant table.
 */
#include "varmo/graphics/buffer/VertexAttribute.h"

#include <array>

#include "varmo/common/Log.h"

namespace varmo::graphics::buffer {

namespace {

struct ReaderRow {
    std::uint32_t elementSize;
    // Indexed by component count - 2.
    std::array<VertexAttributeReader, 3> readers;
};

// Indexed by DataType; the gaps 0, 4 and 8 have no reader.
constexpr std::array<ReaderRow, 10> kReaderRows{{
    {0, {nullptr, nullptr, nullptr}},
    {1, {&_func_read_int8_to_vector2, &_func_read_int8_to_vector3, &_func_read_int8_to_vector4}},
    {2, {&_func_read_int16_to_vector2, &_func_read_int16_to_vector3, &_func_read_int16_to_vector4}},
    {4, {&_func_read_int32_to_vector2, &_func_read_int32_to_vector3, &_func_read_int32_to_vector4}},
    {0, {nullptr, nullptr, nullptr}},
    {1, {&_func_read_uint8_to_vector2, &_func_read_uint8_to_vector3, &_func_read_uint8_to_vector4}},
    {2, {&_func_read_uint16_to_vector2, &_func_read_uint16_to_vector3, &_func_read_uint16_to_vector4}},
    {4, {&_func_read_uint32_to_vector2, &_func_read_uint32_to_vector3, &_func_read_uint32_to_vector4}},
    {0, {nullptr, nullptr, nullptr}},
    {4, {&_func_read_float32_to_vector2, &_func_read_float32_to_vector3, &_func_read_float32_to_vector4}},
}};

}  // namespace

VertexAttribute::VertexAttribute(VertexSemantic semantic_, std::uint32_t componentCount_,
                                 std::uint32_t stride_, std::uint32_t offset_, DataType dataType_)
    : semantic(semantic_),
      componentCount(componentCount_),
      stride(stride_),
      offset(offset_),
      dataType(dataType_) {
    // This must come before the table lookup: the count is unsigned, so 1 - 2 would wrap to an
    // index far outside the row. Returning early leaves the header's defaults for element size and
    // reader.
    if (componentCount < 2 || componentCount > 4) {
        common::log2Error(common::kTagCore, "VertexAttribute element size < 2 error");
        return;
    }
    auto const type = static_cast<std::int32_t>(dataType);
    // An enum can hold a number that none of its names has, so the range is checked before the
    // value is used as an index.
    if (type < 0 || type >= static_cast<std::int32_t>(kReaderRows.size())) {
        return;
    }
    ReaderRow const& row = kReaderRows[static_cast<std::size_t>(type)];
    // For example, UInt16 (6) with 3 components takes row 6 and readers[1], which is
    // _func_read_uint16_to_vector3, with an element size of 2.
    VertexAttributeReader const chosen = row.readers[componentCount - 2];
    if (chosen == nullptr) {
        return;
    }
    // Set only once a reader is found, so the 0 size of a gap row never replaces the default of 4.
    elementSize = row.elementSize;
    reader = chosen;
}

}  // namespace varmo::graphics::buffer
