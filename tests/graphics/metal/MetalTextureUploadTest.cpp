/*
 * Follows image data from an upload call through a staging buffer and a queued copy into a private
 * Metal texture, and checks the bytes that arrive. The tests control when copies run by pausing,
 * resuming and draining the device's timeline, which exposes staging buffers reused too early and
 * source memory read too late. Events stored per slot make a frame wait for the copies it depends
 * on, and their number also shows how many uploads took place. The last tests cover the device's
 * default texture and its cache keyed by image object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/metal/MetalGraphicsTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::metal {
namespace {

using image::ImageData;
using image::PixelFormat;
using F = SamplerFilterType;
using W = SamplerWrapType;

class MetalTextureUploadTest : public MetalGraphicsTest {
protected:
    // Made with no size and an unknown format, so the first upload decides both. The cast gives
    // tests access to the Metal texture and the staging buffers.
    std::shared_ptr<MetalTexture2D> newTexture(bool perFrameStaging = false) {
        return std::dynamic_pointer_cast<MetalTexture2D>(engine->device->createTexture2D(
            0, 0, PixelFormat::Unknown, F::Linear, F::Linear, W::ClampToEdge, W::ClampToEdge, false, true,
            perFrameStaging));
    }

    // Rows padded as bitmaps pad them; every byte set, padding included.
    static std::shared_ptr<ImageData> image(unsigned w, unsigned h, PixelFormat format, std::uint8_t seed = 1) {
        auto out = std::make_shared<ImageData>(w, h, format);
        for (unsigned i = 0; i < out->getLength(); ++i) {
            // Values step by 7 and wrap at 256: seed 1 gives 1, 8, 15 and so on. As 7 and 256
            // share no factor, the pattern repeats only after 256 bytes, so shifted pixels or
            // copied padding show up in a comparison.
            out->getBuffer()[i] = static_cast<std::uint8_t>(seed + i * 7);
        }
        return out;
    }

    // One value in all four channels, so a test can judge a pixel by its first byte.
    static std::shared_ptr<ImageData> filled(unsigned w, unsigned h, std::uint8_t value) {
        auto out = std::make_shared<ImageData>(w, h, PixelFormat::RGBA8888);
        std::memset(out->getBuffer(), value, out->getLength());
        return out;
    }

    // The pixels as a texture holds them: rows without padding; RGB888
    // widened with an opaque alpha.
    static std::vector<std::uint8_t> texels(ImageData const& source) {
        std::vector<std::uint8_t> out;
        bool const widen = source.getPixelFormat() == PixelFormat::RGB888;
        for (unsigned y = 0; y < source.getHeight(); ++y) {
            // Steps by the padded line length but copies only the pixels. Seven RGB565 pixels give
            // 14 bytes per row, whatever the line length is.
            auto const* row = source.getConstBuffer() + std::size_t{y} * source.getLineByteLength();
            for (unsigned x = 0; x < source.getWidth(); ++x) {
                auto const* pixel = row + std::size_t{x} * source.getPixelSize();
                out.insert(out.end(), pixel, pixel + source.getPixelSize());
                if (widen) {
                    out.push_back(0xFF);
                }
            }
        }
        return out;
    }

    // What the texture holds once the upload queue has run. The frame begun
    // at start stays uncommitted, so the drain does not report all done.
    std::vector<std::uint8_t> drainedBytes(MetalTexture2D const& texture) {
        engine->mtlDevice->drainTimeline();
        // An empty result for a missing texture makes the caller's comparison fail instead of
        // dereferencing null.
        return texture.texture ? texture.texture->testReadBytes() : std::vector<std::uint8_t>{};
    }

    // The engine's device, remade on an asset manager holding `assets`.
    void useAssets(std::shared_ptr<content::asset::AssetManager> assets) {
        // Call this before `engine->start()`, as both users do. The default texture comes from the
        // assets of the device in use, so the device has to be replaced before it is made.
        engine->device = std::make_shared<MetalGraphicsDevice>(engine->info, std::move(assets));
        engine->device->setViewSize({800u, 600u});
        engine->device->initialize();
    }
};

TEST_F(MetalTextureUploadTest, UploadsMakeATextureOfTheImagesFormatAndSize) {
    // `metal` is the format of the real texture and `reported` the one the wrapper gives back.
    // They describe the same layout, which for RGB888 is not that of the source image.
    struct Case {
        PixelFormat format;
        unsigned width;
        unsigned height;
        MTLPixelFormat metal;
        PixelFormat reported;
    };
    std::vector<Case> const cases = {
        {PixelFormat::RGB888, 100, 50, MTLPixelFormatRGBA8Unorm, PixelFormat::RGBA8888},
        // 16-bit images stay as they are; odd widths have padded rows.
        {PixelFormat::RGB565, 7, 5, MTLPixelFormatB5G6R5Unorm, PixelFormat::RGB565},
        {PixelFormat::RGBA4444, 9, 3, MTLPixelFormatABGR4Unorm, PixelFormat::RGBA4444},
        {PixelFormat::RGBA8888, 16, 8, MTLPixelFormatRGBA8Unorm, PixelFormat::RGBA8888},
        {PixelFormat::Gray, 5, 5, MTLPixelFormatR8Unorm, PixelFormat::Gray},
        {PixelFormat::GrayAlpha, 3, 4, MTLPixelFormatRG8Unorm, PixelFormat::GrayAlpha},
    };
    engine->start();
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto texture = newTexture();
        auto source = image(c.width, c.height, c.format);
        texture->upload(source);
        ASSERT_TRUE(texture->texture);
        auto const& t = *texture->texture;
        EXPECT_EQ(t.pixelFormat(), c.metal);
        EXPECT_EQ(t.width(), c.width);
        EXPECT_EQ(t.height(), c.height);
        // Private storage is out of reach of the CPU, so pixels can get there only through the
        // queued copy. That is why the bytes are compared after a drain.
        EXPECT_EQ(t.storageMode(), MTLStorageModePrivate);
        EXPECT_EQ(t.usage(), MTLTextureUsageShaderRead);
        EXPECT_EQ(t.swizzle(), MTLTextureSwizzleChannels{});
        EXPECT_EQ(t.mipmapLevelCount(), 1u);
        EXPECT_EQ(texture->getWidth(), c.width);
        EXPECT_EQ(texture->getHeight(), c.height);
        // RGB888 reports RGBA8888 because it was widened: 100 by 50 pixels of 3 bytes become 20000
        // bytes in the texture.
        EXPECT_EQ(texture->getPixelFormat(), c.reported);
        EXPECT_EQ(drainedBytes(*texture), texels(*source));
    }
}

TEST_F(MetalTextureUploadTest, AFrameDrawnAfterAnUploadWaitsForItsCopy) {
    engine->start();
    auto texture = newTexture();
    // Starting the engine may already have queued uploads of its own, so the test looks for one
    // more event and not for a fixed number.
    auto const before = manager().getSlotEvents(0).size();
    texture->upload(image(8, 8, PixelFormat::RGBA8888));
    auto const& events = manager().getSlotEvents(0);
    ASSERT_EQ(events.size(), before + 1);
    // Copied out of the list, so the event outlives whatever rendering does to the slot's events.
    auto const event = events.back();

    ASSERT_TRUE(engine->render({screenView()}));
    auto const waited = waitedEvents(*manager().getSyncCommandBuffer());
    // The wait has to be in the synchronisation command buffer. Without it, the frame could sample
    // the texture before its copy had finished.
    EXPECT_NE(std::find(waited.begin(), waited.end(), event.get()), waited.end());
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_EQ(event->signaledValue(), 1u);
}

TEST_F(MetalTextureUploadTest, PerFrameStagingKeepsOneBufferPerSlot) {
    engine->start();
    auto texture = newTexture(true);
    texture->upload(image(16, 16, PixelFormat::RGBA8888));
    ASSERT_EQ(texture->getStagingBuffers().size(), 3u);
    for (auto const& buffer : texture->getStagingBuffers()) {
        // All three slots have a buffer after a single upload, each of 16 * 16 * 4 = 1024 bytes.
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->length(), 1024u);
    }
    texture->upload(image(16, 16, PixelFormat::RGBA8888, 9));
    EXPECT_EQ(texture->getStagingBuffers().size(), 3u);

    auto single = newTexture(false);
    single->upload(image(16, 16, PixelFormat::RGBA8888));
    // Without per-frame staging, one buffer is enough.
    EXPECT_EQ(single->getStagingBuffers().size(), 1u);
}

TEST_F(MetalTextureUploadTest, PartialUploadsLandInsideTheTextureOrNotAtAll) {
    engine->start();
    auto texture = newTexture();
    texture->upload(filled(128, 128, 0));
    auto patch = filled(16, 16, 0xAB);
    {
        LogCapture log;
        texture->uploadPartially(patch, 120, 0);
        texture->uploadPartially(patch, 0, 113);
        EXPECT_EQ(log.count("Exceed image size."), 2u);
    }
    EXPECT_EQ(drainedBytes(*texture), std::vector<std::uint8_t>(128 * 128 * 4, 0));

    // 112 + 16 is exactly 128, the last position that fits.
    texture->uploadPartially(patch, 112, 0);
    auto const bytes = drainedBytes(*texture);
    ASSERT_EQ(bytes.size(), 128u * 128u * 4u);
    for (unsigned y = 0; y < 128; ++y) {
        for (unsigned x = 0; x < 128; ++x) {
            // The patch covers columns 112 to 127 and rows 0 to 15. Checking every pixel also
            // shows that nothing was written around it.
            bool const inside = x >= 112 && y < 16;
            ASSERT_EQ(bytes[(y * 128 + x) * 4], inside ? 0xAB : 0) << x << ", " << y;
        }
    }
    // A partial upload leaves the reported size alone, so it stays 128 and does not become the
    // patch's 16.
    EXPECT_EQ(texture->getWidth(), 128u);
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
}

// A band of another bitmap's rows, borrowed rather than copied, lands at its
// own rows; it is read during the call, so its owner may write it before the
// copy runs.
TEST_F(MetalTextureUploadTest, ABorrowedBandOfRowsIsReadDuringThePartialUpload) {
    engine->start();
    auto texture = newTexture(true);
    auto const base = image(16, 12, PixelFormat::RGBA8888, 1);
    texture->upload(base);
    // Gets the base image into the texture first, so only the band's copy is pending later.
    engine->mtlDevice->drainTimeline();
    auto const source = image(16, 12, PixelFormat::RGBA8888, 90);
    unsigned const top = 5;
    unsigned const rows = 4;
    std::size_t const line = source->getLineByteLength();
    // Holds the copy back until the source has been overwritten. Otherwise it might finish early
    // and hide a late read.
    engine->mtlDevice->pauseTimeline();
    // Covers rows 5 to 8. With 64-byte lines, the band starts at byte 320 and is 256 bytes long.
    std::shared_ptr<ImageData const> const band =
        ImageData::Borrowing(16, rows, PixelFormat::RGBA8888, source->getBuffer() + top * line, rows * line);
    texture->uploadPartially(band, 0, top);
    ImageData expected(*base);
    std::memcpy(expected.getBuffer() + top * line, source->getConstBuffer() + top * line, rows * line);
    // If the upload had only kept the pointer, these zeros would end up in the texture.
    std::memset(source->getBuffer(), 0, source->getLength());
    engine->mtlDevice->resumeTimeline();
    EXPECT_EQ(drainedBytes(*texture), texels(expected));
}

// The texture is fixed by its first upload: an image it cannot hold is
// refused rather than copied past the texture or its staging buffer.
TEST_F(MetalTextureUploadTest, ImagesTheTextureCannotHoldAreRefused) {
    engine->start();
    auto texture = newTexture();
    auto const original = image(8, 8, PixelFormat::RGBA8888);
    texture->upload(original);
    auto const metal = texture->texture;
    {
        LogCapture log;
        // Each of the five calls breaks one rule: too large both ways, too tall only, another
        // format at the same size, another format though smaller, and another format in a partial
        // upload.
        texture->upload(image(16, 16, PixelFormat::RGBA8888, 3));
        texture->upload(image(8, 16, PixelFormat::RGBA8888, 3));
        texture->upload(image(8, 8, PixelFormat::Gray, 3));
        texture->upload(image(4, 4, PixelFormat::RGB565, 3));
        texture->uploadPartially(image(4, 4, PixelFormat::Gray, 3), 0, 0);
        EXPECT_EQ(log.count("Texture upload refused"), 5u);
    }
    EXPECT_EQ(texture->texture, metal);
    EXPECT_EQ(texture->getWidth(), 8u);
    EXPECT_EQ(texture->getHeight(), 8u);
    // Still 8 * 8 * 4 = 256 bytes, so a refused image does not enlarge the staging buffer either.
    EXPECT_EQ(texture->getStagingBuffers()[0]->length(), 256u);
    EXPECT_EQ(drainedBytes(*texture), texels(*original));

    // A smaller image of the same format fits.
    auto const smaller = image(4, 2, PixelFormat::RGB888, 5);
    texture->upload(smaller);
    // The wrapper now reports the size of the last image, while the Metal texture keeps its 8 by 8
    // pixels.
    EXPECT_EQ(texture->getWidth(), 4u);
    auto const bytes = drainedBytes(*texture);
    auto const expected = texels(*smaller);
    // Only the first row, 4 * 4 = 16 bytes, can be compared in one run. The texture's rows are 32
    // bytes long, so the image's second row does not follow directly.
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 16, bytes.begin()));
}

// Two uploads before the first copy ran: the second gets its own staging
// buffer, so the first copy still delivers its own bytes.
TEST_F(MetalTextureUploadTest, UploadsBeforeTheCopyRanKeepTheirOwnBytes) {
    engine->start();
    for (bool perFrame : {false, true}) {
        SCOPED_TRACE(perFrame);
        auto texture = newTexture(perFrame);
        texture->upload(filled(32, 16, 0));
        engine->mtlDevice->drainTimeline();
        // Per-frame staging uses the buffer of the current swapchain slot, while the single buffer
        // always sits at index 0.
        auto const slot = perFrame ? manager().getCurrentSwapchainIndex() : 0u;
        auto const settled = texture->getStagingBuffers()[slot];

        engine->mtlDevice->pauseTimeline();
        // A copy that has run leaves its buffer free for the next upload.
        texture->uploadPartially(filled(16, 16, 0x22), 0, 0);
        EXPECT_EQ(texture->getStagingBuffers()[slot], settled);
        texture->uploadPartially(filled(16, 16, 0x33), 16, 0);
        // The 0x22 copy is still pending and reads from `settled`, so writing 0x33 there would
        // change what it delivers.
        EXPECT_NE(texture->getStagingBuffers()[slot], settled);
        // The new buffer takes the old one's place in the list, so the number of buffers does not
        // grow.
        EXPECT_EQ(texture->getStagingBuffers().size(), perFrame ? 3u : 1u);
        engine->mtlDevice->resumeTimeline();

        auto const bytes = drainedBytes(*texture);
        ASSERT_EQ(bytes.size(), 32u * 16u * 4u);
        EXPECT_EQ(bytes[0], 0x22);
        // Byte 1980 is pixel (15, 15), the last one of the left patch. Pixel 16 of row 0, at byte
        // 64, is the first of the right patch.
        EXPECT_EQ(bytes[(15 * 32 + 15) * 4], 0x22);
        EXPECT_EQ(bytes[16 * 4], 0x33);
    }
}

TEST_F(MetalTextureUploadTest, DefaultTextureIsWhiteWithoutTheGridAsset) {
    useAssets(std::make_shared<content::asset::AssetManager>());
    engine->start();
    auto& device = *engine->device;
    auto texture = std::dynamic_pointer_cast<MetalTexture2D>(device.getDefaultTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 2u);
    EXPECT_EQ(texture->getHeight(), 2u);
    // 2 * 2 pixels of 4 bytes, all 0xFF, give opaque white.
    EXPECT_EQ(drainedBytes(*texture), std::vector<std::uint8_t>(16, 0xFF));
    EXPECT_EQ(texture->samplerState,
              device.findOrCreateSamplerState(F::Linear, F::Linear, W::ClampToEdge, W::ClampToEdge, false));

    // The event count stands for the number of uploads. Preparing again, even after a resize, must
    // neither upload again nor replace the texture.
    auto const events = manager().getSlotEvents(0).size();
    device.prepareResources();
    engine->updateViewSize({640u, 480u});
    device.prepareResources();
    EXPECT_EQ(device.getDefaultTexture(), texture);
    EXPECT_EQ(manager().getSlotEvents(0).size(), events);
}

TEST_F(MetalTextureUploadTest, DefaultTextureIsTheGridAssetSampledNearestAndRepeated) {
    auto assets = std::make_shared<content::asset::AssetManager>();
    auto const grid = image(4, 4, PixelFormat::RGBA8888, 13);
    // The image has to be registered under this path before the engine starts, since that is where
    // the default texture is looked up.
    ASSERT_TRUE(assets->addImageDataResource("svc/images/grid_32x32.png", grid));
    useAssets(assets);
    engine->start();
    auto& device = *engine->device;
    auto texture = std::dynamic_pointer_cast<MetalTexture2D>(device.getDefaultTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 4u);
    EXPECT_EQ(drainedBytes(*texture), texels(*grid));
    // Unlike the white fallback, which is filtered linearly and clamped, the grid uses nearest
    // sampling and repeats.
    EXPECT_EQ(texture->samplerState,
              device.findOrCreateSamplerState(F::Nearest, F::Nearest, W::Repeat, W::Repeat, false));
}

TEST_F(MetalTextureUploadTest, CachedTexturesAreKeyedByTheImageObject) {
    engine->start();
    auto& device = *engine->device;
    auto const source = image(8, 8, PixelFormat::RGBA8888);
    // Same pixels in another object. The cache does not compare contents, so this must count as a
    // new image.
    auto const twin = std::make_shared<ImageData>(*source);
    auto const events = manager().getSlotEvents(0).size();

    auto const first = device.getCachedTexture(source, F::Nearest, F::Nearest, W::Repeat, W::Repeat, false, false);
    ASSERT_TRUE(first);
    // Sampler settings are not part of the key: a hit returns the first texture, still with the
    // sampling it was created with.
    EXPECT_EQ(device.getCachedTexture(source, F::Linear, F::Linear, W::ClampToEdge, W::ClampToEdge, false, false),
              first);
    EXPECT_EQ(manager().getSlotEvents(0).size(), events + 1);
    EXPECT_EQ(drainedBytes(static_cast<MetalTexture2D const&>(*first)), texels(*source));

    auto const second = device.getCachedTexture(twin, F::Nearest, F::Nearest, W::Repeat, W::Repeat, false, false);
    EXPECT_NE(second, first);
    EXPECT_EQ(manager().getSlotEvents(0).size(), events + 2);
    EXPECT_EQ(device.getCachedTextureCount(), 2u);

    device.removeCachedTexture(source);
    // Removing an image that is no longer cached does nothing, and the twin's entry stays.
    device.removeCachedTexture(source);
    EXPECT_EQ(device.getCachedTextureCount(), 1u);
    // `first` is still held here, so its address cannot be reused and the inequality proves that a
    // new texture was made.
    EXPECT_NE(device.getCachedTexture(source, F::Nearest, F::Nearest, W::Repeat, W::Repeat, false, false), first);
    // A null image gives a null texture, so callers have to check the result.
    EXPECT_FALSE(device.getCachedTexture(nullptr, F::Nearest, F::Nearest, W::Repeat, W::Repeat, false, false));
}

}  // namespace
}  // namespace varmo::test::metal
