/*
 * Manages Metal buffers for vertices, indices and uniform blocks. The static kinds own one buffer,
 * while the streaming and uniform kinds keep a ring indexed by the current swap-chain slot. A
 * streaming upload writes the current slot and marks the others stale, so makeSync has to run in a
 * later slot before getMtlBuffer is used there, or that slot supplies older data. Uniform blocks
 * have no such catch-up: each slot keeps what was last written to it. Destructors pass the buffers
 * to the resource manager under a slot number, so release can wait.
 */
#include "varmo/graphics/metal/MetalBuffers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/graphics/metal/MetalResourceManager.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics::buffer {

namespace metal_detail {

std::uint32_t currentSlot(MetalGraphicsDevice const* device) {
    auto const* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    return manager != nullptr ? manager->getCurrentSwapchainIndex() : 0u;
}

std::uint32_t slotCount(MetalGraphicsDevice const* device) {
    auto const* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    std::uint32_t const count = manager != nullptr ? manager->getSwapChainImageCount() : 0u;
    // The ring constructors subtract 1 from this to get the last slot; a zero would wrap to
    // 4294967295 there.
    return count == 0 ? 1u : count;
}

MTLBufferPtr newBuffer(MetalGraphicsDevice const* device, std::uint64_t length) {
    if (device == nullptr || !device->getDevice() || length == 0) {
        return nullptr;
    }
    return device->getDevice()->newBufferWithLength(length, platform::metal::MTLResourceStorageModeShared);
}

void releaseLater(MetalGraphicsDevice const* device, MTLBufferPtr& buffer, std::uint32_t slot) {
    if (buffer && device != nullptr && device->getRenderingManager() != nullptr &&
        device->getResourceManager() != nullptr) {
        device->getResourceManager()->delayedDeleteBuffer(std::move(buffer), slot);
    }
    // Drops the buffer at once when a manager is missing, and after a hand-over makes sure the
    // caller's pointer is empty.
    buffer.reset();
}

bool copyRange(MTLBufferPtr const& buffer, base::container::ByteArray* data, unsigned offset, std::uint64_t size,
               char const* what) {
    // Summed in 64 bits so the range cannot wrap: offset 4294967290 plus 10 bytes is 4294967300,
    // where 32 bits would give 4 and pass the checks below.
    std::uint64_t const end = std::uint64_t{offset} + size;
    // A missing buffer counts as length 0, so any upload with bytes is refused before contents()
    // is reached. An empty upload at offset 0 still succeeds.
    std::uint64_t const bufferLength = buffer ? buffer->length() : 0;
    std::uint64_t const dataLength = data != nullptr ? data->getLength() : 0;
    if (data == nullptr || end > dataLength || end > bufferLength) {
        common::log2Warn(common::kTagCore,
                         "%s upload of %llu bytes at %u refused: the buffer holds %llu bytes, the data %llu.", what,
                         static_cast<unsigned long long>(size), offset, static_cast<unsigned long long>(bufferLength),
                         static_cast<unsigned long long>(dataLength));
        return false;
    }
    // This moves the position of the caller's array, and nothing here puts it back.
    data->setPosition(offset);
    if (size > 0) {
        std::memcpy(static_cast<std::uint8_t*>(buffer->contents()) + offset, data->getConstBuffer(), size);
    }
    return true;
}

}  // namespace metal_detail

namespace {

using namespace metal_detail;

// Lengths are 32-bit; a product past that is refused rather than wrapped.
std::uint32_t checkedLength(std::uint64_t length, char const* what) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        common::log2Error(common::kTagCore, "%s of %llu bytes refused: too large.", what,
                          static_cast<unsigned long long>(length));
        // Zero makes newBuffer return no buffer, so later uploads with bytes are refused by
        // copyRange. For example, 1073741824 elements of 4 bytes make 4294967296 bytes, one more
        // than fits.
        return 0;
    }
    return static_cast<std::uint32_t>(length);
}

// Grows a ring to hold `slot`, each new slot with a fresh buffer of `length`
// bytes marked stale.
void ensureSlot(MetalGraphicsDevice const* device, std::vector<MTLBufferPtr>& buffers,
                std::vector<std::int32_t>& slotSource, std::uint32_t slot, std::uint32_t length) {
    // The two lists grow together and must stay the same length. A slot whose buffer could not be
    // made keeps its null entry; it is not tried again here.
    while (buffers.size() <= slot) {
        buffers.push_back(newBuffer(device, length));
        slotSource.push_back(-1);
    }
}

