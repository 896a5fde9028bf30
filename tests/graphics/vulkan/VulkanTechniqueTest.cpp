#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "VulkanTechniqueFixture.h"
#include "varmo/graphics/effect/EffectTechniqueBase.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/vulkan/VulkanClearCommands.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanEffectFactory.h"
#include "varmo/graphics/vulkan/VulkanPolygonOffsetCommand.h"

namespace {

using varmo::graphics::RenderTargetCreateInfo;
using varmo::graphics::VulkanDrawingManager;
using varmo::graphics::effect::IGraphicsCommand;
using varmo::graphics::effect::VulkanClearColorBufferCommand;
using varmo::graphics::effect::VulkanClearCommandBase;
using varmo::graphics::effect::VulkanEffectFactory;
using varmo::graphics::effect::VulkanEffectTechnique;
using varmo::graphics::effect::VulkanPolygonOffsetCommand;
using varmo::graphics::effect::VulkanRenderPass;
using varmo::image::Color;
using varmo::test::vulkan::makePipeline;
using varmo::test::vulkan::makeRenderPass;
using varmo::test::vulkan::RenderPassShape;
using varmo::test::vulkan::TestVulkanPass;
using varmo::test::vulkan::VulkanTechniqueFixture;

// Packed as red, green, blue, alpha from the highest byte down: 0xFF8000FF is red 255, green 128,
// blue 0, alpha 255. All three are opaque.
constexpr std::uint32_t kBlue = 0x0000FFFFu;
constexpr std::uint32_t kRed = 0xFF0000FFu;
constexpr std::uint32_t kOrange = 0xFF8000FFu;

Color colorOf(std::uint32_t rgba) {
    return Color(rgba);
}

class VulkanTechniqueIntegration : public VulkanTechniqueFixture {
protected:
    // Render pass 0 on the swap-chain targets.
    std::shared_ptr<VulkanRenderPass> swapChainPass(RenderPassShape shape = {}) {
        // Whatever the caller's shape says for these two fields is replaced; the shape is taken by
        // value, so the caller's own copy stays as it was. A render pass must have the same colour
        // format as the images in its framebuffer, hence the format is asked of the swap chain.
        shape.targetIndex = 0;
        shape.colorFormat = swapChainFormat();
        return makeRenderPass(device_.get(), &view_, shape);
    }

    // Render pass 0 drawing over what the frame's first step left: the image
    // is cleared to `rgba` outside any render pass, then loaded.
    std::shared_ptr<VulkanRenderPass> loadingSwapChainPass() {
        // Loading keeps the old pixels only if the initial layout is the one the image is really
        // in; with the default, UNDEFINED, the driver may throw them away. The image must
        // therefore already be in the present layout when this render pass begins.
        RenderPassShape shape;
        shape.colorLoad = VK_ATTACHMENT_LOAD_OP_LOAD;
        shape.colorInitial = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        return swapChainPass(shape);
    }
};

TEST_F(VulkanTechniqueIntegration, WithoutRenderPassesAFrameIsOnlyMadePresentable) {
    // Both entry points get a frame of their own, so the normal and the empty path must each bring
    // the image into a presentable layout without help from a render pass.
    auto const technique = makeTechnique({});
    ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->render(false); }));
    ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->renderEmpty(false); }));
    manager().waitForIdle();
    // The validation layer checks the rest at tear-down: a frame presented in
    // an undefined layout, or anything else recorded, would be reported.
    EXPECT_EQ(frames_.size(), 2u);
}

