/*
 * Runs the Metal technique through frames and checks what it leaves behind. A typical test adds
 * render passes and operations, calls render() or renderEmpty() inside frame(), then reads the
 * recorded commands of the frame's command buffer. Recording doubles share one journal, where p:,
 * x: and r: before a name stand for prepare, execute and release. The later tests also read
 * presented pixels and captured log lines. The flag given to render() tells whether the view is
 * the first of the frame, which decides if colour is cleared or kept.
 */
#include <gtest/gtest.h>

#include "graphics/metal/MetalEffectTestSupport.h"
#include "support/LogCapture.h"
#include "DataPaths.h"

namespace varmo::test::metal {
namespace {

using ::varmo::graphics::effect::IEffectPass;
using ::varmo::graphics::effect::IGraphicsCommand;
using ::varmo::graphics::effect::MetalClearColorBufferCommand;
using varmo::test::graphics::Journal;
using varmo::test::graphics::RecordingCommand;
using varmo::test::graphics::RecordingPass;

class MetalEffectTechniqueTest : public MetalEffectTest {
protected:
    // Asks the manager again on each call, so a test that loops over frames sees the counts of the
    // latest frame and not a running total.
    MTLCommandBuffer const& frameBuffer() { return *manager().getRenderCommandBuffer(); }

    // Resolves each BeginRenderPass record to its descriptor in recorded order, so the size of the
    // result is the number of render passes begun.
    std::vector<MTLRenderPassDescriptor> openedPasses() {
        std::vector<MTLRenderPassDescriptor> out;
        for (auto const& r : recordsOf(frameBuffer(), CommandKind::BeginRenderPass)) {
            out.push_back(frameBuffer().renderPassOf(r));
        }
        return out;
    }

    // Uses the name for both the pass and its layer and puts one renderable into that layer, which
    // gives one draw per frame. A second call with the same name would add a second renderable to
    // the layer, and both passes would then draw two. The caller still has to hand the pass to
    // addPass().
    std::shared_ptr<TestPass> drawingPass(std::string const& name, std::uint32_t renderPass = 0) {
        auto p = pass(name, "pass.metal", renderPass);
        p->addLayerInfo({name, 0});
        view.add(name, renderable(nullptr));
        return p;
    }

    // Matches whole entries, prefix included: "r:roads" does not count "x:roads".
    std::size_t count(Journal const& journal, std::string const& entry) {
        return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), entry));
    }

    // Given to the recording commands and passes alike, so their entries form one sequence whose
    // order can be compared.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(MetalEffectTechniqueTest, WithoutRenderPassesNothingIsAcquiredOrEncoded) {
    EXPECT_TRUE(technique->getPasses("any").empty());
    frame([&] {
        // Raised before render() so that finding it still raised afterwards shows that no drawable
        // was taken. The checks stay inside the frame, ahead of drawView, so that they see only
        // what the technique did.
        manager().setNeedDrawable(true);
        technique->render(true);
        EXPECT_TRUE(manager().needDrawable());
        EXPECT_EQ(frameBuffer().countOf(CommandKind::BeginRenderPass), 0u);
        // The harness needs something to present.
        engine->drawView(screenView(), true);
    });
}

TEST_F(MetalEffectTechniqueTest, ARenderPassWithoutOperationsOpensAndClearsItsTarget) {
    // The arguments are the target, the clear colour, the stencil value and the depth value. The
    // checks below find 3 in the stencil attachment and 0.5 in the depth attachment.
    addRenderPass(0, {0.25, 0.5, 0.75, 1.0}, 3, 0.5);
    frame([&] { technique->render(true); });
    auto const passes = openedPasses();
    ASSERT_EQ(passes.size(), 1u);
    auto const& color = passes[0].colorAttachments()[0];
    EXPECT_EQ(color.loadAction(), MTLLoadActionClear);
    EXPECT_EQ(color.storeAction(), MTLStoreActionStore);
    EXPECT_EQ(color.clearColor().green, 0.5);
    EXPECT_EQ(passes[0].depthAttachment().loadAction(), MTLLoadActionClear);
    EXPECT_EQ(passes[0].depthAttachment().clearDepth(), 0.5);
    EXPECT_EQ(passes[0].stencilAttachment().clearStencil(), 3u);
    // Depth and stencil live in one texture, so both attachments have to name the same one.
    EXPECT_EQ(passes[0].depthAttachment().texture(), passes[0].stencilAttachment().texture());
    // The clear comes from the load action of the pass alone; with no operation to draw, no
    // viewport is set.
    EXPECT_EQ(frameBuffer().countOf(CommandKind::SetViewport), 0u);
}