MTLBufferPtr const& bufferOfSlot(std::vector<MTLBufferPtr> const& buffers, std::uint32_t slot) {
    // Static because a reference is returned, which must stay valid for a slot beyond the ring.
    static MTLBufferPtr const none;
    return slot < buffers.size() ? buffers[slot] : none;
}

// Only the slot just written holds the latest data.
void markWritten(std::vector<std::int32_t>& slotSource, std::int32_t& lastWrittenSlot, std::uint32_t slot) {
    lastWrittenSlot = static_cast<std::int32_t>(slot);
    // With three slots, an upload in slot 1 leaves {-1, 1, -1}. The slot must already exist, so
    // uploads call ensureSlot first.
    for (auto& source : slotSource) {
        source = -1;
    }
    slotSource[slot] = static_cast<std::int32_t>(slot);
}

// Brings the current slot's buffer up to the latest upload, copying the
// whole buffer at most once per slot per upload.
void catchUp(MetalGraphicsDevice const* device, std::vector<MTLBufferPtr>& buffers,
             std::vector<std::int32_t>& slotSource, std::int32_t lastWrittenSlot, std::uint32_t length) {
    std::uint32_t const slot = currentSlot(device);
    ensureSlot(device, buffers, slotSource, slot, length);
    // Nothing to do when this slot was written or caught up since the last upload, or when nothing
    // has been uploaded yet.
    if (slotSource[slot] != -1 || lastWrittenSlot < 0) {
        return;
    }
    // Taken only after ensureSlot, whose push_back may move the list's storage and leave earlier
    // references dangling.
    auto const& from = buffers[static_cast<std::size_t>(lastWrittenSlot)];
    auto const& to = buffers[slot];
    if (from && to) {
        std::memcpy(to->contents(), from->contents(), std::min(from->length(), to->length()));
    }
    // Continuing the example of slot 1, catching up in slot 2 gives {-1, 1, 1}, and further calls
    // in slot 2 copy nothing until the next upload.
    slotSource[slot] = lastWrittenSlot;
}

void releaseRing(MetalGraphicsDevice const* device, std::vector<MTLBufferPtr>& buffers) {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        // Each buffer is released under its own index, not the current slot, since that is the
        // slot whose frames used it.
        releaseLater(device, buffers[i], static_cast<std::uint32_t>(i));
    }
}

}  // namespace

// ---- static vertex buffer

MetalVertexBuffer::MetalVertexBuffer(MetalGraphicsDevice* device, unsigned byteLength_)
    : MetalBufferBase<IMTLVertexBuffer>(device, 1), byteLength(byteLength_), buffer(newBuffer(device, byteLength_)) {}

MetalVertexBuffer::~MetalVertexBuffer() {
    releaseLater(graphicsDevice, buffer, currentSlot(graphicsDevice));
}

void MetalVertexBuffer::setVertexComponent(std::shared_ptr<VertexComponent const> const& component) {
    vertexComponent = component;
    std::int32_t const size = component ? component->getVertexSize() : 0;
    // Without a usable vertex size the element size falls back to 1, so upload then takes its
    // count as bytes.
    elementSize = size > 0 ? static_cast<std::uint32_t>(size) : 1u;
    // Whole vertices only: 1000 bytes at 32 bytes each give 31, and the last 8 bytes are not
    // counted.
    count = size > 0 ? byteLength / elementSize : 0u;
}

void MetalVertexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count_) {
    // The offset is in bytes but the count is in vertices, so the vertex component should be set
    // before uploading. The buffer's own count does not change.
    copyRange(buffer, data.get(), offset, std::uint64_t{count_} * elementSize, "Vertex buffer");
}

// ---- streaming vertex buffer

MetalStreamVertexBuffer::MetalStreamVertexBuffer(MetalGraphicsDevice* device, unsigned byteLength_)
    : MetalBufferBase<IMTLVertexBuffer>(device, 1), byteLength(byteLength_) {
    // Makes the buffers of all known slots up front; upload and makeSync add more if the current
    // slot ever lies beyond them.
    ensureSlot(device, buffers, slotSource, slotCount(device) - 1, byteLength);
}

MetalStreamVertexBuffer::~MetalStreamVertexBuffer() {
    releaseRing(graphicsDevice, buffers);
}

