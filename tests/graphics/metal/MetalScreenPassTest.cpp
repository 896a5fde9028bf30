/*
 * Records frames through a layer-driven screen pass and a full-quad pass, then checks the Metal
 * commands left in the render command buffer. Each test builds a pass into `technique`, puts
 * renderables into the view's layer collectors, runs `technique->render` inside `frame`, and reads
 * back draws, buffer bindings and offset changes. Layer order decides draw order, and a
 * renderable's position in that order decides its block in the per-draw uniform buffers. The quad
 * tests also cover vertex rows, the sampled screen texture and what release leaves behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "graphics/metal/MetalEffectTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/metal/MetalScreenPasses.h"

namespace varmo::test::metal {
namespace {

using ::varmo::graphics::effect::MetalScreenPass;
using ::varmo::graphics::effect::MetalScreenQuadPass;
using ::varmo::graphics::effect::ScreenLayout;
using Mesh = ::varmo::graphics::renderable::RenderableCustomMesh;

// The read-back helpers look up the manager's render command buffer at each call, so they describe
// the frame recorded last. Copy out anything that must outlive the next `frame`.
class MetalScreenPassTest : public MetalEffectTest {
protected:
    MTLCommandBuffer const& frameBuffer() { return *manager().getRenderCommandBuffer(); }

    std::vector<CommandRecord> indexedDraws() { return recordsOf(frameBuffer(), CommandKind::DrawIndexedPrimitives); }

    // Layers get z values 0, 1, 2 in the order given, and the draw order the tests expect follows
    // that list. Every name ends up with a collector, so a layer that never gets a renderable is
    // an empty layer and not an absent one.
    std::shared_ptr<MetalScreenPass> screenPass(std::string const& asset, std::vector<std::string> const& layers) {
        auto p = std::make_shared<MetalScreenPass>("scene", &view, 0u);
        p->setPipeline(pipeline(asset));
        std::int32_t z = 0;
        for (auto const& layer : layers) {
            p->addLayerInfo({layer, z++});
            // A collector already registered under this name is kept, so renderables added earlier
            // are not lost.
            if (!view.collectors.count(layer)) {
                view.collectors[layer] = std::make_shared<LayerCollector>();
            }
        }
        technique->addPass(p, 0);
        return p;
    }

    // The mesh is returned so that a test can recognise its draw later by the index buffer. The
    // layer must have been named to `screenPass` before, since that is where the fixture makes
    // collectors.
    std::shared_ptr<Mesh> addRenderable(std::string const& layer) {
        auto r = renderable(nullptr);
        view.add(layer, r);
        return r;
    }

    static MTLBuffer const* indexBufferOf(std::shared_ptr<Mesh> const& mesh) {
        auto const* indices = dynamic_cast<buffer::IMTLIndexBuffer const*>(mesh->getIndexBuffer().get());
        return indices != nullptr ? indices->getMtlBuffer().get() : nullptr;
    }

    // The offset bound at `index` of the vertex or fragment buffer table when the draw ran.
    std::uint64_t boundOffset(CommandRecord const& draw, BindingSlot slot, std::uint8_t index) {
        for (auto const& b : frameBuffer().bindingsOf(draw)) {
            if (b.slot == slot && b.index == index) {
                return b.offset;
            }
        }
        // The failure is non-fatal, so a value must still be returned. All bits set equals none of
        // the offsets the tests expect, so the caller's comparison fails too.
        ADD_FAILURE() << "nothing bound at " << int(index);
        return ~std::uint64_t(0);
    }

    // Counts over the whole command buffer and not per draw, which lets a test tell one set
    // followed by offset moves from a set repeated for each draw.
    std::size_t countAt(CommandKind kind, std::uint32_t index) {
        std::size_t n = 0;
        for (auto const& r : recordsOf(frameBuffer(), kind)) {
            n += r.object.index == index ? 1 : 0;
        }
        return n;
    }

    // A quad pass on a pipeline drawing triangle strips, as configured
    // screen-quad effects may be.
    std::shared_ptr<MetalScreenQuadPass> quadPass(ScreenLayout layout, std::uint32_t renderPass = 0) {
        auto p = std::make_shared<MetalScreenQuadPass>("quad", &view, layout, renderPass);
        ::varmo::graphics::effect::RasterizeOptions rasterize;
        // Deliberately not what the quad's indices need: six indices in two triangles are a list.
        // The draw is later expected to use plain triangles whatever the pipeline was configured
        // with.
        rasterize.primitiveType = MTLPrimitiveTypeTriangleStrip;
        p->setPipeline(pipeline("screen_quad.metal", rasterize));
        technique->addPass(p, renderPass);
        return p;
    }

    // The first colour texture of this target is what the quad pass is expected to sample. Add it
    // before the first frame, because the pass looks for its screen texture only once.
    std::shared_ptr<MetalRenderTarget> addOffscreenTarget() {
        MetalRenderTargetCreateInfo info;
        info.size = {800u, 600u};
        return manager().createTextureRenderTarget(&view, info, true);
    }
};

// --- Screen pass ---------------------------------------------------------------

TEST_F(MetalScreenPassTest, LayersOfTwoNoneAndThreeGiveFiveDrawsWithMovingOffsets) {
    addRenderPass();
    // Layer b stays empty and must contribute neither a draw nor a block, so the first mesh of c
    // directly follows the second of a.
    auto p = screenPass("pass.metal", {"a", "b", "c"});
    // Braced initialisers run left to right, so the meshes are both added and listed in the
    // expected draw order.
    std::vector<std::shared_ptr<Mesh>> expected{addRenderable("a"), addRenderable("a"), addRenderable("c"),
                                                addRenderable("c"), addRenderable("c")};
    frame([&] { technique->render(true); });

    auto const draws = indexedDraws();
    ASSERT_EQ(draws.size(), 5u);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].draw.indexBuffer, indexBufferOf(expected[i]));
        EXPECT_EQ(draws[i].draw.indexType, MTLIndexTypeUInt16);
        EXPECT_EQ(draws[i].draw.count, 3u);
        EXPECT_EQ(draws[i].draw.primitiveType, MTLPrimitiveTypeTriangle);
    }
    std::uint32_t perDrawBuffers = 0;
    // Growable buffers hold one block per renderable, so five draws need at least five blocks in
    // each. Storage may be larger, hence the lower bound.
    for (auto const* buffers : {&p->getVertexUniformBuffers(), &p->getFragmentUniformBuffers()}) {
        for (auto const& [index, buffer] : *buffers) {
            if (buffer->getType() == buffer::UniformBlockType::Growable) {
                ++perDrawBuffers;
                EXPECT_GE(buffer->getNumBlocks(), 5u) << index;
            }
        }
    }
    // These match the three bindings whose offsets move below: vertex 1, fragment 1 and fragment
    // 3.
    EXPECT_EQ(perDrawBuffers, 3u);
    // Vertex block 1 is 96 bytes, fragment block 1 64 and the tint 16.
    EXPECT_EQ(boundOffset(draws[4], BindingSlot::VertexBuffer, 1), 4u * 96u);
    // The last draw has index 4, so its offsets are 4 * 96 = 384, 4 * 64 = 256 and 4 * 16 = 64
    // bytes.
    EXPECT_EQ(boundOffset(draws[4], BindingSlot::FragmentBuffer, 1), 4u * 64u);
    EXPECT_EQ(boundOffset(draws[4], BindingSlot::FragmentBuffer, 3), 4u * 16u);
    // Vertex block 2 is shared by all five draws, so it stays at its start and gets no offset
    // commands.
    EXPECT_EQ(boundOffset(draws[4], BindingSlot::VertexBuffer, 2), 0u);
    // Buffers are set on draw 0; later draws only move the per-draw offsets.
    EXPECT_EQ(countAt(CommandKind::SetVertexBuffer, 1), 1u);
    EXPECT_EQ(countAt(CommandKind::SetVertexBuffer, 2), 1u);
    // Five draws make one set and four moves. A fifth move would mean that draw 0 also repeated
    // its offset.
    EXPECT_EQ(countAt(CommandKind::SetVertexBufferOffset, 1), 4u);
    EXPECT_EQ(countAt(CommandKind::SetVertexBufferOffset, 2), 0u);
    EXPECT_EQ(countAt(CommandKind::SetFragmentBufferOffset, 3), 4u);
    EXPECT_EQ(p->getRenderableCount(), 5);
}

// Guards against shrinking: uniform storage grown for five renderables must survive frames that
// draw only one, or a changing scene would reallocate its buffers over and over.
TEST_F(MetalScreenPassTest, AFrameWithFewerRenderablesKeepsTheLargerStorage) {
    addRenderPass();
    auto p = screenPass("pass.metal", {"a"});
    for (int i = 0; i < 5; ++i) {
        addRenderable("a");
    }
    // Running one frame per swapchain image gives every slot the chance to reach its full size
    // before the snapshot is taken.
    auto const count = manager().getSwapChainImageCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        frame([&] { technique->render(true); });
    }
    auto const& perDraw = p->getVertexUniformBuffers().at(1);
    // Taken by value, so it still lists the old buffers if the pass replaces its own.
    auto const before = perDraw->getSlotBuffers();
    view.collectors["a"]->renderables.resize(1);
    for (std::uint32_t i = 0; i < count; ++i) {
        frame([&] { technique->render(true); });
        EXPECT_EQ(indexedDraws().size(), 1u);
        EXPECT_GE(perDraw->getNumBlocks(), 5u);
    }
    // Equal buffer pointers in every slot show that nothing was reallocated, which the block count
    // alone would not prove.
    EXPECT_EQ(perDraw->getSlotBuffers(), before);
}

// With no per-draw blocks in the shader, nothing has to move between draws. Bindings persist in a
// Metal encoder, so the set made for draw 0 serves the other two.
TEST_F(MetalScreenPassTest, FixedBuffersAreSetOnceOnDrawZero) {
    addRenderPass();
    screenPass("const_only.metal", {"a"});
    for (int i = 0; i < 3; ++i) {
        addRenderable("a");
    }
    frame([&] { technique->render(true); });
    EXPECT_EQ(indexedDraws().size(), 3u);
    EXPECT_EQ(countAt(CommandKind::SetVertexBuffer, 1), 1u);
    EXPECT_EQ(countAt(CommandKind::SetFragmentBuffer, 1), 1u);
    EXPECT_EQ(frameBuffer().countOf(CommandKind::SetVertexBufferOffset), 0u);
    EXPECT_EQ(frameBuffer().countOf(CommandKind::SetFragmentBufferOffset), 0u);
}

// A block belongs to a renderable's place in the layer and not to its draw. The layer holds four
// meshes and the middle two are skipped, so the last one still reads block 3, at 3 * 96 = 288
// bytes. Were blocks numbered by draw, it would read block 1 and get another mesh's uniforms.
TEST_F(MetalScreenPassTest, RenderablesItCannotIndexAreSkippedButKeepTheirBlocks) {
    LogCapture log;
    addRenderPass();
    screenPass("pass.metal", {"a"});
    auto first = addRenderable("a");
    // Only lends its vertex buffer to the two odd meshes. It is not added to the view, so it takes
    // no block.
    auto bytes = renderable(nullptr);
    // Metal has 16-bit and 32-bit index types only, so 8-bit indices cannot be passed to an
    // indexed draw.
    auto narrow = std::make_shared<Mesh>(
        std::make_shared<Mesh::Matrix4d>(Mesh::Matrix4d::Identity()), bytes->getVertexBuffer(buffer::VertexSemantic{0}),
        engine->device->createIndexBuffer(DataType::UInt8, BufferUsageType::StaticDraw, 3, true));
    view.add("a", narrow);
    // Its index buffer comes from the test fakes and offers no Metal buffer to draw from.
    auto foreign = std::make_shared<Mesh>(std::make_shared<Mesh::Matrix4d>(Mesh::Matrix4d::Identity()),
                                          bytes->getVertexBuffer(buffer::VertexSemantic{0}),
                                          std::make_shared<varmo::test::graphics::FakeIndexBuffer>(3u));
    view.add("a", foreign);
    auto last = addRenderable("a");
    for (int i = 0; i < 2; ++i) {
        frame([&] { technique->render(true); });
        auto const draws = indexedDraws();
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].draw.indexBuffer, indexBufferOf(first));
        EXPECT_EQ(draws[1].draw.indexBuffer, indexBufferOf(last));
        EXPECT_EQ(boundOffset(draws[1], BindingSlot::VertexBuffer, 1), 3u * 96u);
    }
    // Two frames were drawn, so a count of one shows that each message is logged once and not once
    // per frame.
    EXPECT_EQ(log.count("scene pass: a renderable with 8-bit indices is not drawn"), 1u);
    EXPECT_EQ(log.count("scene pass: a renderable without a Metal index buffer is not drawn"), 1u);
}

// Setting the buffers must not depend on the first renderable being drawn. If the set were skipped
// along with that mesh, the next draw would only move offsets of buffers that were never bound.
TEST_F(MetalScreenPassTest, ASkippedFirstRenderableStillLeavesTheBuffersSet) {
    LogCapture log;
    addRenderPass();
    screenPass("pass.metal", {"a"});
    auto bytes = renderable(nullptr);
    view.add("a", std::make_shared<Mesh>(
                      std::make_shared<Mesh::Matrix4d>(Mesh::Matrix4d::Identity()),
                      bytes->getVertexBuffer(buffer::VertexSemantic{0}),
                      engine->device->createIndexBuffer(DataType::UInt8, BufferUsageType::StaticDraw, 3, true)));
    addRenderable("a");
    frame([&] { technique->render(true); });
    auto const draws = indexedDraws();
    ASSERT_EQ(draws.size(), 1u);
    // The drawn mesh is second in its layer, so it reads block 1, which starts at 96 bytes.
    EXPECT_EQ(boundOffset(draws[0], BindingSlot::VertexBuffer, 1), 96u);
    EXPECT_EQ(countAt(CommandKind::SetVertexBuffer, 1), 1u);
}

// --- Screen quad pass -----------------------------------------------------------

TEST_F(MetalScreenPassTest, QuadRowsOfEveryLayout) {
    using Row = std::array<float, 20>;
    // A row is four vertices of five floats, x, y, z, u and v, in the order bottom left, bottom
    // right, top right, top left.
    struct Case {
        ScreenLayout layout;
        Row row;
    };
    // Each layout covers its part of clip space, with u = (x + 1) / 2. FullScreen alone runs v
    // downwards, (1 - y) / 2, so its bottom edge has v = 1. The others use v = (y + 1) / 2: the
    // lower left corner of TopRight is at (0, 0) and samples (0.5, 0.5).
    Case const cases[] = {
        {ScreenLayout::FullScreen, {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0}},
        {ScreenLayout::Left, {-1, -1, 0, 0, 0, 0, -1, 0, 0.5f, 0, 0, 1, 0, 0.5f, 1, -1, 1, 0, 0, 1}},
        {ScreenLayout::Right, {0, -1, 0, 0.5f, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0.5f, 1}},
        {ScreenLayout::Top, {-1, 0, 0, 0, 0.5f, 1, 0, 0, 1, 0.5f, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1}},
        {ScreenLayout::Bottom, {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 0, 0, 1, 0.5f, -1, 0, 0, 0, 0.5f}},
        {ScreenLayout::TopLeft, {-1, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0.5f, 0, 1, 0, 0.5f, 1, -1, 1, 0, 0, 1}},
        {ScreenLayout::TopRight, {0, 0, 0, 0.5f, 0.5f, 1, 0, 0, 1, 0.5f, 1, 1, 0, 1, 1, 0, 1, 0, 0.5f, 1}},
        {ScreenLayout::BottomLeft, {-1, -1, 0, 0, 0, 0, -1, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0.5f, -1, 0, 0, 0, 0.5f}},
        {ScreenLayout::BottomRight, {0, -1, 0, 0.5f, 0, 1, -1, 0, 1, 0, 1, 0, 0, 1, 0.5f, 0, 0, 0, 0.5f, 0.5f}},
    };
    for (auto const& c : cases) {
        // Exact float comparison works here because 0, 0.5 and 1 are all represented exactly.
        EXPECT_EQ(MetalScreenQuadPass::_makeScreenQuad(c.layout), c.row) << static_cast<int>(c.layout);
    }

    // What the pass uploads: the row of its layout and two triangles.
    for (auto layout : {ScreenLayout::TopLeft, ScreenLayout::FullScreen}) {
        // No frame is run: the quad and its buffers must already exist after construction.
        MetalScreenQuadPass p("quad", &view, layout, 0);
        auto const& quad = p.getQuad();
        ASSERT_TRUE(quad);
        auto const* vertices =
            dynamic_cast<buffer::IMTLVertexBuffer const*>(quad->getVertexBuffer(buffer::VertexSemantic{0}).get());
        ASSERT_NE(vertices, nullptr);
        Row uploaded{};
        std::memcpy(uploaded.data(), vertices->getMtlBuffer()->contents(), sizeof(uploaded));
        EXPECT_EQ(uploaded, MetalScreenQuadPass::_makeScreenQuad(layout));
        auto const* indices = dynamic_cast<buffer::IMTLIndexBuffer const*>(quad->getIndexBuffer().get());
        ASSERT_NE(indices, nullptr);
        std::array<std::uint16_t, 6> order{};
        std::memcpy(order.data(), indices->getMtlBuffer()->contents(), sizeof(order));
        // Both triangles share the diagonal from bottom left to top right and wind the same way,
        // given the vertex order of the row.
        EXPECT_EQ(order, (std::array<std::uint16_t, 6>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(quad->getIndexLength(), 6u);
    }
}

// Covers the whole quad path: the screen texture is looked up at the first frame, put on the
// quad's material, bound for the fragment stage and then kept for later frames.
TEST_F(MetalScreenPassTest, TheQuadSamplesTargetOneTakenOnceAndDrawsTriangles) {
    addRenderPass();
    auto offscreen = addOffscreenTarget();
    auto p = quadPass(ScreenLayout::FullScreen);
    EXPECT_EQ(p->getRenderableCount(), 1);
    EXPECT_FALSE(p->isScreenTextureSet());

    frame([&] { technique->render(true); });
    auto const draws = indexedDraws();
    ASSERT_EQ(draws.size(), 1u);
    // The pipeline asked for strips. As a strip, the six indices would give four triangles and not
    // the intended two.
    EXPECT_EQ(draws[0].draw.primitiveType, MTLPrimitiveTypeTriangle);
    EXPECT_EQ(draws[0].draw.count, 6u);
    EXPECT_EQ(draws[0].draw.indexType, MTLIndexTypeUInt16);
    auto const screen = p->getQuad()->getMaterial()->getTexture(texture::TextureLayer::Screen);
    auto const* metalScreen = dynamic_cast<MetalTexture2D const*>(screen.get());
    ASSERT_NE(metalScreen, nullptr);
    EXPECT_EQ(metalScreen->texture, offscreen->getMTLColorTexture(0));
    bool sampled = false;
    for (auto const& b : frameBuffer().bindingsOf(draws[0])) {
        // Any fragment texture index will do, since the check is only that the draw had the
        // offscreen colour bound.
        sampled = sampled || (b.slot == BindingSlot::FragmentTexture && b.object == metalScreen->texture.get());
    }
    EXPECT_TRUE(sampled);

    // A remade target 1 is not asked for again.
    manager().recreateAdditionalRenderTargets(&view, {0, 0, 400, 300});
    frame([&] { technique->render(true); });
    // `screen` was read before the target was remade, so equality means the pass kept the texture
    // it took first.
    EXPECT_EQ(p->getQuad()->getMaterial()->getTexture(texture::TextureLayer::Screen), screen);
    EXPECT_EQ(indexedDraws().size(), 1u);
}

// A missing target does not stop the quad: it draws in both frames with the device's default
// texture. One log line for two frames shows that the failed lookup is not repeated or at least
// not reported again.
TEST_F(MetalScreenPassTest, AViewWithoutTargetOneSamplesTheDefaultTexture) {
    LogCapture log;
    addRenderPass();
    auto p = quadPass(ScreenLayout::TopLeft);
    for (int i = 0; i < 2; ++i) {
        frame([&] { technique->render(true); });
        ASSERT_EQ(indexedDraws().size(), 1u);
    }
    EXPECT_EQ(p->getQuad()->getMaterial()->getTexture(texture::TextureLayer::Screen),
              engine->device->getDefaultTexture());
    EXPECT_EQ(log.count("quad pass: the view has no render target 1 to sample"), 1u);
}

TEST_F(MetalScreenPassTest, ReleaseResetsTheQuadsMaterialAndDropsTheQuad) {
    addRenderPass();
    addOffscreenTarget();
    auto p = quadPass(ScreenLayout::FullScreen);
    frame([&] { technique->render(true); });
    // Held by value on purpose. The pass drops its own pointer in `release`, and this copy keeps
    // the mesh alive so that its material can still be inspected.
    auto const quad = p->getQuad();
    ASSERT_FALSE(quad->getMaterial()->getTextures().empty());
    p->release();
    EXPECT_TRUE(quad->getMaterial()->getTextures().empty());
    EXPECT_FALSE(p->getQuad());
}

}  // namespace
}  // namespace varmo::test::metal
