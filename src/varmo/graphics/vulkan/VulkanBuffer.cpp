/*
 * Puts index and vertex data into host-visible Vulkan memory, either in one buffer written in
 * place or in one buffer per swap-chain image. Creation, bounds-checked copying and deferred
 * deletion sit in BufferBase, and the current swap-chain index picks the buffer and descriptor
 * record to use. A stream upload writes the current image's buffer and keeps the source; makeSync
 * later brings each other image's buffer up to date when its turn comes. So makeSync has to run in
 * a frame before that frame's buffer is read.
 */
#include "varmo/graphics/vulkan/VulkanBuffer.h"

#include <cstring>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"

namespace varmo::graphics::buffer {

using common::kTagCore;

// Both device pointers are borrowed. The destructors go through device_ again in _release, so the
// graphics device must outlive the buffer.
template <class I>
BufferBase<I>::BufferBase(VulkanGraphicsDevice* device, std::uint32_t elementSize)
    : device_(device), vulkanDevice_(device->getDevice().get()), elementSize_(elementSize) {}

// Null means that no device buffer could be made. The pointer leads into bufferInfos_, where
// updateBufferInfo changes the handle in place, so it must not be kept longer than the buffer
// object.
template <class I>
VkDescriptorBufferInfo const* BufferBase<I>::getBufferInfo() const {
    if (bufferInfos_.empty()) {
        return nullptr;
    }
    std::uint32_t const index = _currentIndex();
    // A static buffer's one record stands for every frame.
    return index < bufferInfos_.size() ? &bufferInfos_[index] : &bufferInfos_.front();
}

// Without a drawing manager the index is 0, which selects the first buffer.
template <class I>
std::uint32_t BufferBase<I>::_currentIndex() const {
    auto const& drawing = device_->getDrawingManager();
    return drawing ? drawing->getCurrentSwapchainIndex() : 0u;
}

template <class I>
VkResult BufferBase<I>::_createBuffer(VkBufferUsageFlags usage, std::uint32_t byteLength, IDefraggableBuffer* owner,
                                      unsigned index, VkBufferSet& out) {
    VulkanResourceManager* const resources = device_->getResourceManager().get();
    if (resources == nullptr || vulkanDevice_ == nullptr) {
        common::log2Error(kTagCore, "No resource manager: the buffer has no memory.");
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // A missing queue counts as family 0. When the two families differ, concurrent sharing lets
    // both use the buffer without ownership transfers; Vulkan wants at least two distinct families
    // for that mode, hence the exclusive branch when they are equal.
    auto const graphics = vulkanDevice_->getGraphicsQueue();
    auto const transfer = vulkanDevice_->getTransferQueue();
    std::uint32_t const families[2] = {graphics ? graphics->getFamilyIndex() : 0u,
                                       transfer ? transfer->getFamilyIndex() : 0u};
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = byteLength;
    info.usage = usage;
    if (families[0] == families[1]) {
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.queueFamilyIndexCount = 1;
    } else {
        info.sharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
    }
    info.pQueueFamilyIndices = families;
    VmaAllocationCreateInfo allocation{};
    allocation.usage = VMA_MEMORY_USAGE_CPU_TO_GPU;
    // Coherent memory is required because _write maps, copies and unmaps without flushing.
    allocation.requiredFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkResult const result =
        resources->createBuffer(&info, &allocation, &out.buffer, &out.allocation, owner, index);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Buffer of %u bytes could not be made: %d", byteLength,
                          static_cast<int>(result));
        // Null handles tell _write and _release that there is nothing behind this set.
        out = {};
    }
    return result;
}

template <class I>
bool BufferBase<I>::_write(VmaAllocation allocation, std::uint32_t byteLength, base::container::ByteArray& bytes,
                           std::uint32_t offset, std::uint32_t count) const {
    // The offset is in bytes but the count is in elements: offset 6 and count 3 at element size 2
    // cover bytes 6 to 11, so end is 12. The sums are 64-bit because 32-bit ones could wrap round
    // and pass the check below.
    std::uint64_t const size = std::uint64_t{count} * elementSize_;
    std::uint64_t const end = std::uint64_t{offset} + size;
    if (end > byteLength || end > bytes.getLength()) {
        common::log2Warn(kTagCore, "Upload of %llu bytes at %u refused: the buffer holds %u, the source %u.",
                         static_cast<unsigned long long>(size), offset, byteLength, bytes.getLength());
        return false;
    }
    VulkanResourceManager* const resources = device_->getResourceManager().get();
    // An empty upload within bounds succeeds without mapping; anything larger fails here when
    // there is no memory to write to.
    if (resources == nullptr || allocation == VK_NULL_HANDLE || size == 0) {
        return size == 0;
    }
    void* mapped = nullptr;
    if (resources->mapMemory(allocation, &mapped) != VK_SUCCESS || mapped == nullptr) {
        common::log2Error(kTagCore, "A buffer could not be mapped.");
        return false;
    }
    bytes.setPosition(0);
    // The same offset applies to both sides, so the source is laid out like the whole buffer and
    // not like the piece being uploaded.
    std::memcpy(static_cast<unsigned char*>(mapped) + offset, bytes.getConstBuffer() + offset, size);
    resources->unmapMemory(allocation);
    return true;
}

