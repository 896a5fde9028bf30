#pragma once

#include "varmo/base/object/IObject.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::geometry::style {
class IStylesSet;
}

namespace varmo::geometry::serialization {

// One typed record of a tile's chunk group.
class ISerializationChunk : public base::object::IObject {
public:
    // Tiles are read only: writing does nothing.
    virtual void toByteArray(base::container::ByteArray* bytes) = 0;
    // Reads the payload at the array's position, resolving style ids against
    // `styles`, and adds what it decodes to its group's builder input.
    virtual void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet& styles) = 0;
};

}  // namespace varmo::geometry::serialization
