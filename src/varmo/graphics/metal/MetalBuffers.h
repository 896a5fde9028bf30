#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"

namespace varmo::platform::metal {
class MTLBuffer;
}

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::graphics {
class MetalGraphicsDevice;
}

namespace varmo::graphics::buffer {

using MTLBufferPtr = std::shared_ptr<platform::metal::MTLBuffer>;

class IMTLVertexBuffer : public IVertexBuffer {
public:
    // The Metal buffer to bind for the current frame.
    virtual MTLBufferPtr const& getMtlBuffer() const = 0;
};

class IMTLIndexBuffer : public IIndexBuffer {
public:
    virtual MTLBufferPtr const& getMtlBuffer() const = 0;
};

enum class UniformBlockType : std::uint32_t {
    // Every slot's buffer is made at construction with the given block count.
    Fixed = 0,
    // No blocks and no buffers until `resize`; each slot grows while current.
    Growable = 1,
};

// The per-draw and per-pass uniform blocks of the passes.
class IUniformBuffer : public base::object::IObject {
public:
    // Grows the current slot to at least `blockCount` blocks; never shrinks.
    virtual void resize(unsigned blockCount) = 0;
    // Borrows the current slot's bytes (getSize() of them); never frees them.
    virtual std::shared_ptr<base::container::ByteArray> getMappedData() = 0;
    virtual void unmapData() = 0;
    virtual std::uint32_t getSize() const = 0;
    virtual std::uint32_t getNumBlocks() const = 0;
    virtual std::uint32_t getBlockSize() const = 0;
    virtual UniformBlockType getType() const = 0;
};

// What every Metal buffer shares: the device that made it and the size of
// one element. All Metal buffers are CPU-visible (shared storage) and are
// written by copying into their contents. Render thread only.
template <class I>
class MetalBufferBase : public base::object::ObjectBase<I> {
public:
    MetalBufferBase(MetalGraphicsDevice* device, std::uint32_t elementSize_)
        : graphicsDevice(device), elementSize(elementSize_) {}

    // Metal buffers have no integer handle.
    virtual std::uint32_t getHandle() const { return 0; }
    virtual std::uint32_t getElementSize() const { return elementSize; }

    MetalGraphicsDevice* getGraphicsDevice() const { return graphicsDevice; }

protected:
    MetalGraphicsDevice* graphicsDevice;
    std::uint32_t elementSize;
};

// Helpers shared by the buffer classes, on the device's managers.
namespace metal_detail {
// The current swap-chain slot; 0 before the device has a rendering manager.
std::uint32_t currentSlot(MetalGraphicsDevice const* device);
// The number of swap-chain slots, at least 1.
std::uint32_t slotCount(MetalGraphicsDevice const* device);
// A new shared-storage buffer; nil for length 0.
MTLBufferPtr newBuffer(MetalGraphicsDevice const* device, std::uint64_t length);
// Hands the buffer to the resource manager under `slot` when the device has
// both managers; otherwise it goes at once. Clears `buffer` either way.
void releaseLater(MetalGraphicsDevice const* device, MTLBufferPtr& buffer, std::uint32_t slot);
// Copies `size` bytes from `data` at byte `offset` into `buffer` at `offset`
// when the range lies inside both; otherwise logs and copies nothing.
bool copyRange(MTLBufferPtr const& buffer, base::container::ByteArray* data, unsigned offset, std::uint64_t size,
               char const* what);
}  // namespace metal_detail

// A static vertex buffer: one Metal buffer written in place.
class MetalVertexBuffer : public MetalBufferBase<IMTLVertexBuffer> {
public:
    MetalVertexBuffer(MetalGraphicsDevice* device, unsigned byteLength);
    ~MetalVertexBuffer() override;

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override {}
    std::shared_ptr<VertexComponent const> const& getVertexComponent() const override { return vertexComponent; }
    void setVertexComponent(std::shared_ptr<VertexComponent const> const& component) override;
    std::uint32_t getByteLength() const override { return byteLength; }
    std::uint32_t getCount() const override { return count; }
    BufferUsageType getUsageType() const override { return BufferUsageType::StaticDraw; }
    void* getBuffer() const override { return buffer.get(); }
    MTLBufferPtr const& getMtlBuffer() const override { return buffer; }

private:
    std::uint32_t count = 0;
    std::uint32_t byteLength;
    std::shared_ptr<VertexComponent const> vertexComponent;
    MTLBufferPtr buffer;
};

// A streaming vertex buffer: one Metal buffer per swap-chain slot, so that
// the CPU never writes memory an earlier frame's GPU work may still read.
// Slots that missed the latest upload catch up in `makeSync`.
class MetalStreamVertexBuffer : public MetalBufferBase<IMTLVertexBuffer> {
public:
    MetalStreamVertexBuffer(MetalGraphicsDevice* device, unsigned byteLength);
    ~MetalStreamVertexBuffer() override;

