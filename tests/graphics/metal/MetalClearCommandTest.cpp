/*
 * Checks the Metal clear commands, the pipelines built for them, the polygon offset command and
 * the factory that makes them. A typical test adds a render pass, gives a command its pipeline
 * and, inside a frame, calls drawView before execute, because a clear finds no encoder to draw
 * with until then. It then reads the recorded command log back to see which draw was made and what
 * state and buffers were bound at that moment. The remaining tests need no frame and look at
 * descriptors, clones and factory arguments directly.
 */
#include <gtest/gtest.h>

#include "graphics/metal/MetalEffectTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/metal/MetalEffectFactory.h"

namespace varmo::test::metal {
namespace {

using ::varmo::graphics::effect::IGraphicsCommand;
using ::varmo::graphics::effect::MakeMetalClearPipeline;
using ::varmo::graphics::effect::MetalClearColorBufferCommand;
using ::varmo::graphics::effect::MetalClearDepthBufferCommand;
using ::varmo::graphics::effect::MetalClearDepthStencilBufferCommand;
using ::varmo::graphics::effect::MetalClearKind;
using ::varmo::graphics::effect::MetalClearStencilBufferCommand;
using ::varmo::graphics::effect::MetalEffectFactory;
using ::varmo::graphics::effect::MetalPolygonOffsetCommand;

class MetalClearCommandTest : public MetalEffectTest {
protected:
    // Asks the manager on every call and keeps no reference, so each check reads the log of the
    // present command buffer.
    MTLCommandBuffer const& frameBuffer() { return *manager().getRenderCommandBuffer(); }

    // The stencil value matters for the Stencil kind alone; the other kinds keep their own
    // reference value. A failed build is reported with the asset name, but the test goes on and
    // the caller gets whatever was made.
    std::shared_ptr<MetalPipeline> clearPipeline(std::string const& asset, MetalClearKind kind,
                                                 std::uint32_t stencil = 0) {
        auto p = MakeMetalClearPipeline(view, readMetalAsset(asset), kind, stencil);
        EXPECT_TRUE(p && p->hasRenderPipelineState()) << asset;
        return p;
    }

    // The pointer is for identity checks only and owns nothing. A null vertex buffer or one that
    // isn't a Metal buffer gives null, as dynamic_cast returns null for both.
    static MTLBuffer const* quadOf(std::shared_ptr<buffer::IVertexBuffer> const& vertices) {
        auto const* metal = dynamic_cast<buffer::IMTLVertexBuffer const*>(vertices.get());
        return metal != nullptr ? metal->getMtlBuffer().get() : nullptr;
    }

    // The objects bound at fragment and vertex buffer 0 when the draw ran.
    std::pair<void const*, void const*> buffersAtZero(CommandRecord const& draw) {
        // Both start as null, so a stage with nothing bound at index 0 reads as null. The stencil
        // test relies on this to show that no fragment block is bound.
        void const* vertex = nullptr;
        void const* fragment = nullptr;
        for (auto const& b : frameBuffer().bindingsOf(draw)) {
            if (b.index == 0 && b.slot == BindingSlot::VertexBuffer) {
                vertex = b.object;
            }
            if (b.index == 0 && b.slot == BindingSlot::FragmentBuffer) {
                fragment = b.object;
            }
        }
        // The vertex object comes first and the fragment object second; callers unpack the pair in
        // that order.
        return {vertex, fragment};
    }
};

TEST_F(MetalClearCommandTest, TheDepthCommandBindsItsBlockInEverySlot) {
    // The command names its render pass by index, so pass 0 must exist before execute looks it up.
    addRenderPass();
    MetalClearDepthBufferCommand command(view, 0.25, 0);
    EXPECT_EQ(command.getName(), "clear_depth");
    command.setPipeline(clearPipeline("clear_depth.metal", MetalClearKind::Depth));
    // One frame for each swapchain image, so the uniform block of every slot is seen in use.
    // Checking a single frame would miss slots left unfilled.
    for (std::uint32_t i = 0; i < manager().getSwapChainImageCount(); ++i) {
        frame([&] {
            // Opens the encoder that execute draws into; without this call the clear is skipped.
            engine->drawView(screenView(), true);
            command.execute();
            auto const draws = recordsOf(frameBuffer(), CommandKind::DrawPrimitives);
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].draw.primitiveType, MTLPrimitiveTypeTriangleStrip);
            EXPECT_EQ(draws[0].draw.start, 0u);
            // Four strip vertices make two triangles, which together cover the whole target.
            EXPECT_EQ(draws[0].draw.count, 4u);
            auto const slot = manager().getCurrentSwapchainIndex();
            auto const& block = command.getUniformBuffer()->getSlotBuffers().at(slot);
            auto const [vertex, fragment] = buffersAtZero(draws[0]);
            // The block has to be the current slot's own buffer; another slot's may still be in
            // use by an earlier frame.
            EXPECT_EQ(fragment, block.get());
            EXPECT_EQ(vertex, quadOf(command.getVertexBuffer()));
            // The depth is the first float and three zeros fill the block up to 16 bytes.
            EXPECT_EQ(floatsAt(block, 0, 4), (std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f}));
        });
    }
    auto const* quad = dynamic_cast<buffer::IMTLVertexBuffer const*>(command.getVertexBuffer().get());
    ASSERT_NE(quad, nullptr);
    // Four x, y pairs in strip order: bottom left, bottom right, top left, top right. They reach
    // from -1 to 1, the full clip space, so no transform is needed.
    EXPECT_EQ(floatsAt(quad->getMtlBuffer(), 0, 8), (std::vector<float>{-1, -1, 1, -1, -1, 1, 1, 1}));
}

