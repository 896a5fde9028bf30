/*
 * Checks the PNG and JPEG encoders by round trip: a bitmap with known bytes is encoded, decoded
 * again by ImageDecoder, and the pixels are compared, exactly for PNG and by a PSNR floor for
 * JPEG. The comparisons run on pixelsOf, so row padding stays out of them. Requests the encoder
 * must refuse are checked by exception type and, for the most part, by exact message. The static
 * file writers are tested through a temporary directory, since their PNG output is flipped while
 * their JPEG output is not.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "CodecSupport.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/ImageEncoder.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::image::ImageData;
using varmo::image::ImageDecoder;
using varmo::image::ImageEncoder;
using varmo::image::ImageFormat;
using varmo::image::ImageHeader;
using varmo::image::PixelFormat;
using varmo::test::LogCapture;
using varmo::test::ScopedTempDir;
using namespace varmo::test::codec;
namespace fx = varmo::fixtures;

// A bitmap of any format with varied bytes (padding left as the sentinel).
ImageData patterned(unsigned int w, unsigned int h, PixelFormat format, unsigned int seed = 1) {
    // The loop below counts bytes of a row, not pixels, so the channels of one pixel differ from
    // each other. The sum is cut to its low eight bits: with seed 1, byte 0 of row 0 is 1 * 7 = 7
    // and byte 0 of row 1 is 38 * 7 = 266, stored as 10.
    ImageData bitmap = filledBitmap(w, h, format);
    std::size_t const row = std::size_t{w} * bitmap.getPixelSize();
    for (unsigned int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row; ++i) {
            bitmap.getBuffer()[y * bitmap.getLineByteLength() + i] = static_cast<unsigned char>((y * 37 + i * 11 + seed) * 7);
        }
    }
    return bitmap;
}

// Takes the size and file format from the encoded header, but the pixel format from the caller, so
// the decoder converts if the file holds something else. A failed decode is recorded without
// stopping the test, and the bitmap is still returned.
ImageData decoded(ByteArray const& bytes, PixelFormat format) {
    ImageDecoder const decoder;
    ImageHeader const header = decoder.decodeHeader(bytes, bytes.getLength());
    ImageData bitmap(header.width, header.height, format);
    EXPECT_TRUE(decoder.decode(&bitmap, bytes, header.imageFormat, bytes.getLength()));
    return bitmap;
}

// The offsets y * row count on pixelsOf giving rows back to back without padding. The loop tests y
// before lowering it, so the unsigned counter ends cleanly after row 0 and a bitmap of height 0
// gives an empty result.
Bytes flippedRows(ImageData const& bitmap) {
    Bytes const pixels = pixelsOf(bitmap);
    std::size_t const row = std::size_t{bitmap.getWidth()} * bitmap.getPixelSize();
    Bytes out;
    for (unsigned int y = bitmap.getHeight(); y-- > 0;) {
        out.insert(out.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
    }
    return out;
}

// Binary mode keeps line-ending translation away from the image bytes. A file that can't be opened
// reads as an empty vector rather than as an error.
Bytes fileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Passes if op throws std::logic_error, or a type derived from it, whose text equals message
// exactly. An exception of another type is not caught here and escapes into the calling test.
void expectLogicError(const char* message, auto&& op) {
    try {
        op();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(ImageEncoder, PngKeepsEveryEightBitFormatExactly) {
    ImageEncoder const encoder;
    for (PixelFormat format : {PixelFormat::Gray, PixelFormat::GrayAlpha, PixelFormat::RGB888, PixelFormat::RGBA8888,
                               PixelFormat::Stencil8}) {
        // Widths 3 and 5 leave row padding that must not reach the file.
        for (unsigned int w : {3u, 5u}) {
            // Four rows per width make a wrong row step show up, because a single row would decode
            // correctly whatever step was used. Stencil8 is read back as Gray further down: both
            // store one byte a pixel, so the bytes can be compared directly.
            ImageData const source = patterned(w, 4, format);
            auto const bytes = encoder.encode(source, ImageFormat::PNG, false);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(bytes->getPosition(), 0u);
            // RGBA pixels with alpha 0 come back as transparent white; the
            // pattern has none.
            EXPECT_EQ(pixelsOf(decoded(*bytes, format == PixelFormat::Stencil8 ? PixelFormat::Gray : format)),
                      pixelsOf(source))
                << static_cast<int>(format) << " width " << w;
        }
    }
}

TEST(ImageEncoder, PngFlipWritesRowsBottomUp) {
    // Seven rows are an odd number: row 3 keeps its place while the others trade places around it.
    ImageData const source = patterned(5, 7, PixelFormat::RGB888);
    auto const bytes = ImageEncoder().encode(source, ImageFormat::PNG, true);
    EXPECT_EQ(pixelsOf(decoded(*bytes, PixelFormat::RGB888)), flippedRows(source));
}

TEST(ImageEncoder, SixteenBitFormatsBecomeGreySamplesInMemoryOrder) {
    // Six pixels in two rows of three: i / 3 is the row and i % 3 the column, two bytes apart. The
    // values run from 0x1234 to 0x1739, and their high and low bytes differ, so a swapped byte
    // order can't go unnoticed.
    ImageData source = filledBitmap(3, 2, PixelFormat::RGB565);
    for (unsigned int i = 0; i < 6; ++i) {
        std::uint16_t const value = static_cast<std::uint16_t>(0x1234 + i * 0x0101);
        std::memcpy(source.getBuffer() + (i / 3) * source.getLineByteLength() + (i % 3) * 2, &value, 2);
    }
    auto const bytes = ImageEncoder().encode(source, ImageFormat::PNG, false);
    auto const header = ImageDecoder().decodeHeader(*bytes, bytes->getLength());
    EXPECT_EQ(header, ImageHeader(3, 2, PixelFormat::Unknown, ImageFormat::PNG));  // 16-bit grey
    // The file's big-endian sample is the memory's first byte, then its second.
    ImageData depth = decoded(*bytes, PixelFormat::Depth16);
    for (unsigned int i = 0; i < 6; ++i) {
        std::uint16_t sample;
        std::memcpy(&sample, depth.getConstBuffer() + (i / 3) * depth.getLineByteLength() + (i % 3) * 2, 2);
        std::uint16_t const value = static_cast<std::uint16_t>(0x1234 + i * 0x0101);
        // On a little-endian machine 0x1234 lies in memory as 34 12. The file's big-endian sample
        // is then 0x3412, and that is the value the decoder hands back, so the expected number is
        // the source value with its two bytes swapped.
        EXPECT_EQ(sample, static_cast<std::uint16_t>((value & 0xFF) << 8 | value >> 8)) << i;
    }
}

TEST(ImageEncoder, JpegRoundTripKeepsTheImage) {
    Image const rgb = fx::syntheticImage(96, 64, 3, 41);
    Image const gray = fx::syntheticImage(96, 64, 1, 42);
    Image const rgba = fx::syntheticImage(96, 64, 4, 43);
    ImageEncoder encoder;
    // The source is held by reference, so the three images above must outlive the table. JPEG has
    // no alpha channel here, which is why the RGBA case is decoded as RGB888 and compared with the
    // source colours without their alpha.
    struct Case {
        const char* name;
        Image const& source;
        PixelFormat decodeAs;
        Bytes expected;
    };
    Case const cases[] = {
        {"rgb", rgb, PixelFormat::RGB888, rgb.pixels},
        {"gray", gray, PixelFormat::Gray, gray.pixels},
        {"rgba drops alpha", rgba, PixelFormat::RGB888, dropAlpha(rgba.pixels)},
    };
    for (Case const& c : cases) {
        // The flip argument is true, yet the expected pixels are in source order: a JPEG comes out
        // unflipped whatever this flag says. The plain encodes further down pass false and expect
        // the same row order.
        auto const bytes = encoder.encode(toBitmap(c.source), ImageFormat::JPEG, true);
        EXPECT_EQ(bytes->getPosition(), 0u);
        EXPECT_GT(psnr(pixelsOf(decoded(*bytes, c.decodeAs)), c.expected), 30) << c.name;
        // Progressive: the frame header is SOF2.
        Bytes const b = toBytes(*bytes);
        bool progressive = false;
        // Comparing i + 1 with the size keeps the scan in range even for an empty result. Inside
        // compressed scan data a 0xFF byte is followed by a stuffed zero or a restart marker, so
        // the pair FF C2 does not arise there by chance.
        for (std::size_t i = 0; i + 1 < b.size(); ++i) progressive |= b[i] == 0xFF && b[i + 1] == 0xC2;
        EXPECT_TRUE(progressive) << c.name;
    }
    // The quality is the encoder's own.
    encoder.setJpegQuality(10);
    auto const poor = encoder.encode(toBitmap(rgb), ImageFormat::JPEG, false);
    encoder.setJpegQuality(95);
    auto const fine = encoder.encode(toBitmap(rgb), ImageFormat::JPEG, false);
    EXPECT_LT(poor->getLength(), fine->getLength());
    EXPECT_LT(psnr(pixelsOf(decoded(*poor, PixelFormat::RGB888)), rgb.pixels),
              psnr(pixelsOf(decoded(*fine, PixelFormat::RGB888)), rgb.pixels));
}

TEST(ImageEncoder, UnsupportedRequestsThrow) {
    ImageEncoder const encoder;
    ImageData const rgb = patterned(2, 2, PixelFormat::RGB888);
    expectLogicError("Doesn't support image format", [&] { encoder.encode(rgb, ImageFormat::WEBP, false); });
    expectLogicError("Doesn't support image format", [&] { encoder.encode(rgb, ImageFormat::Unknown, false); });
    // RGB565 is a valid source for PNG, where it becomes 16-bit grey, but JPEG has no matching
    // layout and must refuse it by name.
    expectLogicError("unknown jpeg pixel format",
                     [&] { encoder.encode(patterned(2, 2, PixelFormat::RGB565), ImageFormat::JPEG, false); });
}

TEST(ImageEncoder, LibraryErrorsComeBackAsExceptions) {
    ImageEncoder const encoder;
    {
        // libjpeg refuses a side above 65500; its default handler would end
        // the process.
        LogCapture log;
        ImageData const wide = filledBitmap(65536, 1, PixelFormat::RGB888, 0);
        EXPECT_THROW(encoder.encode(wide, ImageFormat::JPEG, false), std::logic_error);
        EXPECT_TRUE(log.contains("jpeg encoder"));
    }
    {
        // libpng refuses a zero width from its IHDR check, by longjmp.
        LogCapture log;
        ImageData const empty(0, 3, PixelFormat::RGBA8888);
        expectLogicError("png_create_info_struct_failed", [&] { encoder.encode(empty, ImageFormat::PNG, false); });
        EXPECT_TRUE(log.contains("png encoder"));
    }
    // Both encoders still work afterwards.
    ImageData const rgb = patterned(8, 8, PixelFormat::RGB888);
    // The same encoder object is used after both failures, so a library error must leave no state
    // behind that spoils the next encode.
    EXPECT_GT(encoder.encode(rgb, ImageFormat::JPEG, false)->getLength(), 0u);
    EXPECT_EQ(pixelsOf(decoded(*encoder.encode(rgb, ImageFormat::PNG, false), PixelFormat::RGB888)), pixelsOf(rgb));
}

TEST(ImageEncoder, WritePngFileStoresTheImageFlipped) {
    ScopedTempDir dir;
    std::string const path = dir.file("shot.png");
    // Top row red, bottom row blue.
    ImageData source(2, 2, PixelFormat::RGBA8888);
    // The colour constants read as RGBA from the highest byte down, so 0xFF0000FF is opaque red.
    // The rectangle is x, y, width, height: {0, 0, 2, 1} covers the whole top row.
    source.fillColor(varmo::image::Color(0xFF0000FFu), {0, 0, 2, 1});
    source.fillColor(varmo::image::Color(0x0000FFFFu), {0, 1, 2, 1});
    ImageEncoder::WritePngFile(source, path);
    auto const bytes = toByteArray(fileBytes(path));
    ImageData const back = decoded(*bytes, PixelFormat::RGBA8888);
    // The bytes are spelled out with the blue row first, so the flip is proved without help from
    // flippedRows. The next check then ties that helper to the same answer.
    EXPECT_EQ(pixelsOf(back), (Bytes{0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(pixelsOf(back), flippedRows(source));
}

TEST(ImageEncoder, FileWritersReplaceALongerFile) {
    ScopedTempDir dir;
    for (bool png : {true, false}) {
        std::string const path = dir.file(png ? "a.png" : "a.jpg");
        Image const large = fx::syntheticImage(400, 300, 3, 51);
        Image const small = fx::syntheticImage(64, 48, 3, 52);
        auto write = [&](Image const& img) {
            if (png) {
                ImageEncoder::WritePngFile(toBitmap(img), path);
            } else {
                ImageEncoder::WriteJpegFile(toBitmap(img), 90, path);
            }
        };
        write(large);
        auto const largeSize = std::filesystem::file_size(path);
        write(small);
        Bytes const bytes = fileBytes(path);
        // If the writer only overwrote the start of the old file, the length would still be that
        // of the large image, so a smaller length proves the file was cut. It is an ASSERT because
        // the checks below mean little without it.
        ASSERT_LT(bytes.size(), largeSize);
        auto const array = toByteArray(bytes);
        // A stale tail would hide a JPEG's end marker or leave junk after IEND.
        ImageHeader const header = ImageDecoder().decodeHeader(*array, array->getLength());
        EXPECT_EQ(header.width, 64u) << (png ? "png" : "jpeg");
        EXPECT_EQ(header.height, 48u);
        ImageData const back = decoded(*array, PixelFormat::RGB888);
        // The two writers differ in row order as well as in loss: the PNG is compared exactly with
        // the flipped rows, the JPEG within 30 dB of the rows as they were.
        Bytes expected = small.pixels;
        if (png) {
            ImageData const flipped = toBitmap(small);
            expected = flippedRows(flipped);
            EXPECT_EQ(pixelsOf(back), expected);
        } else {
            EXPECT_GT(psnr(pixelsOf(back), expected), 30);
        }
    }
}

TEST(ImageEncoder, FileErrorsPassThrough) {
    ScopedTempDir dir;
    ImageData const rgb = patterned(2, 2, PixelFormat::RGB888);
    EXPECT_THROW(ImageEncoder::WritePngFile(rgb, dir.file("missing/dir/a.png")), std::runtime_error);
    // The path given here is the directory itself, which can't be opened as an output file. The
    // line above fails for the other reason, a parent directory that does not exist.
    EXPECT_THROW(ImageEncoder::WriteJpegFile(rgb, 80, dir.path()), std::runtime_error);
}

}  // namespace
