#pragma once

#include <memory>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"

namespace varmo::graphics::buffer {

// The bytes of `count` vertices of the component's size. A length a buffer
// cannot address (past 32 bits) is refused with a log line and answered as
// 0: the buffer is still made, empty, and refuses its uploads in turn, as
// every caller uses the buffer it asked for.
unsigned VertexBufferByteLength(VertexComponent const* component, unsigned count);

// 1 for UInt8, 2 for UInt16; std::logic_error("not support") for any other.
unsigned IndexElementSize(DataType type);

// A back end's vertex buffer of `count` vertices of the component's layout:
// Static for static draw, Stream (one buffer per frame in flight) otherwise.
// Each is made as (device, byte length).
template <class Static, class Stream, class Device>
std::shared_ptr<IVertexBuffer> MakeVertexBuffer(Device* device, std::shared_ptr<VertexComponent const> component,
                                                BufferUsageType usage, unsigned count) {
    unsigned const length = VertexBufferByteLength(component.get(), count);
    std::shared_ptr<IVertexBuffer> made;
    if (usage == BufferUsageType::StaticDraw) {
        made = std::make_shared<Static>(device, length);
    } else {
        made = std::make_shared<Stream>(device, length);
    }
    made->setVertexComponent(component);
    return made;
}

// A back end's index buffer of `count` indices of the type, chosen by usage
// as MakeVertexBuffer does. Each is made as (device, element size, count).
template <class Static, class Stream, class Device>
std::shared_ptr<IIndexBuffer> MakeIndexBuffer(Device* device, DataType type, BufferUsageType usage,
                                              unsigned count) {
    unsigned const elementSize = IndexElementSize(type);
    if (usage == BufferUsageType::StaticDraw) {
        return std::make_shared<Static>(device, elementSize, count);
    }
    return std::make_shared<Stream>(device, elementSize, count);
}

}  // namespace varmo::graphics::buffer