void MetalStreamVertexBuffer::setVertexComponent(std::shared_ptr<VertexComponent const> const& component) {
    vertexComponent = component;
    std::int32_t const size = component ? component->getVertexSize() : 0;
    elementSize = size > 0 ? static_cast<std::uint32_t>(size) : 1u;
    // Until an upload sets the real number, the count is the full capacity. Setting a component
    // after an upload puts it back to that capacity.
    count = size > 0 ? byteLength / elementSize : 0u;
}

void MetalStreamVertexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                                     unsigned count_) {
    std::uint32_t const slot = currentSlot(graphicsDevice);
    ensureSlot(graphicsDevice, buffers, slotSource, slot, byteLength);
    if (!copyRange(buffers[slot], data.get(), offset, std::uint64_t{count_} * elementSize, "Vertex buffer")) {
        // A refused upload changes neither the count nor the slot marks, so the previous upload
        // stays the one that makeSync spreads.
        return;
    }
    count = count_;
    markWritten(slotSource, lastWrittenSlot, slot);
}

void MetalStreamVertexBuffer::makeSync() {
    catchUp(graphicsDevice, buffers, slotSource, lastWrittenSlot, byteLength);
}

MTLBufferPtr const& MetalStreamVertexBuffer::getMtlBuffer() const {
    // Being const, this neither grows the ring nor copies data; it gives an empty pointer for a
    // slot that upload or makeSync has not yet added.
    return bufferOfSlot(buffers, currentSlot(graphicsDevice));
}

// ---- static index buffer

MetalIndexBuffer::MetalIndexBuffer(MetalGraphicsDevice* device, unsigned elementSize_, unsigned count_)
    : MetalBufferBase<IMTLIndexBuffer>(device, elementSize_),
      count(count_),
      byteLength(checkedLength(std::uint64_t{elementSize_} * count_, "Index buffer")),
      buffer(newBuffer(device, byteLength)) {}

MetalIndexBuffer::~MetalIndexBuffer() {
    releaseLater(graphicsDevice, buffer, currentSlot(graphicsDevice));
}

void MetalIndexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset, unsigned count_) {
    // The count is in elements of the size given at construction: 6 elements of 2 bytes copy 12
    // bytes, starting at the byte offset.
    copyRange(buffer, data.get(), offset, std::uint64_t{count_} * elementSize, "Index buffer");
}

// ---- streaming index buffer

MetalStreamIndexBuffer::MetalStreamIndexBuffer(MetalGraphicsDevice* device, unsigned elementSize_, unsigned count_)
    : MetalBufferBase<IMTLIndexBuffer>(device, elementSize_),
      count(count_),
      byteLength(checkedLength(std::uint64_t{elementSize_} * count_, "Index buffer")) {
    ensureSlot(device, buffers, slotSource, slotCount(device) - 1, byteLength);
}

MetalStreamIndexBuffer::~MetalStreamIndexBuffer() {
    releaseRing(graphicsDevice, buffers);
}

void MetalStreamIndexBuffer::upload(std::shared_ptr<base::container::ByteArray> data, unsigned offset,
                                    unsigned count_) {
    std::uint32_t const slot = currentSlot(graphicsDevice);
    ensureSlot(graphicsDevice, buffers, slotSource, slot, byteLength);
    // The slot becomes the source for the others only after a successful copy; otherwise makeSync
    // goes on using the earlier upload.
    if (copyRange(buffers[slot], data.get(), offset, std::uint64_t{count_} * elementSize, "Index buffer")) {
        markWritten(slotSource, lastWrittenSlot, slot);
    }
}

void MetalStreamIndexBuffer::makeSync() {
    catchUp(graphicsDevice, buffers, slotSource, lastWrittenSlot, byteLength);
}

MTLBufferPtr const& MetalStreamIndexBuffer::getMtlBuffer() const {
    return bufferOfSlot(buffers, currentSlot(graphicsDevice));
}

// ---- uniform buffer

MetalUniformBuffer::MetalUniformBuffer(MetalGraphicsDevice* device, UniformBlockType type_, unsigned blockSize_,
                                       unsigned blockCount)
    : MetalBufferBase<IUniformBuffer>(device, 1),
      type(type_),
      blockSize(blockSize_),
      initialBlockCount(type_ == UniformBlockType::Growable ? 0u : blockCount) {
    _grow(slotCount(device));
    // Also covers a current slot that lies beyond the reported slot count.
    _slot();
}

