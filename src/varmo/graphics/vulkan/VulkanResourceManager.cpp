/*
 * Owns the memory allocator and creates, maps and frees buffers and images through it. Deletions
 * can be queued under a frame index and carried out by autoReleaseResources when that index comes
 * round, while command buffers are aged and freed by a counter. Host-visible buffers that have an
 * owner are also recorded in a map, and defragmentation uses it to copy their memory, rebuild
 * their handles and hand the new ones to the owners. The map must therefore match the live
 * buffers, which is why both buffer deletion methods erase from it.
 */
#include "varmo/graphics/vulkan/VulkanResourceManager.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"

namespace varmo::graphics {

using common::kTagCore;

namespace {

// Points the stored create record at its own copy of the family indices.
void repointQueueFamilies(DefragInfo& info) {
    // After the record is copied from the caller, the pointer still refers to the caller's array,
    // so this has to run whenever a record has reached its place in the map or in a local. Null is
    // fine for an empty list, since Vulkan reads the indices only in concurrent sharing mode.
    info.createInfo.pQueueFamilyIndices = info.queueFamilyIndices.empty() ? nullptr : info.queueFamilyIndices.data();
}

}  // namespace

// Only the raw queue pointer is kept, so the caller's queue must outlive this manager. The command
// pool is borrowed too: the destructor resets it but does not destroy it.
VulkanResourceManager::VulkanResourceManager(VulkanDevice* device, std::shared_ptr<VulkanCommandQueue> queue,
                                             VkCommandPool pool)
    : device_(device->getDevice()), commandPool_(pool), queue_(queue.get()) {
    VmaAllocatorCreateInfo info{};
    info.flags = 0;
    info.physicalDevice = device->getPhysicalDevice();
    info.device = device->getDevice();
    info.preferredLargeHeapBlockSize = kPreferredBlockSize;
    info.pAllocationCallbacks = nullptr;
    info.pDeviceMemoryCallbacks = nullptr;
    info.pHeapSizeLimit = nullptr;
    info.pVulkanFunctions = nullptr;
    info.instance = device->getInstanceHandle();
    // Must be the version the instance was created for, or the allocator
    // calls entry points the instance does not have.
    info.vulkanApiVersion = device->getApiVersion();
    VkResult const result = vmaCreateAllocator(&info, &allocator_);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Failed to create the Vulkan memory allocator: %d", static_cast<int>(result));
        throw std::runtime_error("failed to create the Vulkan memory allocator");
    }

    heapCount_ = device->getPhysicalDeviceMemoryProperties().memoryHeapCount;
    // The zero baseline makes a heap with any allocations count as changed on the first
    // defragmentation check.
    heapAllocationBytes_.assign(heapCount_, 0);
}

// The order is fixed: the device must be idle before command buffers and queued resources are
// freed, and the allocator goes last because those resources are released through it.
// resetCommandPool and _clearResources run with the lock held, so they must not take it
// themselves.
VulkanResourceManager::~VulkanResourceManager() {
    lock_.lock();
    vkDeviceWaitIdle(device_);
    resetCommandPool();
    _clearResources();
    vmaDestroyAllocator(allocator_);
    allocator_ = VK_NULL_HANDLE;
    lock_.unlock();
}

