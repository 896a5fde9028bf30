/*
 * Moves bitmap pixels into a GPU image by way of host-visible staging buffers. A bitmap is first
 * brought to a format the GPU can sample, if a conversion exists, then written to the staging
 * buffer of the current index and copied to the image by a recorded command. Inside a frame that
 * command joins the frame's command buffer; outside one it is submitted on its own with a fence,
 * which is waited on before the buffer is written again. A full upload must come before a partial
 * one, because it creates the image and fixes its size, its format and the staging size.
 */
#include "varmo/graphics/vulkan/VulkanTexture2D.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::graphics {

VkFormat toVulkanImageFormat(image::PixelFormat format) {
    // The table has 11 entries, so value 3 gives VK_FORMAT_R8G8B8_UNORM while 11 gives
    // VK_FORMAT_UNDEFINED.
    auto const value = static_cast<std::uint32_t>(format);
    return value < std::size(VulkanImageFormat) ? VulkanImageFormat[value] : VK_FORMAT_UNDEFINED;
}

}  // namespace varmo::graphics

namespace varmo::graphics::texture {

using common::kTagCore;
using image::ImageData;
using image::PixelFormat;
using image::PixelFormatConverter;

namespace {

// Mip level 0 and array layer 0, which is the whole image while mipLevels_ stays 1. Both layout
// changes around a copy use this range, so more levels would have to be covered here too.
constexpr VkImageSubresourceRange kColorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

}  // namespace

VulkanTexture2D::VulkanTexture2D(VulkanGraphicsDevice* device, bool perFrameStaging)
    : VulkanTextureBase<ITexture>(device), perFrameStaging_(perFrameStaging) {}

VulkanTexture2D::~VulkanTexture2D() {
    // Fences exist only for copies submitted outside a frame, so a texture uploaded only within
    // frames has nothing to wait for here.
    if (!uploadFences_.empty() && vkDevice_ != VK_NULL_HANDLE) {
        for (VkFence fence : uploadFences_) {
            if (fence != VK_NULL_HANDLE) {
                // A copy still in flight reads the staging buffer and signals
                // the fence: both must outlive it.
                vkWaitForFences(vkDevice_, 1, &fence, VK_TRUE, UINT64_MAX);
                vkDestroyFence(vkDevice_, fence, nullptr);
            }
        }
    }
    if (VulkanResourceManager* const resources = device_->getResourceManager().get()) {
        // Copies recorded into a frame have no fence in this class, so the buffers are handed over
        // for delayed deletion instead of being destroyed here. Each goes with the index it was
        // created under.
        for (std::size_t i = 0; i < stagingBuffers_.size(); ++i) {
            if (stagingBuffers_[i] != VK_NULL_HANDLE) {
                resources->delayedDeleteBuffer(stagingBuffers_[i], stagingAllocations_[i],
                                               static_cast<unsigned>(i));
            }
        }
    }
    vulkanImage_.reset();
}

void VulkanTexture2D::_getFormatProperties(VkFormatProperties& properties) const {
    // Cleared first, so that without a device no feature bit is set and _createImage adds neither
    // sampled nor storage usage.
    properties = {};
    if (device_->getDevice()) {
        vkGetPhysicalDeviceFormatProperties(device_->getDevice()->getPhysicalDevice(), format_, &properties);
    }
}

bool VulkanTexture2D::_isSampleable(VkFormat format) const {
    if (!device_->getDevice()) {
        return false;
    }
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(device_->getDevice()->getPhysicalDevice(), format, &properties);
    // Only the optimal-tiling features count, because _createImage makes its images with optimal
    // tiling.
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
}

std::shared_ptr<ImageData const> VulkanTexture2D::_prepare(std::shared_ptr<ImageData const> const& image) const {
    PixelFormat const format = image->getPixelFormat();
    // RGB888 is expanded without asking the GPU unless setRgbOptimalTileSupported(true) was
    // called; even then the sampling query must still succeed. A bitmap that needs no change is
    // returned as the same shared object, without a copy.
    bool const expandRgb = format == PixelFormat::RGB888 && !rgbOptimalTileSupported_;
    if (!expandRgb && _isSampleable(toVulkanImageFormat(format))) {
        return image;
    }
    if (auto expanded = PixelFormatConverter::ExpandedToRGBA(*image)) {
        return expanded;
    }
    common::log2Warn(kTagCore, "Pixel format %u cannot be sampled and has no conversion.",
                     static_cast<unsigned>(format));
    // The unconverted bitmap goes on to the caller, which takes its format from it like any other.
    return image;
}

void VulkanTexture2D::upload(std::shared_ptr<ImageData const> const& image) {
    if (!image) {
        return;
    }
    std::shared_ptr<ImageData const> const bitmap = _prepare(image);
    VkFormat const format = toVulkanImageFormat(bitmap->getPixelFormat());
    // An adopted image that never had an upload leaves stagingSize_ at 0, so a bitmap with any
    // bytes is refused by the length test.
    if (vulkanImage_) {
        // The image and the staging buffers were sized by the first upload.
        if (bitmap->getWidth() != size_.width || bitmap->getHeight() != size_.height || format != format_ ||
            bitmap->getLength() > stagingSize_) {
            common::log2Warn(kTagCore, "Upload of %ux%u format %d refused: the texture is %ux%u format %d.",
                             bitmap->getWidth(), bitmap->getHeight(), static_cast<int>(format), size_.width,
                             size_.height, static_cast<int>(format_));
            return;
        }
    } else {
        // These must be set before the calls below: _createImage reads size_ and format_, and
        // _makeStagingBuffer reads stagingSize_. If the image cannot be made, vulkanImage_ stays
        // empty and the next upload counts as the first again.
        size_ = bitmap->getSize();
        format_ = format;
        stagingSize_ = bitmap->getLength();
        _createImage();
        if (!vulkanImage_) {
            return;
        }
    }

    std::size_t const index = _stagingIndex();
    // Room for the current index at least, and with per-frame staging for each swap-chain image:
    // index 1 with 3 images gives 3. Shared staging has index 0 and so needs one buffer.
    std::size_t wanted = index + 1;
    if (perFrameStaging_) {
        auto const& drawing = device_->getDrawingManager();
        wanted = std::max<std::size_t>(wanted, drawing ? drawing->getSwapChainImageCount() : 0);
    }
    // The two lists grow together, so a buffer and its allocation share an index. They never
    // shrink here.
    if (stagingBuffers_.size() < wanted) {
        stagingBuffers_.resize(wanted, VK_NULL_HANDLE);
        stagingAllocations_.resize(wanted, VK_NULL_HANDLE);
    }
    if (perFrameStaging_) {
        // One buffer per swap-chain image, made up front.
        for (std::size_t i = 0; i < stagingBuffers_.size(); ++i) {
            // Only empty slots are filled, so a later upload retries a buffer that failed before
            // and adds those for a swap chain that has grown.
            if (stagingBuffers_[i] == VK_NULL_HANDLE) {
                stagingBuffers_[i] = _makeStagingBuffer(static_cast<std::uint32_t>(i), &stagingAllocations_[i]);
            }
        }
    } else if (stagingBuffers_[0] == VK_NULL_HANDLE) {
        stagingBuffers_[0] = _makeStagingBuffer(0, &stagingAllocations_[0]);
    }
    if (stagingBuffers_[index] == VK_NULL_HANDLE) {
        return;
    }
    _copyImageToBuffer(*bitmap, 0, 0);
    // The descriptor takes the sampler held now. setSampler alone does not touch this record, so a
    // sampler set later reaches it with the next upload or setImage.
    descriptorImageInfo_ = {sampler_, vulkanImage_->getImageView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

void VulkanTexture2D::uploadPartially(std::shared_ptr<ImageData const> const& image, unsigned x, unsigned y) {
    // An adopted image without an earlier upload has no staging buffers and is turned away here as
    // well.
    if (!vulkanImage_ || stagingBuffers_.empty()) {
        common::log2Warn(kTagCore, "Upload texture first.");
        return;
    }
    if (!image) {
        return;
    }
    // 64-bit sums: a huge offset must not wrap round into the image.
    if (std::uint64_t{x} + image->getWidth() > size_.width || std::uint64_t{y} + image->getHeight() > size_.height) {
        common::log2Warn(kTagCore, "Exceed image size.");
        return;
    }
    // The region has passed the bounds test: in a texture 256 wide, x = 200 accepts a width of 56
    // and refuses 57. Converting comes after that test, so a refused region costs no conversion.
    std::shared_ptr<ImageData const> const bitmap = _prepare(image);
    if (toVulkanImageFormat(bitmap->getPixelFormat()) != format_ || bitmap->getLength() > stagingSize_) {
        common::log2Warn(kTagCore, "Partial upload in format %d refused: the texture has format %d.",
                         static_cast<int>(toVulkanImageFormat(bitmap->getPixelFormat())),
                         static_cast<int>(format_));
        return;
    }
    std::size_t const index = _stagingIndex();
    // The current index may have no buffer yet, if the swap chain has grown or creation failed
    // during the upload. Only this one is made, with the size fixed by the first upload.
    if (perFrameStaging_ && (index >= stagingBuffers_.size() || stagingBuffers_[index] == VK_NULL_HANDLE)) {
        if (stagingBuffers_.size() <= index) {
            stagingBuffers_.resize(index + 1, VK_NULL_HANDLE);
            stagingAllocations_.resize(index + 1, VK_NULL_HANDLE);
        }
        stagingBuffers_[index] = _makeStagingBuffer(static_cast<std::uint32_t>(index), &stagingAllocations_[index]);
        if (stagingBuffers_[index] == VK_NULL_HANDLE) {
            return;
        }
    }
    _copyImageToBuffer(*bitmap, x, y);
}

void VulkanTexture2D::setImage(std::shared_ptr<VulkanImage> image, VkSampler sampler) {
    vulkanImage_ = std::move(image);
    sampler_ = sampler;
    // The parameter is empty after the move, so the member is read from here on. A null image
    // clears the view but leaves format_ and size_ as they were.
    if (vulkanImage_) {
        format_ = vulkanImage_->getFormat();
        size_ = {vulkanImage_->getExtent().width, vulkanImage_->getExtent().height};
        descriptorImageInfo_ = {sampler, vulkanImage_->getImageView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    } else {
        descriptorImageInfo_ = {sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
}

std::size_t VulkanTexture2D::_stagingIndex() const {
    if (!perFrameStaging_) {
        return 0;
    }
    auto const& drawing = device_->getDrawingManager();
    return drawing ? drawing->getCurrentSwapchainIndex() : 0;
}

void VulkanTexture2D::_createImage() {
    VkFormatProperties properties{};
    _getFormatProperties(properties);
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = format_;
    image.extent = {size_.width, size_.height, 1};
    image.mipLevels = mipLevels_;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Pixels arrive through vkCmdCopyBufferToImage, which requires the transfer destination usage.
    image.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) {
        image.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    } else if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) {
        image.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    if (device_->areImagesCopyable()) {
        image.usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format_;
    view.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B,
                       VK_COMPONENT_SWIZZLE_A};
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, mipLevels_, 0, 1};

    // Device-local memory is not written by the host here, which is why the pixels take the way
    // through a staging buffer.
    VmaAllocationCreateInfo allocation{};
    allocation.usage = VMA_MEMORY_USAGE_GPU_ONLY;
    allocation.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    vulkanImage_ = device_->createImage(&image, &view, &allocation);
    // Matches initialLayout above; the first copy starts its layout change from this value.
    layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
}

// Failure is reported by a null handle, which the callers test before copying.
VkBuffer VulkanTexture2D::_makeStagingBuffer(std::uint32_t index, VmaAllocation* allocation) {
    VulkanResourceManager* const resources = device_->getResourceManager().get();
    if (resources == nullptr) {
        common::log2Error(kTagCore, "No resource manager: the texture has no staging buffer.");
        return VK_NULL_HANDLE;
    }
    VkBufferCreateInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer.size = stagingSize_;
    buffer.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    buffer.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VmaAllocationCreateInfo memory{};
    memory.usage = VMA_MEMORY_USAGE_CPU_ONLY;
    // Coherent memory makes the mapped writes visible to the device without an explicit flush.
    memory.requiredFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkBuffer handle = VK_NULL_HANDLE;
    if (resources->createBuffer(&buffer, &memory, &handle, allocation, nullptr, index) != VK_SUCCESS) {
        common::log2Error(kTagCore, "Staging buffer of %llu bytes could not be made.",
                          static_cast<unsigned long long>(stagingSize_));
        *allocation = VK_NULL_HANDLE;
        return VK_NULL_HANDLE;
    }
    return handle;
}

void VulkanTexture2D::_copyImageToBuffer(ImageData const& bitmap, unsigned x, unsigned y) {
    VulkanResourceManager* const resources = device_->getResourceManager().get();
    if (resources == nullptr) {
        return;
    }
    std::size_t const index = _stagingIndex();
    // The callers make sure the slot exists; at() throws if the index is outside the list.
    VkBuffer const staging = stagingBuffers_.at(index);
    VmaAllocation const stagingMemory = stagingAllocations_.at(index);

    // A copy submitted outside a frame may still read this buffer.
    if (index < uploadFences_.size() && uploadFences_[index] != VK_NULL_HANDLE) {
        // The fence is left signalled here and reset only just before the next submission. If this
        // copy goes into a frame instead, a later wait on it therefore returns at once.
        vkWaitForFences(vkDevice_, 1, &uploadFences_[index], VK_TRUE, UINT64_MAX);
    }

    // Bitmap rows are padded to 4 bytes; the copy reads them in place when the
    // padding is a whole number of texels, else the rows are packed tightly.
    unsigned const pixelSize = bitmap.getPixelSize();
    unsigned const lineBytes = bitmap.getLineByteLength();
    // Two-byte pixels, 3 wide: 6 bytes padded to 8, a whole 4 texels, so the rows stay in place.
    // Three-byte pixels, 5 wide: 15 padded to 16, not a multiple of 3, so the rows are packed to
    // 15 bytes each.
    bool const inPlace = pixelSize != 0 && lineBytes % pixelSize == 0;
    void* mapped = nullptr;
    if (resources->mapMemory(stagingMemory, &mapped) != VK_SUCCESS || mapped == nullptr) {
        common::log2Error(kTagCore, "The staging buffer could not be mapped.");
        return;
    }
    if (inPlace) {
        // Copies the padding too; the callers have checked that the full length fits the staging
        // buffer.
        std::memcpy(mapped, bitmap.getConstBuffer(), bitmap.getLength());
    } else {
        std::size_t const rowBytes = std::size_t{bitmap.getWidth()} * pixelSize;
        for (unsigned row = 0; row < bitmap.getHeight(); ++row) {
            std::memcpy(static_cast<unsigned char*>(mapped) + row * rowBytes,
                        bitmap.getConstBuffer() + std::size_t{row} * lineBytes, rowBytes);
        }
    }
    resources->unmapMemory(stagingMemory);

    auto const& drawing = device_->getDrawingManager();
    VkCommandBuffer cmd = drawing ? drawing->getCurrentCommandBuffer() : VK_NULL_HANDLE;
    bool const inFrame = cmd != VK_NULL_HANDLE;
    if (!inFrame) {
        resources->allocCommandBuffer(&cmd);
        CommandBufferUtil::BeginCommandBuffer(cmd);
    }

    VkImage const image = vulkanImage_->getImage();
    // From the layout the image is in, so a partial upload keeps the rest.
    device_->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, layout_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            kColorRange, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // Counted in texels, not bytes: the 8-byte row of two-byte pixels gives 4. Zero tells Vulkan
    // that rows follow each other at the width of the copied region.
    region.bufferRowLength = inPlace ? lineBytes / pixelSize : 0;
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
    region.imageExtent = {bitmap.getWidth(), bitmap.getHeight(), 1};
    vkCmdCopyBufferToImage(cmd, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    device_->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColorRange,
                            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    // Tracks what has been recorded, not what has run, so the next copy recorded starts from the
    // right layout.
    layout_ = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    if (inFrame) {
        return;
    }
    CommandBufferUtil::EndCommandBuffer(cmd);
    if (uploadFences_.size() <= index) {
        uploadFences_.resize(index + 1, VK_NULL_HANDLE);
    }
    // Taken after the resize, which could move the elements and leave the reference dangling.
    VkFence& fence = uploadFences_[index];
    if (fence == VK_NULL_HANDLE) {
        VkFenceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        vkCreateFence(vkDevice_, &info, nullptr, &fence);
    } else {
        // Vulkan forbids resetting a fence still in use by a queue; the wait at the top of this
        // method has already seen it signalled.
        vkResetFences(vkDevice_, 1, &fence);
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    resources->submitCommandBuffer(&cmd, &submit, fence);
}

}  // namespace varmo::graphics::texture
