// POI and wave-text style sets: which entry a level resolves to, on the
// host's side and in the drawn style, the conversion of each entry into the
// drawn look, and sets that arrive without entries. Then the POI records and
// their drawn counterparts.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/api/label/LabelTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::label {
namespace {

using app::api::IApiObject;
using app::api::label::BadgeData;
using app::api::label::BadgeDynamicTextData;
using app::api::label::InternalPointLabelData;
using app::api::label::TransformData;
using app::api::label::style::IPointLabelStyle;
using app::api::label::style::PerLevelPointLabelStyle;
using app::api::label::style::PerLevelPolylineLabelStyle;
using app::api::label::style::PointLabelStyle;
using app::api::label::style::PointLabelStyleData;
using app::api::label::style::PointLabelStyleDatas;
using app::api::label::style::PolylineLabelStyle;
using app::api::label::style::PolylineLabelStyleData;
using app::api::label::style::PolylineLabelStyleDatas;
using app::api::label::style::TextLineStyleData;
using geometry::label::OrientationMethod;
using geometry::label::TransformType;
using geometry::style::LayoutType;

// Entry i has padding i + 1, so both sides of a lookup can be told apart.
PointLabelStyleDatas pointSet(std::vector<int> const& levels) {
    PointLabelStyleDatas datas;
    datas.id = "poi-style";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        PointLabelStyleData entry;
        entry.level = levels[i];
        entry.style.padding = static_cast<float>(i + 1);
        entry.style.textStyle.textLineStyles.emplace_back();
        datas.datas.push_back(entry);
    }
    return datas;
}

