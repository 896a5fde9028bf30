/*
 * Shared set-up, tear-down and pixel helpers for tests that run a Vulkan device against an
 * offscreen surface. SetUp starts the log capture and hands the surface's address to the device
 * through info_; a test then calls initializeDevice before it records or reads anything.
 * recordClear writes a known colour into the frame being recorded, readBack copies an image into
 * host memory, and allPixelsAre compares a frame with a packed colour. TearDown releases the
 * device first, because its surface counts and log scan are only meaningful once the device is
 * gone.
 */
#include "VulkanDeviceFixture.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "VulkanTestSupport.h"
#include "varmo/graphics/factory/GraphicsDeviceFactory.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace varmo::test::vulkan {

using graphics::VulkanDrawingManager;
using graphics::VulkanGraphicsDevice;
using graphics::VulkanResourceManager;

void VulkanDeviceFixture::SetUp() {
    // A fatal assertion returns from SetUp at once, and gtest still calls TearDown, so log_ and
    // device_ may both be null there.
    ASSERT_FALSE(lavapipeIcdPath().empty()) << "lavapipe (mesa-vulkan-drivers) is not installed";
    log_ = std::make_unique<LogCapture>();
    platform::vulkan::installOffscreenSurface();
    info_.deviceType = 2;
    // The surface travels as an integer address, so surface_ must stay in place while the device
    // uses it. It is declared before device_ and is therefore destroyed after it.
    info_.reserved = reinterpret_cast<std::uintptr_t>(&surface_);
    device_ = makeDevice();
}

void VulkanDeviceFixture::TearDown() {
    if (device_) {
        // The explicit release does not depend on this being the last shared_ptr, so the counts
        // below are taken after the teardown even if another owner remains.
        device_->release();
        device_.reset();
    }
    // Changed only after the release, so the resolver is not swapped under a live device.
    platform::vulkan::setSurfaceProcResolver(nullptr);
    EXPECT_EQ(surface_.getLiveSwapchainCount(), 0u);
    EXPECT_EQ(surface_.getLiveSurfaceCount(), 0u);
    if (log_) {
        // The scan comes after the release so that messages logged during the teardown are covered
        // too; each offending line is reported as its own failure.
        for (auto const& line : log_->lines()) {
            bool const validationError = line.text.find("[VK_DEBUG_REPORT] ERROR") != std::string::npos;
            bool const leak = line.text.find("Unfreed Vulkan memory") != std::string::npos;
            EXPECT_FALSE(validationError || leak) << line.text;
        }
        log_.reset();
    }
}

std::shared_ptr<VulkanGraphicsDevice> VulkanDeviceFixture::makeDevice() {
    std::vector<const char*> layers{kValidationLayer};
    // This is a copy, so adding the debug extension leaves the factory's own list unchanged.
    std::vector<const char*> instanceExtensions = graphics::factory::instanceExtensionNames;
    instanceExtensions.push_back(VK_EXT_DEBUG_REPORT_EXTENSION_NAME);
    return std::make_shared<VulkanGraphicsDevice>(layers, instanceExtensions,
                                                  graphics::factory::deviceExtensionNames, info_, nullptr);
}

void VulkanDeviceFixture::initializeDevice() {
    device_->setViewSize({kWidth, kHeight});
    device_->initialize();
    device_->prepareRender();
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(device_->getSurface(), VK_NULL_HANDLE);
    ASSERT_TRUE(device_->getDevice()->getGraphicsQueue());
}

// Picks the target by the current swap-chain index, so the result changes from frame to frame;
// at() throws if the index has no target.
VkImage VulkanDeviceFixture::currentImage(VulkanDrawingManager& manager) {
    return manager.getRenderTargets(nullptr, 0)
        .at(manager.getCurrentSwapchainIndex())
        ->getColorImage()
        ->getImage();
}

