#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VulkanDeviceFixture.h"
#include "VulkanTechniqueSupport.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanFrameDriver.h"

namespace varmo::test::vulkan {

// A started frame driver on the fixture's device, a test view over the whole
// surface, and the presented frames. Techniques, buffers and passes made
// through it are dropped, after the device went idle, before the driver stops.
class VulkanTechniqueFixture : public VulkanDeviceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    graphics::VulkanDrawingManager& manager() { return *driver_->getDrawingManager(); }
    std::uint32_t imageCount() { return manager().getSwapChainImageCount(); }
    VkFormat swapChainFormat() { return manager().getSwapchain()->getFormat(); }

    // The technique of the view: render passes added, renderer set,
    // framebuffers made, attached to the driver.
    std::shared_ptr<graphics::effect::VulkanEffectTechnique> makeTechnique(
        std::vector<std::shared_ptr<graphics::effect::VulkanRenderPass>> const& renderPasses);

    // A pass drawing one triangle, (-0.5, -0.5), (0.5, -0.5), (0, 0.5) in
    // clip space, in `rgba`, with pipeline `pipelineIndex` of `renderPass`:
    // the colour goes into the pipeline's frame-constant set through the
    // render pass's descriptor queue.
    std::shared_ptr<TestVulkanPass> trianglePass(graphics::effect::VulkanRenderPass& renderPass,
                                                 std::uint32_t pipelineIndex, std::uint32_t rgba,
                                                 std::string name, std::int32_t zOrder);

    bool drawFrame(std::function<void(graphics::VulkanDrawingManager&)> const& record) {
        return driver_->drawFrame(record);
    }

    // 0xRRGGBBAA of one pixel of a presented frame.
    static std::uint32_t pixel(image::ImageData const& frame, unsigned x, unsigned y);
    static std::uint32_t pixel(std::vector<unsigned char> const& texels, unsigned width, unsigned x,
                               unsigned y);
    // Every channel within 1.
    static ::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected);

    std::unique_ptr<graphics::VulkanFrameDriver> driver_;
    TestVulkanView view_;
    std::vector<std::shared_ptr<image::ImageData>> frames_;
    std::vector<std::shared_ptr<graphics::effect::VulkanEffectTechnique>> techniques_;
    std::vector<std::unique_ptr<HostBuffer>> buffers_;
    std::vector<std::shared_ptr<graphics::buffer::IVertexBuffer>> vertexBuffers_;
};

}  // namespace varmo::test::vulkan
