// The font manager over a temp asset root: default fonts, host fonts, the
// per-thread renderers, the memory cache and the download address.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "geometry/font/FontFixtures.h"
#include "geometry/font/FontManagerFixtures.h"
#include "support/LogCapture.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/geometry/factory/FontFactory.h"
#include "varmo/geometry/font/FontManager.h"

namespace varmo::geometry::font {
namespace {

using namespace test::font;

// Asks the cache context directly, because getFont answers an unknown name with the default font
// and would hide the difference. The limits are discarded; only whether the face is known matters.
// The eviction test relies on this query not counting as a use of the font.
bool registered(FontManager const& manager, std::string const& name) {
    FaceVerticalLimits limits;
    return manager.getFtCacheContext()->getFaceVerticalLimits(name, &limits);
}

// The advances of a short text laid out with `renderer`.
std::vector<std::uint16_t> advancesOf(IFontRenderer& renderer, std::string const& text = "Wolkenkratzer") {
    // The advances serve as a fingerprint of the font. They are copied before the info is given
    // back to the renderer.
    TextGlyphsInfo info;
    RenderGlyphOption option;
    option.size = 20;
    renderer.renderTextGlyphs(&info, text, option);
    auto advances = info.advances;
    renderer.returnTextGlyphsInfo(&info);
    return advances;
}

// The empty name stands for the default font, so its renderer must be loaded and able to lay text
// out.
TEST(FontManager, BothDefaultFontsLoadFromTheAssetRoot) {
    FontManagerFixture fixture;
    auto manager = fixture.makeManager();
    EXPECT_TRUE(registered(*manager, FontManager::DEFAULT_FONT_NAME));
    EXPECT_TRUE(registered(*manager, FontManager::DEFAULT_EMOJI_FONT_NAME));
    auto renderer = manager->getFont("");
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->isLoaded());
    EXPECT_FALSE(advancesOf(*renderer).empty());
    manager->release();
}

// Without a default font there is nothing to fall back on, so unknown names give null, yet a font
// loaded from memory must still work.
TEST(FontManager, MissingDefaultFontAnswersEmptyRendererForNamesNotLoaded) {
    FontManagerFixture fixture(false);
    // Starts before makeManager so that messages from initialize, which runs inside it, are
    // captured too.
    test::LogCapture log;
    auto manager = fixture.makeManager();
    EXPECT_EQ(manager->getFont(""), nullptr);
    EXPECT_EQ(manager->getFont("Anything"), nullptr);
    EXPECT_TRUE(log.contains("svc/fonts/NotoSans-Regular.ttf"));
    ASSERT_TRUE(manager->loadFontFromMemory("Host Font", readFont(kDejaVuSans)));
    auto host = manager->getFont("Host Font");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isLoaded());
    manager->release();
}

// The factory leaves the call to initialize to its caller; until then getFont has no renderer to
// give and toString is empty.
TEST(FontManager, FactoryMakesAnUninitialisedManager) {
    FontManagerFixture fixture;
    auto made = factory::FontFactory::CreateFontManager(app::EngineFontHost(*fixture.engine),
                                                        "http://127.0.0.1:9", {});
    ASSERT_NE(std::dynamic_pointer_cast<FontManager>(made), nullptr);
    EXPECT_EQ(made->getFont("x"), nullptr);
    EXPECT_EQ(made->toString(), "");
}

// Within one thread an unknown name, the same name again and the default name all give the same
// renderer. Another thread gets its own object, which must lay text out alike.
TEST(FontManager, UnknownNameIsTheDefaultFontOneRendererPerThread) {
    FontManagerFixture fixture;
    auto manager = fixture.makeManager();
    auto first = manager->getFont("Unknown Family");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->getFont("Unknown Family"), first);
    EXPECT_EQ(manager->getFont(FontManager::DEFAULT_FONT_NAME), first);
    std::shared_ptr<IFontRenderer> other;
    // The thread is joined in the same statement, so its result is complete before it is read. The
    // renderer is then used after its thread has ended.
    std::thread([&] { other = manager->getFont("Unknown Family"); }).join();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(advancesOf(*other), advancesOf(*first));
    manager->release();
}

TEST(FontManager, LoadFromMemoryKeepsTheFirstFontAndRefusesEmptyBytes) {
    FontManagerFixture fixture;
    auto manager = fixture.makeManager();
    ASSERT_TRUE(manager->loadFontFromMemory("Host", readFont(kDejaVuSans)));
    auto const dejavu = advancesOf(*manager->getFont("Host"));
    // Loading a name that is taken reports success but keeps the first font: the advances must
    // still be those of DejaVu, not of the Noto bytes passed here.
    EXPECT_TRUE(manager->loadFontFromMemory("Host", readFont(kNotoSans)));
    EXPECT_EQ(advancesOf(*manager->getFont("Host")), dejavu);
    // The default font here is Noto Sans, so this shows that the text does tell the two fonts
    // apart and the equality above means something.
    EXPECT_NE(advancesOf(*manager->getFont("")), dejavu);

    // An array without bytes, a null pointer and 4096 bytes that are no font are all refused. The
    // refused name leaves no face behind and answers with the default font.
    EXPECT_FALSE(manager->loadFontFromMemory("Empty", std::make_shared<base::container::ByteArray>()));
    EXPECT_FALSE(manager->loadFontFromMemory("Null", nullptr));
    EXPECT_FALSE(manager->loadFontFromMemory("Garbage", bytesOf(std::vector<unsigned char>(4096, 0x5A))));
    EXPECT_EQ(manager->getFont("Garbage"), manager->getFont(""));
    EXPECT_FALSE(registered(*manager, "Garbage"));
    manager->release();
}