MetalUniformBuffer::~MetalUniformBuffer() {
    releaseRing(graphicsDevice, buffers);
}

void MetalUniformBuffer::_grow(std::size_t size) {
    while (buffers.size() < size) {
        MTLBufferPtr buffer;
        if (initialBlockCount > 0) {
            buffer = newBuffer(graphicsDevice, std::uint64_t{initialBlockCount} * blockSize);
        }
        // The count is recorded before the buffer is moved away, because afterwards the pointer
        // would test empty and the slot would report no blocks. A failed allocation does record 0,
        // so getSize never promises bytes that are not there.
        slotBlockCounts.push_back(buffer ? initialBlockCount : 0u);
        buffers.push_back(std::move(buffer));
    }
}

std::uint32_t MetalUniformBuffer::_slot() {
    std::uint32_t const slot = currentSlot(graphicsDevice);
    _grow(std::size_t{slot} + 1);
    return slot;
}

std::uint32_t MetalUniformBuffer::_slotIndex() const {
    // Unlike _slot, this leaves the lists alone, so const readers must check the index against
    // their size.
    return currentSlot(graphicsDevice);
}

void MetalUniformBuffer::resize(unsigned blockCount) {
    std::uint32_t const slot = _slot();
    // In 64 bits: a block count that would wrap the byte size must not pass
    // for a smaller one.
    std::uint64_t const wanted = std::uint64_t{blockCount} * blockSize;
    // With 256-byte blocks, 16777216 blocks need 4294967296 bytes, which 32 bits would turn into 0
    // and accept here.
    if (std::uint64_t{slotBlockCounts[slot]} * blockSize >= wanted) {
        return;
    }
    // A command buffer still using the old buffer keeps it alive.
    buffers[slot].reset();
    slotBlockCounts[slot] = 0;
    // The old buffer is already gone, so a refusal leaves this slot with no buffer and no blocks
    // until a later resize succeeds.
    if (wanted > std::numeric_limits<std::uint32_t>::max()) {
        common::log2Error(common::kTagCore, "Uniform buffer of %u blocks of %u bytes refused: too large.", blockCount,
                          blockSize);
        return;
    }
    // The old contents are not carried over; the caller has to write its blocks again after
    // growing.
    buffers[slot] = newBuffer(graphicsDevice, wanted);
    slotBlockCounts[slot] = buffers[slot] ? blockCount : 0u;
}

std::shared_ptr<base::container::ByteArray> MetalUniformBuffer::getMappedData() {
    std::uint32_t const slot = _slot();
    auto const& buffer = buffers[slot];
    if (!buffer) {
        // Callers get an empty array, never a null pointer, when the slot has no buffer.
        return std::make_shared<base::container::ByteArray>(nullptr, 0u, true);
    }
    // The view stays tied to this slot's present buffer, so it should be fetched again after a
    // resize or once the current slot changes.
    return std::make_shared<base::container::ByteArray>(buffer->contents(), getSize(), true);
}

std::uint32_t MetalUniformBuffer::getSize() const {
    return getNumBlocks() * blockSize;
}

std::uint32_t MetalUniformBuffer::getNumBlocks() const {
    std::uint32_t const slot = _slotIndex();
    return slot < slotBlockCounts.size() ? slotBlockCounts[slot] : 0u;
}

void MetalUniformBuffer::update(unsigned offset, unsigned size, void const* data) {
    auto const& buffer = getBuffer();
    std::uint64_t const end = std::uint64_t{offset} + size;
    std::uint64_t const length = buffer ? buffer->length() : 0;
    // Null data is accepted only with size 0, which then copies nothing.
    if (end > length || (data == nullptr && size > 0)) {
        common::log2Warn(common::kTagCore, "Uniform update of %u bytes at %u refused: the buffer holds %llu bytes.",
                         size, offset, static_cast<unsigned long long>(length));
        return;
    }
    if (size > 0) {
        std::memcpy(static_cast<std::uint8_t*>(buffer->contents()) + offset, data, size);
    }
}

MTLBufferPtr const& MetalUniformBuffer::getBuffer() const {
    // The reference is to the ring's own entry, which resize replaces; copy the pointer to keep
    // the buffer across one.
    return bufferOfSlot(buffers, _slotIndex());
}

}  // namespace varmo::graphics::buffer
