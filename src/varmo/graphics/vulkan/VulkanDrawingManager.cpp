/*
 * Drives frames through the swap chain and keeps the targets they are drawn into: one per swap
 * chain image, plus texture targets grouped by view. initialize has to succeed before prepare,
 * which builds the targets, command buffers and fences for a given size. A frame then runs
 * acquireNextImage, waitForDrawingFence, beginCommandBuffer, endCommandBuffer, submitCommandBuffer
 * and swap, with the acquired image index selecting the fence and command buffer. Two semaphores
 * order the GPU side: acquire, then drawing, then present. A new size or surface waits for the
 * device to go idle before the parts tied to the swap chain are rebuilt.
 */
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"

#include <algorithm>

#include "varmo/graphics/vulkan/VulkanTexture2D.h"
#include "varmo/image/PixelFormat.h"

#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"

namespace varmo::graphics {

using common::kTagCore;

namespace {

// Used for both the depth image and its view. The view's aspect mask names depth and stencil, so a
// format without stencil would need that mask changed as well.
constexpr VkFormat kDepthStencilFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;

}  // namespace

VulkanDrawingManager::VulkanDrawingManager(VulkanGraphicsDevice* device) : device_(device) {}

VkDevice VulkanDrawingManager::_vkDevice() const {
    return device_->getVkDevice();
}

// ready_ is set on the last line alone: without a graphics queue or a working swap chain it stays
// false, and prepare then refuses to build anything.
void VulkanDrawingManager::initialize() {
    VkDevice const device = _vkDevice();
    VkSemaphoreCreateInfo semaphore{};
    semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    semaphore.flags = 0;
    vkCreateSemaphore(device, &semaphore, nullptr, &imageAcquiredSemaphore_);
    vkCreateSemaphore(device, &semaphore, nullptr, &renderFinishedSemaphore_);

    std::shared_ptr<VulkanCommandQueue> const queue = device_->getDevice()->getGraphicsQueue();
    if (!queue) {
        common::log2Error(kTagCore,
                          "The drawing manager has no graphics queue: prepare the device's render first.");
        return;
    }
    // The reset flag is required because beginCommandBuffer resets buffers one at a time; without
    // it Vulkan allows resetting the pool as a whole only.
    commandPool_ = device_->createCommandPool(
        queue, VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    swapChain_ = std::make_shared<VulkanSwapChain>(device_);
    VkResult const result = swapChain_->intializeSwapChain();
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore,
                          "The drawing manager is not ready: the swap chain failed to initialise (%d).",
                          static_cast<int>(result));
        return;
    }
    ready_ = true;
}

// Builds in order of dependence: the swap chain decides the image count and extent that the
// targets, command buffers and fences are made from. A zero size returns at once, as a swap chain
// cannot have an empty extent.
void VulkanDrawingManager::prepare(Size size) {
    if (size.width == 0 || size.height == 0) {
        return;
    }
    if (!ready_) {
        common::log2Warn(kTagCore, "The drawing manager is not ready: nothing prepared.");
        return;
    }
    _createSwapchain(size);
    // No chain was made, so there are no images to build on, and renderable_ is not set by this
    // call.
    if (swapChain_->getSwapchain() == VK_NULL_HANDLE) {
        return;
    }
    _createDefaultRenderTarget();
    _createCommandBuffers();
    _createDrawingFences();
    renderable_ = true;
}

// The extent is set before the chain is created from it. The index goes back to 0 because one left
// from the old chain could lie past the end of a shorter new one.
void VulkanDrawingManager::_createSwapchain(Size size) {
    swapChain_->setSwapChainExtent(size.width, size.height);
    swapChain_->createSwapChain();
    currentSwapchainIndex_ = 0;
}

// Frees without waiting, so the GPU must be done with the buffers, fences and targets beforehand.
// The recorded descriptions go too, and createAdditionalRenderTargets throws for a view until new
// ones are recorded.
void VulkanDrawingManager::reset() {
    renderable_ = false;
    ready_ = false;
    _destroyCommandBuffers();
    _destroyDrawingFences();
    _destoryAllRenderTargets();
    renderTargetCreateInfos_.clear();
}

