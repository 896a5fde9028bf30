#pragma once

#include <vulkan/vulkan.h>

#include "varmo/base/concurrency/Spinlock.h"

namespace varmo::graphics {

// One device queue with its family; shared by pointer, never copied.
class VulkanCommandQueue {
public:
    VulkanCommandQueue(VkQueue queue, unsigned familyIndex) : queue_(queue), familyIndex_(familyIndex) {}
    VulkanCommandQueue(VulkanCommandQueue const&) = delete;
    VulkanCommandQueue& operator=(VulkanCommandQueue const&) = delete;

    // Without `info`, submits the first buffer of `buffers` alone, with no semaphores.
    VkResult submitCommandBuffer(const VkCommandBuffer* buffers, const VkSubmitInfo* info, const VkFence& fence);
    VkResult waitIdle();

    unsigned getFamilyIndex() const { return familyIndex_; }
    VkQueue getQueue() const { return queue_; }

private:
    // Submissions all come from the render thread; the lock is there for
    // callers that one day submit from elsewhere.
    base::concurrency::Spinlock lock_{200};
    VkQueue queue_;
    unsigned familyIndex_;
};

// Primary command buffers with default settings.
class CommandBufferUtil {
public:
    static VkResult AllocCommandBuffer(VkDevice device, VkCommandPool pool, VkCommandBuffer* buffer,
                                       const VkCommandBufferAllocateInfo* info = nullptr);
    static VkResult BeginCommandBuffer(VkCommandBuffer buffer, VkCommandBufferBeginInfo* info = nullptr);
    static VkResult EndCommandBuffer(VkCommandBuffer buffer);
};

}  // namespace varmo::graphics
