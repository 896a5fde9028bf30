/*
 * Records a frame into the drawing manager's current command buffer, one render pass after
 * another. For each pass, a framebuffer and a render area are chosen, the operations are prepared,
 * and the pass is begun, filled and ended. Operations that are not commands take one subpass each
 * and the pipeline at the same position. Without any render pass, a frame only moves the
 * swap-chain image to the layout that presentation needs. An image must be acquired, the command
 * buffer begun and the framebuffers created before a frame is recorded.
 */
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"

#include <algorithm>

#include "varmo/common/Log.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/graphics/vulkan/VulkanClearCommands.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanPipeline.h"
#include "varmo/graphics/vulkan/VulkanRenderArea.h"

namespace varmo::graphics::effect {

using common::kTagCore;

namespace {

// The byte of a normalised channel, truncated; values outside [0, 1] saturate.
unsigned char channelByte(float value) {
    // Clamping first keeps the result within 0 to 255, since converting a float outside the range
    // of the byte is undefined. For example, 0.5 scales to 127.5 and becomes 127, and 1.7 becomes
    // 255.
    float const scaled = std::clamp(value, 0.0f, 1.0f) * 255.0f;
    return static_cast<unsigned char>(scaled);
}

// Caps a Vulkan extent at the largest signed 32-bit value, so that a huge side such as 0xFFFFFFFF
// becomes 2147483647 instead of a negative number.
std::int32_t side(std::uint32_t value) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFFu));
}

}  // namespace

VulkanEffectTechnique::VulkanEffectTechnique(VulkanGraphicsDevice* device) : device(device) {}

VulkanEffectTechnique::~VulkanEffectTechnique() {
    // The qualified name fixes the call to this class's version, the one that virtual dispatch
    // would reach from a destructor anyway. After an explicit release no passes are left to walk.
    VulkanEffectTechnique::release();
}

void VulkanEffectTechnique::initializeEffectTechnique() {
    for (auto const& renderPass : renderPasses) {
        renderPass->createFrameBuffers();
    }
}

// Derives the command that renderEmpty executes from the first pass that draws into the swap
// chain, using that pass's own clear colour. With no such pass, or a null view, it logs and leaves
// clearCommand as it was.
void VulkanEffectTechnique::addClearCommand(view::IGraphicsView const* view) {
    auto const found = std::find_if(renderPasses.begin(), renderPasses.end(), [](auto const& renderPass) {
        return renderPass->getRenderTargetIndex() == 0;
    });
    if (found == renderPasses.end() || view == nullptr) {
        common::log2Warn(kTagCore,
                         "No render pass draws into the swap chain: the technique has no clear command.");
        return;
    }
    // VkClearColorValue is a union; it is read here as floats, so the pass must have stored its
    // colour as floats. A clear colour of (0.5, 0, 0, 1) gives the bytes 127, 0, 0, 255.
    VkClearColorValue const& color = (*found)->getClearValues()[0].color;
    image::Color const bytes(channelByte(color.float32[0]), channelByte(color.float32[1]),
                             channelByte(color.float32[2]), channelByte(color.float32[3]));
    clearCommand = std::make_shared<VulkanClearColorBufferCommand>(*view, 0u, bytes);
}

// Leaves the passes themselves in place, so that recreateAllFrameBuffers can build new
// framebuffers for them once the targets have been replaced.
void VulkanEffectTechnique::removeAllFrameBuffers() {
    for (auto const& renderPass : renderPasses) {
        renderPass->destroyFrameBuffers();
    }
}

void VulkanEffectTechnique::recreateAllFrameBuffers() {
    for (auto const& renderPass : renderPasses) {
        renderPass->createFrameBuffers();
    }
}

