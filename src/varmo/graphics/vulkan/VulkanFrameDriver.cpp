/*
 * Runs the frame loop around one drawing manager, which is shared with the device while the driver
 * is started. A frame is acquire, fence wait, release of old resources, record, submit and
 * present, and it is dropped and counted when no image can be had. Each change of the swap chain
 * follows one pattern: framebuffers are dropped, the manager rebuilds its targets, the image count
 * is passed on, and the framebuffers are made again. Techniques are held weakly, so the driver
 * does not keep one alive.
 */
#include "varmo/graphics/vulkan/VulkanFrameDriver.h"

#include <algorithm>

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"

namespace varmo::graphics {

using common::kTagCore;

VulkanFrameDriver::VulkanFrameDriver(VulkanGraphicsDevice* device) : device_(device) {}

VulkanFrameDriver::~VulkanFrameDriver() {
    stop();
}

bool VulkanFrameDriver::start(Size size) {
    // A second start changes nothing and ignores its size; it just reports whether frames can be
    // drawn. A new size goes through resize.
    if (manager_) {
        return manager_->isReady() && manager_->isRenderable();
    }
    manager_ = std::make_shared<VulkanDrawingManager>(device_);
    // Uploads and late releases read the frame index from the manager, so it
    // is attached before the resources exist.
    device_->setDrawingManager(manager_);
    manager_->initialize();
    if (!device_->getResourceManager()) {
        device_->prepareResource();
    }
    manager_->prepare(size);
    _afterSwapChainCreated();
    return manager_->isReady() && manager_->isRenderable();
}

bool VulkanFrameDriver::drawFrame(RecordStep const& record) {
    if (!manager_ || !manager_->isReady() || !manager_->isRenderable() || !manager_->getSwapchain() ||
        manager_->getSwapchain()->getSwapchain() == VK_NULL_HANDLE) {
        ++skippedFrames_;
        return false;
    }
    VkResult const acquired = manager_->acquireNextImage();
    // A suboptimal swap chain still delivers a usable image, so that result draws the frame like a
    // success.
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
        common::log2Warn(kTagCore, "Frame skipped: no swap-chain image could be acquired (%d).",
                         static_cast<int>(acquired));
        ++skippedFrames_;
        return false;
    }
    manager_->waitForDrawingFence();
    // The image's previous frame is complete: what was released under its
    // index, and one-shot command buffers old enough, can go.
    if (auto const& resources = device_->getResourceManager()) {
        resources->autoReleaseResources(manager_->getCurrentSwapchainIndex());
        resources->autoReleaseCommandBuffers();
    }
    manager_->beginCommandBuffer();
    // An empty step still leads to a submitted and presented frame, so the image acquired above is
    // handed back.
    if (record) {
        record(*manager_);
    }
    manager_->endCommandBuffer();
    manager_->submitCommandBuffer();
    manager_->swap();
    return true;
}

void VulkanFrameDriver::resize(Size size) {
    if (!manager_) {
        return;
    }
    // Framebuffers refer to the image views of the targets, so they go before the manager replaces
    // those targets.
    _dropFramebuffers();
    if (manager_->getCommandBuffers().empty()) {
        // Never prepared: the view had no area when the driver started.
        manager_->prepare(size);
    } else {
        manager_->resize(size);
    }
    _afterSwapChainCreated();
    _rebuildFramebuffers();
}

void VulkanFrameDriver::updateSurface(void* surface, Size size) {
    if (!manager_) {
        return;
    }
    _dropFramebuffers();
    manager_->updateSurface(surface, size);
    _afterSwapChainCreated();
    _rebuildFramebuffers();
}

void VulkanFrameDriver::stop() {
    if (!manager_) {
        return;
    }
    // The GPU may still be executing the last submitted frames; nothing they use may be destroyed
    // before it is idle.
    manager_->waitForIdle();
    _dropFramebuffers();
    manager_->reset();
    if (auto const& swapChain = manager_->getSwapchain()) {
        swapChain->destroySwapChain();
    }
    manager_->destroy();
    // Detaches this driver's manager and leaves alone a different one that was attached to the
    // device since.
    if (device_->getDrawingManager() == manager_) {
        device_->setDrawingManager(nullptr);
    }
    manager_.reset();
    device_->unprepareResource();
}

void VulkanFrameDriver::addTechnique(std::shared_ptr<effect::VulkanEffectTechnique> const& technique) {
    // Dead entries are swept first, which keeps the list from growing as techniques come and go. A
    // null technique is not added.
    std::erase_if(techniques_, [](auto const& held) { return held.expired(); });
    bool const held = std::any_of(techniques_.begin(), techniques_.end(),
                                  [&](auto const& entry) { return entry.lock() == technique; });
    if (technique && !held) {
        techniques_.push_back(technique);
    }
}

void VulkanFrameDriver::removeTechnique(std::shared_ptr<effect::VulkanEffectTechnique> const& technique) {
    std::erase_if(techniques_, [&](auto const& held) { return held.expired() || held.lock() == technique; });
}

void VulkanFrameDriver::_dropFramebuffers() {
    for (auto const& held : techniques_) {
        if (auto const technique = held.lock()) {
            technique->removeAllFrameBuffers();
        }
    }
}

void VulkanFrameDriver::_rebuildFramebuffers() {
    // Without targets (a zero-sized view) there is nothing to point at; the
    // next resize that makes them rebuilds the framebuffers.
    if (manager_->getDefaultRenderTargets().empty()) {
        return;
    }
    for (auto const& held : techniques_) {
        if (auto const technique = held.lock()) {
            technique->recreateAllFrameBuffers();
        }
    }
}

void VulkanFrameDriver::_afterSwapChainCreated() {
    std::uint32_t const count = manager_->getSwapChainImageCount();
    // Zero images means that no swap chain was made, for example for a view without area; the
    // previous count then stays.
    if (count == 0) {
        return;
    }
    if (auto const& resources = device_->getResourceManager()) {
        resources->setSwapChainImageCount(count);
    }
    // Before the first prepare there are no command buffers to match, so the test for them comes
    // first and skips the call.
    if (!manager_->getCommandBuffers().empty() && manager_->matchFrameResourcesToSwapChain()) {
        common::log2Info(kTagCore, "The swap chain has %u images now: frame resources rebuilt.", count);
    }
}

}  // namespace varmo::graphics
