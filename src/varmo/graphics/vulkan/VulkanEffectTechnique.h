#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "varmo/graphics/effect/EffectTechniqueBase.h"
#include "varmo/graphics/vulkan/VulkanRenderPass.h"

namespace varmo::graphics {
class VulkanGraphicsDevice;
}

namespace varmo::graphics::effect {

// The technique of the Vulkan back end: render passes in drawing order, each
// with its passes and commands, recorded once per frame into the drawing
// manager's current command buffer. Render thread only.
//
// Building: construct, addRenderPass, initializeEffectTechnique (the
// framebuffers), addClearCommand, then passes and commands by render-pass
// index. After the drawing manager rebuilt its targets (resize, new surface,
// a view's additional targets) the framebuffers must be rebuilt with
// removeAllFrameBuffers and recreateAllFrameBuffers before the next frame.
class VulkanEffectTechnique : public EffectTechniqueBase<VulkanRenderPass> {
public:
    explicit VulkanEffectTechnique(VulkanGraphicsDevice* device);
    ~VulkanEffectTechnique() override;
    VulkanEffectTechnique(VulkanEffectTechnique const&) = delete;
    VulkanEffectTechnique& operator=(VulkanEffectTechnique const&) = delete;

    // Framebuffers of every render pass, in order.
    void initializeEffectTechnique();
    // The colour clear of renderEmpty: attachment 0 of the first render pass
    // on the swap-chain targets, cleared to that pass's clear colour as bytes.
    // Without such a render pass no command is made (logged).
    void addClearCommand(view::IGraphicsView const* view);
    std::shared_ptr<IGraphicsCommand> const& getClearCommand() const { return clearCommand; }

    void removeAllFrameBuffers();
    void recreateAllFrameBuffers();

    // Without render passes both only move the current swap-chain image from
    // undefined to presentable. The flag has no effect.
    void render(bool flag) override;
    void renderEmpty(bool flag) override;
    // Clears every operation, drops the framebuffers, the renderer and the
    // render passes.
    void release() override;

    // The framebuffer and render area a render pass draws with in the
    // current frame: framebuffer 0 for a one-target set, else the current
    // image's; the viewport clamped to the framebuffer (and, on the
    // swap-chain targets, to the view size).
    struct Target {
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        VkRect2D area{};
    };
    Target chooseTarget(VulkanRenderPass const& renderPass) const;

private:
    void _transitionForEmptyFrame();
    void _beginRenderPass(VulkanRenderPass const& renderPass, Target const& target, VkCommandBuffer cmd);
    void _endRenderPass(VkCommandBuffer cmd);
    // A pass whose pipeline is missing or could not be made is skipped, with
    // one log line per render pass and subpass.
    void _reportMissingPipeline(VulkanRenderPass const& renderPass, std::uint32_t subpass);

    VulkanGraphicsDevice* device;
    std::shared_ptr<IGraphicsCommand> clearCommand;
    std::set<std::pair<VulkanRenderPass const*, std::uint32_t>> reportedMissingPipelines;
};

}  // namespace varmo::graphics::effect