TEST_F(MetalClearCommandTest, TheStencilCommandDrawsAStripAndCarriesItsValueInThePipeline) {
    addRenderPass();
    struct Case {
        std::uint32_t value;
        MTLStencilOperation operation;
    };
    // The value picks the stencil operation: 0 uses Zero, which needs no reference value, and 5
    // uses Replace, which writes the reference value into the stencil.
    for (auto const& c : {Case{0, MTLStencilOperationZero}, Case{5, MTLStencilOperationReplace}}) {
        SCOPED_TRACE(c.value);
        MetalClearStencilBufferCommand command(view, c.value, 0);
        // The name is shared with the depth command, so a lookup by name can't tell the two apart.
        EXPECT_EQ(command.getName(), "clear_depth");
        // The value goes to the pipeline as well as to the command. Both must agree, since the
        // operation and the reference are fixed when the pipeline is built.
        command.setPipeline(clearPipeline("clear_stencil.metal", MetalClearKind::Stencil, c.value));
        auto const& states = command.getPipeline()->getDepthStencilDescriptor();
        // Depth writes are off so that clearing the stencil leaves the depth values as they were.
        EXPECT_FALSE(states.depthWriteEnabled);
        EXPECT_EQ(states.depthCompareFunction, MTLCompareFunctionAlways);
        for (auto const& face : {states.frontFaceStencil, states.backFaceStencil}) {
            EXPECT_EQ(face.stencilCompareFunction, MTLCompareFunctionAlways);
            // The same operation is set for all three outcomes and on both faces, so the stencil
            // is written whichever test passes and whichever way the quad faces.
            EXPECT_EQ(face.stencilFailureOperation, c.operation);
            EXPECT_EQ(face.depthFailureOperation, c.operation);
            EXPECT_EQ(face.depthStencilPassOperation, c.operation);
            // Full masks let all eight stencil bits change; a narrower write mask would leave old
            // bits behind.
            EXPECT_EQ(face.readMask, 0xFFu);
            EXPECT_EQ(face.writeMask, 0xFFu);
        }
        frame([&] {
            engine->drawView(screenView(), true);
            command.execute();
            auto const draws = recordsOf(frameBuffer(), CommandKind::DrawPrimitives);
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].draw.primitiveType, MTLPrimitiveTypeTriangleStrip);
            EXPECT_EQ(draws[0].draw.count, 4u);
            // This is how the value reaches the GPU: as the encoder's stencil reference, with no
            // uniform block for the fragment stage.
            EXPECT_EQ(frameBuffer().renderStateOf(draws[0]).stencilReference, c.value);
            EXPECT_EQ(buffersAtZero(draws[0]).second, nullptr);
        });
    }
}

