// The label values: POI options, texts and badges, the label styles, the
// wave-text options and the two layer-option records, as the label bridge
// reads them back.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk {
namespace {

using platform::Color;

// An ID that was not given is an absent optional, not an empty string; the next test depends on
// that difference.
TEST(LabelValuesTest, PoiOptionsFromAStyleIdTakeTheDefaults) {
    auto const options = PoiOptions::create("style-a");
    EXPECT_EQ(options->styleID(), "style-a");
    EXPECT_EQ(options->itemID(), std::nullopt);
    EXPECT_EQ(options->rank(), 0);
    EXPECT_FALSE(options->clickable());
    EXPECT_EQ(options->transformType(), PoiTransformType{1});
    EXPECT_TRUE(options->texts().empty());
}

TEST(LabelValuesTest, PoiOptionsWithAPoiIdKeepItEvenWhenEmpty) {
    for (std::string const id : {"poi-1", ""}) {
        auto const options = PoiOptions::create("style-a", id);
        // Presence is the point here: for the row with "" the ID must exist and be empty. The
        // assertion also guards the dereference on the next line.
        ASSERT_TRUE(options->itemID().has_value()) << "'" << id << "'";
        EXPECT_EQ(*options->itemID(), id);
        EXPECT_EQ(options->styleID(), "style-a");
        EXPECT_EQ(options->rank(), 0);
    }
}

TEST(LabelValuesTest, TextsAreAppendedUncheckedAndReadAsACopy) {
    auto const options = PoiOptions::create("style-a");
    // Neither value is checked on the way in: the options do not know the style, so they cannot
    // tell whether index 99 exists in it.
    auto const line = PoiText::create("", 99);  // empty text, index beyond any style
    options->addText(line);
    options->addText(line);

    // The list is copied but its elements are shared pointers, so the entries still equal the
    // original line. Clearing the copy removes nothing from the options.
    auto texts = options->texts();
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_EQ(texts[0], line);
    EXPECT_EQ(texts[1], line);
    EXPECT_EQ(line->styleIndex(), 99U);

    // Changing the copy leaves the options' list alone.
    texts.clear();
    EXPECT_EQ(options->texts().size(), 2U);
}

TEST(LabelValuesTest, ABadgeKeepsAnAbsentImageAbsent) {
    // The negative offset and the negative z-order are legal values and must come back with their
    // signs.
    auto const badge = PoiBadge::create("b1", nullptr, {2.5, -1}, -7);
    EXPECT_EQ(badge->badgeID(), "b1");
    EXPECT_EQ(badge->image(), nullptr);
    EXPECT_EQ(badge->offset(), (platform::Point{2.5, -1}));
    EXPECT_EQ(badge->zOrder(), -7);

    // One pixel by one pixel, with four bytes for that pixel, is enough to get a real image object
    // to compare by pointer.
    auto const image = platform::Image::fromPixels(1, 1, {1, 2, 3, 4});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PoiBadge::create("b2", image, {}, 0)->image(), image);
}

TEST(LabelValuesTest, TheShortTextStyleCreatorHasNoOutlineAndNeutralSpacing) {
    Color const red{1, 0, 0, 1};
    auto const style = TextStyle::create(14, red);
    EXPECT_EQ(style->fontSize(), 14U);
    EXPECT_EQ(style->fontColor(), red);
    // No outline is expressed twice, by thickness 0 and by a fully transparent colour.
    EXPECT_EQ(style->strokeThickness(), 0U);
    EXPECT_EQ(style->strokeColor(), (Color{0, 0, 0, 0}));
    EXPECT_EQ(style->font(), "");
    EXPECT_EQ(style->charSpace(), 0);
    EXPECT_EQ(style->lineSpace(), 1.0F);
    EXPECT_EQ(style->aspectRatio(), 1.0F);
}

