// Palettes texel by texel: the reference row, dash rows, per-level and
// single-level cells, their coordinates and the palette sizes.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "StyleTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/geometry/style/PalleteStyles.h"

namespace {

using namespace varmo::geometry::style;
using varmo::geometry::factory::StyleFactory;
using varmo::image::Color;
using varmo::test::style::kClear;
using varmo::test::style::Texel;
using varmo::test::style::texelAt;
using V2 = varmo::math::algebra::Vector2T<float, float>;

// The wanted content of one palette row; an empty texel list demands that the row is clear.
struct ExpectedRow {
    int y;
    // Texels from x = 0 on; the rest of the row stays clear.
    std::vector<Texel> texels;
};

// Walks the full image width, so a texel written past the expected ones fails too. Rows that are
// not listed are not looked at.
void expectRows(varmo::image::ImageData const& image, std::vector<ExpectedRow> const& rows) {
    for (auto const& row : rows) {
        for (int x = 0; x < static_cast<int>(image.getWidth()); ++x) {
            Texel const expected =
                x < static_cast<int>(row.texels.size()) ? row.texels[static_cast<std::size_t>(x)] : kClear;
            EXPECT_EQ(texelAt(image, x, row.y), expected) << "texel (" << x << ", " << row.y << ")";
        }
    }
}

StyleData levelStyle(unsigned int color, float width, float strokeWidth, unsigned int strokeColor,
                     int dashId) {
    StyleData d;
    d.color = Color(color);
    d.width = width;
    d.strokeWidth = strokeWidth;
    d.strokeColor = Color(strokeColor);
    d.dashId = dashId;
    return d;
}

DashStyleData dash(std::vector<std::uint8_t> lengths, std::uint8_t flag, std::uint8_t scale) {
    DashStyleData d;
    d.dashArray = std::move(lengths);
    d.flag = flag;
    d.scale = scale;
    return d;
}

// Repeats the same data for each level. The number of levels should match the group's inclusive
// range, so levels 5 to 7 need 3.
std::shared_ptr<IStyle> perLevel(std::size_t levels, StyleData const& each = StyleData()) {
    return StyleFactory::CreatePalletePerLevelStyle(std::vector<StyleData>(levels, each));
}

// Row 0 is the reference row, row 1 the single dash, and rows 2 to 4 hold colour, stroke colour
// and widths with one column per level. Five rows round up to a height of 8. Level 0 has no stroke
// width, so its stroke row repeats the fill colour instead of using 0xAABBCCDD. Stroke widths lose
// their fraction, 1.9 becoming 1 and 30.2 becoming 30, and dash id 258 keeps only its low byte, 2.
TEST(PaletteTest, PerLevelPaletteTexelByTexel) {
    auto group = StyleFactory::CreatePalletePerLevelStyles("roads", 0, 2, {dash({4, 2, 3}, 1, 2)});
    // Level 0 has no stroke, level 1 a stroke and dash 1, level 2 widths and
    // a dash id past one byte.
    auto style = StyleFactory::CreatePalletePerLevelStyle({
        levelStyle(0x10203040u, 3.7f, 0.0f, 0xAABBCCDDu, 0),
        levelStyle(0x11223344u, 2.5f, 1.9f, 0x55667788u, 1),
        levelStyle(0x99AABBCCu, 200.0f, 30.2f, 0x01020304u, 258),
    });
    // The id 7 does not choose the column: as the only style in the group it still gets the first
    // cell.
    group->addStyle(7, style);
    group->build();
    auto const& image = *group->getImage();

    // Three texels of cells, but the dash row needs ten.
    ASSERT_EQ(image.getWidth(), 16u);
    ASSERT_EQ(image.getHeight(), 8u);
    EXPECT_EQ(image.getPixelFormat(), varmo::image::PixelFormat::RGBA8888);
    // A dash texel holds the start of its run, the run's length, 1 for drawn or 0 for gap, and
    // 255. Lengths 4, 2, 3 start at 0, 4 and 6, and each run fills as many texels as it is long.
    // The texel before them holds the total 9, the flag and the scale, which makes ten.
    Texel const on4{0, 4, 1, 255};
    Texel const off2{4, 2, 0, 255};
    Texel const on3{6, 3, 1, 255};
    expectRows(image, {
                          {0, {{1, 0, 1, 255}, {0, 1, 1, 255}, {0, 1, 1, 255}}},
                          {1, {{9, 1, 2, 255}, on4, on4, on4, on4, off2, off2, on3, on3, on3}},
                          {2, {{0x10, 0x20, 0x30, 0x40}, {0x11, 0x22, 0x33, 0x44}, {0x99, 0xAA, 0xBB, 0xCC}}},
                          {3, {{0x10, 0x20, 0x30, 0x40}, {0x55, 0x66, 0x77, 0x88}, {0x01, 0x02, 0x03, 0x04}}},
                          {4, {{3, 0, 0, 0}, {4, 1, 1, 0}, {4, 30, 2, 0}}},
                          {5, {}},
                          {6, {}},
                          {7, {}},
                      });
    // The coordinate is the centre of the style's first texel, column 0 of row 2, hence the added
    // halves. The three corners coincide because a per-level style is addressed by that one point.
    EXPECT_EQ(style->getLeftTopUv(), V2(0.5f / 16.0f, 2.5f / 8.0f));
    EXPECT_EQ(style->getCenterUv(), style->getLeftTopUv());
    EXPECT_EQ(style->getRightBottomUv(), style->getLeftTopUv());
    EXPECT_EQ(group->getPixelUv(), V2(1.0f / 16.0f, 1.0f / 8.0f));
    EXPECT_TRUE(style->hasStroke());
    EXPECT_TRUE(style->hasDash());
    EXPECT_TRUE(style->isVisible());
    EXPECT_EQ(group->getMaxWidth(), 3.0f);
    // The byte limit applies to the texel only; the style's own data keeps the full id.
    EXPECT_EQ(style->getData(2)->dashId, 258);
    EXPECT_THROW(style->getData(3), std::out_of_range);
    EXPECT_THROW(style->getData(-1), std::out_of_range);
}

// The colour row asks whether the stroke width is above zero, while the stored width and the flag
// use the whole number, which is 0 for 0.5. With no dash rows the cell starts at row 1, so its
// stroke colour is in row 2 and its widths in row 3.
TEST(PaletteTest, HalfPixelStrokeColoursTheRowButSetsNoWidthOrFlag) {
    auto group = StyleFactory::CreatePalletePerLevelStyles("thin", 0, 0, {});
    auto style = perLevel(1, levelStyle(0x102030FFu, 2.0f, 0.5f, 0x405060FFu, 0));
    group->addStyle(0, style);
    group->build();
    auto const& image = *group->getImage();
    EXPECT_EQ(texelAt(image, 0, 2), (Texel{0x40, 0x50, 0x60, 0xFF}));
    EXPECT_EQ(texelAt(image, 0, 3), (Texel{2, 0, 0, 0}));
    EXPECT_FALSE(style->hasStroke());
    EXPECT_FALSE(style->hasDash());
}

// Here the column is the style's id, whatever the order of adding, and the rows are colour, stroke
// colour and widths. Width 2.5 is stored as 3 and 1.49 as 1; -2.5 rounds to -3 and wraps to 253,
// and 255.5 rounds to 256 and wraps to 0. Dash id 3 leaves no trace in the cell.
TEST(PaletteTest, SingleLevelPaletteTexelByTexel) {
    auto group = StyleFactory::CreatePalleteStyles("plain");
    // Row 1 takes the stroke colour when there is a stroke width, as a
    // per-level cell does. Widths round half away from zero, modulo 256.
    auto s0 = StyleFactory::CreatePalleteStyle(levelStyle(0x01020304u, 2.5f, 0.0f, 0x05060708u, 0));
    auto s1 = StyleFactory::CreatePalleteStyle(levelStyle(0x0A0B0C0Du, 1.49f, 0.5f, 0x0E0F1011u, 0));
    auto s2 = StyleFactory::CreatePalleteStyle(levelStyle(0x21222324u, -2.5f, 255.5f, 0x25262728u, 3));
    group->addStyle(2, s2);
    group->addStyle(0, s0);
    group->addStyle(1, s1);
    group->build();
    auto const& image = *group->getImage();
    ASSERT_EQ(image.getWidth(), 4u);
    ASSERT_EQ(image.getHeight(), 4u);
    expectRows(image, {
                          {0, {{1, 2, 3, 4}, {0x0A, 0x0B, 0x0C, 0x0D}, {0x21, 0x22, 0x23, 0x24}}},
                          {1, {{1, 2, 3, 4}, {0x0E, 0x0F, 0x10, 0x11}, {0x25, 0x26, 0x27, 0x28}}},
                          {2, {{3, 0, 0, 255}, {1, 1, 0, 255}, {253, 0, 0, 255}}},
                          {3, {}},
                      });
    EXPECT_EQ(s1->getCenterUv(), V2(1.5f / 4.0f, 0.5f / 4.0f));
    EXPECT_EQ(group->getPixelUv(), V2(0.25f, 0.25f));
    // The maximum is taken from the unrounded widths, so it is 2.5 and not the 3 stored in the
    // texel.
    EXPECT_EQ(group->getMaxWidth(), 2.5f);
    // A single-level style is the same at every level.
    EXPECT_EQ(s2->getData(15), s2->getData());
    EXPECT_FALSE(s2->hasDash());
}

TEST(PaletteTest, SizesOfThePalette) {
    struct Case {
        const char* what;
        int minLevel;
        int maxLevel;
        std::vector<DashStyleData> dashes;
        int styles;
        unsigned int width;
        unsigned int height;
        // The largest multiple of the level count that fits in 2048, so that no style is split
        // over two bands: 97 styles of 21 levels give 2037, and 682 styles of 3 levels give 2046.
        unsigned int cellsPerRow;
    };
    // Height is one reference row, one row per dash and three rows per band, rounded up to a power
    // of two. For 100 styles of 21 levels, 97 fill the first band and 3 go to a second, so 1 + 6 =
    // 7 rows become 8; two dashes make it 9, which becomes 16. Width follows the widest row in the
    // same way: a dash of 200 and 100 needs 301 texels and gets 512.
    Case const cases[] = {
        {"100 styles of 21 levels", 0, 20, {}, 100, 2048, 8, 2037},
        {"two more bands with dashes", 0, 20, {dash({1}, 0, 1), dash({1}, 0, 1)}, 100, 2048, 16, 2037},
        {"one style of 21 levels", 0, 20, {}, 1, 32, 4, 2037},
        {"levels 5 to 7", 5, 7, {}, 3, 16, 4, 2046},
        {"2048 levels", 0, 2047, {}, 1, 2048, 8, 2048},
        {"row 0 needs three texels", 0, 0, {}, 1, 4, 4, 2048},
        {"a long dash row widens the palette", 0, 0, {dash({200, 100}, 1, 1)}, 1, 512, 8, 2048},
        {"dash rows never pass 2048 texels",
         0,
         0,
         {dash(std::vector<std::uint8_t>(10, 255), 1, 1)},
         1,
         2048,
         8,
         2048},
    };
    for (auto const& c : cases) {
        PalletePerLevelStyles group("g", c.minLevel, c.maxLevel, c.dashes);
        for (int i = 0; i < c.styles; ++i) {
            group.addStyle(static_cast<unsigned int>(i),
                           perLevel(static_cast<std::size_t>(c.maxLevel - c.minLevel + 1)));
        }
        group.build();
        EXPECT_EQ(group.getImage()->getWidth(), c.width) << c.what;
        EXPECT_EQ(group.getImage()->getHeight(), c.height) << c.what;
        EXPECT_EQ(group.getCellsPerRow(), c.cellsPerRow) << c.what;
    }
}

// The total of 300 does not fit a byte, so the first texel stores 300 - 256 = 44. The runs
// themselves are complete: texels 1 to 200 are drawn, 201 to 300 are gap, and the row is clear
// after that.
TEST(PaletteTest, LongDashRowKeepsEveryTexel) {
    PalletePerLevelStyles group("g", 0, 0, {dash({200, 100}, 1, 1)});
    group.addStyle(0, perLevel(1));
    group.build();
    auto const& image = *group.getImage();
    EXPECT_EQ(texelAt(image, 0, 1), (Texel{44, 1, 1, 255}));
    EXPECT_EQ(texelAt(image, 200, 1), (Texel{0, 200, 1, 255}));
    EXPECT_EQ(texelAt(image, 201, 1), (Texel{200, 100, 0, 255}));
    EXPECT_EQ(texelAt(image, 300, 1), (Texel{200, 100, 0, 255}));
    EXPECT_EQ(texelAt(image, 301, 1), kClear);
}

TEST(PaletteTest, StylesFillBandsOfWholeCells) {
    PalletePerLevelStyles group("g", 0, 20, {});
    std::vector<std::shared_ptr<IStyle>> styles;
    for (unsigned int i = 0; i < 100; ++i) {
        styles.push_back(perLevel(21));
        group.addStyle(i, styles.back());
    }
    group.build();
    // Bands are three rows high and start below the reference row, at rows 1 and 4. These
    // fractions of 8 are exact in a float, which is why the comparison with == below is sound.
    float const firstBand = 1.5f / 8.0f;
    float const secondBand = 4.5f / 8.0f;
    int inFirst = 0;
    int inSecond = 0;
    std::vector<bool> columnTaken(2048, false);
    for (auto const& style : styles) {
        V2 const uv = style->getCenterUv();
        // Undoes the texel-centre formula. The extra 0.01 keeps a value just under a whole number
        // from being cut down to the column before.
        auto const column = static_cast<int>(uv.x * 2048.0f - 0.5f + 0.01f);
        EXPECT_EQ(column % 21, 0);
        EXPECT_LE(column + 21, 2037);
        if (uv.y == firstBand) {
            ++inFirst;
            // No two styles may share a cell. Which style gets which cell is left open, so the
            // test does not depend on the order in which the group visits them.
            EXPECT_FALSE(columnTaken[static_cast<std::size_t>(column)]);
            columnTaken[static_cast<std::size_t>(column)] = true;
        } else if (uv.y == secondBand) {
            ++inSecond;
        }
    }
    EXPECT_EQ(inFirst, 97);
    EXPECT_EQ(inSecond, 3);
}

// Baking a group without styles succeeds and still yields an image, so users of the group need no
// special case for it.
TEST(PaletteTest, EmptySingleLevelGroupBakesTwoByFour) {
    PalleteStyles group("empty");
    group.build();
    EXPECT_EQ(group.getImage()->getWidth(), 2u);
    EXPECT_EQ(group.getImage()->getHeight(), 4u);
    EXPECT_EQ(texelAt(*group.getImage(), 1, 3), kClear);
    EXPECT_EQ(group.getMaxWidth(), 0.0f);
}

// Before the first build there is no image and the texel size is zero. After it the group keeps
// its image, so a style added later gets no cell even if build is called again; add the styles
// first, then bake.
TEST(PaletteTest, BakesOnceAndLaterStylesStayOut) {
    PalleteStyles group("once");
    EXPECT_FALSE(group.getImage());
    EXPECT_EQ(group.getPixelUv(), V2(0.0f, 0.0f));
    group.addStyle(0, StyleFactory::CreatePalleteStyle(StyleData()));
    group.build();
    auto const first = group.getImage();
    group.addStyle(1, StyleFactory::CreatePalleteStyle(StyleData()));
    group.build();
    EXPECT_EQ(group.getImage(), first);
    EXPECT_FALSE(group.isDirty());
}

TEST(PaletteTest, LevelRangesThatCannotShareARowFailTheBake) {
    struct Case {
        int minLevel;
        int maxLevel;
    };
    // The ranges hold no level at all, 2049 levels where a row has 2048 texels, and a count of 2
    // to the power 32, which overflows an int. The lowest int is written as a subtraction because
    // 2147483648 is not an int literal.
    Case const cases[] = {{5, 4}, {0, 2048}, {-2147483647 - 1, 2147483647}};
    for (auto const& c : cases) {
        varmo::test::LogCapture log;
        PalletePerLevelStyles group("bad", c.minLevel, c.maxLevel, {});
        group.addStyle(0, perLevel(1));
        EXPECT_THROW(group.build(), std::out_of_range) << c.minLevel << " to " << c.maxLevel;
        // A failed bake leaves the group as it was before: still dirty and without an image.
        EXPECT_TRUE(group.isDirty());
        EXPECT_FALSE(group.getImage());
        EXPECT_TRUE(log.contains("cannot share a palette row"));
    }
}

// Ids double as columns, so the bake looks up as many ids from 0 as there are styles. With ids 0
// and 2 it looks for 0 and 1, and the missing 1 throws.
TEST(PaletteTest, SingleLevelIdsMustRunFromZero) {
    PalleteStyles group("gap");
    group.addStyle(0, StyleFactory::CreatePalleteStyle(StyleData()));
    group.addStyle(2, StyleFactory::CreatePalleteStyle(StyleData()));
    try {
        group.build();
        FAIL() << "the bake should fail";
    } catch (std::out_of_range const& error) {
        EXPECT_STREQ(error.what(), "unordered_map::at: key not found");
    }
    EXPECT_TRUE(group.isDirty());
    EXPECT_FALSE(group.getImage());
}

// Only the alpha in the low byte counts. A stroke width of 2 is no stroke while the stroke's alpha
// is 0, and an alpha of 1 is enough to make a style with an invisible fill both stroked and
// visible.
TEST(PaletteTest, StylesBaseFlagsFollowTheColours) {
    struct Case {
        unsigned int color;
        unsigned int strokeColor;
        bool visible;
        bool stroke;
    };
    Case const cases[] = {
        {0xFFFFFFFFu, 0xFFFFFF00u, true, false},
        {0x12345600u, 0xFFFFFF00u, false, false},
        {0x12345600u, 0x00000001u, true, true},
    };
    for (auto const& c : cases) {
        auto const style =
            StyleFactory::CreatePalleteStyle(levelStyle(c.color, 3.0f, 2.0f, c.strokeColor, 0));
        EXPECT_EQ(style->isVisible(), c.visible) << std::hex << c.color;
        EXPECT_EQ(style->hasStroke(), c.stroke) << std::hex << c.strokeColor;
        // The single-level cell is as wide as the half width alone.
        EXPECT_EQ(style->getSize(), V2(3.0f, 2.0f));
    }
    // A per-level style shows and strokes only once it is baked.
    auto const levels = perLevel(3, levelStyle(0xFFFFFFFFu, 3.0f, 2.0f, 0x000000FFu, 0));
    EXPECT_FALSE(levels->isVisible());
    EXPECT_FALSE(levels->hasStroke());
    EXPECT_EQ(levels->getSize(), V2(3.0f, 4.0f));
}

}  // namespace
