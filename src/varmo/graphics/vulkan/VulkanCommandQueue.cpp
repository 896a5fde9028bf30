/*
 * Wraps queue submission, idle waiting and the command buffer calls. Where a caller passes no info
 * record, a minimal one is built on the stack, which is enough because Vulkan reads these records
 * during the call alone. Results go back unchanged for the caller to check.
 */
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"

namespace varmo::graphics {

// With `info` given, `buffers` is ignored: the record's own list is what gets submitted.
VkResult VulkanCommandQueue::submitCommandBuffer(const VkCommandBuffer* buffers, const VkSubmitInfo* info,
                                                 const VkFence& fence) {
    if (info != nullptr) {
        return vkQueueSubmit(queue_, 1, info, fence);
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = buffers;
    return vkQueueSubmit(queue_, 1, &submit, fence);
}

VkResult VulkanCommandQueue::waitIdle() { return vkQueueWaitIdle(queue_); }

VkResult CommandBufferUtil::AllocCommandBuffer(VkDevice device, VkCommandPool pool, VkCommandBuffer* buffer,
                                               const VkCommandBufferAllocateInfo* info) {
    if (info != nullptr) {
        return vkAllocateCommandBuffers(device, info, buffer);
    }
    // Used without `info`; a caller's record brings its own pool, and `pool` is then ignored.
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    return vkAllocateCommandBuffers(device, &allocate, buffer);
}

VkResult CommandBufferUtil::BeginCommandBuffer(VkCommandBuffer buffer, VkCommandBufferBeginInfo* info) {
    if (info != nullptr) {
        return vkBeginCommandBuffer(buffer, info);
    }
    // All zero: no render pass, subpass 0, no framebuffer, no queries.
    VkCommandBufferInheritanceInfo inheritance{};
    inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // No one-time flag, so a finished buffer may be submitted again. Vulkan ignores the
    // inheritance record for primary buffers.
    begin.flags = 0;
    begin.pInheritanceInfo = &inheritance;
    return vkBeginCommandBuffer(buffer, &begin);
}

VkResult CommandBufferUtil::EndCommandBuffer(VkCommandBuffer buffer) { return vkEndCommandBuffer(buffer); }

}  // namespace varmo::graphics
