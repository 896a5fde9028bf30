/*
 * Wraps buffer objects of the rendering context in classes that own their handles: the
 * constructors of the vertex and index buffers create the object, and the destructors delete it.
 * Each buffer shares ownership of its context, so the context is still there when the handle is
 * given back. Uploads are checked against both the source data and the buffer, and a range that
 * does not fit is logged and dropped whole.
 */
#include "varmo/graphics/gles/GlesBuffers.h"

#include <stdexcept>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/VertexComponent.h"

namespace varmo::graphics::buffer {

namespace {

// The range [offset, offset + size) must lie inside both the data and the
// buffer; computed in 64 bits so that neither count × size nor the sum wraps.
bool rangeFits(std::uint64_t offset, std::uint64_t size, std::uint64_t dataCapacity,
               std::uint64_t bufferLength) {
    // With 32 bytes on both sides, offset 8 and size 24 end at 32 and fit; offset 12 with the same
    // size ends at 36 and is refused.
    std::uint64_t const end = offset + size;
    return size <= dataCapacity && end <= dataCapacity && end <= bufferLength;
}

}  // namespace

VertexBuffer::VertexBuffer(std::shared_ptr<device::IRenderingContext> context_, std::uint32_t byteLength_,
                           BufferUsageType usageType_)
    : context(std::move(context_)), usageType(usageType_), byteLength(byteLength_) {
    handle = context->makeBufferObject(BufferObjectType::ArrayBuffer, byteLength, usageType);
}

VertexBuffer::~VertexBuffer() {
    context->deleteBufferObject(BufferObjectType::ArrayBuffer, handle);
}

void VertexBuffer::setVertexComponent(std::shared_ptr<VertexComponent const> const& component) {
    vertexComponent = component;
    vertexSize = component ? static_cast<std::uint32_t>(component->getVertexSize()) : 0;
    // Whole vertices only: 100 bytes at 32 bytes a vertex give 3, with 4 bytes left over. A null
    // component gives size 0, which must not reach the division.
    count = vertexSize == 0 ? 0 : byteLength / vertexSize;
}

void VertexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                          unsigned count_) {
    // The count is in vertices but the offset is in bytes.
    std::uint64_t const size = std::uint64_t(count_) * vertexSize;
    if (!data || !rangeFits(offset, size, data->getCapacity(), byteLength)) {
        common::log2Debug(common::kTagCore, "invalid vertex buffer upload parameter: numVertices(%u)",
                          count_);
        return;
    }
    // One offset serves as both the data's position and the place in the buffer, so the data is
    // laid out like the whole buffer. The narrowing cast below loses nothing, since the size was
    // checked against a 32-bit length.
    data->setPosition(offset);
    context->updateBufferObject(handle, BufferObjectType::ArrayBuffer, data->getConstBuffer(), offset,
                                static_cast<unsigned>(size));
}

IndexBuffer::IndexBuffer(std::shared_ptr<device::IRenderingContext> context_, DataType dataType_,
                         std::uint32_t byteLength_, BufferUsageType usageType_)
    : dataType(dataType_), byteLength(byteLength_), usageType(usageType_), context(std::move(context_)) {
    if (dataType == DataType::UInt16) {
        elementSize = 2;
    } else if (dataType == DataType::UInt8) {
        elementSize = 1;
    } else {
        // Thrown before the buffer object is made; a constructor that throws never reaches its
        // destructor, so a handle made earlier would leak.
        throw std::logic_error("invalid index buffer data type");
    }
    // Rounds down: 7 bytes of UInt16 hold 3 indices.
    count = byteLength / elementSize;
    handle = context->makeBufferObject(BufferObjectType::ElementArrayBuffer, byteLength, usageType);
}

IndexBuffer::~IndexBuffer() {
    context->deleteBufferObject(BufferObjectType::ElementArrayBuffer, handle);
}

void IndexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count_) {
    std::uint64_t const size = std::uint64_t(count_) * elementSize;
    if (!data || !rangeFits(offset, size, data->getCapacity(), byteLength)) {
        common::log2Warn(common::kTagCore, "invalid index buffer upload parameter: numVertices(%u)", count_);
        return;
    }
    data->setPosition(offset);
    context->updateBufferObject(handle, BufferObjectType::ElementArrayBuffer, data->getConstBuffer(), offset,
                                static_cast<unsigned>(size));
}

RenderBuffer::~RenderBuffer() {
    context->deleteRenderBuffer(handle);
}

}  // namespace varmo::graphics::buffer
