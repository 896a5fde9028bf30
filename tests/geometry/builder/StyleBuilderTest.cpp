#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/Images.h"
#include "geometry/builder/StyleDocumentSupport.h"
#include "support/LogCapture.h"
#include "support/TestRenderView.h"
#include "varmo/base/toolkit/Base64.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/raster/IIconManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::geometry::builder {
namespace {

using style::StyleData;
using test::ParseDocument;

ViewStyleParameters Levels(int minLevel, int maxLevel) {
    ViewStyleParameters parameters;
    parameters.minLevel = minLevel;
    parameters.maxLevel = maxLevel;
    return parameters;
}

// The default range of 0 to 20 is the reason why many tests expect 21 levels.
StylesSetPair Build(std::string const& text, ViewStyleParameters const& parameters = Levels(0, 20)) {
    return StyleBuilder::BuildStylesSet(parameters, ParseDocument(text), 1.0f);
}

// Every level of a per-level style, level 0 first.
std::vector<StyleData> LevelsOf(style::IStyle const& style) {
    std::vector<StyleData> levels;
    // The loop has no bound of its own and relies on getData throwing std::out_of_range past the
    // last level. A style that answers for any level would keep it running.
    for (int level = 0;; ++level) {
        try {
            levels.push_back(*style.getData(level));
        } catch (std::out_of_range const&) {
            return levels;
        }
    }
}

// Both styles and dashSet are inserted as raw JSON, so they must be complete values; category is
// put between quotes without escaping.
std::string PaletteEntry(std::string const& category, std::string const& styles, std::string const& dashSet = "{}") {
    return R"({"category_id": ")" + category + R"(", "type": "LOD_set", "dash_set": )" + dashSet +
           R"(, "styles": )" + styles + "}";
}

TEST(StyleBuilder, DocumentWithoutIconSetBuildsBothSetsWithEmptyIconManager) {
    auto const sets = Build(R"({"style_set": []})");
    ASSERT_TRUE(sets.first);
    ASSERT_TRUE(sets.second);
    EXPECT_TRUE(sets.first->isValid());
    EXPECT_TRUE(sets.second->isValid());
    // Unknown names get the manager's 1 x 1 stand-in.
    auto const image = sets.second->getIconManager()->getImage("any");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 1u);
}

// One pixel is added on each side, so a 10 x 8 selector gives a 12 x 10 icon. The comparison
// relies on the atlas storing each pixel's column in red and its row in green, which shows exactly
// where an icon pixel was taken from.
TEST(StyleBuilder, IconGetsTransparentBorderAroundItsAtlasPixels) {
    std::string const document = R"({"icon_set": {"image": ")" + test::MakeAtlasText(32, 16) +
                                 R"(", "selector": {"pin": {"x": 4, "y": 2, "width": 10, "height": 8}}}})";
    auto const sets = Build(document);
    auto const icon = sets.second->getIconManager()->getImage("pin");
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->getWidth(), 12u);
    ASSERT_EQ(icon->getHeight(), 10u);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            auto const color = icon->getNColor({x, y});
            bool const border = x == 0 || y == 0 || x == 11 || y == 9;
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            if (border) {
                EXPECT_EQ(color.w, 0.0f);
            } else {
                // Subtracting 1 removes the border and adding 4 restores the selector's x: icon
                // column 5 must hold atlas column 5 - 1 + 4 = 8. Rows work alike with the
                // selector's y of 2.
                EXPECT_FLOAT_EQ(color.x * 255.0f, static_cast<float>(x - 1 + 4));
                EXPECT_FLOAT_EQ(color.y * 255.0f, static_cast<float>(y - 1 + 2));
                EXPECT_EQ(color.w, 1.0f);
            }
        }
    }
}

// Downloaded selectors may point anywhere: a rectangle is clipped to the atlas
// and one that keeps nothing is skipped with a log line.
TEST(StyleBuilder, IconRectanglesAreClippedToTheAtlas) {
    test::LogCapture log;
    std::string const document = R"({"icon_set": {"image": ")" + test::MakeAtlasText(32, 16) +
                                 R"(", "selector": {
        "edge": {"x": 28, "y": 12, "width": 10, "height": 10},
        "outside": {"x": 40, "y": 0, "width": 4, "height": 4},
        "negative": {"x": 0, "y": 0, "width": -5, "height": 3},
        "huge": {"x": 0, "y": 0, "width": 2147483647, "height": 2147483647}}}})";
    auto const sets = Build(document);
    auto const& icons = *sets.second->getIconManager();
    auto const edge = icons.getImage("edge");
    EXPECT_EQ(edge->getWidth(), 4u + 2u);
    EXPECT_EQ(edge->getHeight(), 4u + 2u);
    EXPECT_FLOAT_EQ(edge->getNColor({1, 1}).x * 255.0f, 28.0f);
    EXPECT_EQ(icons.getImage("huge")->getWidth(), 32u + 2u);
    EXPECT_EQ(icons.getImage("huge")->getHeight(), 16u + 2u);
    EXPECT_EQ(icons.getImage("outside")->getWidth(), 1u);
    EXPECT_EQ(icons.getImage("negative")->getWidth(), 1u);
    EXPECT_EQ(log.count("lies outside the atlas"), 2u);
    EXPECT_FALSE(log.contains("failed to parse style file"));
}

