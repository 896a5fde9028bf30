#pragma once

#include <cstdint>
#include <string>

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::geometry::serialization {

// Typed values of the tile tag records. The code says how the value is
// stored (1-4 signed 8-64-bit, 5 and 6 float and double, 7-10 unsigned
// 8-64-bit, 11 text with a 16-bit length); the value is converted to the
// result type. An unknown code reads nothing and gives 0 or "".
class SearializationUtils {
public:
    template <class T>
    static T readValue(std::uint16_t const* type, base::container::ByteArray* bytes);
};

template <>
float SearializationUtils::readValue<float>(std::uint16_t const* type, base::container::ByteArray* bytes);
template <>
int SearializationUtils::readValue<int>(std::uint16_t const* type, base::container::ByteArray* bytes);
template <>
std::string SearializationUtils::readValue<std::string>(std::uint16_t const* type,
                                                        base::container::ByteArray* bytes);

}  // namespace varmo::geometry::serialization
