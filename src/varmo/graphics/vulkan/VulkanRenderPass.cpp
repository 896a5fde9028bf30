/*
 * Gathers attachment, subpass and dependency descriptions, turns them into a VkRenderPass, and
 * then builds one framebuffer per render target against it. The order matters: descriptions first,
 * then createRenderPass, then createFrameBuffers, which needs the finished handle. Descriptor
 * writes run on a separate path, collected in a list and sent to the device in one call. destroy
 * takes everything built from the descriptions down again, framebuffers first.
 */
#include "varmo/graphics/vulkan/VulkanRenderPass.h"

#include <cmath>
#include <stdexcept>

#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanPipeline.h"

namespace varmo::graphics::effect {

VulkanRenderPass::VulkanRenderPass(VulkanGraphicsDevice* device, view::IGraphicsView* view)
    : device_(device), renderView_(view) {}

VulkanRenderPass::~VulkanRenderPass() {
    if (renderPass_ != VK_NULL_HANDLE) {
        destroy();
    }
}

// A null device yields a null handle, which lets the teardown methods skip their Vulkan calls
// instead of dereferencing it.
VkDevice VulkanRenderPass::_vkDevice() const {
    return device_ != nullptr ? device_->getVkDevice() : VK_NULL_HANDLE;
}

// Vulkan reads the description arrays only during this call. The result goes back to the caller
// unchecked and nothing is thrown, so the caller has to test it before building framebuffers.
VkResult VulkanRenderPass::createRenderPass() {
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<std::uint32_t>(attachments_.size());
    info.pAttachments = attachments_.data();
    info.subpassCount = static_cast<std::uint32_t>(subpasses_.size());
    info.pSubpasses = subpasses_.data();
    info.dependencyCount = static_cast<std::uint32_t>(dependencies_.size());
    info.pDependencies = dependencies_.data();
    return vkCreateRenderPass(_vkDevice(), &info, nullptr, &renderPass_);
}

std::shared_ptr<VulkanPipeline> VulkanRenderPass::getPipeline(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= pipelines_.size()) {
        throw std::out_of_range("vector");
    }
    return pipelines_[static_cast<std::size_t>(index)];
}

void VulkanRenderPass::setClearBufferValues(view::ClearBufferElements const& elements) {
    image::Color const& color = elements.color;
    clearValues_[0].color.float32[0] = static_cast<float>(color.getRed()) / 255.0f;
    clearValues_[0].color.float32[1] = static_cast<float>(color.getGreen()) / 255.0f;
    clearValues_[0].color.float32[2] = static_cast<float>(color.getBlue()) / 255.0f;
    clearValues_[0].color.float32[3] = static_cast<float>(color.getAlpha()) / 255.0f;
    clearValues_[1].depthStencil.depth = elements.depth;
    // A negative or non-finite stencil has no integer meaning: it clears to 0.
    float const stencil = std::trunc(elements.stencil);
    clearValues_[1].depthStencil.stencil =
        std::isfinite(stencil) && stencil > 0.0f ? static_cast<std::uint32_t>(stencil) : 0u;
}

void VulkanRenderPass::createFrameBuffers() {
    device_->waitForDeviceIdle();
    VulkanDrawingManager& manager = *device_->getDrawingManager();
    std::uint32_t const count = manager.getRenderTargetCount(renderView_, renderTargetIndex_);
    // The old handles are overwritten here, not destroyed, so destroyFrameBuffers has to run
    // before a rebuild. Filling with null first means a failure part-way leaves only valid or null
    // entries, which destroyFrameBuffers can walk.
    framebuffers_.assign(count, VK_NULL_HANDLE);
    framebufferExtents_.assign(count, VkExtent2D{0, 0});
    VulkanDrawingManager::RenderTargets const targets =
        manager.getRenderTargets(renderView_, renderTargetIndex_);
    VkExtent2D swapChainExtent{0, 0};
    // Without a swap chain the fallback extent stays 0 x 0, so each target must then bring its own
    // size.
    if (auto const& swapChain = manager.getSwapchain()) {
        swapChainExtent = swapChain->getSwapChainExtent();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        auto const& target = targets.at(i);
        auto const color = target->getColorImage();
        auto const depthStencil = target->getDepthStencilImage();
        VkImageView const views[2] = {color ? color->getImageView() : VK_NULL_HANDLE,
                                      depthStencil ? depthStencil->getImageView() : VK_NULL_HANDLE};
        // A set made smaller than the swap chain would be overrun by the
        // swap-chain extent: each framebuffer takes its own target's size.
        VkExtent2D extent = swapChainExtent;
        // Both sides must be positive for the target's size to count. A 512 x 0 target takes the
        // whole swap-chain extent, not a mix of the two.
        if (target->getWidth() > 0 && target->getHeight() > 0) {
            extent = {static_cast<std::uint32_t>(target->getWidth()),
                      static_cast<std::uint32_t>(target->getHeight())};
        }
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass_;
        info.attachmentCount = 2;
        info.pAttachments = views;
        info.width = extent.width;
        info.height = extent.height;
        info.layers = 1;
        if (vkCreateFramebuffer(_vkDevice(), &info, nullptr, &framebuffers_[i]) != VK_SUCCESS) {
            framebuffers_[i] = VK_NULL_HANDLE;
            throw std::runtime_error("failed to create framebuffer!");
        }
        // Recorded only after success, so a framebuffer that failed keeps the extent 0 x 0.
        framebufferExtents_[i] = extent;
    }
}

