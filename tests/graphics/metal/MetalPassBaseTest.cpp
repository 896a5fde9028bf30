/*
 * Runs an effect pass over small shaders, in some tests by calling the pass directly and in others
 * by rendering the whole technique, then checks what it left behind: layer order, uniform buffer
 * bytes, recorded Metal commands and log lines. For a rendered frame the pass is first given a
 * layer name and installed in the technique, and renderables are put in the view under that same
 * name. The frame then writes the uniform blocks and encodes the draws, and the assertions read
 * the pass's buffers or the frame's command buffer afterwards. Log capture starts before the pass
 * is built, so messages from its setup count too.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/metal/MetalEffectTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/metal/MetalTexture2D.h"

namespace varmo::test::metal {
namespace {

using ::varmo::graphics::buffer::UniformBlockType;
using ::varmo::graphics::effect::IEffectPass;

class MetalPassBaseTest : public MetalEffectTest {
protected:
    // A render pass into the drawable holding `p`.
    void install(std::shared_ptr<TestPass> const& p) {
        // The render pass is made on the first call, so a second install in one test would join
        // the same render pass at index 0 instead of adding another.
        if (technique->getRenderPassCount() == 0) {
            addRenderPass();
        }
        technique->addPass(p, 0);
    }

    // Gives a new texture object at each call. A test that wants two renderables to share a
    // binding must keep one result and pass it to both.
    std::shared_ptr<MetalTexture2D> texture() {
        auto sampler = engine->device->findOrCreateSamplerState(
            SamplerFilterType::Linear, SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
            SamplerWrapType::ClampToEdge, false);
        return std::make_shared<MetalTexture2D>(engine->device.get(), colorTexture(), sampler, false);
    }

    MTLCommandBuffer const& frameBuffer() { return *manager().getRenderCommandBuffer(); }
};

// The refused second "roads" leaves the first entry as it was: z order 5 stays and 9 is dropped,
// so three layers remain.
TEST_F(MetalPassBaseTest, LayerInfosRefuseDuplicatesAndSortByZOrderAtTheNextPrepare) {
    LogCapture log;
    auto p = pass("layers", "");
    p->addLayerInfo({"roads", 5});
    p->addLayerInfo({"roads", 9});
    EXPECT_TRUE(log.contains("cannot insert duplicated layer to pass: roads"));
    p->addLayerInfo({"water", 1});
    p->addLayerInfo({"labels", 3});
    ASSERT_EQ(p->getLayerInfos().size(), 3u);
    EXPECT_EQ(p->getLayerInfos()[0].zOrder, 5);  // unsorted until prepared

    // Preparing puts the z orders 5, 1, 3 into rising order 1, 3, 5, which gives water, labels,
    // roads.
    p->prepareExecute();
    std::vector<std::string> names;
    for (auto const& info : p->getLayerInfos()) {
        names.push_back(info.layerName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"water", "labels", "roads"}));

    // Removing an absent name still sorts at the next prepare.
    p->layerInfos = {{"b", 2}, {"a", 1}};
    p->removeLayerInfo("absent");
    // The list was assigned directly as b (2), a (1), and the removal itself moves nothing. The
    // order changes in the prepareExecute that follows.
    EXPECT_EQ(p->getLayerInfos()[0].layerName, "b");
    p->prepareExecute();
    EXPECT_EQ(p->getLayerInfos()[0].layerName, "a");
}

TEST_F(MetalPassBaseTest, UniformBuffersFollowTheArgumentKinds) {
    auto p = pass("kinds", "pass.metal");
    auto const& vertex = p->getVertexUniformBuffers();
    auto const& fragment = p->getFragmentUniformBuffers();
    EXPECT_EQ(vertex.count(0), 0u) << "the vertex input gets no uniform buffer";
    ASSERT_EQ(vertex.count(1), 1u);
    ASSERT_EQ(vertex.count(2), 1u);
    // Growable buffers hold one block per draw, so block size is the stride between draws: 96
    // bytes here, 64 for fragment index 1. Fixed buffers hold the per-view constants that the
    // draws share.
    EXPECT_EQ(vertex.at(1)->getType(), UniformBlockType::Growable);
    EXPECT_EQ(vertex.at(1)->getBlockSize(), 96u);
    EXPECT_EQ(vertex.at(2)->getType(), UniformBlockType::Fixed);
    ASSERT_EQ(fragment.count(2), 1u);
    ASSERT_EQ(fragment.count(3), 1u);
    EXPECT_EQ(fragment.at(2)->getType(), UniformBlockType::Fixed);
    EXPECT_EQ(fragment.at(3)->getType(), UniformBlockType::Growable);
    EXPECT_EQ(fragment.at(1)->getBlockSize(), 64u);
    EXPECT_NE(vertex.at(1), fragment.at(1)) << "one index in both functions gives two buffers";

    // A new pipeline replaces its indices and leaves the others.
    auto const kept = fragment.at(3);
    // The new shader's vertex block at index 1 is 32 bytes long instead of 96, so that buffer must
    // be replaced. Fragment index 3 must remain the very same object, compared by pointer.
    p->setPipeline(pipeline("overrun.metal"));
    EXPECT_NE(p->getVertexUniformBuffers().at(1)->getBlockSize(), 96u);
    EXPECT_EQ(p->getFragmentUniformBuffers().at(3), kept);
}

TEST_F(MetalPassBaseTest, PerDrawBlocksAndPerViewBuffersHoldTheirValues) {
    LogCapture log;
    auto p = pass("blocks", "pass.metal");
    p->addLayerInfo({"roads", 0});
    install(p);
    auto decal = texture();
    // The red channel carries the draw number, so a block read back later shows which draw wrote
    // it.
    for (int i = 0; i < 4; ++i) {
        auto r = renderable(decal);
        r->getMaterial()->setParameter(::varmo::graphics::material::MaterialType::DiffuseColor,
                                       {float(i), 0.5f, 0.25f, 1.0f});
        // An explicit zero colour counts as a given value. The ambient colour is left unset on
        // purpose, and the log checks at the end tell the two cases apart.
        r->getMaterial()->setParameter(::varmo::graphics::material::MaterialType::SpecularColor, {0, 0, 0, 0});
        view.add("roads", r);
    }
    view.viewPositionZ = 42.0;
    frame([&] { technique->render(true); });

    ASSERT_FALSE(view.askedPositions.empty());
    // The viewport is 800 by 600, so the point asked for is half the width (400) at the full
    // height (600).
    EXPECT_EQ(view.askedPositions.back().x, 400.0);
    EXPECT_EQ(view.askedPositions.back().y, 600.0);
    EXPECT_EQ(p->getReferenceZ(), 42.0);

    // Fragment per-draw block of 64 bytes: draw 3's u_diffuse_color (member
    // offset 16) at byte 208.
    auto const& material = p->getFragmentUniformBuffers().at(1)->getBuffer();
    EXPECT_EQ(floatsAt(material, 208, 4), (std::vector<float>{3.0f, 0.5f, 0.25f, 1.0f}));
    // Draw 0 keeps its own red of 0 at byte 0 * 64 + 16, which shows that the later draws wrote to
    // other blocks.
    EXPECT_EQ(floatsAt(material, 16, 4), (std::vector<float>{0.0f, 0.5f, 0.25f, 1.0f}));
    // A view vector in a per-draw block, draw 2: 2 * 96 + 64.
    auto const& draw = p->getVertexUniformBuffers().at(1)->getBuffer();
    EXPECT_EQ(floatsAt(draw, 2 * 96 + 64, 4), (std::vector<float>{6.0f, 7.0f, 8.0f, 9.0f}));
    // Per view: u_view_scale (4002) at 64 and u_viewport at 80, in both functions.
    for (auto const* buffers : {&p->getVertexUniformBuffers(), &p->getFragmentUniformBuffers()}) {
        auto const& constants = buffers->at(2)->getBuffer();
        EXPECT_EQ(floatsAt(constants, 64, 4), (std::vector<float>{2.0f, 3.0f, 4.0f, 5.0f}));
        // u_viewport starts at byte 80 and its width and height are its third and fourth floats,
        // hence 80 + 8 = 88.
        EXPECT_EQ(floatsAt(constants, 88, 2), (std::vector<float>{800.0f, 600.0f}));
    }

    // The next frame writes its own slot from the view's values then.
    view.effectParameters[varmo::graphics::view::ViewEffectParameterType(4002)] = {9.0f, 9.0f, 9.0f, 9.0f};
    frame([&] { technique->render(true); });
    EXPECT_EQ(floatsAt(p->getVertexUniformBuffers().at(2)->getBuffer(), 64, 4),
              (std::vector<float>{9.0f, 9.0f, 9.0f, 9.0f}));

    // Two frames of four draws lack the ambient colour, yet the message appears a single time, so
    // a missing value does not flood the log.
    EXPECT_EQ(log.count("reserved param value is empty"), 1u);
    EXPECT_EQ(log.count("map view, invalid renderable param: u_ambient_color    pass: blocks"), 1u);
    EXPECT_FALSE(log.contains("u_specular_color"));
}

TEST_F(MetalPassBaseTest, TexturesAreSetOncePerFrameAndAnEmptyEntryBindsTheDefaultTexture) {
    auto p = pass("textures", "pass.metal");
    p->addLayerInfo({"roads", 0});
    install(p);
    auto shared = texture();
    view.add("roads", renderable(shared));
    view.add("roads", renderable(shared));
    view.add("roads", renderable(nullptr));

    // Three draws need two bindings in both frames: the first sets the shared texture, the second
    // reuses it, and the third, with an empty entry, switches to the default texture.
    for (int frameIndex = 0; frameIndex < 2; ++frameIndex) {
        frame([&] { technique->render(true); });
        auto const textures = recordsOf(frameBuffer(), CommandKind::SetFragmentTexture);
        auto const samplers = recordsOf(frameBuffer(), CommandKind::SetFragmentSamplerState);
        ASSERT_EQ(textures.size(), 2u) << "frame " << frameIndex;
        ASSERT_EQ(samplers.size(), 2u);
        EXPECT_EQ(textures[0].object.object, shared->texture.get());
        EXPECT_EQ(samplers[0].object.object, shared->samplerState.get());
        // The device hands out its default texture through a general interface, so the cast is
        // needed to reach the Metal object that the command recorded.
        auto const* fallback = dynamic_cast<MetalTexture2D const*>(engine->device->getDefaultTexture().get());
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(textures[1].object.object, fallback->texture.get());
        EXPECT_EQ(textures[1].object.index, 0u);
        EXPECT_EQ(frameBuffer().countOf(CommandKind::DrawPrimitives), 3u);
    }
}

TEST_F(MetalPassBaseTest, RenderStateSettersLeaveThePipelineStates) {
    auto p = pass("states", "pass.metal");
    p->addLayerInfo({"roads", 0});
    install(p);
    view.add("roads", renderable(texture()));
    // These values would show if the draw took them: masks that are all false write no colour, and
    // a stencil compare of Never rejects the fragments.
    p->setCulling(CullFaceType::CullFront);
    p->setDepthTest({CompareMode::Less, true});
    p->setColorMasks({false, false, false, false});
    p->setBlendState({BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero, BlendFactor::One, BlendMode::Add,
                      BlendMode::Add});
    p->setStencilState(::varmo::graphics::device::StencilState{true, 0xFFu, CompareMode::Never, 3, 0xFFu,
                                                                StencilOperation::Replace, StencilOperation::Replace,
                                                                StencilOperation::Replace});
    EXPECT_EQ(p->getReadRenderTarget(::varmo::graphics::texture::TextureLayer::Screen), nullptr);
    frame([&] { technique->render(true); });
    auto const draws = recordsOf(frameBuffer(), CommandKind::DrawPrimitives);
    ASSERT_EQ(draws.size(), 1u);
    // Metal keeps these states apart: blending and colour masks belong to the pipeline state,
    // depth and stencil to an object of their own, and culling is set on the encoder. Each
    // therefore needs its own comparison.
    EXPECT_EQ(draws[0].draw.pipeline, p->getPipeline()->getRenderPipelineState().get());
    EXPECT_EQ(draws[0].draw.depthStencil, p->getPipeline()->getDepthStencilState().get());
    EXPECT_EQ(frameBuffer().renderStateOf(draws[0]).cullMode, p->getPipeline()->getCullMode());
}

// --- Faults ------------------------------------------------------------------

TEST_F(MetalPassBaseTest, AValueLongerThanWhatIsLeftOfItsBlockIsCutAtTheBlock) {
    LogCapture log;
    auto p = pass("overrun", "overrun.metal");
    p->setPipeline(pipeline("overrun.metal"));
    auto const& tail = p->getVertexUniformBuffers().at(1);
    ASSERT_EQ(tail->getBlockSize(), 32u);
    p->prepareExecute();
    // No frame runs here to size the buffer, so room for two blocks of 32 bytes, 64 in total, is
    // made by hand before binding.
    tail->resize(2);
    auto first = renderable();
    auto second = renderable();
    second->getMaterial()->setParameter(::varmo::graphics::material::MaterialType::DiffuseColor, {7, 7, 7, 7});
    // Block 1 first: block 0's 64-byte matrix must not spill into it.
    p->_bindParameters(second, 1);
    // The matrix starts at byte 16 of its block, with 16 bytes left. Uncut, its 64 bytes would run
    // up to byte 80 and cover block 1's colour at bytes 32 to 47.
    p->_bindParameters(first, 0);
    EXPECT_EQ(floatsAt(tail->getBuffer(), 32, 4), (std::vector<float>{7, 7, 7, 7}));
    // The last block's matrix is cut at the buffer's end, not dropped.
    EXPECT_EQ(floatsAt(tail->getBuffer(), 48, 4), (std::vector<float>{1, 0, 0, 0}));
    // Both binds cut a matrix, but the message is logged once.
    EXPECT_EQ(log.count("overrun pass: a uniform value runs past its block and is cut"), 1u);
}

TEST_F(MetalPassBaseTest, ARenderableWithoutMaterialBindsNoTextures) {
    LogCapture log;
    auto p = pass("bare", "pass.metal");
    p->addLayerInfo({"roads", 0});
    install(p);
    auto r = renderable(texture());
    r->setMaterial(nullptr);
    view.add("roads", r);
    // Validation errors are taken twice, inside the callback and after the frame has ended, so
    // that those raised while the frame closes are removed as well.
    frame([&] {
        technique->render(true);
        EXPECT_EQ(frameBuffer().countOf(CommandKind::SetFragmentTexture), 0u);
        // Its draw reads an unbound texture; that validation error is the
        // shader's, not this test's.
        (void)platform::metal::takeOutstandingValidationErrors();
    });
    (void)platform::metal::takeOutstandingValidationErrors();
    EXPECT_EQ(log.count("bare pass: a renderable without material binds no textures"), 1u);
}

}  // namespace
}  // namespace varmo::test::metal