TEST_F(VulkanTechniqueIntegration, EmptyFrameClearsWithTheBytesOfTheRenderPassClearColour) {
    auto const pass = swapChainPass();
    // 0.5 lies between two byte values, since 0.5 * 255 = 127.5. The clear command's byte colour
    // has 127 (0x7F) while the render pass clear stores 128, so the pixels tell which of the two
    // clears came last.
    for (int c = 0; c < 4; ++c) {
        pass->getClearValues()[0].color.float32[c] = c == 3 ? 1.0f : 0.5f;
    }
    auto const technique = makeTechnique({pass});
    technique->addClearCommand(&view_);
    // Colour and attachment are checked before a frame is drawn, so they cannot be a by-product of
    // recording.
    auto const clear = std::dynamic_pointer_cast<VulkanClearColorBufferCommand>(technique->getClearCommand());
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->getColor().getRGBAColor(), 0x7F7F7FFFu);
    EXPECT_EQ(clear->getAttachmentIndex(), 0u);

    ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->renderEmpty(false); }));
    manager().waitForIdle();
    // The render pass still begins with 0.5, which would store 128.
    EXPECT_EQ(pass->getClearValues()[0].color.float32[0], 0.5f);
    // An ASSERT, because the next line indexes frames_[0]: a missing frame ends the test here
    // instead of reading past the end.
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_TRUE(allPixelsAre(*frames_[0], 0x7F7F7FFFu));
}

TEST_F(VulkanTechniqueIntegration, EmptyFrameWithoutAClearCommandStillRunsItsRenderPasses) {
    // The default colour load is CLEAR, so merely beginning the render pass paints the image in
    // this colour. If renderEmpty did nothing for want of a clear command, the colour would not
    // appear.
    RenderPassShape shape;
    shape.clear.color = colorOf(0x336699FFu);
    auto const technique = makeTechnique({swapChainPass(shape)});
    ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->renderEmpty(false); }));
    manager().waitForIdle();
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_TRUE(allPixelsAre(*frames_[0], 0x336699FFu));
}

TEST_F(VulkanTechniqueIntegration, ColourClearCoversTheViewportWhereverItMoves) {
    // The render pass loads instead of clearing, so the blue recorded before it survives wherever
    // the command does not reach.
    auto const pass = loadingSwapChainPass();
    auto const technique = makeTechnique({pass});
    auto const command = VulkanEffectFactory::CreateClearColorBufferCommand(&view_, colorOf(0xFF8000FFu), 0);
    technique->addCommand(command, 0);
    // Refers to the same object the technique executes, so the rectangle read further down is the
    // one left by the latest frame. The bytes become floats by division by 255: 0x80 gives 128 /
    // 255.
    auto const& clear = static_cast<VulkanClearCommandBase const&>(*command);
    EXPECT_EQ(clear.getClearAttachment().clearValue.color.float32[0], 1.0f);
    EXPECT_EQ(clear.getClearAttachment().clearValue.color.float32[1], 128.0f / 255.0f);
    EXPECT_EQ(clear.getClearAttachment().clearValue.color.float32[2], 0.0f);
    EXPECT_EQ(clear.getClearAttachment().clearValue.color.float32[3], 1.0f);

    // The blue clear has to be recorded before render, because the render pass loads what it
    // finds. The result is returned so that the ASSERT stands in the test body and can end the
    // test.
    auto const frame = [&] {
        return drawFrame([&](VulkanDrawingManager& m) {
            recordClear(m, kBlue);
            technique->render(false);
        });
    };
    // Covers columns 16 to 79 and rows 32 to 79: the last column is 16 + 64 - 1.
    view_.setViewport(16, 32, 64, 48);
    ASSERT_TRUE(frame());
    view_.setViewport(100, 120, 40, 30);
    ASSERT_TRUE(frame());
    EXPECT_EQ(clear.getClearRect().rect.offset.x, 100);
    EXPECT_EQ(clear.getClearRect().rect.extent.height, 30u);
    // Reaching past the right edge: the clear stays inside the render area.
    view_.setViewport(230, 0, 100, 10);
    ASSERT_TRUE(frame());
    // The image is 256 pixels wide and the viewport starts at 230, so 256 - 230 = 26 columns are
    // left of the 100 asked for.
    EXPECT_EQ(clear.getClearRect().rect.extent.width, 26u);
    manager().waitForIdle();

    ASSERT_EQ(frames_.size(), 3u);
    struct Probe {
        std::size_t frame;
        unsigned x;
        unsigned y;
        std::uint32_t rgba;
    };
    // Pairs of pixels just inside and just outside each rectangle. In frame 0, column 79 is orange
    // and column 80 blue. The point (40, 50) lies in the rectangle of frame 0 but must be blue in
    // frame 1, which shows that the old rectangle is not cleared again. In frame 2 the rows end at
    // 9 and the columns run from 230 to the image's last, 255.
    Probe const probes[] = {
        {0, 16, 32, kOrange}, {0, 79, 79, kOrange},   {0, 15, 32, kBlue},     {0, 80, 60, kBlue},
        {0, 120, 130, kBlue}, {1, 100, 120, kOrange}, {1, 139, 149, kOrange}, {1, 40, 50, kBlue},
        {1, 140, 130, kBlue}, {2, 255, 9, kOrange},   {2, 229, 5, kBlue},     {2, 240, 10, kBlue},
    };
    for (auto const& p : probes) {
        EXPECT_EQ(pixel(*frames_[p.frame], p.x, p.y), p.rgba) << p.frame << ": " << p.x << ", " << p.y;
    }
}