TEST(LabelValuesTest, TheFullTextStyleCreatorKeepsEveryValue) {
    std::uint64_t const largest = 0x7FFF'FFFF;  // the labels' signed 32 bits hold it
    // The eight colour components all differ and the character spacing is the negative of the
    // stroke thickness, so two swapped arguments would show up in the checks below.
    auto const style =
        TextStyle::create(largest, {0.1, 0.2, 0.3, 0.4}, 3, {0.5, 0.6, 0.7, 0.8}, "Sans", -3, 0.5F, 0.8F);
    EXPECT_EQ(style->fontSize(), largest);
    EXPECT_EQ(style->fontColor(), (Color{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(style->strokeThickness(), 3U);
    EXPECT_EQ(style->strokeColor(), (Color{0.5, 0.6, 0.7, 0.8}));
    EXPECT_EQ(style->font(), "Sans");
    EXPECT_EQ(style->charSpace(), -3);
    EXPECT_EQ(style->lineSpace(), 0.5F);
    EXPECT_EQ(style->aspectRatio(), 0.8F);
}

TEST(LabelValuesTest, APlainTextLineStyleIsBlackOnAWhiteOutline) {
    auto const line = PoiTextLineStyle::create();
    // Asserted because the next line dereferences it.
    ASSERT_NE(line->textStyle(), nullptr);
    // The reference stays valid because line keeps holding this text style; setting another one on
    // line before the last check could leave it dangling.
    TextStyle const& style = *line->textStyle();
    EXPECT_EQ(style.fontSize(), 20U);
    EXPECT_EQ(style.fontColor(), (Color{0, 0, 0, 1}));
    EXPECT_EQ(style.strokeThickness(), 2U);
    EXPECT_EQ(style.strokeColor(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(style.font(), "");
    EXPECT_EQ(style.charSpace(), 0);
    EXPECT_EQ(style.lineSpace(), 1.0F);
    EXPECT_EQ(style.aspectRatio(), 1.0F);
    // Each plain line style has its own text style.
    EXPECT_NE(PoiTextLineStyle::create()->textStyle(), line->textStyle());
}

// Each row: the integers written, the layouts kept.
TEST(LabelValuesTest, TheIntegerFormOfTextLayoutsKeepsOnlyNamedLayouts) {
    // In the first row 7 and -1 name no layout and are dropped, which leaves 2 and 4 in their
    // written order. The third row shows that duplicates stay, so this is a filter and not a set.
    struct Case {
        std::vector<std::int64_t> written;
        std::vector<std::int64_t> kept;
    } const cases[] = {
        {{2, 7, -1, 4}, {2, 4}},
        {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {{4, 4, 0}, {4, 4, 0}},
        {{5, -1, std::numeric_limits<std::int64_t>::min()}, {}},
        {{}, {}},
    };
    for (auto const& c : cases) {
        auto const style = PoiTextStyle::create({}, true, false, {});
        style->setTextLayouts({PoiTextLayout::Left});  // replaced, not appended to
        // Filtering happens on writing. Rows with nothing valid must end with an empty list, so
        // the Left set just before must not survive them.
        style->setTextLayoutValues(c.written);
        // Prints the written integers when a row fails, since the rows carry no name of their own.
        EXPECT_EQ(style->textLayoutValues(), c.kept) << ::testing::PrintToString(c.written);
        ASSERT_EQ(style->textLayouts().size(), c.kept.size());
    }
}

TEST(LabelValuesTest, ANewTextStyleHasNoLayoutsAndTheTypedListIsKeptUnchanged) {
    auto const line = PoiTextLineStyle::create();
    // The value 9 is a raw number cast to the enumeration; the transition must hand it back
    // unchanged.
    PoiTransition const transition{TransitionType::Fade, TransitionType{9}};
    // The same line style is passed twice and must count twice, since text lines refer to their
    // styles by index.
    auto const style = PoiTextStyle::create(transition, true, false, {line, line});
    EXPECT_TRUE(style->textLayouts().empty());
    EXPECT_TRUE(style->textLayoutValues().empty());
    EXPECT_EQ(style->transition(), transition);
    // The bridge asks for the entrance flag by this very name.
    EXPECT_TRUE(style->enableEntranceTransiion());
    EXPECT_FALSE(style->enableExitTransition());
    ASSERT_EQ(style->textLineStyles().size(), 2U);

    // The typed list is not filtered: a raw value outside the named ones
    // reaches the integer form as it is.
    style->setTextLayouts({PoiTextLayout::Bottom, PoiTextLayout{7}});
    // Bottom reads back as 2, and 7 survives. Written through setTextLayoutValues, the same 7
    // would have been dropped.
    EXPECT_EQ(style->textLayoutValues(), (std::vector<std::int64_t>{2, 7}));
}

// Builds a style from shared parts, checks that each getter returns the same object by pointer,
// then changes two parts and reads the change back from the top.
TEST(LabelValuesTest, StylesHoldTheirPartsByReference) {
    auto const shared = TextStyle::create(12, {0, 0, 0, 1});
    auto const line = PoiTextLineStyle::create(shared);
    auto const textStyle = PoiTextStyle::create({}, true, true, {line});
    auto const badge = PoiBadge::create("sb", nullptr, {}, 1);
    auto const icon = PoiIconStyle::create(nullptr, {0.5, 1}, {TransitionType::Scale, TransitionType::None}, false,
                                           true, std::vector{badge});
    auto const both = PerLevelPoiStyle::create(icon, textStyle, 2.5F, 15);
    // The creators for one part leave the other part null, so code that reads a level entry must
    // expect either one to be missing. Level -1 is stored as given.
    auto const iconOnly = PerLevelPoiStyle::createWithIconStyle(icon, 0, -1);
    auto const textOnly = PerLevelPoiStyle::createWithTextStyle(textStyle, 1, 3);
    auto const poiStyle = PoiStyle::create("poi-style", {both, iconOnly, textOnly});

    EXPECT_EQ(poiStyle->styleID(), "poi-style");
    ASSERT_EQ(poiStyle->styles().size(), 3U);
    EXPECT_EQ(poiStyle->styles()[0], both);
    EXPECT_EQ(both->iconStyle(), icon);
    EXPECT_EQ(both->textStyle(), textStyle);
    EXPECT_EQ(both->padding(), 2.5F);
    EXPECT_EQ(both->level(), 15);
    EXPECT_EQ(iconOnly->textStyle(), nullptr);
    EXPECT_EQ(iconOnly->level(), -1);
    EXPECT_EQ(textOnly->iconStyle(), nullptr);
    EXPECT_EQ(textOnly->padding(), 1.0F);

    EXPECT_EQ(icon->symbol(), nullptr);
    EXPECT_EQ(icon->anchorPoint(), (platform::Point{0.5, 1}));
    EXPECT_EQ(icon->transition(), (PoiTransition{TransitionType::Scale, TransitionType::None}));
    EXPECT_FALSE(icon->enableEntranceTransiion());
    EXPECT_TRUE(icon->enableExitTransition());
    ASSERT_TRUE(icon->badges().has_value());
    EXPECT_EQ(icon->badges()->front(), badge);
    // Absent badges are kept apart from a list of badges, so the optional has to be tested before
    // front() is used.
    EXPECT_FALSE(PoiIconStyle::create(nullptr, {}, {}, true, true, std::nullopt)->badges().has_value());

    // A change the host makes to a shared part is seen through every holder,
    // which is what a registration read in the next frame relies on.
    auto const replacement = TextStyle::create(30, {1, 1, 1, 1});
    line->setTextStyle(replacement);
    EXPECT_EQ(poiStyle->styles()[2]->textStyle()->textLineStyles()[0]->textStyle(), replacement);
    // This time the change is made one level higher and read through entry 0, which shares
    // textStyle with entry 2. The integer 1 comes back as Top.
    textStyle->setTextLayoutValues({1});
    EXPECT_EQ(poiStyle->styles()[0]->textStyle()->textLayouts(), std::vector{PoiTextLayout::Top});

    auto const waveLevel = PerLevelWaveTextStyle::create(shared, 8);
    // One level object is listed twice; both entries are kept, and the checks read the second.
    auto const waveStyle = WaveTextStyle::create("wave-style", {waveLevel, waveLevel});
    EXPECT_EQ(waveStyle->styleID(), "wave-style");
    ASSERT_EQ(waveStyle->styles().size(), 2U);
    EXPECT_EQ(waveStyle->styles()[1]->textStyle(), shared);
    EXPECT_EQ(waveStyle->styles()[1]->level(), 8);
}

TEST(LabelValuesTest, WaveTextOptionsFromAStyleIdTakeTheDefaults) {
    auto const options = WaveTextOptions::create("wave");
    EXPECT_EQ(options->styleID(), "wave");
    EXPECT_EQ(options->itemID(), std::nullopt);
    EXPECT_EQ(options->rank(), 0U);
    EXPECT_EQ(options->text(), "");
    EXPECT_FALSE(options->points().has_value());

    auto const named = WaveTextOptions::create("wave", "");
    // Compared with an optional that holds an empty string, since an absent ID would be unequal to
    // it.
    EXPECT_EQ(named->itemID(), std::optional<std::string>(""));

    auto const point = MapPoint::create(127.0, 37.5);
    named->setPoints(std::vector{point});
    ASSERT_TRUE(named->points().has_value());
    EXPECT_EQ(named->points()->front(), point);
    // Replaces the stored point with an empty list, which must still count as set.
    named->setPoints(std::vector<std::shared_ptr<MapPoint>>{});
    EXPECT_TRUE(named->points().has_value());  // an empty line is not "no line"
}

// Each row is stored and read back field by field, raw enumeration values
// outside the named ones included.
TEST(LabelValuesTest, LayerOptionsStoreEveryFieldUnchanged) {
    // The rows go to the edges of each type: 1 shifted left by 40 does not fit in 32 bits, the
    // z-orders include both 64-bit limits, and a radius of -1 is stored without a check.
    struct Case {
        std::string layerID;
        CompetitionType competitionType;
        CompetitionUnit competitionUnit;
        OrderingType orderType;
        std::int64_t zOrder;
        float radius;
    } const cases[] = {
        {"layer", CompetitionType::UpperLower, CompetitionUnit::IconFirst, OrderingType::ClosestToLowerLeft, 10,
         2.5F},
        {"", CompetitionType{8}, CompetitionUnit{-1}, OrderingType{42}, std::numeric_limits<std::int64_t>::min(),
         -1.0F},
        {"big", CompetitionType{std::int64_t{1} << 40}, CompetitionUnit::IconAndText, OrderingType::Rank,
         std::numeric_limits<std::int64_t>::max(), 0.0F},
    };
    for (auto const& c : cases) {
        // The same five values go into both records, so the loop below can hold them to the same
        // expectations.
        auto const label =
            LabelLayerOptions::create(c.layerID, c.competitionType, c.competitionUnit, c.orderType, c.zOrder);
        auto const lod = LodLabelLayerOptions::create(c.layerID, c.competitionType, c.competitionUnit, c.orderType,
                                                      c.zOrder, c.radius);
        // The casts bring two unrelated pointer types to their common base, because the elements
        // of a braced list must share one type. The pointers are borrowed; label and lod outlive
        // the loop.
        for (detail::LabelLayerRules const* rules : {static_cast<detail::LabelLayerRules const*>(label.get()),
                                                     static_cast<detail::LabelLayerRules const*>(lod.get())}) {
            EXPECT_EQ(rules->layerID(), c.layerID);
            EXPECT_EQ(rules->competitionType(), c.competitionType);
            EXPECT_EQ(rules->competitionUnit(), c.competitionUnit);
            EXPECT_EQ(rules->orderType(), c.orderType);
            EXPECT_EQ(rules->zOrder(), c.zOrder);
        }
        // The radius exists on the level-of-detail record alone, so it is checked outside the
        // shared loop.
        EXPECT_EQ(lod->radius(), c.radius);
    }

    // The empty braces give each enumeration its zero value. The setters must then replace what
    // the creator stored, again without checking: -5 names no competition type, yet it is kept.
    auto const options = LodLabelLayerOptions::create("a", {}, {}, {}, 0, 0);
    options->setLayerID("b");
    options->setCompetitionType(CompetitionType{-5});
    options->setZOrder(-2);
    options->setRadius(9.5F);
    EXPECT_EQ(options->layerID(), "b");
    EXPECT_EQ(options->competitionType(), CompetitionType{-5});
    EXPECT_EQ(options->zOrder(), -2);
    EXPECT_EQ(options->radius(), 9.5F);
}

}  // namespace
}  // namespace varmo::sdk