TEST(StyleBuilder, UnrecognisedAtlasLeavesIconsOutSilently) {
    test::LogCapture log;
    auto const sets = Build(R"({"icon_set": {"image": "bm90IGFuIGltYWdl", "selector": {"a": {"width": 2, "height": 2}}},
                               "style_set": [)" + PaletteEntry("road", "{}") + "]}");
    EXPECT_EQ(sets.second->getIconManager()->getImage("a")->getWidth(), 1u);
    EXPECT_NE(sets.first->getStyles("road")->getName(), "default");
    EXPECT_FALSE(log.contains("failed to parse style file"));
}

// Kinds the decoder recognises but names no pixel format for make no bitmap:
// the icons are left out and the rest of the document is still built (the
// bitmap's refusal used to abandon every style of it).
TEST(StyleBuilder, AtlasWithoutAPixelFormatLeavesOnlyTheIconsOut) {
    struct Case {
        const char* kind;
        fixtures::Bytes bytes;
    } const cases[] = {
        {"16-bit PNG", fixtures::encodePng16(fixtures::syntheticImage(6, 4, 3, 1))},
        {"CMYK JPEG", fixtures::encodeJpegCmyk(fixtures::syntheticImage(6, 4, 4, 1))},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind);
        // The encoded text is later read through a plain character pointer, so it has to end with
        // a terminating zero.
        auto const text = base::toolkit::Base64::Encode(reinterpret_cast<const char*>(c.bytes.data()),
                                                        static_cast<int>(c.bytes.size()));
        // Created anew for each case, so the expected single atlas message belongs to this image
        // alone.
        test::LogCapture log;
        auto const sets = Build(R"({"icon_set": {"image": ")" +
                                std::string(reinterpret_cast<const char*>(text->getBegin())) +
                                R"(", "selector": {"a": {"x": 0, "y": 0, "width": 2, "height": 2}}},
                                   "style_set": [)" + PaletteEntry("road", "{}") + "]}");
        ASSERT_TRUE(sets.first && sets.second);
        EXPECT_EQ(sets.second->getIconManager()->getImage("a")->getWidth(), 1u);
        EXPECT_NE(sets.first->getStyles("road")->getName(), "default");
        EXPECT_FALSE(log.contains("failed to parse style file"));
        EXPECT_EQ(log.count("style icon atlas"), 1u);
    }
}

// An entry holds from its level until the next one starts, except that the first already applies
// one level earlier. With entries at 5, 8 and 12, red covers 4 to 7, green 8 to 11 and blue 12 to
// 20. Levels 0 to 3 have no entry and get white with zero alpha.
TEST(StyleBuilder, PaletteLevelsFollowTheLevelRule) {
    auto const sets = Build("{\"style_set\": [" + PaletteEntry("road", R"({
        "1": [{"level": 5, "color": "ff0000ff"}, {"level": 8, "color": "00ff00ff"}, {"level": 12, "color": "0000ffff"}],
        "2": [{"level": 0, "color": "ff0000ff"}],
        "3": [{"level": 1, "color": "ff0000ff"}]})") + "]}");
    auto const styles = sets.first->getStyles("road");
    ASSERT_EQ(styles->getName(), "road");

    auto const first = LevelsOf(*styles->getStyle(1));
    ASSERT_EQ(first.size(), 21u);
    for (int level = 0; level <= 20; ++level) {
        SCOPED_TRACE(level);
        unsigned int const expected = level < 4    ? 0xFFFFFF00u
                                      : level < 8  ? 0xFF0000FFu
                                      : level < 12 ? 0x00FF00FFu
                                                   : 0x0000FFFFu;
        EXPECT_EQ(first[static_cast<std::size_t>(level)].color.getRGBAColor(), expected);
    }
    // A lone entry fills the whole range. Id 3 starts at level 1, but the early start of a first
    // entry makes it cover level 0 too.
    for (unsigned int id : {2u, 3u}) {
        auto const levels = LevelsOf(*styles->getStyle(id));
        ASSERT_EQ(levels.size(), 21u);
        EXPECT_EQ(levels.front().color.getRGBAColor(), 0xFF0000FFu);
        EXPECT_EQ(levels.back().color.getRGBAColor(), 0xFF0000FFu);
    }
    // Id 0 is made by the builder: default looks on every level.
    auto const fallback = LevelsOf(*styles->getStyle(0));
    ASSERT_EQ(fallback.size(), 21u);
    // Opaque white, unlike the transparent white of levels that lie before a style's first entry.
    EXPECT_EQ(fallback[7].color.getRGBAColor(), 0xFFFFFFFFu);
}

