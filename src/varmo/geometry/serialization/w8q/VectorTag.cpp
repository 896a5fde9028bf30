#include "varmo/geometry/serialization/w8q/VectorTag.h"

#include <cstdint>

#include "varmo/base/container/ByteArray.h"

namespace varmo::geometry::serialization::w8q {

void VectorTag::fromByteArray(base::container::ByteArray* bytes) {
    unsigned int const count = bytes->readUint8();
    // The value entry before it becomes the float, and dropped entries, which
    // are read for their length alone.
    Stored scratch;
    // Where each key's entry goes, looked up rather than branched to: the keys
    // of a record follow no pattern a branch predictor could learn.
    Stored* const fields[8] = {&scratch, &_type,     &_id,     &scratch,
                               &scratch, &_zoneInfo, &_entity, &_zoneLinkingInfo};
    for (unsigned int i = 0; i < count; ++i) {
        unsigned char const key = bytes->readUint8();
        std::uint16_t const valueType = bytes->readUint8();
        fields[key < 8 ? key : 0]->read(valueType, bytes);
        if (key == 4) {
            value = scratch.toFloat();
        }
    }
}

}  // namespace varmo::geometry::serialization::w8q