// Handles go to the manager's delayed deletion instead of being destroyed here, since submitted
// commands may still refer to them. Per-frame sets are filed under their own position, a static
// buffer under the current index.
template <class I>
void BufferBase<I>::_release(std::vector<VkBufferSet> const& sets, bool perFrame) {
    VulkanResourceManager* const resources = device_->getResourceManager().get();
    if (resources == nullptr || !device_->getDrawingManager()) {
        return;
    }
    std::uint32_t const current = _currentIndex();
    for (std::size_t i = 0; i < sets.size(); ++i) {
        if (sets[i].buffer != VK_NULL_HANDLE) {
            resources->delayedDeleteBuffer(sets[i].buffer, sets[i].allocation,
                                           perFrame ? static_cast<unsigned>(i) : current);
        }
    }
}

// The template bodies live in this source file, so a further buffer interface needs its own
// instantiation line here.
template class BufferBase<IIndexBuffer>;
template class BufferBase<IVertexBuffer>;

namespace {

// Read once, when a stream buffer is constructed. With no drawing manager the count is 0, and the
// buffer then has no sets and refuses each upload.
std::uint32_t swapChainImageCount(VulkanGraphicsDevice* device) {
    auto const& drawing = device->getDrawingManager();
    return drawing ? drawing->getSwapChainImageCount() : 0u;
}

// Marks `index` as holding upload `index` and every other image as stale, in
// order index+1, index+2, ... round the ring.
void markUploaded(std::vector<std::int32_t>& state, std::uint32_t index) {
    // The index must be below the size of the state. With three images and index 2, entry 2
    // becomes 2 and entries 0 and 1 become -1. Without that reset, an entry left from an earlier
    // upload at the same index would pass for current.
    std::size_t const n = state.size();
    state[index] = static_cast<std::int32_t>(index);
    for (std::size_t step = 1; step < n; ++step) {
        state[(index + step) % n] = -1;
    }
}

}  // namespace

// ---- static index buffer

VulkanIndexBuffer::VulkanIndexBuffer(VulkanGraphicsDevice* device, unsigned elementSize, unsigned count)
    : BufferBase<IIndexBuffer>(device, elementSize), count_(count), byteLength_(elementSize * count) {
    VkBufferSet set;
    // On failure the handles stay null and bufferInfos_ stays empty, so the object exists but
    // getBufferInfo gives null and a non-empty upload fails.
    if (_createBuffer(VK_BUFFER_USAGE_INDEX_BUFFER_BIT, byteLength_, this, 0, set) == VK_SUCCESS) {
        buffer_ = set.buffer;
        allocation_ = set.allocation;
        bufferInfos_.push_back({buffer_, 0, byteLength_});
    }
}

VulkanIndexBuffer::~VulkanIndexBuffer() {
    _release({{buffer_, allocation_}}, false);
}

// A null source is ignored, and a refused write shows only in the log, as the result is not passed
// on.
void VulkanIndexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count) {
    if (data) {
        _write(allocation_, byteLength_, *data, offset, count);
    }
}

// The handle is held both in buffer_ and in the descriptor record, so both have to change
// together. Offset and range stay as they were.
void VulkanIndexBuffer::updateBufferInfo(unsigned, VkBuffer buffer, VmaAllocation allocation) {
    buffer_ = buffer;
    allocation_ = allocation;
    if (!bufferInfos_.empty()) {
        bufferInfos_[0].buffer = buffer;
    }
}

// ---- static vertex buffer

VulkanVertexBuffer::VulkanVertexBuffer(VulkanGraphicsDevice* device, unsigned byteLength)
    : BufferBase<IVertexBuffer>(device, 1), byteLength_(byteLength) {
    VkBufferSet set;
    if (_createBuffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, byteLength_, this, 0, set) == VK_SUCCESS) {
        buffer_ = set.buffer;
        allocation_ = set.allocation;
        bufferInfos_.push_back({buffer_, 0, byteLength_});
    }
}

VulkanVertexBuffer::~VulkanVertexBuffer() {
    _release({{buffer_, allocation_}}, false);
}

void VulkanVertexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                                unsigned count) {
    if (data) {
        _write(allocation_, byteLength_, *data, offset, count);
    }
}

// Until a layout is set the element size is 1 and upload counts are bytes; afterwards they are
// vertices. A layout of size 0 is stored but leaves size and count alone, which avoids dividing by
// zero. The division drops a partial vertex: 1000 bytes at 24 give 41.
void VulkanVertexBuffer::setVertexComponent(std::shared_ptr<VertexComponent const> const& component) {
    vertexComponent_ = component;
    if (component && component->getVertexSize() > 0) {
        elementSize_ = static_cast<std::uint32_t>(component->getVertexSize());
        count_ = byteLength_ / elementSize_;
    }
}

void VulkanVertexBuffer::updateBufferInfo(unsigned, VkBuffer buffer, VmaAllocation allocation) {
    buffer_ = buffer;
    allocation_ = allocation;
    if (!bufferInfos_.empty()) {
        bufferInfos_[0].buffer = buffer;
    }
}

