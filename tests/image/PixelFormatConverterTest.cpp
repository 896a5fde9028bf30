/*
 * Runs the pixel format conversions on generated bitmaps and compares the entire destination
 * buffer with one built pixel by pixel from a separate rule. The conversions table pairs each
 * converter call with its formats and its rule, and serves both the value test and the refusal
 * test. Buffers start out filled with a sentinel, so a write into row padding shows up as a
 * difference. Further tests run through the 16-bit values in full, cover short and odd row
 * lengths, and fix how expansion to RGBA picks a conversion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace {

using varmo::image::Color;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::image::PixelFormatConverter;
using varmo::test::LogCapture;
using Bytes = std::vector<unsigned char>;

// Fills the buffers before pixels are written. In a target it marks the bytes a conversion has not
// touched; in a source it keeps the padding at a known value, so padding read as a pixel gives a
// wrong result.
constexpr unsigned char kSentinel = 0xAB;
// 257 pixels a row: every byte value appears, and the one- and three-byte
// formats get padded rows.
constexpr unsigned int kWidth = 257;
// The second row is there to catch a conversion that steps from row to row by width times pixel
// size instead of by the line length; with a single row both would agree.
constexpr unsigned int kHeight = 2;

using u8 = unsigned char;

// Source pixel number i of a format: the channels run through all byte
// values at different rates, and alpha is 0 at i = 0.
Bytes sourcePixel(PixelFormat format, unsigned int i) {
    auto const r = static_cast<u8>(i);
    // The factors 7 and 13 are odd, so g and a pass through all 256 byte values in any 256 pixels
    // in a row. Since the channels move at different rates, mixing two of them up changes the
    // result.
    auto const g = static_cast<u8>(i * 7 + 3);
    auto const b = static_cast<u8>(255 - i);
    auto const a = static_cast<u8>(i * 13);
    // The multiplier is odd, so the low 16 bits do not repeat within 65536 pixels. Pixel 0 gives
    // 0x0051, stored low byte first as 51 00.
    unsigned int const v16 = (i * 0x9E37u + 0x51u) & 0xFFFFu;
    switch (format) {
        case PixelFormat::RGBA8888:
            return {r, g, b, a};
        case PixelFormat::RGB888:
            return {r, g, b};
        case PixelFormat::GrayAlpha:
            return {r, a};
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
            return {static_cast<u8>(v16), static_cast<u8>(v16 >> 8)};
        // One byte serves Gray and Stencil8. Depth16 lands here too, but its pixel contents don't
        // matter: it is used only where no conversion is expected.
        default:
            return {r};
    }
}

// Steps rows by the line length, which includes padding, and pixels by the pixel size. The
// expected buffers are addressed through this as well, so it must agree with the layout of
// ImageData.
std::size_t offsetOf(ImageData const& image, unsigned int x, unsigned int y) {
    return static_cast<std::size_t>(y) * image.getLineByteLength() + x * image.getPixelSize();
}

// Pixels are numbered across rows, y * w + x, so the second row goes on where the first ended
// instead of repeating it.
ImageData makeSource(PixelFormat format, unsigned int w = kWidth, unsigned int h = kHeight) {
    ImageData image(w, h, format);
    std::memset(image.getBuffer(), kSentinel, image.getLength());
    for (unsigned int y = 0; y < h; ++y) {
        for (unsigned int x = 0; x < w; ++x) {
            Bytes const p = sourcePixel(format, y * w + x);
            std::memcpy(image.getBuffer() + offsetOf(image, x, y), p.data(), p.size());
        }
    }
    return image;
}

ImageData makeTarget(PixelFormat format, unsigned int w = kWidth, unsigned int h = kHeight) {
    ImageData image(w, h, format);
    std::memset(image.getBuffer(), kSentinel, image.getLength());
    return image;
}

// Includes the padding of each row, unlike a comparison of pixels alone. That is how the tests
// notice a write past the end of a row.
Bytes allBytes(ImageData const& image) {
    return Bytes(image.getConstBuffer(), image.getConstBuffer() + image.getLength());
}

// Low byte first, so 0x1234 becomes 34 12. This fixes the byte order the packed formats must have
// in memory.
Bytes le16(unsigned int v) {
    return {static_cast<u8>(v), static_cast<u8>(v >> 8)};
}
unsigned int fromLe16(Bytes const& s) {
    return s[0] | (s[1] << 8);
}
// Red goes into the highest byte, and a pixel without a fourth byte counts as opaque: 11 22 33
// becomes 0x112233FF. The bytes are made unsigned before shifting, because a value of 128 or more
// shifted by 24 would not fit in an int.
unsigned int packed(Bytes const& s) {
    unsigned int const a = s.size() > 3 ? s[3] : 255u;
    return (unsigned(s[0]) << 24) | (unsigned(s[1]) << 16) | (unsigned(s[2]) << 8) | a;
}
// The result is cut off, not rounded: 200 at alpha 128 is about 100.39 and gives 100. Alpha is
// scaled first and the channel multiplied afterwards; another order can round differently in float
// and end up one step away.
u8 premultiplied(unsigned int c, unsigned int a) {
    return static_cast<u8>(static_cast<float>(c) * (static_cast<float>(a) * Color::Invert255()));
}

// The tint's own alpha, 0x40, is in none of the expected pixels. A conversion that used it in
// place of the source byte would fail.
Color const kTint(0x80C0FF40u);

// run performs the conversion on whole bitmaps, while expected maps the bytes of one source pixel
// to those of one destination pixel. std::function is used so that plain static functions and
// lambdas that fix an extra argument can share the table.
struct Conversion {
    const char* name;
    PixelFormat from;
    PixelFormat to;
    std::function<void(ImageData*, ImageData const&)> run;
    std::function<Bytes(Bytes const&)> expected;
};

std::vector<Conversion> conversions() {
    using P = PixelFormat;
    using C = PixelFormatConverter;
    return {
        {"RGBAtoRGB", P::RGBA8888, P::RGB888,
         [](ImageData* d, ImageData const& s) { C::RGBAtoRGB(d, s, false); },
         [](Bytes const& s) {
             return Bytes{s[0], s[1], s[2]};
         }},
        {"RGBAtoRGB premultiplied", P::RGBA8888, P::RGB888,
         [](ImageData* d, ImageData const& s) { C::RGBAtoRGB(d, s, true); },
         [](Bytes const& s) {
             return Bytes{premultiplied(s[0], s[3]), premultiplied(s[1], s[3]), premultiplied(s[2], s[3])};
         }},
        {"RGBAtoRGBA5551", P::RGBA8888, P::RGB565, C::RGBAtoRGBA5551,
         [](Bytes const& s) {
             // c * 31 / 255 in integer division; alpha bit set unless alpha is 0.
             unsigned int const v = ((s[0] * 31u / 255u) << 11) | ((s[1] * 31u / 255u) << 6) |
                                    ((s[2] * 31u / 255u) << 1) | (s[3] != 0 ? 1u : 0u);
             // Opaque white gives 31 in all three fields plus the alpha bit, 0xFFFF. A channel of
             // 200 gives 200 * 31 / 255 = 24. The destination is declared RGB565, which here
             // serves as a 16-bit container for the 5551 layout.
             return le16(v);
         }},
        {"RGBAtoRGBA4444", P::RGBA8888, P::RGBA4444, C::RGBAtoRGBA4444,
         [](Bytes const& s) { return le16(Color::ConvertRGBAtoRGBA4444(packed(s))); }},
        {"RGBAtoGray", P::RGBA8888, P::Gray,
         [](ImageData* d, ImageData const& s) { C::RGBAtoGray(d, s, false); },
         [](Bytes const& s) { return Bytes{Color(packed(s)).getGray()}; }},
        {"RGBAtoGray premultiplied", P::RGBA8888, P::Gray,
         [](ImageData* d, ImageData const& s) { C::RGBAtoGray(d, s, true); },
         [](Bytes const& s) { return Bytes{premultiplied(Color(packed(s)).getGray(), s[3])}; }},
        {"RGBtoRGBA", P::RGB888, P::RGBA8888, C::RGBtoRGBA,
         [](Bytes const& s) {
             return Bytes{s[0], s[1], s[2], 255};
         }},
        {"RGBtoRGB565", P::RGB888, P::RGB565, C::RGBtoRGB565,
         [](Bytes const& s) { return le16(Color::ConvertRGBAtoRGB565(packed(s))); }},
        {"RGBtoGray", P::RGB888, P::Gray, C::RGBtoGray,
         [](Bytes const& s) { return Bytes{Color(packed(s)).getGray()}; }},
        {"GrayToRGBA", P::Gray, P::RGBA8888, C::GrayToRGBA,
         [](Bytes const& s) {
             return Bytes{s[0], s[0], s[0], 255};
         }},
        {"GrayToRGB", P::Gray, P::RGB888, C::GrayToRGB,
         [](Bytes const& s) {
             return Bytes{s[0], s[0], s[0]};
         }},
        {"GrayAlphaToRGBA", P::GrayAlpha, P::RGBA8888, C::GrayAlphaToRGBA,
         [](Bytes const& s) {
             return Bytes{s[0], s[0], s[0], s[1]};
         }},
        {"RGBA4444ToRGBA", P::RGBA4444, P::RGBA8888, C::RGBA4444ToRGBA,
         [](Bytes const& s) {
             unsigned int const c = Color::ConvertRGBA4444toRGBA(static_cast<unsigned short>(fromLe16(s)));
             // The packed colour is taken apart from the top: red in bits 24 to 31, alpha in the
             // lowest eight. This is the reverse of what packed does.
             return Bytes{static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8),
                          static_cast<u8>(c)};
         }},
        {"RGB565ToRGBA", P::RGB565, P::RGBA8888, C::RGB565ToRGBA,
         [](Bytes const& s) {
             unsigned int const c = Color::ConvertRGB565toRGBA(static_cast<unsigned short>(fromLe16(s)));
             // The source has no alpha bits, so the last byte is written as 255 here and not taken
             // from the Color result.
             return Bytes{static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), 255};
         }},
        {"AlphaToRGBA", P::Gray, P::RGBA8888,
         [](ImageData* d, ImageData const& s) { C::AlphaToRGBA(d, s, kTint); },
         [](Bytes const& s) {
             // The colour is the tint at full strength and the source byte becomes the alpha. The
             // stencil entry below expects the same bytes, as its source is one byte a pixel too.
             return Bytes{0x80, 0xC0, 0xFF, s[0]};
         }},
        {"AlphaToRGBA from a stencil", P::Stencil8, P::RGBA8888,
         [](ImageData* d, ImageData const& s) { C::AlphaToRGBA(d, s, kTint); },
         [](Bytes const& s) {
             return Bytes{0x80, 0xC0, 0xFF, s[0]};
         }},
        {"AlphaToRGB", P::Gray, P::RGB888,
         [](ImageData* d, ImageData const& s) { C::AlphaToRGB(d, s, kTint); },
         [](Bytes const& s) {
             // The destination has no alpha to carry the coverage, so the tint itself is scaled by
             // the source byte: 0 gives black, and 128 turns the 0x80 channel into 64.
             return Bytes{premultiplied(0x80, s[0]), premultiplied(0xC0, s[0]), premultiplied(0xFF, s[0])};
         }},
    };
}

TEST(PixelFormatConverter, EveryPixelFollowsItsRule) {
    for (Conversion const& c : conversions()) {
        SCOPED_TRACE(c.name);
        ImageData const src = makeSource(c.from);
        ImageData dst = makeTarget(c.to);
        c.run(&dst, src);

        // The expected buffer starts as an untouched target and has its pixels filled in one at a
        // time, so what remains of the sentinel is exactly the padding.
        Bytes expected = allBytes(makeTarget(c.to));  // padding stays as it was
        for (unsigned int y = 0; y < kHeight; ++y) {
            for (unsigned int x = 0; x < kWidth; ++x) {
                Bytes const s(src.getConstBuffer() + offsetOf(src, x, y),
                              src.getConstBuffer() + offsetOf(src, x, y) + src.getPixelSize());
                Bytes const e = c.expected(s);
                // Guards the copy below: a rule that returned more bytes than a destination pixel
                // holds would write into the next pixel, or past the buffer at the last one.
                ASSERT_EQ(e.size(), dst.getPixelSize());
                std::memcpy(expected.data() + offsetOf(dst, x, y), e.data(), e.size());
            }
        }
        EXPECT_EQ(allBytes(dst), expected);
    }
}

// Every 16-bit pixel value of the packed formats expands by its Color rule.
TEST(PixelFormatConverter, SixteenBitExpansionsForEveryValue) {
    struct Case {
        PixelFormat from;
        void (*run)(ImageData*, ImageData const&);
        unsigned int (*rule)(unsigned short);
    };
    Case const cases[] = {
        {PixelFormat::RGB565, PixelFormatConverter::RGB565ToRGBA, Color::ConvertRGB565toRGBA},
        {PixelFormat::RGBA4444, PixelFormatConverter::RGBA4444ToRGBA, Color::ConvertRGBA4444toRGBA},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        // 256 * 256 gives one pixel for each of the 65536 values. The index 2 * v treats the rows
        // as one continuous run, which needs rows of 512 bytes with no padding between them.
        ImageData src(256, 256, c.from);
        for (unsigned int v = 0; v < 65536; ++v) {
            src.getBuffer()[2 * v] = static_cast<u8>(v);
            src.getBuffer()[2 * v + 1] = static_cast<u8>(v >> 8);
        }
        ImageData dst(256, 256, PixelFormat::RGBA8888);
        c.run(&dst, src);
        for (unsigned int v = 0; v < 65536; ++v) {
            // All four channels are compared with the Color rule, alpha included, so for RGB565
            // the rule itself has to supply an opaque alpha.
            unsigned int const e = c.rule(static_cast<unsigned short>(v));
            Bytes const expected{static_cast<u8>(e >> 24), static_cast<u8>(e >> 16), static_cast<u8>(e >> 8),
                                 static_cast<u8>(e)};
            Bytes const actual(dst.getConstBuffer() + 4 * v, dst.getConstBuffer() + 4 * v + 4);
            ASSERT_EQ(actual, expected) << v;
        }
    }
}

// The 16-bit packings work through whole runs of pixels where they can and
// pixel by pixel at the end of a row: every row length around those runs
// gives each pixel its Color rule and leaves the row padding alone.
TEST(PixelFormatConverter, PackingsAtEveryRowLength) {
    struct Case {
        const char* name;
        PixelFormat from;
        PixelFormat to;
        void (*run)(ImageData*, ImageData const&);
        unsigned short (*rule)(unsigned int);
    };
    Case const cases[] = {
        {"RGBtoRGB565", PixelFormat::RGB888, PixelFormat::RGB565, PixelFormatConverter::RGBtoRGB565,
         Color::ConvertRGBAtoRGB565},
        {"RGBAtoRGBA4444", PixelFormat::RGBA8888, PixelFormat::RGBA4444, PixelFormatConverter::RGBAtoRGBA4444,
         Color::ConvertRGBAtoRGBA4444},
    };
    for (Case const& c : cases) {
        // Widths 1 to 41 give rows that are too short for a run, rows that a run fills exactly and
        // rows with pixels left over, without the test having to know how long a run is.
        for (unsigned int width = 1; width <= 41; ++width) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            unsigned int const height = 3;
            ImageData const src = makeSource(c.from, width, height);
            ImageData dst = makeTarget(c.to, width, height);
            c.run(&dst, src);
            Bytes expected = allBytes(makeTarget(c.to, width, height));
            for (unsigned int y = 0; y < height; ++y) {
                for (unsigned int x = 0; x < width; ++x) {
                    Bytes const s(src.getConstBuffer() + offsetOf(src, x, y),
                                  src.getConstBuffer() + offsetOf(src, x, y) + src.getPixelSize());
                    // For RGB888 sources packed fills in an alpha of 255, so one rule signature
                    // taking a packed colour covers both conversions.
                    Bytes const e = le16(c.rule(packed(s)));
                    std::memcpy(expected.data() + offsetOf(dst, x, y), e.data(), e.size());
                }
            }
            // An ASSERT, so the test stops at the first width that fails; the trace above names
            // the conversion and the width.
            ASSERT_EQ(allBytes(dst), expected);
        }
    }
}

TEST(PixelFormatConverter, NamedCases) {
    using P = PixelFormat;
    auto one = [](P format, Bytes const& pixel) {
        ImageData image(1, 1, format);
        std::memcpy(image.getBuffer(), pixel.data(), pixel.size());
        return image;
    };
    auto firstBytes = [](ImageData const& image, std::size_t n) {
        return Bytes(image.getConstBuffer(), image.getConstBuffer() + n);
    };

    ImageData rgb(1, 1, P::RGB888);
    PixelFormatConverter::RGBAtoRGB(&rgb, one(P::RGBA8888, {200, 100, 50, 0}), true);
    EXPECT_EQ(firstBytes(rgb, 3), Bytes({0, 0, 0}));
    // Alpha 128 scales by about 0.502: 200, 100 and 50 become 100.39, 50.2 and 25.1, cut to 100,
    // 50 and 25. The pixel with alpha 0 before it turns black whatever its colour.
    PixelFormatConverter::RGBAtoRGB(&rgb, one(P::RGBA8888, {200, 100, 50, 128}), true);
    EXPECT_EQ(firstBytes(rgb, 3), Bytes({100, 50, 25}));

    ImageData packed(1, 1, P::RGB565);
    // An alpha of 1 is already enough to set the single alpha bit. In the red pixel that follows
    // alpha is 0, so the result is 31 << 11 = 0xF800 with that bit clear, while the colour is
    // kept.
    PixelFormatConverter::RGBAtoRGBA5551(&packed, one(P::RGBA8888, {255, 255, 255, 1}));
    EXPECT_EQ(firstBytes(packed, 2), le16(0xFFFF));
    PixelFormatConverter::RGBAtoRGBA5551(&packed, one(P::RGBA8888, {255, 0, 0, 0}));
    EXPECT_EQ(firstBytes(packed, 2), le16(0xF800));

    ImageData rgba(1, 1, P::RGBA8888);
    // Each four-bit channel is widened by repeating it: 1, 2, 3 and 4 become 0x11, 0x22, 0x33 and
    // 0x44, which are 17, 34, 51 and 68.
    PixelFormatConverter::RGBA4444ToRGBA(&rgba, one(P::RGBA4444, le16(0x1234)));
    EXPECT_EQ(firstBytes(rgba, 4), Bytes({17, 34, 51, 68}));
}

// Each colour format expands through its own conversion; RGBA8888 and the
// formats without a colour expansion are left to the caller.
TEST(PixelFormatConverter, ExpansionToRGBAPicksTheConversionOfTheFormat) {
    using P = PixelFormat;
    // A null rule marks a format for which no expansion is expected. ExpandedToRGBA then answers
    // null, while AsRGBA hands back the very pointer it was given.
    struct Case {
        P from;
        void (*rule)(ImageData*, ImageData const&);
    };
    Case const cases[] = {{P::RGB888, PixelFormatConverter::RGBtoRGBA},
                          {P::RGB565, PixelFormatConverter::RGB565ToRGBA},
                          {P::RGBA4444, PixelFormatConverter::RGBA4444ToRGBA},
                          {P::Gray, PixelFormatConverter::GrayToRGBA},
                          {P::GrayAlpha, PixelFormatConverter::GrayAlphaToRGBA},
                          {P::RGBA8888, nullptr},
                          {P::Stencil8, nullptr},
                          {P::Depth16, nullptr}};
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        // Held in a shared_ptr because AsRGBA takes and returns one. The check for an unchanged
        // image compares pointers, so a copy with equal pixels would not pass.
        auto const src = std::make_shared<ImageData>(makeSource(c.from, 5, 3));
        auto const expanded = PixelFormatConverter::ExpandedToRGBA(*src);
        auto const asRgba = PixelFormatConverter::AsRGBA(src);
        if (c.rule == nullptr) {
            EXPECT_EQ(expanded, nullptr);
            EXPECT_EQ(asRgba, src) << "answered as it is";
            continue;
        }
        ImageData expected = makeTarget(P::RGBA8888, 5, 3);
        c.rule(&expected, *src);
        ASSERT_NE(expanded, nullptr);
        EXPECT_EQ(expanded->getPixelFormat(), P::RGBA8888);
        // 5 * 3 * 4 = 60 bytes are compared as one run, which needs RGBA rows without padding.
        // Unlike the buffer comparisons above, this looks at pixels alone.
        EXPECT_EQ(Bytes(expanded->getConstBuffer(), expanded->getConstBuffer() + 5 * 3 * 4),
                  Bytes(expected.getConstBuffer(), expected.getConstBuffer() + 5 * 3 * 4));
        ASSERT_NE(asRgba, nullptr);
        EXPECT_NE(asRgba, src);
        EXPECT_EQ(asRgba->getPixelFormat(), P::RGBA8888);
    }
    // A null image is passed through as null, so a caller may hand on a missing image without
    // testing it first.
    EXPECT_EQ(PixelFormatConverter::AsRGBA(nullptr), nullptr);
}

TEST(PixelFormatConverter, RefusesMismatchedBitmaps) {
    using P = PixelFormat;
    for (Conversion const& c : conversions()) {
        SCOPED_TRACE(c.name);
        // A destination format that no conversion of this source accepts
        // next to its real one.
        P const wrongTo = c.to == P::RGBA8888 ? P::Stencil8 : P::RGBA8888;
        // Gray would be a poor choice of wrong source, since the tint conversions accept it as
        // well as Stencil8. RGB888 is used instead, and GrayAlpha where RGB888 is the right one.
        P const wrongFrom = c.from == P::RGB888 ? P::GrayAlpha : P::RGB888;
        struct Mismatch {
            const char* what;
            P from, to;
            unsigned int srcW, srcH, dstW, dstH;
        };
        // Sizes are tried in both directions: a destination that is too large is refused just like
        // one that is too small, although it would have room for the pixels.
        Mismatch const mismatches[] = {
            {"destination format", c.from, wrongTo, 3, 2, 3, 2},
            {"source format", wrongFrom, c.to, 3, 2, 3, 2},
            {"width", c.from, c.to, 3, 2, 4, 2},
            {"narrower destination", c.from, c.to, 4, 2, 3, 2},
            {"height", c.from, c.to, 3, 2, 3, 3},
            {"shorter destination", c.from, c.to, 3, 3, 3, 2},
        };
        for (Mismatch const& m : mismatches) {
            SCOPED_TRACE(m.what);
            LogCapture log;
            ImageData const src = makeSource(m.from, m.srcW, m.srcH);
            ImageData dst = makeTarget(m.to, m.dstW, m.dstH);
            // Taken before the call, so the comparison proves that a refusal happens before the
            // first byte is written. The log capture is created anew for each mismatch, which
            // makes the count of one belong to this call.
            Bytes const before = allBytes(dst);
            c.run(&dst, src);
            EXPECT_EQ(allBytes(dst), before);
            EXPECT_EQ(log.count("refused"), 1u);
        }
        LogCapture log;
        // The source is a valid pixel in the right format, so the missing destination is the one
        // thing left to refuse, and the message has to say so.
        c.run(nullptr, makeSource(c.from, 1, 1));
        EXPECT_EQ(log.count("refused: no destination"), 1u);
    }
}

}  // namespace
