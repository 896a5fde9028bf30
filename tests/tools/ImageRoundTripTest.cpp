// Embedded images decode with the bare codec libraries to the pixels they
// were made from.
#include <gtest/gtest.h>

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <memory>
#include <span>

#include "fixtures/Images.h"
#include "BareDecode.h"
#include "fixtures/M6g.h"
#include "fixtures/W8q.h"

namespace {

using namespace varmo::fixtures;

// Channel counts other than 4 take the RGB path. A failed decode is recorded and an empty image
// returned, so the caller's size check then fails as well instead of reading through a null
// pointer.
Image decodeWebp(std::span<std::uint8_t const> data, std::uint8_t channels) {
    int width = 0, height = 0;
    std::uint8_t* px = channels == 4 ? WebPDecodeRGBA(data.data(), data.size(), &width, &height)
                                     : WebPDecodeRGB(data.data(), data.size(), &width, &height);
    if (!px) {
        ADD_FAILURE() << "WebP decode failed";
        return {};
    }
    // The pixels are copied into the image before the library's buffer is freed. Width is widened
    // first, so the byte count is computed in size_t.
    Image out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels,
              Bytes(px, px + static_cast<std::size_t>(width) * height * channels)};
    WebPFree(px);
    return out;
}

// Peak signal-to-noise ratio in decibels over all channel bytes. Both images must hold the same
// number of bytes, and at least one. A uniform error of 8 gives a mean square of 64 and 10 *
// log10(65025 / 64), about 30.07 dB, just above the limit used for lossy codecs.
double psnr(Image const& a, Image const& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        double const d = double(a.pixels[i]) - double(b.pixels[i]);
        sum += d * d;
    }
    double const mse = sum / static_cast<double>(a.pixels.size());
    // Identical images have no error to divide by; infinity still passes a greater-than check.
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

enum class Codec { Png, Jpeg, WebpLossless, WebpLossy };

struct Case {
    Codec codec;
    std::uint8_t channels;
    char const* name;
};

Bytes encode(Case const& c, Image const& img) {
    switch (c.codec) {
        case Codec::Png: return encodePng(img);
        case Codec::Jpeg: return encodeJpeg(img);
        case Codec::WebpLossless: return encodeWebpLossless(img);
        case Codec::WebpLossy: return encodeWebpLossy(img);
    }
    return {};
}

// Both WebP kinds share one decoder, because the data itself tells the library which coding was
// used. The channel count has to be passed in, as it selects the output pixel format.
Image decode(Case const& c, std::span<std::uint8_t const> data) {
    switch (c.codec) {
        case Codec::Png: return decodePng(data, c.channels);
        case Codec::Jpeg: return decodeJpeg(data, c.channels);
        case Codec::WebpLossless:
        case Codec::WebpLossy: return decodeWebp(data, c.channels);
    }
    return {};
}

// The assertions leave only this function, so the caller's loop goes on with the next case. The
// byte counts must match before psnr runs, since it indexes both buffers by the length of the
// first.
void expectSamePicture(Case const& c, Image const& source, Image const& decoded) {
    ASSERT_EQ(decoded.width, source.width) << c.name;
    ASSERT_EQ(decoded.height, source.height) << c.name;
    ASSERT_EQ(decoded.pixels.size(), source.pixels.size()) << c.name;
    if (c.codec == Codec::Png || c.codec == Codec::WebpLossless) {
        EXPECT_TRUE(decoded.pixels == source.pixels) << c.name << " is not exact";
    } else {
        EXPECT_GT(psnr(source, decoded), 30.0) << c.name;
    }
}

// Holds only pairs the encoders accept: four-channel JPEG and grey lossless WebP are missing
// because encoding them throws, as the last test checks.
Case const kCases[] = {
    {Codec::Png, 4, "RGBA PNG"},       {Codec::Png, 3, "RGB PNG"},
    {Codec::Png, 1, "grey PNG"},       {Codec::Jpeg, 3, "RGB JPEG"},
    {Codec::Jpeg, 1, "grey JPEG"},     {Codec::WebpLossless, 4, "RGBA lossless WebP"},
    {Codec::WebpLossless, 3, "RGB lossless WebP"}, {Codec::WebpLossy, 3, "RGB lossy WebP"},
};

