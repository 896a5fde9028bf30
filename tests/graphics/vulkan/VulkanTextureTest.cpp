/*
 * Checks textures, vertex and index buffers and additional render targets by driving a Vulkan
 * device and comparing what ends up in GPU memory with the same result worked out on the CPU. Test
 * bitmaps and byte arrays hold counting patterns, so a shifted, lost or stale copy shows up as a
 * mismatch. Tests call prepareResource first and add prepareFrames when they need a swap chain;
 * frame work then sits between beginFrame and endFrame. Refused calls are checked through counts
 * of log lines, which add up over a whole test.
 */
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "VulkanDeviceFixture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/vulkan/VulkanBuffer.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/graphics/vulkan/VulkanTexture2D.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::test::vulkan {
namespace {

using graphics::BufferUsageType;
using graphics::DataType;
using graphics::SamplerFilterType;
using graphics::SamplerWrapType;
using graphics::VulkanDrawingManager;
using graphics::VulkanResourceManager;
using graphics::buffer::VkBufferSet;
using graphics::texture::VulkanTexture2D;
using image::ImageData;
using image::PixelFormat;

// A bitmap whose bytes (padding included) count up from `seed`.
std::shared_ptr<ImageData> patterned(unsigned width, unsigned height, PixelFormat format, unsigned seed = 1) {
    auto out = std::make_shared<ImageData>(width, height, format);
    // The loop covers getLength bytes, so row padding is filled too. Values wrap at 256: with seed
    // 1 the bytes run 1, 8, 15 and so on, and since 7 is odd a value returns only after 256 bytes.
    for (unsigned i = 0; i < out->getLength(); ++i) {
        out->getBuffer()[i] = static_cast<unsigned char>(seed + i * 7);
    }
    return out;
}

// Tightly packed pixel rows of a bitmap.
std::vector<unsigned char> packed(ImageData const& bitmap) {
    std::vector<unsigned char> out;
    // Widened to size_t before the multiplication, so the product is not formed in 32 bits.
    std::size_t const row = std::size_t{bitmap.getWidth()} * bitmap.getPixelSize();
    for (unsigned y = 0; y < bitmap.getHeight(); ++y) {
        // Rows start getLineByteLength apart but only the pixel bytes are taken. Stepping by the
        // pixel bytes alone would drift into the padding from the second row on.
        auto const* start = bitmap.getConstBuffer() + std::size_t{y} * bitmap.getLineByteLength();
        out.insert(out.end(), start, start + row);
    }
    return out;
}

// A vertex layout with a size and no attributes. That is enough for these tests, which only need
// the size to turn vertex counts into bytes and back.
std::shared_ptr<graphics::buffer::VertexComponent const> layoutOf(int vertexSize) {
    return std::make_shared<graphics::buffer::VertexComponent>(vertexSize,
                                                               std::vector<graphics::buffer::VertexAttribute>{});
}

// A byte array of the given size whose values start at the seed and wrap at 256. The index is
// added once per byte, so neighbouring bytes differ by one and a copy from the wrong offset is
// noticed.
std::shared_ptr<base::container::ByteArray> bytesCountingUp(unsigned size, unsigned char seed) {
    auto* data = new unsigned char[size];
    for (unsigned i = 0; i < size; ++i) {
        data[i] = static_cast<unsigned char>(seed + i);
    }
    return std::make_shared<base::container::ByteArray>(data, size);
}

// Adds a drawing manager to the device fixture. The manager is built on a raw device pointer, so
// the device has to outlive it, and that fixes the order in SetUp and TearDown.
class VulkanTextureTest : public VulkanDeviceFixture {
protected:
    void SetUp() override {
        VulkanDeviceFixture::SetUp();
        initializeDevice();
        // Set before the manager or any texture exists, because the tests read images back and an
        // image's usage is fixed when it is created.
        device_->setImagesCopyable(true);
        manager_ = std::make_shared<VulkanDrawingManager>(device_.get());
        device_->setDrawingManager(manager_);
        manager_->initialize();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // manager that is not ready.
        ASSERT_TRUE(manager_->isReady());
    }

    void TearDown() override {
        // The fixture gives up its reference to the manager before the base class tears the device
        // down.
        manager_.reset();
        VulkanDeviceFixture::TearDown();
    }

    void prepareResource() { device_->prepareResource(); }

    // Swap chain and frame resources for the fixture's size.
    void prepareFrames() { manager_->prepare({kWidth, kHeight}); }