// ---- stream buffers

template <class I>
StreamBufferBase<I>::StreamBufferBase(VulkanGraphicsDevice* device, std::uint32_t elementSize,
                                      std::uint32_t byteLength, VkBufferUsageFlags usage)
    : BufferBase<I>(device, elementSize), byteLength_(byteLength) {
    std::uint32_t const images = swapChainImageCount(device);
    for (std::uint32_t i = 0; i < images; ++i) {
        VkBufferSet set;
        if (this->_createBuffer(usage, byteLength_, this, i, set) == VK_SUCCESS) {
            // The three vectors grow together, so an index checked against bufferSets_ also fits
            // the other two. -1 stands for nothing written yet.
            bufferSets_.push_back(set);
            this->bufferInfos_.push_back({set.buffer, 0, byteLength_});
            syncState_.push_back(-1);
        }
    }
}

template <class I>
StreamBufferBase<I>::~StreamBufferBase() {
    this->_release(bufferSets_, true);
}

template <class I>
bool StreamBufferBase<I>::_upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                                  unsigned count) {
    if (!data) {
        return false;
    }
    std::uint32_t const index = this->_currentIndex();
    if (index >= bufferSets_.size()) {
        common::log2Warn(kTagCore, "Stream buffer has %zu buffers: frame %u cannot be written.",
                         bufferSets_.size(), index);
        return false;
    }
    // Written before any state changes, so a refused upload leaves the previous source and sync
    // state in force.
    if (!this->_write(bufferSets_[index].allocation, byteLength_, *data, offset, count)) {
        return false;
    }
    // The source is shared, not copied. Its bytes are read again in makeSync, so they should stay
    // unchanged until the other images have caught up.
    source_ = std::move(data);
    sourceOffset_ = offset;
    sourceCount_ = count;
    uploadedIndex_ = static_cast<std::int32_t>(index);
    markUploaded(syncState_, index);
    return true;
}

// With three images and an upload at index 1, the state is {-1, 1, -1}. When image 2 is current it
// copies and the state becomes {-1, 1, 1}; a second call there does nothing. The retained count is
// multiplied by the element size of this moment, so a vertex layout belongs before the upload.
template <class I>
void StreamBufferBase<I>::makeSync() {
    std::uint32_t const index = this->_currentIndex();
    if (index >= bufferSets_.size()) {
        common::log2Warn(kTagCore, "Stream buffer has %zu buffers: frame %u cannot be synchronised.",
                         bufferSets_.size(), index);
        return;
    }
    if (syncState_[index] == uploadedIndex_ || !source_) {
        return;
    }
    // Marked only after a successful copy, so a failed one is tried again at the next call.
    if (this->_write(bufferSets_[index].allocation, byteLength_, *source_, sourceOffset_, sourceCount_)) {
        syncState_[index] = uploadedIndex_;
    }
}

// Points to a VkBufferSet, where the static buffers give a VkBuffer; callers have to know which
// kind they hold.
template <class I>
void* StreamBufferBase<I>::getBuffer() const {
    std::uint32_t const index = this->_currentIndex();
    return index < bufferSets_.size() ? const_cast<VkBufferSet*>(&bufferSets_[index]) : nullptr;
}

// The sync state is not touched, so the new buffer is taken to hold the same contents as the old
// one.
template <class I>
void StreamBufferBase<I>::updateBufferInfo(unsigned index, VkBuffer buffer, VmaAllocation allocation) {
    if (index < bufferSets_.size()) {
        bufferSets_[index] = {buffer, allocation};
        this->bufferInfos_[index].buffer = buffer;
    }
}

template class StreamBufferBase<IVertexBuffer>;
template class StreamBufferBase<IIndexBuffer>;

VulkanStreamVertexBuffer::VulkanStreamVertexBuffer(VulkanGraphicsDevice* device, unsigned byteLength)
    : StreamBufferBase<IVertexBuffer>(device, 1, byteLength, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) {}

void VulkanStreamVertexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                                      unsigned count) {
    // After a successful upload the count is what was uploaded, while setVertexComponent sets it
    // to the full capacity.
    if (_upload(std::move(data), offset, count)) {
        count_ = count;
    }
}

void VulkanStreamVertexBuffer::setVertexComponent(std::shared_ptr<VertexComponent const> const& component) {
    vertexComponent_ = component;
    if (component && component->getVertexSize() > 0) {
        elementSize_ = static_cast<std::uint32_t>(component->getVertexSize());
        count_ = byteLength_ / elementSize_;
    }
}

VulkanStreamIndexBuffer::VulkanStreamIndexBuffer(VulkanGraphicsDevice* device, unsigned elementSize,
                                                 unsigned count)
    : StreamBufferBase<IIndexBuffer>(device, elementSize, elementSize * count, VK_BUFFER_USAGE_INDEX_BUFFER_BIT),
      count_(count) {}

// count_ keeps the constructor's value, whatever number of indices is uploaded.
void VulkanStreamIndexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                                     unsigned count) {
    _upload(std::move(data), offset, count);
}

}  // namespace varmo::graphics::buffer