// Waits for the device first, because submitted work may still refer to the framebuffers. Both
// lists are emptied together to keep their indices matched, and a second call finds nothing to
// destroy.
void VulkanRenderPass::destroyFrameBuffers() {
    if (device_ != nullptr) {
        device_->waitForDeviceIdle();
    }
    VkDevice const device = _vkDevice();
    for (VkFramebuffer framebuffer : framebuffers_) {
        if (framebuffer != VK_NULL_HANDLE && device != VK_NULL_HANDLE) {
            vkDestroyFramebuffer(device, framebuffer, nullptr);
        }
    }
    framebuffers_.clear();
    framebufferExtents_.clear();
}

VkFramebuffer VulkanRenderPass::getFramebuffer(std::uint32_t index) const {
    return framebuffers_.at(index);
}

VkExtent2D VulkanRenderPass::getFramebufferExtent(std::uint32_t index) const {
    return framebufferExtents_.at(index);
}

void VulkanRenderPass::writeDescriptorSet(VkDescriptorSet set, std::uint32_t binding,
                                          std::uint32_t arrayElement, std::uint32_t count,
                                          VkDescriptorType type, VkDescriptorImageInfo const* imageInfo,
                                          VkDescriptorBufferInfo const* bufferInfo,
                                          VkBufferView const* texelBufferView) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.dstArrayElement = arrayElement;
    write.descriptorCount = count;
    write.descriptorType = type;
    write.pImageInfo = imageInfo;
    write.pBufferInfo = bufferInfo;
    write.pTexelBufferView = texelBufferView;
    // Only the struct with its three pointers is stored. Vulkan reads the pointer that fits the
    // descriptor type and ignores the others, so those may be null.
    pendingWrites_.push_back(write);
}

void VulkanRenderPass::executeUpdateDescriptorSets() {
    if (pendingWrites_.empty()) {
        return;
    }
    vkUpdateDescriptorSets(_vkDevice(), static_cast<std::uint32_t>(pendingWrites_.size()),
                           pendingWrites_.data(), 0, nullptr);
    // Emptied right after the update, so that no later flush sends these writes again with
    // pointers that may have expired.
    pendingWrites_.clear();
}

// The framebuffers go first, and their removal also waits for the device to be idle, which covers
// the pipelines and the render pass destroyed after them. Operations, clear values and queued
// descriptor writes are left in place.
void VulkanRenderPass::destroy() {
    destroyFrameBuffers();
    for (auto const& pipeline : pipelines_) {
        if (pipeline) {
            pipeline->destroyPipeline();
        }
    }
    pipelines_.clear();
    attachments_.clear();
    subpasses_.clear();
    dependencies_.clear();
    if (renderPass_ != VK_NULL_HANDLE) {
        if (VkDevice const device = _vkDevice(); device != VK_NULL_HANDLE) {
            vkDestroyRenderPass(device, renderPass_, nullptr);
        }
        // Reset even when there is no device, so the destructor does not run the teardown a second
        // time.
        renderPass_ = VK_NULL_HANDLE;
    }
}

}  // namespace varmo::graphics::effect