TEST_F(VulkanTechniqueIntegration, CommandsKeepTheSubpassAndEveryPassEntersItsOwn) {
    // Three colours tell the steps apart: black from the render pass clear, blue from the clear
    // command, red from the triangle.
    RenderPassShape shape;
    shape.subpasses = 2;
    shape.clear.color = colorOf(0x000000FFu);
    auto const pass = swapChainPass(shape);
    // A pipeline can only be used in the subpass it was made for, so there is one for each. The
    // triangle uses pipeline 1 and must therefore be drawn in subpass 1.
    pass->addPipeline(makePipeline(device_.get(), imageCount(), pass->getRenderPass(), 0));
    pass->addPipeline(makePipeline(device_.get(), imageCount(), pass->getRenderPass(), 1));
    auto const technique = makeTechnique({pass});
    // Has no renderables, so it is never prepared or executed, yet it still takes subpass 0.
    // Sorted, it stands at 1, the depth clear at 2 and the triangle at 3; the clear between the
    // two passes must not use up a subpass, or the triangle would miss its own.
    auto const empty = std::make_shared<TestVulkanPass>("empty", 1, 0);
    auto const triangle = trianglePass(*pass, 1, kRed, "triangle", 3);
    // Added out of order: the technique sorts before the first frame.
    technique->addPass(triangle, 0);
    technique->addCommand(VulkanEffectFactory::CreateClearColorBufferCommand(&view_, colorOf(kBlue), 0), 0);
    technique->addPass(empty, 0);
    auto const late = VulkanEffectFactory::CreateClearDepthBufferCommand(&view_, 1.0f);
    late->setZOrder(2);
    technique->addCommand(late, 0);
    auto const first = technique->getOperations(0);

    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->render(false); }));
    }
    manager().waitForIdle();
    EXPECT_EQ(empty->prepared, 0);
    EXPECT_EQ(empty->executed, 0);
    // Once for each of the three frames.
    EXPECT_EQ(triangle->prepared, 3);
    EXPECT_EQ(triangle->executed, 3);
    auto const& sorted = technique->getOperations(0);
    ASSERT_EQ(sorted.size(), 4u);
    // Starts at 1 because each operation is compared with the one before it. Equal orders are
    // allowed.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_LE(sorted[i - 1]->getZOrder(), sorted[i]->getZOrder());
    }
    EXPECT_EQ(pass->getPendingWriteCount(), 0u);
    ASSERT_EQ(frames_.size(), 3u);
    // The centre lies inside the triangle and the corner outside it. Blue in the corner means that
    // the command ran after the black clear and that the triangle did not wipe it.
    EXPECT_EQ(pixel(*frames_[2], 128, 128), kRed);
    EXPECT_EQ(pixel(*frames_[2], 10, 10), kBlue);
}