// Picks the framebuffer for the acquired image and the area to draw in. It reads the renderer, so
// it must not run after release has cleared that pointer.
VulkanEffectTechnique::Target VulkanEffectTechnique::chooseTarget(VulkanRenderPass const& renderPass) const {
    VulkanDrawingManager const& manager = *device->getDrawingManager();
    std::uint32_t const index = renderPass.getRenderTargetIndex();
    // A set with a single target shares framebuffer 0 between all frames; otherwise there is one
    // framebuffer per swap-chain image. With three images and image 2 acquired, a set of three
    // uses framebuffer 2 and a set of one uses framebuffer 0.
    std::uint32_t const framebuffer =
        manager.getRenderTargetCount(renderer, index) == 1 ? 0u : manager.getCurrentSwapchainIndex();
    Target target;
    target.framebuffer = renderPass.getFramebuffer(framebuffer);
    VkExtent2D const extent = renderPass.getFramebufferExtent(framebuffer);
    std::int32_t width = side(extent.width);
    std::int32_t height = side(extent.height);
    if (index == 0) {
        // The swap-chain targets follow the view size; the framebuffer bounds
        // it when the two are out of step.
        auto const viewSize = renderer->getGraphicsDevice()->getViewSize();
        // The smaller side wins in each direction: an 800x600 framebuffer with a 1024x500 view
        // gives 800x500. Vulkan requires the render area to lie inside the framebuffer.
        width = std::min(width, side(viewSize.width));
        height = std::min(height, side(viewSize.height));
    }
    target.area = ClampRenderArea(renderer->getViewport().getRectangle(), width, height);
    return target;
}

// Presentation needs the image in the present layout, and without a render pass no other step here
// would bring it there. The old layout is given as undefined, which lets the driver discard the
// previous contents.
void VulkanEffectTechnique::_transitionForEmptyFrame() {
    VulkanDrawingManager& manager = *device->getDrawingManager();
    auto const& target = manager.getRenderTargets(renderer, 0).at(manager.getCurrentSwapchainIndex());
    VkImageSubresourceRange const range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    device->setImageLayout(manager.getCurrentCommandBuffer(), target->getColorImage()->getImage(),
                           VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                           VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, range, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                           VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
}

void VulkanEffectTechnique::_beginRenderPass(VulkanRenderPass const& renderPass, Target const& target,
                                             VkCommandBuffer cmd) {
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = renderPass.getRenderPass();
    begin.framebuffer = target.framebuffer;
    begin.renderArea = target.area;
    // Vulkan reads this many entries through pClearValues, so getClearValues must point to at
    // least two.
    begin.clearValueCount = 2;
    begin.pClearValues = renderPass.getClearValues();
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // Clears executed inside the pass read this area to stay within it; _endRenderPass takes it
    // away again.
    device->getDrawingManager()->setActiveRenderArea(target.area);
}

void VulkanEffectTechnique::_endRenderPass(VkCommandBuffer cmd) {
    vkCmdEndRenderPass(cmd);
    device->getDrawingManager()->setActiveRenderArea(std::nullopt);
}

void VulkanEffectTechnique::_reportMissingPipeline(VulkanRenderPass const& renderPass,
                                                   std::uint32_t subpass) {
    // emplace reports true only for a new entry, so the same pass and subpass is logged once and
    // not again in every frame.
    if (reportedMissingPipelines.emplace(&renderPass, subpass).second) {
        common::log2Warn(
            kTagCore, "Subpass %u of a render pass has no usable pipeline: its pass is not drawn.", subpass);
    }
}

void VulkanEffectTechnique::render(bool) {
    if (renderPasses.empty()) {
        _transitionForEmptyFrame();
        return;
    }
    // The position of an operation in its pass decides its subpass and pipeline, so sorting comes
    // before the lists are read.
    _sortOperations();
    VulkanDrawingManager& manager = *device->getDrawingManager();
    VkCommandBuffer const cmd = manager.getCurrentCommandBuffer();
    std::uint32_t const frame = manager.getCurrentSwapchainIndex();
    for (auto const& renderPassPointer : renderPasses) {
        VulkanRenderPass& renderPass = *renderPassPointer;
        Target const target = chooseTarget(renderPass);
        // An area without width or height suppresses the scene draws below, while commands still
        // execute and the subpass count still advances.
        bool const drawable = target.area.extent.width > 0 && target.area.extent.height > 0;
        // Held by value, so both loops walk the same operations in the same order.
        Operations const operations = renderPass.getOperations();
        for (auto const& operation : operations) {
            if (operation->getRenderableCount() > 0) {
                operation->prepareExecute();
            }
        }
        // Descriptor sets are written before they are bound, because an ordinary update of a set
        // already bound in a command buffer being recorded invalidates that buffer.
        renderPass.executeUpdateDescriptorSets();
        _beginRenderPass(renderPass, target, cmd);
        std::uint32_t subpass = 0;
        for (auto const& operation : operations) {
            // Commands take no subpass of their own. In the order command, scene, command, scene,
            // the first two run in subpass 0, the second command still runs there, and the last
            // scene moves on to subpass 1.
            if (operation->isCommand()) {
                operation->execute();
                continue;
            }
            if (subpass > 0) {
                // Recorded even when the operation draws nothing, which keeps the GPU's subpass in
                // step with the index into the pipelines.
                vkCmdNextSubpass(cmd, VK_SUBPASS_CONTENTS_INLINE);
            }
            if (operation->getRenderableCount() > 0 && drawable) {
                auto const& pipelines = renderPass.getPipelines();
                VulkanPipeline* const pipeline =
                    subpass < pipelines.size() ? pipelines[subpass].get() : nullptr;
                if (pipeline == nullptr || pipeline->getPipeline() == VK_NULL_HANDLE) {
                    _reportMissingPipeline(renderPass, subpass);
                } else {
                    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->getPipeline());
                    // A frame index beyond the pipeline's tables binds no per-frame sets instead
                    // of reading past them.
                    if (frame < pipeline->getFrameTableCount()) {
                        for (auto const& [set, descriptorSet] :
                             pipeline->getFrameConstDescriptorSetMap(frame)) {
                            // The map's key is the set number and each set is bound by its own
                            // call, so the numbers may have gaps, such as 0 and 2.
                            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                                    pipeline->getPipelineLayout(), set, 1, &descriptorSet, 0,
                                                    nullptr);
                        }
                    }
                    VkViewport const viewport = FlippedViewport(target.area);
                    vkCmdSetViewport(cmd, 0, 1, &viewport);
                    vkCmdSetScissor(cmd, 0, 1, &target.area);
                    // Set for each draw, so that one pipeline's bias does not carry over to the
                    // next. Viewport, scissor and bias must be dynamic states of the pipeline for
                    // these calls to take effect; the middle 0.0f turns bias clamping off.
                    vkCmdSetDepthBias(cmd, pipeline->getDepthBiasConstantFactor(), 0.0f,
                                      pipeline->getDepthBiasSlopeFactor());
                    operation->execute();
                }
            }
            ++subpass;
        }
        _endRenderPass(cmd);
    }
}

