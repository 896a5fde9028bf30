// The text images labels share: one image per renderer, text, format and
// width while something holds it; any difference, or an image no longer
// held, makes another.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FontFixtures.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/font/TextImageCache.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::font {
namespace {

using geometry::font::IFontRenderer;
using geometry::font::TextFormat;
using geometry::font::TextImageCache;

// Each test asks for images through get(), whose factory counts its runs in made. A test can
// therefore tell a shared image from a new one in two ways: by comparing pointers and by watching
// the counter.
class TextImageCacheTest : public ::testing::Test {
protected:
    TextImageCache::ImagePtr get(std::shared_ptr<IFontRenderer> const& renderer, std::string const& text,
                                 TextFormat const& format, int width = 512) {
        // The factory ignores the text and gives the same blank 4 x 4 image each time, so only
        // pointers and the count distinguish results, never pixels.
        return cache.get(renderer, text, format, width, [this] {
            ++made;
            return std::make_shared<image::ImageData>(4, 4, image::PixelFormat::RGBA8888);
        });
    }

    // Declared before renderer, whose initializer uses it; members are initialized in declaration
    // order.
    std::shared_ptr<geometry::font::FtCacheContext> context = makeContext();
    std::shared_ptr<IFontRenderer> renderer = makeRenderer(context, "DejaVuSans", kDejaVuSans);
    TextImageCache cache;
    int made = 0;
};

TEST_F(TextImageCacheTest, OneImageForTheSameTextDrawnTheSameWay) {
    TextFormat const format;
    // Holding first keeps the image alive, which is what lets the second request share it.
    auto const first = get(renderer, "P", format);
    auto const second = get(renderer, "P", format);
    EXPECT_EQ(first, second);
    EXPECT_EQ(made, 1);
}

TEST_F(TextImageCacheTest, AnyDifferenceInWhatIsDrawnMakesAnotherImage) {
    TextFormat const base;
    auto const held = get(renderer, "P", base);
    // Built from the same context, name and font as the fixture's renderer, so only the renderer
    // object itself differs.
    auto const other = makeRenderer(context, "DejaVuSans", kDejaVuSans);
    struct Case {
        char const* name;
        std::function<TextImageCache::ImagePtr()> ask;
    };
    // Changes a copy, so base stays as it was for the next case.
    auto with = [&](std::function<void(TextFormat&)> const& change) {
        TextFormat format = base;
        change(format);
        return get(renderer, "P", format);
    };
    std::vector<Case> const cases = {
        {"text", [&] { return get(renderer, "Q", base); }},
        {"longer text", [&] { return get(renderer, "PP", base); }},
        {"renderer", [&] { return get(other, "P", base); }},
        {"wrap width", [&] { return get(renderer, "P", base, 100); }},
        {"size", [&] { return with([](TextFormat& f) { f.size += 1; }); }},
        {"colour", [&] { return with([](TextFormat& f) { f.color = image::Color(0x102030FFu); }); }},
        {"stroke", [&] { return with([](TextFormat& f) { f.stroke = 2; }); }},
        {"stroke colour", [&] { return with([](TextFormat& f) { f.strokeColor = image::Color(0x000000FFu); }); }},
        {"character space", [&] { return with([](TextFormat& f) { f.characterSpace = 1; }); }},
        {"aspect ratio", [&] { return with([](TextFormat& f) { f.aspectRatio = 0.8f; }); }},
        {"padding", [&] { return with([](TextFormat& f) { f.padding = 4; }); }},
        {"emoji", [&] { return with([](TextFormat& f) { f.useEmoji = true; }); }},
        // A name's bytes must not run into the text's.
        {"name and text split elsewhere",
         [&] {
             TextFormat format = base;
             format.fontName = "A";
             return get(renderer, "BP", format);
         }},
    };
    // Holds every image to the end of the test. Without this an earlier image could expire, and a
    // case that wrongly shared its key would still count as a new one.
    std::vector<TextImageCache::ImagePtr> kept{held};
    for (auto const& one : cases) {
        SCOPED_TRACE(one.name);
        int const before = made;
        kept.push_back(one.ask());
        EXPECT_EQ(made, before + 1);
        EXPECT_NE(kept.back(), held);
    }
    // Joined without a boundary, "AB" + "P" and "A" + "BP" both read "ABP". The comparison takes
    // the image pushed just before this one, so the "A" + "BP" case must stay last in the list.
    TextFormat named = base;
    named.fontName = "AB";
    kept.push_back(get(renderer, "P", named));
    EXPECT_NE(kept.back(), kept[kept.size() - 2]) << "\"AB\" + \"P\" and \"A\" + \"BP\" share an image";
}

TEST_F(TextImageCacheTest, AnImageNoLongerHeldIsMadeAgainAndDeadEntriesAreSwept) {
    TextFormat const format;
    get(renderer, "P", format);
    get(renderer, "P", format);
    // Each result is a temporary that dies with its statement, so the second call finds no live
    // image and the factory runs twice.
    EXPECT_EQ(made, 2);

    // 10,000 different texts, none held. The bound of 600 lets some dead entries linger between
    // sweeps but fails if they pile up.
    for (int i = 0; i < 10000; ++i) {
        get(renderer, std::to_string(i), format);
    }
    EXPECT_LT(cache.size(), 600u) << "entries whose images are gone stay in the table";
}

}  // namespace
}  // namespace varmo::test::font