    // The count becomes this upload's vertex count.
    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override;
    std::shared_ptr<VertexComponent const> const& getVertexComponent() const override { return vertexComponent; }
    void setVertexComponent(std::shared_ptr<VertexComponent const> const& component) override;
    std::uint32_t getByteLength() const override { return byteLength; }
    std::uint32_t getCount() const override { return count; }
    BufferUsageType getUsageType() const override { return BufferUsageType::StreamDraw; }
    void* getBuffer() const override { return getMtlBuffer().get(); }
    MTLBufferPtr const& getMtlBuffer() const override;

    std::vector<MTLBufferPtr> const& getSlotBuffers() const { return buffers; }
    std::int32_t getLastWrittenSlot() const { return lastWrittenSlot; }

private:
    std::uint32_t byteLength;
    std::int32_t lastWrittenSlot = -1;
    std::uint32_t count = 0;
    // Per slot: the slot whose data it holds, -1 when it is stale.
    std::vector<std::int32_t> slotSource;
    std::vector<MTLBufferPtr> buffers;
    std::shared_ptr<VertexComponent const> vertexComponent;
};

// A static index buffer. Its data type reads unsigned 16-bit whatever the
// element size it was made with.
class MetalIndexBuffer : public MetalBufferBase<IMTLIndexBuffer> {
public:
    MetalIndexBuffer(MetalGraphicsDevice* device, unsigned elementSize, unsigned count);
    ~MetalIndexBuffer() override;

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override {}
    void* getBuffer() const override { return buffer.get(); }
    DataType getDataType() const override { return DataType::UInt16; }
    std::uint32_t getCount() const override { return count; }
    std::uint32_t getByteLength() const override { return byteLength; }
    MTLBufferPtr const& getMtlBuffer() const override { return buffer; }
    BufferUsageType getUsageType() const { return BufferUsageType::StaticDraw; }

private:
    std::uint32_t count;
    std::uint32_t byteLength;
    MTLBufferPtr buffer;
};

// A streaming index buffer, one Metal buffer per slot as the streaming
// vertex buffer. Its count stays the one it was made with.
class MetalStreamIndexBuffer : public MetalBufferBase<IMTLIndexBuffer> {
public:
    MetalStreamIndexBuffer(MetalGraphicsDevice* device, unsigned elementSize, unsigned count);
    ~MetalStreamIndexBuffer() override;

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override;
    void* getBuffer() const override { return getMtlBuffer().get(); }
    DataType getDataType() const override { return DataType::UInt16; }
    std::uint32_t getCount() const override { return count; }
    std::uint32_t getByteLength() const override { return byteLength; }
    MTLBufferPtr const& getMtlBuffer() const override;
    BufferUsageType getUsageType() const { return BufferUsageType::StreamDraw; }

    std::vector<MTLBufferPtr> const& getSlotBuffers() const { return buffers; }

private:
    std::uint32_t count;
    std::uint32_t byteLength;
    std::int32_t lastWrittenSlot = -1;
    std::vector<std::int32_t> slotSource;
    std::vector<MTLBufferPtr> buffers;
};

// Uniform blocks, one Metal buffer per slot. Writing the current slot only
// never touches memory an earlier frame may still read; within a frame the
// GPU sees the last contents written.
class MetalUniformBuffer : public MetalBufferBase<IUniformBuffer> {
public:
    MetalUniformBuffer(MetalGraphicsDevice* device, UniformBlockType type, unsigned blockSize, unsigned blockCount);
    ~MetalUniformBuffer() override;

    void resize(unsigned blockCount) override;
    std::shared_ptr<base::container::ByteArray> getMappedData() override;
    void unmapData() override {}
    std::uint32_t getSize() const override;
    std::uint32_t getNumBlocks() const override;
    std::uint32_t getBlockSize() const override { return blockSize; }
    UniformBlockType getType() const override { return type; }

    // Copies `size` bytes into the current slot's buffer at `offset`; a range
    // past the buffer is refused with a log line.
    void update(unsigned offset, unsigned size, void const* data);
    // The current slot's buffer; nil for a growable buffer not yet resized
    // in this slot.
    MTLBufferPtr const& getBuffer() const;

    std::vector<MTLBufferPtr> const& getSlotBuffers() const { return buffers; }

private:
    // Grows the lists to `size` slots; a fixed buffer's new slots get their
    // blocks at once.
    void _grow(std::size_t size);
    // The current slot, with the lists grown to hold it.
    std::uint32_t _slot();
    std::uint32_t _slotIndex() const;

    UniformBlockType type;
    std::uint32_t blockSize;
    // Made with; the block count new slots of a fixed buffer get.
    std::uint32_t initialBlockCount;
    std::vector<std::uint32_t> slotBlockCounts;
    std::vector<MTLBufferPtr> buffers;
};

}  // namespace varmo::graphics::buffer
