/*
 * Runs whole frames of three views through real techniques and checks the recorded command buffer,
 * then the resulting images. The fixture builds the scene in SetUp; frameViews wraps the
 * techniques in callbacks, which the harness calls in list order within one frame. The views share
 * the drawable as target 0, so the first one to open it decides its clear colour, and later ones
 * must draw into the encoder that is open. The expected draw counts, offsets and biases follow
 * from the layers and commands set up here, so a change in SetUp needs a matching change in the
 * test.
 */
#include <gtest/gtest.h>

#include <array>

#include "graphics/metal/MetalEffectTestSupport.h"
#include "varmo/graphics/metal/MetalEffectFactory.h"
#include "varmo/graphics/metal/MetalScreenPasses.h"

namespace varmo::test::metal {
namespace {

using ::varmo::graphics::effect::MetalEffectFactory;
using ::varmo::graphics::effect::MetalScreenPass;
using ::varmo::graphics::effect::MetalScreenQuadPass;
using ::varmo::graphics::effect::ScreenLayout;

// Three views over a 60 x 60 drawable, in the engine's frame order:
// - "first" at (0, 0, 60, 60): render pass 0 draws one layer into target 0,
//   render pass 1 draws layers of 2 and 3 renderables into its target 1
//   after a polygon offset, render pass 2 composes target 1 into target 0
//   with a screen quad;
// - "second" at (-10, 20, 100, 50): one layer into target 0;
// - "hidden", not visible: its area painted by the built-in clear.
class MetalFrameIntegrationTest : public MetalEffectTest {
protected:
    // Green and red differ from each other and from the blue, black and yellow given to the other
    // render passes, so the final pixels tell which clear took effect.
    static constexpr platform::metal::MTLClearColor kDrawableClear{0.0, 1.0, 0.0, 1.0};
    static constexpr platform::metal::MTLClearColor kOffscreenClear{1.0, 0.0, 0.0, 1.0};

    // The small engine has to be in place before SetUp, which starts it and hands its device
    // pointer to the view. Replacing it later would leave the view with a pointer to the old
    // device.
    MetalFrameIntegrationTest() { engine = std::make_unique<MetalEngineHarness>(MetalEngineHarness::Size{60u, 60u}); }

    void SetUp() override {
        MetalEffectTest::SetUp();
        // The base SetUp has set 800 x 600, which would not match this drawable.
        view.viewport.setRectangle({0, 0, 60, 60});
        view.name = "first";
        MetalRenderTargetCreateInfo info;
        info.size = {60u, 60u};
        // Made for the first view, whose render pass 1 draws into it as target 1. It has the
        // drawable's size.
        offscreen = manager().createTextureRenderTarget(&view, info, true);

        // The order of these three calls gives the render pass indices 0, 1 and 2 used below. The
        // third names target 0 again; its black clear colour must not appear, because the target
        // has already been drawn to by then.
        addRenderPass(0, kDrawableClear);
        addRenderPass(1, kOffscreenClear);
        addRenderPass(0, {0.0, 0.0, 0.0, 1.0});
        auto scene = scenePass(view, "scene", 0, {{"ground", 1}});
        technique->addPass(scene, 0);
        // The arguments end with the slope scale, 1.5, and then the constant bias, 2.0; the test
        // looks for them in that assignment.
        auto offset = MetalEffectFactory::CreatePolygonOffsetCommand(&view, 1, 1.5f, 2.0f);
        // Z-order 10 puts the command ahead of the off-screen pass at 11, so that the pass already
        // draws with the offset.
        offset->setZOrder(10);
        technique->addCommand(offset, 1);
        // Two and three renderables give the five draws whose block offsets the test follows.
        offscreenPass = scenePass(view, "offscreen", 1, {{"roads", 2}, {"labels", 3}});
        offscreenPass->setZOrder(11);
        technique->addPass(offscreenPass, 1);
        quad = std::make_shared<MetalScreenQuadPass>("compose", &view, ScreenLayout::FullScreen, 2);
        quad->setPipeline(pipeline("screen_quad.metal"));
        technique->addPass(quad, 2);
        technique->addClearCommand(&view);

        secondTechnique = makeView(second, "second", {-10, 20, 100, 50});
        auto renderPass = std::make_shared<MetalRenderPass>(engine->device.get());
        // This blue should not be used: target 0 is already open when the second view draws, so no
        // new render pass begins for it.
        renderPass->setDefaultClearValues({0.0, 0.0, 1.0, 1.0}, 0, 1.0);
        secondTechnique->addRenderPass(renderPass);
        secondTechnique->addPass(scenePass(second, "second", 0, {{"water", 1}}), 0);
        secondTechnique->addClearCommand(&second);

        hiddenTechnique = makeView(hidden, "hidden", {5, 5, 20, 20});
        auto hiddenPass = std::make_shared<MetalRenderPass>(engine->device.get());
        hiddenPass->setDefaultClearValues({1.0, 1.0, 0.0, 1.0}, 0, 1.0);
        hiddenTechnique->addRenderPass(hiddenPass);
        hiddenTechnique->addClearCommand(&hidden);
    }