TEST(FixtureImages, TextureChunkImageDecodesToItsPixels) {
    for (auto const& c : kCases) {
        // Odd sizes catch row-stride mistakes.
        Image const source = syntheticImage(67, 45, c.channels, 3);
        W8qWriter tile(TileKind::RasterMesh, CoordinateType::Int16);
        tile.add(TextureChunk{3, 1, {}, 0, encode(c, source)});
        Bytes const file = tile.bytes();
        // id, kind, four parameters, reserved, u32 length, image
        std::size_t const at = tile.payloadOffset(0);
        // Seven one-byte fields come first, so the little-endian length occupies bytes 7 to 10 and
        // the image starts at 11. Bytes 03 00 00 00 mean a length of 3.
        std::uint32_t const length = file[at + 7] | file[at + 8] << 8 | file[at + 9] << 16 | file[at + 10] << 24;
        // The texture is the only chunk, so its image must end exactly at the end of the file.
        // This also keeps the subspan below within the buffer.
        ASSERT_EQ(at + 11 + length, file.size()) << c.name;
        expectSamePicture(c, source, decode(c, std::span(file).subspan(at + 11, length)));
    }
}

TEST(FixtureImages, ModelTextureImageDecodesToItsPixels) {
    for (auto const& c : kCases) {
        Image const source = syntheticImage(33, 70, c.channels, 5);
        M6gWriter model;
        model.add(M6gTexture{0, "t", 1, encode(c, source)});
        Bytes const file = model.bytes();
        // reserved, 8-character text, id, u32 length, image
        std::size_t const at = model.bodyOffset(0);
        // Two reserved bytes, eight of text and two of id put the length at 12 and the image at
        // 16, counted from the end of the chunk id.
        std::uint32_t const length = file[at + 12] | file[at + 13] << 8 | file[at + 14] << 16 | file[at + 15] << 24;
        ASSERT_EQ(at + 16 + length, file.size()) << c.name;
        expectSamePicture(c, source, decode(c, std::span(file).subspan(at + 16, length)));
    }
}

TEST(FixtureImages, SyntheticAlphaIncludesTransparentPixels) {
    // Lossless WebP must keep the colour under alpha 0 too; the source image
    // has such pixels, so the exact round trip above covers it.
    Image const img = syntheticImage(64, 8, 4, 1);
    bool transparent = false, opaque = false;
    // Starts at the first pixel's alpha byte and steps over whole RGBA pixels.
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
        transparent |= img.pixels[i] == 0;
        opaque |= img.pixels[i] == 255;
    }
    EXPECT_TRUE(transparent);
    EXPECT_TRUE(opaque);
}

// The file layouts the codec tests rely on, read from the bytes themselves.
TEST(FixtureImages, SpecialKindsHaveTheirLayout) {
    auto contains = [](Bytes const& b, std::string_view what) {
        return std::search(b.begin(), b.end(), what.begin(), what.end()) != b.end();
    };
    Image rgba = syntheticImage(4, 2, 4, 1);
    // A few colours, one of them transparent.
    for (std::size_t i = 0; i < rgba.pixels.size(); ++i) rgba.pixels[i] = static_cast<std::uint8_t>((i % 8) * 30);
    Bytes const palette = encodePngPalette(rgba);
    // In a PNG the 8-byte signature, the chunk length and type, and the width and height take 24
    // bytes, so the bit depth is byte 24 and the colour type byte 25.
    EXPECT_EQ(palette[25], 3) << "colour type: palette";
    EXPECT_TRUE(contains(palette, "PLTE"));
    EXPECT_TRUE(contains(palette, "tRNS"));

    Bytes const deep = encodePng16(syntheticImage(4, 2, 3, 1));
    EXPECT_EQ(deep[24], 16) << "bit depth";
    EXPECT_EQ(deep[25], 2) << "colour type: RGB";
    Bytes const grayAlpha = encodePng(Image{2, 1, 2, Bytes{10, 0, 20, 255}});
    EXPECT_EQ(grayAlpha[25], 4) << "colour type: grey + alpha";

    // A four-component frame: the SOF's component count follows its size fields.
    Bytes const cmyk = encodeJpegCmyk(syntheticImage(8, 8, 4, 1));
    // The search starts after the two-byte start-of-image marker and looks for FF C0, the baseline
    // frame header. Marker, length, precision, height and width take 2 + 2 + 1 + 2 + 2 bytes,
    // which puts the component count at offset 9.
    std::size_t sof = 2;
    while (sof + 9 < cmyk.size() && !(cmyk[sof] == 0xFF && cmyk[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 9, cmyk.size());
    EXPECT_EQ(cmyk[sof + 9], 4);
}

TEST(FixtureImages, UnstorableChannelCountsThrow) {
    EXPECT_THROW(encodeJpeg(syntheticImage(4, 4, 4, 1)), FixtureError);
    EXPECT_THROW(encodeWebpLossless(syntheticImage(4, 4, 1, 1)), FixtureError);
    // A 4 x 4 RGB image needs 48 bytes, so a buffer of 10 must be refused.
    EXPECT_THROW(encodePng(Image{4, 4, 3, Bytes(10)}), FixtureError);
    EXPECT_THROW(syntheticImage(4, 4, 2, 1), FixtureError);
}

}  // namespace
