#include "varmo/geometry/serialization/SearializationUtils.h"

#include <cmath>
#include <limits>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/StringUtils.h"

namespace varmo::geometry::serialization {

namespace {

using base::container::ByteArray;
using common::StringUtils;

// Toward zero, held at the int range: a hostile double must not reach an
// undefined conversion. NaN reads as 0.
int truncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0) {
        return std::numeric_limits<int>::max();
    }
    if (value <= -2147483649.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// The low 32 bits.
int lowBits(std::uint64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

std::string readText(ByteArray* bytes) {
    std::string text;
    bytes->readUTF8(&text, false);
    return text;
}

}  // namespace

template <>
float SearializationUtils::readValue<float>(std::uint16_t const* type, ByteArray* bytes) {
    switch (*type) {
        case 1: return static_cast<float>(bytes->readInt8());
        case 2: return static_cast<float>(bytes->readInt16());
        case 3: return static_cast<float>(bytes->readInt32());
        case 4: return static_cast<float>(bytes->readInt64());
        case 5: return bytes->readFloat32();
        case 6: return static_cast<float>(bytes->readFloat64());
        case 7: return static_cast<float>(bytes->readUint8());
        case 8: return static_cast<float>(bytes->readUint16());
        case 9: return static_cast<float>(bytes->readUint32());
        case 10: return static_cast<float>(bytes->readUint64());
        case 11: return static_cast<float>(StringUtils::ToDouble(readText(bytes)));
        default: return 0.0f;
    }
}

template <>
int SearializationUtils::readValue<int>(std::uint16_t const* type, ByteArray* bytes) {
    switch (*type) {
        case 1: return bytes->readInt8();
        case 2: return bytes->readInt16();
        case 3: return bytes->readInt32();
        case 4: return lowBits(static_cast<std::uint64_t>(bytes->readInt64()));
        case 5: return truncateToInt(bytes->readFloat32());
        case 6: return truncateToInt(bytes->readFloat64());
        case 7: return bytes->readUint8();
        case 8: return bytes->readUint16();
        case 9: return lowBits(bytes->readUint32());
        case 10: return lowBits(bytes->readUint64());
        case 11: return truncateToInt(StringUtils::ToDouble(readText(bytes)));
        default: return 0;
    }
}

template <>
std::string SearializationUtils::readValue<std::string>(std::uint16_t const* type, ByteArray* bytes) {
    switch (*type) {
        case 1: return StringUtils::ToString(static_cast<int>(bytes->readInt8()), 0);
        case 2: return StringUtils::ToString(static_cast<int>(bytes->readInt16()), 0);
        case 3: return StringUtils::ToString(bytes->readInt32(), 0);
        case 4: return StringUtils::ToString(bytes->readInt64(), 0);
        case 5: return StringUtils::ToString(bytes->readFloat32());
        case 6: return StringUtils::ToString(bytes->readFloat64());
        case 7: return StringUtils::ToString(static_cast<int>(bytes->readUint8()), 0);
        case 8: return StringUtils::ToString(static_cast<int>(bytes->readUint16()), 0);
        case 9: return StringUtils::ToString(bytes->readUint32(), 0);
        case 10: return StringUtils::ToString(bytes->readUint64(), 0);
        case 11: return readText(bytes);
        default: return std::string();
    }
}

}  // namespace varmo::geometry::serialization
