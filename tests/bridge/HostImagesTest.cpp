#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/bridge/HostImages.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo;
using bridge::convertBitmapObjectToImageData;
using bridge::convertNSDataToImageData;
using image::ImageData;
using image::PixelFormat;
using test::LogCapture;

// A PNG written by libpng from raw samples of the given simplified format.
std::vector<std::uint8_t> makePng(png_uint_32 format, unsigned width, unsigned height,
                                  std::vector<std::uint8_t> const& samples) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, samples.data(), 0, nullptr)) {
        throw std::runtime_error("png size");
    }
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, samples.data(), 0, nullptr)) {
        throw std::runtime_error("png write");
    }
    bytes.resize(size);
    return bytes;
}

std::span<const std::uint8_t> span(std::vector<std::uint8_t> const& bytes) {
    return {bytes.data(), bytes.size()};
}

// The first `count` bytes; rows of a bitmap may be padded.
std::vector<std::uint8_t> pixels(ImageData& image, std::size_t count) {
    return std::vector<std::uint8_t>(image.getBuffer(), image.getBuffer() + count);
}

TEST(HostImagesTest, DecodedFormatsWithAndWithoutPacking) {
    auto const grey = makePng(PNG_FORMAT_GRAY, 2, 1, {10, 200});
    auto const greyAlpha = makePng(PNG_FORMAT_GA, 2, 1, {10, 255, 200, 128});
    auto const rgb = makePng(PNG_FORMAT_RGB, 2, 1, {255, 128, 7, 1, 2, 3});
    auto const rgba = makePng(PNG_FORMAT_RGBA, 1, 1, {1, 2, 3, 4});
    struct Case {
        char const* name;
        std::vector<std::uint8_t> const& png;
        bool packing;
        PixelFormat expected;
    };
    for (Case const& c :
         {Case{"grey", grey, false, PixelFormat::Gray}, Case{"grey", grey, true, PixelFormat::Gray},
          Case{"grey+alpha", greyAlpha, false, PixelFormat::RGBA8888},
          Case{"grey+alpha", greyAlpha, true, PixelFormat::RGBA4444},
          Case{"rgb", rgb, false, PixelFormat::RGB888}, Case{"rgb", rgb, true, PixelFormat::RGB565},
          Case{"rgba", rgba, true, PixelFormat::RGBA4444}}) {
        SCOPED_TRACE(std::string(c.name) + (c.packing ? " packed" : ""));
        auto const image = convertNSDataToImageData(span(c.png), c.packing);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getPixelFormat(), c.expected);
        EXPECT_EQ(image->getHeight(), 1u);
    }
    auto const expanded = convertNSDataToImageData(span(greyAlpha), false);
    EXPECT_EQ(pixels(*expanded, 8), (std::vector<std::uint8_t>{10, 10, 10, 255, 200, 200, 200, 128}));
}

TEST(HostImagesTest, PackingReducesRgbTo565AndLeavesTheDecodedBitmapAlone) {
    auto const decoded =
        convertNSDataToImageData(span(makePng(PNG_FORMAT_RGB, 2, 1, {255, 128, 7, 1, 2, 3})), false);
    ASSERT_NE(decoded, nullptr);
    auto const before = pixels(*decoded, 6);
    auto const packed = bridge::convertImageFormat(decoded);
    ASSERT_NE(packed, decoded);
    EXPECT_EQ(packed->getPixelFormat(), PixelFormat::RGB565);
    EXPECT_EQ(packed->getWidth(), 2u);
    std::uint16_t first = 0;
    std::memcpy(&first, packed->getBuffer(), 2);
    // Each channel rounded to its width: 255 -> 31, 128 -> 32, 7 -> 1.
    EXPECT_EQ(first, (31u << 11) | (32u << 5) | 1u);
    EXPECT_EQ(decoded->getPixelFormat(), PixelFormat::RGB888);
    EXPECT_EQ(pixels(*decoded, 6), before);
    // Formats that do not pack come back as they are.
    auto const grey = convertNSDataToImageData(span(makePng(PNG_FORMAT_GRAY, 1, 1, {9})), false);
    EXPECT_EQ(bridge::convertImageFormat(grey), grey);
}

