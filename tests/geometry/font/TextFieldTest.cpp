// The text field over a font manager with the default fonts.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/font/FontFixtures.h"
#include "geometry/font/FontManagerFixtures.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::font {
namespace {

using namespace test::font;

// Each test gets its own manager. Fields are local to the test body, so they are destroyed before
// TearDown releases the manager they were built on.
class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override { manager = fixture.makeManager(); }
    void TearDown() override { manager->release(); }

    // Returns all 38400 bytes of a zeroed 200 by 48 image, so two draws are equal only if every
    // pixel is. The size assumes rows without padding.
    std::vector<unsigned char> draw(TextField& field, int maxWidth = -1) {
        image::ImageData image(200, 48, image::PixelFormat::RGBA8888);
        std::memset(image.getBuffer(), 0, 200 * 48 * 4);
        field.drawBitmap(&image, {0, 0}, maxWidth);
        return std::vector<unsigned char>(image.getBuffer(), image.getBuffer() + 200 * 48 * 4);
    }

    static bool blank(std::vector<unsigned char> const& pixels) {
        for (unsigned char p : pixels) {
            if (p != 0) return false;
        }
        return true;
    }

    FontManagerFixture fixture;
    std::shared_ptr<FontManager> manager;
};

TEST_F(TextFieldTest, EmptyTextAndClampedSettings) {
    TextField field(manager);
    // A new field measures 2, less than the 6 that any later call of setPadding gives at the
    // least.
    auto const size = field.getPixelSize(-1);
    EXPECT_EQ(size.width, 2u);
    EXPECT_EQ(size.height, 2u);

    struct Case {
        unsigned int padding;
        unsigned int expected;
    };
    // Padding is raised to at least 3 and counts on both sides: a request for 0 gives 3, and an
    // empty field is then 6 wide.
    for (Case const c : {Case{0, 3}, Case{2, 3}, Case{5, 5}}) {
        field.setPadding(c.padding);
        EXPECT_EQ(field.getTextFormat().padding, c.expected) << c.padding;
        EXPECT_EQ(field.getPixelSize(-1).width, 2 * c.expected) << c.padding;
    }
    // Stroke has an upper bound instead: 10 becomes 4. The case's padding member serves as the
    // requested stroke here.
    for (Case const c : {Case{0, 0}, Case{3, 3}, Case{10, 4}}) {
        field.setStroke(c.padding);
        EXPECT_EQ(field.getTextFormat().stroke, c.expected) << c.padding;
    }
    field.setText(std::wstring(L"Stra\u00DFe"));
    // Wide text is stored as UTF-8, where U+00DF takes the two bytes C3 9F. The literal is split
    // because the hex escape would otherwise take in the following e.
    EXPECT_EQ(field.getText(), "Stra\xC3\x9F" "e");
}

TEST_F(TextFieldTest, WidthLimitExcludesPaddingAndMinusOneNeverCuts) {
    std::string const text = "Grosse Ringstrasse am alten Hafen";
    TextField field(manager);
    field.setText(text);
    field.setSize(18);
    field.setPadding(3);
    auto const cut = field.getPixelSize(100);

    auto renderer = manager->getFont("");
    RenderGlyphOption option;
    option.size = 18;
    // The field's limit of 100 includes the padding on both sides, so the text itself gets 100 - 2
    // * 3 = 94.
    option.maxWidth = 94;
    TextGlyphsInfo direct;
    renderer->renderTextGlyphs(&direct, text, option);
    EXPECT_EQ(cut.width, static_cast<unsigned int>(direct.bounds.width) + 6);
    EXPECT_EQ(field.getGlyphInfo().glyphs.size(), direct.glyphs.size());
    // The same info is filled again further down, so the first layout is handed back before that.
    renderer->returnTextGlyphsInfo(&direct);

    // A query of a clean layout keeps it, whatever the limit.
    EXPECT_EQ(field.getPixelSize(-1).width, cut.width);
    // Setting the text again, even unchanged, makes the layout stale, and only then does the new
    // limit take effect.
    field.setText(text);
    auto const whole = field.getPixelSize(-1);
    option.maxWidth = -1;
    renderer->renderTextGlyphs(&direct, text, option);
    EXPECT_EQ(whole.width, static_cast<unsigned int>(direct.bounds.width) + 6);
    // Shows that the text really is wider than the first limit, so the earlier query did cut it.
    EXPECT_GT(whole.width, 100u);
    renderer->returnTextGlyphsInfo(&direct);
}

