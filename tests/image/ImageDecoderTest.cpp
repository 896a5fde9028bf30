/*
 * Checks that ImageDecoder reads headers and pixels from PNG, JPEG and WebP bytes, and that it
 * refuses, with a log line, input it cannot take. Test images come from seeded generators in the
 * fixtures, are encoded in memory, and pass through headerOf and decodeInto, or decodeTo565 for
 * the direct RGB565 path. A typical test reads the header first, builds the bitmap from it,
 * decodes, and compares pixelsOf with the source. LogCapture objects are scoped tightly or cleared
 * between steps, so that a log check counts only the call it belongs to. The later tests cut or
 * damage the sample files, measure cost in a child process, and decode from several threads.
 */
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CodecSupport.h"
#include "fixtures/Corruptors.h"
#include "fixtures/Random.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/image/PixelFormatConverter.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::image::ImageData;
using varmo::image::ImageDecoder;
using varmo::image::ImageFormat;
using varmo::image::ImageHeader;
using varmo::image::PixelFormat;
using varmo::fixtures::patchJpegSize;
using varmo::fixtures::patchPngSize;
using varmo::test::LogCapture;
using namespace varmo::test::codec;
namespace fx = varmo::fixtures;

// The array made by toByteArray is a temporary of this full expression, so it outlives the call.
// The length passed is the whole of bytes; tests that need a position or another length build the
// array themselves.
ImageHeader headerOf(Bytes const& bytes) { return ImageDecoder().decodeHeader(*toByteArray(bytes), bytes.size()); }

// The caller picks both the format and the bitmap, so a test can pass a format that disagrees with
// the bytes or a bitmap of the wrong size. The result is the decoder's own success flag.
bool decodeInto(ImageData& bitmap, Bytes const& bytes, ImageFormat format) {
    return ImageDecoder().decode(&bitmap, *toByteArray(bytes), format, bytes.size());
}

// An RGBA image with a few pixels of each kind: opaque, half and fully
// transparent (with a colour under the transparent ones).
Image smallRgba() {
    // The braces give width, height, channels and pixels, so 4 x 2 pixels at four channels need
    // the 32 bytes set next.
    Image img{4, 2, 4, {}};
    img.pixels = {255, 0,   0,   255, 0,  255, 0,  128, 10, 20, 30, 0,   0,   0,   255, 255,
                  1,   2,   3,   0,   40, 50,  60, 255, 70, 80, 90, 200, 100, 110, 120, 0};
    return img;
}

// What the PNG decoder gives for an RGBA image: transparent pixels turn into
// transparent white.
Bytes whitened(Bytes rgba) {
    // Testing i + 3 against the size, instead of i against size - 3, keeps the unsigned arithmetic
    // from wrapping on an empty buffer and skips an incomplete last pixel.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0) {
            // Only the colour is replaced and alpha stays 0, so (10, 20, 30, 0) becomes (255, 255,
            // 255, 0).
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
        }
    }
    return rgba;
}

// Takes the first channel as the grey value and keeps the fourth as alpha, with no weighting of
// the three colours. The pixel (255, 0, 0, 255) becomes (255, 255).
Image toGrayAlpha(Image const& rgba) {
    Image out{rgba.width, rgba.height, 2, {}};
    for (std::size_t i = 0; i + 3 < rgba.pixels.size(); i += 4) {
        out.pixels.push_back(rgba.pixels[i]);
        out.pixels.push_back(rgba.pixels[i + 3]);
    }
    return out;
}

// The size in the frame header, baseline or progressive.
Bytes appended(Bytes bytes, Bytes const& tail) {
    // The first parameter is a copy, so the sample passed in stays as it was and can be extended
    // again with another tail.
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// A header can be partly usable: the 16-bit PNG and the CMYK JPEG still report their size and file
// format, but with PixelFormat::Unknown and a log line. Callers must therefore check the pixel
// format before they make a bitmap.
TEST(ImageDecoder, HeadersOfEveryKind) {
    Image const gray = fx::syntheticImage(19, 7, 1, 1);
    Image const rgb = fx::syntheticImage(19, 7, 3, 2);
    Image const rgba = fx::syntheticImage(19, 7, 4, 3);
    Image opaque = smallRgba();
    // Makes all eight pixels opaque, including the half transparent one. The palette PNG made from
    // this image is expected to report RGB888, while the same palette encoding of smallRgba
    // reports RGBA8888.
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    Image cmyk = rgba;  // four channels, read as C, M, Y, K

    struct Case {
        const char* name;
        Bytes bytes;
        ImageHeader expected;
        const char* log;  // a line that must be logged, or null for none
    };
    Case const cases[] = {
        {"png gray", fx::encodePng(gray), {19, 7, PixelFormat::Gray, ImageFormat::PNG}, nullptr},
        {"png gray alpha", fx::encodePng(toGrayAlpha(rgba)), {19, 7, PixelFormat::GrayAlpha, ImageFormat::PNG}, nullptr},
        {"png rgb", fx::encodePng(rgb), {19, 7, PixelFormat::RGB888, ImageFormat::PNG}, nullptr},
        {"png rgba", fx::encodePng(rgba), {19, 7, PixelFormat::RGBA8888, ImageFormat::PNG}, nullptr},
        {"png palette", fx::encodePngPalette(opaque), {4, 2, PixelFormat::RGB888, ImageFormat::PNG}, nullptr},
        {"png palette trns", fx::encodePngPalette(smallRgba()), {4, 2, PixelFormat::RGBA8888, ImageFormat::PNG}, nullptr},
        {"png 16-bit", fx::encodePng16(rgb), {19, 7, PixelFormat::Unknown, ImageFormat::PNG},
         "unsupport png pixel format: 6"},
        {"jpeg gray", fx::encodeJpeg(gray), {19, 7, PixelFormat::Gray, ImageFormat::JPEG}, nullptr},
        {"jpeg rgb", fx::encodeJpeg(rgb), {19, 7, PixelFormat::RGB888, ImageFormat::JPEG}, nullptr},
        {"jpeg cmyk", fx::encodeJpegCmyk(cmyk), {19, 7, PixelFormat::Unknown, ImageFormat::JPEG},
         "unsupport jpeg color space"},
        {"webp lossy", fx::encodeWebpLossy(rgb), {19, 7, PixelFormat::RGB888, ImageFormat::WEBP}, nullptr},
        {"webp lossy alpha", fx::encodeWebpLossy(rgba), {19, 7, PixelFormat::RGBA8888, ImageFormat::WEBP}, nullptr},
        {"webp lossless alpha", fx::encodeWebpLossless(rgba), {19, 7, PixelFormat::RGBA8888, ImageFormat::WEBP},
         nullptr},
    };
    for (Case const& c : cases) {
        // A new capture for each case, so that the line logged for the 16-bit PNG cannot make the
        // JPEG cases after it fail.
        LogCapture log;
        EXPECT_EQ(headerOf(c.bytes), c.expected) << c.name;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.name;
        } else {
            // front() would be undefined on an empty list, but gtest evaluates the streamed
            // message only when the check fails, and then there is at least one line.
            EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines().front().text;
        }
    }
}

