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
    // One value as it is stored, for readers that want its text later, if at
    // all: a record's later entry of a key replaces an earlier one, and many
    // records are read for their numbers alone.
    class StoredValue {
    public:
        // Reads one value of the code; an unknown code reads nothing and
        // holds nothing.
        void read(std::uint16_t type, base::container::ByteArray* bytes);
        // What readValue would have given.
        std::string toString() const;
        float toFloat() const;
        int toInt() const;

    private:
        std::uint16_t _type = 0;
        // Codes 1-4 (widened), 7-10 (widened), 5 and 6 (the float widened to
        // a double, which holds it exactly).
        std::int64_t _signed = 0;
        std::uint64_t _unsigned = 0;
        double _floating = 0.0;
        std::string _text;
    };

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
