#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::graphics::buffer {

class VertexComponent;

// A GPU vertex buffer of one layout. The back end that made it frees the GPU
// object when the last pointer goes.
class IVertexBuffer : public base::object::IObject {
public:
    // Writes `count` vertices from `data` starting at vertex `offset`.
    virtual void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                        unsigned count) = 0;
    // Makes written data visible to the GPU.
    virtual void makeSync() = 0;
    virtual std::shared_ptr<VertexComponent const> const& getVertexComponent() const = 0;
    virtual void setVertexComponent(std::shared_ptr<VertexComponent const> const& component) = 0;
    virtual std::uint32_t getByteLength() const = 0;
    // The number of vertices the buffer holds.
    virtual std::uint32_t getCount() const = 0;
    virtual BufferUsageType getUsageType() const = 0;
    // The back end's buffer object; on OpenGL ES a pointer to the buffer name.
    virtual void* getBuffer() const = 0;
};

}  // namespace varmo::graphics::buffer