// The table's size comes from the maximum level, 20 here, and not from the entries. Extreme levels
// of either sign, entries wholly above the range and an empty list all give 21 levels, so document
// values cannot drive the allocation.
TEST(StyleBuilder, PerLevelTableNeverOutgrowsTheLevelRange) {
    style::PerLevelStyleDatas entries(2);
    entries[0].level = 2000000000;
    entries[1].level = -2000000000;
    EXPECT_EQ(LevelsOf(*StyleBuilder::BuildPerLevelStyle(entries, 20)).size(), 21u);
    entries[0].level = 25;
    entries[1].level = 30;
    EXPECT_EQ(LevelsOf(*StyleBuilder::BuildPerLevelStyle(entries, 20)).size(), 21u);
    EXPECT_EQ(LevelsOf(*StyleBuilder::BuildPerLevelStyle({}, 20)).size(), 21u);
}

// Size 6 is stored as width 3 and stroke 2 as 1. The stroke colour is taken only with a non-zero
// stroke: at stroke_size 0 the given red is ignored and the default 0xFFFFFF00 remains. Label text
// differs, since it keeps the colour even when its stroke truncates to 0.
TEST(StyleBuilder, StyleDataWidthsAreHalvedAndStrokeColourNeedsAStroke) {
    struct Case {
        const char* json;
        float width;
        float strokeWidth;
        unsigned int strokeColor;
    };
    Case const cases[] = {
        {R"({"size": 6, "stroke_size": 0, "stroke_color": "ff0000ff"})", 3.0f, 0.0f, 0xFFFFFF00u},
        {R"({"size": 6, "stroke_size": 2, "stroke_color": "ff0000ff"})", 3.0f, 1.0f, 0xFF0000FFu},
        {R"({"size": 3})", 1.5f, 0.0f, 0xFFFFFF00u},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        StyleData data;
        _fillStyleData(&data, ParseDocument(c.json), 1.0f);
        EXPECT_FLOAT_EQ(data.width, c.width);
        EXPECT_FLOAT_EQ(data.strokeWidth, c.strokeWidth);
        EXPECT_EQ(data.strokeColor.getRGBAColor(), c.strokeColor);
    }
}

// The digits are read as one hexadecimal number, with an optional leading #, and the result is
// taken as RGBA. Eight digits are needed for a full colour; empty text and a null value give 0.
TEST(StyleBuilder, ColourText) {
    struct Case {
        const char* text;
        unsigned int rgba;
    };
    Case const cases[] = {{"ffffffff", 0xFFFFFFFFu}, {"#ffffffff", 0xFFFFFFFFu}, {"ff0000", 0x00FF0000u}, {"", 0u}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(_parseColor(Json::Value(c.text)).getRGBAColor(), c.rgba);
    }
    // Six digits are not padded with an alpha value, so they fill the low end of the number:
    // "ff0000" is 0x00FF0000, in which ff lands in the green byte and alpha is 0.
    auto const red = _parseColor(Json::Value("ff0000"));
    EXPECT_EQ(red.getRed(), 0);
    EXPECT_EQ(red.getGreen(), 255);
    EXPECT_EQ(red.getBlue(), 0);
    EXPECT_EQ(red.getAlpha(), 0);
    EXPECT_EQ(_parseColor(Json::Value()).getRGBAColor(), 0u);
}

// Dash lengths are multiplied by the set's scale and truncated to bytes, and the scale itself is
// stored as a whole number. Patterns with an empty dash_array are left out, so the first result
// here comes from the second pattern.
TEST(StyleBuilder, DashPatterns) {
    Option option;
    auto const dashesOf = [&](std::string const& dashSet) {
        auto const styles = _buildLodPalleteStyles(ParseDocument(PaletteEntry("d", "{}", dashSet)), option);
        // getDashes is reached through the concrete palette type; the cast would give null if the
        // builder returned another class.
        return std::dynamic_pointer_cast<style::PalletePerLevelStyles>(styles)->getDashes();
    };
    auto const skipped = dashesOf(R"({"scale": 1, "pattern": [{"dash_array": []}, {"dash_array": [4, 2], "inversion": true}]})");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].dashArray, (std::vector<std::uint8_t>{4, 2}));
    EXPECT_EQ(skipped[0].flag, 1);
    EXPECT_TRUE(skipped[0].inversion);

    auto const doubled = dashesOf(R"({"scale": 2, "pattern": [{"dash_array": [2.5]}]})");
    ASSERT_EQ(doubled.size(), 1u);
    EXPECT_EQ(doubled[0].dashArray, (std::vector<std::uint8_t>{5}));
    EXPECT_EQ(doubled[0].scale, 2);

    // 2.5 * 0.5 = 1.25 is cut to 1. The stored scale becomes 0, but the dash is not lost, because
    // the multiplication uses the scale before it is truncated.
    auto const halved = dashesOf(R"({"scale": 0.5, "pattern": [{"dash_array": [2.5]}]})");
    ASSERT_EQ(halved.size(), 1u);
    EXPECT_EQ(halved[0].dashArray, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(halved[0].scale, 0);
}

