#pragma once

#include <vk_mem_alloc.h>
#include <vulkan/vulkan.h>

namespace varmo::graphics::buffer {

// A buffer whose memory the resource manager may move: after a compaction run
// the owner is handed a new buffer handle bound to the (possibly moved)
// allocation and must drop the old handle and any mapped pointer into it.
class IDefraggableBuffer {
public:
    virtual void updateBufferInfo(unsigned index, VkBuffer buffer, VmaAllocation allocation) = 0;

protected:
    ~IDefraggableBuffer() = default;
};

}  // namespace varmo::graphics::buffer
