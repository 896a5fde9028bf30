/*
 * Runs whole frames through the frame driver and checks the pixels that come out of the offscreen
 * surface. The fixture's sink collects presented frames in frames_, and each test starts a driver,
 * draws with a callback that records a known colour, and then compares the collected images with
 * those colours by frame number. The tests cover resizing, a real render pass, skipped frames, a
 * zero-sized start, a changed image count and another surface format. initializeDevice has to come
 * before the driver is used, and the driver is stopped before the fixture releases the device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "VulkanDeviceFixture.h"
#include "support/ScopedTempDir.h"
#include "varmo/graphics/vulkan/VulkanFrameDriver.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"

namespace {

using varmo::graphics::VulkanDrawingManager;
using varmo::graphics::VulkanFrameDriver;
using varmo::graphics::VulkanResourceManager;
using varmo::image::ImageData;
using varmo::test::vulkan::VulkanDeviceFixture;

// A different opaque colour for every frame number.
std::uint32_t frameColor(std::uint32_t frame) {
    // Frame 0 gives 0x0BFF00FF and frame 1 gives 0x30FA65FF. Because 37 is odd, red alone repeats
    // only after 256 frames, so a frame delivered twice or out of order shows up as a wrong
    // colour.
    std::uint32_t const r = (frame * 37u + 11u) & 0xFFu;
    // The subtraction may wrap below zero, which unsigned arithmetic and the mask handle: frame 52
    // gives 255 - 260, that is 251.
    std::uint32_t const g = (255u - frame * 5u) & 0xFFu;
    std::uint32_t const b = (frame * 101u) & 0xFFu;
    return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
}

class VulkanFramesIntegration : public VulkanDeviceFixture {
protected:
    void SetUp() override {
        VulkanDeviceFixture::SetUp();
        // The sink captures this and appends to frames_; TearDown releases the device while the
        // test object and its frames_ still exist.
        surface_.setFrameSink([this](std::shared_ptr<ImageData> const& frame) { frames_.push_back(frame); });
    }

    // A small buffer released late and a one-shot command buffer, as texture
    // uploads and stream buffers leave behind while a frame is recorded.
    void leaveFrameGarbage(VulkanDrawingManager& manager) {
        VulkanResourceManager& resources = *device_->getResourceManager();
        VkBufferCreateInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        buffer.size = 256;
        buffer.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        buffer.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VmaAllocationCreateInfo allocation{};
        allocation.usage = VMA_MEMORY_USAGE_CPU_ONLY;
        allocation.requiredFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        VkBuffer handle = VK_NULL_HANDLE;
        VmaAllocation memory = VK_NULL_HANDLE;
        ASSERT_EQ(resources.createBuffer(&buffer, &allocation, &handle, &memory), VK_SUCCESS);
        // The buffer is filed under the current swap-chain index, so its release is tied to that
        // image's next turn and not to the end of this frame.
        resources.delayedDeleteBuffer(handle, memory, manager.getCurrentSwapchainIndex());

        // The one-shot buffer is empty, as only its lifetime matters; it is submitted on its own
        // while the frame's command buffer is still being recorded.
        VkCommandBuffer oneShot = VK_NULL_HANDLE;
        ASSERT_EQ(resources.allocCommandBuffer(&oneShot), VK_SUCCESS);
        ASSERT_EQ(varmo::graphics::CommandBufferUtil::BeginCommandBuffer(oneShot), VK_SUCCESS);
        ASSERT_EQ(varmo::graphics::CommandBufferUtil::EndCommandBuffer(oneShot), VK_SUCCESS);
        ASSERT_EQ(resources.submitCommandBuffer(&oneShot), VK_SUCCESS);
    }

    std::vector<std::shared_ptr<ImageData>> frames_;
};

TEST_F(VulkanFramesIntegration, HundredClearedFramesReachTheSinkThroughAResize) {
    initializeDevice();
    // The driver gets a raw pointer, so it must not outlive device_; as a local it is destroyed
    // before TearDown runs.
    VulkanFrameDriver driver(device_.get());
    ASSERT_TRUE(driver.start({kWidth, kHeight}));
    auto const& manager = driver.getDrawingManager();
    std::uint32_t const imageCount = manager->getSwapChainImageCount();
    ASSERT_EQ(imageCount, 3u);
    // Plain auto takes copies, so these keep the handles from before the resize for the comparison
    // at the end.
    auto const commandBuffers = manager->getCommandBuffers();
    auto const fences = manager->getDrawingFences();

    constexpr std::uint32_t kFrames = 100;
    constexpr std::uint32_t kResizeAt = 50;
    constexpr unsigned kNewWidth = 200;
    constexpr unsigned kNewHeight = 120;
    std::size_t mostPendingBuffers = 0;
    std::size_t mostOneShots = 0;
    for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
        // The resize comes before frame 50 is drawn, so frames 0 to 49 have the old size and
        // frames 50 to 99 the new one.
        if (frame == kResizeAt) {
            driver.resize({kNewWidth, kNewHeight});
        }
        // The callback captures frame by reference and records into the frame's command buffer
        // while drawFrame is running.
        bool const drawn = driver.drawFrame([&](VulkanDrawingManager& m) {
            leaveFrameGarbage(m);
            recordClear(m, frameColor(frame));
        });
        ASSERT_TRUE(drawn) << frame;
        auto const& resources = *device_->getResourceManager();
        // Peaks are taken after each frame, because a pile-up in the middle of the run could have
        // drained by the end.
        mostPendingBuffers = std::max(mostPendingBuffers, resources.getPendingBuffers().size());
        mostOneShots = std::max(mostOneShots, resources.getCommandBuffers().size());
    }

    // Fatal, because the loop below indexes frames_ by frame number.
    ASSERT_EQ(frames_.size(), kFrames);
    for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        ImageData const& image = *frames_[frame];
        EXPECT_EQ(image.getPixelFormat(), varmo::image::PixelFormat::RGBA8888);
        EXPECT_EQ(image.getWidth(), frame < kResizeAt ? kWidth : kNewWidth);
        EXPECT_EQ(image.getHeight(), frame < kResizeAt ? kHeight : kNewHeight);
        EXPECT_TRUE(allPixelsAre(image, frameColor(frame)));
    }
    // Each image's leftovers go when the image comes round again; one-shot
    // command buffers live through image count + 1 frames.
    EXPECT_LE(mostPendingBuffers, imageCount);
    // With three images at most four one-shot buffers may be alive, although the run submits a
    // hundred of them.
    EXPECT_LE(mostOneShots, imageCount + 1);
    // The resize kept the frame resources.
    EXPECT_EQ(manager->getCommandBuffers(), commandBuffers);
    // The handles can stay because the resize leaves the image count unchanged; a different count
    // rebuilds them, as a later test checks.
    EXPECT_EQ(manager->getDrawingFences(), fences);
    // One swap chain from the start and one from the resize, so no frame in between caused a
    // further rebuild.
    EXPECT_EQ(surface_.getSwapchainCreateCount(), 2u);
    driver.stop();
}

// The default targets as a render pass sees them: the swap-chain image's view
// as colour, the shared depth-stencil image, and a final layout ready to present.
class ClearRenderPass {
public:
    // Builds a render pass with attachment 0 as colour and attachment 1 as depth-stencil. The
    // descriptions are locals, since Vulkan reads them only during the create call.
    ClearRenderPass(VkDevice device, VkFormat colorFormat, VkFormat depthFormat) : device_(device) {
        VkAttachmentDescription attachments[2]{};
        attachments[0].format = colorFormat;
        attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // The old contents are not needed because the load operation clears them, so one pass
        // serves new and already presented images alike.
        attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        // The depth attachment starts as a copy of the colour one and so inherits its sample
        // count, clearing load operation and undefined initial layout; the lines below change only
        // what differs.
        attachments[1] = attachments[0];
        attachments[1].format = depthFormat;
        attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        subpass.pDepthStencilAttachment = &depth;
        VkRenderPassCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = 2;
        info.pAttachments = attachments;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        // A non-fatal check, since gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(vkCreateRenderPass(device_, &info, nullptr, &renderPass_), VK_SUCCESS);
    }
    // Destroys the framebuffers and the pass but not the image views used as keys, which belong to
    // the targets. The GPU must be done with them, so the caller waits for idle first.
    ~ClearRenderPass() {
        for (auto const& [view, framebuffer] : framebuffers_) {
            vkDestroyFramebuffer(device_, framebuffer, nullptr);
        }
        vkDestroyRenderPass(device_, renderPass_, nullptr);
    }

    void record(VulkanDrawingManager& manager, std::uint32_t rgba) {
        auto const& target = manager.getRenderTargets(nullptr, 0).at(manager.getCurrentSwapchainIndex());
        VkImageView const colorView = target->getColorImage()->getImageView();
        // operator[] inserts a null handle for a view not seen before, and the reference lets the
        // create call write straight into the map. A view that comes round again reuses its
        // framebuffer.
        VkFramebuffer& framebuffer = framebuffers_[colorView];
        if (framebuffer == VK_NULL_HANDLE) {
            // The order must match the attachment numbers of the render pass: colour first, then
            // depth-stencil.
            VkImageView const views[2] = {colorView, target->getDepthStencilImage()->getImageView()};
            VkFramebufferCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
            info.renderPass = renderPass_;
            info.attachmentCount = 2;
            info.pAttachments = views;
            info.width = static_cast<std::uint32_t>(target->getWidth());
            info.height = static_cast<std::uint32_t>(target->getHeight());
            info.layers = 1;
            EXPECT_EQ(vkCreateFramebuffer(device_, &info, nullptr, &framebuffer), VK_SUCCESS);
        }
        VkClearValue clears[2]{};
        for (int c = 0; c < 4; ++c) {
            // Channel c is shifted down by 24 - 8 * c bits: red by 24, green by 16, blue by 8 and
            // alpha by 0.
            clears[0].color.float32[c] = static_cast<float>((rgba >> (24 - 8 * c)) & 0xFF) / 255.0f;
        }
        clears[1].depthStencil = {1.0f, 0};
        VkRenderPassBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = renderPass_;
        begin.framebuffer = framebuffer;
        begin.renderArea.extent = {static_cast<std::uint32_t>(target->getWidth()),
                                   static_cast<std::uint32_t>(target->getHeight())};
        begin.clearValueCount = 2;
        begin.pClearValues = clears;
        // Nothing is drawn inside the pass: beginning it clears both attachments, and ending it
        // moves the colour image to its present layout.
        vkCmdBeginRenderPass(manager.getCurrentCommandBuffer(), &begin, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdEndRenderPass(manager.getCurrentCommandBuffer());
    }

private:
    VkDevice device_;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    std::map<VkImageView, VkFramebuffer> framebuffers_;
};

TEST_F(VulkanFramesIntegration, ARenderPassOnTheDefaultTargetsEndsReadyToPresent) {
    initializeDevice();
    VulkanFrameDriver driver(device_.get());
    ASSERT_TRUE(driver.start({kWidth, kHeight}));
    auto const& manager = driver.getDrawingManager();
    {
        // The pass lives in its own scope so that it is destroyed before the driver stops. The
        // depth format is read from target 0, as the targets share one depth-stencil image.
        ClearRenderPass pass(
            device_->getVkDevice(), manager->getSwapchain()->getFormat(),
            manager->getRenderTargets(nullptr, 0).at(0)->getDepthStencilImage()->getFormat());
        // Six frames exceed the number of swap-chain images, so images are also drawn a second
        // time, through a framebuffer that already exists.
        for (std::uint32_t frame = 0; frame < 6; ++frame) {
            ASSERT_TRUE(
                driver.drawFrame([&](VulkanDrawingManager& m) { pass.record(m, frameColor(frame)); }));
        }
        // Frames may still be running when the loop ends, and the framebuffers must not be
        // destroyed while in use.
        manager->waitForIdle();
    }
    ASSERT_EQ(frames_.size(), 6u);
    for (std::uint32_t frame = 0; frame < 6; ++frame) {
        EXPECT_TRUE(allPixelsAre(*frames_[frame], frameColor(frame))) << frame;
    }
    driver.stop();
}

TEST_F(VulkanFramesIntegration, FramesAreSkippedWhileNotRenderableAndWhenAcquiringFails) {
    initializeDevice();
    VulkanFrameDriver driver(device_.get());
    ASSERT_TRUE(driver.start({kWidth, kHeight}));
    auto clear = [&](VulkanDrawingManager& m) { recordClear(m, 0x102030FFu); };

    // First kind of skip: the manager itself is marked as not renderable, so drawFrame returns
    // false without presenting.
    driver.getDrawingManager()->setRenderable(false);
    EXPECT_FALSE(driver.drawFrame(clear));
    driver.getDrawingManager()->setRenderable(true);

    // Second kind of skip: acquiring fails once. The number in the expected log line is the value
    // of VK_ERROR_OUT_OF_DATE_KHR.
    surface_.failNextAcquire(VK_ERROR_OUT_OF_DATE_KHR);
    EXPECT_FALSE(driver.drawFrame(clear));
    // A count of one also shows that the earlier, not renderable skip did not log this message.
    EXPECT_EQ(log_->count("Frame skipped: no swap-chain image could be acquired (-1000001004)."), 1u);

    // Nothing of the skipped frames is left half done: the next one runs clean.
    EXPECT_TRUE(driver.drawFrame(clear));
    EXPECT_EQ(driver.getSkippedFrameCount(), 2u);
    // One frame in the sink means that neither skipped frame was presented.
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_TRUE(allPixelsAre(*frames_[0], 0x102030FFu));
    driver.stop();
}

TEST_F(VulkanFramesIntegration, AZeroSizedStartDrawsNothingUntilTheFirstResize) {
    initializeDevice();
    VulkanFrameDriver driver(device_.get());
    // One zero dimension is enough for start to return false, yet the driver stays usable: the
    // later resize alone makes drawing possible.
    EXPECT_FALSE(driver.start({0u, kHeight}));
    auto clear = [&](VulkanDrawingManager& m) { recordClear(m, 0xFF0000FFu); };
    EXPECT_FALSE(driver.drawFrame(clear));
    // Shows that neither the start nor the attempted frame tried to create a swap chain of zero
    // width.
    EXPECT_EQ(surface_.getSwapchainCreateCount(), 0u);

    driver.resize({64u, 32u});
    ASSERT_TRUE(driver.drawFrame(clear));
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_EQ(frames_[0]->getWidth(), 64u);
    EXPECT_TRUE(allPixelsAre(*frames_[0], 0xFF0000FFu));
    driver.stop();
}

TEST_F(VulkanFramesIntegration, AChangedImageCountRebuildsCommandBuffersAndFences) {
    initializeDevice();
    VulkanFrameDriver driver(device_.get());
    ASSERT_TRUE(driver.start({kWidth, kHeight}));
    auto const& manager = driver.getDrawingManager();
    ASSERT_EQ(manager->getCommandBuffers().size(), 3u);

    // The surface now allows two images at most.
    VkSurfaceCapabilitiesKHR caps = surface_.getCapabilities();
    // Capping the maximum makes the rebuilt swap chain drop from three images to two; the new
    // limit takes effect with the resize below.
    caps.maxImageCount = 2;
    surface_.setCapabilities(caps);
    driver.resize({kWidth, kHeight / 2});
    ASSERT_EQ(manager->getSwapChainImageCount(), 2u);
    EXPECT_EQ(manager->getCommandBuffers().size(), 2u);
    EXPECT_EQ(manager->getDrawingFences().size(), 2u);

    // Five frames go round the two images more than twice, so the rebuilt command buffers and
    // fences are reused as well.
    for (std::uint32_t frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(driver.drawFrame([&](VulkanDrawingManager& m) { recordClear(m, frameColor(frame)); }));
    }
    ASSERT_EQ(frames_.size(), 5u);
    EXPECT_TRUE(allPixelsAre(*frames_[4], frameColor(4)));
    driver.stop();
}

TEST_F(VulkanFramesIntegration, RgbaSurfacesAndTheDebugPngSwitch) {
    // The sink always gets red, green, blue, alpha in memory order, whatever
    // the swap-chain format; the debug switch also writes each frame out.
    surface_.setFormats({{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}});
    varmo::test::ScopedTempDir folder("vkframes");
    surface_.setPngDirectory(folder.path());
    // The format and the PNG folder are set before this point, so the first swap chain and the
    // first frame already use them.
    initializeDevice();
    VulkanFrameDriver driver(device_.get());
    ASSERT_TRUE(driver.start({16u, 8u}));
    EXPECT_EQ(driver.getDrawingManager()->getSwapchain()->getFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    for (std::uint32_t frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(driver.drawFrame([&](VulkanDrawingManager& m) { recordClear(m, frameColor(frame)); }));
    }
    ASSERT_EQ(frames_.size(), 2u);
    EXPECT_TRUE(allPixelsAre(*frames_[1], frameColor(1)));
    for (const char* name : {"frame-000000.png", "frame-000001.png"}) {
        std::ifstream png(folder.file(name), std::ios::binary);
        // A PNG file starts with an eight-byte signature whose second to fourth bytes are the
        // letters PNG. The array starts zeroed, so a missing or empty file fails the comparison.
        char signature[8] = {};
        png.read(signature, sizeof(signature));
        EXPECT_EQ(std::string(signature + 1, 3), "PNG") << name;
    }
    driver.stop();
}

}  // namespace
