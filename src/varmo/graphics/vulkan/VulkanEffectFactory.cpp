/*
 * Builds techniques and commands for views that draw with Vulkan, and rebuilds a view's additional
 * targets when its viewport changes. Commands are bound to the dereferenced view, so their
 * creators need a non-null one; only the technique creator tests for null. The rebuild works on
 * two owners in turn: the technique holds the framebuffers, the drawing manager the targets they
 * refer to.
 */
#include "varmo/graphics/vulkan/VulkanEffectFactory.h"

#include "varmo/common/Log.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/vulkan/VulkanClearCommands.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanPolygonOffsetCommand.h"

namespace varmo::graphics::effect {

namespace {

// Null when the view has no device or one of another type, so callers test the result.
VulkanGraphicsDevice* vulkanDevice(view::IGraphicsView const& view) {
    return dynamic_cast<VulkanGraphicsDevice*>(view.getGraphicsDevice());
}

}  // namespace

std::shared_ptr<IEffectTechnique> VulkanEffectFactory::CreateEffectTechnique(view::IGraphicsView* view) {
    VulkanGraphicsDevice* const device = view != nullptr ? vulkanDevice(*view) : nullptr;
    if (device == nullptr) {
        common::log2Warn(common::kTagCore, "A Vulkan technique needs a view on a Vulkan device.");
    }
    // The technique is created even with a null device. Its drawing methods use the device without
    // a test, so such a technique must not be asked to render.
    return std::make_shared<VulkanEffectTechnique>(device);
}

std::shared_ptr<IGraphicsCommand> VulkanEffectFactory::CreateClearColorBufferCommand(
    view::IGraphicsView* view, image::Color color, unsigned int attachmentIndex) {
    // The constructor takes the attachment index before the colour, the reverse of this function's
    // parameters.
    return std::make_shared<VulkanClearColorBufferCommand>(*view, attachmentIndex, color);
}

std::shared_ptr<IGraphicsCommand> VulkanEffectFactory::CreateClearDepthBufferCommand(
    view::IGraphicsView* view, float depth) {
    return std::make_shared<VulkanClearDepthBufferCommand>(*view, depth);
}

std::shared_ptr<IGraphicsCommand> VulkanEffectFactory::CreateClearStencilBufferCommand(
    view::IGraphicsView* view, unsigned int stencil) {
    return std::make_shared<VulkanClearStencilBufferCommand>(*view, stencil);
}

std::shared_ptr<IGraphicsCommand> VulkanEffectFactory::CreateClearDepthStencilBufferCommand(
    view::IGraphicsView* view, float depth, unsigned int stencil) {
    return std::make_shared<VulkanClearDepthStencilBufferCommand>(*view, depth, stencil);
}

std::shared_ptr<IGraphicsCommand> VulkanEffectFactory::CreatePolygonOffsetCommand(
    view::IGraphicsView* view, float factor, float units, unsigned int renderPassIndex,
    unsigned int pipelineIndex) {
    return std::make_shared<VulkanPolygonOffsetCommand>(*view, factor, units, renderPassIndex, pipelineIndex);
}

bool ApplyVulkanViewport(view::IGraphicsView& view, base::toolkit::RectangleT<int> const& rectangle) {
    VulkanGraphicsDevice* const device = vulkanDevice(view);
    if (device == nullptr || !device->getDrawingManager()) {
        return false;
    }
    VulkanDrawingManager& manager = *device->getDrawingManager();
    if (!manager.existAdditionalRenderTargets(&view)) {
        return false;
    }
    // Null when the view has no technique or one of another type; the targets are then rebuilt
    // without the framebuffer steps.
    auto const technique = std::dynamic_pointer_cast<VulkanEffectTechnique>(view.getEffectTechnique());
    // The GPU may still be using the old images and framebuffers, and Vulkan forbids destroying
    // them until that work has finished.
    manager.waitForIdle();
    manager.setRenderable(false);
    if (technique) {
        // Framebuffers refer to the image views of the targets, so they go before the targets and
        // come back after the new ones exist.
        technique->removeAllFrameBuffers();
    }
    manager.removeAdditionalRenderTargets(&view);
    manager.createAdditionalRenderTargets(&view, rectangle);
    if (technique) {
        technique->recreateAllFrameBuffers();
    }
    manager.setRenderable(true);
    return true;
}

}  // namespace varmo::graphics::effect