// Goes through the passes without preparing or executing their operations; what is recorded is
// each pass's begin and end, the clear command if there is one, and the subpass steps.
void VulkanEffectTechnique::renderEmpty(bool) {
    if (renderPasses.empty()) {
        _transitionForEmptyFrame();
        return;
    }
    VkCommandBuffer const cmd = device->getDrawingManager()->getCurrentCommandBuffer();
    for (auto const& renderPass : renderPasses) {
        Target const target = chooseTarget(*renderPass);
        _beginRenderPass(*renderPass, target, cmd);
        if (clearCommand) {
            clearCommand->execute();
        }
        // Ending a render pass before its last subpass is invalid.
        for (std::uint32_t subpass = 1; subpass < renderPass->getSubpassCount(); ++subpass) {
            vkCmdNextSubpass(cmd, VK_SUBPASS_CONTENTS_INLINE);
        }
        _endRenderPass(cmd);
    }
}

void VulkanEffectTechnique::release() {
    clearOperations();
    for (auto const& renderPass : renderPasses) {
        // Runs while the list still holds the passes, since clearing it drops the pointers through
        // which their framebuffers are reached.
        renderPass->destroyFrameBuffers();
    }
    renderer = nullptr;
    renderPasses.clear();
}

}  // namespace varmo::graphics::effect