// LOD_set goes to the palette set unless category_type is "label", which sends it to the label
// set; type "label" goes there directly. An unknown type lands in neither set and raises no error.
// Each group is also looked up by name, so "default" means it is absent from that set.
TEST(StyleBuilder, EntryTypesPickTheSet) {
    auto const sets = Build(R"({"style_set": [
        {"category_id": "roads", "type": "LOD_set", "styles": {"1": [{"level": 0}]}},
        {"category_id": "pois", "type": "label", "styles": {"1": {}}},
        {"category_id": "places", "type": "LOD_set", "category_type": "label", "styles": {"1": [{"level": 0}]}},
        {"category_id": "other", "type": "unknown"}]})");
    EXPECT_EQ(sets.first->getStyles("roads")->getName(), "roads");
    EXPECT_EQ(sets.first->getStyles("pois")->getName(), "default");
    EXPECT_EQ(sets.second->getStyles("pois")->getName(), "pois");
    EXPECT_EQ(sets.second->getStyles("places")->getName(), "places");
    EXPECT_EQ(sets.second->getStyles("roads")->getName(), "default");
    EXPECT_EQ(sets.first->getStyles("other")->getName(), "default");
    EXPECT_EQ(sets.second->getStyles("other")->getName(), "default");
}

// A string where an object is expected ends the processing of the list. What came before is kept,
// "late" is never reached, and the caller still receives two usable sets with a single log line.
TEST(StyleBuilder, WrongValueTypeKeepsWhatWasBuiltAndLogs) {
    test::LogCapture log;
    auto const sets = Build("{\"style_set\": [" + PaletteEntry("roads", R"({"1": [{"level": 0}]})") +
                            R"(, "not an object", )" + PaletteEntry("late", "{}") + "]}");
    EXPECT_EQ(log.count("failed to parse style file"), 1u);
    ASSERT_TRUE(sets.first);
    ASSERT_TRUE(sets.second);
    EXPECT_EQ(sets.first->getStyles("roads")->getName(), "roads");
    EXPECT_EQ(sets.first->getStyles("late")->getName(), "default");
}

// "1" and "01" both convert to id 1. Json::Value iterates object members in sorted key order, not
// in the order written, so "01" comes first and its green wins over the red that stands earlier in
// the text.
TEST(StyleBuilder, StyleIdGivenTwiceKeepsTheFirst) {
    Option option;
    auto const styles = _buildLodPalleteStyles(
        ParseDocument(PaletteEntry("d", R"({"1": [{"level": 0, "color": "ff0000ff"}],
                                            "01": [{"level": 0, "color": "00ff00ff"}], "5": []})")),
        option);
    EXPECT_EQ(styles->getStyle(1)->getData(0)->color.getRGBAColor(), 0x00FF00FFu);
}

// The view's terrain and device are read where the parameters are made; the
// build itself only uses the copy.
TEST(StyleBuilder, ViewParametersComeFromTerrainAndDevice) {
    // FromView has to run after setOption, since the parameters are a snapshot and later terrain
    // changes would not reach them.
    test::TestRenderView view;
    auto const& terrain = view.getSceneManager()->getTerrain();
    ASSERT_TRUE(terrain);
    auto option = terrain->getOption();
    option.minLevel = 2;
    option.maxLevel = 16;
    terrain->setOption(option);
    auto const parameters = ViewStyleParameters::FromView(view);
    EXPECT_EQ(parameters.minLevel, 2);
    EXPECT_EQ(parameters.maxLevel, 16);
    EXPECT_EQ(parameters.displayScale, 1.0f);

    auto const sets = StyleBuilder::BuildStylesSet(view, ParseDocument("{\"style_set\": [" +
                                                                       PaletteEntry("d", R"({"1": [{"level": 3}]})") +
                                                                       "]}"),
                                                   1.0f);
    // Levels count from 0 up to the maximum of 16, which makes 17; the minimum of 2 does not
    // shorten the table.
    EXPECT_EQ(LevelsOf(*sets.first->getStyles("d")->getStyle(1)).size(), 17u);
}

}  // namespace
}  // namespace varmo::geometry::builder
