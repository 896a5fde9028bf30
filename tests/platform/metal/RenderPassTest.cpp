/*
 * Checks what the load and store actions of a render pass leave in its textures. Passes are ended
 * without any draw, so the attachments' actions alone decide the result, which is read back plane
 * by plane once the command buffer has completed. Undefined content shows up as the poison
 * pattern, both in new textures and after a DontCare action, so lost data can be compared exactly.
 * Passes within a test share textures, so each expectation depends on the passes before it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/metal/MetalTestSupport.h"

namespace varmo::test::metal {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the expected bytes of an image of one colour with no row padding; a count of 0 gives an
// empty result.
Bytes repeat(Bytes const& pixel, std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        out.insert(out.end(), pixel.begin(), pixel.end());
    }
    return out;
}

std::vector<float> poisonedDepth(std::size_t count) {
    float poison = 0.0f;
    // Sets each byte of the float, as a bytewise fill of the depth plane would. The results are
    // compared with ==, so the pattern must not form a NaN, which never equals itself.
    std::memset(&poison, MTLTexture::kPoisonByte, sizeof poison);
    return std::vector<float>(count, poison);
}

class MetalRenderPassTest : public MetalTest {
protected:
    // Filled by position: colour, depth and stencil loads, then the three stores. Giving only the
    // loads keeps every result, since the stores default to Store.
    struct Actions {
        MTLLoadAction color, depth, stencil;
        MTLStoreAction colorStore = MTLStoreActionStore;
        MTLStoreAction depthStore = MTLStoreActionStore;
        MTLStoreAction stencilStore = MTLStoreActionStore;
    };

    // One render pass on the colour and depth-stencil textures, run to completion.
    void runPass(Actions a) {
        MTLRenderPassDescriptor d;
        d.colorAttachments()[0].setTexture(color);
        d.colorAttachments()[0].setLoadAction(a.color);
        d.colorAttachments()[0].setStoreAction(a.colorStore);
        // The four channels differ so that a swapped channel shows in the bytes. The clear values
        // are set for every pass but count only where the load action is Clear.
        d.colorAttachments()[0].setClearColor(MTLClearColorMake(1.0, 0.5, 0.0, 0.25));
        d.depthAttachment().setTexture(depthStencil);
        d.depthAttachment().setLoadAction(a.depth);
        d.depthAttachment().setStoreAction(a.depthStore);
        d.depthAttachment().setClearDepth(0.25);
        // Depth and stencil are two planes of one texture, attached separately so that each can
        // have its own actions.
        d.stencilAttachment().setTexture(depthStencil);
        d.stencilAttachment().setLoadAction(a.stencil);
        d.stencilAttachment().setStoreAction(a.stencilStore);
        d.stencilAttachment().setClearStencil(7);
        auto cb = renderQueue->commandBuffer();
        cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
        run(cb);
    }

    // At 3 by 2 pixels the expectations are 24 colour bytes, 6 depth floats and 6 stencil bytes.
    void SetUp() override {
        MetalTest::SetUp();
        color = texture(MTLPixelFormatBGRA8Unorm, 3, 2);
        depthStencil = texture(MTLPixelFormatDepth32Float_Stencil8, 3, 2);
    }

    std::shared_ptr<MTLTexture> color;
    std::shared_ptr<MTLTexture> depthStencil;
};

// Clear writes the clear values, Load keeps what is there and DontCare
// leaves the poison pattern, each on its own plane; a DontCare store loses
// the pass's result the same way.
TEST_F(MetalRenderPassTest, LoadAndStoreActionsActOnEachPlaneByteByByte) {
    Bytes const cleared = repeat({0x00, 0x80, 0xFF, 0x40}, 6);  // B, G, R, A of (1, 0.5, 0, 0.25)
    Bytes const poison(24, MTLTexture::kPoisonByte);
    std::vector<float> const depthCleared(6, 0.25f);
    Bytes const stencilCleared(6, 7);

    runPass({MTLLoadActionClear, MTLLoadActionClear, MTLLoadActionClear});
    EXPECT_EQ(color->testReadBytes(), cleared);
    EXPECT_EQ(depthStencil->testReadDepth(), depthCleared);
    EXPECT_EQ(depthStencil->testReadStencil(), stencilCleared);

    runPass({MTLLoadActionLoad, MTLLoadActionLoad, MTLLoadActionLoad});
    EXPECT_EQ(color->testReadBytes(), cleared);
    EXPECT_EQ(depthStencil->testReadDepth(), depthCleared);
    EXPECT_EQ(depthStencil->testReadStencil(), stencilCleared);

    // DontCare on the depth plane leaves the stencil plane alone, and the
    // other way round.
    runPass({MTLLoadActionLoad, MTLLoadActionDontCare, MTLLoadActionLoad});
    EXPECT_EQ(depthStencil->testReadDepth(), poisonedDepth(6));
    EXPECT_EQ(depthStencil->testReadStencil(), stencilCleared);
    // Depth was poisoned by the previous pass, so the clear value proves that this pass wrote it
    // while colour and stencil were given up.
    runPass({MTLLoadActionDontCare, MTLLoadActionClear, MTLLoadActionDontCare});
    EXPECT_EQ(color->testReadBytes(), poison);
    EXPECT_EQ(depthStencil->testReadDepth(), depthCleared);
    EXPECT_EQ(depthStencil->testReadStencil(), Bytes(6, MTLTexture::kPoisonByte));

    // All planes are cleared, but only depth is stored; colour and stencil end as poison although
    // the pass had written them.
    runPass({MTLLoadActionClear, MTLLoadActionClear, MTLLoadActionClear, MTLStoreActionDontCare,
             MTLStoreActionStore, MTLStoreActionDontCare});
    EXPECT_EQ(color->testReadBytes(), poison);
    EXPECT_EQ(depthStencil->testReadDepth(), depthCleared);
    EXPECT_EQ(depthStencil->testReadStencil(), Bytes(6, MTLTexture::kPoisonByte));
}

// The clear colour lands in each format's own byte layout (little-endian
// for the 16-bit ones).
TEST_F(MetalRenderPassTest, ClearColourIsEncodedInEachFormat) {
    struct Row {
        MTLPixelFormat format;
        MTLClearColor clear;
        Bytes pixel;
    };
    // Channels scale to their bit width and round: 0.2 of 255 is 51, or 0x33, and 0.5 of 65535
    // rounds to 0x8000, stored as 00 80. In B5G6R5 full red is 31 shifted by 11, 0xF800, stored as
    // 00 F8. In ABGR4 red takes the top four bits and alpha the lowest, so red 1 with alpha 0.2 is
    // 0xF003, stored as 03 F0.
    std::vector<Row> rows = {
        {MTLPixelFormatR8Unorm, {0.5, 1, 1, 1}, {0x80}},
        {MTLPixelFormatRG8Unorm, {0.2, 1.0, 0, 0}, {0x33, 0xFF}},
        {MTLPixelFormatR16Unorm, {0.5, 0, 0, 0}, {0x00, 0x80}},
        {MTLPixelFormatB5G6R5Unorm, {1, 0, 0, 1}, {0x00, 0xF8}},
        {MTLPixelFormatB5G6R5Unorm, {0, 1, 0, 1}, {0xE0, 0x07}},
        {MTLPixelFormatB5G6R5Unorm, {0, 0, 1, 1}, {0x1F, 0x00}},
        {MTLPixelFormatABGR4Unorm, {1, 0, 0, 0.2}, {0x03, 0xF0}},
        {MTLPixelFormatABGR4Unorm, {0, 0, 1, 0}, {0xF0, 0x00}},
        {MTLPixelFormatRGBA8Unorm, {1, 0.5, 0, 0.25}, {0xFF, 0x80, 0x00, 0x40}},
        {MTLPixelFormatBGRA8Unorm, {1, 0.5, 0, 0.25}, {0x00, 0x80, 0xFF, 0x40}},
        // Out-of-range values clamp, as a unorm target does.
        {MTLPixelFormatRGBA8Unorm, {2, -1, 0, 1}, {0xFF, 0x00, 0x00, 0xFF}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "format " << row.format << " pixel " << testing::PrintToString(row.pixel));
        auto t = texture(row.format, 2, 1);
        MTLRenderPassDescriptor d;
        d.colorAttachments()[0].setTexture(t);
        d.colorAttachments()[0].setLoadAction(MTLLoadActionClear);
        d.colorAttachments()[0].setClearColor(row.clear);
        auto cb = renderQueue->commandBuffer();
        cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
        run(cb);
        // The texture is two pixels wide, so the pixel must repeat without padding between.
        EXPECT_EQ(t->testReadBytes(), repeat(row.pixel, 2));
    }
}

// Two encoders on one texture in one buffer run in order: the second pass's
// Load sees the first pass's clear, the third pass's clear replaces it.
TEST_F(MetalRenderPassTest, PassesOfOneBufferRunInOrder) {
    auto cb = renderQueue->commandBuffer();
    // The second pass carries a clear colour with red 0 that Load must ignore. If it were applied,
    // the red byte would be 0x00 instead of the expected 0xFF.
    for (auto [action, red] : {std::pair{MTLLoadActionClear, 1.0}, std::pair{MTLLoadActionLoad, 0.0}}) {
        MTLRenderPassDescriptor d;
        d.colorAttachments()[0].setTexture(color);
        d.colorAttachments()[0].setLoadAction(action);
        d.colorAttachments()[0].setClearColor(MTLClearColorMake(red, 0, 0, 1));
        cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
    }
    // Both passes are already encoded, so a single commit runs them and the read-back sees their
    // combined result.
    run(cb);
    EXPECT_EQ(color->testReadBytes(), repeat({0x00, 0x00, 0xFF, 0xFF}, 6));
}

}  // namespace
}  // namespace varmo::test::metal
