/*
 * Lays out short texts, composites them into small images and checks the resulting pixels by count
 * or by value. A test that needs exact numbers calls ownCopies after the layout and then
 * setCoverage, so that its constant coverage goes into private bitmaps and each expected colour
 * follows by arithmetic. Drawing uses the layout up: glyphToBitmap or glyphToBitmapWithStroke
 * comes last for a given info, and TearDown hands back whatever was not drawn. Most images start
 * zeroed, so untouched pixels fall under one histogram key and the other keys show what was
 * painted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "geometry/font/FontFixtures.h"
#include "varmo/geometry/font/FontRenderer.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::font {
namespace {

using base::toolkit::PointT;
using image::Color;
using image::ImageData;
using image::PixelFormat;
using namespace test::font;

using Rgba = std::tuple<int, int, int, int>;

// The cache shares finished bitmaps with every layout: a test that paints
// its own coverage into them paints into private copies.
void ownCopies(TextGlyphsInfo& info) {
    // The pairs hold addresses of the fields, so the new glyph and the cleared hold are written
    // into info itself and not into temporaries.
    for (auto& pair : info.glyphs) {
        for (auto [glyph, hold] :
             {std::pair{&pair.glyph, &pair.glyphHold}, std::pair{&pair.strokeGlyph, &pair.strokeHold}}) {
            // An absent stroke glyph has nothing to copy, and a glyph without a hold is already
            // private, so a second call copies nothing.
            if (*glyph == nullptr || !*hold) continue;
            FT_Glyph copy = nullptr;
            // A failed assertion returns from this helper only, and the calling test goes on with
            // the remaining glyphs uncopied.
            ASSERT_EQ(FT_Glyph_Copy(*glyph, &copy), 0);
            *glyph = copy;
            // The hold is dropped last: it has to keep the shared bitmap alive while FT_Glyph_Copy
            // reads it, and by now the field no longer points there.
            hold->reset();
        }
    }
}

// Valid for glyphs already rendered to one byte per pixel, since the cast is unchecked and width
// is taken as a byte count.
void setCoverage(FT_Glyph glyph, unsigned char value) {
    FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    // The cast to long keeps the row offset signed. FreeType allows a negative pitch, which would
    // wrap if multiplied by an unsigned row number. Padding bytes past width stay as they are.
    for (unsigned int i = 0; i < bitmap.rows; ++i) std::memset(bitmap.buffer + static_cast<long>(i) * bitmap.pitch, value, bitmap.width);
}

// Counts the whole bitmap box and not just the inked pixels, which matches setCoverage because
// that paints the full box.
unsigned int pixelCount(FT_Glyph glyph) {
    auto const& bitmap = bitmapOf(glyph);
    return bitmap.rows * bitmap.width;
}

// Clears the complete buffer through getLength, so it works for formats of any pixel size.
ImageData zeroImage(unsigned int width, unsigned int height, PixelFormat format = PixelFormat::RGBA8888) {
    ImageData image(width, height, format);
    std::memset(image.getBuffer(), 0, image.getLength());
    return image;
}

// Rows are found by the image's own line length, so padding at a row's end would do no harm. The
// factor 4 limits this to RGBA8888, and x and y are not checked.
Rgba at(ImageData const& image, unsigned int x, unsigned int y) {
    const unsigned char* p = image.getConstBuffer() + y * image.getLineByteLength() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The low byte comes first in memory: bytes 0xC1, 0x48 read as 0x48C1. Building the value from
// bytes keeps it independent of the machine's byte order.
unsigned short at4444(ImageData const& image, unsigned int x, unsigned int y) {
    const unsigned char* p = image.getConstBuffer() + y * image.getLineByteLength() + x * 2;
    return static_cast<unsigned short>(p[0] | (p[1] << 8));
}

// Positions are lost, so tests pair it with known box sizes. The background counts as a key too:
// an untouched zero image gives exactly one entry.
std::map<Rgba, int> histogram(ImageData const& image) {
    std::map<Rgba, int> counts;
    for (unsigned int y = 0; y < image.getHeight(); ++y)
        for (unsigned int x = 0; x < image.getWidth(); ++x) ++counts[at(image, x, y)];
    return counts;
}

RenderGlyphOption layoutOption(int size, int stroke = 0, bool emoji = false) {
    RenderGlyphOption option;
    option.size = size;
    option.stroke = stroke;
    option.useEmoji = emoji;
    return option;
}

// The context is declared before the renderer because members are initialised in order and
// makeRenderer needs it.
class GlyphCompositingTest : public ::testing::Test {
protected:
    std::shared_ptr<FtCacheContext> context = makeContext();
    std::shared_ptr<FontRenderer> renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    TextGlyphsInfo info;

    // Runs after a failed assertion as well, so a layout that was never drawn is still handed
    // back.
    void TearDown() override { renderer->returnTextGlyphsInfo(&info); }
};

// White at coverage 128 over zero gives 255 * 128 / 255 = 128 in each colour, and alpha 0 + 128 =
// 128. Two keys in all, with the grey one as large as the glyph's box, mean that the box was
// painted in full and nothing else was.
TEST_F(GlyphCompositingTest, WhiteCoverageOnAZeroImageBecomesGreyWithThatAlpha) {
    renderer->renderTextGlyphs(&info, "I", layoutOption(20));
    ownCopies(info);
    ASSERT_EQ(info.glyphs.size(), 1u);
    setCoverage(info.glyphs[0].glyph, 128);
    unsigned int const covered = pixelCount(info.glyphs[0].glyph);

    ImageData image = zeroImage(32, 32);
    RenderBitmapOption option;
    option.color = Color(0xFFFFFFFFu);
    renderer->glyphToBitmap(&image, {4, 4}, info, option);
    auto const counts = histogram(image);
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts.at(Rgba{128, 128, 128, 128}), static_cast<int>(covered));
}

// The first glyph leaves alpha 200 and the second would bring it to 400, which is capped at 255.
// Both bitmaps have the same size, so a count of one full box also shows that they landed exactly
// on each other. FreeType keeps advance.x in 16.16 fixed point, hence the shift by 16 to get whole
// pixels.
TEST_F(GlyphCompositingTest, OverlappingGlyphsAddTheirAlphaUpTo255) {
    renderer->renderTextGlyphs(&info, "II", layoutOption(20));
    ownCopies(info);
    ASSERT_EQ(info.glyphs.size(), 2u);
    for (auto const& pair : info.glyphs) setCoverage(pair.glyph, 200);
    unsigned int const covered = pixelCount(info.glyphs[0].glyph);

    ImageData image = zeroImage(32, 32);
    RenderBitmapOption option;
    option.color = Color(0xFFFFFFFFu);
    // A negative spacing of one advance puts the second glyph on the first.
    option.characterSpace = -static_cast<int>(info.glyphs[0].glyph->advance.x >> 16);
    renderer->glyphToBitmap(&image, {4, 4}, info, option);
    // 200, then 255 * 200/255 + 200 * 55/255 = 243.1
    EXPECT_EQ(histogram(image).at(Rgba{243, 243, 243, 255}), static_cast<int>(covered));
}

// Where only the stroke lies, the zero image receives the full stroke colour and the coverage goes
// into alpha alone: 200 stays 200 with alpha 77. Plain text, by contrast, scales the colour as
// well, which would give 200 * 77 / 255 = 60.
TEST_F(GlyphCompositingTest, StrokedTextPutsTheFillOverTheStrokeCoverage) {
    renderer->renderTextGlyphs(&info, "I", layoutOption(20, 2));
    ownCopies(info);
    ASSERT_EQ(info.glyphs.size(), 1u);
    ASSERT_NE(info.glyphs[0].strokeGlyph, nullptr);
    setCoverage(info.glyphs[0].glyph, 255);
    setCoverage(info.glyphs[0].strokeGlyph, 77);
    int const fillPixels = static_cast<int>(pixelCount(info.glyphs[0].glyph));
    int const strokePixels = static_cast<int>(pixelCount(info.glyphs[0].strokeGlyph));

    ImageData image = zeroImage(40, 40);
    RenderBitmapOption option;
    option.color = Color(0x0A141EFFu);
    option.strokeColor = Color(0xC89664FFu);
    option.stroke = 2;
    renderer->glyphToBitmapWithStroke(&image, {4, 4}, info, option);
    auto const counts = histogram(image);
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts.at(Rgba{10, 20, 30, 255}), fillPixels);
    // The subtraction relies on the fill's box lying wholly inside the stroke's box.
    EXPECT_EQ(counts.at(Rgba{200, 150, 100, 77}), strokePixels - fillPixels);
}

TEST_F(GlyphCompositingTest, Rgba4444LaysTheStrokeOverTheImageByItsCoverage) {
    renderer->renderTextGlyphs(&info, "I", layoutOption(20, 2));
    ownCopies(info);
    ASSERT_EQ(info.glyphs.size(), 1u);
    setCoverage(info.glyphs[0].glyph, 255);
    // 136 is 8 * 17, so as an alpha it becomes exactly 8 in four bits, without rounding.
    setCoverage(info.glyphs[0].strokeGlyph, 136);
    int const fillPixels = static_cast<int>(pixelCount(info.glyphs[0].glyph));
    int const strokePixels = static_cast<int>(pixelCount(info.glyphs[0].strokeGlyph));

    // No zeroing is needed, because the loop below writes both bytes of each pixel.
    ImageData image(40, 40, PixelFormat::RGBA4444);
    for (unsigned int y = 0; y < 40; ++y)
        for (unsigned int x = 0; x < 40; ++x) {
            unsigned char* p = image.getBuffer() + y * image.getLineByteLength() + x * 2;
            p[0] = 0xC1;  // 0x48C1: red 0x44, green 0x88, blue 0xCC, alpha 0x11
            p[1] = 0x48;
        }
    RenderBitmapOption option;
    option.color = Color(0x00FF00FFu);
    option.strokeColor = Color(0xFF0000FFu);
    option.stroke = 2;
    renderer->glyphToBitmapWithStroke(&image, {4, 4}, info, option);

    // Four-bit values here are the eight-bit ones divided by 17 and rounded down: 167 / 17 = 9.8
    // gives 9, while a shift by four bits would give 10. A value that never occurs reads as 0 from
    // this map, so a wrong colour fails the comparison instead of throwing.
    std::map<unsigned short, int> counts;
    for (unsigned int y = 0; y < 40; ++y)
        for (unsigned int x = 0; x < 40; ++x) ++counts[at4444(image, x, y)];
    // Stroke Q = 136/255: red 255Q + 68(1-Q) = 167, green 136(1-Q) = 63,
    // blue 204(1-Q) = 95, alpha max(136, 17): in four bits 9, 3, 5, 8.
    EXPECT_EQ(counts[0x9358], strokePixels - fillPixels);
    // Full coverage replaces whatever lies below, so neither stroke nor background shows through
    // the fill.
    EXPECT_EQ(counts[0x0F0F], fillPixels);
    // The three expected counts add up to 1600, which leaves no pixel for any other value.
    EXPECT_EQ(counts[0x48C1], 40 * 40 - strokePixels);
}

TEST_F(GlyphCompositingTest, Rgba4444PlainTextAddsCoverageToAlpha) {
    renderer->renderTextGlyphs(&info, "I", layoutOption(20));
    ownCopies(info);
    setCoverage(info.glyphs[0].glyph, 255);
    ImageData image = zeroImage(32, 32, PixelFormat::RGBA4444);
    RenderBitmapOption option;
    option.color = Color(0xFFFFFFFFu);
    renderer->glyphToBitmap(&image, {2, 2}, info, option);
    int white = 0;
    // Full coverage turns zero into white with alpha 255, or 0xF in each of the four nibbles. The
    // comparison adds 1 for each such pixel.
    for (unsigned int y = 0; y < 32; ++y)
        for (unsigned int x = 0; x < 32; ++x) white += at4444(image, x, y) == 0xFFFF;
    EXPECT_GT(white, 0);
}

TEST_F(GlyphCompositingTest, OtherPixelFormatsAreNotImplementedAndKeepTheirBitmaps) {
    for (bool stroke : {false, true}) {
        SCOPED_TRACE(stroke);
        renderer->renderTextGlyphs(&info, "Ok", layoutOption(20, stroke ? 2 : 0));
        ImageData image = zeroImage(32, 32, PixelFormat::RGB888);
        try {
            if (stroke) {
                renderer->glyphToBitmapWithStroke(&image, {0, 0}, info, RenderBitmapOption{});
            } else {
                renderer->glyphToBitmap(&image, {0, 0}, info, RenderBitmapOption{});
            }
            // Reached only if the draw returned normally. An exception of an unrelated type passes
            // the handler and is reported by the test framework.
            ADD_FAILURE() << "no exception";
        } catch (std::logic_error const& error) {
            EXPECT_STREQ(error.what(), "Not implemented");
        }
        // Nothing was drawn, so the layout still owns every bitmap.
        ASSERT_EQ(info.glyphs.size(), 2u);
        for (auto const& pair : info.glyphs) EXPECT_NE(pair.glyph, nullptr);
        // The failed draw left the glyphs in place, so they go back before the next pass lays out
        // into the same info.
        renderer->returnTextGlyphsInfo(&info);
    }
}

// The text is a plain letter followed by U+1F600. Fill is blue and stroke is cyan, so yellow or
// opaque black can come only from the colour glyph's palette. The background is no match for that
// black, as its alpha is 0.
TEST_F(GlyphCompositingTest, ColourGlyphsKeepTheirOwnColours) {
    auto noto = makeRenderer(context, "Noto Sans", kNotoSans);
    for (int stroke : {0, 2}) {
        SCOPED_TRACE(stroke);
        // There is no hand-back in this loop: the draw has to empty info before the next layout,
        // and before TearDown passes it to the other renderer.
        noto->renderTextGlyphs(&info, "a\xF0\x9F\x98\x80", layoutOption(40, stroke, true));
        ASSERT_EQ(info.glyphs.size(), 2u);
        ImageData image = zeroImage(96, 64);
        RenderBitmapOption option;
        option.color = Color(0x0000FFFFu);
        option.strokeColor = Color(0x00FFFFFFu);
        option.stroke = stroke;
        if (stroke > 0) {
            noto->glyphToBitmapWithStroke(&image, {4, 4}, info, option);
        } else {
            noto->glyphToBitmap(&image, {4, 4}, info, option);
        }
        auto const counts = histogram(image);
        // Palette entries 0 and 1 of the test font: yellow, and black on top.
        EXPECT_GT(counts.count(Rgba{255, 204, 0, 255}), 0u);
        EXPECT_GT(counts.count(Rgba{0, 0, 0, 255}), 0u);
        // The letter still takes the fill colour.
        EXPECT_GT(counts.count(Rgba{0, 0, 255, 255}), 0u);
    }
}

TEST_F(GlyphCompositingTest, DrawingConsumesTheLayoutOnce) {
    renderer->renderTextGlyphs(&info, "Twice", layoutOption(20, 2));
    ASSERT_EQ(info.glyphs.size(), 5u);
    ImageData image = zeroImage(96, 32);
    RenderBitmapOption option;
    option.stroke = 2;
    renderer->glyphToBitmapWithStroke(&image, {0, 0}, info, option);
    EXPECT_TRUE(info.glyphs.empty());
    auto const once = histogram(image);
    // A second draw and a later hand-back find nothing to use or free.
    renderer->glyphToBitmapWithStroke(&image, {0, 0}, info, option);
    renderer->glyphToBitmap(&image, {0, 0}, info, option);
    // TearDown hands the same info back once more, so an empty layout must be accepted repeatedly.
    renderer->returnTextGlyphsInfo(&info);
    EXPECT_EQ(histogram(image), once);
}

// Text hanging over any edge writes only inside the image; the address
// sanitizer watches the rest.
TEST_F(GlyphCompositingTest, TextPartlyOutsideTheImageStaysInside) {
    struct Case {
        PointT<int> origin;
        bool insidePlain;
        bool insideStroked;  // the outline never starts left of column 0
    };
    // Only the origin 200 pixels to the left differs between the modes: plain text vanishes there,
    // while the stroked text still shows. Origins far above or far beyond the lower right corner
    // draw nothing in either mode.
    std::vector<Case> const cases{{{-12, -9}, true, true},    {{20, 6}, true, true},
                                  {{-200, 2}, false, true},   {{3, -200}, false, false},
                                  {{5000, 5000}, false, false}, {{-3, 10}, true, true}};
    for (bool stroke : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << stroke << " " << c.origin.x << "," << c.origin.y);
            renderer->renderTextGlyphs(&info, "Wq\xC3\x89", layoutOption(24, stroke ? 2 : 0));
            // At 17 rows the image is lower than the 24-pixel text size, so the text can cross
            // more than one edge in a single draw.
            ImageData image = zeroImage(30, 17);
            RenderBitmapOption option;
            option.stroke = stroke ? 2 : 0;
            if (stroke) {
                renderer->glyphToBitmapWithStroke(&image, c.origin, info, option);
            } else {
                renderer->glyphToBitmap(&image, c.origin, info, option);
            }
            // More than one distinct pixel value means that something was drawn, as the untouched
            // image holds only zeros.
            EXPECT_EQ(histogram(image).size() > 1, stroke ? c.insideStroked : c.insidePlain);
        }
    }
}

// Every coverage over every destination value, at every start column modulo
// four and with rows of every length modulo four, ending at the image's
// right edge or three pixels before it, so that the four-pixel path and each
// length of a row's rest, at the edge or not, meet each pair: colour * a +
// d * (255 - a) over 255, rounded down, and the alpha plus the coverage, at
// most 255. No pixel beside the glyph changes.
TEST_F(GlyphCompositingTest, IntegerBlendIsExactForEveryCoverageAndDestination) {
    renderer->renderTextGlyphs(&info, "W", layoutOption(40));
    ownCopies(info);
    ASSERT_EQ(info.glyphs.size(), 1u);
    FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(info.glyphs[0].glyph)->bitmap;
    // At most three columns are cut off below, so at least six remain: one group of four and a
    // rest.
    ASSERT_GE(bitmap.width, 9u);
    // The mask is indexed with the pitch cast to unsigned, which needs a positive pitch.
    ASSERT_GT(bitmap.pitch, 0);
    unsigned int const width = bitmap.width;
    unsigned int const rows = bitmap.rows;
    // A pure function of its arguments, so the check after the draw computes the coverage again
    // instead of saving it. Pass 1, row 2, column 3 gives 97 + 62 + 21 = 180.
    auto const coverageAt = [&](unsigned int pass, unsigned int i, unsigned int j) {
        return static_cast<unsigned char>((pass * 97 + i * 31 + j * 7) % 256);
    };
    // Works like coverageAt, with the channel mixed in so that a swapped channel shows up. Pass 1,
    // x 2, y 3, channel 1 gives 59 + 26 + 303 + 71 = 459, and modulo 256 that is 203.
    auto const destinationAt = [](unsigned int pass, unsigned int x, unsigned int y, int channel) {
        unsigned int const c = static_cast<unsigned int>(channel);
        return static_cast<unsigned char>((pass * 59 + x * 13 + y * 101 + c * 71) % 256);
    };
    Color const colour(static_cast<unsigned char>(200), 17, 255, 255);
    for (unsigned int pass = 0; pass < 64; ++pass) {
        SCOPED_TRACE(pass);
        // The draw uses up its layout, so each pass draws a copied glyph through a copied info.
        // The glyph in info survives for the next pass and is handed back by TearDown.
        TextGlyphsInfo drawn = info;
        FT_Glyph copy = nullptr;
        ASSERT_EQ(FT_Glyph_Copy(info.glyphs[0].glyph, &copy), 0);
        drawn.glyphs[0].glyph = copy;
        FT_Bitmap& mask = reinterpret_cast<FT_BitmapGlyph>(copy)->bitmap;
        for (unsigned int i = 0; i < rows; ++i)
            for (unsigned int j = 0; j < width; ++j)
                mask.buffer[i * static_cast<unsigned int>(mask.pitch) + j] = coverageAt(pass, i, j);
        // Cut, start column and room come from separate digits of pass, giving 4 * 4 * 2 = 32
        // combinations, each met twice in 64 passes with different patterns. Pass 22 has cut 2,
        // room 3 and originX 1 + 2 = 3.
        unsigned int const cut = pass % 4;
        unsigned int const room = pass / 16 % 2 == 0 ? 0 : 3;
        // Only the width shrinks. The pitch stays, so rows still start where the loop above wrote
        // them and the cut columns are skipped.
        mask.width = width - cut;
        auto const* placed = reinterpret_cast<FT_BitmapGlyph>(copy);
        int const originX = static_cast<int>(pass / 4 % 4) + 2;
        int const left = originX + placed->left;
        // FreeType measures a bitmap's top upwards from the baseline, while image rows count
        // downwards, so it is subtracted from the baseline's row.
        int const top = 2 + drawn.bounds.y + drawn.bounds.height - placed->top;
        // Both values are cast to unsigned for the image size and the checks below, where a
        // negative one would become huge.
        ASSERT_GE(left, 0);
        ASSERT_GE(top, 0);
        // At the edge the glyph's last row is the image's last: a store past
        // the row would leave the buffer, which the address sanitizer sees.
        ImageData image(static_cast<unsigned int>(left) + width - cut + room,
                        static_cast<unsigned int>(top) + rows + room, PixelFormat::RGBA8888);
        for (unsigned int y = 0; y < image.getHeight(); ++y)
            for (unsigned int x = 0; x < image.getWidth(); ++x)
                for (int c = 0; c < 4; ++c)
                    image.getBuffer()[y * image.getLineByteLength() + x * 4 + static_cast<unsigned int>(c)] =
                        destinationAt(pass, x, y, c);
        RenderBitmapOption option;
        option.color = colour;
        // The glyph behind placed is gone after this call, which is why left and top were worked
        // out beforehand.
        renderer->glyphToBitmap(&image, {originX, 2}, drawn, option);
        unsigned int const channels[3] = {colour.getRed(), colour.getGreen(), colour.getBlue()};
        // Shared by both checks below. Each mismatch is counted, but only the first three of a
        // pass are reported in detail.
        int wrong = 0;
        for (unsigned int i = 0; i < rows; ++i) {
            for (unsigned int j = 0; j < width - cut; ++j) {
                unsigned int const x = static_cast<unsigned int>(left) + j;
                unsigned int const y = static_cast<unsigned int>(top) + i;
                unsigned int const a = coverageAt(pass, i, j);
                Rgba const got = at(image, x, y);
                unsigned int expected[4];
                for (int c = 0; c < 3; ++c) {
                    unsigned int const d = destinationAt(pass, x, y, c);
                    // Colour 200 with coverage 100 over 50 gives (20000 + 7750) / 255 = 108.8, so
                    // 108. For zero coverage the formula would also return d.
                    expected[c] = a == 0 ? d : (channels[c] * a + d * (255u - a)) / 255u;
                }
                expected[3] = std::min(255u, destinationAt(pass, x, y, 3) + a);
                Rgba const want{static_cast<int>(expected[0]), static_cast<int>(expected[1]),
                                static_cast<int>(expected[2]), static_cast<int>(expected[3])};
                if (got != want && ++wrong <= 3) ADD_FAILURE() << "row " << i << " column " << j << " coverage " << a;
            }
        }
        for (unsigned int y = 0; y < image.getHeight(); ++y) {
            for (unsigned int x = 0; x < image.getWidth(); ++x) {
                // The upper bounds are exclusive and use the cut width, so the columns removed
                // from the mask count as outside and must keep their old values.
                bool const underGlyph = x >= static_cast<unsigned int>(left) &&
                                        x < static_cast<unsigned int>(left) + width - cut &&
                                        y >= static_cast<unsigned int>(top) && y < static_cast<unsigned int>(top) + rows;
                Rgba const want{destinationAt(pass, x, y, 0), destinationAt(pass, x, y, 1),
                                destinationAt(pass, x, y, 2), destinationAt(pass, x, y, 3)};
                if (!underGlyph && at(image, x, y) != want && ++wrong <= 3) {
                    ADD_FAILURE() << "outside at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace varmo::geometry::font
