// The plain style and text records: their defaults and how they copy.

#include <gtest/gtest.h>

#include <memory>

#include "StyleTestSupport.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/geometry/style/StyleData.h"
#include "varmo/geometry/style/pattern/PatternData.h"

namespace {

using namespace varmo::geometry::style;
using varmo::geometry::font::TextFormat;

// Checks the plain style and text records from two sides. The first test builds each record with
// no arguments and compares its fields with a table; a row turns both the field and the expected
// value into doubles, so one loop can compare colours, flags, sizes and floats alike. The second
// test copies a filled label style and then changes the original, which shows that the copy holds
// its own lists but points to the same images.
struct DefaultCase {
    // Field and expected value are deduced as separate types, so a row may pair a bool or a float
    // with a plain int. A double holds every 32-bit integer exactly, so a packed colour such as
    // 0xFFFFFF00 loses nothing in the cast.
    template <class A, class E>
    DefaultCase(const char* field_, A actual_, E expected_)
        : field(field_), actual(static_cast<double>(actual_)), expected(static_cast<double>(expected_)) {}

    const char* field;
    double actual;
    double expected;
};

TEST(StyleRecordTest, DefaultsOfEveryRecord) {
    // A const object without an initialiser compiles only if its record has a default constructor
    // of its own or initialises its members in the class.
    StyleData const style;
    DashStyleData const dash;
    TransitionData const transition;
    IconStyleData const icon;
    TextStyleData const text;
    LabelStyleData const label;
    TextFormat const format;
    varmo::geometry::style::pattern::PatternData const pattern;
    // Pointers and containers do not convert to double, so a row passes the result of != nullptr,
    // or size(); an expected 0 there means null or empty.
    DefaultCase const cases[] = {
        {"StyleData.color", style.color.getRGBAColor(), 0xFFFFFFFFu},
        {"StyleData.width", style.width, 0},
        {"StyleData.strokeWidth", style.strokeWidth, 0},
        {"StyleData.strokeColor", style.strokeColor.getRGBAColor(), 0xFFFFFF00u},
        {"StyleData.cap", style.cap, 0},
        {"StyleData.dashId", style.dashId, 0},
        {"StyleData.pattern", style.pattern != nullptr, 0},
        {"DashStyleData.dashArray", static_cast<double>(dash.dashArray.size()), 0},
        {"DashStyleData.scale", dash.scale, 1},
        {"DashStyleData.flag", dash.flag, 0},
        {"DashStyleData.inversion", dash.inversion, 0},
        {"TransitionData.entrance", transition.entrance, 1},
        {"TransitionData.exit", transition.exit, 1},
        {"IconStyleData.image", icon.image != nullptr, 0},
        {"IconStyleData.anchor.x", icon.anchor.x, 0.5},
        {"IconStyleData.anchor.y", icon.anchor.y, 0.5},
        {"IconStyleData.transition.entrance", icon.transition.entrance, 1},
        {"IconStyleData.transition.exit", icon.transition.exit, 1},
        {"IconStyleData.badges", static_cast<double>(icon.badges.size()), 0},
        {"TextStyleData.formats", static_cast<double>(text.formats.size()), 0},
        {"TextStyleData.layouts", static_cast<double>(text.layouts.size()), 0},
        {"TextStyleData.transition.entrance", text.transition.entrance, 1},
        {"TextStyleData.transition.exit", text.transition.exit, 1},
        {"LabelStyleData.icon.image", label.icon.image != nullptr, 0},
        {"LabelStyleData.icon.anchor.x", label.icon.anchor.x, 0.5},
        {"LabelStyleData.text.formats", static_cast<double>(label.text.formats.size()), 0},
        {"LabelStyleData.text.layouts", static_cast<double>(label.text.layouts.size()), 0},
        {"LabelStyleData.padding", label.padding, 0},
        {"LabelStyleData.scale", label.scale, 1},
        {"LabelStyleData.orientation", label.orientation, 0},
        {"TextFormat.fontName", static_cast<double>(format.fontName.size()), 0},
        {"TextFormat.size", format.size, 14},
        {"TextFormat.color", format.color.getRGBAColor(), 0xFFFFFFFFu},
        {"TextFormat.stroke", format.stroke, 0},
        {"TextFormat.strokeColor", format.strokeColor.getRGBAColor(), 0xFFFFFF00u},
        {"TextFormat.characterSpace", format.characterSpace, 0},
        {"TextFormat.lineSpace", format.lineSpace, 1.0},
        {"TextFormat.aspectRatio", format.aspectRatio, 1.0},
        {"TextFormat.padding", format.padding, 1},
        {"TextFormat.backgroundColor", format.backgroundColor.getRGBAColor(), 0xFFFFFF00u},
        {"TextFormat.useEmoji", format.useEmoji, 0},
        {"PatternData.image", pattern.image != nullptr, 0},
        {"PatternData.symbol", pattern.symbol != nullptr, 0},
        {"PatternData.distance", pattern.distance, 0},
        {"PatternData.pinStart", pattern.pinStart, 0},
        {"PatternData.pinEnd", pattern.pinEnd, 0},
    };
    // EXPECT_EQ goes on after a mismatch, so one run names each wrong default.
    for (auto const& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.field;
    }
}

TEST(StyleRecordTest, LabelStyleCopiesItsListsAndSharesItsImages) {
    LabelStyleData original;
    original.icon.image = varmo::test::style::solidImage(4, 4, 0x112233FFu);
    BadgeStyleData badge;
    badge.image = varmo::test::style::solidImage(2, 2, 0xFF0000FFu);
    badge.zOrder = 3;
    // An entry made with no arguments gives the badge a list of length 1, which the copy must
    // still show after the original's badges are cleared.
    badge.textFormats.emplace_back();
    original.icon.badges.emplace("new", badge);
    TextFormat format;
    format.fontName = "Sans";
    original.text.formats.push_back(format);
    original.text.layouts = {LayoutType::Bottom, LayoutType::Right};

    LabelStyleData copy(original);
    // Comparing two shared pointers compares addresses, so this passes only if both styles hold
    // the same image object, not an equal one.
    EXPECT_EQ(copy.icon.image, original.icon.image);
    // An assertion that ends the test, because at() below throws when the key is absent.
    ASSERT_EQ(copy.icon.badges.count("new"), 1u);
    EXPECT_EQ(copy.icon.badges.at("new").image, badge.image);

    // The lists are the copy's own.
    original.icon.badges.clear();
    // Edited in place rather than removed, so a copy that shared the element would show Serif.
    original.text.formats.front().fontName = "Serif";
    original.text.layouts.pop_back();
    EXPECT_EQ(copy.icon.badges.at("new").zOrder, 3);
    EXPECT_EQ(copy.icon.badges.at("new").textFormats.size(), 1u);
    EXPECT_EQ(copy.text.formats.front().fontName, "Sans");
    EXPECT_EQ(copy.text.layouts, (std::vector<LayoutType>{LayoutType::Bottom, LayoutType::Right}));
}

}  // namespace
