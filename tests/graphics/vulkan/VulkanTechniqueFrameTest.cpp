/*
 * This test draws a hundred frames with one technique of two render passes, one to the swap chain
 * and one to an offscreen target set, and resizes the view halfway. Each frame records through
 * technique->render(), and the fixture collects what was presented. After the device is idle,
 * chosen frames and the offscreen texture are compared with a list of probe points. The two passes
 * use different triangle and background colours, so output that lands in the wrong target is
 * noticed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VulkanTechniqueFixture.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanEffectFactory.h"
#include "varmo/graphics/vulkan/VulkanTexture2D.h"

namespace {

using varmo::graphics::RenderTargetCreateInfo;
using varmo::graphics::VulkanDrawingManager;
using varmo::graphics::effect::ApplyVulkanViewport;
using varmo::graphics::effect::VulkanEffectFactory;
using varmo::graphics::texture::VulkanTexture2D;
using varmo::image::Color;
using varmo::test::vulkan::makePipeline;
using varmo::test::vulkan::makeRenderPass;
using varmo::test::vulkan::RenderPassShape;
using varmo::test::vulkan::VulkanTechniqueFixture;

// Colours are written as 0xRRGGBBAA, the form that pixel() returns.
constexpr std::uint32_t kClear = 0x3366CCFFu;
constexpr std::uint32_t kRed = 0xFF0000FFu;
constexpr std::uint32_t kGreen = 0x00FF00FFu;
constexpr std::uint32_t kSetBackground = 0x000000FFu;

using VulkanTechniqueFrameIntegration = VulkanTechniqueFixture;

// The triangle (-0.5, -0.5), (0.5, -0.5), (0, 0.5) with y up on a w x h
// view: apex at (w/2, h/4), base from (w/4, 3h/4) to (3w/4, 3h/4).
struct Probe {
    // Coordinates count from the top left of the image, with row 0 at the top.
    unsigned x;
    unsigned y;
    bool inside;
};

// On a 200 by 120 view the apex is (100, 30) and the base runs from (50, 90) to (150, 90). The
// second point is (60, 87), where the triangle starts at x = 52.5, so it is inside. The third is
// (60, 33), where it covers only 97.5 to 102.5, so it is outside. An image turned upside down
// would swap these two results.
std::vector<Probe> trianglePoints(unsigned w, unsigned h) {
    return {
        {w / 2, h / 2, true},
        // Near the base, left of the centre line: inside only if y points up.
        {w / 2 - w / 5, h * 3 / 4 - 3, true},
        // The same distance from the centre line near the apex: outside.
        {w / 2 - w / 5, h / 4 + 3, false},
        {3, 3, false},
        {w - 3, h - 3, false},
    };
}

TEST_F(VulkanTechniqueFrameIntegration, HundredFramesOfTwoRenderPassesThroughAResize) {
    std::uint32_t const images = imageCount();
    // The set has one target per swap chain image. It has to exist before makeTechnique(), which
    // makes the framebuffers that the second render pass needs for target index 1.
    RenderTargetCreateInfo set;
    set.index = 1;
    set.count = static_cast<std::int32_t>(images);
    set.size = {kWidth, kHeight};
    set.format = VK_FORMAT_R8G8B8A8_UNORM;
    manager().createTextureRenderTarget(&view_, set, true);

    RenderPassShape onScreen;
    onScreen.colorFormat = swapChainFormat();
    // This grey should not appear in any frame: the clear command added below uses kClear, and
    // that is the colour expected outside the triangle.
    onScreen.clear.color = Color(0x808080FFu);
    auto const screenPass = makeRenderPass(device_.get(), &view_, onScreen);
    screenPass->addPipeline(makePipeline(device_.get(), images, screenPass->getRenderPass(), 0));

    RenderPassShape offScreen;
    offScreen.targetIndex = 1;
    offScreen.colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    // The offscreen image ends each pass in the layout for sampling, as a texture and not as
    // something to present.
    offScreen.colorFinal = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    offScreen.clear.color = Color(kSetBackground);
    auto const setPass = makeRenderPass(device_.get(), &view_, offScreen);
    setPass->addPipeline(makePipeline(device_.get(), images, setPass->getRenderPass(), 0));

    // The position in this list is the index used below: 0 for the screen and 1 for the offscreen
    // set.
    auto const technique = makeTechnique({screenPass, setPass});
    view_.technique = technique;
    technique->addClearCommand(&view_);
    technique->addCommand(VulkanEffectFactory::CreateClearColorBufferCommand(&view_, Color(kClear), 0), 0);
    technique->addPass(trianglePass(*screenPass, 0, kRed, "triangle", 1), 0);
    technique->addPass(trianglePass(*setPass, 0, kGreen, "offscreen", 0), 1);

    constexpr int kFrames = 100;
    constexpr int kResizeAt = 50;
    constexpr unsigned kNewWidth = 200;
    constexpr unsigned kNewHeight = 120;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Frames 0 to 49 use the old size and 50 to 99 the new one. The swap chain is resized
        // first; applying the viewport afterwards brings the offscreen set to the new size, which
        // is checked at the end.
        if (frame == kResizeAt) {
            // What the host and the render view do when the view shrinks.
            device_->setViewSize({kNewWidth, kNewHeight});
            driver_->resize({kNewWidth, kNewHeight});
            view_.setViewport(0, 0, static_cast<int>(kNewWidth), static_cast<int>(kNewHeight));
            ASSERT_TRUE(ApplyVulkanViewport(view_, view_.viewport.getRectangle()));
            EXPECT_TRUE(manager().isRenderable());
        }
        ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->render(false); })) << frame;
    }
    // All submitted work must be finished before the frames are judged and the offscreen texture
    // is copied.
    manager().waitForIdle();

    ASSERT_EQ(frames_.size(), static_cast<std::size_t>(kFrames));
    // These are the first two frames, both sides of the resize (49 and 50) and the last. Frame 50
    // shows that the new size takes effect at once, without a stale frame in between.
    for (int frame : {0, 1, kResizeAt - 1, kResizeAt, kFrames - 1}) {
        SCOPED_TRACE(frame);
        auto const& image = *frames_[static_cast<std::size_t>(frame)];
        unsigned const w = frame < kResizeAt ? kWidth : kNewWidth;
        unsigned const h = frame < kResizeAt ? kHeight : kNewHeight;
        ASSERT_EQ(image.getWidth(), w);
        ASSERT_EQ(image.getHeight(), h);
        for (auto const& p : trianglePoints(w, h)) {
            EXPECT_TRUE(near(pixel(image, p.x, p.y), p.inside ? kRed : kClear)) << p.x << ", " << p.y;
        }
    }

    // The set was rebuilt at the new viewport size, one framebuffer per image.
    ASSERT_EQ(setPass->getFramebufferCount(), images);
    EXPECT_EQ(setPass->getFramebufferExtent(0).width, kNewWidth);
    EXPECT_EQ(screenPass->getFramebufferExtent(0).height, kNewHeight);
    auto const texture =
        std::dynamic_pointer_cast<VulkanTexture2D>(device_->getRenderTargetTexture(&view_, 1));
    ASSERT_TRUE(texture);
    // The width is asserted before the read-back, because the copy and the indexing in pixel()
    // both rely on the new size.
    ASSERT_EQ(texture->getWidth(), static_cast<int>(kNewWidth));
    auto const texels = readBack(texture->getImage(), kNewWidth, kNewHeight, 4);
    for (auto const& p : trianglePoints(kNewWidth, kNewHeight)) {
        EXPECT_TRUE(near(pixel(texels, kNewWidth, p.x, p.y), p.inside ? kGreen : kSetBackground))
            << p.x << ", " << p.y;
    }
}

}  // namespace
