/*
 * Checks that renderer copies on several threads over one shared cache context produce what a
 * single thread produces alone. A rendering is reduced to a Result of plain numbers and copied
 * pixels, so it can be compared after its glyphs are gone. Expected results are made on one thread
 * first; each worker then uses its own renderer copies and fills its own list, and the main thread
 * compares after joining.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "geometry/font/FontFixtures.h"
#include "varmo/geometry/font/FontRenderer.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::font {
namespace {

using namespace test::font;

// Compared member by member, so one differing pixel byte, position or advance makes two results
// unequal.
struct Result {
    std::vector<std::uint16_t> advances;
    std::vector<std::vector<unsigned char>> bitmaps;
    std::vector<int> places;  // bounds, then left and top of every bitmap
    bool operator==(Result const&) const = default;
};

// The position of a text matters: index 2 is laid out with the Arabic renderer, index 3 with emoji
// turned on and index 5 with a width limit. A text added or moved has to be matched in optionFor
// and in the calls of layOut.
std::vector<std::string> const kTexts{
    "Alexanderplatz", "Rue de Rivoli 7", "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x86\xD9\x8A\xD9\x84",
    "Caf\xC3\xA9 \xF0\x9F\x98\x80", "\xE4\xB8\xAD\xE5\xA4\xAE", "Lange Strasse mit Ende"};

// Derives varied settings from the index alone, so that every thread asks for the same ones. Index
// 3 gives size 14, stroke 1 and emoji; index 5 gives size 22, stroke 1 and a maximum width of 90,
// where the others pass -1.
RenderGlyphOption optionFor(std::size_t i) {
    RenderGlyphOption option;
    option.size = 14 + static_cast<int>(i % 3) * 4;
    option.stroke = static_cast<int>(i % 2);
    option.maxWidth = i == 5 ? 90 : -1;
    option.useEmoji = i == 3;
    return option;
}

Result layOut(FontRenderer& renderer, std::size_t i) {
    TextGlyphsInfo info;
    renderer.renderTextGlyphs(&info, kTexts[i], optionFor(i));
    Result result;
    result.advances = info.advances;
    result.places = {info.bounds.x, info.bounds.y, info.bounds.width, info.bounds.height};
    for (auto const& pair : info.glyphs) {
        for (FT_Glyph glyph : {pair.glyph, pair.strokeGlyph}) {
            // One glyph of a pair can be absent, such as the stroke when none was asked for.
            if (glyph == nullptr) continue;
            // The pixels have to be copied here, ahead of the drawing below that releases the
            // bitmaps.
            result.bitmaps.push_back(pixelsOf(glyph));
            result.places.push_back(reinterpret_cast<FT_BitmapGlyph>(glyph)->left);
            result.places.push_back(reinterpret_cast<FT_BitmapGlyph>(glyph)->top);
        }
    }
    // Drawing releases the bitmaps, as a content worker would.
    image::ImageData image(256, 48, image::PixelFormat::RGBA8888);
    RenderBitmapOption draw;
    // The stroke has to be the one used for the layout, since it decides which of the two drawing
    // methods fits the glyphs.
    draw.stroke = optionFor(i).stroke;
    if (draw.stroke > 0) {
        renderer.glyphToBitmapWithStroke(&image, {0, 0}, info, draw);
    } else {
        renderer.glyphToBitmap(&image, {0, 0}, info, draw);
    }
    return result;
}

// Copies on worker threads share only the cache context; each lays the same
// texts out to the same glyphs and advances as the original did alone.
TEST(FontRendererConcurrency, CopiesOnTwoThreadsLayOutAlike) {
    auto context = makeContext();
    auto renderer = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
    auto arabic = makeRenderer(context, "Noto Sans Arabic", kNotoSansArabic);
    std::vector<Result> expected;
    // The originals run alone here, before any copy exists, and set the reference.
    for (std::size_t i = 0; i < kTexts.size(); ++i) expected.push_back(layOut(i == 2 ? *arabic : *renderer, i));

    std::vector<std::shared_ptr<FontRenderer>> copies;
    // The order is latin, arabic, latin, arabic, so thread t finds its pair at 2t and 2t + 1;
    // thread 1 uses copies 2 and 3.
    for (auto const& source : {renderer, arabic, renderer, arabic}) {
        copies.push_back(std::static_pointer_cast<FontRenderer>(source->copyRenderer()));
    }
    // Empty the cache so that the threads also race to fill it.
    context->resetCacheManager();
    // A face the reset has dropped is registered again from its file before the threads start, so
    // that they race over glyphs and not over missing faces.
    for (auto const& name : {"DejaVu Sans", "Noto Sans Arabic", kColourFontName}) {
        FaceVerticalLimits limits;
        if (!context->getFaceVerticalLimits(name, &limits)) {
            context->lookupFaceInCache(name, readFont(std::string(name) == "DejaVu Sans" ? kDejaVuSans
                                                      : std::string(name) == kColourFontName ? kColourFont
                                                                                             : kNotoSansArabic));
        }
    }

    // Both lists exist before the threads start and each thread appends to its own, so no lock is
    // needed.
    std::vector<std::vector<Result>> seen(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            FontRenderer& latin = *copies[static_cast<std::size_t>(t) * 2];
            FontRenderer& right = *copies[static_cast<std::size_t>(t) * 2 + 1];
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < kTexts.size(); ++i) {
                    seen[static_cast<std::size_t>(t)].push_back(layOut(i == 2 ? right : latin, i));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    for (auto const& results : seen) {
        // Each thread delivers 20 rounds of 6 texts, 120 results in order. Result k belongs to
        // text k % 6, so result 20 is text 2 of the fourth round.
        ASSERT_EQ(results.size(), 20 * kTexts.size());
        for (std::size_t k = 0; k < results.size(); ++k) {
            EXPECT_TRUE(results[k] == expected[k % kTexts.size()]) << "text " << k % kTexts.size();
        }
    }
}

// Single characters as the line-label builder lays them out.
Result charsOf(FontRenderer& renderer, int stroke) {
    Result result;
    RenderGlyphOption option;
    option.size = 17;
    option.stroke = stroke;
    for (wchar_t ch : std::wstring(L"Qy\u00E9 \u4E2D")) {
        GlyphInfo info;
        // A character that cannot be rendered leaves -1 in the places, so failing on one thread
        // and not on another also counts as a difference.
        if (!renderer.renderCharGlyph(&info, ch, option, nullptr)) {
            result.places.push_back(-1);
            continue;
        }
        // The ascender and descender are read straight after the call, before the next character
        // can change them.
        result.places.insert(result.places.end(), {info.bounds.x, info.bounds.y, info.bounds.width,
                                                   info.bounds.height, info.rows, info.left, info.top,
                                                   renderer.getFaceMaxAscender(), renderer.getFaceMinDescender()});
        result.bitmaps.push_back(pixelsOf(info.glyphs.glyph));
        if (info.glyphs.strokeGlyph != nullptr) result.bitmaps.push_back(pixelsOf(info.glyphs.strokeGlyph));
        // Nothing is drawn here, so the glyphs have to be released by hand, after their pixels
        // were copied.
        FtCacheContext::doneGlphy(info.glyphs);
    }
    return result;
}

// Eight threads fill and read one glyph-bitmap table at once, with room for
// everything and with so little room that bitmaps are evicted while others
// copy them; every layout equals the one a lone thread made on a fresh cache.
TEST(FontRendererConcurrency, EightThreadsGetTheBitmapsOneThreadMakes) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    // Uses a context of its own, so the reference cannot be touched by the caches under test. The
    // result holds eight cases: 0 to 5 are the texts, 6 and 7 the single characters with stroke 0
    // and 2.
    auto const makeExpected = [] {
        auto context = makeContext();
        auto latin = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
        auto arabic = makeRenderer(context, "Noto Sans Arabic", kNotoSansArabic);
        std::vector<Result> expected;
        for (std::size_t i = 0; i < kTexts.size(); ++i) expected.push_back(layOut(i == 2 ? *arabic : *latin, i));
        expected.push_back(charsOf(*latin, 0));
        expected.push_back(charsOf(*latin, 2));
        return expected;
    };
    std::vector<Result> const expected = makeExpected();

    // Each budget gets a new context, so the small one does not start with bitmaps left from the
    // large one. The trace adds the budget to any failure message.
    for (std::uint32_t maxBytes : {4194304u, 4096u}) {
        SCOPED_TRACE(maxBytes);
        FontCacheOption option;
        option.maxBytes = maxBytes;
        auto context = std::make_shared<FtCacheContext>();
        ASSERT_TRUE(context->initialize(option));
        auto latin = makeRenderer(context, "DejaVu Sans", kDejaVuSans);
        auto arabic = makeRenderer(context, "Noto Sans Arabic", kNotoSansArabic);
        std::vector<std::shared_ptr<FontRenderer>> copies;
        for (int t = 0; t < kThreads; ++t) {
            copies.push_back(std::static_pointer_cast<FontRenderer>(latin->copyRenderer()));
            copies.push_back(std::static_pointer_cast<FontRenderer>(arabic->copyRenderer()));
        }

        // The threads go through the cases in different orders, so each result is stored with its
        // case index.
        std::vector<std::vector<std::pair<std::size_t, Result>>> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                FontRenderer& ownLatin = *copies[static_cast<std::size_t>(t) * 2];
                FontRenderer& ownArabic = *copies[static_cast<std::size_t>(t) * 2 + 1];
                std::size_t const cases = expected.size();
                for (int round = 0; round < kRounds; ++round) {
                    for (std::size_t k = 0; k < cases; ++k) {
                        // Each thread walks the cases from its own start.
                        std::size_t const i = (k + static_cast<std::size_t>(t)) % cases;
                        // Thread 3 starts at case 3 and at k = 6 reaches (6 + 3) % 8, case 1. With
                        // eight threads and eight cases every thread begins elsewhere, so
                        // different bitmaps are being made at the same time.
                        Result result = i < kTexts.size()   ? layOut(i == 2 ? ownArabic : ownLatin, i)
                                         : i == kTexts.size() ? charsOf(ownLatin, 0)
                                                              : charsOf(ownLatin, 2);
                        seen[static_cast<std::size_t>(t)].emplace_back(i, std::move(result));
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();

        for (auto const& results : seen) {
            // 12 rounds of 8 cases make 96 results for each thread; fewer would mean a worker
            // stopped early.
            ASSERT_EQ(results.size(), kRounds * expected.size());
            for (auto const& [i, result] : results) EXPECT_TRUE(result == expected[i]) << "case " << i;
        }
        // Read after all threads are joined: the bitmaps kept at the end must fit the budget, also
        // the one of 4096 bytes.
        EXPECT_LE(context->_getBitmapCacheBytes(), maxBytes);
    }
}

}  // namespace
}  // namespace varmo::geometry::font
