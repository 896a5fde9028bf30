/*
 * Drives the glyph cache directly: fonts are registered by name, opened on first use by a shaper
 * or a glyph lookup, and rasterised into fill and outline bitmaps. Three kinds of ownership run
 * through the tests. A glyph from lookupGlyphInCache goes back with returnGlyphToCache, copies and
 * pairs are released with doneGlphy or FT_Done_Glyph, and strokers are ended with destroyStroker.
 * The later tests compare bitmaps kept by the cache with newly made ones, and check that dropping
 * a face, resetting or finalizing clears the cache without harming bitmaps still held.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/font/FontFixtures.h"
#include "support/LogCapture.h"
#include "varmo/geometry/font/FontShaper.h"
#include "varmo/geometry/font/FtCacheContext.h"
#include "varmo/image/ImageData.h"
#include "DataPaths.h"

namespace varmo::geometry::font {
namespace {

using test::LogCapture;
using namespace test::font;

constexpr FtGlyphScaleInfo kScale20{20, 20, 1};

// The second call reports success although its bytes are ignored, so the return value does not say
// which font is in use. To put another font under a name, the face has to be dropped first.
TEST(FtCacheContext, RegisteringANameTwiceKeepsTheFirstBytes) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Main", readFont(kDejaVuSans)));
    ASSERT_TRUE(context->lookupFaceInCache("Main", readFont(kNotoSans)));
    auto shaper = context->createShaper("Main");
    ASSERT_TRUE(shaper);
    // Only the first font has the white square.
    EXPECT_NE(shaper->lookupGlyph(0x25A1), 0u);
}

TEST(FtCacheContext, UnknownNamesGiveNoShaperAndNoGlyph) {
    auto context = makeContext();
    EXPECT_FALSE(context->createShaper("Nowhere"));
    EXPECT_EQ(context->lookupGlyphInCache("Nowhere", kScale20, 36), nullptr);
    // The limits start with values that are not zero, so the checks below show that a failed query
    // overwrites them instead of leaving old numbers behind.
    FaceVerticalLimits limits{7, -7};
    EXPECT_FALSE(context->getFaceVerticalLimits("Nowhere", &limits));
    EXPECT_EQ(limits.maxAscender, 0);
    EXPECT_EQ(limits.minDescender, 0);
}

// What a lookup hands out depends on the face. A colour glyph is already a bitmap, while a plain
// one is a scaled outline that still has to go through makeGlyphBitmapCopy before it can be drawn.
TEST(FtCacheContext, ColourFontGlyphsAreBgraBitmapsAndOthersOutlines) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Colour", readFont(kColourFont)));
    ASSERT_TRUE(context->lookupFaceInCache("Plain", readFont(kDejaVuSans)));
    // No shaper first: the lookup itself must learn that the face is coloured.
    auto colourShaper = context->createShaper("Colour");
    auto plainShaper = context->createShaper("Plain");
    ASSERT_TRUE(colourShaper && plainShaper);

    FT_Glyph smile = context->lookupGlyphInCache("Colour", kScale20, colourShaper->lookupGlyph(0x1F600));
    ASSERT_NE(smile, nullptr);
    ASSERT_EQ(smile->format, FT_GLYPH_FORMAT_BITMAP);
    EXPECT_EQ(bitmapOf(smile).pixel_mode, FT_PIXEL_MODE_BGRA);
    context->returnGlyphToCache(smile);

    FT_Glyph letter = context->lookupGlyphInCache("Plain", kScale20, plainShaper->lookupGlyph(L'A'));
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->format, FT_GLYPH_FORMAT_OUTLINE);
    context->returnGlyphToCache(letter);
}

// The glyph index is written out because asking a shaper for it would open the face first, and
// then the glyph lookup would no longer be the first to see it.
TEST(FtCacheContext, ColourFaceSeenFirstByAGlyphLookupIsStillColour) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Colour", readFont(kColourFont)));
    // Glyph 3 is the smile in the test font's glyph order.
    FT_Glyph smile = context->lookupGlyphInCache("Colour", kScale20, 3);
    ASSERT_NE(smile, nullptr);
    ASSERT_EQ(smile->format, FT_GLYPH_FORMAT_BITMAP);
    EXPECT_EQ(bitmapOf(smile).pixel_mode, FT_PIXEL_MODE_BGRA);
    context->returnGlyphToCache(smile);
}

TEST(FtCacheContext, LookupRecordsVerticalLimitsAndRemovalForgetsThem) {
    std::vector<std::string> dropped;  // outlives the context, whose end drops every face
    auto context = makeContext();
    context->setFuncFaceDelete([&](std::string const& name) { dropped.push_back(name); });
    ASSERT_TRUE(context->lookupFaceInCache("Plain", readFont(kDejaVuSans)));
    auto shaper = context->createShaper("Plain");
    FT_Glyph glyph = context->lookupGlyphInCache("Plain", kScale20, shaper->lookupGlyph(L'g'));
    ASSERT_NE(glyph, nullptr);
    context->returnGlyphToCache(glyph);

    FaceVerticalLimits limits;
    ASSERT_TRUE(context->getFaceVerticalLimits("Plain", &limits));
    // DejaVu Sans: ascender 1901, descender -483 of 2048 units.
    EXPECT_EQ(limits.maxAscender, 19);
    EXPECT_EQ(limits.minDescender, -5);

    // Removal does three things at once: it clears the recorded limits, reports the name to the
    // delete callback, and forgets the registration, so that neither a glyph nor a shaper can be
    // had under the name.
    context->removeFaceFromCache("Plain");
    EXPECT_FALSE(context->getFaceVerticalLimits("Plain", &limits));
    EXPECT_EQ(limits.maxAscender, 0);
    EXPECT_EQ(limits.minDescender, 0);
    // The callback has run by the time the removal returns, and exactly once.
    EXPECT_EQ(dropped, std::vector<std::string>{"Plain"});
    EXPECT_EQ(context->lookupGlyphInCache("Plain", kScale20, 36), nullptr);
    EXPECT_FALSE(context->createShaper("Plain"));
}

// Registering a name does not open its face, so removal has to cope with a name for which no face
// was ever made.
TEST(FtCacheContext, ARegisteredButUnopenedFontCanBeRemoved) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Plain", readFont(kDejaVuSans)));
    context->removeFaceFromCache("Plain");
    FaceVerticalLimits limits;
    EXPECT_FALSE(context->getFaceVerticalLimits("Plain", &limits));
}

TEST(FtCacheContext, StrokeOfTwoPixelsWidensTheBitmapByTwoOnEachSide) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Plain", readFont(kDejaVuSans)));
    auto shaper = context->createShaper("Plain");
    FT_Stroker stroker = context->createStroker();
    ASSERT_NE(stroker, nullptr);
    // FreeType gives stroke radii in 26.6 fixed point, 64 units to the pixel, so this is a radius
    // of 2 pixels.
    context->setStroke(stroker, 2 * 64);
    FtGlyphScaleInfo const scale{40, 40, 1};
    for (wchar_t ch : {L'H', L'o', L'x'}) {
        SCOPED_TRACE(static_cast<int>(ch));
        FT_Glyph glyph = context->lookupGlyphInCache("Plain", scale, shaper->lookupGlyph(ch));
        ASSERT_NE(glyph, nullptr);
        FT_Glyph fill = context->makeGlyphBitmapCopy(glyph, stroker, false);
        FT_Glyph outline = context->makeGlyphBitmapCopy(glyph, stroker, true);
        ASSERT_TRUE(fill && outline);
        auto const* f = reinterpret_cast<FT_BitmapGlyph>(fill);
        auto const* s = reinterpret_cast<FT_BitmapGlyph>(outline);
        // The outline reaches 2 pixels further on each side: its left is smaller by 2, its top
        // higher by 2, and width and rows grow by 4. The tolerance of 1 is for edges that fall
        // between pixels and are rounded to the grid.
        EXPECT_NEAR(f->left - s->left, 2, 1);
        EXPECT_NEAR(s->top - f->top, 2, 1);
        EXPECT_NEAR(static_cast<int>(s->bitmap.width) - static_cast<int>(f->bitmap.width), 4, 1);
        EXPECT_NEAR(static_cast<int>(s->bitmap.rows) - static_cast<int>(f->bitmap.rows), 4, 1);
        FT_BBox const box = context->getCBox(outline);
        // For a bitmap the box is in whole pixels and starts at the glyph's own placement, with y
        // pointing up, so top is the upper edge.
        EXPECT_EQ(box.xMin, s->left);
        EXPECT_EQ(box.yMax, s->top);
        // Both copies are the test's own and are freed here, while the glyph they were made from
        // is only borrowed and is returned separately.
        FtCacheContext::doneGlphy({fill, outline, nullptr, nullptr});
        context->returnGlyphToCache(glyph);
    }
    FtCacheContext::destroyStroker(stroker);
}

// A downloaded font whose 18-pixel ".notdef" outline is about 950 x 1840
// pixels: rendering it would take megabytes and seconds, so no bitmap is made.
TEST(FtCacheContext, GlyphOverTheSideCapMakesNoBitmap) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Huge", readFont(VARMO_HUGE_GLYPH_FONT)));
    FT_Glyph glyph = context->lookupGlyphInCache("Huge", FtGlyphScaleInfo{18, 18, 1}, 0);
    ASSERT_NE(glyph, nullptr);
    FT_BBox const box = context->getCBox(glyph);
    // Checks the font itself: the outline must really be taller than 1024 pixels, or a null result
    // below could have some other cause. The lookup still succeeds, so the refusal comes only when
    // a bitmap is asked for.
    ASSERT_GT(box.yMax - box.yMin, 1024);
    FT_Stroker stroker = context->createStroker();
    context->setStroke(stroker, 2 * 64);
    // The cap has to hold for the fill and for the stroked outline, since each is rasterised by a
    // call of its own.
    for (bool stroke : {false, true}) {
        EXPECT_EQ(context->makeGlyphBitmapCopy(glyph, stroker, stroke), nullptr) << stroke;
    }
    FtCacheContext::destroyStroker(stroker);
    context->returnGlyphToCache(glyph);
}

// A fuzzer's finds: an 18-pixel outline 47 ems tall, under the absolute cap,
// which every label drawing copied a megabyte at a time, and the same in a
// colour face, whose outlines the cache renders on lookup. Outlines are held to
// eight ems of their size; colour strikes, drawn at the strike's own size,
// and real glyphs at small sizes are not.
TEST(FtCacheContext, OutlinesFarBeyondTheirSizeAreRefusedButColourStrikesAndSmallTextAreNot) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Tall", readFont(VARMO_TALL_GLYPH_FONT)));
    ASSERT_TRUE(context->lookupFaceInCache("Plain", readFont(kDejaVuSans)));
    ASSERT_TRUE(context->lookupFaceInCache("Colour", readFont(kColourFont)));
    FtGlyphScaleInfo const scale18{18, 18, 1};
    FT_Glyph tall = context->lookupGlyphInCache("Tall", scale18, 0);
    ASSERT_NE(tall, nullptr);
    FT_BBox const box = context->getCBox(tall);
    // The glyph must lie between the two limits for this test to mean anything: above eight ems, 8
    // * 18 = 144 pixels, and below the absolute cap of 1024. At 47 ems it is about 846 pixels
    // tall.
    ASSERT_GT(box.yMax - box.yMin, 8 * 18);
    ASSERT_LT(box.yMax - box.yMin, 1024);
    context->returnGlyphToCache(tall);
    // A colour face's outlines come out of the cache already rendered.
    ASSERT_TRUE(context->lookupFaceInCache("ColourTall", readFont(VARMO_TALL_COLOUR_GLYPH_FONT)));
    FT_Glyph rendered = context->lookupGlyphInCache("ColourTall", scale18, 9);
    ASSERT_NE(rendered, nullptr);
    ASSERT_EQ(rendered->format, FT_GLYPH_FORMAT_BITMAP);
    // The cache itself returns this bitmap although it is far taller than 144 rows. The refusal is
    // expected later, from copyGlyphBitmaps.
    ASSERT_GT(bitmapOf(rendered).rows, 256u);
    context->returnGlyphToCache(rendered);

    FT_Stroker stroker = context->createStroker();
    struct Case {
        const char* face;
        std::uint32_t glyph;
        std::uint32_t size;
        FT_Fixed stroke;
        GlyphBitmapStatus expected;
    };
    std::uint32_t const letter = context->createShaper("Plain")->lookupGlyph(L'W');
    std::uint32_t const smile = context->createShaper("Colour")->lookupGlyph(0x1F600);
    // The cases that must succeed sit at the edges of the rule. At size 6 the stroke adds 4 pixels
    // to a very small letter, size 200 is a large but ordinary glyph, and at size 8 the colour
    // strike is drawn larger than the text size asks for.
    for (Case const c : {Case{"Tall", 0, 18, 0, GlyphBitmapStatus::Failed},
                         Case{"Tall", 0, 18, 2 * 64, GlyphBitmapStatus::Failed},
                         Case{"ColourTall", 9, 18, 0, GlyphBitmapStatus::Failed},
                         Case{"Plain", letter, 6, 2 * 64, GlyphBitmapStatus::Made},
                         Case{"Plain", letter, 200, 0, GlyphBitmapStatus::Made},
                         Case{"Colour", smile, 8, 0, GlyphBitmapStatus::Made}}) {
        SCOPED_TRACE(::testing::Message() << c.face << " size " << c.size << " stroke " << c.stroke);
        FT_GlyphPair pair;
        FaceVerticalLimits limits;
        EXPECT_EQ(context->copyGlyphBitmaps(c.face, FtGlyphScaleInfo{c.size, c.size, 1}, c.glyph, stroker, c.stroke,
                                            &pair, &limits),
                  c.expected);
        // Runs after the refused cases as well, so releasing a pair must also work when no bitmaps
        // were made for it.
        FtCacheContext::doneGlphy(pair);
    }
    FtCacheContext::destroyStroker(stroker);
}

// Unreadable font bytes are accepted as a name, but every lookup of them
// fails with the loader's log line and nothing else.
TEST(FtCacheContext, CorruptFontsLogAndLookUpNothing) {
    auto const whole = fileBytes(kDejaVuSans);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> const cases{
        {"empty", {}},
        {"twelve bytes", {whole.begin(), whole.begin() + 12}},
        {"header only", {whole.begin(), whole.begin() + 200}},
        {"garbage", std::vector<unsigned char>(4096, 0xA5)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto context = makeContext();
        ASSERT_TRUE(context->lookupFaceInCache("Broken", bytesOf(c.bytes)));
        EXPECT_FALSE(context->canOpenFace(*bytesOf(c.bytes)));
        EXPECT_EQ(context->lookupGlyphInCache("Broken", kScale20, 0), nullptr);
        EXPECT_EQ(context->lookupGlyphInCache("Broken", kScale20, 36), nullptr);
        // The message carries the name and the byte count, so the 200-byte case has to log a line
        // ending in len[200].
        std::string const line = "failed to load font from memory: Broken, len[" + std::to_string(c.bytes.size()) + "]";
        EXPECT_TRUE(log.contains(line)) << line;
        auto shaper = context->createShaper("Broken");
        ASSERT_TRUE(shaper);
        EXPECT_EQ(shaper->lookupGlyph(L'A'), 0u);
        // Characters never come back as if they were glyph indices.
        auto const shaped = shaper->shapeText("Abc", kScale20, 0);
        // Three characters went in, so a count of 3 would mean that they had been passed through
        // unshaped.
        EXPECT_EQ(shaped.count, 0u);
    }
}

// Flipped bytes may or may not open; either way lookups, copies, strokes and
// shaping must stay inside the buffers (run under the address sanitizer).
TEST(FtCacheContext, ByteFlippedFontsNeverCrash) {
    auto const whole = fileBytes(kDejaVuSans);
    // The seed is fixed, so a failing round can be repeated with the same standard library.
    std::mt19937 random(46);
    for (int round = 0; round < 12; ++round) {
        auto bytes = whole;
        // The first six rounds damage only the first 4096 bytes, where the header and the table
        // directory lie. The other six spread the damage over the whole file and so reach glyph
        // data too.
        std::uniform_int_distribution<std::size_t> position(0, round < 6 ? 4095 : bytes.size() - 1);
        // Each of the 40 steps flips one bit, going through bits 0 to 7 in turn. Positions may
        // repeat, so a flip can also be undone by a later one.
        for (int k = 0; k < 40; ++k) bytes[position(random)] ^= static_cast<unsigned char>(1u << (k % 8));
        auto context = makeContext();
        ASSERT_TRUE(context->lookupFaceInCache("Flipped", bytesOf(bytes)));
        auto shaper = context->createShaper("Flipped");
        ASSERT_TRUE(shaper);
        shaper->shapeText("Hamburg 123 \xC3\xA9", kScale20, 0x25A1);
        FT_Stroker stroker = context->createStroker();
        context->setStroke(stroker, 2 * 64);
        // The indices run from glyph 0 to 70000, which is beyond the 65535 glyphs a TrueType face
        // can count, so out-of-range requests are covered even when the flipped font still opens.
        for (std::uint32_t index : {0u, 1u, 3u, 36u, 68u, 500u, 5000u, 70000u}) {
            FT_Glyph glyph = context->lookupGlyphInCache("Flipped", kScale20, index);
            // A missing glyph is an accepted outcome here. The copies below may be null too, and
            // doneGlphy has to take them as they are.
            if (glyph == nullptr) continue;
            FtCacheContext::doneGlphy({context->makeGlyphBitmapCopy(glyph, stroker, false),
                                       context->makeGlyphBitmapCopy(glyph, stroker, true), nullptr, nullptr});
            context->returnGlyphToCache(glyph);
        }
        FtCacheContext::destroyStroker(stroker);
    }
}

// Opening a 129th face makes the cache manager drop the oldest one, whose
// finaliser takes the descriptor lock while the shaper is being made.
TEST(FtCacheContext, OpeningMoreFacesThanTheCacheHoldsDropsTheOldestWithoutDeadlock) {
    std::vector<std::string> dropped;
    auto context = makeContext();
    auto const bytes = readFont(kDejaVuSans);
    context->setFuncFaceDelete([&](std::string const& name) { dropped.push_back(name); });
    // Every name gets the same bytes, yet each counts as a face of its own. With room for 128, the
    // 129th and 130th openings push out Font0 and Font1, in that order.
    for (int i = 0; i < 130; ++i) {
        std::string const name = "Font" + std::to_string(i);
        ASSERT_TRUE(context->lookupFaceInCache(name, bytes));
        // The shaper is a temporary that ends with this line, so it does not keep its face open
        // while the next ones are added.
        ASSERT_TRUE(context->createShaper(name)) << name;
    }
    EXPECT_EQ(dropped, (std::vector<std::string>{"Font0", "Font1"}));
    FaceVerticalLimits limits;
    EXPECT_FALSE(context->getFaceVerticalLimits("Font0", &limits));
    // No glyph was looked up in this test, so opening the face for a shaper is enough to record
    // its limits.
    EXPECT_TRUE(context->getFaceVerticalLimits("Font129", &limits));
}

// Rendering with a stroke gives the renderer a stroker and the layout two bitmaps per glyph, so
// there is something of each kind left to release after the cache has ended.
TEST(FtCacheContext, FinalizeEndsTheCacheButNotWhatRenderersStillHold) {
    auto context = makeContext();
    auto renderer = makeRenderer(context, "Plain", kDejaVuSans);
    TextGlyphsInfo layout;
    RenderGlyphOption option;
    option.size = 20;
    option.stroke = 2;
    renderer->renderTextGlyphs(&layout, "Outlined", option);
    ASSERT_FALSE(layout.glyphs.empty());

    context->finalize();
    EXPECT_EQ(context->lookupGlyphInCache("Plain", kScale20, 36), nullptr);
    EXPECT_FALSE(context->createShaper("Plain"));
    // This gives up only the test's own reference to the context; the layout and the renderer are
    // released after it on purpose, in the order a host shutting down might use.
    context.reset();

    // The renderer still owns its stroker and bitmaps; releasing them later
    // must not touch a dead library.
    renderer->returnTextGlyphsInfo(&layout);
    EXPECT_TRUE(layout.glyphs.empty());
    renderer.reset();
}

// A line laid out from the thread's front table holds its bitmaps once for
// the whole line: they stay whole and drawable after the cache has dropped
// them and the thread's front table has started again, and a second line
// under the same set shares them without a count of its own per glyph.
TEST(FtCacheContext, ALineKeepsItsBitmapsAfterTheCacheDropsThem) {
    for (int stroke : {0, 2}) {
        SCOPED_TRACE(stroke);
        auto context = makeContext();
        auto renderer = makeRenderer(context, "Plain", kDejaVuSans);
        RenderGlyphOption option;
        option.size = 20;
        option.stroke = stroke;
        TextGlyphsInfo first;
        renderer->renderTextGlyphs(&first, "Hauptstrasse", option);  // made and kept
        TextGlyphsInfo line;
        renderer->renderTextGlyphs(&line, "Hauptstrasse", option);  // found in the front table
        ASSERT_EQ(line.glyphs.size(), first.glyphs.size());
        ASSERT_FALSE(line.glyphs.empty());
        ASSERT_TRUE(line.hold);
        std::vector<std::vector<unsigned char>> seen;
        for (std::size_t k = 0; k < line.glyphs.size(); ++k) {
            FT_GlyphPair const& pair = line.glyphs[k];
            // Both lines point at the very same bitmaps, so the second layout made no copies.
            EXPECT_EQ(pair.glyph, first.glyphs[k].glyph);
            ASSERT_TRUE(pair.glyphHold);
            // A shared pointer can point at an object and own no part of it, which is what a count
            // of 0 means. The bitmaps live through line.hold, so a single pair copied out of the
            // line does not keep its bitmap alive on its own.
            EXPECT_EQ(pair.glyphHold.use_count(), 0) << "a glyph of a held line counts nothing of its own";
            // With a stroke each glyph adds two entries, fill and then outline. The second
            // collection below uses the same order, so the entries match one for one.
            seen.push_back(pixelsOf(pair.glyph));
            if (stroke > 0) seen.push_back(pixelsOf(pair.strokeGlyph));
        }
        // The first line lets go before the cache is reset, so from then on no other layout keeps
        // the bitmaps and line.hold has to do it.
        renderer->returnTextGlyphsInfo(&first);

        // Drops every kept bitmap and face; the next look-up on this thread
        // empties its front table.
        context->resetCacheManager();
        EXPECT_EQ(context->_getBitmapCacheBytes(), 0u);
        // A different text is laid out and returned because the thread's table notices the reset
        // only at its next look-up.
        TextGlyphsInfo other;
        renderer->renderTextGlyphs(&other, "Rue de Rivoli", option);
        renderer->returnTextGlyphsInfo(&other);

        std::vector<std::vector<unsigned char>> still;
        for (FT_GlyphPair const& pair : line.glyphs) {
            still.push_back(pixelsOf(pair.glyph));
            if (stroke > 0) still.push_back(pixelsOf(pair.strokeGlyph));
        }
        EXPECT_EQ(still, seen);
        image::ImageData image(256, 40, image::PixelFormat::RGBA8888);
        RenderBitmapOption draw;
        draw.stroke = stroke;
        if (stroke > 0) {
            renderer->glyphToBitmapWithStroke(&image, {0, 0}, line, draw);
        } else {
            renderer->glyphToBitmap(&image, {0, 0}, line, draw);
        }
        // Drawing uses the line up: both calls give back the glyphs and the hold, so no
        // returnTextGlyphsInfo is needed afterwards.
        EXPECT_TRUE(line.glyphs.empty());
        EXPECT_FALSE(line.hold);
    }
}

// A bitmap together with its placement. The defaulted comparison covers all three members, so
// equal pixels at a different left or top still count as a difference.
struct Bitmap {
    int left = 0;
    int top = 0;
    std::vector<unsigned char> pixels;
    bool operator==(Bitmap const&) const = default;
};

// The cast does not check the format, so the glyph must already be a bitmap; an outline glyph
// would be misread.
Bitmap bitmapAt(FT_Glyph glyph) {
    auto const* b = reinterpret_cast<FT_BitmapGlyph>(glyph);
    return {b->left, b->top, pixelsOf(glyph)};
}

// Kept bitmaps must be exactly what rasterising the outline again gives, at
// every size and stroke, whether they come from the table or were evicted
// from it for want of room; the table never holds more than its limit; and a
// bitmap handed out stays whole while its holder keeps it, evicted or not.
TEST(FtCacheContext, KeptBitmapsEqualFreshOnesAndStayWithinTheByteLimit) {
    struct Case {
        const char* what;
        std::uint32_t maxBytes;
    };
    for (Case const c : {Case{"roomy", 4194304}, Case{"tight", 6000}}) {
        SCOPED_TRACE(c.what);
        FontCacheOption option;
        option.maxBytes = c.maxBytes;
        auto context = std::make_shared<FtCacheContext>();
        ASSERT_TRUE(context->initialize(option));
        ASSERT_TRUE(context->lookupFaceInCache("Plain", readFont(kDejaVuSans)));
        auto shaper = context->createShaper("Plain");
        FT_Stroker stroker = context->createStroker();
        std::size_t keptAfterFirstRound = 0;
        std::vector<std::pair<FT_GlyphPair, Bitmap>> held;
        for (int round = 0; round < 2; ++round) {
            for (std::uint32_t size : {12u, 20u, 33u}) {
                for (FT_Fixed radius : {FT_Fixed{0}, FT_Fixed{2 * 64}}) {
                    // The space at the end is there on purpose: a blank glyph must also be
                    // reported as Made and match its new copy.
                    for (wchar_t ch : std::wstring(L"AgWx@%& ")) {
                        SCOPED_TRACE(::testing::Message() << "size " << size << " radius " << radius << " char "
                                                          << static_cast<int>(ch));
                        FtGlyphScaleInfo const scale{size, size, 1};
                        std::uint32_t const index = shaper->lookupGlyph(ch);
                        FT_GlyphPair pair;
                        FaceVerticalLimits limits;
                        ASSERT_EQ(context->copyGlyphBitmaps("Plain", scale, index, stroker, radius, &pair, &limits),
                                  GlyphBitmapStatus::Made);
                        EXPECT_EQ(pair.strokeGlyph != nullptr, radius > 0);

                        FT_Glyph outline = context->lookupGlyphInCache("Plain", scale, index);
                        ASSERT_NE(outline, nullptr);
                        FaceVerticalLimits expectedLimits;
                        // copyGlyphBitmaps reports the face's limits along with the bitmaps, and
                        // they must be the same ones the context gives when asked separately,
                        // including when the bitmap was already kept.
                        ASSERT_TRUE(context->getFaceVerticalLimits("Plain", &expectedLimits));
                        EXPECT_EQ(limits.maxAscender, expectedLimits.maxAscender);
                        EXPECT_EQ(limits.minDescender, expectedLimits.minDescender);
                        // The radius has to be set again by hand: copyGlyphBitmaps takes it as an
                        // argument, while makeGlyphBitmapCopy uses whatever the stroker was last
                        // set to.
                        context->setStroke(stroker, radius);
                        FT_GlyphPair fresh{context->makeGlyphBitmapCopy(outline, stroker, false),
                                           radius > 0 ? context->makeGlyphBitmapCopy(outline, stroker, true) : nullptr,
                                           nullptr, nullptr};
                        context->returnGlyphToCache(outline);
                        EXPECT_TRUE(bitmapAt(pair.glyph) == bitmapAt(fresh.glyph));
                        if (radius > 0) {
                            EXPECT_TRUE(bitmapAt(pair.strokeGlyph) == bitmapAt(fresh.strokeGlyph));
                        }
                        // The pair is copied into the list before it is released. The copy carries
                        // its own hold, so doneGlphy ends only the share of the local pair.
                        held.emplace_back(pair, bitmapAt(fresh.glyph));
                        FtCacheContext::doneGlphy(pair);
                        FtCacheContext::doneGlphy(fresh);
                    }
                }
            }
            EXPECT_GT(context->_getBitmapCacheBytes(), 0u);
            // Checked after each round, by which time the tight case has been offered far more
            // than it can keep.
            EXPECT_LE(context->_getBitmapCacheBytes(), c.maxBytes);
            if (round == 0) keptAfterFirstRound = context->_getBitmapCacheBytes();
        }
        // With room for all, the second round only read what the first kept.
        if (c.maxBytes > 100000) {
            // An unchanged byte count means that the second round added no bitmap, neither a new
            // one nor a duplicate.
            EXPECT_EQ(context->_getBitmapCacheBytes(), keptAfterFirstRound);
        }
        context->resetCacheManager();
        // The table has just been emptied, so these bitmaps survive only through the pairs in the
        // list. The list is declared after the context and is therefore destroyed before it.
        for (auto const& [pair, expected] : held) EXPECT_TRUE(bitmapAt(pair.glyph) == expected);
        FtCacheContext::destroyStroker(stroker);
    }
}

// The box of a finished bitmap is read off its placement; it must be the box
// FreeType itself computes, for coverage and colour bitmaps, plain or stroked.
TEST(FtCacheContext, BitmapBoxesAreTheOnesFreeTypeComputes) {
    auto context = makeContext();
    ASSERT_TRUE(context->lookupFaceInCache("Plain", readFont(kDejaVuSans)));
    ASSERT_TRUE(context->lookupFaceInCache("Colour", readFont(kColourFont)));
    FT_Stroker stroker = context->createStroker();
    struct Case {
        const char* face;
        wchar_t ch;
        FT_Fixed radius;
    };
    // The g, j and comma reach below the baseline, so the lower edge is tested with values under
    // zero as well as at the baseline.
    for (Case const c : {Case{"Plain", L'A', 0}, Case{"Plain", L'g', 0}, Case{"Plain", L'j', 2 * 64},
                         Case{"Plain", L',', 3 * 64}, Case{"Colour", wchar_t(0x1F600), 0}}) {
        SCOPED_TRACE(::testing::Message() << c.face << " " << static_cast<int>(c.ch) << " radius " << c.radius);
        std::uint32_t const index = context->createShaper(c.face)->lookupGlyph(c.ch);
        ASSERT_NE(index, 0u);
        FT_GlyphPair pair;
        FaceVerticalLimits limits;
        ASSERT_EQ(context->copyGlyphBitmaps(c.face, kScale20, index, stroker, c.radius, &pair, &limits),
                  GlyphBitmapStatus::Made);
        for (FT_Glyph glyph : {pair.glyph, pair.strokeGlyph}) {
            // strokeGlyph is null for the cases with radius 0, which leaves only the fill to
            // check.
            if (glyph == nullptr) continue;
            ASSERT_EQ(glyph->format, FT_GLYPH_FORMAT_BITMAP);
            FT_BBox expected{};
            FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &expected);
            FT_BBox const box = context->getCBox(glyph);
            EXPECT_EQ(box.xMin, expected.xMin);
            EXPECT_EQ(box.yMin, expected.yMin);
            EXPECT_EQ(box.xMax, expected.xMax);
            EXPECT_EQ(box.yMax, expected.yMax);
        }
        FtCacheContext::doneGlphy(pair);
    }
    FtCacheContext::destroyStroker(stroker);
}

// Whatever drops a face drops its kept bitmaps, so a font registered later
// under the same name never shows the glyphs of the one before.
TEST(FtCacheContext, DroppingFacesDropsTheirKeptBitmaps) {
    struct Case {
        const char* what;
        std::function<void(FtCacheContext&)> drop;
        // Tells whether the test goes on to register another font in the same context; after
        // finalize it stops once the old bitmaps are shown to be gone.
        bool reopens;
    };
    std::vector<Case> const cases{
        {"remove", [](FtCacheContext& context) { context.removeFaceFromCache("Swap"); }, true},
        {"reset", [](FtCacheContext& context) { context.resetCacheManager(); }, true},
        {"finalize", [](FtCacheContext& context) { context.finalize(); }, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = makeContext();
        ASSERT_TRUE(context->lookupFaceInCache("Swap", readFont(kDejaVuSans)));
        std::uint32_t const first = context->createShaper("Swap")->lookupGlyph(L'A');
        FT_GlyphPair pair;
        FaceVerticalLimits limits;
        // No stroker is needed when the radius is 0, so null is passed for it here and below.
        ASSERT_EQ(context->copyGlyphBitmaps("Swap", kScale20, first, nullptr, 0, &pair, &limits),
                  GlyphBitmapStatus::Made);
        Bitmap const dejaVu = bitmapAt(pair.glyph);
        FtCacheContext::doneGlphy(pair);
        ASSERT_GT(context->_getBitmapCacheBytes(), 0u);

        c.drop(*context);
        EXPECT_EQ(context->_getBitmapCacheBytes(), 0u);
        // The request is exactly the one that succeeded before. Missing shows that neither a kept
        // bitmap nor the old face answers it any more.
        EXPECT_EQ(context->copyGlyphBitmaps("Swap", kScale20, first, nullptr, 0, &pair, &limits),
                  GlyphBitmapStatus::Missing);
        if (!c.reopens) continue;

        // The new bytes take effect only because the drop also forgot the name; a name still
        // registered would have kept its first font.
        ASSERT_TRUE(context->lookupFaceInCache("Swap", readFont(kNotoSans)));
        // Looked up again because glyph indices belong to a font: the number for A in the first
        // font may be another letter in the second.
        std::uint32_t const second = context->createShaper("Swap")->lookupGlyph(L'A');
        ASSERT_EQ(context->copyGlyphBitmaps("Swap", kScale20, second, nullptr, 0, &pair, &limits),
                  GlyphBitmapStatus::Made);
        FT_Glyph outline = context->lookupGlyphInCache("Swap", kScale20, second);
        ASSERT_NE(outline, nullptr);
        FT_Glyph fresh = context->makeGlyphBitmapCopy(outline, nullptr, false);
        context->returnGlyphToCache(outline);
        EXPECT_TRUE(bitmapAt(pair.glyph) == bitmapAt(fresh));
        // Matching the fresh bitmap is not enough by itself. The result must also differ from the
        // first font's A, which proves that the picture changed along with the font.
        EXPECT_FALSE(bitmapAt(pair.glyph) == dejaVu);
        FtCacheContext::doneGlphy(pair);
        FT_Done_Glyph(fresh);
    }
}

}  // namespace
}  // namespace varmo::geometry::font
