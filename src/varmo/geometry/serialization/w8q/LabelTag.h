#pragma once

#include <string>

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::geometry::serialization::w8q {

// The tag record of label chunks and label records: an entry count, then per
// entry a key byte, a value-type byte and the value. A later entry of a key
// overwrites an earlier one; keys other than 1 to 3 are read and dropped.
struct LabelTag {
    std::string id;
    std::string idType;
    // Degrees.
    float angle = 0.0f;

    void fromByteArray(base::container::ByteArray* bytes);
};

}  // namespace varmo::geometry::serialization::w8q