// Each semaphore handle is set to null once destroyed, so a second call passes over it.
void VulkanDrawingManager::destroy() {
    renderable_ = false;
    ready_ = false;
    VkDevice const device = _vkDevice();
    if (renderFinishedSemaphore_ != VK_NULL_HANDLE) {
        vkDestroySemaphore(device, renderFinishedSemaphore_, nullptr);
        renderFinishedSemaphore_ = VK_NULL_HANDLE;
    }
    if (imageAcquiredSemaphore_ != VK_NULL_HANDLE) {
        vkDestroySemaphore(device, imageAcquiredSemaphore_, nullptr);
        imageAcquiredSemaphore_ = VK_NULL_HANDLE;
    }
}

void VulkanDrawingManager::waitForIdle() {
    device_->waitForDeviceIdle();
}

// Waits without a time limit and stores the image index that the rest of the frame works with. The
// semaphore is signalled once the image is really free, which can be after this returns;
// submitCommandBuffer makes the GPU wait for it. Results such as VK_ERROR_OUT_OF_DATE_KHR go to
// the caller untouched.
VkResult VulkanDrawingManager::acquireNextImage() {
    if (!swapChain_ || swapChain_->getAcquireNextImage() == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    return swapChain_->getAcquireNextImage()(_vkDevice(), swapChain_->getSwapchain(), UINT64_MAX,
                                             imageAcquiredSemaphore_, VK_NULL_HANDLE,
                                             &currentSwapchainIndex_);
}

// Belongs after acquireNextImage, which chooses the fence. It blocks until the last submission
// made for this image has finished, so that beginCommandBuffer may reset the image's command
// buffer.
VkResult VulkanDrawingManager::waitForDrawingFence() {
    if (currentSwapchainIndex_ >= drawingFences_.size()) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    return vkWaitForFences(_vkDevice(), 1, &drawingFences_[currentSwapchainIndex_], VK_TRUE, UINT64_MAX);
}

VkResult VulkanDrawingManager::beginCommandBuffer() {
    if (currentSwapchainIndex_ >= commandBuffers_.size()) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    currentCommandBuffer_ = commandBuffers_[currentSwapchainIndex_];
    // Vulkan forbids resetting a buffer the GPU still works on, hence the fence wait before this.
    // The flag hands the buffer's memory back to the pool.
    vkResetCommandBuffer(currentCommandBuffer_, VK_COMMAND_BUFFER_RESET_RELEASE_RESOURCES_BIT);
    return CommandBufferUtil::BeginCommandBuffer(currentCommandBuffer_, nullptr);
}

VkResult VulkanDrawingManager::endCommandBuffer() {
    VkResult const result = CommandBufferUtil::EndCommandBuffer(currentCommandBuffer_);
    // The member names the buffer being recorded, and recording ends here. submitCommandBuffer
    // finds the buffer by image index instead.
    currentCommandBuffer_ = VK_NULL_HANDLE;
    return result;
}

void VulkanDrawingManager::submitCommandBuffer() {
    // Either list can be shorter than the current index after the swap chain changed its image
    // count; matchFrameResourcesToSwapChain brings them back in step.
    if (currentSwapchainIndex_ >= commandBuffers_.size() || currentSwapchainIndex_ >= drawingFences_.size()) {
        return;
    }
    VkFence const fence = drawingFences_[currentSwapchainIndex_];
    // Reset right before the submission that will signal it, not straight after the wait. A frame
    // given up in between leaves the fence signalled; otherwise the next wait on this image would
    // have nothing to end it.
    vkResetFences(_vkDevice(), 1, &fence);

    // Holds back colour output alone until the image is acquired; earlier stages such as vertex
    // work may already run.
    VkPipelineStageFlags const waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &imageAcquiredSemaphore_;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffers_[currentSwapchainIndex_];
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &renderFinishedSemaphore_;
    device_->getDevice()->getGraphicsQueue()->submitCommandBuffer(submit.pCommandBuffers, &submit, fence);
}

// Presentation waits for the semaphore that submitCommandBuffer signals, so each swap needs a
// submission before it.
void VulkanDrawingManager::swap() {
    if (!swapChain_ || swapChain_->getQueuePresent() == nullptr) {
        return;
    }
    VkSwapchainKHR const swapchain = swapChain_->getSwapchain();
    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &renderFinishedSemaphore_;
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &currentSwapchainIndex_;
    present.pResults = nullptr;
    swapChain_->getQueuePresent()(device_->getDevice()->getGraphicsQueue()->getQueue(), &present);
}

// Answers 0 until initialize has made the swap chain object, so callers need no check of their
// own.
std::uint32_t VulkanDrawingManager::getSwapChainImageCount() const {
    return swapChain_ ? swapChain_->getSwapChainImageCount() : 0;
}

// An index without a fence counts as finished. For a real fence the answer is VK_SUCCESS when
// signalled and VK_NOT_READY while its work is still running.
VkResult VulkanDrawingManager::getFenceState(std::uint32_t index) const {
    if (index >= drawingFences_.size() || drawingFences_[index] == VK_NULL_HANDLE) {
        return VK_SUCCESS;
    }
    return vkGetFenceStatus(_vkDevice(), drawingFences_[index]);
}

// Index 0 means the swap chain's targets whatever the view; higher indices are positions in the
// view's own lists. Don't hold the reference across the creation of more texture targets, since
// growing the outer list can move its elements.
VulkanDrawingManager::RenderTargets& VulkanDrawingManager::getRenderTargets(view::IGraphicsView const* view,
                                                                            std::uint32_t index) {
    if (index == 0) {
        return defaultRenderTargets_;
    }
    auto const found = additionalRenderTargets_.find(view);
    if (found == additionalRenderTargets_.end()) {
        // The text the engine has always reported for a missing view.
        throw std::out_of_range("map::at:  key not found");
    }
    if (index >= found->second.size()) {
        throw std::out_of_range("render-target index out of range");
    }
    return found->second[index];
}

std::uint32_t VulkanDrawingManager::getRenderTargetCount(view::IGraphicsView const* view,
                                                         std::uint32_t index) const {
    // Takes the live image count and not the stored entry 0, so the answer follows a rebuilt swap
    // chain.
    if (index == 0) {
        return getSwapChainImageCount();
    }
    auto const found = renderTargetCounts_.find(view);
    if (found == renderTargetCounts_.end()) {
        throw std::out_of_range("map::at:  key not found");
    }
    auto const count = found->second.find(index);
    if (count == found->second.end()) {
        throw std::out_of_range("map::at:  key not found");
    }
    return count->second;
}

void VulkanDrawingManager::updateSurface(void* surface, Size const& size) {
    if (!swapChain_ || !swapChain_->isInitialized()) {
        common::log2Warn(kTagCore, "The drawing manager has no swap chain to rebuild.");
        return;
    }
    VkExtent2D const extent = swapChain_->getSwapChainExtent();
    // A null surface means keep the present one and look at the size alone.
    bool const sameSurface = surface == nullptr || surface == device_->getNativeSurface();
    if (sameSurface && size.width == extent.width && size.height == extent.height) {
        return;
    }
    // The objects released below may still be in use by frames under way.
    waitForIdle();
    // Stays false on every early return below and becomes true again once the new chain, targets
    // and command buffers exist.
    ready_ = false;
    _destroyCommandBuffers();
    // The targets hold views of the swap chain's images, so they go before the chain, and the
    // chain goes before its surface, as Vulkan requires.
    _destoryDefaultRenderTargets();
    swapChain_->destroySwapChain();
    if (surface != nullptr) {
        device_->destroySurface();
        VkResult const result = device_->createSurface(surface);
        if (result != VK_SUCCESS) {
            common::log2Error(kTagCore,
                              "The new surface could not be made (%d): no frames until it is replaced.",
                              static_cast<int>(result));
            return;
        }
    }
    if (size.width == 0 || size.height == 0) {
        // Nothing to draw into until the view has an area again.
        swapChain_->setSwapChainExtent(size.width, size.height);
        return;
    }
    _createSwapchain(size);
    if (swapChain_->getSwapchain() == VK_NULL_HANDLE) {
        return;
    }
    _createDefaultRenderTarget();
    _createCommandBuffers();
    ready_ = true;
}

// Keeps the surface, command buffers and fences. The old targets must be cleared first because
// _createDefaultRenderTarget appends: left in place, they would sit in front of the new ones and
// the image index would pick the wrong target.
void VulkanDrawingManager::resize(Size size) {
    if (!swapChain_ || !swapChain_->isInitialized()) {
        common::log2Warn(kTagCore, "The drawing manager has no swap chain to resize.");
        return;
    }
    waitForIdle();
    _destoryDefaultRenderTargets();
    _createSwapchain(size);
    _createDefaultRenderTarget();
}

// Covers a rebuild that changed the number of images. If resize takes the chain from 2 images to
// 3, both lists still hold 2, so they are remade with 3 and the answer is true. True also means
// that anything recorded in the old buffers is gone. With no images, or with matching counts,
// nothing is touched.
bool VulkanDrawingManager::matchFrameResourcesToSwapChain() {
    std::uint32_t const count = getSwapChainImageCount();
    if (count == 0 || (commandBuffers_.size() == count && drawingFences_.size() == count)) {
        return false;
    }
    waitForIdle();
    _destroyCommandBuffers();
    _destroyDrawingFences();
    _createCommandBuffers();
    _createDrawingFences();
    return true;
}

// Makes a single-level depth and stencil image with its own memory. Vulkan sets the order: the
// requirements come from the created image, and memory must be bound before a view is made.
std::shared_ptr<VulkanImage> VulkanDrawingManager::_createDepthImage(Size size) {
    VkDevice const device = _vkDevice();
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = kDepthStencilFormat;
    image.extent = {size.width, size.height, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage handle = VK_NULL_HANDLE;
    vkCreateImage(device, &image, nullptr, &handle);

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, handle, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    // Required flags of 0 accept the first memory type the image permits.
    device_->getDevice()->memoryTypeFromProperties(requirements.memoryTypeBits, 0, &allocate.memoryTypeIndex);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    vkAllocateMemory(device, &allocate, nullptr, &memory);
    vkBindImageMemory(device, handle, memory, 0);

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = handle;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = kDepthStencilFormat;
    view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    VkImageView viewHandle = VK_NULL_HANDLE;
    vkCreateImageView(device, &view, nullptr, &viewHandle);

    // The memory handle goes into the wrapper along with the image and view, whereas a swap chain
    // image is wrapped with a null one.
    return std::make_shared<VulkanImage>(device_, handle, viewHandle, memory, kDepthStencilFormat,
                                         VkExtent3D{size.width, size.height, 1}, false);
}

// Appends one target per swap chain image, in the chain's order, so the acquired index is also the
// target's position. They all share one depth image through a shared pointer.
void VulkanDrawingManager::_createDefaultRenderTarget() {
    std::uint32_t const count = swapChain_->getSwapChainImageCount();
    if (count == 0) {
        return;
    }
    VkFormat const format = swapChain_->getFormat();
    VkExtent2D const extent = swapChain_->getSwapChainExtent();
    std::shared_ptr<VulkanImage> const depth = _createDepthImage(Size(extent.width, extent.height));

    std::vector<VkImage> images(count);
    swapChain_->getSwapChainImages(images.data());
    // The count is read again after the fetch, so that a shorter list leaves no null images at the
    // end.
    images.resize(swapChain_->getSwapChainImageCount());
    for (VkImage image : images) {
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        view.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView viewHandle = VK_NULL_HANDLE;
        vkCreateImageView(_vkDevice(), &view, nullptr, &viewHandle);
        // The image stays the swap chain's: the wrapper owns only the view.
        auto color = std::make_shared<VulkanImage>(device_, image, viewHandle, VkDeviceMemory{VK_NULL_HANDLE},
                                                   format, VkExtent3D{extent.width, extent.height, 1}, false);
        defaultRenderTargets_.push_back(std::make_shared<VulkanRenderTarget>(std::move(color), depth));
    }
}

// Each target gives up its colour wrapper and its share of the depth image, which can go once the
// last holder lets go.
void VulkanDrawingManager::_destoryDefaultRenderTargets() {
    while (!defaultRenderTargets_.empty()) {
        defaultRenderTargets_.pop_back();
    }
}

void VulkanDrawingManager::_destoryAllRenderTargets() {
    for (auto& [view, lists] : additionalRenderTargets_) {
        while (!lists.empty()) {
            lists.pop_back();
        }
    }
    additionalRenderTargets_.clear();
    _destoryDefaultRenderTargets();
}

// One buffer per image lets a new frame record while another image's buffer is still in use. Slots
// start as null, so one that could not be allocated is skipped when the buffers are freed.
void VulkanDrawingManager::_createCommandBuffers() {
    std::uint32_t const count = getSwapChainImageCount();
    commandBuffers_.assign(count, VK_NULL_HANDLE);
    for (auto& buffer : commandBuffers_) {
        CommandBufferUtil::AllocCommandBuffer(_vkDevice(), commandPool_, &buffer, nullptr);
    }
}

void VulkanDrawingManager::_destroyCommandBuffers() {
    // The whole list: after a swap chain changed its image count the list
    // still has the old length.
    for (VkCommandBuffer buffer : commandBuffers_) {
        if (buffer != VK_NULL_HANDLE) {
            vkFreeCommandBuffers(_vkDevice(), commandPool_, 1, &buffer);
        }
    }
    // The pool stays, ready for the next _createCommandBuffers.
    commandBuffers_.clear();
    currentCommandBuffer_ = VK_NULL_HANDLE;
}

// One fence per image, at the same index as its command buffer. waitForDrawingFence can come
// before any submission for an image, so an unsignalled start would block it for good.
void VulkanDrawingManager::_createDrawingFences() {
    std::uint32_t const count = getSwapChainImageCount();
    drawingFences_.assign(count, VK_NULL_HANDLE);
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // The first wait on every image returns at once.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (auto& handle : drawingFences_) {
        vkCreateFence(_vkDevice(), &fence, nullptr, &handle);
    }
}

void VulkanDrawingManager::_destroyDrawingFences() {
    for (VkFence fence : drawingFences_) {
        // Vulkan accepts a null fence here, so a slot that was never filled needs no check.
        vkDestroyFence(_vkDevice(), fence, nullptr);
    }
    drawingFences_.clear();
}

}  // namespace varmo::graphics

