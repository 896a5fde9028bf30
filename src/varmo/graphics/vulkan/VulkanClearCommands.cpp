/*
 * Records clears of colour, depth or stencil attachments into the current command buffer, limited
 * to the view's viewport. Each subclass constructor fills clearAttachment with its aspect and
 * value once; the shared execute works out the rectangle afresh at each run and issues the clear.
 * vkCmdClearAttachments is valid only inside a render pass, so the pass must have begun before a
 * command executes.
 */
#include "varmo/graphics/vulkan/VulkanClearCommands.h"

#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanRenderArea.h"

namespace varmo::graphics::effect {

// The cast gives null for a device of another kind, and execute then does nothing.
VulkanClearCommandBase::VulkanClearCommandBase(view::IGraphicsView const& view)
    : GraphicsCommandBase(view), device(dynamic_cast<VulkanGraphicsDevice*>(view.getGraphicsDevice())) {
    clearRect.baseArrayLayer = 0;
    clearRect.layerCount = 1;
}

std::int32_t VulkanClearCommandBase::execute() {
    if (device == nullptr || !device->getDrawingManager()) {
        return 0;
    }
    VulkanDrawingManager const& manager = *device->getDrawingManager();
    auto const& viewport = renderView->getViewport().getRectangle();
    // Vulkan requires the cleared rectangle to lie within the render area of the current pass. The
    // active area is used when there is one, otherwise the device's view size sets the limits.
    if (auto const& area = manager.getActiveRenderArea()) {
        clearRect.rect = IntersectRenderArea(viewport, *area);
    } else {
        auto const size = device->getViewSize();
        clearRect.rect = ClampRenderArea(viewport, static_cast<std::int32_t>(size.width),
                                         static_cast<std::int32_t>(size.height));
    }
    // Vulkan does not allow a clear rectangle of zero width or height, so an empty one is skipped.
    if (clearRect.rect.extent.width == 0 || clearRect.rect.extent.height == 0) {
        return 0;
    }
    vkCmdClearAttachments(manager.getCurrentCommandBuffer(), 1, &clearAttachment, 1, &clearRect);
    return 0;
}

VulkanClearColorBufferCommand::VulkanClearColorBufferCommand(view::IGraphicsView const& view,
                                                             std::uint32_t attachmentIndex,
                                                             image::Color color)
    : VulkanClearCommandBase(view), attachmentIndex(attachmentIndex), color(color) {
    name = "clear_color";
    clearAttachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    clearAttachment.colorAttachment = attachmentIndex;
    // Channels of 0 to 255 become 0 to 1: 255 gives 1.0 and 51 gives 0.2.
    clearAttachment.clearValue.color.float32[0] = static_cast<float>(color.getRed()) / 255.0f;
    clearAttachment.clearValue.color.float32[1] = static_cast<float>(color.getGreen()) / 255.0f;
    clearAttachment.clearValue.color.float32[2] = static_cast<float>(color.getBlue()) / 255.0f;
    clearAttachment.clearValue.color.float32[3] = static_cast<float>(color.getAlpha()) / 255.0f;
}

// Builds the copy through the constructor, so the device is looked up again and the clear value
// derived anew; the clone shares the view but has its own rectangle.
std::shared_ptr<base::object::IObject> VulkanClearColorBufferCommand::memberwiseClone() const {
    return std::make_shared<VulkanClearColorBufferCommand>(*renderView, attachmentIndex, color);
}

VulkanClearDepthBufferCommand::VulkanClearDepthBufferCommand(view::IGraphicsView const& view, float depth)
    : VulkanClearCommandBase(view), depth(depth) {
    name = "clear_depth";
    clearAttachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
    // The stencil 0 is only a filler, as the aspect mask limits the clear to depth. Vulkan expects
    // a depth from 0 to 1 unless an extension lifts that range.
    clearAttachment.clearValue.depthStencil = {depth, 0u};
}

std::shared_ptr<base::object::IObject> VulkanClearDepthBufferCommand::memberwiseClone() const {
    return std::make_shared<VulkanClearDepthBufferCommand>(*renderView, depth);
}

VulkanClearStencilBufferCommand::VulkanClearStencilBufferCommand(view::IGraphicsView const& view,
                                                                 std::uint32_t stencil)
    : VulkanClearCommandBase(view), stencil(stencil) {
    name = "clear_stencil";
    clearAttachment.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    // Here the depth is the filler: with the stencil aspect alone, the 0.0 is not written.
    clearAttachment.clearValue.depthStencil = {0.0f, stencil};
}

std::shared_ptr<base::object::IObject> VulkanClearStencilBufferCommand::memberwiseClone() const {
    return std::make_shared<VulkanClearStencilBufferCommand>(*renderView, stencil);
}

VulkanClearDepthStencilBufferCommand::VulkanClearDepthStencilBufferCommand(view::IGraphicsView const& view,
                                                                           float depth, std::uint32_t stencil)
    : VulkanClearCommandBase(view), depth(depth), stencil(stencil) {
    name = "clear_depth_stencil";
    // Both aspects in one mask clear depth and stencil with a single command.
    clearAttachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    clearAttachment.clearValue.depthStencil = {depth, stencil};
}

std::shared_ptr<base::object::IObject> VulkanClearDepthStencilBufferCommand::memberwiseClone() const {
    return std::make_shared<VulkanClearDepthStencilBufferCommand>(*renderView, depth, stencil);
}

}  // namespace varmo::graphics::effect
