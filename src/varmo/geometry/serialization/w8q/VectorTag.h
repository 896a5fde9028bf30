#pragma once

#include <string>

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::geometry::serialization::w8q {

// The tag record of polyline and polygon features: an entry count, then per
// entry a key byte, a value-type byte and the value. A later entry of a key
// overwrites an earlier one; keys 3 and above 7 are read and dropped.
struct VectorTag {
    std::string type;
    std::string id;
    float value = 0.0f;
    std::string zoneInfo;
    std::string entity;
    std::string zoneLinkingInfo;

    void fromByteArray(base::container::ByteArray* bytes);
};

}  // namespace varmo::geometry::serialization::w8q
