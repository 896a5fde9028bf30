#pragma once

#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/platform/vulkan/OffscreenSurface.h"

namespace varmo::test::vulkan {

// A Vulkan graphics device on lavapipe with the validation layer, presenting
// to an offscreen surface. A test fails when the log received a validation
// error (objects left alive when the device goes included) or a memory leak
// report, or when a surface or swap chain outlives the device.
class VulkanDeviceFixture : public ::testing::Test {
protected:
    static constexpr unsigned kWidth = 256;
    static constexpr unsigned kHeight = 256;

    void SetUp() override;
    void TearDown() override;

    // The device as the factory makes it, with the validation layer and the
    // debug report added.
    std::shared_ptr<graphics::VulkanGraphicsDevice> makeDevice();
    // initialize and prepareRender with the fixture's view size.
    void initializeDevice();

    // The swap-chain image of the frame being recorded.
    static VkImage currentImage(graphics::VulkanDrawingManager& manager);
    // Records a clear of the current swap-chain image to `rgba` and leaves it
    // ready to present.
    void recordClear(graphics::VulkanDrawingManager& manager, std::uint32_t rgba);

    // The texels of a colour image in shader-read-only layout, tightly packed;
    // waits for the device before and after. Needs a resource manager.
    std::vector<unsigned char> readBack(VkImage image, unsigned width, unsigned height, unsigned texelSize);

    // Every pixel of an RGBA8888 frame is `rgba` (0xRRGGBBAA).
    static ::testing::AssertionResult allPixelsAre(image::ImageData const& frame, std::uint32_t rgba);

    std::unique_ptr<LogCapture> log_;
    platform::vulkan::OffscreenSurface surface_;
    graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<graphics::VulkanGraphicsDevice> device_;
};

}  // namespace varmo::test::vulkan
