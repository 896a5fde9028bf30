/*
 * This fixture gives technique tests a running frame driver and the means to draw a triangle and
 * check the pixels. SetUp() starts the driver on the fixture's device and collects presented
 * frames in frames_; makeTechnique() and trianglePass() build what a test draws, and pixel() and
 * near() examine the result. Passes refer to buffers by raw pointer, so the fixture's lists own
 * those buffers until TearDown(). TearDown() waits for the device and then releases everything in
 * dependency order.
 */
#include "VulkanTechniqueFixture.h"

#include <cstdlib>
#include <cstring>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"

namespace varmo::test::vulkan {

using graphics::VulkanDrawingManager;
using graphics::effect::VulkanEffectTechnique;
using graphics::effect::VulkanRenderPass;

void VulkanTechniqueFixture::SetUp() {
    VulkanDeviceFixture::SetUp();
    // A fatal assertion only leaves the function it stands in, so a failure in the base or in
    // initializeDevice() has to be checked for here, before device_ is used.
    if (HasFatalFailure()) {
        return;
    }
    initializeDevice();
    if (HasFatalFailure()) {
        return;
    }
    // This comes before the driver starts and before a test makes targets, so that images created
    // from then on can be copied back and read.
    device_->setImagesCopyable(true);
    // Frames are appended as they arrive, so the position in frames_ is the frame number.
    surface_.setFrameSink(
        [this](std::shared_ptr<image::ImageData> const& frame) { frames_.push_back(frame); });
    driver_ = std::make_unique<graphics::VulkanFrameDriver>(device_.get());
    ASSERT_TRUE(driver_->start({kWidth, kHeight}));
    view_.device = device_.get();
    view_.setViewport(0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight));
}

void VulkanTechniqueFixture::TearDown() {
    // SetUp() may have stopped early, leaving no driver or manager. Otherwise the device must be
    // idle first, because submitted command buffers may still use the buffers freed below.
    if (driver_ && driver_->getDrawingManager()) {
        manager().waitForIdle();
    }
    // The techniques go before the buffers, since the callbacks of their passes hold raw pointers
    // into both buffer lists. The driver stops after that, and the base comes last because freeing
    // a HostBuffer still needs the device.
    view_.technique.reset();
    techniques_.clear();
    buffers_.clear();
    vertexBuffers_.clear();
    if (driver_) {
        driver_->stop();
        driver_.reset();
    }
    VulkanDeviceFixture::TearDown();
}

// The order of `renderPasses` matters to callers: a position in it is the index they later give to
// addPass() or addCommand().
std::shared_ptr<VulkanEffectTechnique> VulkanTechniqueFixture::makeTechnique(
    std::vector<std::shared_ptr<VulkanRenderPass>> const& renderPasses) {
    auto technique = std::make_shared<VulkanEffectTechnique>(device_.get());
    for (auto const& renderPass : renderPasses) {
        technique->addRenderPass(renderPass);
    }
    technique->setRenderer(&view_);
    technique->initializeEffectTechnique();
    driver_->addTechnique(technique);
    techniques_.push_back(technique);
    return technique;
}

std::shared_ptr<TestVulkanPass> VulkanTechniqueFixture::trianglePass(VulkanRenderPass& renderPass,
                                                                     std::uint32_t pipelineIndex,
                                                                     std::uint32_t rgba, std::string name,
                                                                     std::int32_t zOrder) {
    // The colour is split from the high byte down, so 0xFF0000FF becomes 1, 0, 0, 1.
    float const color[4] = {
        static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
        static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f};
    buffers_.push_back(
        std::make_unique<HostBuffer>(device_.get(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, color, sizeof color));
    // The raw pointer stays valid when buffers_ grows, because the vector moves only the owning
    // pointers and not the HostBuffer itself.
    HostBuffer* const uniform = buffers_.back().get();

    // "PT": position (3 floats), then texture coordinate (2 floats).
    float const vertices[15] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 0.5f, -0.5f, 0.0f,
                                0.0f,  0.0f,  0.0f, 0.5f, 0.0f, 0.0f, 0.0f};
    auto* bytes = new unsigned char[sizeof vertices];
    std::memcpy(bytes, vertices, sizeof vertices);
    // Three vertices of five floats make the 15 values, or 60 bytes, that are uploaded.
    auto const vertexBuffer = device_->createVertexBuffer(graphics::buffer::VertexComponentPreset::GetPT(),
                                                          graphics::BufferUsageType::StaticDraw, 3, false);
    vertexBuffer->upload(std::make_shared<base::container::ByteArray>(bytes, sizeof vertices), 0, 3);
    vertexBuffers_.push_back(vertexBuffer);

    auto pass = std::make_shared<TestVulkanPass>(std::move(name), zOrder, 1);
    VulkanRenderPass* const target = &renderPass;
    graphics::VulkanGraphicsDevice* const device = device_.get();
    // This runs when a frame is prepared and looks the pipeline up at that time. Without a
    // pipeline or frame tables there is no descriptor set to fill, so it returns.
    pass->onPrepare = [target, pipelineIndex, uniform, device] {
        auto const pipeline = target->getPipeline(static_cast<int>(pipelineIndex));
        if (!pipeline || pipeline->getFrameTableCount() == 0) {
            return;
        }
        // Each swap chain image has its own set, so writing the current one leaves alone the sets
        // that earlier frames may still be reading.
        std::uint32_t const frame = device->getDrawingManager()->getCurrentSwapchainIndex();
        VkDescriptorSet const set = pipeline->getFrameConstDescriptorSetMap(frame).at(0);
        target->writeDescriptorSet(set, 0, 0, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, nullptr, uniform->info(),
                                   nullptr);
    };
    graphics::buffer::IVertexBuffer* const vertexPointer = vertexBuffer.get();
    // Only the vertex buffer is bound here; the pipeline and its descriptor sets must already be
    // bound in the current command buffer. getBuffer() returns the address of the handle, hence
    // the cast and the dereference.
    pass->onExecute = [vertexPointer, device] {
        VkCommandBuffer const cmd = device->getDrawingManager()->getCurrentCommandBuffer();
        VkBuffer const buffer = *static_cast<VkBuffer*>(vertexPointer->getBuffer());
        VkDeviceSize const offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
        vkCmdDraw(cmd, 3, 1, 0, 0);
    };
    return pass;
}

// Rows are stepped by the frame's own line length, which may exceed four bytes per pixel. The
// bytes are widened before shifting, since a byte of 128 or more shifted by 24 would not fit an
// int.
std::uint32_t VulkanTechniqueFixture::pixel(image::ImageData const& frame, unsigned x, unsigned y) {
    unsigned char const* p =
        frame.getConstBuffer() + std::size_t{y} * frame.getLineByteLength() + std::size_t{x} * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Read-back texels are tightly packed, so the row length is simply the width.
std::uint32_t VulkanTechniqueFixture::pixel(std::vector<unsigned char> const& texels, unsigned width,
                                            unsigned x, unsigned y) {
    unsigned char const* p = texels.data() + (std::size_t{y} * width + x) * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

::testing::AssertionResult VulkanTechniqueFixture::near(std::uint32_t actual, std::uint32_t expected) {
    // The channels are compared one by one to allow for rounding: FE against FF passes, FD against
    // FF fails. Comparing the whole words would give a difference in the top channel far more
    // weight.
    for (int shift = 0; shift < 32; shift += 8) {
        int const a = static_cast<int>((actual >> shift) & 0xFF);
        int const e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 1) {
            char text[64];
            std::snprintf(text, sizeof text, "%08x is not %08x", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace varmo::test::vulkan
