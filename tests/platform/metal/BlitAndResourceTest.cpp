#include <gtest/gtest.h>

#include <numeric>

#include "platform/metal/MetalTestSupport.h"

namespace varmo::test::metal {
namespace {

using Bytes = std::vector<std::uint8_t>;

class MetalBlitTest : public MetalTest {};

// Rows are read `bytesPerRow` apart from the source offset and land at the
// origin; the row padding and every pixel outside the copied area stay.
TEST_F(MetalBlitTest, CopiesRowsWithTheirPitchToTheOrigin) {
    auto t = texture(MTLPixelFormatBGRA8Unorm, 4, 3, MTLTextureUsageShaderRead, MTLStorageModePrivate);
    Bytes source(4 + 2 * 12);
    std::iota(source.begin(), source.end(), std::uint8_t(1));  // bytes 1, 2, 3, ...
    auto cb = blitQueue->commandBuffer();
    auto e = cb->blitCommandEncoder();
    // Two rows of two pixels (8 bytes), 12 bytes apart, from offset 4.
    e->copyFromBuffer(bufferWith(source), 4, 12, 24, MTLSizeMake(2, 2, 1), t, 0, 0, MTLOriginMake(1, 1, 0));
    e->endEncoding();
    run(cb);

    Bytes expected(4 * 3 * 4, MTLTexture::kPoisonByte);
    for (int row = 0; row < 2; ++row) {
        for (int b = 0; b < 8; ++b) {
            expected[((1 + row) * 4 + 1) * 4 + b] = static_cast<std::uint8_t>(5 + row * 12 + b);
        }
    }
    EXPECT_EQ(t->testReadBytes(), expected);
}

// A mip level is addressed with its own size.
TEST_F(MetalBlitTest, CopiesIntoAMipLevel) {
    auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatR8Unorm, 8, 4, true);
    auto t = device->newTextureWithDescriptor(*d);
    ASSERT_EQ(t->mipmapLevelCount(), 4u);
    EXPECT_EQ(t->levelWidth(1), 4u);
    EXPECT_EQ(t->levelHeight(3), 1u);
    auto cb = blitQueue->commandBuffer();
    auto e = cb->blitCommandEncoder();
    e->copyFromBuffer(bufferWith({9, 8, 7, 6, 5, 4, 3, 2}), 0, 4, 8, MTLSizeMake(4, 2, 1), t, 0, 1,
                      MTLOriginMake(0, 0, 0));
    e->endEncoding();
    run(cb);
    EXPECT_EQ(t->testReadBytes(1), (Bytes{9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(t->testReadBytes(0), Bytes(32, MTLTexture::kPoisonByte));
}

// The copy reads the buffer when the timeline runs it, not when recorded.
TEST_F(MetalBlitTest, ReadsTheBufferWhenItRuns) {
    auto t = texture(MTLPixelFormatR8Unorm, 2, 1);
    auto src = bufferWith({1, 2});
    auto cb = blitQueue->commandBuffer();
    auto e = cb->blitCommandEncoder();
    e->copyFromBuffer(src, 0, 2, 2, MTLSizeMake(2, 1, 1), t, 0, 0, MTLOriginMake(0, 0, 0));
    e->endEncoding();
    static_cast<std::uint8_t*>(src->contents())[1] = 42;
    run(cb);
    EXPECT_EQ(t->testReadBytes(), (Bytes{1, 42}));
}

class MetalResourceTest : public MetalTest {};

TEST_F(MetalResourceTest, BuffersAreZeroedAndPrivateOnesHideTheirContents) {
    EXPECT_EQ(device->newBufferWithLength(0, 0), nullptr);
    auto shared = device->newBufferWithLength(16, MTLResourceStorageModeShared);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->length(), 16u);
    auto* p = static_cast<std::uint8_t*>(shared->contents());
    EXPECT_EQ(Bytes(p, p + 16), Bytes(16, 0));
    auto priv = device->newBufferWithLength(16, MTLResourceStorageModePrivate);
    EXPECT_EQ(priv->storageMode(), MTLStorageModePrivate);
    EXPECT_EQ(priv->contents(), nullptr);
}

// Each format keeps its bytes per pixel; the depth-stencil format keeps a
// float plane and a byte plane. New textures hold the poison pattern.
TEST_F(MetalResourceTest, TexturesKeepTheirBytesByFormat) {
    struct Row {
        MTLPixelFormat format;
        std::size_t bytesPerPixel;
    };
    for (auto row :
         {Row{MTLPixelFormatR8Unorm, 1}, Row{MTLPixelFormatRG8Unorm, 2}, Row{MTLPixelFormatR16Unorm, 2},
          Row{MTLPixelFormatB5G6R5Unorm, 2}, Row{MTLPixelFormatABGR4Unorm, 2},
          Row{MTLPixelFormatRGBA8Unorm, 4}, Row{MTLPixelFormatBGRA8Unorm, 4}}) {
        SCOPED_TRACE(row.format);
        for (auto storage : {MTLStorageModeShared, MTLStorageModePrivate}) {
            auto t = texture(row.format, 3, 2, MTLTextureUsageShaderRead, storage);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->testReadBytes(), Bytes(6 * row.bytesPerPixel, MTLTexture::kPoisonByte));
            EXPECT_TRUE(t->testReadDepth().empty());
            EXPECT_TRUE(t->testReadStencil().empty());
        }
    }
    auto ds = texture(MTLPixelFormatDepth32Float_Stencil8, 3, 2);
    EXPECT_TRUE(ds->testReadBytes().empty());
    EXPECT_EQ(ds->testReadDepth().size(), 6u);
    EXPECT_EQ(ds->testReadStencil(), Bytes(6, MTLTexture::kPoisonByte));
}

TEST_F(MetalResourceTest, EmptyTexturesAreNullWithoutAnError) {
    EXPECT_EQ(texture(MTLPixelFormatBGRA8Unorm, 0, 4), nullptr);
    EXPECT_EQ(texture(MTLPixelFormatBGRA8Unorm, 4, 0), nullptr);
    EXPECT_TRUE(takeErrors().empty());
}

}  // namespace
}  // namespace varmo::test::metal