    // Releases the two extra techniques while their views and the engine still exist, then lets
    // the base release the first one.
    void TearDown() override {
        second.technique.reset();
        hidden.technique.reset();
        secondTechnique.reset();
        hiddenTechnique.reset();
        MetalEffectTest::TearDown();
    }

    // Borrows the assets and effect parameters of the first view, so it may be called only after
    // the base SetUp. The technique gets the address of v, which therefore must stay where it is
    // for as long as the technique is used.
    std::shared_ptr<MetalEffectTechnique> makeView(MetalEffectView& v, std::string name,
                                                   MetalEffectTechnique::Rectangle rectangle) {
        v.name = std::move(name);
        v.metalDevice = engine->device.get();
        v.viewport.setRectangle(rectangle);
        v.assets = view.assets;
        v.effectParameters = view.effectParameters;
        // The factory is given nothing but the view, so the fields above are filled in first.
        auto t = MetalEffectFactory::CreateEffectTechnique(&v);
        t->setRenderer(&v);
        v.technique = t;
        return t;
    }

    // Makes a pass and also fills the view with the renderables it draws. Layers get z-orders 0,
    // 1, 2 in list order: {"roads", 2}, {"labels", 3} gives roads 0 and labels 1, five draws in
    // all. Renderables collect under the layer's name in the view, so two passes of one view need
    // different names to keep their draws apart.
    std::shared_ptr<MetalScreenPass> scenePass(MetalEffectView& v, std::string const& name, std::uint32_t renderPass,
                                               std::vector<std::pair<std::string, int>> const& layers) {
        auto p = std::make_shared<MetalScreenPass>(name, &v, renderPass);
        p->setPipeline(pipeline("pass.metal"));
        std::int32_t z = 0;
        for (auto const& [layer, count] : layers) {
            p->addLayerInfo({layer, z++});
            for (int i = 0; i < count; ++i) {
                v.add(layer, renderable(nullptr));
            }
        }
        return p;
    }

    // The callbacks capture the fixture, so the list must not outlive it. The harness passes true
    // for first to view a alone, as it comes first and has an area.
    std::vector<FrameView> frameViews() {
        FrameView a;
        a.view = &view;
        a.draw = [&](bool first) { technique->render(first); };
        FrameView b;
        b.view = &second;
        b.draw = [&](bool first) { secondTechnique->render(first); };
        FrameView c;
        c.view = &hidden;
        // Not visible but with an area, so the harness calls clear rather than skipping the view.
        c.visible = false;
        c.clear = [&](bool first) { hiddenTechnique->renderEmpty(first); };
        return {a, b, c};
    }

    // Read after render returns, this is the frame just committed. The test fetches it again in
    // every frame, since the counts it checks are per frame.
    MTLCommandBuffer const& frameBuffer() { return *manager().getRenderCommandBuffer(); }

