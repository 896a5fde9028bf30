#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::graphics::buffer {

// A GPU index buffer of unsigned byte or unsigned short indices.
class IIndexBuffer : public base::object::IObject {
public:
    // Writes `count` indices from `data` starting at index `offset`.
    virtual void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                        unsigned count) = 0;
    virtual void makeSync() = 0;
    // The back end's buffer object; on OpenGL ES a pointer to the buffer name.
    virtual void* getBuffer() const = 0;
    virtual DataType getDataType() const = 0;
    // Bytes per index.
    virtual std::uint32_t getElementSize() const = 0;
    // The number of indices the buffer holds.
    virtual std::uint32_t getCount() const = 0;
    virtual std::uint32_t getByteLength() const = 0;
};

}  // namespace varmo::graphics::buffer
