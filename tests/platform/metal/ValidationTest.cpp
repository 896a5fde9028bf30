/*
 * Makes Metal calls that break one validation rule at a time and checks the code reported, then
 * encodes a frame at the edges of the limits that must report nothing. The fixture supplies shared
 * textures, a layer and encoding helpers; a table of named lambdas acts on it, and a loop drains
 * the timeline and takes the errors after each row, so that none reach the next. The last tests
 * start this same executable as a child process, filtered to one of two disabled probes, to show
 * that an error left behind fails a test and a taken one does not.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/metal/MetalTestSupport.h"
#include "platform/metal/ValidationListener.h"
#include "support/ChildProcess.h"

namespace varmo::test::metal {
namespace {

// Public: the rule table's cases reach the fixture through a reference.
class MetalValidationTest : public MetalTest {
public:
    // The base set-up runs first; the lines after it already use the `device` and `texture` of the
    // base class.
    void SetUp() override {
        MetalTest::SetUp();
        // The viewport, scissor, attachment-size and blit rows count against this 64 x 64 size, so
        // changing it moves their limits.
        target = texture(MTLPixelFormatBGRA8Unorm, 64, 64);
        depth = texture(MTLPixelFormatDepth32Float_Stencil8, 64, 64);
        pipeline = std::make_shared<MTLRenderPipelineState>();
        layer = std::make_shared<CAMetalLayer>();
        layer->setDevice(device);
        // The clean frame's depth texture, viewport and scissor are 8 x 8 to match this size.
        layer->setDrawableSize({8, 8});
    }

    // Only the colour texture varies between callers. Depth and stencil are the fixture's 64 x 64
    // texture, so a colour texture of another size is by itself enough to cause a size mismatch.
    MTLRenderPassDescriptor pass(std::shared_ptr<MTLTexture> color) {
        MTLRenderPassDescriptor d;
        d.colorAttachments()[0].setTexture(std::move(color));
        d.colorAttachments()[0].setLoadAction(MTLLoadActionClear);
        d.depthAttachment().setTexture(depth);
        d.depthAttachment().setLoadAction(MTLLoadActionClear);
        // The format holds depth and stencil together, so one texture serves both attachments.
        d.stencilAttachment().setTexture(depth);
        d.stencilAttachment().setLoadAction(MTLLoadActionClear);
        return d;
    }

    // A render encoder on the 64 x 64 target with a pipeline set.
    std::shared_ptr<MTLRenderCommandEncoder> renderEncoder(std::shared_ptr<MTLCommandBuffer> const& cb) {
        auto e = cb->renderCommandEncoderWithDescriptor(pass(target));
        // A draw with no pipeline state raises NoPipelineState, which would spoil the index rows:
        // they expect a single error of another kind.
        e->setRenderPipelineState(pipeline);
        return e;
    }

    // Encodes one copy and never commits it, so the rows using this rely on the error being raised
    // at encoding time. The buffer is not enqueued either, which is why dropping it here adds no
    // ReleasedUncommitted.
    void blit(std::shared_ptr<MTLBuffer> const& src, std::uint64_t offset, std::uint64_t pitch, MTLSize size,
              std::shared_ptr<MTLTexture> const& dst, MTLOrigin origin, std::uint64_t level = 0) {
        auto cb = blitQueue->commandBuffer();
        auto e = cb->blitCommandEncoder();
        e->copyFromBuffer(src, offset, pitch, pitch * size.height, size, dst, 0, level, origin);
        e->endEncoding();
    }

    std::shared_ptr<MTLTexture> target;
    std::shared_ptr<MTLTexture> depth;
    std::shared_ptr<MTLRenderPipelineState> pipeline;
    std::shared_ptr<CAMetalLayer> layer;
};

// One row of the rule table: `act` provokes the error, `expected` is the single code it must
// leave, and `name` identifies the row when a check fails.
struct Case {
    const char* name;
    ValidationCode expected;
    std::function<void(MetalValidationTest&)> act;
};

// Each case breaks one rule once; everything else it does is valid, so the
// rule's own error must be the only one.
TEST_F(MetalValidationTest, EachRuleRaisesExactlyItsError) {
    // Gives a row a fresh command buffer, so no row inherits another's encoder or commit state.
    // The rows capture this lambda by reference, which holds because the table is used and
    // destroyed inside this test body.
    auto q = [](MetalValidationTest& t) { return t.renderQueue->commandBuffer(); };
    std::vector<Case> cases = {
        {"second encoder while one is open", ValidationCode::SecondEncoderOpen,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // `r` is still open here. The call reports the error but still returns an encoder,
             // and both must be ended, or their release would add EncoderNotEnded.
             auto b = cb->blitCommandEncoder();
             b->endEncoding();
             r->endEncoding();
         }},
        {"call on an ended encoder", ValidationCode::EncoderEnded,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             r->endEncoding();
             r->setCullMode(MTLCullModeBack);
         }},
        {"second endEncoding", ValidationCode::EncoderEnded,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto b = cb->blitCommandEncoder();
             b->endEncoding();
             b->endEncoding();
         }},
        {"encoder released without endEncoding", ValidationCode::EncoderNotEnded,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             // The returned encoder is a temporary that nothing here keeps, so it is released,
             // still open, at the end of this statement.
             t.renderEncoder(cb);
         }},
        {"commit with an encoder open", ValidationCode::EncoderOpenAtCommit,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             // Held in a variable so that the encoder is still alive and open at the commit. Its
             // release afterwards must not add a second error.
             auto b = cb->blitCommandEncoder();
             run(cb);
         }},
        {"call on a committed buffer", ValidationCode::CommandBufferCommitted,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             run(cb);
             cb->addCompletedHandler([](MTLCommandBuffer&) {});
         }},
        {"encoder from a committed buffer", ValidationCode::CommandBufferCommitted,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             run(cb);
             // Here the refused call gives null, unlike the second-encoder row, which gets an
             // encoder it can end.
             EXPECT_EQ(cb->blitCommandEncoder(), nullptr);
         }},
        {"second commit", ValidationCode::SecondCommit,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             run(cb);
             cb->commit();
         }},
        {"second present in one buffer", ValidationCode::SecondPresent,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             // Two different drawables, so only the limit of one present per buffer is broken. The
             // next row does the reverse: one drawable, with a single present in each of two
             // buffers.
             cb->presentDrawable(t.layer->nextDrawable());
             cb->presentDrawable(t.layer->nextDrawable());
             run(cb);
         }},
        {"one drawable presented twice", ValidationCode::SecondPresent,
         [&](MetalValidationTest& t) {
             auto drawable = t.layer->nextDrawable();
             auto first = q(t);
             first->presentDrawable(drawable);
             auto second = q(t);
             second->presentDrawable(drawable);
             run(first);
             run(second);
         }},
        {"present of a null drawable", ValidationCode::NullDrawable,
         [&](MetalValidationTest& t) { q(t)->presentDrawable(nullptr); }},
        {"event encoded with an encoder open", ValidationCode::EventWithOpenEncoder,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto b = cb->blitCommandEncoder();
             cb->encodeSignalEvent(t.device->newEvent(), 1);
             // Ended before the buffer runs, since committing with the encoder open would add
             // EncoderOpenAtCommit.
             b->endEncoding();
             run(cb);
         }},
        {"waitUntilCompleted before commit", ValidationCode::WaitOnUncommitted,
         [&](MetalValidationTest& t) { q(t)->waitUntilCompleted(); }},
        {"enqueued buffer released uncommitted", ValidationCode::ReleasedUncommitted,
         [&](MetalValidationTest& t) { q(t)->enqueue(); }},
        {"draw without a pipeline state", ValidationCode::NoPipelineState,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             // Made from the pass directly, because `renderEncoder` would set a pipeline state.
             auto r = cb->renderCommandEncoderWithDescriptor(t.pass(t.target));
             r->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
             r->endEncoding();
         }},
        {"vertex buffer index 31", ValidationCode::BindingIndexOutOfRange,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // Buffer indices run from 0 to 30, so 31 is the first one refused; the clean frame
             // binds index 30 without an error.
             r->setVertexBuffer(t.device->newBufferWithLength(16, 0), 0, 31);
             r->endEncoding();
         }},
        {"fragment buffer offset index 31", ValidationCode::BindingIndexOutOfRange,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // Nothing is bound at 31 either, yet the index check must be the one that reports,
             // and not OffsetWithoutBuffer.
             r->setFragmentBufferOffset(0, 31);
             r->endEncoding();
         }},
        {"fragment texture index 31", ValidationCode::BindingIndexOutOfRange,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             r->setFragmentTexture(t.texture(MTLPixelFormatR8Unorm, 4, 4), 31);
             r->endEncoding();
         }},
        {"vertex sampler index 16", ValidationCode::BindingIndexOutOfRange,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // Samplers have fewer slots than buffers and textures: 0 to 15 are accepted, so 16 is
             // the first refused.
             r->setVertexSamplerState(t.device->newSamplerStateWithDescriptor(MTLSamplerDescriptor()), 16);
             r->endEncoding();
         }},
        {"buffer offset at the buffer's end", ValidationCode::BufferOffsetOutOfRange,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // An offset equal to the length is already out of range: with 64 bytes the last valid
             // offset is 63.
             r->setFragmentBuffer(t.device->newBufferWithLength(64, 0), 64, 0);
             r->endEncoding();
         }},
        {"offset moved past the buffer's end", ValidationCode::BufferOffsetOutOfRange,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // Binding at offset 0 is valid, so the error comes from moving the offset to 64
             // afterwards, which has the same limit as binding.
             r->setVertexBuffer(t.device->newBufferWithLength(64, 0), 0, 3);
             r->setVertexBufferOffset(64, 3);
             r->endEncoding();
         }},
        {"setVertexBufferOffset with no buffer set", ValidationCode::OffsetWithoutBuffer,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // The buffer is at index 1 and the offset call names index 2, so a buffer bound at
             // another index must not satisfy the check.
             r->setVertexBuffer(t.device->newBufferWithLength(64, 0), 0, 1);
             r->setVertexBufferOffset(16, 2);
             r->endEncoding();
         }},
        {"index range one index past the buffer", ValidationCode::IndexRangePastBuffer,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // Six 16-bit indices from offset 2 end at 2 + 6 * 2 = 14, two bytes past the 12 in
             // the buffer.
             r->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16,
                                      t.device->newBufferWithLength(12, 0), 2);
             r->endEncoding();
         }},
        {"32-bit indices in a buffer sized for 16-bit", ValidationCode::IndexRangePastBuffer,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // Six 32-bit indices need 6 * 4 = 24 bytes. The 12 bytes here would just hold six
             // 16-bit ones, so the index type has to enter the calculation.
             r->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt32,
                                      t.device->newBufferWithLength(12, 0), 0);
             r->endEncoding();
         }},
        {"index offset not a multiple of the index size", ValidationCode::IndexRangePastBuffer,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // The range itself fits, 1 + 3 * 2 = 7 of 12 bytes. Only the odd offset is wrong, and
             // it is reported under the same code as an overrun.
             r->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 3, MTLIndexTypeUInt16,
                                      t.device->newBufferWithLength(12, 0), 1);
             r->endEncoding();
         }},
        {"viewport one pixel wider than the attachment", ValidationCode::ViewportOutsideAttachment,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             r->setViewport({0, 0, 65, 64, 0, 1});
             r->endEncoding();
         }},
        {"viewport starting left of the attachment", ValidationCode::ViewportOutsideAttachment,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // The right edge is at -1 + 10 = 9, well inside, so the negative origin alone must be
             // caught.
             r->setViewport({-1, 0, 10, 10, 0, 1});
             r->endEncoding();
         }},
        {"scissor running past the lower edge", ValidationCode::ScissorOutsideAttachment,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             // The lower edge is 60 + 5 = 65, one row below the 64-high attachment.
             r->setScissorRect({0, 60, 64, 5});
             r->endEncoding();
         }},
        {"attachment without render-target usage", ValidationCode::AttachmentWithoutRenderTargetUsage,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = cb->renderCommandEncoderWithDescriptor(
                 t.pass(t.texture(MTLPixelFormatBGRA8Unorm, 64, 64, MTLTextureUsageShaderRead)));
             // A refused pass still returns an encoder, and it has to be ended like any other or
             // EncoderNotEnded would follow. The same holds for the other attachment rows.
             r->endEncoding();
         }},
        {"colour attachment of a depth format", ValidationCode::AttachmentFormatMismatch,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             // The size matches the depth attachment, so that the format is the only thing wrong
             // with the pass.
             auto r = cb->renderCommandEncoderWithDescriptor(
                 t.pass(t.texture(MTLPixelFormatDepth32Float_Stencil8, 64, 64)));
             r->endEncoding();
         }},
        {"attachments of different sizes", ValidationCode::AttachmentSizeMismatch,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r =
                 cb->renderCommandEncoderWithDescriptor(t.pass(t.texture(MTLPixelFormatBGRA8Unorm, 32, 64)));
             r->endEncoding();
         }},
        {"render pass without attachments", ValidationCode::RenderPassWithoutAttachment,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = cb->renderCommandEncoderWithDescriptor(MTLRenderPassDescriptor());
             r->endEncoding();
         }},
        {"sampled texture without shader-read usage", ValidationCode::TextureWithoutShaderReadUsage,
         [&](MetalValidationTest& t) {
             auto cb = q(t);
             auto r = t.renderEncoder(cb);
             r->setFragmentTexture(t.texture(MTLPixelFormatBGRA8Unorm, 4, 4, MTLTextureUsageRenderTarget), 0);
             r->endEncoding();
         }},
        {"blit reading one byte past the buffer", ValidationCode::BlitOutsideBuffer,
         [&](MetalValidationTest& t) {
             // Two rows of 2 RGBA pixels, 12 bytes apart, from offset 5: the
             // last byte read is 5 + 12 + 8 = 25 > 24.
             t.blit(t.device->newBufferWithLength(24, 0), 5, 12, {2, 2, 1}, t.target, {0, 0, 0});
         }},
        {"blit whose row pitch is below a row", ValidationCode::BlitOutsideBuffer,
         [&](MetalValidationTest& t) {
             // A row of 2 pixels at 4 bytes each takes 8 bytes, one more than the pitch of 7. The
             // buffer is far larger than the copy, so its length cannot be the cause.
             t.blit(t.device->newBufferWithLength(256, 0), 0, 7, {2, 2, 1}, t.target, {0, 0, 0});
         }},
        {"blit one column past the texture", ValidationCode::BlitOutsideTexture,
         [&](MetalValidationTest& t) {
             // Columns 61 to 64 are written, and the last valid one is 63 + 0 in a 64-wide
             // texture, so the copy ends at 61 + 4 = 65.
             t.blit(t.device->newBufferWithLength(4096, 0), 0, 16, {4, 1, 1}, t.target, {61, 0, 0});
         }},
        {"blit into a missing mip level", ValidationCode::BlitOutsideTexture,
         [&](MetalValidationTest& t) {
             // A single pixel at the origin would fit; only level 1 is at fault, as the target has
             // just level 0.
             t.blit(t.device->newBufferWithLength(64, 0), 0, 4, {1, 1, 1}, t.target, {0, 0, 0}, 1);
         }},
        {"blit into a depth-stencil texture", ValidationCode::BlitFormatUnsupported,
         [&](MetalValidationTest& t) {
             t.blit(t.device->newBufferWithLength(64, 0), 0, 5, {1, 1, 1}, t.depth, {0, 0, 0});
         }},
        {"maximum drawable count 4", ValidationCode::DrawableCountOutOfRange,
         [&](MetalValidationTest& t) { t.layer->setMaximumDrawableCount(4); }},
        {"maximum drawable count 1", ValidationCode::DrawableCountOutOfRange,
         [&](MetalValidationTest& t) { t.layer->setMaximumDrawableCount(1); }},
        {"layer pixel format R8", ValidationCode::InvalidPixelFormat,
         [&](MetalValidationTest& t) { t.layer->setPixelFormat(MTLPixelFormatR8Unorm); }},
        {"texture of pixel format 0", ValidationCode::InvalidPixelFormat,
         [&](MetalValidationTest& t) { EXPECT_EQ(t.texture(MTLPixelFormatInvalid, 4, 4), nullptr); }},
        {"texture of an unmodelled pixel format", ValidationCode::InvalidPixelFormat,
         [&](MetalValidationTest& t) {
             EXPECT_EQ(t.texture(static_cast<MTLPixelFormat>(55), 4, 4), nullptr);
         }},
        {"texture side above the limit", ValidationCode::ResourceTooLarge,
         [&](MetalValidationTest& t) {
             // Creation over a limit returns null as well as reporting. The null is checked inside
             // the row, since the loop below looks only at the error codes.
             EXPECT_EQ(t.texture(MTLPixelFormatR8Unorm, kMaxTextureDimension + 1, 1), nullptr);
         }},
        {"buffer above the limit", ValidationCode::ResourceTooLarge,
         [&](MetalValidationTest& t) {
             EXPECT_EQ(t.device->newBufferWithLength(kMaxBufferLength + 1, 0), nullptr);
         }},
    };
    // All rows share one fixture. Draining must succeed first, so no committed work is still
    // pending when the errors are taken and none can turn up in a later row.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(*this);
        EXPECT_TRUE(device->drainTimeline());
        // Compares the whole list, so an additional error or a repeated one fails the row just as
        // a missing one does.
        EXPECT_EQ(takeErrors(), std::vector<ValidationCode>{c.expected});
    }
    // The refused setter calls must leave the layer as it was. SetUp sets neither property, so
    // these are the layer's defaults.
    EXPECT_EQ(layer->maximumDrawableCount(), 3u);
    EXPECT_EQ(layer->pixelFormat(), MTLPixelFormatBGRA8Unorm);
}

// A whole frame the way the engine encodes one, every rule kept, including
// the edges of each limit: no error.
TEST_F(MetalValidationTest, CleanFrameRaisesNothing) {
    auto staging = device->newBufferWithLength(64 * 4, 0);
    auto sampled = texture(MTLPixelFormatRGBA8Unorm, 8, 8, MTLTextureUsageShaderRead);
    auto upload = device->newEvent();
    auto cbBlit = blitQueue->commandBuffer();
    cbBlit->enqueue();
    auto b = cbBlit->blitCommandEncoder();
    // 8 pixels * 4 bytes give the pitch of 32, and 8 rows give 256 bytes, exactly the length of
    // the staging buffer.
    b->copyFromBuffer(staging, 0, 32, 256, {8, 8, 1}, sampled, 0, 0, {0, 0, 0});
    b->optimizeContentsForGPUAccess(sampled);
    b->endEncoding();
    // The signal comes after endEncoding because encoding an event with an encoder open is an
    // error.
    cbBlit->encodeSignalEvent(upload, 1);
    cbBlit->commit();

    auto drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    auto frameTarget = drawable->texture();
    auto frameDepth = texture(MTLPixelFormatDepth32Float_Stencil8, 8, 8, MTLTextureUsageRenderTarget);
    // 12 bytes are exactly filled by both indexed draws below: 6 indices * 2 bytes and 3 indices *
    // 4 bytes.
    auto indices = device->newBufferWithLength(12, 0);
    auto uniforms = device->newBufferWithLength(256, 0);
    auto sampler = device->newSamplerStateWithDescriptor(MTLSamplerDescriptor());

    auto cb = renderQueue->commandBuffer();
    // Waits for the value the blit buffer signals, so the pass that binds `sampled` runs after the
    // upload, although the two buffers are on different queues. It must be encoded before the
    // render encoder opens.
    cb->encodeWaitForEvent(upload, 1);
    MTLRenderPassDescriptor d;
    d.colorAttachments()[0].setTexture(frameTarget);
    d.colorAttachments()[0].setLoadAction(MTLLoadActionClear);
    d.depthAttachment().setTexture(frameDepth);
    d.stencilAttachment().setTexture(frameDepth);
    auto r = cb->renderCommandEncoderWithDescriptor(d);
    // Viewport and scissor cover the attachment to its last pixel; one more in either direction
    // would be out of range.
    r->setViewport({0, 0, 8, 8, 0, 1});
    r->setScissorRect({0, 0, 8, 8});
    r->setRenderPipelineState(pipeline);
    r->setDepthStencilState(std::make_shared<MTLDepthStencilState>());
    r->setCullMode(MTLCullModeNone);
    r->setTriangleFillMode(MTLTriangleFillModeFill);
    r->setFrontFacingWinding(MTLWindingCounterClockwise);
    r->setStencilReferenceValue(1);
    r->setBlendColor(1, 1, 1, 1);
    r->setDepthBias(0, 0, 0);
    r->setVertexBuffer(uniforms, 0, 30);
    // The last valid index, 30, with the last valid offset, 255 in a 256-byte buffer. The offset
    // call needs the buffer bound by the line above.
    r->setVertexBufferOffset(255, 30);
    r->setFragmentBuffer(uniforms, 0, 0);
    r->setFragmentBufferOffset(128, 0);
    r->setVertexTexture(sampled, 30);
    r->setFragmentTexture(sampled, 0);
    r->setVertexSamplerState(sampler, 15);
    r->setFragmentSamplerState(sampler, 0);
    r->drawPrimitives(MTLPrimitiveTypeTriangleStrip, 0, 4);
    r->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, indices, 0);
    r->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 3, MTLIndexTypeUInt32, indices, 0);
    r->endEncoding();
    // Presenting goes before the commit, after which further calls on the buffer are errors, and
    // waiting goes after it, since waiting on an uncommitted buffer is one too.
    cb->presentDrawable(drawable);
    cb->commit();
    cb->waitUntilCompleted();

    EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted);
    EXPECT_TRUE(device->drainTimeline());
    EXPECT_TRUE(device->validationErrors().empty()) << describeValidationErrors(device->validationErrors());
}

// A call that fails validation is still in the log, marked, and its work is
// not done.
TEST_F(MetalValidationTest, FailedBlitIsLoggedButNotRun) {
    // Taken before the copy, so the check at the end does not depend on what a new texture
    // contains.
    auto before = target->testReadBytes();
    auto cb = blitQueue->commandBuffer();
    auto e = cb->blitCommandEncoder();
    // Two pixels of 4 bytes from offset 4 end at 4 + 8 = 12, past the 8-byte buffer.
    e->copyFromBuffer(device->newBufferWithLength(8, 0), 4, 8, 8, {2, 1, 1}, target, 0, 0, {0, 0, 0});
    e->endEncoding();
    run(cb);
    // This also takes the error, which would otherwise make the listener fail the test.
    ASSERT_EQ(takeErrors(), std::vector<ValidationCode>{ValidationCode::BlitOutsideBuffer});
    auto const& log = cb->commandLog();
    ASSERT_EQ(log.size(), 3u);
    // The refused copy keeps its place in the log, between the entries before and after it.
    EXPECT_EQ(log[1].kind, CommandKind::CopyFromBufferToTexture);
    EXPECT_FALSE(log[1].valid);
    EXPECT_EQ(target->testReadBytes(), before);
}

// The listener is what later suites rely on: run a probe test in a child
// process and see it fail for the error it left, and pass once it takes it.
TEST(MetalValidationListenerTest, FailsATestThatLeavesErrorsBehind) {
    auto probe = [](const char* name) {
        // On Linux this path names the running executable, so the child has the same tests and the
        // same listener. The probes are disabled to keep them out of ordinary runs, hence the
        // extra flag to run them here.
        return runProcess({"/proc/self/exe",
                           std::string("--gtest_filter=MetalValidationListenerProbe.") + name,
                           "--gtest_also_run_disabled_tests"});
    };
    auto leaves = probe("DISABLED_LeavesAnError");
    EXPECT_NE(leaves.exitCode, 0);
    // A non-zero exit code could also come from a crash, so the output must show the probe
    // reported as failed, together with the text of the error it left.
    EXPECT_NE(leaves.out.find("[  FAILED  ] MetalValidationListenerProbe.DISABLED_LeavesAnError"),
              std::string::npos)
        << leaves.out;
    EXPECT_NE(leaves.out.find("[NoPipelineState] drawPrimitives"), std::string::npos) << leaves.out;

    auto takes = probe("DISABLED_TakesItsError");
    EXPECT_EQ(takes.exitCode, 0) << takes.out;
    // A filter that matches no test can also exit with 0, so the count confirms that the probe
    // ran.
    EXPECT_NE(takes.out.find("[  PASSED  ] 1 test"), std::string::npos) << takes.out;
}

// Draws without a pipeline state: one NoPipelineState error.
void drawWithoutPipeline(MTLDevice& device) {
    auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, 4, 4, false);
    d->setUsage(MTLTextureUsageRenderTarget);
    MTLRenderPassDescriptor pass;
    pass.colorAttachments()[0].setTexture(device.newTextureWithDescriptor(*d));
    // The buffer is neither enqueued nor committed, so dropping it adds no error to the one from
    // the draw.
    auto e = device.newCommandQueue()->commandBuffer()->renderCommandEncoderWithDescriptor(pass);
    e->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 3);
    // Without this, releasing the encoder would raise EncoderNotEnded, and the probe that expects
    // one error would find two.
    e->endEncoding();
}

// The device is destroyed when the body returns, before the listener looks, so its errors have to
// outlive it to be found.
TEST(MetalValidationListenerProbe, DISABLED_LeavesAnError) {
    auto device = createSystemDefaultDevice();
    drawWithoutPipeline(*device);
}

TEST(MetalValidationListenerProbe, DISABLED_TakesItsError) {
    auto device = createSystemDefaultDevice();
    drawWithoutPipeline(*device);
    // The same draw as in the other probe; taking its error is what lets this one pass.
    ASSERT_EQ(device->takeValidationErrors().size(), 1u);
}

}  // namespace
}  // namespace varmo::test::metal
