#pragma once

#include <vk_mem_alloc.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/vulkan/IDefraggableBuffer.h"

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::graphics {
class VulkanDevice;
class VulkanGraphicsDevice;
}  // namespace varmo::graphics

namespace varmo::graphics::buffer {

struct VkBufferSet {
    VkBuffer buffer = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
};

// What the four Vulkan buffers share: the device, one descriptor record per
// device buffer and the element size. Host-visible memory written through a
// mapping; every device buffer may be moved by the resource manager's
// compaction, which hands the owner the new handle.
template <class I>
class BufferBase : public base::object::ObjectBase<I> {
public:
    // The record of the current frame's buffer; a static buffer has one
    // record, which answers for every frame.
    VkDescriptorBufferInfo const* getBufferInfo() const;
    std::uint32_t getHandle() const { return 0; }
    std::uint32_t getElementSize() const { return elementSize_; }
    std::vector<VkDescriptorBufferInfo> const& getBufferInfos() const { return bufferInfos_; }

protected:
    BufferBase(VulkanGraphicsDevice* device, std::uint32_t elementSize);
    // The creation record shared by all: host-visible, sharing between the
    // graphics and transfer families when they differ.
    VkResult _createBuffer(VkBufferUsageFlags usage, std::uint32_t byteLength, IDefraggableBuffer* owner,
                           unsigned index, VkBufferSet& out);
    // Writes `count` elements at byte `offset` of `bytes` to the same offset of
    // the mapped `allocation`; refuses, with a log line, what does not fit.
    bool _write(VmaAllocation allocation, std::uint32_t byteLength, base::container::ByteArray& bytes,
                std::uint32_t offset, std::uint32_t count) const;
    std::uint32_t _currentIndex() const;
    void _release(std::vector<VkBufferSet> const& sets, bool perFrame);

    VulkanGraphicsDevice* device_;
    VulkanDevice* vulkanDevice_;
    std::vector<VkDescriptorBufferInfo> bufferInfos_;
    std::uint32_t elementSize_;
};

// One device buffer of indices, written in place.
class VulkanIndexBuffer : public BufferBase<IIndexBuffer>, public IDefraggableBuffer {
public:
    VulkanIndexBuffer(VulkanGraphicsDevice* device, unsigned elementSize, unsigned count);
    ~VulkanIndexBuffer() override;

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override {}
    void* getBuffer() const override { return const_cast<VkBuffer*>(&buffer_); }
    DataType getDataType() const override { return DataType::UInt16; }
    std::uint32_t getElementSize() const override { return elementSize_; }
    std::uint32_t getCount() const override { return count_; }
    std::uint32_t getByteLength() const override { return byteLength_; }
    BufferUsageType getUsageType() const { return BufferUsageType::StaticDraw; }
    void updateBufferInfo(unsigned index, VkBuffer buffer, VmaAllocation allocation) override;

private:
    std::uint32_t count_;
    std::uint32_t byteLength_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VmaAllocation allocation_ = VK_NULL_HANDLE;
};

// One device buffer of vertices of one layout, written in place.
class VulkanVertexBuffer : public BufferBase<IVertexBuffer>, public IDefraggableBuffer {
public:
    VulkanVertexBuffer(VulkanGraphicsDevice* device, unsigned byteLength);
    ~VulkanVertexBuffer() override;

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    void makeSync() override {}
    std::shared_ptr<VertexComponent const> const& getVertexComponent() const override { return vertexComponent_; }
    void setVertexComponent(std::shared_ptr<VertexComponent const> const& component) override;
    std::uint32_t getByteLength() const override { return byteLength_; }
    std::uint32_t getCount() const override { return count_; }
    BufferUsageType getUsageType() const override { return BufferUsageType::StaticDraw; }
    void* getBuffer() const override { return const_cast<VkBuffer*>(&buffer_); }
    VmaAllocation getAllocation() const { return allocation_; }
    void updateBufferInfo(unsigned index, VkBuffer buffer, VmaAllocation allocation) override;

private:
    std::uint32_t count_ = 0;
    std::uint32_t byteLength_;
    std::shared_ptr<VertexComponent const> vertexComponent_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VmaAllocation allocation_ = VK_NULL_HANDLE;
};

// One device buffer per swap-chain image: an upload writes the current
// image's buffer, and each other image's buffer copies the retained source
// once, in makeSync, when that image is current again.
template <class I>
class StreamBufferBase : public BufferBase<I>, public IDefraggableBuffer {
public:
    ~StreamBufferBase() override;

    void makeSync() override;
    // The current image's VkBufferSet; null when it has none.
    void* getBuffer() const override;
    void updateBufferInfo(unsigned index, VkBuffer buffer, VmaAllocation allocation) override;
    std::uint32_t getByteLength() const override { return byteLength_; }

    std::vector<std::int32_t> const& getSyncState() const { return syncState_; }
    std::vector<VkBufferSet> const& getBufferSets() const { return bufferSets_; }

protected:
    StreamBufferBase(VulkanGraphicsDevice* device, std::uint32_t elementSize, std::uint32_t byteLength,
                     VkBufferUsageFlags usage);
    // Writes the current image's buffer and retains the source for the others.
    bool _upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count);

    std::uint32_t byteLength_;

private:
    std::int32_t uploadedIndex_ = -1;
    std::vector<VkBufferSet> bufferSets_;
    std::vector<std::int32_t> syncState_;
    std::shared_ptr<base::container::ByteArray> source_;
    std::uint32_t sourceOffset_ = 0;
    std::uint32_t sourceCount_ = 0;
};

class VulkanStreamVertexBuffer : public StreamBufferBase<IVertexBuffer> {
public:
    VulkanStreamVertexBuffer(VulkanGraphicsDevice* device, unsigned byteLength);

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    std::shared_ptr<VertexComponent const> const& getVertexComponent() const override { return vertexComponent_; }
    void setVertexComponent(std::shared_ptr<VertexComponent const> const& component) override;
    std::uint32_t getCount() const override { return count_; }
    BufferUsageType getUsageType() const override { return BufferUsageType::StreamDraw; }

private:
    std::shared_ptr<VertexComponent const> vertexComponent_;
    std::uint32_t count_ = 0;
};

class VulkanStreamIndexBuffer : public StreamBufferBase<IIndexBuffer> {
public:
    VulkanStreamIndexBuffer(VulkanGraphicsDevice* device, unsigned elementSize, unsigned count);

    void upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) override;
    DataType getDataType() const override { return DataType::UInt16; }
    std::uint32_t getElementSize() const override { return elementSize_; }
    std::uint32_t getCount() const override { return count_; }
    BufferUsageType getUsageType() const { return BufferUsageType::StreamDraw; }

private:
    std::uint32_t count_;
};

}  // namespace varmo::graphics::buffer