TEST_F(VulkanTechniqueIntegration, PassWithoutAUsablePipelineIsSkippedWithOneLogLine) {
    auto const pass = swapChainPass();
    auto const technique = makeTechnique({pass});
    // Claims one renderable, so it is not passed over as empty; what it lacks is a pipeline, as
    // none was added to the render pass.
    auto const orphan = std::make_shared<TestVulkanPass>("orphan", 0, 1);
    technique->addPass(orphan, 0);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->render(false); }));
    }
    manager().waitForIdle();
    // Prepared in both frames but never executed: preparation comes before the pipeline is found
    // missing. The log line appears once for the two frames, not once per frame.
    EXPECT_EQ(orphan->prepared, 2);
    EXPECT_EQ(orphan->executed, 0);
    EXPECT_EQ(log_->count("Subpass 0 of a render pass has no usable pipeline: its pass is not drawn."), 1u);
}

TEST_F(VulkanTechniqueIntegration, FramebufferIsTheOnlyOneOfASetOrTheCurrentImages) {
    // A set with a single image, unlike the swap chain, which has imageCount() of them. Its size
    // of 64 by 32 differs from the swap chain's, so a mix-up would show in the extents below.
    RenderTargetCreateInfo info;
    info.index = 1;
    info.count = 1;
    info.size = {64u, 32u};
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    manager().createTextureRenderTarget(&view_, info, true);

    RenderPassShape offscreen;
    offscreen.targetIndex = 1;
    offscreen.colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    offscreen.colorFinal = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    auto const setPass = makeRenderPass(device_.get(), &view_, offscreen);
    auto const swapPass = swapChainPass();
    auto const technique = makeTechnique({swapPass, setPass});
    // The technique makes the framebuffers, one per image of the target, so they can be counted
    // only after makeTechnique.
    ASSERT_EQ(setPass->getFramebufferCount(), 1u);
    ASSERT_EQ(swapPass->getFramebufferCount(), imageCount());
    // The set is smaller than the swap chain: its framebuffer has its size.
    EXPECT_EQ(setPass->getFramebufferExtent(0).width, 64u);
    EXPECT_EQ(setPass->getFramebufferExtent(0).height, 32u);

    // One frame more than there are images, so at least one image is drawn to a second time.
    for (std::uint32_t frame = 0; frame < imageCount() + 1; ++frame) {
        ASSERT_TRUE(drawFrame([&](VulkanDrawingManager& m) {
            // Asked inside the frame, where the current index names the image being drawn. The set
            // has only framebuffer 0, whatever that index is.
            std::uint32_t const image = m.getCurrentSwapchainIndex();
            EXPECT_EQ(technique->chooseTarget(*setPass).framebuffer, setPass->getFramebuffer(0));
            EXPECT_EQ(technique->chooseTarget(*swapPass).framebuffer, swapPass->getFramebuffer(image));
            // The render area of the set is clamped to the set.
            EXPECT_EQ(technique->chooseTarget(*setPass).area.extent.width, 64u);
            technique->render(false);
        }));
    }
}