void VulkanDeviceFixture::recordClear(VulkanDrawingManager& manager, std::uint32_t rgba) {
    VkCommandBuffer const cmd = manager.getCurrentCommandBuffer();
    VkImage const image = currentImage(manager);
    VkImageSubresourceRange const range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // UNDEFINED as the old layout discards the previous pixels, which is fine because the clear
    // overwrites the whole image, and it fits both a new image and one presented earlier.
    device_->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    VkClearColorValue color{};
    // Red sits in the top byte: 0x102030FF gives 16/255, 32/255, 48/255 and 1.0, which an 8-bit
    // UNORM image stores as 10 20 30 FF again.
    color.float32[0] = static_cast<float>((rgba >> 24) & 0xFF) / 255.0f;
    color.float32[1] = static_cast<float>((rgba >> 16) & 0xFF) / 255.0f;
    color.float32[2] = static_cast<float>((rgba >> 8) & 0xFF) / 255.0f;
    color.float32[3] = static_cast<float>(rgba & 0xFF) / 255.0f;
    vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
    device_->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, range, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
}

std::vector<unsigned char> VulkanDeviceFixture::readBack(VkImage image, unsigned width, unsigned height,
                                                     unsigned texelSize) {
    device_->waitForDeviceIdle();
    VulkanResourceManager& resources = *device_->getResourceManager();
    // Widening the first factor makes the whole product 64-bit; 256 x 256 with 4-byte texels gives
    // 262144 bytes.
    VkDeviceSize const size = VkDeviceSize{width} * height * texelSize;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VmaAllocationCreateInfo memory{};
    memory.usage = VMA_MEMORY_USAGE_CPU_ONLY;
    // Coherent memory lets the CPU read the mapping without invalidating it first.
    memory.requiredFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
    EXPECT_EQ(resources.createBuffer(&info, &memory, &buffer, &allocation), VK_SUCCESS);

    VkCommandBuffer cmd = VK_NULL_HANDLE;
    resources.allocCommandBuffer(&cmd);
    graphics::CommandBufferUtil::BeginCommandBuffer(cmd);
    VkImageSubresourceRange const range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    device_->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region{};
    // The row length and image height of the region stay zero, which tells Vulkan that the buffer
    // rows are tightly packed.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    // Restores the layout the image came in with, so it can be sampled or read back again.
    device_->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, range, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    graphics::CommandBufferUtil::EndCommandBuffer(cmd);
    resources.submitCommandBuffer(&cmd);
    device_->waitForDeviceIdle();

    std::vector<unsigned char> out(size);
    void* mapped = nullptr;
    resources.mapMemory(allocation, &mapped);
    std::memcpy(out.data(), mapped, size);
    resources.unmapMemory(allocation);
    // Immediate deletion is allowed because the wait above has already finished the copy.
    resources.immediateDeleteBuffer(buffer, allocation);
    return out;
}

::testing::AssertionResult VulkanDeviceFixture::allPixelsAre(image::ImageData const& frame,
                                                             std::uint32_t rgba) {
    // The casts keep the low eight bits, so 0x102030FF becomes 10 20 30 FF, matching the byte
    // order of the frame.
    unsigned char const expected[4] = {
        static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
        static_cast<unsigned char>(rgba >> 8), static_cast<unsigned char>(rgba)};
    for (unsigned y = 0; y < frame.getHeight(); ++y) {
        // Steps by the frame's own line length, so padding at the end of a row is not compared. A
        // frame with no rows or no columns passes, so callers check sizes separately.
        unsigned char const* row = frame.getConstBuffer() + std::size_t{y} * frame.getLineByteLength();
        for (unsigned x = 0; x < frame.getWidth(); ++x) {
            unsigned char const* p = row + std::size_t{x} * 4;
            if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] || p[3] != expected[3]) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel (%u, %u) is %02x%02x%02x%02x, not %08x", x, y, p[0],
                              p[1], p[2], p[3], rgba);
                // Stops at the first wrong pixel, which keeps a wholly wrong frame to a single
                // message.
                return ::testing::AssertionFailure() << text;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace varmo::test::vulkan