    // Needs prepareFrames to have run. The fence is waited for before the command buffer is begun,
    // since Vulkan forbids beginning a command buffer that is still executing. The assertions
    // return from this helper only, so a failure here marks the test as failed but does not stop
    // its body.
    void beginFrame() {
        ASSERT_EQ(manager_->acquireNextImage(), VK_SUCCESS);
        ASSERT_EQ(manager_->waitForDrawingFence(), VK_SUCCESS);
        ASSERT_EQ(manager_->beginCommandBuffer(), VK_SUCCESS);
    }

    // Finishes what beginFrame started. The clear has to be recorded while the command buffer is
    // still open, and the buffer must be ended before it is submitted; the swap comes last. Copies
    // recorded during the frame reach the GPU only with this submission.
    void endFrame() {
        recordClear(*manager_, 0x000000FF);
        ASSERT_EQ(manager_->endCommandBuffer(), VK_SUCCESS);
        manager_->submitCommandBuffer();
        manager_->swap();
    }

    // Creates a texture with no size and no format; the first upload supplies both. With
    // perFrameStaging set, an upload inside a frame leaves one staging buffer per swap chain image
    // instead of a single one.
    std::shared_ptr<VulkanTexture2D> makeTexture(bool perFrameStaging = false) {
        return std::static_pointer_cast<VulkanTexture2D>(device_->createTexture2D(
            0, 0, PixelFormat::Unknown, SamplerFilterType::Linear, SamplerFilterType::Linear,
            SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, perFrameStaging));
    }

    using VulkanDeviceFixture::readBack;
    // Takes size and image from the texture. The using-declaration above is needed because this
    // overload would otherwise hide the base class's readBack, which it calls.
    std::vector<unsigned char> readBack(VulkanTexture2D const& texture, unsigned texelSize) {
        return readBack(texture.getImage(), texture.getWidth(), texture.getHeight(), texelSize);
    }

