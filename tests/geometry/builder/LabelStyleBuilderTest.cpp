/*
 * Checks how JSON label styles become LabelStyleData: text formats, layouts, icon, offset and
 * scale. The fixture holds an icon manager and an Option, which two helpers hand to the builder
 * functions: Single wraps one style body in a category and reads it back, while PerLevel turns a
 * list of level entries straight into data. Fonts, scales and images must be set before a helper
 * runs, because they are read during the conversion. Tests of fonts, build scale and error
 * handling go through StyleBuilder::BuildStylesSet instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/builder/StyleDocumentSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/raster/IconManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::builder {
namespace {

using style::LabelStyleData;
using style::LayoutType;
using test::ParseDocument;

using Layouts = std::vector<LayoutType>;
// Vector comparison depends on order, so this pins the sequence of the sides, not just the set.
Layouts const kAllSides{LayoutType::Bottom, LayoutType::Right, LayoutType::Left, LayoutType::Top};

// GoogleTest creates a new fixture for each test, so added images and option changes cannot leak
// between tests. Within one test they persist from one helper call to the next.
class LabelStyleBuilder : public ::testing::Test {
protected:
    void SetUp() override { icons.initialize(); }

    // The style is spliced in as raw JSON under id 1, so it must be a complete object. Each call
    // overwrites option.displayScale, with 1 unless a value is passed.
    LabelStyleData Single(std::string const& style, float displayScale = 1.0f) {
        option.displayScale = displayScale;
        auto const styles = _buildLabelStyles(
            icons, ParseDocument(R"({"category_id": "c", "styles": {"1": )" + style + "}}"), option);
        return styles->getStyle(1)->getData(0);
    }
    // Skips categories and style ids, so tests can inspect the entries themselves before any
    // lookup by level.
    style::PerLevelLabelStyleDatas PerLevel(std::string const& levels) {
        style::PerLevelLabelStyleDatas datas;
        _fillPerLevelLabelStyleData(icons, &datas, ParseDocument(levels), option);
        return datas;
    }

    raster::IconManager icons;
    Option option;
};

// A single-level style uses all four sides unless anchored to the center: "top" gives the same
// list as no anchor. In a per-level entry a side word selects just that side, and a missing or
// unknown word gives Bottom.
TEST_F(LabelStyleBuilder, Layouts) {
    EXPECT_EQ(Single(R"({"anchor": "top"})").text.layouts, kAllSides);
    EXPECT_EQ(Single("{}").text.layouts, kAllSides);
    EXPECT_EQ(Single(R"({"anchor": "center"})").text.layouts, Layouts{LayoutType::Center});

    struct Case {
        const char* anchor;
        Layouts layouts;
    };
    Case const cases[] = {
        {R"("anchor": "center",)", {LayoutType::Center}}, {R"("anchor": "all",)", kAllSides},
        {R"("anchor": "bottom",)", {LayoutType::Bottom}}, {R"("anchor": "right",)", {LayoutType::Right}},
        {R"("anchor": "left",)", {LayoutType::Left}},     {R"("anchor": "top",)", {LayoutType::Top}},
        {R"("anchor": "Top",)", {LayoutType::Bottom}},    {"", {LayoutType::Bottom}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.anchor);
        // Each non-empty anchor fragment brings its own trailing comma, so the empty case still
        // forms valid JSON.
        auto const datas = PerLevel(std::string("[{") + c.anchor + R"( "level": 3}])");
        ASSERT_EQ(datas.size(), 1u);
        EXPECT_EQ(datas[0].level, 3u);
        EXPECT_EQ(datas[0].data.text.layouts, c.layouts);
    }
}

// Matching is case-sensitive, and an unknown word falls back to Center, pinned to the value 0. The
// per-level anchor falls back to Bottom for the same "Top".
TEST_F(LabelStyleBuilder, PoiLayoutWordsAreExact) {
    EXPECT_EQ(GetPoiLayout("top"), LayoutType::Top);
    EXPECT_EQ(GetPoiLayout("bottom"), LayoutType::Bottom);
    EXPECT_EQ(GetPoiLayout("left"), LayoutType::Left);
    EXPECT_EQ(GetPoiLayout("right"), LayoutType::Right);
    EXPECT_EQ(GetPoiLayout("Top"), LayoutType::Center);
    EXPECT_EQ(static_cast<int>(GetPoiLayout("Top")), 0);
}

// A nested text object is repeated into five identical formats, whereas a size written directly in
// the style gives one. A per-level entry may hold a text array, which gives one format per element
// in the order written.
TEST_F(LabelStyleBuilder, TextFormats) {
    option.fonts = {{1, "Sans"}};
    auto const five = Single(
        R"({"text": {"size": 12, "color": "ff0000ff", "stroke_size": 2, "font_id": 1, "stroke_color": "000000ff"}})");
    ASSERT_EQ(five.text.formats.size(), 5u);
    for (auto const& format : five.text.formats) {
        EXPECT_EQ(format.size, 12u);
        EXPECT_EQ(format.color.getRGBAColor(), 0xFF0000FFu);
        EXPECT_EQ(format.stroke, 2u);
        EXPECT_EQ(format.strokeColor.getRGBAColor(), 0x000000FFu);
        EXPECT_EQ(format.fontName, "Sans");
    }
    auto const inline_ = Single(R"({"size": 9})");
    ASSERT_EQ(inline_.text.formats.size(), 1u);
    EXPECT_EQ(inline_.text.formats[0].size, 9u);

    auto const two = PerLevel(R"([{"level": 0, "text": [{"size": 10}, {"size": 20}]}])");
    ASSERT_EQ(two[0].data.text.formats.size(), 2u);
    EXPECT_EQ(two[0].data.text.formats[0].size, 10u);
    EXPECT_EQ(two[0].data.text.formats[1].size, 20u);
}

// Sizes are multiplied by option.scale and then truncated: 13 * 1.5 = 19.5 becomes 19. Negative
// sizes end at 0 and 1e30 at 2147483647, the largest 32-bit signed int. A stroke of 0.5 truncates
// to 0 yet keeps its colour. With neither stroke key the colour stays 0xFFFFFF00, but stroke_size
// without stroke_color turns it into 0.
TEST_F(LabelStyleBuilder, TextSizesScaleAndTruncate) {
    struct Case {
        const char* json;
        float scale;
        unsigned int size;
        unsigned int stroke;
        unsigned int strokeColor;
    };
    Case const cases[] = {
        {R"({"size": 13})", 1.5f, 19u, 0u, 0xFFFFFF00u},
        {R"({"stroke_size": 1.2, "stroke_color": "ff0000ff"})", 1.5f, 0u, 1u, 0xFF0000FFu},
        {R"({"stroke_size": 0.5, "stroke_color": "ff0000ff"})", 1.0f, 0u, 0u, 0xFF0000FFu},
        {R"({"size": -4, "stroke_size": 1e30})", 1.0f, 0u, 2147483647u, 0u},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        option.scale = c.scale;
        style::TextStyleData formats;
        _fillTextStyle(&formats, ParseDocument(c.json), option);
        ASSERT_EQ(formats.formats.size(), 1u);
        EXPECT_EQ(formats.formats[0].size, c.size);
        EXPECT_EQ(formats.formats[0].stroke, c.stroke);
        EXPECT_EQ(formats.formats[0].strokeColor.getRGBAColor(), c.strokeColor);
    }
}

// Keys of font_set are strings while font_id is a number, so "1" and 1 must meet. Id 3 has no
// entry and gives an empty name without failing the build.
TEST_F(LabelStyleBuilder, FontIdsMissingFromTheTableGiveEmptyNames) {
    auto const document = ParseDocument(R"({"font_set": {"1": "One", "2": "Two"},
        "style_set": [{"category_id": "c", "type": "label", "styles": {
            "1": {"font_id": 1}, "2": {"font_id": 2}, "3": {"font_id": 3}}}]})");
    auto const sets = StyleBuilder::BuildStylesSet(ViewStyleParameters{}, document, 1.0f);
    auto const styles = sets.second->getStyles("c");
    EXPECT_EQ(styles->getStyle(1)->getData(0).text.formats.at(0).fontName, "One");
    EXPECT_EQ(styles->getStyle(2)->getData(0).text.formats.at(0).fontName, "Two");
    EXPECT_EQ(styles->getStyle(3)->getData(0).text.formats.at(0).fontName, "");
}

// One origin value serves both axes, so [0.5] gives (0.5, 0.5). An offset needs two values: [1] is
// ignored and x stays 0.
TEST_F(LabelStyleBuilder, OriginOffsetIconAndUpright) {
    auto const pin = std::make_shared<image::ImageData>(3u, 3u, image::PixelFormat::RGBA8888);
    // Must precede the parsing, which resolves the icon name to this very image pointer.
    icons.addImage("pin", pin);
    auto const datas = PerLevel(R"([
        {"level": 0, "origin": [0.5], "offset": [3, -2], "icon_image": "pin", "upright": true},
        {"level": 4, "origin": [0.25, 1], "offset": [1]}])");
    ASSERT_EQ(datas.size(), 2u);
    EXPECT_EQ(datas[0].data.icon.anchor.x, 0.5f);
    EXPECT_EQ(datas[0].data.icon.anchor.y, 0.5f);
    EXPECT_EQ(datas[0].data.offset.x, 3.0f);
    EXPECT_EQ(datas[0].data.offset.y, -2.0f);
    EXPECT_EQ(datas[0].data.icon.image, pin);
    EXPECT_EQ(datas[0].data.orientation, 2);
    EXPECT_EQ(datas[0].data.scale, 1.0f);
    EXPECT_EQ(datas[1].level, 4u);
    EXPECT_EQ(datas[1].data.icon.anchor.x, 0.25f);
    EXPECT_EQ(datas[1].data.icon.anchor.y, 1.0f);
    EXPECT_EQ(datas[1].data.offset.x, 0.0f);
    EXPECT_FALSE(datas[1].data.icon.image);
    EXPECT_EQ(datas[1].data.orientation, 0);

    auto const single = Single(R"({"icon_image": "pin", "upright": true})", 2.0f);
    EXPECT_EQ(single.icon.image, pin);
    EXPECT_EQ(single.orientation, 2);
    EXPECT_EQ(single.scale, 2.0f);
}

// Id 0 belongs to the style the builder makes itself. A size of 30 would have produced a text
// format, so the empty list shows that the document's entry was dropped.
TEST_F(LabelStyleBuilder, StyleZeroAlwaysExistsAndIsNotReplaced) {
    auto const single = _buildLabelStyles(
        icons, ParseDocument(R"({"category_id": "c", "styles": {"0": {"size": 30}}})"), option);
    EXPECT_TRUE(single->getStyle(0)->getData(0).text.formats.empty());
    auto const perLevel = _buildPerLevelLabelStyles(
        icons, ParseDocument(R"({"category_id": "c", "styles": {"0": [{"level": 0, "size": 30}]}})"), option);
    EXPECT_TRUE(perLevel->getStyle(0)->getData(0).text.formats.empty());
    EXPECT_EQ(perLevel->getName(), "c");
}

// A per-level style reads its first entry: a member without entries must not
// become a style.
TEST_F(LabelStyleBuilder, EmptyPerLevelMemberIsSkipped) {
    // Ids 1 and 2 have no entries, one as an empty array and one as an empty object, and are
    // dropped without this message. The entry of id 3 starts at level 2 and also serves level 5.
    test::LogCapture log;
    auto const styles = _buildPerLevelLabelStyles(
        icons, ParseDocument(R"({"category_id": "c", "styles": {"1": [], "2": {}, "3": [{"level": 2, "size": 11}]}})"),
        option);
    EXPECT_EQ(styles->getStyle(3)->getData(5).text.formats.at(0).size, 11u);
    // Missing ids fall back to the group's built-in style.
    auto const& fallback = styles->getStyle(99);
    EXPECT_EQ(styles->getStyle(1), fallback);
    EXPECT_EQ(styles->getStyle(2), fallback);
    EXPECT_FALSE(log.contains("per-level label style without entries"));
}

// An entry holds until the next one's level: the first still serves 5, and the second takes over
// at exactly 6.
TEST_F(LabelStyleBuilder, PerLevelStylesPickTheirLevel) {
    auto const styles = _buildPerLevelLabelStyles(
        icons, ParseDocument(R"({"category_id": "c", "styles": {"1": [{"level": 0, "size": 10}, {"level": 6, "size": 20}]}})"),
        option);
    EXPECT_EQ(styles->getStyle(1)->getData(5).text.formats.at(0).size, 10u);
    EXPECT_EQ(styles->getStyle(1)->getData(6).text.formats.at(0).size, 20u);
}

// The text array that per-level entries accept is an error in a single-level style. The build logs
// it and still returns the sets: category a, finished earlier, is kept, while b resolves to the
// default group.
TEST_F(LabelStyleBuilder, SingleLevelTextArrayFailsTheBuild) {
    test::LogCapture log;
    auto const sets = StyleBuilder::BuildStylesSet(
        ViewStyleParameters{},
        ParseDocument(R"({"style_set": [{"category_id": "a", "type": "label", "styles": {"1": {}}},
                                         {"category_id": "b", "type": "label", "styles": {"1": {"text": [{"size": 3}]}}}]})"),
        1.0f);
    EXPECT_TRUE(log.contains("failed to parse style file"));
    EXPECT_EQ(sets.second->getStyles("a")->getName(), "a");
    EXPECT_EQ(sets.second->getStyles("b")->getName(), "default");
}

// The build scale of 1.5 turns size 10 into 15 for the per-level group only; the single-level
// label stays at 10.
TEST_F(LabelStyleBuilder, PerLevelEntriesUseTheBuildScale) {
    auto const document = ParseDocument(R"({"style_set": [
        {"category_id": "p", "type": "LOD_set", "category_type": "label", "styles": {"1": [{"level": 0, "size": 10}]}},
        {"category_id": "s", "type": "label", "styles": {"1": {"size": 10}}}]})");
    auto const sets = StyleBuilder::BuildStylesSet(ViewStyleParameters{}, document, 1.5f);
    EXPECT_EQ(sets.second->getStyles("p")->getStyle(1)->getData(0).text.formats.at(0).size, 15u);
    EXPECT_EQ(sets.second->getStyles("s")->getStyle(1)->getData(0).text.formats.at(0).size, 10u);
}

}  // namespace
}  // namespace varmo::geometry::builder
