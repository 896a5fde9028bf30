/*
 * Reads a single value stored in one of eleven numeric or text formats and converts it to text,
 * float or int. The read step fills the signed, unsigned, floating or text slot that fits the
 * format code and then records the code; the converters switch on that code to find the slot
 * again, so reading has to come before converting. The readValue specialisations run both steps on
 * a temporary.
 */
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
    // NaN makes both range comparisons below false, so without this test it would reach the cast.
    if (std::isnan(value)) {
        return 0;
    }
    // The limit is 2^31, one past the largest int: 2147483647.9 still goes to the cast and
    // truncates to 2147483647.
    if (value >= 2147483648.0) {
        return std::numeric_limits<int>::max();
    }
    // Truncation is toward zero, so -2147483648.5 still fits, giving -2147483648; only from
    // -2147483649 down is clamping needed.
    if (value <= -2147483649.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// The low 32 bits.
int lowBits(std::uint64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

}  // namespace

void SearializationUtils::StoredValue::read(std::uint16_t type, ByteArray* bytes) {
    switch (type) {
        case 1: _signed = bytes->readInt8(); break;
        case 2: _signed = bytes->readInt16(); break;
        case 3: _signed = bytes->readInt32(); break;
        case 4: _signed = bytes->readInt64(); break;
        case 5: _floating = bytes->readFloat32(); break;
        case 6: _floating = bytes->readFloat64(); break;
        case 7: _unsigned = bytes->readUint8(); break;
        case 8: _unsigned = bytes->readUint16(); break;
        case 9: _unsigned = bytes->readUint32(); break;
        case 10: _unsigned = bytes->readUint64(); break;
        case 11: bytes->readUTF8(&_text, false); break;
        // The code becomes 0, so that the converters take their default branches instead of
        // returning what an earlier read left in a slot.
        default: type = 0; break;
    }
    _type = type;
}

std::string SearializationUtils::StoredValue::toString() const {
    switch (_type) {
        case 1:
        case 2:
        case 3: return StringUtils::ToString(static_cast<int>(_signed), 0);
        case 4: return StringUtils::ToString(static_cast<long long>(_signed), 0);
        // Narrowed back to the float that was read, so that the text is made from that value and
        // not from its double widening.
        case 5: return StringUtils::ToString(static_cast<float>(_floating));
        case 6: return StringUtils::ToString(_floating);
        case 7:
        case 8: return StringUtils::ToString(static_cast<int>(_unsigned), 0);
        case 9: return StringUtils::ToString(static_cast<unsigned int>(_unsigned), 0);
        case 10: return StringUtils::ToString(static_cast<unsigned long long>(_unsigned), 0);
        case 11: return _text;
        default: return std::string();
    }
}

float SearializationUtils::StoredValue::toFloat() const {
    switch (_type) {
        case 1:
        case 2:
        case 3:
        case 4: return static_cast<float>(_signed);
        case 5:
        case 6: return static_cast<float>(_floating);
        case 7:
        case 8:
        case 9:
        case 10: return static_cast<float>(_unsigned);
        case 11: return static_cast<float>(StringUtils::ToDouble(_text));
        default: return 0.0f;
    }
}

int SearializationUtils::StoredValue::toInt() const {
    switch (_type) {
        case 1:
        case 2:
        case 3: return static_cast<int>(_signed);
        // Integers wrap where floating values clamp: a stored 4294967297 gives 1 here, but as a
        // double (code 6) it gives 2147483647.
        case 4: return lowBits(static_cast<std::uint64_t>(_signed));
        case 5:
        case 6: return truncateToInt(_floating);
        case 7:
        case 8:
        case 9:
        case 10: return lowBits(_unsigned);
        // Text goes through a double and so clamps like codes 5 and 6, even when it spells a whole
        // number.
        case 11: return truncateToInt(StringUtils::ToDouble(_text));
        default: return 0;
    }
}

template <>
float SearializationUtils::readValue<float>(std::uint16_t const* type, ByteArray* bytes) {
    StoredValue value;
    value.read(*type, bytes);
    return value.toFloat();
}

template <>
int SearializationUtils::readValue<int>(std::uint16_t const* type, ByteArray* bytes) {
    StoredValue value;
    value.read(*type, bytes);
    return value.toInt();
}

template <>
std::string SearializationUtils::readValue<std::string>(std::uint16_t const* type, ByteArray* bytes) {
    StoredValue value;
    value.read(*type, bytes);
    return value.toString();
}

}  // namespace varmo::geometry::serialization
