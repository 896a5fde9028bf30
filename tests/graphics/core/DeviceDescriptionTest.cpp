/*
 * Covers the device description and the factory that reads it: which colour formats convert to
 * image formats, what a default-constructed GraphicsDeviceInfo holds, and which device class comes
 * back for a deviceType. The conversion is a static call that needs no device. The factory test
 * changes one info object between calls and expects every device to refer back to that same
 * object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/factory/GraphicsDeviceFactory.h"
#include "varmo/graphics/gles/GraphicsDevice.h"

namespace {

using varmo::graphics::device::DevicePixelFormat;
using varmo::graphics::device::GraphicsDeviceInfo;
using varmo::graphics::device::RenderTargetType;
using varmo::test::LogCapture;

TEST(DeviceDescription, ColourFormatsConvertToBitmapFormats) {
    struct Case {
        std::uint32_t device;
        std::uint32_t image;
    };
    for (auto const& c : std::vector<Case>{{0x1907, 3}, {0x1908, 4}, {0x8D62, 5}, {0x8056, 6}}) {
        auto const format =
            GraphicsDeviceInfo::DevicePixelFormatToImagePixelFormat(static_cast<DevicePixelFormat>(c.device));
        EXPECT_EQ(static_cast<std::uint32_t>(format), c.image) << std::hex << c.device;
    }
    // 0x81A5 and 0x8D48 are the default depth and stencil formats checked in the next test. Like
    // zero and the other two values, they have no image format and must throw std::logic_error.
    for (std::uint32_t storage : {0x81A5u, 0x8D48u, 0x88F0u, 0u, 0x1909u}) {
        try {
            GraphicsDeviceInfo::DevicePixelFormatToImagePixelFormat(static_cast<DevicePixelFormat>(storage));
            // Reached only when the call returns, so a missing exception fails the test instead of
            // passing unnoticed.
            ADD_FAILURE() << std::hex << storage << " converted";
        } catch (std::logic_error const& e) {
            EXPECT_STREQ(e.what(), "Can't convert a format!");
        }
    }
}

TEST(DeviceDescription, DefaultsAreThoseOfAFreshApplicationDescription) {
    GraphicsDeviceInfo const info;
    EXPECT_EQ(info.deviceType, 2u);
    EXPECT_EQ(info.bitCount, 24u);
    auto const& d = info.renderTargetDescriptor;
    EXPECT_EQ(d.targetType, RenderTargetType::Texture2D);
    EXPECT_EQ(static_cast<std::uint32_t>(d.targetType), 0x0DE1u);
    EXPECT_EQ(d.colorAttachment, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(d.colorFormat), 0x1908u);
    EXPECT_EQ(d.depthAttachment, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(d.depthFormat), 0x81A5u);
    EXPECT_EQ(d.stencilAttachment, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(d.stencilFormat), 0x8D48u);
    EXPECT_EQ(info.defaultFramebuffer, 0u);
    EXPECT_EQ(info.metalLayer, nullptr);
    EXPECT_EQ(info.metalDevice, nullptr);
    EXPECT_TRUE(info.shaderPrefix.empty());
    EXPECT_TRUE(info.fastMathEnabled);
    EXPECT_EQ(info.density, 2.0f);
    EXPECT_EQ(info.referenceDensity, 2.0f);
    // Agrees with the two densities above it: 2.0 / 2.0 = 1.0.
    EXPECT_EQ(info.densityRatio, 1.0f);
    EXPECT_EQ(info.ppi, 360.0f);
    EXPECT_TRUE(info.rendererName.empty());
}

TEST(DeviceFactory, ChoosesTheBackEndByDeviceType) {
    // Every type but 2 gets the OpenGL ES device; device type 2 is checked
    // with the Vulkan device.
    GraphicsDeviceInfo info;
    for (std::uint32_t type : {0u, 1u, 3u}) {
        info.deviceType = type;
        auto const device = varmo::graphics::factory::CreateGraphicsDevice(info, nullptr);
        ASSERT_NE(std::dynamic_pointer_cast<varmo::graphics::device::GraphicsDevice>(device), nullptr)
            << type;
        // Compares addresses, not contents: the device refers to the caller's own info, which
        // therefore has to outlive it.
        EXPECT_EQ(&device->getInfo(), &info);
    }
}

}  // namespace