VkResult VulkanResourceManager::createBuffer(const VkBufferCreateInfo* bufferInfo,
                                             const VmaAllocationCreateInfo* allocationInfo, VkBuffer* buffer,
                                             VmaAllocation* allocation, buffer::IDefraggableBuffer* owner,
                                             unsigned index, VmaAllocationInfo* resultInfo) {
    VkResult const result = vmaCreateBuffer(allocator_, bufferInfo, allocationInfo, buffer, allocation, resultInfo);
    // Only requiredFlags is tested, so a buffer that merely prefers host-visible memory is not
    // registered. Registered memory is later copied by mapping it, hence the condition.
    if (result != VK_SUCCESS || owner == nullptr ||
        (allocationInfo->requiredFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0) {
        return result;
    }
    // A chained create record cannot be kept past this call, so such a buffer
    // could not be rebuilt faithfully: it stays where it is.
    if (bufferInfo->pNext != nullptr) {
        return result;
    }
    DefragInfo info;
    info.allocation = *allocation;
    info.createInfo = *bufferInfo;
    info.owner = owner;
    info.index = index;
    // The copied create record points into the caller's array, which may be gone by the time the
    // buffer is rebuilt, so the indices are kept in a vector of their own.
    if (bufferInfo->sharingMode == VK_SHARING_MODE_CONCURRENT && bufferInfo->queueFamilyIndexCount > 0 &&
        bufferInfo->pQueueFamilyIndices != nullptr) {
        info.queueFamilyIndices.assign(bufferInfo->pQueueFamilyIndices,
                                       bufferInfo->pQueueFamilyIndices + bufferInfo->queueFamilyIndexCount);
    }
    auto& stored = defragInfos_[*buffer] = std::move(info);
    repointQueueFamilies(stored);
    return result;
}

void VulkanResourceManager::delayedDeleteBuffer(VkBuffer buffer, VmaAllocation allocation, unsigned frameIndex) {
    pendingBuffers_.push_back({buffer, allocation, frameIndex});
    // Erased at once although the buffer lives on until its frame comes round: from here on
    // defragmentation neither moves its memory nor calls its owner.
    defragInfos_.erase(buffer);
}

// Nothing is waited for here, so the caller must know that the device has finished with the
// buffer.
void VulkanResourceManager::immediateDeleteBuffer(VkBuffer buffer, VmaAllocation allocation) {
    vmaDestroyBuffer(allocator_, buffer, allocation);
    defragInfos_.erase(buffer);
}

VkResult VulkanResourceManager::createImage(const VkImageCreateInfo* imageInfo,
                                            const VmaAllocationCreateInfo* allocationInfo, VkImage* image,
                                            VmaAllocation* allocation) {
    return vmaCreateImage(allocator_, imageInfo, allocationInfo, image, allocation, nullptr);
}

void VulkanResourceManager::delayedDeleteImage(VkImage image, VkImageView view, VmaAllocation allocation,
                                               unsigned frameIndex) {
    pendingImages_.push_back({image, view, allocation, frameIndex});
}

void VulkanResourceManager::immediateDeleteImage(VkImage image, VkImageView view, VmaAllocation allocation) {
    // The view goes before the image it was made from. A null view is allowed and ignored by
    // Vulkan.
    vkDestroyImageView(device_, view, nullptr);
    vmaDestroyImage(allocator_, image, allocation);
}

VkResult VulkanResourceManager::mapMemory(VmaAllocation allocation, void** data) {
    return vmaMapMemory(allocator_, allocation, data);
}

void VulkanResourceManager::unmapMemory(VmaAllocation allocation) { vmaUnmapMemory(allocator_, allocation); }

void VulkanResourceManager::getAllocationInfo(VmaAllocation allocation, VmaAllocationInfo* info) {
    vmaGetAllocationInfo(allocator_, allocation, info);
}

// The caller's allocate info is not used. Each new buffer enters the list with age 0, and
// autoReleaseCommandBuffers frees it later, so the caller must not free it.
VkResult VulkanResourceManager::allocCommandBuffer(VkCommandBuffer* buffer, const VkCommandBufferAllocateInfo*) {
    base::concurrency::LockGuard<base::concurrency::Spinlock> guard(lock_);
    VkResult const result = CommandBufferUtil::AllocCommandBuffer(device_, commandPool_, buffer, nullptr);
    if (result == VK_SUCCESS) {
        commandBuffers_.emplace_back(0u, *buffer);
    }
    return result;
}

VkResult VulkanResourceManager::submitCommandBuffer(VkCommandBuffer* buffers, const VkSubmitInfo* info,
                                                    VkFence fence) {
    return queue_->submitCommandBuffer(buffers, info, fence);
}

// Destroys what was queued under this index, so the caller must pass one whose device work has
// finished. The partition moves matching entries to the back and keeps the rest in order: with
// queued indices 0, 1, 2, 1 and frameIndex 1, entries 0 and 2 stay and both 1s are destroyed.
void VulkanResourceManager::autoReleaseResources(unsigned frameIndex) {
    auto const firstBuffer =
        std::stable_partition(pendingBuffers_.begin(), pendingBuffers_.end(),
                              [frameIndex](BufferAllocationInfo const& entry) { return entry.frameIndex != frameIndex; });
    for (auto it = firstBuffer; it != pendingBuffers_.end(); ++it) {
        vmaDestroyBuffer(allocator_, it->buffer, it->allocation);
    }
    pendingBuffers_.erase(firstBuffer, pendingBuffers_.end());

    auto const firstImage =
        std::stable_partition(pendingImages_.begin(), pendingImages_.end(),
                              [frameIndex](ImageAllocationInfo const& entry) { return entry.frameIndex != frameIndex; });
    for (auto it = firstImage; it != pendingImages_.end(); ++it) {
        vkDestroyImageView(device_, it->view, nullptr);
        vmaDestroyImage(allocator_, it->image, it->allocation);
    }
    pendingImages_.erase(firstImage, pendingImages_.end());
}

// Ignores the frame indices and does not wait, so the device has to be idle before the call.
void VulkanResourceManager::_clearResources() {
    for (auto const& entry : pendingBuffers_) {
        vmaDestroyBuffer(allocator_, entry.buffer, entry.allocation);
    }
    pendingBuffers_.clear();
    for (auto const& entry : pendingImages_) {
        vkDestroyImageView(device_, entry.view, nullptr);
        vmaDestroyImage(allocator_, entry.image, entry.allocation);
    }
    pendingImages_.clear();
}

// Each call ages every buffer by one and frees those older than the swap-chain image count. With 3
// images a buffer survives three calls with ages 1, 2 and 3, and the fourth call frees it.
void VulkanResourceManager::autoReleaseCommandBuffers() {
    for (std::size_t i = 0; i < commandBuffers_.size();) {
        auto& entry = commandBuffers_[i];
        entry.first += 1;
        if (entry.first > swapChainImageCount_) {
            vkFreeCommandBuffers(device_, commandPool_, 1, &entry.second);
            // The index stays put after an erase, because the next entry has moved into this slot;
            // advancing would leave that entry one call too young.
            commandBuffers_.erase(commandBuffers_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// None of the command buffers may still be pending on the device when this runs. The list is
// cleared so that no freed handle is aged or freed again.
void VulkanResourceManager::resetCommandPool() {
    for (auto& entry : commandBuffers_) {
        vkFreeCommandBuffers(device_, commandPool_, 1, &entry.second);
    }
    vkResetCommandPool(device_, commandPool_, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
    commandBuffers_.clear();
}

std::vector<VmaBudget> VulkanResourceManager::_readBudgets() const {
    // The allocator writes one budget for each heap of the device, so the array is sized for the
    // Vulkan maximum and then cut to the real count.
    std::vector<VmaBudget> budgets(VK_MAX_MEMORY_HEAPS);
    vmaGetHeapBudgets(allocator_, budgets.data());
    budgets.resize(heapCount_);
    return budgets;
}

void VulkanResourceManager::stats() {
    VmaTotalStatistics total{};
    vmaCalculateStatistics(allocator_, &total);
    std::vector<VmaBudget> const budgets = _readBudgets();
    (void)budgets;
    // This is the sum of the allocations, not of the larger memory blocks that hold them.
    common::log2Info(kTagCore, "Total Vulkan Memory Usage : %ld",
                     static_cast<long>(total.total.statistics.allocationBytes));
}

// A heap qualifies when its blocks exceed the threshold, at least a threshold's worth of them is
// unused, and its allocated bytes differ from the last recorded value. With a threshold T, blocks
// of 3T holding T qualify, while blocks of 3T holding 2.5T do not. The last condition stops a heap
// that could not be compacted from triggering a run on every check.
bool VulkanResourceManager::heapsNeedDefragment(std::vector<VmaBudget> const& budgets,
                                                std::vector<uint64_t> const& heapAllocationBytes) {
    for (std::size_t heap = 0; heap < budgets.size(); ++heap) {
        VmaStatistics const& s = budgets[heap].statistics;
        uint64_t const last = heap < heapAllocationBytes.size() ? heapAllocationBytes[heap] : 0;
        // The comparison of block and allocation bytes comes before the subtraction, since the
        // unsigned difference would otherwise wrap to a huge value.
        if (s.blockBytes > kDefragmentThreshold && s.blockBytes >= s.allocationBytes &&
            s.blockBytes - s.allocationBytes >= kDefragmentThreshold && s.allocationBytes != last) {
            return true;
        }
    }
    return false;
}

bool VulkanResourceManager::isNeedDefragment() { return heapsNeedDefragment(_readBudgets(), heapAllocationBytes_); }

// Decides each proposed move and copies the bytes on the CPU. Moves left untouched keep the
// allocator's default copy operation, which makes it adopt the new place when the pass ends; those
// set to ignore stay put. The registered allocations are gathered in a set first because a move
// names an allocation, while the map is keyed by buffer.
uint32_t VulkanResourceManager::_processMoves(VmaDefragmentationPassMoveInfo& pass) {
    std::unordered_set<VmaAllocation> registered;
    registered.reserve(defragInfos_.size());
    for (auto const& entry : defragInfos_) {
        registered.insert(entry.second.allocation);
    }

    uint32_t moved = 0;
    for (uint32_t i = 0; i < pass.moveCount; ++i) {
        VmaDefragmentationMove& move = pass.pMoves[i];
        if (registered.count(move.srcAllocation) == 0) {
            // Images and unowned or device-only buffers have no one to hand a
            // new handle to: they stay.
            move.operation = VMA_DEFRAGMENTATION_MOVE_OPERATION_IGNORE;
            continue;
        }
        VmaAllocationInfo source{};
        vmaGetAllocationInfo(allocator_, move.srcAllocation, &source);
        void* from = nullptr;
        void* to = nullptr;
        if (vmaMapMemory(allocator_, move.srcAllocation, &from) != VK_SUCCESS) {
            move.operation = VMA_DEFRAGMENTATION_MOVE_OPERATION_IGNORE;
            continue;
        }
        if (vmaMapMemory(allocator_, move.dstTmpAllocation, &to) != VK_SUCCESS) {
            // Mappings are counted per allocation, so the source's must be undone before this move
            // is given up.
            vmaUnmapMemory(allocator_, move.srcAllocation);
            move.operation = VMA_DEFRAGMENTATION_MOVE_OPERATION_IGNORE;
            continue;
        }
        // In memory that is not host-coherent, device writes become visible to the CPU only after
        // an invalidate, and CPU writes reach the device only after a flush. Both need the memory
        // mapped, so they sit inside the map and unmap pairs.
        vmaInvalidateAllocation(allocator_, move.srcAllocation, 0, VK_WHOLE_SIZE);
        std::memcpy(to, from, static_cast<std::size_t>(source.size));
        vmaFlushAllocation(allocator_, move.dstTmpAllocation, 0, VK_WHOLE_SIZE);
        vmaUnmapMemory(allocator_, move.dstTmpAllocation);
        vmaUnmapMemory(allocator_, move.srcAllocation);
        ++moved;
    }
    return moved;
}

void VulkanResourceManager::_rebuildBuffer(VkBuffer oldBuffer) {
    // Taking the entry out removes the old handle as a key. An entry that has left the map since
    // the list was taken is skipped.
    auto node = defragInfos_.extract(oldBuffer);
    if (node.empty()) {
        return;
    }
    DefragInfo info = std::move(node.mapped());
    repointQueueFamilies(info);

    // The new handle is made before the old one goes, so an owner can always
    // tell them apart.
    VkBuffer fresh = VK_NULL_HANDLE;
    VkResult result = vkCreateBuffer(device_, &info.createInfo, nullptr, &fresh);
    // Destroys the handle alone. vmaDestroyBuffer would free the allocation too, and the new
    // buffer still needs it.
    vkDestroyBuffer(device_, oldBuffer, nullptr);
    buffer::IDefraggableBuffer* const owner = info.owner;
    uint32_t const index = info.index;
    VmaAllocation const allocation = info.allocation;
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Failed to rebuild a buffer after defragmentation: %d", static_cast<int>(result));
        // The owner is told even on failure, so that it drops the destroyed handle. It gets its
        // allocation back, and the buffer is no longer in the map.
        owner->updateBufferInfo(index, VK_NULL_HANDLE, allocation);
        return;
    }
    auto& stored = defragInfos_[fresh] = std::move(info);
    repointQueueFamilies(stored);
    result = vmaBindBufferMemory(allocator_, allocation, fresh);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Failed to bind a rebuilt buffer: %d", static_cast<int>(result));
    }
    owner->updateBufferInfo(index, fresh, allocation);
}

// Runs a single pass, bounded by the byte and allocation limits, then rebuilds the registered
// buffers. It does not wait for the device, so no submitted work may still use those buffers. The
// result tells only whether memory was moved; handles change even when it is false.
bool VulkanResourceManager::defragmentation() {
    std::vector<VmaBudget> const before = _readBudgets();
    for (uint32_t heap = 0; heap < heapCount_; ++heap) {
        common::log2Debug(kTagCore, "Heap[%d] block size before defragmentation: %u", static_cast<int>(heap),
                          static_cast<unsigned>(before[heap].statistics.blockBytes));
    }

    // Rebuilding removes and inserts map entries, which would upset a loop over the map itself, so
    // the handles are copied out first.
    std::vector<VkBuffer> listed;
    listed.reserve(defragInfos_.size());
    for (auto const& entry : defragInfos_) {
        listed.push_back(entry.first);
    }

    VmaDefragmentationInfo info{};
    info.flags = 0;
    info.pool = VK_NULL_HANDLE;
    info.maxBytesPerPass = kDefragmentMaxBytes;
    info.maxAllocationsPerPass = kDefragmentMaxAllocations;

    VmaDefragmentationStats stats{};
    uint32_t moved = 0;
    VmaDefragmentationContext context = VK_NULL_HANDLE;
    VkResult const result = vmaBeginDefragmentation(allocator_, &info, &context);
    if (result == VK_SUCCESS) {
        VmaDefragmentationPassMoveInfo pass{};
        // VK_INCOMPLETE is the normal answer when there are moves to make; success means there is
        // nothing to move, and then no pass needs ending.
        if (vmaBeginDefragmentationPass(allocator_, context, &pass) == VK_INCOMPLETE) {
            moved = _processMoves(pass);
            vmaEndDefragmentationPass(allocator_, context, &pass);
        }
        vmaEndDefragmentation(allocator_, context, &stats);
    } else {
        common::log2Error(kTagCore, "Failed to start defragmentation: %d", static_cast<int>(result));
    }

    // Must follow the end of the pass: only then does each moved allocation refer to its new
    // memory, which the fresh buffers are bound to.
    for (VkBuffer buffer : listed) {
        _rebuildBuffer(buffer);
    }

    std::vector<VmaBudget> const after = _readBudgets();
    common::log2Warn(kTagCore, "Defragmentation..\nBytes moved : %d\nAllocations moved : %d\nMemoryBlocks freed : %d",
                     static_cast<int>(stats.bytesMoved), static_cast<int>(stats.allocationsMoved),
                     static_cast<int>(stats.deviceMemoryBlocksFreed));
    for (uint32_t heap = 0; heap < heapCount_; ++heap) {
        // Becomes the baseline for isNeedDefragment, which stays false for this heap until its
        // allocated bytes change.
        heapAllocationBytes_[heap] = after[heap].statistics.allocationBytes;
        common::log2Debug(kTagCore, "Heap[%d] block size after defragmentation: %u", static_cast<int>(heap),
                          static_cast<unsigned>(after[heap].statistics.blockBytes));
    }
    return moved > 0;
}

}  // namespace varmo::graphics
