#pragma once

#include <string>

#include "varmo/geometry/serialization/SearializationUtils.h"

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::geometry::serialization::w8q {

// The tag record of polyline and polygon features: an entry count, then per
// entry a key byte, a value-type byte and the value. A later entry of a key
// overwrites an earlier one; keys 3 and above 7 are read and dropped. The
// five texts are made when asked for: lines use only the value.
class VectorTag {
public:
    float value = 0.0f;

    void fromByteArray(base::container::ByteArray* bytes);

    std::string type() const { return _type.toString(); }
    std::string id() const { return _id.toString(); }
    std::string zoneInfo() const { return _zoneInfo.toString(); }
    std::string entity() const { return _entity.toString(); }
    std::string zoneLinkingInfo() const { return _zoneLinkingInfo.toString(); }

private:
    using Stored = SearializationUtils::StoredValue;

    Stored _type;
    Stored _id;
    Stored _zoneInfo;
    Stored _entity;
    Stored _zoneLinkingInfo;
};

}  // namespace varmo::geometry::serialization::w8q
