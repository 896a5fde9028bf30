#pragma once

#include <memory>

#include "varmo/base/container/ByteArray.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::graphics::buffer {

using Vector4d = math::algebra::Vector4T<double, double>;
using ByteArrayPtr = std::shared_ptr<base::container::ByteArray>;

// Decodes one value of a vertex attribute from the array's position into the
// first lanes of `out` (x, y, z, w in that order), advancing the position by
// the bytes read. Values convert exactly: signed types sign-extend, unsigned
// ones zero-extend, floats widen; nothing is normalised. Lanes beyond the
// component count keep what they held. Reading past the end throws the
// array's std::out_of_range, uncaught here.
using VertexAttributeReader = void (*)(ByteArrayPtr const& bytes, Vector4d* out);

void _func_read_int8_to_vector2(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int8_to_vector3(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int8_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint8_to_vector2(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint8_to_vector3(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint8_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int16_to_vector2(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int16_to_vector3(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int16_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint16_to_vector2(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint16_to_vector3(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint16_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int32_to_vector2(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int32_to_vector3(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_int32_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint32_to_vector2(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint32_to_vector3(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_uint32_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_float32_to_vector2(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_float32_to_vector3(ByteArrayPtr const& bytes, Vector4d* out);
void _func_read_float32_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);

// Reads nothing and changes nothing: the reader of empty slots and of
// attributes whose shape no reader fits.
void _func_read_nothing_to_vector4(ByteArrayPtr const& bytes, Vector4d* out);

}  // namespace varmo::graphics::buffer