TEST_F(VulkanTechniqueIntegration, DepthBiasActsFromItsOrderOnAndTheLastCommandWins) {
    auto const pass = swapChainPass();
    pass->addPipeline(makePipeline(device_.get(), imageCount(), pass->getRenderPass(), 0));
    auto const technique = makeTechnique({pass});
    // Polygon offset commands reach the technique through the view, so without this line they
    // would change nothing.
    view_.technique = technique;
    auto const triangle = trianglePass(*pass, 0, kRed, "triangle", 10);
    std::vector<std::pair<float, float>> seen;  // constant, slope
    // Keeps the original drawing step. The new function captures this copy by value, because it
    // replaces onExecute itself and would call itself without end if it went through the member.
    auto const draw = triangle->onExecute;
    triangle->onExecute = [&, draw] {
        auto const pipeline = pass->getPipeline(0);
        seen.emplace_back(pipeline->getDepthBiasConstantFactor(), pipeline->getDepthBiasSlopeFactor());
        draw();
    };
    technique->addPass(triangle, 0);
    auto const frame = [&] {
        ASSERT_TRUE(drawFrame([&](VulkanDrawingManager&) { technique->render(false); }));
    };

    // Ordered after the pass: the next frame sees it.
    auto const after = VulkanEffectFactory::CreatePolygonOffsetCommand(&view_, 1.0f, 2.0f, 0, 0);
    // The pass stands at 10 and the command at 20, so the first frame draws without bias and the
    // command then changes the pipeline. The second frame draws with what the first one left
    // there.
    after->setZOrder(20);
    technique->addCommand(after, 0);
    frame();
    frame();
    technique->removeCommand(after);
    // The bias lives in the pipeline and outlasts the command that set it, so it is put back to
    // zero by hand before the second half.
    pass->getPipeline(0)->setDepthBiasFactors(0.0f, 0.0f);

    // Ordered before it: this frame; of two, the one executed last.
    auto const first = VulkanEffectFactory::CreatePolygonOffsetCommand(&view_, 1.0f, 2.0f, 0, 0);
    first->setZOrder(1);
    auto const second = VulkanEffectFactory::CreatePolygonOffsetCommand(&view_, 3.0f, 4.0f, 0, 0);
    second->setZOrder(2);
    // Added in reverse, so that the result depends on the z-order and not on the order of adding.
    technique->addCommand(second, 0);
    technique->addCommand(first, 0);
    frame();
    technique->removeCommand(second);
    frame();

    using Seen = std::vector<std::pair<float, float>>;
    // One pair per frame, constant first. The command takes the slope factor first and the
    // constant units second, so its arguments 1, 2 show up as {2, 1}. In the third frame 3, 4 wins
    // because it runs last; once that command is removed, 1, 2 applies again.
    EXPECT_EQ(seen, (Seen{{0.0f, 0.0f}, {2.0f, 1.0f}, {4.0f, 3.0f}, {2.0f, 1.0f}}));
}

// A technique of another back end.
class OtherTechnique
    : public varmo::graphics::effect::EffectTechniqueBase<varmo::graphics::effect::RenderPass> {
public:
    void render(bool) override {}
    void renderEmpty(bool) override {}
};

TEST_F(VulkanTechniqueIntegration, DepthBiasNeedsAVulkanTechniqueAndRenderPassAndPipelineThatExist) {
    view_.technique = std::make_shared<OtherTechnique>();
    auto const command = VulkanEffectFactory::CreatePolygonOffsetCommand(&view_, 1.0f, 2.0f, 0, 0);
    // Executed twice on purpose: the command returns 0 both times, but the message is logged once.
    EXPECT_EQ(command->execute(), 0);
    EXPECT_EQ(command->execute(), 0);
    EXPECT_EQ(log_->count("polygon_offset: the view has no Vulkan technique; nothing changed."), 1u);

    auto const pass = swapChainPass();
    pass->addPipeline(makePipeline(device_.get(), imageCount(), pass->getRenderPass(), 0));
    view_.technique = makeTechnique({pass});
    // The technique has one render pass with one pipeline, so index 1 is just past the end, first
    // for the render pass and then for the pipeline. Unlike a foreign technique, a wrong index
    // throws.
    EXPECT_THROW(VulkanEffectFactory::CreatePolygonOffsetCommand(&view_, 1.0f, 2.0f, 1, 0)->execute(),
                 std::out_of_range);
    EXPECT_THROW(VulkanEffectFactory::CreatePolygonOffsetCommand(&view_, 1.0f, 2.0f, 0, 1)->execute(),
                 std::out_of_range);
}