    MetalEffectView second;
    MetalEffectView hidden;
    std::shared_ptr<MetalEffectTechnique> secondTechnique;
    std::shared_ptr<MetalEffectTechnique> hiddenTechnique;
    std::shared_ptr<MetalRenderTarget> offscreen;
    std::shared_ptr<MetalScreenPass> offscreenPass;
    std::shared_ptr<MetalScreenQuadPass> quad;
};

TEST_F(MetalFrameIntegrationTest, ThreeViewsDrawComposeAndClearInOneFrame) {
    auto const views = frameViews();
    // Ten frames are more than can be in flight at once, so the checks also cover frame slots that
    // are used again.
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(engine->render(views));
        auto const& log = frameBuffer();

        // Target 0 opened with Clear, target 1 with Clear, target 0 reopened
        // with everything loaded for the quad; nothing opened afterwards.
        auto const begins = recordsOf(log, CommandKind::BeginRenderPass);
        // An ASSERT, because the lines below index up to begins[2].
        ASSERT_EQ(begins.size(), 3u);
        // The drawable's texture is taken from the first render pass, then compared with the
        // reopened one to show that both draw into the same image.
        auto const drawable = log.renderPassOf(begins[0]).colorAttachments()[0].texture();
        auto const& opened = log.renderPassOf(begins[1]);
        EXPECT_EQ(opened.colorAttachments()[0].texture(), offscreen->getMTLColorTexture(0));
        EXPECT_EQ(opened.colorAttachments()[0].loadAction(), MTLLoadActionClear);
        EXPECT_EQ(opened.colorAttachments()[0].clearColor().red, 1.0);
        auto const& first = log.renderPassOf(begins[0]);
        EXPECT_EQ(first.colorAttachments()[0].loadAction(), MTLLoadActionClear);
        EXPECT_EQ(first.colorAttachments()[0].clearColor().green, 1.0);
        auto const& reopened = log.renderPassOf(begins[2]);
        EXPECT_EQ(reopened.colorAttachments()[0].texture(), drawable);
        // Load on colour, depth and stencil keeps what the scene pass left there; a clear here
        // would lose it before the quad is drawn.
        EXPECT_EQ(reopened.colorAttachments()[0].loadAction(), MTLLoadActionLoad);
        EXPECT_EQ(reopened.depthAttachment().loadAction(), MTLLoadActionLoad);
        EXPECT_EQ(reopened.stencilAttachment().loadAction(), MTLLoadActionLoad);

        // Draws by encoder: one in target 0, five in target 1 with their
        // blocks, then the quad, the second view's draw and the hidden view's
        // clear in the reopened target 0.
        auto const indexed = recordsOf(log, CommandKind::DrawIndexedPrimitives);
        // One for ground, two for roads, three for labels, one for the quad and one for water: 1 +
        // 2 + 3 + 1 + 1 = 8.
        ASSERT_EQ(indexed.size(), 8u);
        EXPECT_EQ(indexed[0].encoder, begins[0].encoder);
        for (std::size_t i = 1; i <= 5; ++i) {
            EXPECT_EQ(indexed[i].encoder, begins[1].encoder);
            // Starts at the largest value, which no expected offset equals, so a draw with nothing
            // bound at vertex buffer index 1 fails the check.
            std::uint64_t offset = ~std::uint64_t(0);
            for (auto const& b : log.bindingsOf(indexed[i])) {
                if (b.slot == BindingSlot::VertexBuffer && b.index == 1) {
                    offset = b.offset;
                }
            }
            // Blocks lie 96 bytes apart without gaps: 0, 96, 192, 288 and 384 for the five draws.
            EXPECT_EQ(offset, (i - 1) * 96u);
        }
        EXPECT_EQ(indexed[6].encoder, begins[2].encoder);
        // Six indices, two triangles, set the quad apart from the meshes with three.
        EXPECT_EQ(indexed[6].draw.count, 6u);
        bool sampled = false;
        for (auto const& b : log.bindingsOf(indexed[6])) {
            sampled = sampled || (b.slot == BindingSlot::FragmentTexture &&
                                  b.object == offscreen->getMTLColorTexture(0).get());
        }
        EXPECT_TRUE(sampled);
        EXPECT_EQ(indexed[7].encoder, begins[2].encoder);
        // The rectangle (-10, 20, 100, 50) cut to the 60 x 60 target: x goes up to 0, the width
        // down to 60, and the height to 60 - 20 = 40. The scissor has to agree with the viewport.
        auto const& secondState = log.renderStateOf(indexed[7]);
        EXPECT_EQ(secondState.viewport.originX, 0.0);
        EXPECT_EQ(secondState.viewport.originY, 20.0);
        EXPECT_EQ(secondState.viewport.width, 60.0);
        EXPECT_EQ(secondState.viewport.height, 40.0);
        EXPECT_EQ(secondState.scissor.x, 0u);
        EXPECT_EQ(secondState.scissor.y, 20u);
        EXPECT_EQ(secondState.scissor.width, 60u);
        EXPECT_EQ(secondState.scissor.height, 40u);
        auto const clears = recordsOf(log, CommandKind::DrawPrimitives);
        // The built-in clear is a non-indexed draw. The other two techniques also have clear
        // commands, so a count of one shows that rendering them does not run those.
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0].encoder, begins[2].encoder);
        EXPECT_EQ(log.renderStateOf(clears[0]).viewport.originX, 5.0);