TEST_F(MetalClearCommandTest, ColourAndDepthPipelinesWriteDepthAndKeepTheStencil) {
    for (auto kind : {MetalClearKind::Color, MetalClearKind::Depth}) {
        auto const p = clearPipeline(kind == MetalClearKind::Color ? "../../../assets/svc/config/effects/"
                                                                     "clear_color_buffer/clear_color_buffer.metal"
                                                                   : "clear_depth.metal",
                                     kind, 9);
        // A stencil value of 9 was passed in, yet the reference below is 1 and the operation is
        // Keep: these kinds ignore the argument and leave the stencil contents alone.
        auto const& states = p->getDepthStencilDescriptor();
        EXPECT_TRUE(states.depthWriteEnabled);
        // Always lets the clear depth replace nearer and farther values alike. With a Less
        // comparison, pixels that already hold a smaller depth would keep it.
        EXPECT_EQ(states.depthCompareFunction, MTLCompareFunctionAlways);
        EXPECT_EQ(p->getStencilReferenceValue(), 1u);
        EXPECT_EQ(states.frontFaceStencil.depthStencilPassOperation, MTLStencilOperationKeep);
        EXPECT_EQ(states.frontFaceStencil.readMask, 0xFFu);
        EXPECT_EQ(p->getPrimitiveType(), MTLPrimitiveTypeTriangleStrip);
        // With no culling the winding of the strip can't make the quad vanish.
        EXPECT_EQ(p->getCullMode(), MTLCullModeNone);
        auto const& descriptor = p->getRenderPipelineDescriptor();
        // Metal requires a pipeline's attachment formats to match those of the render pass, so the
        // colour format is compared with the manager's layer format and not with a constant.
        EXPECT_EQ(descriptor.colorAttachments[0].pixelFormat, manager().getLayerFormat());
        EXPECT_TRUE(descriptor.colorAttachments[0].blendingEnabled);
        EXPECT_EQ(descriptor.colorAttachments[0].sourceRGBBlendFactor, MTLBlendFactorSourceAlpha);
        EXPECT_EQ(descriptor.depthAttachmentPixelFormat, MTLPixelFormatDepth32Float_Stencil8);
    }
    LogCapture log;
    // A build that can't go ahead gives a null pipeline and a single log line, and throws nothing,
    // so callers have to check the result.
    EXPECT_FALSE(MakeMetalClearPipeline(view, "", MetalClearKind::Depth));
    EXPECT_EQ(log.count("clear command pipeline needs a Metal device and a shader source"), 1u);
}

TEST_F(MetalClearCommandTest, TheDepthAndStencilCommandEncodesNothing) {
    addRenderPass();
    MetalClearDepthStencilBufferCommand command(view, 0.5, 3, 0);
    EXPECT_EQ(command.getName(), "clear_depth");
    frame([&] {
        engine->drawView(screenView(), true);
        // Taken after drawView, which may record entries of its own; only what execute adds should
        // count.
        auto const before = frameBuffer().commandLog().size();
        EXPECT_EQ(command.execute(), 0);
        EXPECT_EQ(frameBuffer().commandLog().size(), before);
    });
}

TEST_F(MetalClearCommandTest, APolygonOffsetBiasesLaterPassesInThisAndLaterFrames) {
    addRenderPass();
    auto offset = std::make_shared<MetalPolygonOffsetCommand>(view, 1.5f, 2.0f, 0);
    EXPECT_EQ(offset->getName(), "polygon_offset");
    // The z-orders 1, 2 and 3 fix the run order: offset, then pass, then depth clear. The offset
    // has to run before the pass for its bias to be there when the pass draws.
    offset->setZOrder(1);
    technique->addCommand(offset, 0);
    auto p = pass("biased", "pass.metal");
    // The pass and the renderable below share the layer name, which gives the pass something to
    // draw.
    p->addLayerInfo({"biased", 0});
    view.add("biased", renderable(nullptr));
    p->setZOrder(2);
    technique->addPass(p, 0);
    auto depth = std::make_shared<MetalClearDepthBufferCommand>(view, 1.0, 0);
    depth->setPipeline(clearPipeline("clear_depth.metal", MetalClearKind::Depth));
    depth->setZOrder(3);
    technique->addCommand(depth, 0);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        frame([&] { technique->render(true); });
        // One bias, set right before the pass's draw; the command after it sets none.
        std::vector<CommandKind> kinds;
        for (auto const& r : frameBuffer().commandLog()) {
            if (r.kind == CommandKind::SetDepthBias || r.kind == CommandKind::DrawPrimitives) {
                kinds.push_back(r.kind);
            }
        }
        // The first draw is the pass and the second is the depth clear. A second SetDepthBias
        // between them would mean that the clear applies the bias too.
        EXPECT_EQ(kinds, (std::vector<CommandKind>{CommandKind::SetDepthBias, CommandKind::DrawPrimitives,
                                                   CommandKind::DrawPrimitives}));
        auto const biases = recordsOf(frameBuffer(), CommandKind::SetDepthBias);
        ASSERT_EQ(biases.size(), 1u);
        // The constructor takes the factor first and the units second: units 2.0 become the
        // constant bias and factor 1.5 the slope scale. Swapped arguments would show here.
        EXPECT_EQ(biases[0].depthBias.depthBias, 2.0f);
        EXPECT_EQ(biases[0].depthBias.slopeScale, 1.5f);
        EXPECT_EQ(biases[0].depthBias.clamp, 0.0f);
        // The bias stays in the manager once the command is gone.
        technique->removeCommand(offset);
    }
}

