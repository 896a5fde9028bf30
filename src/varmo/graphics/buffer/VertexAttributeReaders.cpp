/*
 * Decodes vertex attributes of two to four components from a byte array into a vector of doubles.
 * Each typed function passes readLanes a ByteArray read method and a lane count, both fixed at
 * compile time, so all of them share one signature and fit the table in VertexAttribute.cpp. The
 * reads are given no position: they start where the array stands, so the caller positions it
 * first. The typed functions need both pointers to be non-null.
 */
#include "varmo/graphics/buffer/VertexAttributeReaders.h"

namespace varmo::graphics::buffer {

namespace {

using base::container::ByteArray;

// One statement per lane keeps the reads in x, y, z, w order.
template <auto Read, int N>
inline void readLanes(ByteArray& bytes, Vector4d* out) {
    // Relies on each read moving the array on by one element, so that y follows x.
    out->x = static_cast<double>((bytes.*Read)());
    out->y = static_cast<double>((bytes.*Read)());
    // With two lanes z is neither read nor written, so it keeps the caller's value; the same holds
    // for w below four lanes.
    if constexpr (N > 2) {
        out->z = static_cast<double>((bytes.*Read)());
    }
    if constexpr (N > 3) {
        out->w = static_cast<double>((bytes.*Read)());
    }
}

}  // namespace

void _func_read_int8_to_vector2(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt8, 2>(*bytes, out);
}
void _func_read_int8_to_vector3(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt8, 3>(*bytes, out);
}
void _func_read_int8_to_vector4(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt8, 4>(*bytes, out);
}
// Integers are converted, not normalised: a byte of 255 becomes 255.0, not 1.0.
void _func_read_uint8_to_vector2(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint8, 2>(*bytes, out);
}
void _func_read_uint8_to_vector3(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint8, 3>(*bytes, out);
}
void _func_read_uint8_to_vector4(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint8, 4>(*bytes, out);
}
void _func_read_int16_to_vector2(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt16, 2>(*bytes, out);
}
void _func_read_int16_to_vector3(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt16, 3>(*bytes, out);
}
void _func_read_int16_to_vector4(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt16, 4>(*bytes, out);
}
void _func_read_uint16_to_vector2(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint16, 2>(*bytes, out);
}
void _func_read_uint16_to_vector3(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint16, 3>(*bytes, out);
}
void _func_read_uint16_to_vector4(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint16, 4>(*bytes, out);
}
void _func_read_int32_to_vector2(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt32, 2>(*bytes, out);
}
void _func_read_int32_to_vector3(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt32, 3>(*bytes, out);
}
void _func_read_int32_to_vector4(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readInt32, 4>(*bytes, out);
}
// A double holds every 32-bit integer exactly, up to 4294967295; a float would already lose
// 16777217.
void _func_read_uint32_to_vector2(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint32, 2>(*bytes, out);
}
void _func_read_uint32_to_vector3(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint32, 3>(*bytes, out);
}
void _func_read_uint32_to_vector4(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readUint32, 4>(*bytes, out);
}
// Widening a float to a double is exact, so no precision is lost here.
void _func_read_float32_to_vector2(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readFloat32, 2>(*bytes, out);
}
void _func_read_float32_to_vector3(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readFloat32, 3>(*bytes, out);
}
void _func_read_float32_to_vector4(ByteArrayPtr const& bytes, Vector4d* out) {
    readLanes<&ByteArray::readFloat32, 4>(*bytes, out);
}

// The default reader of VertexAttribute, so an attribute without a matching type can still be
// called without a null check. It leaves the array's position and the output untouched, so the
// caller sees whatever the vector held before.
void _func_read_nothing_to_vector4(ByteArrayPtr const&, Vector4d*) {}

}  // namespace varmo::graphics::buffer
