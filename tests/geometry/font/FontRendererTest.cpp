/*
 * Lays out strings and single characters through a renderer and compares advances, bounds and
 * bitmaps with a second rendering, a sum worked out in the test or an independent FreeType lookup.
 * Each test gets its own cache context from the fixture and builds its renderer on it. Lines
 * mostly go through layOut, whose result gives its bitmaps back when it goes out of scope. Single
 * characters go through renderCharGlyph, and there the test itself has to release the glyphs with
 * doneGlphy.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/font/FontFixtures.h"
#include "support/LogCapture.h"
#include "varmo/geometry/font/FontRenderer.h"
#include "varmo/geometry/font/FontShaper.h"

namespace varmo::geometry::font {
namespace {

using test::LogCapture;
using namespace test::font;

// A maxWidth of -1 leaves the text uncut and a stroke of 0 makes no outline bitmaps. Fields
// without a parameter here, such as characterSpace and aspectRatio, keep the option's own
// defaults, so a test that needs them sets them on the returned value.
RenderGlyphOption optionOf(int size, int maxWidth = -1, int stroke = 0, bool emoji = false) {
    RenderGlyphOption option;
    option.size = size;
    option.maxWidth = maxWidth;
    option.stroke = stroke;
    option.useEmoji = emoji;
    return option;
}

// A layout that hands its bitmaps back when the test ends.
struct Layout {
    explicit Layout(std::shared_ptr<FontRenderer> r) : renderer(std::move(r)) {}
    // The source's glyph list is emptied so that its destructor does not give the same bitmaps
    // back a second time. The renderer pointer is copied rather than moved because that destructor
    // still calls through it, and a moved-from pointer would be null there.
    Layout(Layout&& other) noexcept : renderer(other.renderer), info(std::move(other.info)) { other.info.glyphs.clear(); }
    Layout(Layout const&) = delete;
    ~Layout() { renderer->returnTextGlyphsInfo(&info); }
    std::shared_ptr<FontRenderer> renderer;
    TextGlyphsInfo info;
};

// The Layout exists before the renderer fills it, so whatever has been put into it is returned
// even when renderTextGlyphs throws.
Layout layOut(std::shared_ptr<FontRenderer> const& renderer, std::string const& text, RenderGlyphOption const& option) {
    Layout layout(renderer);
    renderer->renderTextGlyphs(&layout.info, text, option);
    return layout;
}

// Collects the fill bitmaps only. Two layouts that differ just in their strokeGlyph bitmaps
// compare equal through this.
std::vector<std::vector<unsigned char>> bitmapsOf(TextGlyphsInfo const& info) {
    std::vector<std::vector<unsigned char>> bitmaps;
    for (auto const& pair : info.glyphs) bitmaps.push_back(pixelsOf(pair.glyph));
    return bitmaps;
}

class FontRendererTest : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture object for each test, so no face or kept bitmap carries
    // over from one test to the next.
    std::shared_ptr<FtCacheContext> context = makeContext();
};

struct FontCase {
    const char* font;
    const char* path;
    const char* text;
};

// The uncut width is measured first and then used as the limit: exactly that width must change
// nothing, and one pixel less must bring the ellipsis. The dots are laid out alone with the same
// spacing to give the advances expected at the end of the cut line.
TEST_F(FontRendererTest, MaxWidthCutsWithTheEllipsisOnlyWhenExceeded) {
    std::vector<FontCase> const cases{
        {"DejaVu Sans", kDejaVuSans, "Hauptstrasse 12"},
        {"Noto Sans", kNotoSans, "Rue de la Paix"},
        {"Noto Sans Arabic", kNotoSansArabic, "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.font);
        auto renderer = makeRenderer(context, c.font, c.path);
        for (int characterSpace : {0, 2}) {
            SCOPED_TRACE(characterSpace);
            auto whole = optionOf(24);
            whole.characterSpace = characterSpace;
            auto const natural = layOut(renderer, c.text, whole);
            auto const dots = layOut(renderer, "...", whole);
            int const width = natural.info.bounds.width;
            ASSERT_GT(width, 0);
            ASSERT_EQ(dots.info.advances.size(), 3u);

            auto exact = whole;
            exact.maxWidth = width;
            auto const fits = layOut(renderer, c.text, exact);
            EXPECT_EQ(fits.info.advances, natural.info.advances);
            EXPECT_EQ(fits.info.bounds.width, width);

            auto narrow = whole;
            narrow.maxWidth = width - 1;
            auto const cut = layOut(renderer, c.text, narrow);
            ASSERT_GT(cut.info.advances.size(), 3u);
            // Keeping all n glyphs and adding three dots would give n + 3 advances, so staying
            // below that proves at least one glyph was dropped. The check above it proves that at
            // least one glyph of the text was kept.
            ASSERT_LT(cut.info.advances.size(), natural.info.advances.size() + 3);
            std::vector<std::uint16_t> const tail(cut.info.advances.end() - 3, cut.info.advances.end());
            // The first dot of a line laid out alone carries no character space, but after other
            // glyphs it does: with a spacing of 2 its advance is 2 larger here. The last dot
            // follows another dot in both layouts, so its advance is the same.
            EXPECT_EQ(tail[0], dots.info.advances[0] + (cut.info.advances.size() > 3 ? characterSpace : 0));
            EXPECT_EQ(tail[2], dots.info.advances[2]);
            EXPECT_LE(cut.info.bounds.width, width - 1);
        }
    }
}

// With a limit of 5 pixels no letter is kept, yet the three dots come out whole, with the same
// advances and pixels as an unlimited "...". The emoji option must make no difference to that.
TEST_F(FontRendererTest, AWidthBelowTheEllipsisLeavesOnlyTheEllipsis) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto const dots = layOut(renderer, "...", optionOf(24));
    for (bool emoji : {false, true}) {
        SCOPED_TRACE(emoji);
        auto const cut = layOut(renderer, "Kurfuerstendamm", optionOf(24, 5, 0, emoji));
        EXPECT_EQ(cut.info.advances, dots.info.advances);
        EXPECT_EQ(bitmapsOf(cut.info), bitmapsOf(dots.info));
    }
}

// Advances alone could agree by chance between two glyphs, so the pixels are compared as well.
TEST_F(FontRendererTest, AMissingCharacterBecomesTheWhiteSquare) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto const ideograph = layOut(renderer, "\xE4\xB8\xAD", optionOf(24));  // U+4E2D
    auto const square = layOut(renderer, "\xE2\x96\xA1", optionOf(24));     // U+25A1
    ASSERT_EQ(ideograph.info.glyphs.size(), 1u);
    EXPECT_EQ(ideograph.info.advances, square.info.advances);
    EXPECT_EQ(bitmapsOf(ideograph.info), bitmapsOf(square.info));
}

TEST_F(FontRendererTest, EmojiComeFromTheColourFontWhenTheMainFontLacksThem) {
    auto renderer = makeRenderer(context, "Noto Sans", kNotoSans);
    // The literal is split before the b because a hex escape takes in every hex digit that follows
    // it: "\x80b" would be read as one escape, not as a byte and a letter.
    std::string const text = "a\xF0\x9F\x98\x80" "b";  // a U+1F600 b

    auto const withEmoji = layOut(renderer, text, optionOf(20, -1, 0, true));
    ASSERT_EQ(withEmoji.info.glyphs.size(), 3u);
    EXPECT_EQ(bitmapOf(withEmoji.info.glyphs[0].glyph).pixel_mode, FT_PIXEL_MODE_GRAY);
    EXPECT_EQ(bitmapOf(withEmoji.info.glyphs[1].glyph).pixel_mode, FT_PIXEL_MODE_BGRA);
    EXPECT_EQ(withEmoji.info.advances[1], 16);  // 800 of 1000 units at 20 pixels
    EXPECT_EQ(bitmapOf(withEmoji.info.glyphs[2].glyph).pixel_mode, FT_PIXEL_MODE_GRAY);

    // Without the emoji font Noto Sans has neither the emoji nor the white
    // square, so its glyph 0 stands in.
    auto const plain = layOut(renderer, text, optionOf(20));
    ASSERT_EQ(plain.info.glyphs.size(), 3u);
    EXPECT_EQ(bitmapOf(plain.info.glyphs[1].glyph).pixel_mode, FT_PIXEL_MODE_GRAY);
    // The colour glyph is 16 pixels wide at this size, so a different advance shows that the
    // colour font was not used.
    EXPECT_NE(plain.info.advances[1], 16);
}

TEST_F(FontRendererTest, AJoinerSequenceTheColourFontLigatesBecomesOneGlyph) {
    auto renderer = makeRenderer(context, "Noto Sans", kNotoSans);
    // U+1F468 U+200D U+1F469
    auto const family = layOut(renderer, "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", optionOf(20, -1, 0, true));
    // Three code points go in and one glyph comes out. If the joiner sequence were not ligated,
    // the two people would appear as separate glyphs.
    ASSERT_EQ(family.info.glyphs.size(), 1u);
    EXPECT_EQ(bitmapOf(family.info.glyphs[0].glyph).pixel_mode, FT_PIXEL_MODE_BGRA);
    // The advance scales with the size: 1600 / 1000 * 20 = 32, twice that of the single emoji.
    EXPECT_EQ(family.info.advances[0], 32);  // 1600 of 1000 units
}

// Unicode has no single character for q with an acute accent, so the mark cannot be composed into
// the letter beforehand. The layout has to leave it out, and the line measures the same as the
// bare letter.
TEST_F(FontRendererTest, AZeroAdvanceCombiningMarkIsNotDrawn) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto const marked = layOut(renderer, "q\xCC\x81", optionOf(24));  // q U+0301
    auto const bare = layOut(renderer, "q", optionOf(24));
    ASSERT_EQ(marked.info.glyphs.size(), 1u);
    EXPECT_EQ(marked.info.advances, bare.info.advances);
}

TEST_F(FontRendererTest, AStrokeShiftsTheFirstGlyphByTwiceItsWidth) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto const plain = layOut(renderer, "Elbe", optionOf(24));
    auto const stroked = layOut(renderer, "Elbe", optionOf(24, -1, 2));
    EXPECT_EQ(plain.info.advances, stroked.info.advances);
    // The width grows by twice the stroke, 2 * 2 = 4, once for the whole line. The advances stay
    // equal, so the stroke does not push the letters apart.
    EXPECT_EQ(stroked.info.bounds.width, plain.info.bounds.width + 4);
    ASSERT_EQ(stroked.info.glyphs.size(), 4u);
    for (auto const& pair : stroked.info.glyphs) EXPECT_NE(pair.strokeGlyph, nullptr);
    for (auto const& pair : plain.info.glyphs) EXPECT_EQ(pair.strokeGlyph, nullptr);
    // The box spans from the lowest bottom to the highest top of the outlines.
    EXPECT_LT(stroked.info.bounds.y, plain.info.bounds.y + 1);
    EXPECT_GT(stroked.info.bounds.height, plain.info.bounds.height);
}

// A wide text is laid out and drawn like any other: nothing to warn a host
// of (it used to log "result.width > 512").
TEST_F(FontRendererTest, WideTextIsLaidOutWithoutALogLine) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    LogCapture log;
    auto const narrow = layOut(renderer, "Short", optionOf(20));
    auto const wide = layOut(renderer, "A rather long street name that does not fit", optionOf(40));
    // Makes sure the text really passes the width in question; otherwise an empty log would prove
    // nothing.
    EXPECT_GT(wide.info.bounds.width, 512);
    EXPECT_GT(wide.info.glyphs.size(), narrow.info.glyphs.size());
    for (auto const& line : log.lines()) {
        ADD_FAILURE() << line.text;
    }
}

// The character map gives the isolated form of each letter, so a shaped glyph whose index is not
// among those four is a joined form or a ligature. At least two such glyphs are required.
TEST_F(FontRendererTest, ArabicComesOutInItsJoinedForms) {
    auto renderer = makeRenderer(context, "Noto Sans Arabic", kNotoSansArabic);
    std::string const word = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // U+0633 U+0644 U+0627 U+0645
    auto shaper = context->createShaper("Noto Sans Arabic");
    ASSERT_TRUE(shaper);
    std::vector<std::uint32_t> isolated;
    for (wchar_t ch : {0x0633, 0x0644, 0x0627, 0x0645}) isolated.push_back(shaper->lookupGlyph(ch));
    auto const shaped = shaper->shapeText(word, FtGlyphScaleInfo{24, 24, 1}, 0x25A1);
    // Four letters may give three glyphs, since lam followed by alef is commonly drawn as one
    // ligature.
    ASSERT_GE(shaped.count, 3u);
    int joined = 0;
    for (unsigned int i = 0; i < shaped.count; ++i) {
        EXPECT_NE(shaped.infos[i].codepoint, 0u);
        if (std::find(isolated.begin(), isolated.end(), shaped.infos[i].codepoint) == isolated.end()) ++joined;
    }
    EXPECT_GE(joined, 2);
    // Right to left: the first glyph out is the word's last letter.
    EXPECT_EQ(shaped.infos[0].cluster, 6u);

    auto const layout = layOut(renderer, word, optionOf(24));
    EXPECT_EQ(layout.info.glyphs.size(), shaped.count);
}

TEST_F(FontRendererTest, InvalidUtf8IsRefused) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    // The first string ends in a lead byte whose continuation is missing; the second consists of
    // bytes that occur nowhere in UTF-8. Both must be refused before any glyph is added, so there
    // is nothing to give back afterwards.
    for (std::string const& text : {std::string("abc\xC3"), std::string("\xFF\xFE")}) {
        TextGlyphsInfo info;
        try {
            renderer->renderTextGlyphs(&info, text, optionOf(20));
            ADD_FAILURE() << "no exception";
        } catch (std::logic_error const& error) {
            EXPECT_STREQ(error.what(), "not a UTF-8 string");
        }
        EXPECT_TRUE(info.glyphs.empty());
    }
}

// A failed load also costs the renderer the font it had: it was usable before the call and reports
// itself unloaded after it. The refused name must not be left with vertical limits in the context
// either.
TEST_F(FontRendererTest, LoadingRefusesBytesFreeTypeCannotOpen) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto const whole = fileBytes(kDejaVuSans);
    LogCapture log;
    EXPECT_FALSE(renderer->loadFontFromMemory("Broken", bytesOf({whole.begin(), whole.begin() + 100})));
    EXPECT_FALSE(renderer->isLoaded());
    EXPECT_TRUE(log.contains("failed to open font from memory"));
    FaceVerticalLimits limits;
    EXPECT_FALSE(context->getFaceVerticalLimits("Broken", &limits));
}

// The text mixes a two-byte letter with a character above the basic plane and is stroked, so the
// copy must follow the same choices for all of them. The bitmap comparison covers the fills, not
// the outlines.
TEST_F(FontRendererTest, ACopyLaysOutLikeItsOriginal) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto const original = layOut(renderer, "Z\xC3\xBCrich \xF0\x9F\x98\x80", optionOf(22, -1, 1, true));
    auto copy = std::static_pointer_cast<FontRenderer>(renderer->copyRenderer());
    ASSERT_TRUE(copy->isLoaded());
    EXPECT_EQ(copy->getFontName(), "DejaVu Sans");
    auto const copied = layOut(copy, "Z\xC3\xBCrich \xF0\x9F\x98\x80", optionOf(22, -1, 1, true));
    EXPECT_EQ(copied.info.advances, original.info.advances);
    EXPECT_EQ(bitmapsOf(copied.info), bitmapsOf(original.info));
}

// Single characters.

TEST_F(FontRendererTest, SpaceWidensTheCharacterBoundsByHalfTheGlyphWidth) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto option = optionOf(30);
    option.aspectRatio = 0.8f;
    GlyphInfo space;
    ASSERT_TRUE(renderer->renderCharGlyph(&space, L' ', option, nullptr));
    auto const& bitmap = bitmapOf(space.glyphs.glyph);
    // The extra width is half the size after the aspect ratio: 30 * 0.8 * 0.5 = 12 pixels, added
    // to the glyph's own left offset and bitmap width.
    EXPECT_EQ(space.bounds.width, static_cast<int>(30 * 0.8f * 0.5f) + space.left + static_cast<int>(bitmap.width));
    // The height comes from the face's limits, not from the blank glyph. The descender is negative
    // for this font, so subtracting it adds the part below the baseline.
    EXPECT_EQ(space.bounds.height, renderer->getFaceMaxAscender() - renderer->getFaceMinDescender());
    EXPECT_EQ(space.bounds.y, renderer->getFaceMinDescender());
    FtCacheContext::doneGlphy(space.glyphs);
}

TEST_F(FontRendererTest, JoinersAndVariationSelectorsAreNotLaidOut) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    for (wchar_t ch : {0x200D, 0xFE00, 0xFE0F}) {
        GlyphInfo info;
        EXPECT_FALSE(renderer->renderCharGlyph(&info, ch, optionOf(20), nullptr)) << static_cast<int>(ch);
        EXPECT_EQ(info.glyphs.glyph, nullptr);
    }
}

// Cut to 16 bits, 0x1F600 would become 0xF600, a different character. The expected picture is
// therefore found through a glyph index from a separate FreeType library, which does not depend on
// the renderer's own lookup.
TEST_F(FontRendererTest, CharactersAboveTheBasicPlaneKeepTheirWholeCodePoint) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto const option = optionOf(32);

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // FreeType reads a memory face from the caller's buffer without copying it, so these bytes
    // must stay alive until FT_Done_Face.
    auto const bytes = fileBytes(kDejaVuSans);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    FT_UInt const smileIndex = FT_Get_Char_Index(face, 0x1F600);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    ASSERT_NE(smileIndex, 0u);

    FT_Glyph cached = context->lookupGlyphInCache("DejaVu Sans", FontRenderer::_makeScaler(option), smileIndex);
    ASSERT_NE(cached, nullptr);
    // The cached glyph is only on loan and goes back right after the copy. The copy belongs to the
    // test, which frees it at the end.
    FT_Glyph expected = context->makeGlyphBitmapCopy(cached, nullptr, false);
    context->returnGlyphToCache(cached);

    GlyphInfo smile;
    ASSERT_TRUE(renderer->renderCharGlyph(&smile, static_cast<wchar_t>(0x1F600), option, nullptr));
    EXPECT_EQ(pixelsOf(smile.glyphs.glyph), pixelsOf(expected));
    GlyphInfo square;
    ASSERT_TRUE(renderer->renderCharGlyph(&square, static_cast<wchar_t>(0x25A1), option, nullptr));
    EXPECT_NE(pixelsOf(smile.glyphs.glyph), pixelsOf(square.glyphs.glyph));
    FtCacheContext::doneGlphy(smile.glyphs);
    FtCacheContext::doneGlphy(square.glyphs);
    FT_Done_Glyph(expected);
}

TEST_F(FontRendererTest, AStrokedCharacterMeasuresItsOutline) {
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    GlyphInfo plain;
    GlyphInfo stroked;
    ASSERT_TRUE(renderer->renderCharGlyph(&plain, L'W', optionOf(32), nullptr));
    ASSERT_TRUE(renderer->renderCharGlyph(&stroked, L'W', optionOf(32, -1, 2), nullptr));
    auto const* fill = reinterpret_cast<FT_BitmapGlyph>(stroked.glyphs.glyph);
    auto const* outline = reinterpret_cast<FT_BitmapGlyph>(stroked.glyphs.strokeGlyph);
    ASSERT_NE(outline, nullptr);
    // The number of rows the outline adds. All of it is put below the glyph in the bounds: y drops
    // by d and the height grows by d, so the upper edge stays put. With d = 4, a box from -5 with
    // height 24 becomes one from -9 with height 28, and both end at 19.
    int const d = static_cast<int>(outline->bitmap.rows) - static_cast<int>(fill->bitmap.rows);
    EXPECT_GT(d, 0);
    EXPECT_EQ(stroked.rows, static_cast<int>(outline->bitmap.rows));
    EXPECT_EQ(stroked.left, outline->left + 2);
    EXPECT_EQ(stroked.top, fill->top);
    EXPECT_EQ(stroked.bounds.height, plain.bounds.height + d);
    EXPECT_EQ(stroked.bounds.y, plain.bounds.y - d);
    EXPECT_EQ(plain.rows, static_cast<int>(fill->bitmap.rows));
    FtCacheContext::doneGlphy(plain.glyphs);
    FtCacheContext::doneGlphy(stroked.glyphs);
}

}  // namespace
}  // namespace varmo::geometry::font