TEST_F(TextFieldTest, ColourChangeKeepsTheLayoutAndEmojiWaitsForTheNextOne) {
    TextField field(manager);
    field.setText("A\xF0\x9F\x98\x80");
    field.setSize(24);
    auto const plain = draw(field);
    ASSERT_EQ(field.getGlyphInfo().glyphs.size(), 2u);
    // Kept only to compare addresses: the same pointer later means that the layout was not
    // rebuilt.
    FT_Glyph const laidOut = field.getGlyphInfo().glyphs[0].glyph;

    field.setColor(image::Color(0xFF0000FFu));
    field.setStrokeColor(image::Color(0x00FF00FFu));
    field.setBackgroundColor(image::Color(0x0000FFFFu));
    auto const red = draw(field);
    EXPECT_EQ(field.getGlyphInfo().glyphs[0].glyph, laidOut);
    EXPECT_NE(red, plain);

    // Looks the glyph up afresh on each call, since a new layout may replace it. BGRA is
    // FreeType's pixel mode for colour bitmaps.
    auto isColour = [&field] {
        auto const* glyph = reinterpret_cast<FT_BitmapGlyph>(field.getGlyphInfo().glyphs[1].glyph);
        return glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    };
    EXPECT_FALSE(isColour());
    // Switching emoji on leaves the finished layout as it is, so the glyph stays uncoloured until
    // setText forces a new one.
    field.setUseEmoji(true);
    field.getPixelSize(-1);
    EXPECT_FALSE(isColour());
    EXPECT_EQ(field.getGlyphInfo().glyphs[0].glyph, laidOut);
    field.setText("A\xF0\x9F\x98\x80");
    field.getPixelSize(-1);
    EXPECT_TRUE(isColour());
}

// Drawing composites copies of the layout's bitmaps, so repeated draws and
// copies drawn after their source all show the text (ASan catches a reused
// or twice released bitmap).
TEST_F(TextFieldTest, RepeatedDrawsAndCopiesShowTheText) {
    for (unsigned int stroke : {0u, 2u}) {
        // Held by pointer so that the source can be destroyed in mid-test, while its copies are
        // still to be drawn.
        auto field = std::make_unique<TextField>(manager);
        field->setText("Hafenstrasse");
        field->setSize(20);
        field->setStroke(stroke);
        field->setStrokeColor(image::Color(0x000000FFu));
        auto const first = draw(*field);
        ASSERT_FALSE(blank(first)) << stroke;
        EXPECT_EQ(draw(*field), first) << stroke;

        // This copy is taken from a field that already has a layout, unlike the one made further
        // down.
        TextField copy(*field);
        EXPECT_EQ(draw(copy), first) << stroke;
        TextField assigned(manager);
        assigned = *field;
        // From here on, the copies must show the text without anything that the source owned.
        field.reset();
        EXPECT_EQ(draw(assigned), first) << stroke;
        EXPECT_EQ(draw(copy), first) << stroke;

        // A copy made before the first draw lays out on its own.
        TextField fresh(manager);
        fresh.setText("Hafenstrasse");
        fresh.setSize(20);
        fresh.setStroke(stroke);
        fresh.setStrokeColor(image::Color(0x000000FFu));
        // Copied while fresh has settings but no layout, so both fields must reach the same
        // picture separately.
        TextField early(fresh);
        EXPECT_EQ(draw(fresh), first) << stroke;
        EXPECT_EQ(draw(early), first) << stroke;
    }
}

TEST_F(TextFieldTest, InvalidUtf8IsRefusedByTheLayout) {
    TextField field(manager);
    // C3 opens a two-byte sequence, but 28 cannot continue it. Storing the text raises no error:
    // the exception comes from getPixelSize, which has to lay it out.
    field.setText(std::string("\xC3\x28", 2));
    EXPECT_THROW(field.getPixelSize(-1), std::logic_error);
}

}  // namespace
}  // namespace varmo::geometry::font
