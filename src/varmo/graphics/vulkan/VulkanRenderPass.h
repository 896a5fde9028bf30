#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/view/ClearBufferElements.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics {
class VulkanGraphicsDevice;
}

namespace varmo::graphics::effect {

class IEffectPass;
class IGraphicsCommand;
class VulkanPipeline;

// One render pass of the Vulkan technique: a VkRenderPass made from the
// descriptions its builder adds, one framebuffer per target of the set it
// draws into (index 0: the swap-chain targets; 1 and up: a set of the view),
// the pipelines of its passes (pipeline i serves subpass i), two clear values,
// its operations in z-order and a queue of descriptor writes flushed once per
// frame before the pass begins. Render thread only.
//
// Every framebuffer has two attachments, [0] the target's colour view and [1]
// its depth-stencil view, so the descriptions must declare attachment 0 as
// colour and attachment 1 as VK_FORMAT_D32_SFLOAT_S8_UINT, one sample each.
class VulkanRenderPass {
public:
    using Operations = std::vector<std::shared_ptr<IGraphicsCommand>>;
    using Passes = std::vector<std::shared_ptr<IEffectPass>>;

    VulkanRenderPass(VulkanGraphicsDevice* device, view::IGraphicsView* view);
    ~VulkanRenderPass();
    VulkanRenderPass(VulkanRenderPass const&) = delete;
    VulkanRenderPass& operator=(VulkanRenderPass const&) = delete;

    // The arrays a subpass description points to stay the caller's and must
    // live until createRenderPass.
    void addAttachment(VkAttachmentDescription const& attachment) { attachments_.push_back(attachment); }
    void addSubpass(VkSubpassDescription const& subpass) { subpasses_.push_back(subpass); }
    void addSubpassDependency(VkSubpassDependency const& dependency) { dependencies_.push_back(dependency); }
    void addPipeline(std::shared_ptr<VulkanPipeline> pipeline) { pipelines_.push_back(std::move(pipeline)); }

    VkResult createRenderPass();
    std::uint32_t getSubpassCount() const { return static_cast<std::uint32_t>(subpasses_.size()); }
    VkRenderPass getRenderPass() const { return renderPass_; }
    std::vector<std::shared_ptr<VulkanPipeline>> const& getPipelines() const { return pipelines_; }
    // An index outside the list throws std::out_of_range.
    std::shared_ptr<VulkanPipeline> getPipeline(int index) const;

    void setRenderTargetIndex(std::uint32_t index) { renderTargetIndex_ = index; }
    std::uint32_t getRenderTargetIndex() const { return renderTargetIndex_; }

    // Colour: the normalised bytes of the elements' colour; depth as given;
    // stencil truncated toward zero.
    void setClearBufferValues(view::ClearBufferElements const& elements);
    // [0] colour, [1] depth and stencil; a builder may write them directly.
    VkClearValue* getClearValues() { return clearValues_.data(); }
    VkClearValue const* getClearValues() const { return clearValues_.data(); }

    // Operations: the bookkeeping of the effect model's render pass. Removing
    // takes out every occurrence and releases the operation once.
    void addPass(std::shared_ptr<IEffectPass> const& pass) { operations_.addPass(pass); }
    void addCommand(std::shared_ptr<IGraphicsCommand> const& command) { operations_.addCommand(command); }
    void removePass(std::shared_ptr<IEffectPass> const& pass) { operations_.removePass(pass); }
    void removeCommand(std::shared_ptr<IGraphicsCommand> const& command) {
        operations_.removeCommand(command);
    }
    void clearOperations() { operations_.clearOperations(); }
    Operations const& getOperations() const { return operations_.getOperations(); }
    Passes const& getPasses(std::string const& name) const { return operations_.getPasses(name); }
    // Ascending z-order; equal z-orders come out in no defined order.
    void sortOperations() { operations_.sortOperations(); }

    // One framebuffer per target of the set, each as large as its target.
    // A failure throws std::runtime_error("failed to create framebuffer!")
    // and leaves null entries behind the ones made.
    void createFrameBuffers();
    void destroyFrameBuffers();
    // An index outside the list throws std::out_of_range.
    VkFramebuffer getFramebuffer(std::uint32_t index) const;
    std::size_t getFramebufferCount() const { return framebuffers_.size(); }
    // The extent framebuffer `index` was made with.
    VkExtent2D getFramebufferExtent(std::uint32_t index) const;

    // Queues one write; the pointed-to data must stay valid until the flush.
    void writeDescriptorSet(VkDescriptorSet set, std::uint32_t binding, std::uint32_t arrayElement,
                            std::uint32_t count, VkDescriptorType type,
                            VkDescriptorImageInfo const* imageInfo, VkDescriptorBufferInfo const* bufferInfo,
                            VkBufferView const* texelBufferView);
    // Every queued write in one update, in queue order; nothing when none is.
    void executeUpdateDescriptorSets();
    std::size_t getPendingWriteCount() const { return pendingWrites_.size(); }

    // Framebuffers, pipelines, descriptions and the VkRenderPass.
    void destroy();

private:
    VkDevice _vkDevice() const;

    VulkanGraphicsDevice* device_;
    view::IGraphicsView* renderView_;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    std::uint32_t renderTargetIndex_ = 0;
    std::array<VkClearValue, 2> clearValues_{};
    std::vector<VkAttachmentDescription> attachments_;
    std::vector<VkSubpassDescription> subpasses_;
    std::vector<VkSubpassDependency> dependencies_;
    std::vector<std::shared_ptr<VulkanPipeline>> pipelines_;
    std::vector<VkWriteDescriptorSet> pendingWrites_;
    RenderPass operations_;
    std::vector<VkFramebuffer> framebuffers_;
    std::vector<VkExtent2D> framebufferExtents_;
};

}  // namespace varmo::graphics::effect