TEST_F(VulkanTechniqueIntegration, FactoryMakesTheVulkanObjectsWithItsArgumentOrder) {
    EXPECT_TRUE(
        std::dynamic_pointer_cast<VulkanEffectTechnique>(VulkanEffectFactory::CreateEffectTechnique(&view_)));

    auto const color = std::dynamic_pointer_cast<VulkanClearColorBufferCommand>(
        VulkanEffectFactory::CreateClearColorBufferCommand(&view_, colorOf(0x11223344u), 2));
    ASSERT_TRUE(color);
    EXPECT_EQ(color->getName(), "clear_color");
    EXPECT_EQ(color->getAttachmentIndex(), 2u);
    EXPECT_EQ(color->getColor().getRGBAColor(), 0x11223344u);
    EXPECT_EQ(color->getClearAttachment().colorAttachment, 2u);

    // Four different values, so two swapped arguments would be noticed. The indices 3 and 4 are
    // only stored; nothing looks them up until the command is executed.
    auto const offset = std::dynamic_pointer_cast<VulkanPolygonOffsetCommand>(
        VulkanEffectFactory::CreatePolygonOffsetCommand(&view_, 1.5f, 2.5f, 3, 4));
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->getName(), "polygon_offset");
    EXPECT_EQ(offset->getFactor(), 1.5f);
    EXPECT_EQ(offset->getUnits(), 2.5f);
    EXPECT_EQ(offset->getRenderPassIndex(), 3u);
    EXPECT_EQ(offset->getPipelineIndex(), 4u);

    struct DepthStencilCase {
        std::shared_ptr<IGraphicsCommand> command;
        const char* name;
        VkImageAspectFlags aspects;
        float depth;
        std::uint32_t stencil;
    };
    // Each command touches only the aspects it is named for, and the value it does not set stays
    // 0: a depth clear has stencil 0, a stencil clear depth 0.
    DepthStencilCase const cases[] = {
        {VulkanEffectFactory::CreateClearDepthBufferCommand(&view_, 0.5f), "clear_depth",
         VK_IMAGE_ASPECT_DEPTH_BIT, 0.5f, 0u},
        {VulkanEffectFactory::CreateClearStencilBufferCommand(&view_, 7u), "clear_stencil",
         VK_IMAGE_ASPECT_STENCIL_BIT, 0.0f, 7u},
        {VulkanEffectFactory::CreateClearDepthStencilBufferCommand(&view_, 0.25f, 3u), "clear_depth_stencil",
         VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0.25f, 3u},
    };
    for (auto const& c : cases) {
        // A cast to a reference throws std::bad_cast on a wrong type, so no null check is needed.
        auto const& clear = dynamic_cast<VulkanClearCommandBase const&>(*c.command);
        EXPECT_EQ(clear.getName(), c.name);
        EXPECT_EQ(clear.getClearAttachment().aspectMask, c.aspects) << c.name;
        EXPECT_EQ(clear.getClearAttachment().clearValue.depthStencil.depth, c.depth) << c.name;
        EXPECT_EQ(clear.getClearAttachment().clearValue.depthStencil.stencil, c.stencil) << c.name;
        // A copy has the same values and z-order 0.
        c.command->setZOrder(30);
        // The original now has order 30, so a clone that took the order along would not report 0.
        auto const copy = std::dynamic_pointer_cast<VulkanClearCommandBase>(c.command->memberwiseClone());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getZOrder(), 0);
        EXPECT_EQ(copy->getClearAttachment().aspectMask, c.aspects);
    }
}

TEST_F(VulkanTechniqueIntegration, ViewportChangeWithoutAdditionalTargetsDoesNothing) {
    // The only render pass draws to the swap chain and no texture target was created. The call
    // must report false and leave the manager as ready to draw as before.
    view_.technique = makeTechnique({swapChainPass()});
    EXPECT_FALSE(varmo::graphics::effect::ApplyVulkanViewport(view_, {0, 0, 100, 100}));
    EXPECT_TRUE(manager().isRenderable());
}

}  // namespace