// An entry holds from its own level up to the one before the next entry; levels below the first
// entry take the first, levels above the last take the last. With entries at 5, 10 and 15, level 9
// gives entry 0, level 10 gives entry 1, and level 3 still gives entry 0.
TEST(PointLabelStyle, LevelsResolveToTheEntryWhoseRangeHoldsThem) {
    struct Probe {
        int level;
        int entry;
    };
    struct Case {
        char const* name;
        std::vector<int> levels;
        // True where a PointLabelStyle is expected, which is the case for a single entry at level
        // 0; a single entry at level 5 already makes the per-level class.
        bool fixed;
        std::vector<Probe> probes;
    };
    std::vector<Case> const cases{
        {"one entry at level 0", {0}, true, {{0, 0}, {7, 0}, {24, 0}, {-3, 0}}},
        {"one entry at level 5", {5}, false, {{2, 0}, {5, 0}, {9, 0}}},
        {"entries at 5, 10 and 15",
         {5, 10, 15},
         false,
         {{3, 0}, {7, 0}, {9, 0}, {10, 1}, {12, 1}, {15, 2}, {20, 2}}},
        {"entries at 0 and 8", {0, 8}, false, {{0, 0}, {7, 0}, {8, 1}, {24, 1}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StyleRig rig;
        auto const style = rig.makePoint(pointSet(c.levels));
        ASSERT_TRUE(style);
        EXPECT_EQ(dynamic_cast<PointLabelStyle const*>(style.get()) != nullptr, c.fixed);
        EXPECT_EQ(dynamic_cast<PerLevelPointLabelStyle const*>(style.get()) != nullptr, !c.fixed);
        ASSERT_NE(style->getStyle(), nullptr);
        auto const& entries = style->getDatas().datas;
        for (auto const& probe : c.probes) {
            SCOPED_TRACE(testing::Message() << "level " << probe.level);
            // Compared by address: getData() answers a pointer into the set's own record, not a
            // copy, so the pointer must not be used after the style is gone.
            EXPECT_EQ(style->getData(probe.level), &entries[static_cast<std::size_t>(probe.entry)].style);
            // The drawn style takes unsigned levels, where -3 would wrap round to a huge one, so
            // negative levels are asked of the host's side alone.
            if (probe.level >= 0) {
                EXPECT_EQ(style->getStyle()->getData(static_cast<std::uint32_t>(probe.level)).padding,
                          float(probe.entry + 1));
            }
        }
    }
}

TEST(PointLabelStyle, TextLinesBecomeTextFormats) {
    TextLineStyleData full;
    full.font = "DejaVu Sans";
    full.charSpace = 4;
    full.lineSpace = 1.5f;
    full.aspectRatio = 0.8f;
    full.fontColor = image::Color(0x112233FFu);
    full.fontSize = 20;
    full.strokeThickness = 2;
    full.strokeColor = image::Color(0x445566FFu);
    full.useEmoji = true;

    // A line spacing below 1 is raised to 1 and a negative glyph spacing to 0; cast straight to a
    // 32-bit unsigned field, -3 would become 4294967293.
    TextLineStyleData crowded;
    crowded.lineSpace = 0.5f;
    crowded.charSpace = -3;

    // Size and stroke are unsigned once converted as well, so -12 and -1 both have to end at 0.
    TextLineStyleData negative;
    negative.fontSize = -12;
    negative.strokeThickness = -1;

    // The fields after the line are the expected format. Where a line leaves a field alone they
    // show its default, such as size 14, opaque white and an aspect ratio of 1.
    struct Case {
        char const* name;
        TextLineStyleData line;
        std::string font;
        unsigned size, stroke, charSpace;
        float lineSpace, aspectRatio;
        unsigned color, strokeColor;
        bool emoji;
    };
    std::vector<Case> const cases{
        {"every field", full, "DejaVu Sans", 20, 2, 4, 1.5f, 0.8f, 0x112233FFu, 0x445566FFu, true},
        {"crowded lines and glyphs", crowded, "", 14, 0, 0, 1.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
        {"negative sizes draw as none", negative, "", 0, 0, 0, 1.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const format = c.line.toGeometryData();
        EXPECT_EQ(format.fontName, c.font);
        EXPECT_EQ(format.size, c.size);
        EXPECT_EQ(format.stroke, c.stroke);
        EXPECT_EQ(format.characterSpace, c.charSpace);
        EXPECT_EQ(format.lineSpace, c.lineSpace);
        EXPECT_EQ(format.aspectRatio, c.aspectRatio);
        EXPECT_EQ(format.color.getRGBAColor(), c.color);
        EXPECT_EQ(format.strokeColor.getRGBAColor(), c.strokeColor);
        EXPECT_EQ(format.useEmoji, c.emoji);
        // Not the host's to set.
        EXPECT_EQ(format.padding, 1u);
        // White with an alpha of 0, since the alpha is the low byte of an RGBA value: the text
        // gets no visible background.
        EXPECT_EQ(format.backgroundColor.getRGBAColor(), 0xFFFFFF00u);
    }
}

// An entry without layouts gets Bottom, otherwise the given ones stay in order. A look with
// fixedScale has the scale 1; others have 1 / density ratio, so 1.5 gives about 0.667, and a ratio
// of 0, which cannot be divided by, counts as 1.
TEST(PointLabelStyle, EntriesBecomeTheDrawnLook) {
    auto const symbol = std::make_shared<image::ImageData>(8u, 8u, image::PixelFormat::RGBA8888);
    struct Case {
        char const* name;
        std::vector<LayoutType> layouts;
        bool fixedScale;
        float ratio;
        std::vector<LayoutType> drawnLayouts;
        float scale;
    };
    std::vector<Case> const cases{
        {"no layout, fixed scale", {}, true, 1.5f, {LayoutType::Bottom}, 1.0f},
        {"layouts kept in order",
         {LayoutType::Right, LayoutType::Top},
         false,
         1.5f,
         {LayoutType::Right, LayoutType::Top},
         1.0f / 1.5f},
        {"scaled on a density of 1", {LayoutType::Center}, false, 1.0f, {LayoutType::Center}, 1.0f},
        {"an unusable ratio counts as 1", {}, false, 0.0f, {LayoutType::Bottom}, 1.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs each case through both classes: one entry at level 0 makes the fixed set, entries
        // at 0 and 9 make the per-level one.
        for (int levels : {1, 2}) {
            SCOPED_TRACE(levels == 1 ? "fixed set" : "per-level set");
            StyleRig rig;
            // Set before makePoint(), since the drawn style with its scale is there as soon as
            // that call returns.
            rig.engine.appInfo.graphicsDeviceInfo.densityRatio = c.ratio;
            auto datas = pointSet(levels == 1 ? std::vector<int>{0} : std::vector<int>{0, 9});
            for (auto& entry : datas.datas) {
                entry.style.fixedScale = c.fixedScale;
                entry.style.textStyle.textLayouts = c.layouts;
                // Text and icon get opposite transitions, so an exchange of entrance and exit, or
                // of text and icon, cannot pass unnoticed.
                entry.style.textStyle.transition = {geometry::style::TransitionScale,
                                                    geometry::style::TransitionNone};
                entry.style.iconStyle.symbol = symbol;
                entry.style.iconStyle.anchorPoint = {0.25f, 1.0f};
                entry.style.iconStyle.transition = {geometry::style::TransitionNone,
                                                    geometry::style::TransitionScale};
                entry.style.iconStyle.badges.push_back(BadgeData{"b", symbol, {1.0f, 0.0f}, 0, {}});
            }
            auto const style = rig.makePoint(datas);
            ASSERT_NE(style->getStyle(), nullptr);
            // In the per-level set, level 0 finds the first entry and level 12 the one at 9; in
            // the fixed set both find the same entry. The entries differ in their padding alone,
            // so one list of checks fits both levels.
            for (std::uint32_t level : {0u, 12u}) {
                auto const& drawn = style->getStyle()->getData(level);
                EXPECT_EQ(drawn.text.layouts, c.drawnLayouts);
                EXPECT_FLOAT_EQ(drawn.scale, c.scale);
                EXPECT_EQ(drawn.text.formats.size(), 1u);
                EXPECT_EQ(drawn.text.transition.entrance, geometry::style::TransitionScale);
                EXPECT_EQ(drawn.text.transition.exit, geometry::style::TransitionNone);
                // Comparing shared pointers compares addresses: the drawn style shares the host's
                // image instead of copying it.
                EXPECT_EQ(drawn.icon.image, symbol);
                EXPECT_EQ(drawn.icon.anchor.x, 0.25f);
                EXPECT_EQ(drawn.icon.anchor.y, 1.0f);
                EXPECT_EQ(drawn.icon.transition.entrance, geometry::style::TransitionNone);
                EXPECT_EQ(drawn.icon.transition.exit, geometry::style::TransitionScale);
                // Badges are objects of their own, not part of the drawn style.
                EXPECT_TRUE(drawn.icon.badges.empty());
            }
        }
    }
}

// With scaleWithDisplay the stored scale is 1 and the display ratio takes effect when drawing;
// without it 1 / 1.5 is stored, which the later multiplication by 1.5 brings back to 1. The levels
// pick the class in the same way as for POI styles.
TEST(PolylineLabelStyle, EntriesBecomeOneCentredTextFormat) {
    struct Case {
        char const* name;
        std::vector<int> levels;
        bool fixed;
        bool scaleWithDisplay;
        float scale;
    };
    std::vector<Case> const cases{
        // The drawn label multiplies by the display ratio again.
        {"one entry at level 0, scaled with the display", {0}, true, true, 1.0f},
        {"one entry at level 5", {5}, false, false, 1.0f / 1.5f},
        {"entries at 3 and 12", {3, 12}, false, true, 1.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StyleRig rig;
        rig.engine.appInfo.graphicsDeviceInfo.densityRatio = 1.5f;
        PolylineLabelStyleDatas datas;
        datas.id = "wave";
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            PolylineLabelStyleData entry;
            entry.level = c.levels[i];
            entry.style.scaleWithDisplay = c.scaleWithDisplay;
            // Sizes 10, 11 and so on mark the entries, so a lookup shows which one it found.
            entry.style.textLineStyle.fontSize = static_cast<std::int32_t>(10 + i);
            // This is below the smallest line spacing, so it has to come out as 1.0, as in POI
            // text.
            entry.style.textLineStyle.lineSpace = 0.25f;
            datas.datas.push_back(entry);
        }
        auto const style = rig.makePolyline(datas);
        ASSERT_TRUE(style);
        EXPECT_EQ(dynamic_cast<PolylineLabelStyle const*>(style.get()) != nullptr, c.fixed);
        EXPECT_EQ(dynamic_cast<PerLevelPolylineLabelStyle const*>(style.get()) != nullptr, !c.fixed);
        EXPECT_EQ(dynamic_cast<IApiObject const&>(*style).getName(), "wave");
        auto const* drawn = style->getStyle();
        ASSERT_NE(drawn, nullptr);
        ASSERT_EQ(drawn->getCount(), c.levels.size());
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            auto const& entry = drawn->getDatas()[i];
            EXPECT_EQ(entry.level, std::uint32_t(c.fixed ? 0 : c.levels[i]));
            EXPECT_FLOAT_EQ(entry.data.scale, c.scale);
            ASSERT_EQ(entry.data.text.formats.size(), 1u);
            EXPECT_EQ(entry.data.text.formats[0].size, 10u + i);
            EXPECT_EQ(entry.data.text.formats[0].lineSpace, 1.0f);
            // The centring comes from the conversion: the entries above name no layout.
            EXPECT_EQ(entry.data.text.layouts, std::vector<LayoutType>{LayoutType::Center});
        }
        // The highest level finds the last entry: for levels 3 and 12 the size is 10 + 2 - 1 = 11.
        EXPECT_EQ(drawn->getData(c.levels.back()).text.formats[0].size, 10u + c.levels.size() - 1);
    }
}

// The label manager refuses a set without entries; one made anyway fails its
// initialisation instead of reading an entry that is not there.
TEST(LabelStyleSets, WithoutEntriesFailToInitializeAndAnswerNothing) {
    StyleRig rig;
    // Created before the first initialize() call, so that the failure messages fall within its
    // life.
    LogCapture log;
    PointLabelStyleDatas points;
    points.id = "empty-poi";
    PolylineLabelStyleDatas lines;
    lines.id = "empty-wave";
    // Built directly and not through the rig's makers, so that initialize() is called in the loop
    // below and its failure can be seen. The common base type lets one loop serve all four
    // classes.
    std::vector<std::shared_ptr<IApiObject>> const sets{
        std::make_shared<PointLabelStyle>(&rig.engine, &rig.view, points),
        std::make_shared<PerLevelPointLabelStyle>(&rig.engine, &rig.view, points),
        std::make_shared<PolylineLabelStyle>(&rig.engine, &rig.view, lines),
        std::make_shared<PerLevelPolylineLabelStyle>(&rig.engine, &rig.view, lines),
    };
    for (auto const& set : sets) {
        SCOPED_TRACE(set->getName());
        set->initialize();
        EXPECT_TRUE(set->isInitializeFailed());
        EXPECT_TRUE(log.contains("fail to initialize " + set->getName()));
        // A POI set that failed answers null for the drawn style and for the levels asked, so a
        // caller has to test both before reading. Wave sets are asked for the drawn style alone.
        if (auto const point = std::dynamic_pointer_cast<IPointLabelStyle>(set)) {
            EXPECT_EQ(point->getStyle(), nullptr);
            EXPECT_EQ(point->getData(0), nullptr);
            EXPECT_EQ(point->getData(12), nullptr);
        } else {
            EXPECT_EQ(std::dynamic_pointer_cast<app::api::label::style::IPolylineLabelStyle>(set)->getStyle(),
                      nullptr);
        }
    }
}

TEST(LabelStyleSets, NamedByTheirIdAndWithoutDrawnStyleAfterRelease) {
    StyleRig rig;
    PolylineLabelStyleDatas lines{"wave-style", {PolylineLabelStyleData{}}};
    auto const fixedPoint = rig.makePoint(pointSet({0}));
    auto const perLevelPoint = rig.makePoint(pointSet({4, 8}));
    auto const fixedLine = rig.makePolyline(lines);
    // A single entry away from level 0 makes a per-level set, so the same record now serves for
    // the second class.
    lines.datas.front().level = 6;
    auto const perLevelLine = rig.makePolyline(lines);
    struct Case {
        std::shared_ptr<IApiObject> set;
        std::string id;
        // A function and not a stored pointer, because the drawn style has to be asked for again
        // after release(). The lambdas capture the local shared pointers by reference, which works
        // because those outlive the cases.
        std::function<geometry::style::ILabelStyle*()> drawn;
    };
    std::vector<Case> const cases{
        {std::dynamic_pointer_cast<IApiObject>(fixedPoint), "poi-style",
         [&] { return fixedPoint->getStyle(); }},
        {std::dynamic_pointer_cast<IApiObject>(perLevelPoint), "poi-style",
         [&] { return perLevelPoint->getStyle(); }},
        {std::dynamic_pointer_cast<IApiObject>(fixedLine), "wave-style",
         [&] { return fixedLine->getStyle(); }},
        {std::dynamic_pointer_cast<IApiObject>(perLevelLine), "wave-style",
         [&] { return perLevelLine->getStyle(); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(c.set);
        EXPECT_EQ(c.set->getName(), c.id);
        EXPECT_NE(c.drawn(), nullptr);
        // release() takes the drawn style away at once, without a frame in between, and leaves the
        // set object itself able to answer.
        c.set->release();
        EXPECT_EQ(c.drawn(), nullptr);
    }
    // The host's record outlives the drawn style.
    EXPECT_EQ(perLevelPoint->getDatas().datas.size(), 2u);
    // The entries are at 4 and 8, so level 9 finds the second one. This lookup reads the host's
    // record and does not need the drawn style.
    EXPECT_EQ(perLevelPoint->getData(9), &perLevelPoint->getDatas().datas[1].style);
    EXPECT_EQ(perLevelLine->getDatas().datas.front().level, 6);
}

// The display text is the lines joined by one blank, with nothing trimmed: two empty lines give a
// single blank, and "a " with "b" gives two blanks in the middle. Transform numbers 0 to 3 become
// the orientation, with the type SR, while 4 makes the type None and has the orientation 1.
TEST(PointLabelRecords, ConvertToTheDrawnRecord) {
    struct Case {
        char const* name;
        std::vector<std::string> lines;
        std::string display;
        std::int32_t transform;
        TransformType type;
        std::uint32_t orientation;
    };
    std::vector<Case> const cases{
        {"two lines, a flat icon facing the screen",
         {"Cafe", "Open"},
         "Cafe Open",
         4,
         TransformType::None,
         1},
        {"one line, the default transform", {"Cafe"}, "Cafe", 1, TransformType::SR, 1},
        {"no line, a flat icon", {}, "", 3, TransformType::SR, 3},
        {"two empty lines", {"", ""}, " ", 0, TransformType::SR, 0},
        {"a line ending in a blank", {"a ", "b"}, "a  b", 2, TransformType::SR, 2},
    };
    StyleRig rig;
    auto const style = rig.makePoint(pointSet({0}));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        InternalPointLabelData record;
        record.id = "poi-7";
        record.groupId = "layer-a";
        record.rank = -42;
        record.clickable = true;
        record.position = {1000.5, -2000.25, 12.0};
        record.transform.type = c.transform;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // Each line names its text style by index, and the index goes through unchanged: a
            // second line keeps 1 although this style set has a single line style.
            record.texts.lines.push_back({c.lines[i], static_cast<std::int32_t>(i)});
        }
        // Filled in so that the check for empty badges further down has something to catch.
        record.badgeTexts["badge"] = BadgeDynamicTextData{{{"9", 0}}};
        record.style = style;

        auto const data = record.toGeometryData();
        EXPECT_EQ(data.data.name, c.display);
        EXPECT_EQ(data.data.type, "layer-a");
        EXPECT_EQ(data.data.id, "poi-7");
        EXPECT_EQ(data.data.score, -42);
        EXPECT_TRUE(data.data.clickable);
        EXPECT_EQ(data.position.x, 1000.5);
        EXPECT_EQ(data.position.y, -2000.25);
        EXPECT_EQ(data.position.z, 12.0);
        EXPECT_EQ(data.position.w, 0.0);
        EXPECT_EQ(data.iconTransform.info.type, c.type);
        EXPECT_EQ(static_cast<std::uint32_t>(data.iconTransform.info.orientation), c.orientation);
        EXPECT_EQ(data.iconTransform.scale.x, 1.0f);
        EXPECT_EQ(data.iconTransform.translation.y, 0.0f);
        // The text's transform does not follow the icon's: it is None and set to the screen
        // whatever number the case has.
        EXPECT_EQ(data.textTransform.info.type, TransformType::None);
        EXPECT_EQ(data.textTransform.info.orientation, OrientationMethod::Screen);
        ASSERT_EQ(data.textLines.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(data.textLines[i].text, c.lines[i]);
            EXPECT_EQ(data.textLines[i].styleIndex, i);
        }
        // The badge texts belong to the style badges, not the drawn record.
        EXPECT_TRUE(data.badges.empty());

        // Without its layer the record has neither layer id nor display text.
        auto const plain = static_cast<app::api::label::PointLabelData const&>(record).toGeometryData();
        EXPECT_EQ(plain.data.name, "");
        EXPECT_EQ(plain.data.type, "");
        EXPECT_EQ(plain.data.id, "poi-7");
        EXPECT_EQ(plain.textLines.size(), c.lines.size());
    }
}

}  // namespace
}  // namespace varmo::test::label
