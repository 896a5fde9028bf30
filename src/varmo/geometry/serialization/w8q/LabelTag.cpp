/*
 * Fills a label tag from its counted entries; a field whose key does not occur keeps the value it
 * had before the call.
 */
#include "varmo/geometry/serialization/w8q/LabelTag.h"

#include <cstdint>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/serialization/SearializationUtils.h"

namespace varmo::geometry::serialization::w8q {

void LabelTag::fromByteArray(base::container::ByteArray* bytes) {
    unsigned int const count = bytes->readUint8();
    for (unsigned int i = 0; i < count; ++i) {
        unsigned char const key = bytes->readUint8();
        std::uint16_t const valueType = bytes->readUint8();
        switch (key) {
            case 1: idType = SearializationUtils::readValue<std::string>(&valueType, bytes); break;
            case 2: id = SearializationUtils::readValue<std::string>(&valueType, bytes); break;
            case 3: angle = SearializationUtils::readValue<float>(&valueType, bytes); break;
            // The value still has to be consumed, or its bytes would be taken for the next entry's
            // key.
            default: SearializationUtils::readValue<int>(&valueType, bytes); break;
        }
    }
}

}  // namespace varmo::geometry::serialization::w8q
