#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/vulkan/VulkanImage.h"
#include "varmo/graphics/vulkan/VulkanRenderTarget.h"
#include "varmo/graphics/vulkan/VulkanSwapChain.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics {

class VulkanGraphicsDevice;

// One set of a view's additional render targets, kept so that the set can be
// rebuilt after a size change.
struct RenderTargetCreateInfo {
    // 1 and up; 0 names the swap-chain targets.
    std::uint32_t index = 0;
    // 1 (one target for every frame) or the swap-chain image count.
    std::int32_t count = 1;
    base::toolkit::SizeT<unsigned int> size;
    VkFormat format = VK_FORMAT_UNDEFINED;
    SamplerFilterType minFilter = SamplerFilterType::Nearest;
    SamplerFilterType magFilter = SamplerFilterType::Nearest;
    SamplerWrapType wrapS = SamplerWrapType::ClampToEdge;
    SamplerWrapType wrapT = SamplerWrapType::ClampToEdge;
};

// Turns recorded drawing into presented frames: the swap chain, one command
// buffer and one fence per swap-chain image, the semaphores that order
// acquisition, rendering and presentation, the default render targets and a
// view's additional targets. The index of the acquired swap-chain image is the
// back end's frame index. Render thread only.
class VulkanDrawingManager {
public:
    using Size = base::toolkit::SizeT<unsigned int>;
    using RenderTargets = std::vector<std::shared_ptr<VulkanRenderTarget>>;

    explicit VulkanDrawingManager(VulkanGraphicsDevice* device);
    VulkanDrawingManager(VulkanDrawingManager const&) = delete;
    VulkanDrawingManager& operator=(VulkanDrawingManager const&) = delete;

    // Semaphores, pool and swap-chain object; ready only when the swap chain
    // found its entry points and a format.
    void initialize();
    // Swap chain, default targets, command buffers and fences for `size`;
    // nothing when a side is 0 or the manager is not ready.
    void prepare(Size size);
    void _createSwapchain(Size size);
    void reset();
    void destroy();
    void waitForIdle();

    // The frame, in this order.
    VkResult acquireNextImage();
    VkResult waitForDrawingFence();
    VkResult beginCommandBuffer();
    VkResult endCommandBuffer();
    void submitCommandBuffer();
    void swap();

    std::uint32_t getCurrentSwapchainIndex() const { return currentSwapchainIndex_; }
    VkCommandBuffer getCurrentCommandBuffer() const { return currentCommandBuffer_; }
    std::uint32_t getSwapChainImageCount() const;
    std::shared_ptr<VulkanSwapChain> const& getSwapchain() const { return swapChain_; }
    bool isReady() const { return ready_; }
    bool isRenderable() const { return renderable_; }
    void setRenderable(bool renderable) { renderable_ = renderable; }
    void setNeedClear(bool needClear) { needClear_ = needClear; }
    bool isClearNeeded() const { return needClear_; }
    VkResult getFenceState(std::uint32_t index) const;
    // The render area of the render pass being recorded, which clears must stay
    // inside; none outside a render pass.
    void setActiveRenderArea(std::optional<VkRect2D> area) { activeRenderArea_ = area; }
    std::optional<VkRect2D> const& getActiveRenderArea() const { return activeRenderArea_; }

    // Index 0: the default targets. Another index: the view's targets of that
    // index; a view without any throws std::out_of_range.
    RenderTargets& getRenderTargets(view::IGraphicsView const* view, std::uint32_t index);
    std::uint32_t getRenderTargetCount(view::IGraphicsView const* view, std::uint32_t index) const;

    void updateSurface(void* surface, Size const& size);
    void resize(Size size);

    // Rebuilds the command buffers and the fences when their number is not the
    // swap chain's image count; true when it did.
    bool matchFrameResourcesToSwapChain();

    std::vector<VkCommandBuffer> const& getCommandBuffers() const { return commandBuffers_; }
    std::vector<VkFence> const& getDrawingFences() const { return drawingFences_; }
    RenderTargets const& getDefaultRenderTargets() const { return defaultRenderTargets_; }
    VkCommandPool getCommandPool() const { return commandPool_; }
    VkSemaphore getImageAcquiredSemaphore() const { return imageAcquiredSemaphore_; }
    VkSemaphore getRenderFinishedSemaphore() const { return renderFinishedSemaphore_; }

    // One set of off-screen targets for `view` at `info.index`: `info.count`
    // colour targets sharing one depth-stencil image. With `record`, the
    // description is kept so that createAdditionalRenderTargets repeats it.
    void createTextureRenderTarget(view::IGraphicsView* view, RenderTargetCreateInfo info, bool record);
    // Rebuilds every recorded set of the view, in recording order, at the
    // viewport's size; a view without descriptions throws std::out_of_range.
    void createAdditionalRenderTargets(view::IGraphicsView* view,
                                       base::toolkit::RectangleT<int> const& viewport);
    // Destroys the view's sets, last first; descriptions and counts stay.
    void removeAdditionalRenderTargets(view::IGraphicsView* view);
    bool existAdditionalRenderTargets(view::IGraphicsView const* view);
    void _createRenderTarget(view::IGraphicsView* view, std::uint32_t index,
                             std::shared_ptr<texture::ITexture> color,
                             std::shared_ptr<texture::ITexture> depth);
    // The colour usage a format's optimal-tiling features allow: attachment
    // plus sampled, else plus storage, else attachment alone.
    static VkImageUsageFlags ColorTargetUsage(VkFormatFeatureFlags features);
    std::vector<RenderTargets> const& getAdditionalRenderTargets(view::IGraphicsView const* view) const;
    std::vector<RenderTargetCreateInfo> const& getRenderTargetCreateInfos(
        view::IGraphicsView const* view) const;

    // Also used for a view's additional targets.
    std::shared_ptr<VulkanImage> _createDepthImage(Size size);

private:
    void _createDefaultRenderTarget();
    void _destoryDefaultRenderTargets();
    void _destoryAllRenderTargets();
    void _createCommandBuffers();
    void _destroyCommandBuffers();
    void _createDrawingFences();
    void _destroyDrawingFences();
    VkDevice _vkDevice() const;

    std::uint32_t currentSwapchainIndex_ = 0;
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    VkSemaphore imageAcquiredSemaphore_ = VK_NULL_HANDLE;
    VkSemaphore renderFinishedSemaphore_ = VK_NULL_HANDLE;
    VkCommandBuffer currentCommandBuffer_ = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> commandBuffers_;
    std::vector<VkFence> drawingFences_;
    RenderTargets defaultRenderTargets_;
    std::map<view::IGraphicsView const*, std::vector<RenderTargets>> additionalRenderTargets_;
    std::map<view::IGraphicsView const*, std::map<std::uint32_t, std::uint32_t>> renderTargetCounts_;
    std::map<view::IGraphicsView const*, std::vector<RenderTargetCreateInfo>> renderTargetCreateInfos_;
    std::shared_ptr<VulkanSwapChain> swapChain_;
    std::optional<VkRect2D> activeRenderArea_;
    VulkanGraphicsDevice* device_;
    bool renderable_ = false;
    bool ready_ = false;
    bool needClear_ = false;
};

}  // namespace varmo::graphics
