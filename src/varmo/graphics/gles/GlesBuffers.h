/*
 * Declares the vertex, index and render buffer objects, each pairing one GL object name with the
 * shared context it belongs to. A vertex buffer is constructed with a byte length, while its
 * layout arrives separately through setVertexComponent. Sizes of a render buffer are fixed at
 * construction, and the GL object is made beforehand and handed in as a handle. The shared context
 * pointer in each class keeps the context alive through the destructor body, so the GL object can
 * still be given back there.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IRenderBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/device/IRenderingContext.h"

namespace varmo::graphics::buffer {

// A GL array buffer of fixed byte length; its vertex count follows the layout
// set on it. `offset` of an upload is a byte offset into both the data and the
// buffer.
class VertexBuffer : public base::object::ObjectBase<IVertexBuffer> {
public:
    VertexBuffer(std::shared_ptr<device::IRenderingContext> context, std::uint32_t byteLength,
                 BufferUsageType usageType);
    ~VertexBuffer() override;

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override {}
    // Returns a reference to the member itself, so a reference kept by the caller shows the new
    // layout after setVertexComponent; copy the pointer to hold on to the old one. It is null
    // while no layout has been set.
    std::shared_ptr<VertexComponent const> const& getVertexComponent() const override {
        return vertexComponent;
    }
    void setVertexComponent(std::shared_ptr<VertexComponent const> const& component) override;
    std::uint32_t getByteLength() const override { return byteLength; }
    std::uint32_t getCount() const override { return count; }
    BufferUsageType getUsageType() const override { return usageType; }
    // Gives the address of the handle member, not of vertex data, so the caller must read a
    // std::uint32_t through it and must not use it after this object is gone.
    void* getBuffer() const override { return const_cast<std::uint32_t*>(&handle); }
    std::uint32_t getVertexSize() const { return vertexSize; }
    std::uint32_t getHandle() const { return handle; }

private:
    std::shared_ptr<device::IRenderingContext> context;
    std::shared_ptr<VertexComponent const> vertexComponent;
    BufferUsageType usageType;
    std::uint32_t count = 0;
    std::uint32_t byteLength;
    // Starts at 0 like count, since the size of a vertex is unknown without a layout; do not
    // divide by it before one is set.
    std::uint32_t vertexSize = 0;
    std::uint32_t handle = 0;
};

// A GL element array buffer of unsigned byte or unsigned short indices.
class IndexBuffer : public base::object::ObjectBase<IIndexBuffer> {
public:
    // Any other index type throws std::logic_error.
    IndexBuffer(std::shared_ptr<device::IRenderingContext> context, DataType dataType,
                std::uint32_t byteLength, BufferUsageType usageType);
    ~IndexBuffer() override;

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override {}
    // As in VertexBuffer, this points at the GL name stored in the object and not at the indices.
    void* getBuffer() const override { return const_cast<std::uint32_t*>(&handle); }
    DataType getDataType() const override { return dataType; }
    std::uint32_t getElementSize() const override { return elementSize; }
    std::uint32_t getCount() const override { return count; }
    std::uint32_t getByteLength() const override { return byteLength; }

private:
    DataType dataType;
    std::uint32_t elementSize = 0;
    std::uint32_t byteLength;
    std::uint32_t count = 0;
    BufferUsageType usageType;
    std::uint32_t handle = 0;
    // Declared last, so it is initialised after the other members, whatever order a constructor
    // lists them in; no other member's initialiser may read it.
    std::shared_ptr<device::IRenderingContext> context;
};

// Owns a render buffer the context made.
class RenderBuffer : public base::object::ObjectBase<IRenderBuffer> {
public:
    // The initialisers read the parameters, which hide the members of the same names; the
    // moved-from context parameter is not used again.
    RenderBuffer(std::shared_ptr<device::IRenderingContext> context, std::uint32_t handle,
                 std::uint32_t width, std::uint32_t height)
        : context(std::move(context)), width(width), height(height), handle(handle) {}
    ~RenderBuffer() override;

    std::uint32_t getWidth() const override { return width; }
    std::uint32_t getHeight() const override { return height; }
    std::uint32_t getHandle() const override { return handle; }

private:
    std::shared_ptr<device::IRenderingContext> context;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t handle;
};

}  // namespace varmo::graphics::buffer