    std::shared_ptr<VulkanDrawingManager> manager_;
};

TEST_F(VulkanTextureTest, RgbBitmapBecomesAnRgbaImageWithItsOwnStagingBuffer) {
    prepareResource();
    auto texture = makeTexture();
    EXPECT_EQ(texture->getHandle(), 0u);
    auto const rgb = patterned(3, 2, PixelFormat::RGB888);
    texture->upload(rgb);

    ASSERT_TRUE(texture->getVulkanImage());
    EXPECT_EQ(texture->getVulkanImage()->getFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    // The texture reports the number of its Vulkan format through getPixelFormat, so the enum
    // value is compared as a plain integer.
    EXPECT_EQ(static_cast<std::uint32_t>(texture->getPixelFormat()), std::uint32_t{VK_FORMAT_R8G8B8A8_UNORM});
    EXPECT_EQ(texture->getWidth(), 3u);
    EXPECT_EQ(texture->getHeight(), 2u);
    EXPECT_EQ(texture->getVulkanImage()->getExtent().width, 3u);
    EXPECT_EQ(texture->getVulkanImage()->getExtent().height, 2u);
    ASSERT_EQ(texture->getStagingBuffers().size(), 1u);
    // The staging buffer holds the expanded pixels: 3 * 2 texels of 4 bytes are 24, where the
    // tightly packed RGB source has 18.
    EXPECT_EQ(texture->getStagingSize(), 24u);
    EXPECT_EQ(texture->getDescriptorImageInfo().imageView, texture->getImageView());
    EXPECT_EQ(texture->getDescriptorImageInfo().imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // The expected pixels come from the converter run on the CPU, so this checks that the upload
    // expands the bitmap in the same way.
    ImageData rgba(3, 2, PixelFormat::RGBA8888);
    image::PixelFormatConverter::RGBtoRGBA(&rgba, *rgb);
    EXPECT_EQ(readBack(*texture, 4), packed(rgba));
}

// Odd widths of one- and two-byte formats have padded rows; RGBA4444 cannot
// be sampled on this GPU and arrives expanded.
TEST_F(VulkanTextureTest, ImageContentsEqualTheBitmapForEachFormat) {
    prepareResource();
    struct Case {
        PixelFormat format;
        unsigned width;
        unsigned height;
        VkFormat expected;
    };
    Case const cases[] = {
        {PixelFormat::RGBA8888, 5, 3, VK_FORMAT_R8G8B8A8_UNORM},
        {PixelFormat::Gray, 3, 4, VK_FORMAT_R8_UNORM},
        {PixelFormat::RGB565, 3, 3, VK_FORMAT_R5G6B5_UNORM_PACK16},
        {PixelFormat::RGBA4444, 3, 2, VK_FORMAT_R8G8B8A8_UNORM},
    };
    for (Case const& c : cases) {
        // Names the format in every failure message of this round, since the cases share the same
        // assertions.
        SCOPED_TRACE(static_cast<int>(c.format));
        auto texture = makeTexture();
        auto const bitmap = patterned(c.width, c.height, c.format);
        texture->upload(bitmap);
        ASSERT_TRUE(texture->getVulkanImage());
        EXPECT_EQ(texture->getVkFormat(), c.expected);
        if (c.format == PixelFormat::RGBA4444) {
            ImageData rgba(c.width, c.height, PixelFormat::RGBA8888);
            image::PixelFormatConverter::RGBA4444ToRGBA(&rgba, *bitmap);
            EXPECT_EQ(readBack(*texture, 4), packed(rgba));
        } else {
            // The texel size is the bitmap's own here, because these formats reach the image
            // unconverted. Comparing packed rows shows that the upload skipped the source's
            // padding: a three-texel RGB565 row counts for 6 bytes, whatever its stride.
            EXPECT_EQ(readBack(*texture, bitmap->getPixelSize()), packed(*bitmap));
        }
    }
}

TEST_F(VulkanTextureTest, PartialUploadsKeepTheRestAndRefuseWhatDoesNotFit) {
    prepareResource();
    auto texture = makeTexture();
    // There is no image to patch before the first full upload, so this call leaves only a warning.
    texture->uploadPartially(patterned(1, 1, PixelFormat::RGBA8888), 0, 0);
    EXPECT_EQ(log_->count("[W][Z4rCore] Upload texture first."), 1u);

    auto const base = patterned(4, 4, PixelFormat::RGBA8888, 10);
    texture->upload(base);
    auto const patch = patterned(2, 2, PixelFormat::RGBA8888, 200);

    // The patch is 2 by 2 and the image 4 by 4: x = 3 gives 3 + 2 = 5, which is past 4. The next
    // call does the same with y. In the third, 0xFFFFFFFF + 2 is 1 in 32 bits, which would look as
    // if it fitted.
    texture->uploadPartially(patch, 3, 1);           // one past the right edge
    texture->uploadPartially(patch, 1, 3);           // one past the bottom edge
    texture->uploadPartially(patch, 0xFFFFFFFFu, 0);  // would wrap in 32 bits
    EXPECT_EQ(log_->count("[W][Z4rCore] Exceed image size."), 3u);
    // This patch would fit, but its format differs from the texture's. It is turned down with
    // another message than the size errors, hence the separate count.
    texture->uploadPartially(patterned(1, 1, PixelFormat::Gray), 0, 0);
    EXPECT_EQ(log_->count("refused"), 1u);

    texture->uploadPartially(patch, 2, 2);  // ends exactly at the edge
    // fillBitmap applies the one accepted patch on the CPU. As the whole image is compared, a
    // refused patch that had written anything would show up too.
    ImageData expected(*base);
    expected.fillBitmap(*patch, ImageData::Point(2, 2));
    EXPECT_EQ(readBack(*texture, 4), packed(expected));
}

TEST_F(VulkanTextureTest, AnUploadOfAnotherSizeOrFormatIsRefused) {
    prepareResource();
    auto texture = makeTexture();
    auto const first = patterned(4, 2, PixelFormat::RGBA8888);
    texture->upload(first);
    texture->upload(patterned(8, 8, PixelFormat::RGBA8888));
    // Same size as the first upload but another format, so size alone is not what decides. Both
    // refused calls leave the first image and its contents in place.
    texture->upload(patterned(4, 2, PixelFormat::Gray));
    EXPECT_EQ(log_->count("refused"), 2u);
    EXPECT_EQ(texture->getWidth(), 4u);
    EXPECT_EQ(readBack(*texture, 4), packed(*first));
}

// Uploads outside a frame reuse one staging buffer: each must have been
// copied before the next one writes it.
TEST_F(VulkanTextureTest, BackToBackUploadsOutsideAFrameEachLand) {
    prepareResource();
    auto texture = makeTexture();
    texture->upload(patterned(64, 64, PixelFormat::RGBA8888, 1));
    // Eight patches go down the diagonal, from (0, 0) to (56, 56), where 56 + 8 ends exactly at
    // the edge of 64. Each has its own seed, so a staging buffer overwritten too early would put a
    // later patch's bytes at an earlier patch's place.
    for (unsigned i = 0; i < 8; ++i) {
        texture->uploadPartially(patterned(8, 8, PixelFormat::RGBA8888, 30 + i), i * 8, i * 8);
    }
    ImageData expected(*patterned(64, 64, PixelFormat::RGBA8888, 1));
    for (unsigned i = 0; i < 8; ++i) {
        expected.fillBitmap(*patterned(8, 8, PixelFormat::RGBA8888, 30 + i),
                            ImageData::Point(static_cast<int>(i * 8), static_cast<int>(i * 8)));
    }
    EXPECT_EQ(readBack(*texture, 4), packed(expected));
}

// A band of another bitmap's rows, borrowed rather than copied, lands at its
// own rows; it is read during the call, so its owner may write it next.
TEST_F(VulkanTextureTest, ABorrowedBandOfRowsIsReadDuringThePartialUpload) {
    prepareResource();
    auto texture = makeTexture(true);
    auto const base = patterned(16, 12, PixelFormat::RGBA8888, 1);
    texture->upload(base);
    auto const source = patterned(16, 12, PixelFormat::RGBA8888, 90);
    unsigned const top = 5;
    unsigned const rows = 4;
    std::size_t const line = source->getLineByteLength();
    // The band points into the source's rows 5 to 8 and has no pixels of its own, so the source
    // must stay alive while the band is in use.
    std::shared_ptr<ImageData const> const band =
        ImageData::Borrowing(16, rows, PixelFormat::RGBA8888, source->getBuffer() + top * line, rows * line);
    texture->uploadPartially(band, 0, top);
    ImageData expected(*base);
    // The expected rows are taken before the source is cleared below. The clearing in turn comes
    // before the read-back, so an upload that still depended on the borrowed memory would deliver
    // zeros.
    std::memcpy(expected.getBuffer() + top * line, source->getConstBuffer() + top * line, rows * line);
    std::memset(source->getBuffer(), 0, source->getLength());
    EXPECT_EQ(readBack(*texture, 4), packed(expected));
}

TEST_F(VulkanTextureTest, UploadInsideAFrameIsRecordedIntoTheFrame) {
    prepareResource();
    prepareFrames();
    std::uint32_t const images = manager_->getSwapChainImageCount();
    ASSERT_GE(images, 2u);
    auto texture = makeTexture(true);
    auto const bitmap = patterned(6, 5, PixelFormat::RGBA8888);
    // Counted before the frame so that a command buffer of the upload's own would show as a
    // change.
    std::size_t const commandBuffers = device_->getResourceManager()->getCommandBuffers().size();
    beginFrame();
    texture->upload(bitmap);
    // Nothing of its own was submitted: the frame carries the copy.
    EXPECT_EQ(device_->getResourceManager()->getCommandBuffers().size(), commandBuffers);
    EXPECT_EQ(texture->getStagingBuffers().size(), images);
    endFrame();
    // Only after endFrame has submitted the frame can the image hold the bitmap; until then the
    // copy is merely recorded.
    EXPECT_EQ(readBack(*texture, 4), packed(*bitmap));
}

// With no asset image loader set, the device falls back to a white texture with a linear, clamped
// sampler.
TEST_F(VulkanTextureTest, DeviceDefaultTextureIsWhiteWithoutTheAsset) {
    prepareResource();
    auto const texture = std::dynamic_pointer_cast<VulkanTexture2D>(device_->getDefaultTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getVkFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    // Handles can be compared because findOrCreateSampler returns the existing sampler for
    // settings it has already seen.
    EXPECT_EQ(texture->getSampler(),
              device_->findOrCreateSampler(SamplerFilterType::Linear, SamplerFilterType::Linear,
                                           SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false));
    // Sixteen bytes at 4 bytes per texel mean that the fallback has four texels.
    EXPECT_EQ(readBack(*texture, 4), std::vector<unsigned char>(16, 0xFF));
}

TEST_F(VulkanTextureTest, DeviceDefaultTextureIsTheGridAsset) {
    auto const grid = patterned(4, 4, PixelFormat::RGBA8888, 3);
    std::string asked;
    // Has to be set before prepareResource, which is what asks for the image. The lambda records
    // the requested path and hands back the pattern in place of a real file.
    device_->setAssetImageLoader([&](std::string const& path, bool flag) {
        asked = path;
        EXPECT_FALSE(flag);
        return grid;
    });
    prepareResource();
    EXPECT_EQ(asked, "svc/images/grid_32x32.png");
    auto const texture = std::dynamic_pointer_cast<VulkanTexture2D>(device_->getDefaultTexture());
    ASSERT_TRUE(texture);
    // The grid is sampled with nearest filtering and repeat, unlike the white fallback, so the
    // sampler also tells which of the two was made.
    EXPECT_EQ(texture->getSampler(),
              device_->findOrCreateSampler(SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                           SamplerWrapType::Repeat, SamplerWrapType::Repeat, false));
    EXPECT_EQ(readBack(*texture, 4), packed(*grid));
}

TEST_F(VulkanTextureTest, CachedTexturesOnePerImageObjectAndSharedSamplers) {
    prepareResource();
    auto const image = patterned(2, 2, PixelFormat::RGBA8888);
    // Equal pixels in another object: the cache goes by the object and not by its contents, so the
    // twin gets a texture of its own.
    auto const twin = std::make_shared<ImageData>(*image);
    std::size_t const buffers = device_->getResourceManager()->getCommandBuffers().size();
    auto const& first = device_->getCachedTexture(image, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                                  SamplerWrapType::Repeat, SamplerWrapType::Repeat, false, false);
    // A copy and not the cache's reference, so it outlives the removal below. It also keeps the
    // old texture alive, so the remade one cannot turn up at the same address and pass for it.
    auto const firstTexture = first;
    auto const& again = device_->getCachedTexture(image, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                                  SamplerWrapType::Repeat, SamplerWrapType::Repeat, false, false);
    EXPECT_EQ(again, firstTexture);
    // One upload: one one-shot command buffer.
    EXPECT_EQ(device_->getResourceManager()->getCommandBuffers().size(), buffers + 1);
    auto const other = device_->getCachedTexture(twin, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                                 SamplerWrapType::Repeat, SamplerWrapType::Repeat, false, false);
    EXPECT_NE(other, firstTexture);
    device_->removeCachedTexture(image);
    auto const remade = device_->getCachedTexture(image, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                                  SamplerWrapType::Repeat, SamplerWrapType::Repeat, false, false);
    EXPECT_NE(remade, firstTexture);

    // The two textures below use a mix of filters and wraps that this test has not asked for
    // before. They differ in one creation flag, yet share one sampler, so the count grows by one
    // and not by two.
    std::size_t const samplers = device_->getSamplerCount();
    auto const a = std::static_pointer_cast<VulkanTexture2D>(device_->createTexture2D(
        1, 1, PixelFormat::RGBA8888, SamplerFilterType::Linear, SamplerFilterType::Nearest,
        SamplerWrapType::Repeat, SamplerWrapType::ClampToEdge, false, true, false));
    auto const b = std::static_pointer_cast<VulkanTexture2D>(device_->createTexture2D(
        1, 1, PixelFormat::RGBA8888, SamplerFilterType::Linear, SamplerFilterType::Nearest,
        SamplerWrapType::Repeat, SamplerWrapType::ClampToEdge, false, false, false));
    EXPECT_EQ(a->getSampler(), b->getSampler());
    EXPECT_EQ(device_->getSamplerCount(), samplers + 1);
}

// Reads `size` bytes at `offset` of a host-visible allocation.
std::vector<unsigned char> bytesOf(VulkanResourceManager& resources, VmaAllocation allocation, unsigned offset,
                                   unsigned size) {
    // The bytes are copied out before the memory is unmapped, as the mapped pointer may not be
    // used afterwards. The range must lie inside the allocation.
    void* mapped = nullptr;
    resources.mapMemory(allocation, &mapped);
    std::vector<unsigned char> out(static_cast<unsigned char*>(mapped) + offset,
                                   static_cast<unsigned char*>(mapped) + offset + size);
    resources.unmapMemory(allocation);
    return out;
}

TEST_F(VulkanTextureTest, BufferSizesCountsAndTypes) {
    prepareResource();
    // For 8-bit indices the element size stays 1, giving 300 * 1 bytes, although the data type is
    // reported as UInt16. 32-bit indices are rejected with an exception.
    auto const index = device_->createIndexBuffer(DataType::UInt8, BufferUsageType::StaticDraw, 300, false);
    EXPECT_EQ(index->getElementSize(), 1u);
    EXPECT_EQ(index->getByteLength(), 300u);
    EXPECT_EQ(index->getDataType(), DataType::UInt16);
    EXPECT_EQ(std::dynamic_pointer_cast<graphics::buffer::VulkanIndexBuffer>(index)->getHandle(), 0u);
    EXPECT_THROW(device_->createIndexBuffer(DataType::UInt32, BufferUsageType::StaticDraw, 3, false),
                 std::logic_error);

    // 40 vertices of 24 bytes are 960 bytes. A new layout keeps the bytes and recomputes the
    // count, rounding down: 960 / 25 gives 38.
    auto const vertices = device_->createVertexBuffer(layoutOf(24), BufferUsageType::StaticDraw, 40, false);
    EXPECT_EQ(vertices->getByteLength(), 960u);
    EXPECT_EQ(vertices->getCount(), 40u);
    vertices->setVertexComponent(layoutOf(25));
    EXPECT_EQ(vertices->getCount(), 38u);
    EXPECT_EQ(vertices->getUsageType(), BufferUsageType::StaticDraw);

    // Bytes past 32 bits: refused with a log line, and still a buffer (its
    // callers upload into what they asked for), empty, whose uploads are
    // refused in turn.
    for (auto const usage : {BufferUsageType::StaticDraw, BufferUsageType::StreamDraw}) {
        SCOPED_TRACE(static_cast<int>(usage));
        // 0x10000000 vertices of 16 bytes are exactly 2^32 bytes, which would wrap to 0 in 32
        // bits. Each usage type logs the refusal once, hence the count of 2 after the loop.
        auto const huge = device_->createVertexBuffer(layoutOf(16), usage, 0x10000000u, false);
        ASSERT_NE(huge, nullptr);
        EXPECT_EQ(huge->getByteLength(), 0u);
        huge->upload(bytesCountingUp(64, 0), 0, 4);
        EXPECT_EQ(huge->getCount(), 0u);
    }
    EXPECT_EQ(log_->count("Vertex buffer of 268435456 vertices of 16 bytes refused: too large."), 2u);
}

TEST_F(VulkanTextureTest, StaticBufferUploadWritesInPlaceAndRefusesOverruns) {
    prepareResource();
    prepareFrames();
    auto const buffer = std::static_pointer_cast<graphics::buffer::VulkanIndexBuffer>(
        device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 64, false));
    // The pointer is kept to show that the record stays at the same address, after an upload and
    // from frame to frame. Its range is 64 indices of 2 bytes, 128 in all.
    auto const* infoRecord = buffer->getBufferInfo();
    ASSERT_NE(infoRecord, nullptr);
    EXPECT_EQ(infoRecord->range, 128u);
    auto const bytes = bytesCountingUp(128, 5);
    buffer->upload(bytes, 64, 10);
    VkBuffer const handle = *static_cast<VkBuffer*>(buffer->getBuffer());
    EXPECT_EQ(infoRecord->buffer, handle);

    // Past the end of the buffer, and past the end of the source.
    buffer->upload(bytes, 120, 8);
    buffer->upload(bytesCountingUp(16, 0), 0, 10);
    buffer->upload(bytes, 0xFFFFFFF0u, 0x7FFFFFFFu);
    EXPECT_EQ(log_->count("refused"), 3u);

    // A static buffer's one record answers every frame.
    beginFrame();
    // One whole frame is passed first so that the next one uses an image other than 0, where a
    // record kept per image would differ.
    endFrame();
    beginFrame();
    EXPECT_NE(manager_->getCurrentSwapchainIndex(), 0u);
    EXPECT_EQ(buffer->getBufferInfo(), infoRecord);
    endFrame();
}

TEST_F(VulkanTextureTest, StreamBufferCopiesTheLastUploadOncePerFrame) {
    prepareResource();
    prepareFrames();
    ASSERT_EQ(manager_->getSwapChainImageCount(), 3u);
    auto const stream = std::static_pointer_cast<graphics::buffer::VulkanStreamIndexBuffer>(
        device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StreamDraw, 64, false));
    ASSERT_EQ(stream->getBufferSets().size(), 3u);
    VulkanResourceManager& resources = *device_->getResourceManager();
    auto const bytes = bytesCountingUp(128, 9);
    // Ten 2-byte indices from byte 64 end at byte 84. The offset applies to source and buffer
    // alike, so the same range is read from both.
    std::vector<unsigned char> const expected(bytes->getConstBuffer() + 64, bytes->getConstBuffer() + 84);

    beginFrame();  // image 0
    endFrame();
    beginFrame();  // image 1
    // The sync states and buffer sets below are checked by image number, so the test stops if the
    // frames do not come in this order.
    ASSERT_EQ(manager_->getCurrentSwapchainIndex(), 1u);
    stream->upload(bytes, 64, 10);
    // One entry per swap chain image: 1 where the last upload has arrived, -1 where it has not. An
    // upload writes the current image's buffer only; the others catch up through makeSync in their
    // own frames.
    EXPECT_EQ(stream->getSyncState(), (std::vector<std::int32_t>{-1, 1, -1}));
    // The index count stays at the created size although only 10 were uploaded, while the stream
    // vertex buffer further down reports the 5 vertices it was given.
    EXPECT_EQ(stream->getCount(), 64u);
    EXPECT_EQ(bytesOf(resources, stream->getBufferSets()[1].allocation, 64, 20), expected);
    endFrame();
    beginFrame();  // image 2
    stream->makeSync();
    EXPECT_EQ(stream->getSyncState(), (std::vector<std::int32_t>{-1, 1, 1}));
    EXPECT_EQ(bytesOf(resources, stream->getBufferSets()[2].allocation, 64, 20), expected);
    // A second sync copies nothing: a change to the source does not arrive.
    bytes->getBuffer()[70] = 0;
    stream->makeSync();
    EXPECT_EQ(bytesOf(resources, stream->getBufferSets()[2].allocation, 64, 20), expected);
    // A stream buffer answers with the address of the current image's buffer set, whereas a static
    // one gives the address of its VkBuffer. Callers must cast according to the kind of buffer.
    EXPECT_EQ(static_cast<VkBufferSet const*>(stream->getBuffer()), &stream->getBufferSets()[2]);
    endFrame();

    auto const vertices = std::static_pointer_cast<graphics::buffer::VulkanStreamVertexBuffer>(
        device_->createVertexBuffer(layoutOf(4), BufferUsageType::StreamDraw, 16, false));
    beginFrame();
    vertices->upload(bytesCountingUp(64, 0), 0, 5);
    EXPECT_EQ(vertices->getCount(), 5u);
    EXPECT_EQ(vertices->getUsageType(), BufferUsageType::StreamDraw);
    endFrame();
}

TEST_F(VulkanTextureTest, StreamBufferWithoutABufferForTheFrameLogsAndDoesNothing) {
    prepareResource();
    // No swap chain yet: no per-frame buffers.
    auto const stream = device_->createVertexBuffer(layoutOf(4), BufferUsageType::StreamDraw, 16, false);
    // The upload and the sync each log one line, which makes the count of 2 below.
    stream->upload(bytesCountingUp(64, 0), 0, 4);
    stream->makeSync();
    EXPECT_EQ(log_->count("Stream buffer has 0 buffers"), 2u);
    EXPECT_EQ(stream->getBuffer(), nullptr);
}

TEST_F(VulkanTextureTest, DefragmentationHandsBuffersTheirNewHandles) {
    prepareResource();
    VulkanResourceManager& resources = *device_->getResourceManager();
    // Many buffers, most freed, so the survivors have somewhere to move.
    std::vector<std::shared_ptr<graphics::buffer::IVertexBuffer>> buffers;
    for (int i = 0; i < 64; ++i) {
        buffers.push_back(device_->createVertexBuffer(layoutOf(4), BufferUsageType::StaticDraw, 4096, false));
    }
    // Holds the last buffer on its own, so that it survives the resize that drops all but the
    // first.
    auto const keep = std::static_pointer_cast<graphics::buffer::VulkanVertexBuffer>(buffers.back());
    auto const bytes = bytesCountingUp(4096 * 4, 1);
    keep->upload(bytes, 0, 4096);
    // The handle is copied by value because getBuffer returns the address where it is stored, and
    // the stored handle changes when the buffer moves.
    VkBuffer const before = *static_cast<VkBuffer*>(keep->getBuffer());
    buffers.resize(1);
    buffers.push_back(keep);
    // The GPU must be done with the dropped buffers before they are released, and they must be
    // released before there is a gap to move into.
    device_->waitForDeviceIdle();
    resources.autoReleaseResources(0);

    bool moved = false;
    // A single pass need not move this buffer, so up to eight are tried, ending as soon as its
    // handle changes.
    for (int pass = 0; pass < 8 && !moved; ++pass) {
        moved = device_->defragmentVMA() && *static_cast<VkBuffer*>(keep->getBuffer()) != before;
    }
    ASSERT_TRUE(moved);
    VkBuffer const after = *static_cast<VkBuffer*>(keep->getBuffer());
    // After a move, the descriptor record, the defragmentation registry and the contents must all
    // go with the new handle; a stale one would point at the old buffer.
    EXPECT_EQ(keep->getBufferInfo()->buffer, after);
    EXPECT_TRUE(resources.isRegisteredForDefragment(after));
    EXPECT_EQ(bytesOf(resources, keep->getAllocation(), 0, 4096 * 4),
              std::vector<unsigned char>(bytes->getConstBuffer(), bytes->getConstBuffer() + 4096 * 4));
}

// Additional targets of a view.
TEST_F(VulkanTextureTest, RenderTargetSetsGrowPerIndexAndRebuildAtTheNewSize) {
    prepareResource();
    prepareFrames();
    // A made-up address that serves purely as a key. No view lives there, so none of the calls
    // below may dereference it.
    auto* const view = reinterpret_cast<varmo::graphics::view::IGraphicsView*>(0x1000);
    std::uint32_t const images = manager_->getSwapChainImageCount();

    EXPECT_FALSE(manager_->existAdditionalRenderTargets(view));
    EXPECT_TRUE(manager_->getAdditionalRenderTargets(view).empty());
    // The inner try checks the message and then rethrows, so that EXPECT_THROW still sees the
    // exception. Rebuilding fails here because nothing has been recorded for this view yet.
    EXPECT_THROW(
        {
            try {
                manager_->createAdditionalRenderTargets(view, {0, 0, 10, 10});
            } catch (std::out_of_range const& e) {
                EXPECT_STREQ(e.what(), "map::at:  key not found");
                throw;
            }
        },
        std::out_of_range);

    graphics::RenderTargetCreateInfo none;
    none.index = 1;
    none.count = 0;
    none.size = {8, 8};
    none.format = VK_FORMAT_R8G8B8A8_UNORM;
    // A count of 0 creates no target, but the description is still recorded: index 1 now answers
    // 0, while index 0, never described, answers the number of swap chain images.
    manager_->createTextureRenderTarget(view, none, true);
    EXPECT_FALSE(manager_->existAdditionalRenderTargets(view));
    EXPECT_EQ(manager_->getRenderTargetCount(view, 1), 0u);
    EXPECT_EQ(manager_->getRenderTargetCount(view, 0), images);

    graphics::RenderTargetCreateInfo perImage = none;
    perImage.index = 2;
    perImage.count = static_cast<std::int32_t>(images);
    manager_->createTextureRenderTarget(view, perImage, true);
    // Index 2 makes the list three long, with empty entries below it. The reference is used again
    // after later additions, up to the point where the view's targets are removed.
    auto const& lists = manager_->getAdditionalRenderTargets(view);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_TRUE(lists[1].empty());
    ASSERT_EQ(lists[2].size(), images);
    auto const target = lists[2][0];
    auto const colour = std::dynamic_pointer_cast<VulkanTexture2D>(target->getColorTexture(0));
    ASSERT_TRUE(colour);
    EXPECT_EQ(target->getColorImage(), colour->getVulkanImage());
    EXPECT_EQ(target->getDepthStencilImage()->getFormat(), VK_FORMAT_D32_SFLOAT_S8_UINT);
    // The targets of one set have separate colour images but share one depth texture.
    EXPECT_EQ(lists[2][1]->getDepthTexture(), target->getDepthTexture());
    EXPECT_EQ(target->getWidth(), 8);

    // The device's texture of a set: one target, or the current image's.
    EXPECT_FALSE(device_->getRenderTargetTexture(view, 0));
    beginFrame();
    // With one target per image the device picks the one of the current image, so this needs a
    // running frame. The single target further down is checked after the frame has ended.
    EXPECT_EQ(device_->getRenderTargetTexture(view, 2),
              lists[2][manager_->getCurrentSwapchainIndex()]->getColorTexture(0));
    endFrame();
    graphics::RenderTargetCreateInfo single = none;
    single.count = 1;
    manager_->createTextureRenderTarget(view, single, true);
    EXPECT_EQ(device_->getRenderTargetTexture(view, 1), lists[1][0]->getColorTexture(0));

    // Same index twice: appended, the later count recorded.
    manager_->createTextureRenderTarget(view, single, false);
    EXPECT_EQ(lists[1].size(), 2u);
    EXPECT_EQ(manager_->getRenderTargetCount(view, 1), 1u);

    // A rebuild repeats the recorded descriptions in order at the new size.
    manager_->removeAdditionalRenderTargets(view);
    EXPECT_FALSE(manager_->existAdditionalRenderTargets(view));
    manager_->createAdditionalRenderTargets(view, {0, 0, 32, 16});
    auto const& rebuilt = manager_->getAdditionalRenderTargets(view);
    // The rebuilt targets take 32 by 16 from the given rectangle and not the recorded 8 by 8.
    // Index 1 comes back with one target, as only one of its two was recorded; the three
    // descriptions include the one with count 0.
    ASSERT_EQ(rebuilt.size(), 3u);
    EXPECT_EQ(rebuilt[1].size(), 1u);
    EXPECT_EQ(rebuilt[2].size(), images);
    EXPECT_EQ(rebuilt[1][0]->getWidth(), 32);
    EXPECT_EQ(rebuilt[2][0]->getHeight(), 16);
    EXPECT_EQ(manager_->getRenderTargetCreateInfos(view).size(), 3u);
    manager_->removeAdditionalRenderTargets(view);
}

TEST(VulkanRenderTargetSetUsage, ColourUsageFollowsTheFormatFeatures) {
    struct Case {
        VkFormatFeatureFlags features;
        VkImageUsageFlags usage;
    };
    // Each result contains 0x10. Sampling support adds 0x04 and takes precedence; storage support
    // adds 0x08 only when the format cannot be sampled, so a format with both gives 0x14 and not
    // 0x1C.
    Case const cases[] = {
        {VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, 0x14},
        {VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0x14},
        {VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, 0x18},
        {0, 0x10},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(VulkanDrawingManager::ColorTargetUsage(c.features), c.usage) << c.features;
    }
}

}  // namespace
}  // namespace varmo::test::vulkan
