/*
 * Checks the log that a command buffer keeps while it is being encoded: the kind of each call, the
 * encoder it belongs to and, for draws, the bindings and render state in force at that moment.
 * Both tests encode first, read the log from the uncommitted buffer and call run only at the end,
 * so the log is shown to be filled by encoding and not by execution. Draw records refer to their
 * bindings and state, which are looked up through the same command buffer with bindingsOf and
 * renderStateOf.
 */
#include <gtest/gtest.h>

#include "platform/metal/MetalTestSupport.h"

namespace varmo::test::metal {
namespace {

class MetalCommandLogTest : public MetalTest {};

// Keeps the log's order and repeats, so a whole sequence can be compared with one vector; an empty
// log gives an empty vector.
std::vector<CommandKind> kinds(MTLCommandBuffer const& cb) {
    std::vector<CommandKind> out;
    for (auto const& r : cb.commandLog()) {
        out.push_back(r.kind);
    }
    return out;
}

// Per-draw uniform blocks are chosen by moving a buffer's offset between
// draws: each draw must carry the offset and objects it was encoded with,
// and draws between two state changes share one render state.
TEST_F(MetalCommandLogTest, DrawsCarryTheBindingsTheyWereEncodedWith) {
    auto target = texture(MTLPixelFormatBGRA8Unorm, 16, 16);
    auto pipeline = std::make_shared<MTLRenderPipelineState>();
    auto vertices = device->newBufferWithLength(256, 0);
    auto uniforms = device->newBufferWithLength(256, 0);
    auto indices = device->newBufferWithLength(64, 0);
    auto image = texture(MTLPixelFormatRGBA8Unorm, 4, 4, MTLTextureUsageShaderRead);
    auto sampler = device->newSamplerStateWithDescriptor(MTLSamplerDescriptor());

    auto cb = renderQueue->commandBuffer();
    MTLRenderPassDescriptor d;
    d.colorAttachments()[0].setTexture(target);
    auto e = cb->renderCommandEncoderWithDescriptor(d);
    e->setRenderPipelineState(pipeline);
    e->setViewport({0, 0, 16, 16, 0, 1});
    e->setVertexBuffer(vertices, 0, 0);
    e->setVertexBuffer(uniforms, 0, 1);
    e->setFragmentTexture(image, 2);
    e->setFragmentSamplerState(sampler, 2);
    for (int draw = 0; draw < 3; ++draw) {
        // The first draw uses the offset 0 given to setVertexBuffer, so only draws 1 and 2 move
        // it, to 64 and 128. That is why two SetVertexBufferOffset commands are counted below.
        if (draw > 0) {
            e->setVertexBufferOffset(64 * draw, 1);
        }
        // Six 16-bit indices take 12 bytes, so the three draws start at index offsets 0, 12 and
        // 24.
        e->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indices, 12 * draw);
    }
    // This is the only state change between draws, so the fourth draw alone must get a different
    // render state.
    e->setViewport({0, 0, 8, 8, 0, 1});
    e->drawPrimitives(MTLPrimitiveTypeTriangleStrip, 0, 4);
    e->endEncoding();

    // These point into the command buffer's log instead of copying records, so the log must stay
    // unchanged while they are in use.
    std::vector<CommandRecord const*> draws;
    for (auto const& r : cb->commandLog()) {
        if (r.kind == CommandKind::DrawIndexedPrimitives || r.kind == CommandKind::DrawPrimitives) {
            draws.push_back(&r);
        }
    }
    ASSERT_EQ(draws.size(), 4u);
    for (int draw = 0; draw < 3; ++draw) {
        SCOPED_TRACE(draw);
        CommandRecord const& r = *draws[draw];
        EXPECT_EQ(r.encoder, 1u);
        EXPECT_EQ(r.draw.pipeline, pipeline.get());
        EXPECT_EQ(r.draw.indexBuffer, indices.get());
        EXPECT_EQ(r.draw.indexBufferOffset, 12u * draw);
        EXPECT_EQ(r.draw.count, 6u);
        auto bindings = cb->bindingsOf(r);
        // Positions in this list are not binding indices: the sampler is at position 3 but was
        // bound at index 2.
        ASSERT_EQ(bindings.size(), 4u);
        EXPECT_EQ(bindings[0].slot, BindingSlot::VertexBuffer);
        EXPECT_EQ(bindings[0].object, vertices.get());
        EXPECT_EQ(bindings[1].index, 1u);
        EXPECT_EQ(bindings[1].object, uniforms.get());
        EXPECT_EQ(bindings[1].offset, 64u * draw);
        EXPECT_EQ(bindings[2].slot, BindingSlot::FragmentTexture);
        EXPECT_EQ(bindings[2].object, image.get());
        EXPECT_EQ(bindings[3].slot, BindingSlot::FragmentSampler);
        EXPECT_EQ(bindings[3].object, sampler.get());
    }
    // Moving a buffer offset changes a draw's bindings but not its render state, so the first and
    // third draws still share one.
    EXPECT_EQ(draws[0]->draw.state, draws[2]->draw.state);
    EXPECT_NE(draws[2]->draw.state, draws[3]->draw.state);
    EXPECT_EQ(cb->renderStateOf(*draws[0]).viewport.width, 16.0);
    EXPECT_EQ(cb->renderStateOf(*draws[3]).viewport.width, 8.0);
    EXPECT_EQ(draws[3]->draw.count, 4u);

    EXPECT_EQ(cb->countOf(CommandKind::SetVertexBufferOffset), 2u);
    EXPECT_EQ(kinds(*cb).front(), CommandKind::BeginRenderPass);
    EXPECT_EQ(kinds(*cb).back(), CommandKind::EndEncoding);
    EXPECT_EQ(cb->renderPassOf(cb->commandLog().front()).colorAttachments()[0].texture(), target);
    run(cb);
}

// Buffer-level calls and encoders interleave in call order; each encoder
// gets its own number.
TEST_F(MetalCommandLogTest, LogKeepsCallOrderAcrossEncoders) {
    auto event = device->newEvent();
    auto target = texture(MTLPixelFormatR8Unorm, 2, 2);
    auto cb = renderQueue->commandBuffer();
    // Nothing signals the event before this wait, so waiting for 0 must be met at once for the run
    // below to finish.
    cb->encodeWaitForEvent(event, 0);
    auto b = cb->blitCommandEncoder();
    b->optimizeContentsForGPUAccess(target);
    b->endEncoding();
    MTLRenderPassDescriptor d;
    d.colorAttachments()[0].setTexture(target);
    cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
    cb->encodeSignalEvent(event, 3);
    EXPECT_EQ(kinds(*cb), (std::vector<CommandKind>{CommandKind::WaitForEvent, CommandKind::BeginBlitPass,
                                                    CommandKind::OptimizeContentsForGPUAccess,
                                                    CommandKind::EndEncoding, CommandKind::BeginRenderPass,
                                                    CommandKind::EndEncoding, CommandKind::SignalEvent}));
    std::vector<std::uint32_t> encoders;
    for (auto const& r : cb->commandLog()) {
        encoders.push_back(r.encoder);
    }
    // Calls made on the buffer itself carry 0. The blit encoder's begin, optimize and end carry 1,
    // and the render encoder's begin and end carry 2.
    EXPECT_EQ(encoders, (std::vector<std::uint32_t>{0, 1, 1, 1, 2, 2, 0}));
    EXPECT_NE(describe(cb->commandLog().back()).find("SignalEvent #0"), std::string::npos);
    run(cb);
    EXPECT_EQ(event->signaledValue(), 3u);
}

}  // namespace
}  // namespace varmo::test::metal