TEST(HostImagesTest, MissingOrBadBytesAnswerEmptyWithOneLine) {
    {
        LogCapture log;
        EXPECT_EQ(convertNSDataToImageData(std::nullopt, true), nullptr);
        EXPECT_TRUE(log.contains("[E][VAVEV] Data is nil"));
    }
    // Bytes that are no image used to reach the packing check with format 0,
    // which throws into the caller.
    std::vector<std::uint8_t> const garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    auto png = makePng(PNG_FORMAT_RGB, 4, 4, std::vector<std::uint8_t>(48, 90));
    png.resize(png.size() / 2);
    for (auto const& bytes : {garbage, png, std::vector<std::uint8_t>{}}) {
        for (bool packing : {false, true}) {
            LogCapture log;
            std::shared_ptr<ImageData> image;
            EXPECT_NO_THROW(image = convertNSDataToImageData(span(bytes), packing));
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(log.count("[E][VAVEV] Image data does not decode"), 1u) << bytes.size();
        }
    }
}

TEST(HostImagesTest, HostImagesTakeThePngRoad) {
    LogCapture log;
    EXPECT_EQ(convertBitmapObjectToImageData(nullptr, false), nullptr);
    EXPECT_TRUE(log.lines().empty());

    auto const opaque = platform::Image::fromPixels(2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
    auto const bitmap = convertBitmapObjectToImageData(opaque, false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getPixelFormat(), PixelFormat::RGB888);
    EXPECT_EQ(pixels(*bitmap, 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

    auto const translucent = platform::Image::fromPixels(1, 2, {1, 2, 3, 4, 5, 6, 7, 255});
    auto const rgba = convertBitmapObjectToImageData(translucent, false);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(pixels(*rgba, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 255}));
    EXPECT_EQ(convertBitmapObjectToImageData(translucent, true)->getPixelFormat(), PixelFormat::RGBA4444);
}

// Opaque host images become RGB bitmaps, whose rows are padded to 4 bytes:
// every width keeps each pixel where the host put it, whether the row fills
// whole words or not.
TEST(HostImagesTest, OpaqueImagesOfEveryWidthKeepTheirPixels) {
    for (unsigned const width : {1u, 9u, 16u, 17u, 18u, 19u, 30u, 42u}) {
        SCOPED_TRACE(width);
        unsigned const height = 5;
        std::vector<std::uint8_t> rgba;
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                rgba.insert(rgba.end(), {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x * 7 + y), 255});
            }
        }
        auto const bitmap = convertBitmapObjectToImageData(
            platform::Image::fromPixels(int(width), int(height), rgba), false);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->getPixelFormat(), PixelFormat::RGB888);
        int wrong = 0;
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                unsigned char const* p = bitmap->getConstBuffer() + y * bitmap->getLineByteLength() + x * 3;
                wrong += p[0] != x || p[1] != y || p[2] != std::uint8_t(x * 7 + y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(HostImagesTest, PackableFormatsAndByteSwap) {
    for (auto const format : {PixelFormat::RGB888, PixelFormat::RGBA8888}) {
        EXPECT_TRUE(bridge::GetPackablePixelFormat(format));
    }
    for (auto const format : {PixelFormat::Gray, PixelFormat::GrayAlpha, PixelFormat::RGB565,
                              PixelFormat::RGBA4444, PixelFormat::Depth16, PixelFormat::Stencil8}) {
        EXPECT_FALSE(bridge::GetPackablePixelFormat(format));
    }
    for (auto const format : {PixelFormat::Unknown, PixelFormat::Depth24Stencil8, PixelFormat::Depth}) {
        EXPECT_THROW(bridge::GetPackablePixelFormat(format), std::logic_error);
    }
    static_assert(bridge::swap_uint32(0x11223344u) == 0x44332211u);
    EXPECT_EQ(bridge::swap_uint32(0x000000FFu), 0xFF000000u);
}

}  // namespace