TEST_F(MetalEffectTechniqueTest, ASecondViewDrawsIntoTheOpenEncoderInItsOwnViewport) {
    addRenderPass(0, {1.0, 0.0, 0.0, 1.0});
    technique->addPass(drawingPass("first"), 0);

    MetalEffectView second;
    second.metalDevice = engine->device.get();
    second.viewport.setRectangle({100, 50, 200, 100});
    second.effectParameters = view.effectParameters;
    auto secondTechnique = std::make_shared<MetalEffectTechnique>(engine->device.get());
    secondTechnique->setRenderer(&second);
    second.technique = secondTechnique;
    auto renderPass = std::make_shared<MetalRenderPass>(engine->device.get());
    // Green, unlike the red of the first view, so the red clear value checked below proves whose
    // render pass opened the target.
    renderPass->setDefaultClearValues({0.0, 1.0, 0.0, 1.0}, 0, 1.0);
    secondTechnique->addRenderPass(renderPass);
    auto p = std::make_shared<TestPass>("second", &second, 0);
    p->setPipeline(pipeline("pass.metal"));
    p->addLayerInfo({"second", 0});
    second.add("second", renderable(nullptr));
    secondTechnique->addPass(p, 0);

    frame([&] {
        technique->render(true);
        // The target already has an open encoder, so this call begins no render pass and its clear
        // values go unused. Only viewport and scissor change: the rectangle {100, 50, 200, 100}
        // gives the second draw an origin x of 100 and a height of 100, while the first draw keeps
        // the full width of 800.
        secondTechnique->render(false);
    });
    auto const passes = openedPasses();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].colorAttachments()[0].clearColor().red, 1.0);
    EXPECT_EQ(passes[0].depthAttachment().loadAction(), MTLLoadActionClear);
    auto const draws = recordsOf(frameBuffer(), CommandKind::DrawPrimitives);
    ASSERT_EQ(draws.size(), 2u);
    auto const& state = frameBuffer().renderStateOf(draws[1]);
    EXPECT_EQ(state.viewport.originX, 100.0);
    EXPECT_EQ(state.viewport.height, 100.0);
    EXPECT_EQ(state.scissor.x, 100u);
    EXPECT_EQ(state.scissor.width, 200u);
    EXPECT_EQ(frameBuffer().renderStateOf(draws[0]).viewport.width, 800.0);
    // The technique points back at second, which in turn owns the technique. Releasing it here
    // clears that pointer while second is still whole.
    secondTechnique->release();
}

TEST_F(MetalEffectTechniqueTest, ALaterViewOpeningATargetLoadsColourAndClearsDepthAndStencil) {
    addRenderPass(0, {1.0, 0.0, 0.0, 1.0}, 7, 0.25);
    // No earlier view has opened the target in this frame, so this one must, although it is not
    // the first view. Colour is loaded to keep what the target holds; depth and stencil start
    // afresh with this render pass's own values, here 7 for the stencil.
    frame([&] { technique->render(false); });
    auto const passes = openedPasses();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].colorAttachments()[0].loadAction(), MTLLoadActionLoad);
    EXPECT_EQ(passes[0].depthAttachment().loadAction(), MTLLoadActionClear);
    EXPECT_EQ(passes[0].stencilAttachment().loadAction(), MTLLoadActionClear);
    EXPECT_EQ(passes[0].stencilAttachment().clearStencil(), 7u);
}