namespace varmo::graphics {

// Sampling is preferred over storage: a format with both features gets colour attachment plus
// sampled, one with storage alone gets colour attachment plus storage. The attachment bit is set
// without a test, so the caller must choose a format that can be drawn to.
VkImageUsageFlags VulkanDrawingManager::ColorTargetUsage(VkFormatFeatureFlags features) {
    if (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) {
        return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    }
    if (features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) {
        return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    }
    return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
}

// Makes info.count colour textures that share one depth texture and adds a target for each to the
// view's list at info.index. `record` keeps the description for later rebuilds. A rebuild passes
// false: recording again would turn two descriptions into four, then eight.
void VulkanDrawingManager::createTextureRenderTarget(view::IGraphicsView* view, RenderTargetCreateInfo info,
                                                     bool record) {
    if (record) {
        renderTargetCreateInfos_[view].push_back(info);
    }
    std::shared_ptr<VulkanImage> depthImage = _createDepthImage(info.size);
    image::PixelFormat const depthFormat = depthImage->getFormat() == VK_FORMAT_D24_UNORM_S8_UINT
                                               ? image::PixelFormat::Depth24Stencil8
                                               : image::PixelFormat::Depth;
    int const width = static_cast<int>(info.size.width);
    int const height = static_cast<int>(info.size.height);
    // The same sampler, made from the description's filters and wraps, serves the colour textures
    // and the depth texture.
    VkSampler const sampler = device_->findOrCreateSampler(info.minFilter, info.magFilter, info.wrapS, info.wrapT, false);
    std::shared_ptr<texture::ITexture> const depth =
        device_->createTexture2D(width, height, depthFormat, SamplerFilterType::Linear, SamplerFilterType::Linear,
                                 SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, false);
    // Moving empties depthImage, so its format has to be read before this. The cast relies on the
    // device's textures being VulkanTexture2D objects.
    static_cast<texture::VulkanTexture2D&>(*depth).setImage(std::move(depthImage), sampler);

    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(device_->getDevice()->getPhysicalDevice(), info.format, &properties);
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = info.format;
    image.extent = {info.size.width, info.size.height, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The optimal-tiling features are the ones that count, as the image is created with that
    // tiling.
    image.usage = ColorTargetUsage(properties.optimalTilingFeatures);
    if (device_->areImagesCopyable()) {
        // Without this usage bit Vulkan does not allow the image to be the source of a copy.
        image.usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = info.format;
    // Each channel maps to itself, the same effect as the identity swizzle used for the swap chain
    // views.
    viewInfo.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B,
                           VK_COMPONENT_SWIZZLE_A};
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VmaAllocationCreateInfo allocation{};
    allocation.usage = VMA_MEMORY_USAGE_GPU_ONLY;
    allocation.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;

    auto& counts = renderTargetCounts_[view];
    counts[0] = getSwapChainImageCount();
    // Texture targets need an index of 1 or more, because the look-ups treat 0 as the swap chain.
    counts[info.index] = static_cast<std::uint32_t>(info.count);

    for (std::int32_t i = 0; i < info.count; ++i) {
        // The texture is created with an unknown pixel format; the actual format is that of the
        // image attached below.
        std::shared_ptr<texture::ITexture> const color =
            device_->createTexture2D(width, height, image::PixelFormat::Unknown, info.minFilter, info.magFilter,
                                     info.wrapS, info.wrapT, false, true, false);
        std::shared_ptr<VulkanImage> colorImage = device_->createImage(&image, &viewInfo, &allocation);
        static_cast<texture::VulkanTexture2D&>(*color).setImage(std::move(colorImage), sampler);
        _createRenderTarget(view, info.index, color, depth);
    }
}

void VulkanDrawingManager::_createRenderTarget(view::IGraphicsView* view, std::uint32_t index,
                                               std::shared_ptr<texture::ITexture> color,
                                               std::shared_ptr<texture::ITexture> depth) {
    auto& lists = additionalRenderTargets_[view];
    // Fills the gap up to `index` with empty lists. For index 2 on a new view this makes three
    // lists, with 0 and 1 empty. List 0 stays empty for texture targets numbered from 1.
    while (lists.size() <= index) {
        lists.emplace_back();
    }
    lists[index].push_back(std::make_shared<VulkanRenderTarget>(std::move(color), std::move(depth), true));
}

// Rebuilds the view's texture targets at the viewport's size from the recorded descriptions. New
// targets are appended, so the old ones should be taken away with removeAdditionalRenderTargets
// first.
void VulkanDrawingManager::createAdditionalRenderTargets(view::IGraphicsView* view,
                                                         base::toolkit::RectangleT<int> const& viewport) {
    // A copy: the descriptions are not changed by rebuilding from them.
    auto const found = renderTargetCreateInfos_.find(view);
    if (found == renderTargetCreateInfos_.end()) {
        // The text the engine has always reported for a missing view.
        throw std::out_of_range("map::at:  key not found");
    }
    std::vector<RenderTargetCreateInfo> const infos = found->second;
    // Each `info` is a copy, so the new size does not reach the recorded description. Negative
    // sides become 0: a width of -5 cast straight to unsigned would be 4294967291.
    for (RenderTargetCreateInfo info : infos) {
        info.size = Size(static_cast<unsigned>(std::max(viewport.width, 0)),
                         static_cast<unsigned>(std::max(viewport.height, 0)));
        createTextureRenderTarget(view, info, false);
    }
}

// Leaves the view's recorded descriptions and counts alone, which is what lets
// createAdditionalRenderTargets build the targets again. A view not seen before gets an empty
// entry.
void VulkanDrawingManager::removeAdditionalRenderTargets(view::IGraphicsView* view) {
    auto& lists = additionalRenderTargets_[view];
    while (!lists.empty()) {
        lists.pop_back();
    }
}

// True from the first texture target made for the view until they are removed; an entry left empty
// by removal counts as none.
bool VulkanDrawingManager::existAdditionalRenderTargets(view::IGraphicsView const* view) {
    return !additionalRenderTargets_[view].empty();
}

// Unlike existAdditionalRenderTargets, this adds no entry for an unknown view. The static empty
// list gives the returned reference something lasting to refer to.
std::vector<VulkanDrawingManager::RenderTargets> const& VulkanDrawingManager::getAdditionalRenderTargets(
    view::IGraphicsView const* view) const {
    static std::vector<RenderTargets> const kNone;
    auto const found = additionalRenderTargets_.find(view);
    return found != additionalRenderTargets_.end() ? found->second : kNone;
}

// An unknown view yields an empty list here, where createAdditionalRenderTargets would throw, so
// callers can use this to check first. The reference to a view's list ends when reset clears the
// descriptions.
std::vector<RenderTargetCreateInfo> const& VulkanDrawingManager::getRenderTargetCreateInfos(
    view::IGraphicsView const* view) const {
    static std::vector<RenderTargetCreateInfo> const kNone;
    auto const found = renderTargetCreateInfos_.find(view);
    return found != renderTargetCreateInfos_.end() ? found->second : kNone;
}

}  // namespace varmo::graphics
