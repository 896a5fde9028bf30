#include "varmo/geometry/serialization/w8q/VectorTag.h"

#include <cstdint>

#include "varmo/base/container/ByteArray.h"

namespace varmo::geometry::serialization::w8q {

void VectorTag::fromByteArray(base::container::ByteArray* bytes) {
    unsigned int const count = bytes->readUint8();
    // A dropped entry is read for its length alone.
    Stored dropped;
    for (unsigned int i = 0; i < count; ++i) {
        unsigned char const key = bytes->readUint8();
        std::uint16_t const valueType = bytes->readUint8();
        switch (key) {
            case 1: _type.read(valueType, bytes); break;
            case 2: _id.read(valueType, bytes); break;
            case 4: value = SearializationUtils::readValue<float>(&valueType, bytes); break;
            case 5: _zoneInfo.read(valueType, bytes); break;
            case 6: _entity.read(valueType, bytes); break;
            case 7: _zoneLinkingInfo.read(valueType, bytes); break;
            default: dropped.read(valueType, bytes); break;
        }
    }
}

}  // namespace varmo::geometry::serialization::w8q