TEST_F(MetalEffectTechniqueTest, ViewportsAreCutToTheViewSize) {
    struct Case {
        MetalEffectTechnique::Rectangle viewport;
        MetalEffectTechnique::Rectangle expected;
    };
    // The origin is clamped to 0..60 first, then the size is limited to the room left. In the
    // first case x goes from -10 to 0 and the width from 100 to 60, and at y 20 a height of 50 is
    // cut to 40. An origin of 70 becomes 60 with width 0, and a negative width becomes 0. Moving
    // the origin does not shorten a size that still fits: y -5 with height 30 gives 0 and 30.
    Case const cases[] = {
        {{-10, 20, 100, 50}, {0, 20, 60, 40}},
        {{70, 10, 20, 20}, {60, 10, 0, 20}},
        {{10, -5, -4, 30}, {10, 0, 0, 30}},
        {{0, 0, 60, 60}, {0, 0, 60, 60}},
    };
    engine->device->setViewSize({60u, 60u});
    for (auto const& c : cases) {
        view.viewport.setRectangle(c.viewport);
        auto const r = technique->_viewportRectangle();
        // The x values of the cases all differ, so printing x is enough to tell which case failed.
        EXPECT_EQ(r.x, c.expected.x) << c.viewport.x;
        EXPECT_EQ(r.y, c.expected.y) << c.viewport.x;
        EXPECT_EQ(r.width, c.expected.width) << c.viewport.x;
        EXPECT_EQ(r.height, c.expected.height) << c.viewport.x;
    }
    engine->device->setViewSize({800u, 600u});
}

TEST_F(MetalEffectTechniqueTest, OperationsRunInZOrderWithPreparationFirst) {
    addRenderPass();
    // Added first but with the highest z-order, so running last shows that z-order decides and not
    // the order of adding.
    auto late = std::make_shared<RecordingCommand>("late", 20, journal);
    auto tieA = std::make_shared<RecordingCommand>("tieA", 10, journal);
    auto tieB = std::make_shared<RecordingCommand>("tieB", 10, journal);
    // Only an operation with renderables leaves a prepare entry. With the count set on tieB alone,
    // the journal holds one p: entry and three x: entries.
    tieB->renderableCount = 1;
    technique->addCommand(late, 0);
    technique->addCommand(tieA, 0);
    technique->addCommand(tieB, 0);
    frame([&] { technique->render(true); });
    ASSERT_EQ(journal->size(), 4u);
    EXPECT_EQ((*journal)[0], "p:tieB");
    // Equal z-orders: either order.
    EXPECT_TRUE(((*journal)[1] == "x:tieA" && (*journal)[2] == "x:tieB") ||
                ((*journal)[1] == "x:tieB" && (*journal)[2] == "x:tieA"));
    EXPECT_EQ((*journal)[3], "x:late");
}

TEST_F(MetalEffectTechniqueTest, RemovalReleasesOncePerRenderPassAndGetPassesFindsTheFirstHolder) {
    addRenderPass();
    addRenderPass(1);
    addRenderPass(2);
    auto inSecond = std::make_shared<RecordingPass>("roads", 1, journal);
    auto inThird = std::make_shared<RecordingPass>("roads", 2, journal);
    technique->addPass(inSecond, 1);
    technique->addPass(inThird, 2);
    // Two render passes hold a pass of this name, but the search stops at the first holder, so one
    // pass is found and not two.
    auto const& found = technique->getPasses("roads");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], inSecond);

    technique->removePass(inSecond);
    // The pass is released once for each of the three render passes, although only one held it. A
    // pass must therefore put up with repeated releases.
    EXPECT_EQ(count(*journal, "r:roads"), 3u);
    EXPECT_EQ(technique->getPasses("roads")[0], inThird);
}

TEST_F(MetalEffectTechniqueTest, ReleaseThenDestructionReleasesEachOperationOnce) {
    addRenderPass();
    technique->addPass(std::make_shared<RecordingPass>("roads", 1, journal), 0);
    technique->addCommand(std::make_shared<RecordingCommand>("clear", 2, journal), 0);
    technique->release();
    EXPECT_EQ(technique->getRenderPassCount(), 0u);
    EXPECT_EQ(technique->getRenderer(), nullptr);
    // The view can hold a reference to the technique too. Both are reset so that its destructor
    // runs before the counts are read, which would reveal a second release.
    technique.reset();
    view.technique.reset();
    EXPECT_EQ(count(*journal, "r:roads"), 1u);
    EXPECT_EQ(count(*journal, "r:clear"), 1u);
}