        // One bias per pass, none for commands; the first pass of the first
        // frame runs before any polygon offset.
        auto const biases = recordsOf(log, CommandKind::SetDepthBias);
        // The four passes are scene, off-screen, quad and second, in that order.
        ASSERT_EQ(biases.size(), 4u);
        for (std::size_t i = 0; i < biases.size(); ++i) {
            // The offset is never reset, so it carries over to later passes, views and frames. In
            // frame 0 the scene pass still records 0; from frame 1 on it records 2.0 and 1.5 as
            // well.
            bool const unbiased = frame == 0 && i == 0;
            EXPECT_EQ(biases[i].depthBias.depthBias, unbiased ? 0.0f : 2.0f) << i;
            EXPECT_EQ(biases[i].depthBias.slopeScale, unbiased ? 0.0f : 1.5f) << i;
            EXPECT_EQ(biases[i].depthBias.clamp, 0.0f) << i;
        }
    }
    // The images and the list of errors are final only when the GPU timeline has run dry, so this
    // comes before reading them.
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_TRUE(engine->mtlDevice->validationErrors().empty());

    // Nothing is rasterised: the images hold what their encoders cleared to.
    auto const image = engine->layer->lastPresentedImage();
    ASSERT_TRUE(image);
    auto const* pixels = image->getConstBuffer();
    std::size_t const size = std::size_t{image->getWidth()} * image->getHeight();
    // Checks the first, middle and last pixel: 0, 1800 and 3599 of 3600. Green has the same bytes
    // in RGBA and BGRA order.
    for (std::size_t i : {std::size_t{0}, size / 2, size - 1}) {
        EXPECT_EQ((std::array<std::uint8_t, 4>{pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]}),
                  (std::array<std::uint8_t, 4>{0, 255, 0, 255}))
            << i;
    }
    auto const offscreenBytes = offscreen->getMTLColorTexture(0)->testReadBytes();
    ASSERT_EQ(offscreenBytes.size(), 60u * 60u * 4u);
    // The size is in bytes, four per pixel, so 14400 / 8 = 1800 is the middle pixel and 14400 / 4
    // - 1 = 3599 the last.
    for (std::size_t i : {std::size_t{0}, offscreenBytes.size() / 8, offscreenBytes.size() / 4 - 1}) {
        // BGRA: red.
        EXPECT_EQ(offscreenBytes[i * 4], 0u);
        EXPECT_EQ(offscreenBytes[i * 4 + 1], 0u);
        EXPECT_EQ(offscreenBytes[i * 4 + 2], 255u);
        EXPECT_EQ(offscreenBytes[i * 4 + 3], 255u);
    }
    EXPECT_EQ(engine->layer->presentedCount(), 10u);
}

}  // namespace
}  // namespace varmo::test::metal