// Pins where the format check ends and the libraries begin. "unsupported image format." means no
// format was recognised, while "invalid webp header" and "invalid png header" mean one was chosen
// and its reader then failed. In all these cases the result is a default ImageHeader.
TEST(ImageDecoder, SniffingNeedsTheWholeSignature) {
    Bytes const jpeg = fx::encodeJpeg(fx::syntheticImage(8, 8, 3, 1));
    // The 4 after RIFF is the little-endian size of what follows, which here is the WEBP tag
    // alone. These 12 bytes are thus a container with no chunk in it.
    Bytes riff12 = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
    struct Case {
        const char* name;
        Bytes bytes;
        const char* log;
    };
    Case const cases[] = {
        {"empty", {}, "unsupported image format."},
        {"jpeg markers in 4 bytes", {0xFF, 0xD8, 0xFF, 0xD9}, "unsupported image format."},
        {"jpeg without its end marker", Bytes(jpeg.begin(), jpeg.end() - 2), "unsupported image format."},
        {"12-byte riff", riff12, "unsupported image format."},
        // One more byte and it is handed to libwebp, which finds no bitstream.
        {"13-byte riff", appended(riff12, {0}), "invalid webp header"},
        {"riff without webp", appended({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, {0}),
         "unsupported image format."},
        {"png signature only", {0x89, 'P', 'N', 'G', 0x0D}, "invalid png header"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "unsupported image format."},
    };
    for (Case const& c : cases) {
        LogCapture log;
        EXPECT_EQ(headerOf(c.bytes), ImageHeader()) << c.name;
        EXPECT_TRUE(log.contains(c.log)) << c.name;
    }
}

TEST(ImageDecoder, ReadsAtThePositionWithoutMovingIt) {
    Bytes const png = fx::encodePng(fx::syntheticImage(5, 3, 3, 1));
    // Three bytes before the PNG and two after it make the result depend on both the position and
    // the length: reading from index 0 would meet 1, 2, 3 instead of a signature.
    Bytes framed = {1, 2, 3};
    framed.insert(framed.end(), png.begin(), png.end());
    framed.insert(framed.end(), {9, 9});
    auto array = toByteArray(framed);
    array->setPosition(3);
    ImageDecoder const decoder;
    EXPECT_EQ(decoder.decodeHeader(*array, png.size()), ImageHeader(5, 3, PixelFormat::RGB888, ImageFormat::PNG));
    // Because the position stays at 3, the decode below can start from the same array without a
    // rewind. A caller that wants to go past the image has to move the position itself.
    EXPECT_EQ(array->getPosition(), 3u);
    ImageData bitmap(5, 3, PixelFormat::RGB888);
    EXPECT_TRUE(decoder.decode(&bitmap, *array, ImageFormat::PNG, png.size()));
    EXPECT_EQ(array->getPosition(), 3u);
    EXPECT_EQ(pixelsOf(bitmap), fx::syntheticImage(5, 3, 3, 1).pixels);
}

TEST(ImageDecoder, LengthBeyondTheArrayIsRefused) {
    Bytes const png = fx::encodePng(fx::syntheticImage(5, 3, 3, 1));
    auto array = toByteArray(png);
    // From position 1 only size - 1 bytes remain, so asking for png.size() is too long by exactly
    // one byte. The length is measured against what is left after the position, not against the
    // whole array.
    array->setPosition(1);
    ImageDecoder const decoder;
    LogCapture log;
    EXPECT_EQ(decoder.decodeHeader(*array, png.size()), ImageHeader());
    ImageData bitmap(5, 3, PixelFormat::RGB888);
    EXPECT_FALSE(decoder.decode(&bitmap, *array, ImageFormat::PNG, png.size()));
    // One line comes from the header read and one from the decode, so both calls make the check on
    // their own.
    EXPECT_EQ(log.count("bytes available"), 2u);
}

// The limit of 16384 holds for each side and includes 16384 itself: 16385 x 1 is refused although
// it has few pixels. At three bytes a pixel, 50000 x 50000 would need 7,500,000,000 bytes, more
// than 32 bits can count.
TEST(ImageDecoder, OversizedHeadersAreRefused) {
    Bytes const png = fx::encodePng(fx::syntheticImage(4, 4, 3, 1));
    Bytes const jpeg = fx::encodeJpeg(fx::syntheticImage(4, 4, 3, 1));
    struct Case {
        const char* name;
        Bytes bytes;
        ImageHeader expected;
    };
    // Only the declared size is patched and the data remains that of a 4 x 4 image. That is enough
    // here, because a header read does not need the pixels.
    Case const cases[] = {
        {"png at the cap", patchPngSize(png, 16384, 16384), {16384, 16384, PixelFormat::RGB888, ImageFormat::PNG}},
        {"png one wider", patchPngSize(png, 16385, 1), {}},
        {"png 50000 square", patchPngSize(png, 50000, 50000), {}},
        {"jpeg at the cap", patchJpegSize(jpeg, 16384, 2), {16384, 2, PixelFormat::RGB888, ImageFormat::JPEG}},
        {"jpeg one taller", patchJpegSize(jpeg, 2, 16385), {}},
        {"jpeg 60000 square", patchJpegSize(jpeg, 60000, 60000), {}},
    };
    for (Case const& c : cases) {
        LogCapture log;
        EXPECT_EQ(headerOf(c.bytes), c.expected) << c.name;
        // Works both ways: a refused size must log this line, and a size at the cap must not. The
        // empty expected header stands for refusal, since its image format is Unknown.
        EXPECT_EQ(log.contains("image too large"), c.expected.imageFormat == ImageFormat::Unknown) << c.name;
    }
}

TEST(ImageDecoder, DecodesEveryKindIntoItsHeaderFormat) {
    Image const gray = fx::syntheticImage(37, 11, 1, 4);
    Image const rgb = fx::syntheticImage(37, 11, 3, 5);
    Image const rgba = fx::syntheticImage(37, 11, 4, 6);
    // Derived from the same RGBA source, so the two-channel case has varied alpha values too.
    Image const ga = toGrayAlpha(rgba);
    struct Case {
        const char* name;
        Bytes bytes;
        Bytes expected;
        double minPsnr;  // 99 for exact; small lossy images keep less
    };
    Case const cases[] = {
        {"png gray", fx::encodePng(gray), gray.pixels, 99},
        {"png gray alpha", fx::encodePng(ga), ga.pixels, 99},
        {"png rgb", fx::encodePng(rgb), rgb.pixels, 99},
        {"png rgba", fx::encodePng(rgba), whitened(rgba.pixels), 99},
        {"png palette trns", fx::encodePngPalette(smallRgba()), whitened(smallRgba().pixels), 99},
        {"jpeg gray", fx::encodeJpeg(gray), gray.pixels, 30},
        {"jpeg rgb", fx::encodeJpeg(rgb), rgb.pixels, 30},
        {"webp lossless rgba", fx::encodeWebpLossless(rgba), rgba.pixels, 99},
        {"webp lossy rgb", fx::encodeWebpLossy(rgb), rgb.pixels, 25},
    };
    for (Case const& c : cases) {
        LogCapture log;
        ImageHeader const header = headerOf(c.bytes);
        // Size and pixel format come from the header just read, which is the normal calling order.
        // The test thus also proves that a header's pixel format is one the decoder can write for
        // that file.
        ImageData bitmap(header);
        ASSERT_TRUE(decodeInto(bitmap, c.bytes, header.imageFormat)) << c.name;
        // The width of 37 gives RGB rows of 111 bytes, which is not a multiple of four, so a
        // mistake in the row stride would shift the later rows and lower the score.
        EXPECT_GE(psnr(pixelsOf(bitmap), c.expected), c.minPsnr) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

TEST(ImageDecoder, RowsKeepTheBitmapPadding) {
    // 3 RGB pixels fill 9 bytes of each 12-byte row; 5 grey pixels 5 of 8.
    struct Case {
        const char* name;
        Bytes bytes;
        ImageFormat format;
        PixelFormat pixelFormat;
        Image source;
    };
    Image const rgb = fx::syntheticImage(3, 4, 3, 7);
    Image const gray = fx::syntheticImage(5, 4, 1, 8);
    Case const cases[] = {
        {"jpeg rgb", fx::encodeJpeg(rgb), ImageFormat::JPEG, PixelFormat::RGB888, rgb},
        {"png rgb", fx::encodePng(rgb), ImageFormat::PNG, PixelFormat::RGB888, rgb},
        {"webp rgb", fx::encodeWebpLossless(rgb), ImageFormat::WEBP, PixelFormat::RGB888, rgb},
        {"png gray", fx::encodePng(gray), ImageFormat::PNG, PixelFormat::Gray, gray},
        {"jpeg gray", fx::encodeJpeg(gray), ImageFormat::JPEG, PixelFormat::Gray, gray},
    };
    for (Case const& c : cases) {
        // 0xAB is a marker: after the decode, a padding byte with another value shows that a row
        // was written past its last pixel.
        ImageData bitmap = filledBitmap(c.source.width, c.source.height, c.pixelFormat, 0xAB);
        ASSERT_TRUE(decodeInto(bitmap, c.bytes, c.format)) << c.name;
        // Bytes of real pixels in a row: 3 x 3 = 9 for the RGB cases, so bytes 9 to 11 are
        // checked, and 5 x 1 = 5 for grey, so bytes 5 to 7 are.
        std::size_t const used = std::size_t{c.source.width} * c.source.channels;
        for (unsigned int y = 0; y < bitmap.getHeight(); ++y) {
            const unsigned char* row = bitmap.getConstBuffer() + y * bitmap.getLineByteLength();
            for (std::size_t i = used; i < bitmap.getLineByteLength(); ++i) {
                EXPECT_EQ(row[i], 0xAB) << c.name << " row " << y << " byte " << i;
            }
        }
        // One loose limit serves lossless and lossy files alike. It only has to show that the
        // pixels did arrive, because intact padding alone would also be seen after a decode that
        // wrote nothing.
        EXPECT_GE(psnr(pixelsOf(bitmap), c.source.pixels), 25) << c.name;
    }
}

TEST(ImageDecoder, TransparentPngPixelsBecomeTransparentWhite) {
    ImageData bitmap(4, 2, PixelFormat::RGBA8888);
    ASSERT_TRUE(decodeInto(bitmap, fx::encodePng(smallRgba()), ImageFormat::PNG));
    Bytes const pixels = pixelsOf(bitmap);
    // (10, 20, 30, 0) at x = 2 of the first row
    EXPECT_EQ(Bytes(pixels.begin() + 8, pixels.begin() + 12), (Bytes{255, 255, 255, 0}));
    // partly transparent pixels keep their colour
    EXPECT_EQ(Bytes(pixels.begin() + 4, pixels.begin() + 8), (Bytes{0, 255, 0, 128}));
    // Only PNG does this: lossless WebP gives the colour back.
    ASSERT_TRUE(decodeInto(bitmap, fx::encodeWebpLossless(smallRgba()), ImageFormat::WEBP));
    // The bitmap still holds the PNG result from above, so this also shows that the second decode
    // replaces every pixel, those with alpha 0 included.
    EXPECT_EQ(pixelsOf(bitmap), smallRgba().pixels);
}

TEST(ImageDecoder, DecodesIntoOtherAcceptedFormats) {
    Image const rgb = fx::syntheticImage(6, 5, 3, 9);
    Image const gray = fx::syntheticImage(6, 5, 1, 10);
    Bytes const rgbPng = fx::encodePng(rgb);

    ImageData rgba(6, 5, PixelFormat::RGBA8888);
    ASSERT_TRUE(decodeInto(rgba, rgbPng, ImageFormat::PNG));
    Bytes const rgbaPixels = pixelsOf(rgba);
    EXPECT_EQ(dropAlpha(rgbaPixels), rgb.pixels);
    // The PNG has no alpha of its own, so the decoder must fill it in as opaque; indexes 3, 7, 11
    // and so on are the alpha bytes.
    for (std::size_t i = 3; i < rgbaPixels.size(); i += 4) EXPECT_EQ(rgbaPixels[i], 255);

    // A JPEG decodes into a stencil bitmap as grey.
    Bytes const grayJpeg = fx::encodeJpeg(gray);
    ImageData asGray(6, 5, PixelFormat::Gray);
    ImageData asStencil(6, 5, PixelFormat::Stencil8);
    ASSERT_TRUE(decodeInto(asGray, grayJpeg, ImageFormat::JPEG));
    ASSERT_TRUE(decodeInto(asStencil, grayJpeg, ImageFormat::JPEG));
    // Compared with the grey decode and not with the source image, because JPEG is lossy and the
    // source values need not come back exactly.
    EXPECT_EQ(pixelsOf(asStencil), pixelsOf(asGray));

    // A lossless WebP with alpha into RGB888 drops the alpha.
    Image const rgbaSource = fx::syntheticImage(6, 5, 4, 11);
    ImageData rgbBitmap(6, 5, PixelFormat::RGB888);
    ASSERT_TRUE(decodeInto(rgbBitmap, fx::encodeWebpLossless(rgbaSource), ImageFormat::WEBP));
    EXPECT_EQ(pixelsOf(rgbBitmap), dropAlpha(rgbaSource.pixels));

    // 16-bit grey samples land in a Depth16 bitmap unchanged.
    ImageData depth(6, 5, PixelFormat::Depth16);
    ASSERT_TRUE(decodeInto(depth, fx::encodePng16(gray), ImageFormat::PNG));
    for (std::size_t i = 0; i < gray.pixels.size(); ++i) {
        std::uint16_t sample;
        // Pixel i lies in row i / 6 and column i % 6, two bytes each, and rows start a full stride
        // apart: i = 8 is at one stride plus 4 bytes. memcpy reads the sample without assuming
        // anything about alignment.
        std::memcpy(&sample, depth.getConstBuffer() + (i / 6) * depth.getLineByteLength() + (i % 6) * 2, 2);
        // An 8-bit value times 257 repeats its byte in both halves, so 0x12 becomes 0x1212 and 255
        // becomes 65535. With equal halves this check cannot tell one byte order from the other.
        ASSERT_EQ(sample, gray.pixels[i] * 257) << i;
    }
}

// Which pixel formats are accepted depends on the file format: RGBA8888 is refused for a JPEG here
// but accepted for a PNG in the test above. The number at the end of each log line is the value of
// the refused enum.
TEST(ImageDecoder, RefusesFormatsItCannotWrite) {
    Bytes const png = fx::encodePng(fx::syntheticImage(4, 4, 3, 1));
    Bytes const jpeg = fx::encodeJpeg(fx::syntheticImage(4, 4, 3, 1));
    Bytes const webp = fx::encodeWebpLossless(fx::syntheticImage(4, 4, 3, 1));
    struct Case {
        // A reference, so the three encoded files must outlive the case table; they are locals of
        // the test, declared before it.
        Bytes const& bytes;
        ImageFormat format;
        PixelFormat pixelFormat;
        const char* log;
    };
    Case const cases[] = {
        {png, ImageFormat::PNG, PixelFormat::RGB565, "png decoder: unsupported pixel format: 5"},
        {png, ImageFormat::PNG, PixelFormat::RGBA4444, "png decoder: unsupported pixel format: 6"},
        {jpeg, ImageFormat::JPEG, PixelFormat::RGBA8888, "unsupported jpeg pixel format: 4"},
        {jpeg, ImageFormat::JPEG, PixelFormat::GrayAlpha, "unsupported jpeg pixel format: 2"},
        {webp, ImageFormat::WEBP, PixelFormat::Gray, "webp error: unsupported pixel format: 1"},
        {png, ImageFormat::Unknown, PixelFormat::RGB888, "unsupport image format: -1"},
        {png, static_cast<ImageFormat>(3), PixelFormat::RGB888, "unsupport image format: 3"},
    };
    for (Case const& c : cases) {
        LogCapture log;
        // The bitmap has the size of the image, so the refusal can come only from the pixel format
        // or the image format. The last two cases pass a valid PNG: the format argument decides
        // which decoder runs, not the bytes.
        ImageData bitmap(4, 4, c.pixelFormat);
        EXPECT_FALSE(decodeInto(bitmap, c.bytes, c.format)) << c.log;
        EXPECT_TRUE(log.contains(c.log)) << c.log;
    }
    LogCapture log;
    // A null bitmap is reported as a failure with a log line like the other refusals, not
    // dereferenced.
    EXPECT_FALSE(ImageDecoder().decode(nullptr, *toByteArray(png), ImageFormat::PNG, png.size()));
    EXPECT_FALSE(log.lines().empty());
}

TEST(ImageDecoder, BitmapOfAnotherSizeIsLeftUntouched) {
    // The libraries write the image's rows with the bitmap's stride: into a
    // smaller bitmap that would run past its buffer.
    Image const rgb = fx::syntheticImage(16, 16, 3, 12);
    struct Case {
        const char* name;
        Bytes bytes;
        ImageFormat format;
    };
    Case const cases[] = {
        {"png", fx::encodePng(rgb), ImageFormat::PNG},
        {"jpeg", fx::encodeJpeg(rgb), ImageFormat::JPEG},
        {"webp", fx::encodeWebpLossless(rgb), ImageFormat::WEBP},
    };
    for (Case const& c : cases) {
        // The size must match exactly, so a bitmap one column wider is refused as well. The 15 x
        // 16 one matters most: 45 bytes padded to a multiple of four give 48, the same stride as
        // for 16 pixels, so comparing strides or buffer lengths would not notice the difference.
        for (auto [w, h] : {std::pair{4u, 4u}, std::pair{16u, 15u}, std::pair{15u, 16u}, std::pair{17u, 16u}}) {
            LogCapture log;
            ImageData bitmap = filledBitmap(w, h, PixelFormat::RGB888, 0xAB);
            EXPECT_FALSE(decodeInto(bitmap, c.bytes, c.format)) << c.name << " " << w << "x" << h;
            EXPECT_TRUE(log.contains("the bitmap is")) << c.name;
            // The size check has to come before the first row is written. A decoder that failed
            // only after some output would leave bytes other than 0xAB.
            EXPECT_TRUE(std::all_of(bitmap.getConstBuffer(), bitmap.getConstBuffer() + bitmap.getLength(),
                                    [](unsigned char b) { return b == 0xAB; }))
                << c.name;
        }
    }
}

// One encoded file together with what the decoder says about its intact form. The header starts
// empty and is filled in by the function that builds the list; the tests size their bitmaps from
// it.
struct Sample {
    const char* name;
    Bytes bytes;
    ImageFormat format;
    ImageHeader header;
};

// The palette sample is 4 x 2 while the others are 9 x 6, so users of the list must take sizes
// from the header and not assume one. The images are kept small because tests decode them at every
// cut length or hundreds of times.
std::vector<Sample> samplesOfEveryKind() {
    Image const gray = fx::syntheticImage(9, 6, 1, 21);
    Image const rgb = fx::syntheticImage(9, 6, 3, 22);
    Image const rgba = fx::syntheticImage(9, 6, 4, 23);
    std::vector<Sample> samples = {
        {"png gray", fx::encodePng(gray), ImageFormat::PNG, {}},
        {"png gray alpha", fx::encodePng(toGrayAlpha(rgba)), ImageFormat::PNG, {}},
        {"png rgb", fx::encodePng(rgb), ImageFormat::PNG, {}},
        {"png rgba", fx::encodePng(rgba), ImageFormat::PNG, {}},
        {"png palette", fx::encodePngPalette(smallRgba()), ImageFormat::PNG, {}},
        {"jpeg gray", fx::encodeJpeg(gray), ImageFormat::JPEG, {}},
        {"jpeg rgb", fx::encodeJpeg(rgb), ImageFormat::JPEG, {}},
        {"webp lossy", fx::encodeWebpLossy(rgb), ImageFormat::WEBP, {}},
        {"webp lossy alpha", fx::encodeWebpLossy(rgba), ImageFormat::WEBP, {}},
        {"webp lossless alpha", fx::encodeWebpLossless(rgba), ImageFormat::WEBP, {}},
    };
    // The reference header is the decoder's own reading of the undamaged file. Whether that
    // reading is right is checked by the header test, not here.
    for (Sample& s : samples) s.header = headerOf(s.bytes);
    return samples;
}

TEST(ImageDecoder, TruncatedImagesFailWithALogLine) {
    ImageDecoder const decoder;
    for (Sample const& s : samplesOfEveryKind()) {
        // Stops before a bitmap is made from a header that could not be read, which would make all
        // the later comparisons meaningless.
        ASSERT_NE(s.header.pixelFormat, PixelFormat::Unknown) << s.name;
        ImageData whole(s.header);
        ASSERT_TRUE(decoder.decode(&whole, *toByteArray(s.bytes), s.format, s.bytes.size())) << s.name;
        // Pixels of the undamaged file, kept as the reference for PNG cuts that are still expected
        // to decode.
        Bytes const full = pixelsOf(whole);
        fx::forEachPrefix(s.bytes, [&](std::span<std::uint8_t const> prefix) {
            auto const array = toByteArray(prefix);
            auto const length = static_cast<unsigned int>(prefix.size());
            LogCapture log;
            ImageHeader const header = decoder.decodeHeader(*array, length);
            // The first bytes of a PNG or WebP hold the whole header; the
            // rest of a header read must fail.
            if (header != ImageHeader()) {
                EXPECT_EQ(header, s.header) << s.name << " cut at " << length;
                // A cut JPEG has lost its end marker and is not recognised at all, so unlike PNG
                // and WebP it must never give a header, however much of the file is left.
                EXPECT_NE(s.format, ImageFormat::JPEG) << s.name << " cut at " << length;
            } else {
                EXPECT_FALSE(log.lines().empty()) << s.name << " cut at " << length;
            }
            // Without this, a line logged by the failed header read could satisfy the check on the
            // decode below.
            log.clear();
            ImageData bitmap(s.header);
            bool const decoded = decoder.decode(&bitmap, *array, s.format, length);
            // A PNG that lost no more than its 12-byte end chunk still holds
            // every pixel, each row checked: it decodes whole.
            if (s.format == ImageFormat::PNG && length + 12 >= s.bytes.size()) {
                ASSERT_TRUE(decoded) << s.name << " cut at " << length;
                EXPECT_EQ(pixelsOf(bitmap), full) << s.name << " cut at " << length;
                // Leaves only the lambda, so the walk goes on with the next prefix. The ASSERT
                // above ends just this prefix in the same way.
                return;
            }
            EXPECT_FALSE(decoded) << s.name << " cut at " << length;
            EXPECT_FALSE(log.lines().empty()) << s.name << " cut at " << length;
        });
    }
}

// A few bytes may declare a picture of 16000 x 16000 and then end: the
// caller makes the bitmap from the header, and the decoder must give up
// where the data does instead of making up the rest of the picture.
TEST(ImageDecoder, DataThatEndsEarlyCostsNoMoreThanItsBytes) {
    Image const rgb = fx::syntheticImage(256, 256, 3, 41);
    ImageData const bitmap = toBitmap(rgb);
    auto const progressive = varmo::image::ImageEncoder().encode(bitmap, ImageFormat::JPEG, false);
    // 1,282 bytes of the file and its end marker.
    auto const cutJpeg = [](Bytes jpeg) {
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda has to
        // return the bytes.
        EXPECT_GT(jpeg.size(), 2000u) << "the cut must fall inside the image data";
        jpeg = patchJpegSize(std::move(jpeg), 16000, 16000);
        // The size is patched while the file is still whole, then the data is cut. The marker goes
        // back on the end because a JPEG without it is refused before decoding starts, and then no
        // decoding cost would be measured.
        jpeg.resize(1282);
        jpeg.insert(jpeg.end(), {0xFF, 0xD9});
        return jpeg;
    };
    auto cutPng = patchPngSize(fx::encodePng(fx::syntheticImage(256, 256, 4, 42)), 16000, 16000);
    EXPECT_GT(cutPng.size(), 2000u);
    // Same 1284 bytes as the JPEG cases, which are 1282 plus the two marker bytes, so one length
    // serves all three.
    cutPng.resize(1284);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Case const cases[] = {
        {"baseline jpeg", cutJpeg(fx::encodeJpeg(rgb))},
        {"progressive jpeg", cutJpeg(toBytes(*progressive))},
        {"png", cutPng},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), 1284u);
        ImageHeader const header = headerOf(c.bytes);
        ASSERT_EQ(header.width, 16000u);
        ASSERT_NE(header.pixelFormat, PixelFormat::Unknown);
        auto const array = toByteArray(c.bytes);
        // The lambdas capture header and array by reference, so they may run only within this pass
        // of the loop, where both are alive.
        std::vector<std::pair<const char*, std::function<bool()>>> decodes = {
            {"decode", [&] {
                 // Made inside the measured function, so the bitmap counts towards the cost. For
                 // RGB888 it has 16000 x 16000 x 3 = 768,000,000 bytes, far above the growth limit
                 // below, which can hold only while most of it stays unwritten.
                 ImageData image(header);
                 return ImageDecoder().decode(&image, *array, header.imageFormat, 1284);
             }}};
        // The direct path to RGB565 exists for JPEG alone, so the PNG is measured with the general
        // decode only.
        if (header.imageFormat == ImageFormat::JPEG) {
            decodes.emplace_back("decodeJpegToRgb565", [&] {
                ImageData image(header.width, header.height, PixelFormat::RGB565);
                return ImageDecoder().decodeJpegToRgb565(&image, *array, 1284);
            });
        }
        // Not a structured binding: a lambda below takes the function, and
        // clang does not capture bindings.
        for (auto const& entry : decodes) {
            auto const& decode = entry.second;
            SCOPED_TRACE(entry.first);
            varmo::test::ChildCost const cost = varmo::test::costInChild(decode, [&] { decode(); });
            // The other fields mean something only if the child ran, so the test stops here
            // otherwise.
            ASSERT_TRUE(cost.ran);
            EXPECT_FALSE(cost.result);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
            // A sanitizer's allocator writes the shadow of the whole declared
            // bitmap at allocation: the cost is its own, not the decoder's.
            continue;
#endif
            // Filling a whole picture of 256,000,000 pixels would go far beyond these limits. Each
            // message prints the other figure, so one failure shows both costs.
            EXPECT_LT(cost.cpuMilliseconds, 50.0) << "peak growth " << cost.peakGrowthKb << " kB";
            EXPECT_LT(cost.peakGrowthKb, 50L * 1024) << "processor time " << cost.cpuMilliseconds << " ms";
        }
    }
}

TEST(ImageDecoder, TrailingBytesAfterTheImage) {
    // Every format stops at its own end (a JPEG at its end marker), as the
    // libraries do: what follows changes neither the header nor the pixels.
    for (Bytes const& tail : {Bytes(2, 0x00), Bytes(37, 0x5A), Bytes{0xFF, 0xD8, 0xFF}}) {
        for (Sample const& s : samplesOfEveryKind()) {
            SCOPED_TRACE(std::string(s.name) + " + " + std::to_string(tail.size()) + " bytes");
            Bytes const bytes = appended(s.bytes, tail);
            LogCapture log;
            ImageHeader const header = headerOf(bytes);
            EXPECT_EQ(header, s.header);
            ImageData withTail(header);
            // Decoded again from the untouched sample, so lossy formats are compared with their
            // own decode and must match exactly.
            ImageData plain(header);
            ASSERT_TRUE(decodeInto(withTail, bytes, s.format));
            ASSERT_TRUE(decodeInto(plain, s.bytes, s.format));
            EXPECT_EQ(pixelsOf(withTail), pixelsOf(plain));
        }
    }
}

TEST(ImageDecoder, CorruptBytesNeverCrash) {
    // Random byte changes anywhere past the signature; run under ASan this
    // checks that no library reads or writes outside its buffers. A failure
    // must say so in the log.
    ImageDecoder const decoder;
    // The fixed seed gives the same damage on each run, so the sample name and round in a failure
    // message are enough to repeat it.
    fx::Random rng(77);
    for (Sample const& s : samplesOfEveryKind()) {
        for (int round = 0; round < 150; ++round) {
            Bytes bytes = s.bytes;
            int const changes = 1 + static_cast<int>(rng.between(0, 3));
            for (int k = 0; k < changes; ++k) {
                // Bytes 0 to 3 are never changed, so PNG keeps its first four signature bytes and
                // WebP its RIFF tag. The upper bound is the last valid index.
                auto const at = static_cast<std::size_t>(rng.between(4, static_cast<std::int64_t>(bytes.size()) - 1));
                // The new value may equal the old one or fall where it does no harm, so a
                // successful decode is allowed. Only a failure without a log line is an error.
                bytes[at] = static_cast<std::uint8_t>(rng.next());
            }
            auto const array = toByteArray(bytes);
            auto const length = static_cast<unsigned int>(bytes.size());
            LogCapture log;
            ImageHeader const header = decoder.decodeHeader(*array, length);
            if (header.pixelFormat != PixelFormat::Unknown) {
                // Sized from the damaged header, which may declare other dimensions than the
                // sample did; header and decode must still agree with each other.
                ImageData bitmap(header);
                if (!decoder.decode(&bitmap, *array, header.imageFormat, length)) {
                    EXPECT_FALSE(log.lines().empty()) << s.name << " round " << round;
                }
            }
            // Decoding into the original size whatever the header says.
            log.clear();
            // Now the size and format come from the undamaged sample. If the damage changed the
            // declared size, the decoder has to refuse this bitmap instead of writing rows that do
            // not fit.
            ImageData bitmap(s.header);
            if (!decoder.decode(&bitmap, *array, s.format, length)) {
                EXPECT_FALSE(log.lines().empty()) << s.name << " round " << round;
            }
        }
    }
}

// ---- colour JPEGs straight to RGB565 ----

// The reference: the whole-image decode to RGB888, then the converter.
Bytes decodedThenPacked(Bytes const& jpeg) {
    ImageHeader const header = headerOf(jpeg);
    ImageData rgb(header);
    // EXPECT instead of ASSERT because the function returns a value. If the decode fails the test
    // is already marked as failed, and the comparison that follows means nothing.
    EXPECT_TRUE(decodeInto(rgb, jpeg, ImageFormat::JPEG));
    ImageData packed(header.width, header.height, PixelFormat::RGB565);
    varmo::image::PixelFormatConverter::RGBtoRGB565(&packed, rgb);
    return pixelsOf(packed);
}

// The length is a parameter of its own, not taken from the bytes, so that a test can claim more
// data than the array holds.
bool decodeTo565(ImageData& bitmap, Bytes const& jpeg, unsigned int length) {
    return ImageDecoder().decodeJpegToRgb565(&bitmap, *toByteArray(jpeg), length);
}

// Baseline 4:4:4 and progressive 4:2:0 files, with row lengths that end
// inside a vector run and heights that end inside a batch of rows.
std::vector<Sample> colourJpegs() {
    // The sample list needs both kinds of JPEG; this lambda goes through the library's own
    // encoder, whose last argument is false here, and copies the result into plain bytes.
    auto const progressive = [](Image const& img) {
        return toBytes(*varmo::image::ImageEncoder().encode(toBitmap(img), ImageFormat::JPEG, false));
    };
    std::vector<Sample> samples = {
        {"baseline 37 x 53", fx::encodeJpeg(fx::syntheticImage(37, 53, 3, 61)), ImageFormat::JPEG, {}},
        {"baseline 1 x 1", fx::encodeJpeg(fx::syntheticImage(1, 1, 3, 62)), ImageFormat::JPEG, {}},
        {"baseline 256 x 17", fx::encodeJpeg(fx::syntheticImage(256, 17, 3, 63)), ImageFormat::JPEG, {}},
        {"progressive 61 x 45", progressive(fx::syntheticImage(61, 45, 3, 64)), ImageFormat::JPEG, {}},
        {"progressive 128 x 128", progressive(fx::syntheticImage(128, 128, 3, 65)), ImageFormat::JPEG, {}},
    };
    for (Sample& s : samples) {
        s.header = headerOf(s.bytes);
    }
    return samples;
}

TEST(ImageDecoderRgb565, SamePixelsAsDecodeThenPack) {
    for (Sample const& s : colourJpegs()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.header.pixelFormat, PixelFormat::RGB888);
        LogCapture log;
        ImageData bitmap = filledBitmap(s.header.width, s.header.height, PixelFormat::RGB565);
        ASSERT_TRUE(decodeTo565(bitmap, s.bytes, static_cast<unsigned int>(s.bytes.size())));
        // An exact comparison is possible although JPEG is lossy, because both paths decode the
        // same file. The direct path may not round or pack any pixel differently from the two-step
        // one.
        EXPECT_EQ(pixelsOf(bitmap), decodedThenPacked(s.bytes));
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(ImageDecoderRgb565, RefusesWhatItCannotWrite) {
    Bytes const rgb = fx::encodeJpeg(fx::syntheticImage(19, 7, 3, 66));
    Image cmyk = fx::syntheticImage(19, 7, 4, 67);
    struct Case {
        const char* name;
        Bytes bytes;
        unsigned int width, height;
        PixelFormat format;
        unsigned int length;  // 0: the whole file
    };
    Case const cases[] = {
        {"grey jpeg", fx::encodeJpeg(fx::syntheticImage(19, 7, 1, 68)), 19, 7, PixelFormat::RGB565, 0},
        {"cmyk jpeg", fx::encodeJpegCmyk(cmyk), 19, 7, PixelFormat::RGB565, 0},
        {"an RGB888 bitmap", rgb, 19, 7, PixelFormat::RGB888, 0},
        {"a bitmap of another size", rgb, 19, 8, PixelFormat::RGB565, 0},
        {"a png", fx::encodePng(fx::syntheticImage(19, 7, 3, 69)), 19, 7, PixelFormat::RGB565, 0},
        {"a length past the array", rgb, 19, 7, PixelFormat::RGB565,
         static_cast<unsigned int>(rgb.size()) + 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ImageData bitmap = filledBitmap(c.width, c.height, c.format);
        // A length of 0 in the table is replaced by the real size. The last case asks for one byte
        // more than the array has, which the decoder must refuse before reading.
        unsigned int const length = c.length != 0 ? c.length : static_cast<unsigned int>(c.bytes.size());
        EXPECT_FALSE(decodeTo565(bitmap, c.bytes, length));
        EXPECT_FALSE(log.lines().empty());
    }
}

// Every cut of the file fails with a log line, as the whole-image decode
// does, and random damage never reads or writes outside the buffers (run
// under ASan).
TEST(ImageDecoderRgb565, DamagedFilesFailWithALogLine) {
    for (Sample const& s : colourJpegs()) {
        SCOPED_TRACE(s.name);
        fx::forEachPrefix(s.bytes, [&](std::span<std::uint8_t const> prefix) {
            Bytes const cut(prefix.begin(), prefix.end());
            LogCapture log;
            // Made from the intact header, so the bitmap always fits the image and a failure comes
            // from the cut data.
            ImageData bitmap(s.header.width, s.header.height, PixelFormat::RGB565);
            EXPECT_FALSE(decodeTo565(bitmap, cut, static_cast<unsigned int>(cut.size()))) << cut.size();
            EXPECT_FALSE(log.lines().empty()) << cut.size();
        });
        // Created anew for each sample with the same seed, so the damage done to one file does not
        // depend on how many files came before it in the list.
        fx::Random rng(78);
        for (int round = 0; round < 100; ++round) {
            Bytes bytes = s.bytes;
            auto const at =
                static_cast<std::size_t>(rng.between(4, static_cast<std::int64_t>(bytes.size()) - 1));
            bytes[at] = static_cast<std::uint8_t>(rng.next());
            LogCapture log;
            ImageData bitmap(s.header.width, s.header.height, PixelFormat::RGB565);
            ImageData rgb(s.header);
            // The whole-image decode of the same damaged bytes serves as the judge: the test
            // cannot know which damage is fatal, but both paths must decide alike.
            bool const whole = decodeInto(rgb, bytes, ImageFormat::JPEG);
            // Drops what the whole-image decode logged, so that the RGB565 path has to explain its
            // own failure.
            log.clear();
            bool const strips = decodeTo565(bitmap, bytes, static_cast<unsigned int>(bytes.size()));
            EXPECT_EQ(strips, whole) << "round " << round;
            if (!strips) {
                EXPECT_FALSE(log.lines().empty()) << "round " << round;
            }
        }
    }
}

TEST(ImageDecoder, CopiesWebpBuffersWithinBothSizes) {
    Image const rgba = fx::syntheticImage(5, 4, 4, 31);
    Bytes const webp = fx::encodeWebpLossless(rgba);
    WebPDecoderConfig config;
    // Must come before any field is set, since it resets the whole structure. It returns false
    // when the libwebp headers and the linked library do not fit together.
    ASSERT_TRUE(WebPInitDecoderConfig(&config));
    config.output.colorspace = MODE_RGBA;
    // No external memory is set in the config, so libwebp allocates the output buffer, which
    // belongs to this test until WebPFreeDecBuffer.
    ASSERT_EQ(WebPDecode(webp.data(), webp.size(), &config), VP8_STATUS_OK);

    ImageData same = filledBitmap(5, 4, PixelFormat::RGBA8888);
    varmo::image::CopyWebpDecBufferToBitmap(&same, config.output);
    EXPECT_EQ(pixelsOf(same), rgba.pixels);

    // A shorter, narrower bitmap takes what fits and nothing more.
    ImageData small = filledBitmap(3, 2, PixelFormat::RGBA8888);
    varmo::image::CopyWebpDecBufferToBitmap(&small, config.output);
    for (unsigned int y = 0; y < 2; ++y) {
        // Source rows are 5 x 4 = 20 bytes and bitmap rows 3 x 4 = 12. Row 1 of the bitmap
        // therefore holds source bytes 20 to 31; copying without regard to the two strides would
        // give bytes 12 to 23.
        EXPECT_EQ(Bytes(small.getConstBuffer() + y * 12, small.getConstBuffer() + y * 12 + 12),
                  Bytes(rgba.pixels.begin() + y * 20, rgba.pixels.begin() + y * 20 + 12));
    }
    // Has to follow the last use of config.output, as both copies above read from the buffer it
    // frees.
    WebPFreeDecBuffer(&config.output);
}

}  // namespace

namespace {

TEST(ImageDecoderConcurrency, ThreadsDecodeIndependently) {
    // Content workers decode side by side with one decoder each; failures
    // and their log lines interleave with successes.
    std::vector<Sample> const samples = samplesOfEveryKind();
    // Filled by the main thread before any worker starts and only read afterwards, so the workers
    // can share it without a lock. Entry i belongs to samples[i].
    std::vector<Bytes> expected;
    for (Sample const& s : samples) {
        ImageData bitmap(s.header);
        ASSERT_TRUE(decodeInto(bitmap, s.bytes, s.format));
        expected.push_back(pixelsOf(bitmap));
    }
    // Starts after the reference decodes, so the lines it holds come from the workers.
    LogCapture log;
    // The workers count errors here and leave the gtest check to the main thread after the join.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads are starting;
        // everything else is shared by reference and must live until the join.
        threads.emplace_back([&, t] {
            ImageDecoder const decoder;
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    // The offset by t starts each thread on a different sample, so different
                    // formats are decoded at the same time. Thread 2 begins with samples[2] and
                    // wraps round to samples[0].
                    Sample const& s = samples[(i + t) % samples.size()];
                    auto const array = toByteArray(s.bytes);
                    // Every other pass decodes a cut copy, which must fail.
                    bool const cut = (round + t) % 2 == 1;
                    // The array always holds the whole file and only the length shrinks, so the
                    // decoder must stop at the length it was given. Of the 20 rounds each thread
                    // runs, 10 are cut ones.
                    unsigned int const length = cut ? static_cast<unsigned int>(s.bytes.size() / 2)
                                                    : static_cast<unsigned int>(s.bytes.size());
                    ImageData bitmap(s.header);
                    bool const ok = decoder.decode(&bitmap, *array, s.format, length);
                    // ok == cut catches both wrong results: success on a cut file and failure on a
                    // whole one. Pixels are compared only after a success, and the index must be
                    // the same as the one used for s.
                    if (ok == cut || (ok && pixelsOf(bitmap) != expected[(i + t) % samples.size()])) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    // All threads must be joined before the counter and the log are read, and before the shared
    // vectors go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The cut decodes must have left lines in the capture even though four threads were logging at
    // once.
    EXPECT_FALSE(log.lines().empty());
}

}  // namespace