TEST_F(MetalEffectTechniqueTest, IndexesPastTheRenderPassesThrowVector) {
    addRenderPass();
    auto command = std::make_shared<RecordingCommand>("c", 1, journal);
    // With one render pass, 0 is the only valid index. Adding to a later index throws as well and
    // does not create render passes to fill the gap.
    expectOutOfRange([&] { technique->getRenderPass(1); }, "vector");
    expectOutOfRange([&] { technique->getOperations(1); }, "vector");
    expectOutOfRange([&] { technique->addCommand(command, 1); }, "vector");
    expectOutOfRange([&] { technique->addPass(std::make_shared<RecordingPass>("p", 1, journal), 3); }, "vector");
    // The failed additions have left nothing behind in the one valid render pass.
    EXPECT_TRUE(technique->getOperations(0).empty());
}

TEST_F(MetalEffectTechniqueTest, DepthBiasFromTheManagerReachesPassesOnly) {
    addRenderPass();
    auto p = drawingPass("biased");
    // The command with z-order 1 runs before the pass, so a bias set for commands too would show
    // up as a second record.
    p->setZOrder(2);
    technique->addPass(p, 0);
    auto command = std::make_shared<RecordingCommand>("cmd", 1, journal);
    technique->addCommand(command, 0);
    // The first argument is the slope scale and the second the constant bias, the reverse of the
    // order in which the record is checked below.
    manager().setDepthBias(1.5f, 2.0f);
    frame([&] { technique->render(true); });
    auto const biases = recordsOf(frameBuffer(), CommandKind::SetDepthBias);
    ASSERT_EQ(biases.size(), 1u);
    EXPECT_EQ(biases[0].depthBias.depthBias, 2.0f);
    EXPECT_EQ(biases[0].depthBias.slopeScale, 1.5f);
    EXPECT_EQ(biases[0].depthBias.clamp, 0.0f);
    EXPECT_EQ(frameBuffer().countOf(CommandKind::DrawPrimitives), 1u);
    // The bias belongs to the manager and not to the technique, so it is put back to zero once the
    // checks are done.
    manager().setDepthBias(0.0f, 0.0f);
}

// --- Built-in colour clear ---------------------------------------------------

TEST_F(MetalEffectTechniqueTest, TheBuiltInClearTakesTheFirstDrawableRenderPassColour) {
    // The first argument is the target, and 1 is not the drawable. This yellow has to be passed
    // over even though its render pass was added first.
    addRenderPass(1, {1.0, 1.0, 0.0, 1.0});
    addRenderPass(0, {0.0, 0.5, 1.0, 1.0});
    technique->addClearCommand(&view);
    auto const* clear = dynamic_cast<MetalClearColorBufferCommand const*>(technique->getClearCommand().get());
    ASSERT_NE(clear, nullptr);
    // Channels are cut and not rounded: 0.5 * 255 is 127.5 and becomes 127.
    EXPECT_EQ(clear->getColor(), rgba(0, 127, 255, 255));
    EXPECT_EQ(clear->getName(), "clear_color");
    ASSERT_TRUE(clear->getPipeline());
    EXPECT_TRUE(clear->getPipeline()->hasRenderPipelineState());
    EXPECT_EQ(clear->getPipeline()->getStencilReferenceValue(), 1u);

    // Without a render pass to take a colour from, the clear command falls back to opaque white.
    MetalEffectTechnique none(engine->device.get());
    none.addClearCommand(&view);
    EXPECT_EQ(dynamic_cast<MetalClearColorBufferCommand const*>(none.getClearCommand().get())->getColor(),
              image::Color(0xFFFFFFFFu));
}

TEST_F(MetalEffectTechniqueTest, AMissingClearShaderThrowsAndKeepsTheCommand) {
    // Points the assets at a folder in which the lookup of the clear shader fails.
    view.assets->setRootPath(VARMO_METAL_TEST_ASSETS);
    addRenderPass();
    try {
        technique->addClearCommand(&view);
        ADD_FAILURE() << "expected std::logic_error";
    } catch (std::logic_error const& e) {
        EXPECT_EQ(std::string(e.what()), "clear color shader not found");
    }
    // The exception leaves the command installed but without a pipeline, so a clear command being
    // present does not mean that it can draw.
    ASSERT_TRUE(technique->getClearCommand());
    EXPECT_FALSE(dynamic_cast<MetalClearColorBufferCommand const*>(technique->getClearCommand().get())->getPipeline());
}

