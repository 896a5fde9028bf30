#pragma once

#include <vk_mem_alloc.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/graphics/vulkan/IDefraggableBuffer.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"

namespace varmo::graphics {

class VulkanDevice;

struct BufferAllocationInfo {
    VkBuffer buffer = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
    // The swap-chain image index under which the buffer was released.
    uint32_t frameIndex = 0;
};

struct ImageAllocationInfo {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
    uint32_t frameIndex = 0;
};

// What it takes to rebuild a buffer after its allocation moved.
struct DefragInfo {
    VmaAllocation allocation = VK_NULL_HANDLE;
    VkBufferCreateInfo createInfo{};
    buffer::IDefraggableBuffer* owner = nullptr;
    uint32_t index = 0;
    // Owned copy of createInfo.pQueueFamilyIndices, which points here.
    std::vector<uint32_t> queueFamilyIndices;
};

// Owns every buffer and image allocation of the Vulkan back end: one memory
// allocator per logical device, late release by swap-chain image index, the
// one-shot command buffers of one pool, and compaction of host-visible buffers.
// Used on the render thread.
class VulkanResourceManager {
public:
    static constexpr VkDeviceSize kPreferredBlockSize = 0x4000000;  // 64 MiB
    static constexpr VkDeviceSize kDefragmentThreshold = 0x4000000;
    static constexpr VkDeviceSize kDefragmentMaxBytes = 0x700000;  // 7 MiB per run
    static constexpr uint32_t kDefragmentMaxAllocations = 50;

    // `pool` stays owned by the caller; `queue` must outlive the manager.
    VulkanResourceManager(VulkanDevice* device, std::shared_ptr<VulkanCommandQueue> queue, VkCommandPool pool);
    ~VulkanResourceManager();
    VulkanResourceManager(VulkanResourceManager const&) = delete;
    VulkanResourceManager& operator=(VulkanResourceManager const&) = delete;

    void setSwapChainImageCount(unsigned count) { swapChainImageCount_ = count; }

    // A buffer with an owner whose allocation requires host-visible memory
    // takes part in compaction; every other buffer stays where it is.
    VkResult createBuffer(const VkBufferCreateInfo* bufferInfo, const VmaAllocationCreateInfo* allocationInfo,
                          VkBuffer* buffer, VmaAllocation* allocation, buffer::IDefraggableBuffer* owner = nullptr,
                          unsigned index = 0, VmaAllocationInfo* resultInfo = nullptr);
    void delayedDeleteBuffer(VkBuffer buffer, VmaAllocation allocation, unsigned frameIndex);
    void immediateDeleteBuffer(VkBuffer buffer, VmaAllocation allocation);

    VkResult createImage(const VkImageCreateInfo* imageInfo, const VmaAllocationCreateInfo* allocationInfo,
                         VkImage* image, VmaAllocation* allocation);
    void delayedDeleteImage(VkImage image, VkImageView view, VmaAllocation allocation, unsigned frameIndex);
    void immediateDeleteImage(VkImage image, VkImageView view, VmaAllocation allocation);

    VkResult mapMemory(VmaAllocation allocation, void** data);
    void unmapMemory(VmaAllocation allocation);
    void getAllocationInfo(VmaAllocation allocation, VmaAllocationInfo* info);

    // `info` is not used: the buffer is always one primary buffer of the pool.
    VkResult allocCommandBuffer(VkCommandBuffer* buffer, const VkCommandBufferAllocateInfo* info = nullptr);
    // `fence`, when given, is signalled once the submission has run.
    VkResult submitCommandBuffer(VkCommandBuffer* buffers, const VkSubmitInfo* info = nullptr,
                                 VkFence fence = VK_NULL_HANDLE);

    // Destroys what was released under swap-chain image `frameIndex`.
    void autoReleaseResources(unsigned frameIndex);
    // Ages the command buffers; one lives through swapChainImageCount + 1 calls.
    void autoReleaseCommandBuffers();
    void resetCommandPool();
    void _clearResources();

    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }

    void stats();
    bool isNeedDefragment();
    // One compaction pass; true when a registered buffer moved. The device
    // must be idle: every registered buffer is rebuilt.
    bool defragmentation();

    // Whether some heap, given its current figures and the allocation bytes
    // after the last compaction, has enough unused block memory to compact.
    static bool heapsNeedDefragment(std::vector<VmaBudget> const& budgets,
                                    std::vector<uint64_t> const& heapAllocationBytes);

    VmaAllocator getAllocator() const { return allocator_; }
    VkDevice getDevice() const { return device_; }
    VkCommandPool getCommandPool() const { return commandPool_; }
    unsigned getHeapCount() const { return heapCount_; }
    std::vector<BufferAllocationInfo> const& getPendingBuffers() const { return pendingBuffers_; }
    std::vector<ImageAllocationInfo> const& getPendingImages() const { return pendingImages_; }
    std::vector<std::pair<uint32_t, VkCommandBuffer>> const& getCommandBuffers() const { return commandBuffers_; }
    std::vector<uint64_t> const& getHeapAllocationBytes() const { return heapAllocationBytes_; }
    bool isRegisteredForDefragment(VkBuffer buffer) const { return defragInfos_.count(buffer) != 0; }

private:
    std::vector<VmaBudget> _readBudgets() const;
    // Copies or pins each planned move; answers how many registered buffers moved.
    uint32_t _processMoves(VmaDefragmentationPassMoveInfo& pass);
    void _rebuildBuffer(VkBuffer oldBuffer);

    uint32_t swapChainImageCount_ = 0;
    uint32_t heapCount_ = 0;
    VkDevice device_;
    VkCommandPool commandPool_;
    // Held, not owned, as the graphics device keeps the queue alive longer.
    VulkanCommandQueue* queue_;
    base::concurrency::Spinlock lock_{200};
    VmaAllocator allocator_ = VK_NULL_HANDLE;
    std::vector<uint64_t> heapAllocationBytes_;
    std::vector<std::pair<uint32_t, VkCommandBuffer>> commandBuffers_;
    std::vector<BufferAllocationInfo> pendingBuffers_;
    std::vector<ImageAllocationInfo> pendingImages_;
    std::unordered_map<VkBuffer, DefragInfo> defragInfos_;
};

}  // namespace varmo::graphics