// The memory cache drops its least recently used entry whenever it fills up
// to maxFaces, so the eighth font already dropped the first one.
TEST(FontManager, NinthFontEvictsTheLeastRecentlyUsed) {
    FontManagerFixture fixture;
    auto manager = fixture.makeManager("http://127.0.0.1:9", 8);
    auto const bytes = readFont(kDejaVuSans);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(manager->loadFontFromMemory("Face " + std::to_string(i), bytes));
    }
    // The eight loads leave Face 1 to Face 7.
    EXPECT_FALSE(registered(*manager, "Face 0"));
    // Face 2 is now the least recently used.
    EXPECT_NE(manager->getFont("Face 1"), manager->getFont(""));
    EXPECT_TRUE(registered(*manager, "Face 2"));
    // The lookup of Face 1 made the order 2, 3, 4, 5, 6, 7, 1. Face 8 brings the entries to eight
    // again, so Face 2 at the front is dropped and seven remain.
    ASSERT_TRUE(manager->loadFontFromMemory("Face 8", bytes));
    EXPECT_FALSE(registered(*manager, "Face 2"));
    EXPECT_EQ(manager->getFont("Face 2"), manager->getFont(""));
    for (int i : {1, 3, 4, 5, 6, 7, 8}) {
        EXPECT_TRUE(registered(*manager, "Face " + std::to_string(i))) << i;
        EXPECT_NE(manager->getFont("Face " + std::to_string(i)), manager->getFont("")) << i;
    }
    manager->release();
}

// A renderer handed out before its font is evicted keeps the font usable; the
// face goes when the last such renderer does.
TEST(FontManager, EvictedFontStaysUntilItsLastRendererGoes) {
    FontManagerFixture fixture;
    // With maxFaces 2 a single entry survives each load: Other A already pushes Kept out, and
    // Other B then pushes Other A out.
    auto manager = fixture.makeManager("http://127.0.0.1:9", 2);
    ASSERT_TRUE(manager->loadFontFromMemory("Kept", readFont(kDejaVuSans)));
    auto held = manager->getFont("Kept");
    auto const before = advancesOf(*held);
    ASSERT_TRUE(manager->loadFontFromMemory("Other A", readFont(kNotoSans)));
    ASSERT_TRUE(manager->loadFontFromMemory("Other B", readFont(kNotoSans)));
    // The name is gone from the manager and resolves to the default font, while the face stays in
    // the cache context for as long as the held renderer needs it.
    EXPECT_EQ(manager->getFont("Kept"), manager->getFont(""));
    EXPECT_TRUE(registered(*manager, "Kept"));
    EXPECT_EQ(advancesOf(*held), before);
    // This is the last renderer of the evicted font, so the face must leave the context with it.
    held.reset();
    EXPECT_FALSE(registered(*manager, "Kept"));
    manager->release();
}

// Needs neither a host nor initialize, since the address is built from the location, a slash, the
// encoded name and ".otf".
TEST(FontManager, DownloadAddressEncodesEverythingOutsideTheUnreservedSet) {
    FontManager manager({}, "https://cdn.example.test/mapstyle/z/font", {});
    struct Case {
        std::string name;
        std::string path;
    };
    // A slash becomes %2F, so a name stays one path segment and cannot climb folders; "?" and "#"
    // cannot start a query or fragment, and line breaks cannot split the address. Encoding goes
    // byte by byte, so the two UTF-8 bytes C3 A9 give %C3%A9.
    for (auto const& c : std::vector<Case>{
             {"Noto Sans KR Medium", "/Noto%20Sans%20KR%20Medium.otf"},
             {"Plain-Name_1.2~x", "/Plain-Name_1.2~x.otf"},
             {"../../etc/passwd", "/..%2F..%2Fetc%2Fpasswd.otf"},
             {"a?b=c#frag", "/a%3Fb%3Dc%23frag.otf"},
             {"100%", "/100%25.otf"},
             {"Caf\xC3\xA9", "/Caf%C3%A9.otf"},
             {"line\r\nbreak", "/line%0D%0Abreak.otf"},
         }) {
        EXPECT_EQ(manager._makeUrl(c.name), "https://cdn.example.test/mapstyle/z/font" + c.path) << c.name;
    }
}

}  // namespace
}  // namespace varmo::geometry::font