TEST_F(MetalEffectTechniqueTest, RenderEmptyClearsWhiteThenDrawsTheQuadInItsColour) {
    // Red tells the two clears apart: the blue of 1.0 checked below can only come from the white
    // load clear. An alpha of 128/255 is a whole 8-bit step, so it survives the conversion to an
    // 8-bit colour and back.
    addRenderPass(0, {1.0, 0.0, 0.0, 128.0 / 255.0});
    technique->addClearCommand(&view);
    view.viewport.setRectangle({10, 20, 30, 40});
    frame([&] { technique->renderEmpty(true); });
    auto const passes = openedPasses();
    ASSERT_EQ(passes.size(), 1u);
    auto const& color = passes[0].colorAttachments()[0];
    EXPECT_EQ(color.loadAction(), MTLLoadActionClear);
    EXPECT_EQ(color.clearColor().red, 1.0);
    EXPECT_EQ(color.clearColor().blue, 1.0);
    // Depth 1.0 and stencil 0 are the values renderEmpty() uses itself.
    EXPECT_EQ(passes[0].depthAttachment().clearDepth(), 1.0);
    EXPECT_EQ(passes[0].stencilAttachment().clearStencil(), 0u);
    EXPECT_EQ(passes[0].stencilAttachment().loadAction(), MTLLoadActionClear);

    auto const draws = recordsOf(frameBuffer(), CommandKind::DrawPrimitives);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].draw.primitiveType, MTLPrimitiveTypeTriangle);
    EXPECT_EQ(draws[0].draw.start, 0u);
    // Two triangles of three vertices each make up the quad.
    EXPECT_EQ(draws[0].draw.count, 6u);
    EXPECT_EQ(frameBuffer().renderStateOf(draws[0]).viewport.originY, 20.0);
    EXPECT_EQ(frameBuffer().countOf(CommandKind::SetDepthBias), 0u);
    auto const* clear = dynamic_cast<MetalClearColorBufferCommand const*>(technique->getClearCommand().get());
    EXPECT_EQ(floatsAt(clear->getUniformBuffer()->getBuffer(), 0, 4),
              (std::vector<float>{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
}

TEST_F(MetalEffectTechniqueTest, TheClearCommandWritesItsColourIntoTheCurrentSlot) {
    addRenderPass();
    MetalClearColorBufferCommand command(view, 1, rgba(255, 0, 0, 128), 0);
    EXPECT_EQ(command.getAttachmentIndex(), 1u);
    command.setPipeline(pipeline("../../../assets/svc/config/effects/clear_color_buffer/clear_color_buffer.metal"));
    // Several frames are run so that the swapchain index can move on; in each, the colour has to
    // be in the buffer of the slot then current.
    for (int i = 0; i < 3; ++i) {
        frame([&] {
            // No technique opens a render pass in this test, so drawView goes before the command.
            // The single draw counted below is the command's own.
            engine->drawView(screenView(), true);
            command.execute();
            auto const slot = manager().getCurrentSwapchainIndex();
            auto const& buffer = command.getUniformBuffer()->getSlotBuffers().at(slot);
            EXPECT_EQ(buffer, command.getUniformBuffer()->getBuffer());
            EXPECT_EQ(floatsAt(buffer, 0, 4), (std::vector<float>{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
            auto const draws = recordsOf(frameBuffer(), CommandKind::DrawPrimitives);
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].draw.count, 6u);
        });
    }
    auto clone = std::dynamic_pointer_cast<MetalClearColorBufferCommand>(command.memberwiseClone());
    ASSERT_TRUE(clone);
    // A clone takes over the colour but gets its own vertex buffer and no pipeline, so it needs
    // setPipeline() before it can draw.
    EXPECT_FALSE(clone->getPipeline());
    EXPECT_EQ(clone->getColor(), command.getColor());
    EXPECT_NE(clone->getVertexBuffer(), command.getVertexBuffer());
}

// --- Pixels ------------------------------------------------------------------

TEST_F(MetalEffectTechniqueTest, ThePresentedImageHoldsTheFirstViewsClear) {
    struct Case {
        bool empty;
        std::array<std::uint8_t, 4> expected;
    };
    // In the empty case the quad's colour is green, yet white is expected. These pixels therefore
    // check the clear of the render pass and not the output of the quad's shader.
    for (auto const& c : {Case{false, {0, 255, 0, 255}}, Case{true, {255, 255, 255, 255}}}) {
        // Release drops the render passes and the renderer, so each case sets up both again.
        // Without it the second case would run with the render pass of the first still in place.
        technique->release();
        technique->setRenderer(&view);
        addRenderPass(0, {0.0, 1.0, 0.0, 1.0});
        technique->addClearCommand(&view);
        frame([&] { c.empty ? technique->renderEmpty(true) : technique->render(true); });
        // Work that is still queued has to finish before the presented image can be read.
        ASSERT_TRUE(engine->mtlDevice->drainTimeline());
        auto const image = engine->layer->lastPresentedImage();
        ASSERT_TRUE(image);
        auto const* pixels = image->getConstBuffer();
        std::size_t const size = std::size_t{image->getWidth()} * image->getHeight();
        // The first, middle and last pixel stand for the whole image. Pixel i starts at byte i *
        // 4, one byte per channel.
        for (std::size_t i : {std::size_t{0}, size / 2, size - 1}) {
            for (std::size_t ch = 0; ch < 4; ++ch) {
                EXPECT_EQ(pixels[i * 4 + ch], c.expected[ch]) << "empty " << c.empty << " pixel " << i;
            }
        }
    }
}

// --- Faults ------------------------------------------------------------------

TEST_F(MetalEffectTechniqueTest, ARenderPassIntoAMissingTargetIsSkippedAndFramesGoOn) {
    LogCapture log;
    addRenderPass(0);
    // Target 2 does not exist here, while target 0 does, so each frame still has something to
    // present.
    addRenderPass(2);
    for (int i = 0; i < 5; ++i) {
        frame([&] { technique->render(true); });
    }
    // Five frames run into the same missing target, but it is reported once and not once per
    // frame.
    EXPECT_EQ(log.count("map view: render pass into missing target 2 skipped"), 1u);
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_EQ(engine->layer->presentedCount(), 5u);
}

TEST_F(MetalEffectTechniqueTest, RenderEmptyWithoutTheBuiltInClearOpensTheTargetAndDrawsNothing) {
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        // No render pass has been added either, so renderEmpty() opens the target by itself. The
        // viewport is set, but without a clear command no draw follows.
        frame([&] { technique->renderEmpty(true); });
        EXPECT_EQ(frameBuffer().countOf(CommandKind::BeginRenderPass), 1u);
        EXPECT_EQ(frameBuffer().countOf(CommandKind::SetViewport), 1u);
        EXPECT_EQ(frameBuffer().countOf(CommandKind::DrawPrimitives), 0u);
    }
    EXPECT_EQ(log.count("map view: technique without built-in clear"), 1u);
}

TEST_F(MetalEffectTechniqueTest, APassWithoutPipelineStateIsSkippedWithOneLogLine) {
    LogCapture log;
    addRenderPass();
    auto broken = pass("broken", "broken.metal");
    EXPECT_FALSE(broken->getPipeline()->hasRenderPipelineState());
    broken->addLayerInfo({"broken", 0});
    // The layer gets a renderable so that the missing draw can only be due to the pipeline and not
    // to an empty list.
    view.add("broken", renderable(nullptr));
    technique->addPass(broken, 0);
    for (int i = 0; i < 2; ++i) {
        frame([&] { technique->render(true); });
        // The pass is skipped before its pipeline is bound, so not even the state change is
        // recorded.
        EXPECT_EQ(frameBuffer().countOf(CommandKind::SetRenderPipelineState), 0u);
        EXPECT_EQ(frameBuffer().countOf(CommandKind::DrawPrimitives), 0u);
    }
    // Two frames skip the pass, but the log holds a single line.
    EXPECT_EQ(log.count("broken pass has no pipeline state: its draws are skipped"), 1u);
}

}  // namespace
}  // namespace varmo::test::metal