TEST_F(MetalClearCommandTest, ClearsFindNoEncoderOrNoRenderPass) {
    addRenderPass();
    MetalClearDepthBufferCommand depth(view, 1.0, 0);
    depth.setPipeline(clearPipeline("clear_depth.metal", MetalClearKind::Depth));
    frame([&] {
        // Runs before drawView on purpose: with no encoder open the clear does nothing and raises
        // no error.
        depth.execute();
        EXPECT_EQ(frameBuffer().countOf(CommandKind::DrawPrimitives), 0u);
        engine->drawView(screenView(), true);
    });
    // Pass index 1 is past the single pass added above. Unlike the missing encoder, this is an
    // error: the lookup throws an out-of-range exception.
    MetalClearStencilBufferCommand stencil(view, 1, 1);
    expectOutOfRange([&] { stencil.execute(); }, "vector");
}

TEST_F(MetalClearCommandTest, ClonesHaveNewBuffersNoPipelineAndZOrderZero) {
    auto color = std::make_shared<MetalClearColorBufferCommand>(view, 1, rgba(1, 2, 3, 4), 2);
    auto depth = std::make_shared<MetalClearDepthBufferCommand>(view, 0.5, 2);
    auto stencil = std::make_shared<MetalClearStencilBufferCommand>(view, 7, 2);
    auto both = std::make_shared<MetalClearDepthStencilBufferCommand>(view, 0.5, 7, 2);
    auto offset = std::make_shared<MetalPolygonOffsetCommand>(view, 1.5f, 2.0f, 2);
    // The originals are given pipelines so that the missing pipeline on their clones means
    // something; the setters must be called again on a clone before it is used.
    depth->setPipeline(clearPipeline("clear_depth.metal", MetalClearKind::Depth));
    stencil->setPipeline(clearPipeline("clear_stencil.metal", MetalClearKind::Stencil, 7));
    std::vector<std::shared_ptr<IGraphicsCommand>> const commands{color, depth, stencil, both, offset};
    for (auto const& c : commands) {
        // Any value but 0 would do: it shows that the clone's z-order of 0 is a reset and not a
        // copy.
        c->setZOrder(12);
    }

    auto const colorClone = std::dynamic_pointer_cast<MetalClearColorBufferCommand>(color->memberwiseClone());
    ASSERT_TRUE(colorClone);
    EXPECT_EQ(colorClone->getColor(), rgba(1, 2, 3, 4));
    EXPECT_EQ(colorClone->getAttachmentIndex(), 1u);
    EXPECT_EQ(colorClone->getRenderPassIndex(), 2u);
    // Compares pointers. With a shared uniform buffer, a change to one command would alter what
    // the other draws.
    EXPECT_NE(colorClone->getUniformBuffer(), color->getUniformBuffer());

    auto const depthClone = std::dynamic_pointer_cast<MetalClearDepthBufferCommand>(depth->memberwiseClone());
    ASSERT_TRUE(depthClone);
    EXPECT_EQ(depthClone->getClearDepth(), 0.5);
    EXPECT_FALSE(depthClone->getPipeline());
    EXPECT_NE(depthClone->getVertexBuffer(), depth->getVertexBuffer());
    EXPECT_NE(depthClone->getUniformBuffer(), depth->getUniformBuffer());
    // The clone's own block already holds the depth although the clone has never run, so the value
    // is written when the command is made and not in execute.
    EXPECT_EQ(floatsAt(depthClone->getUniformBuffer()->getBuffer(), 0, 4),
              (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f}));

    auto const stencilClone = std::dynamic_pointer_cast<MetalClearStencilBufferCommand>(stencil->memberwiseClone());
    ASSERT_TRUE(stencilClone);
    EXPECT_EQ(stencilClone->getClearStencil(), 7u);
    EXPECT_FALSE(stencilClone->getPipeline());
    EXPECT_NE(stencilClone->getVertexBuffer(), stencil->getVertexBuffer());

    auto const bothClone = std::dynamic_pointer_cast<MetalClearDepthStencilBufferCommand>(both->memberwiseClone());
    ASSERT_TRUE(bothClone);
    EXPECT_EQ(bothClone->getClearStencil(), 7u);
    EXPECT_EQ(bothClone->getClearDepth(), 0.5);

    auto const offsetClone = std::dynamic_pointer_cast<MetalPolygonOffsetCommand>(offset->memberwiseClone());
    ASSERT_TRUE(offsetClone);
    EXPECT_EQ(offsetClone->getFactor(), 1.5f);
    EXPECT_EQ(offsetClone->getUnits(), 2.0f);

    for (auto const& c : commands) {
        // Clones again through the common interface, since these rules hold for all five commands
        // and need no concrete type.
        auto const clone = std::dynamic_pointer_cast<IGraphicsCommand>(c->memberwiseClone());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->getZOrder(), 0) << c->getName();
        EXPECT_EQ(clone->getName(), c->getName());
        EXPECT_TRUE(clone->isCommand());
        EXPECT_EQ(clone->getRenderableCount(), 0);
    }
}

TEST_F(MetalClearCommandTest, SetClearColorNarrowsThroughColor) {
    MetalClearColorBufferCommand command(view, 0, rgba(0, 0, 0, 0), 0);
    command.setClearColor({0.0, 0.5, 1.0, 0.999});
    // Scaling to bytes cuts off the fraction and doesn't round: 0.5 * 255 = 127.5 gives 127, and
    // 0.999 * 255 = 254.745 gives 254.
    EXPECT_EQ(command.getColor(), rgba(0, 127, 255, 254));
}

// --- Factory ---------------------------------------------------------------------

TEST_F(MetalClearCommandTest, TheFactoryTakesTheRenderPassIndexSecond) {
    // The factory takes the pass index right after the view, while the constructors take it last.
    // Each call below uses different numbers for its arguments, so a mixed-up order fails: the
    // colour command must end with pass 2 and attachment 1, not the reverse.
    auto made = MetalEffectFactory::CreateEffectTechnique(&view);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getDevice(), engine->device.get());
    EXPECT_EQ(made->getRenderer(), nullptr);
    EXPECT_EQ(made->getRenderPassCount(), 0u);

    auto const color = std::dynamic_pointer_cast<MetalClearColorBufferCommand>(
        MetalEffectFactory::CreateClearColorBufferCommand(&view, 2, rgba(10, 20, 30, 40), 1));
    ASSERT_TRUE(color);
    EXPECT_EQ(color->getRenderPassIndex(), 2u);
    EXPECT_EQ(color->getAttachmentIndex(), 1u);
    EXPECT_EQ(color->getColor(), rgba(10, 20, 30, 40));

    auto const depth = std::dynamic_pointer_cast<MetalClearDepthBufferCommand>(
        MetalEffectFactory::CreateClearDepthBufferCommand(&view, 3, 0.3f));
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->getRenderPassIndex(), 3u);
    // The factory takes a float, and 0.3f widened to double is not equal to 0.3, so the expected
    // value is widened the same way. The 0.75 further down is exact in both types and needs no
    // cast.
    EXPECT_EQ(depth->getClearDepth(), static_cast<double>(0.3f));

    auto const stencil = std::dynamic_pointer_cast<MetalClearStencilBufferCommand>(
        MetalEffectFactory::CreateClearStencilBufferCommand(&view, 4, 6));
    ASSERT_TRUE(stencil);
    EXPECT_EQ(stencil->getRenderPassIndex(), 4u);
    EXPECT_EQ(stencil->getClearStencil(), 6u);

    auto const both = std::dynamic_pointer_cast<MetalClearDepthStencilBufferCommand>(
        MetalEffectFactory::CreateClearDepthStencilBufferCommand(&view, 5, 0.75f, 8));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->getRenderPassIndex(), 5u);
    EXPECT_EQ(both->getClearDepth(), 0.75);
    EXPECT_EQ(both->getClearStencil(), 8u);

    auto const offset = std::dynamic_pointer_cast<MetalPolygonOffsetCommand>(
        MetalEffectFactory::CreatePolygonOffsetCommand(&view, 6, 1.5f, 2.0f));
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->getRenderPassIndex(), 6u);
    EXPECT_EQ(offset->getFactor(), 1.5f);
    EXPECT_EQ(offset->getUnits(), 2.0f);
}

}  // namespace
}  // namespace varmo::test::metal
