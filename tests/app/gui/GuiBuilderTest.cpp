// The builder records: the type table, the records each type makes, the
// components a record tree builds (in order, buttons collected depth first)
// and the JSON readers of the small records.

#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

// Before the GUI support: its view rig opens a namespace that would hide
// varmo::view from this header.
#include "support/TestRenderView.h"

#include "app/gui/GuiTestSupport.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/app/api/gui/component/Button.h"
#include "varmo/app/api/gui/component/Layout.h"
#include "varmo/app/api/gui/component/NinePatchBitmap.h"
#include "varmo/app/api/gui/component/TextLabel.h"

namespace varmo::test::gui {
namespace {

namespace builder = app::api::gui::builder;
using app::api::gui::component::AnimationBitmap;
using app::api::gui::component::Button;
using app::api::gui::component::HorizontalLayout;
using app::api::gui::component::TextBox;
using app::api::gui::component::VerticalLayout;
using builder::GuiComponentData;
using Size = base::toolkit::SizeT<unsigned int>;

// A GUI to own the built components; nothing is drawn.
struct BuildRig {
    // The view comes before the GUI because members are initialised in declaration order and the
    // GUI takes the view's address. Destruction runs the other way, so the view also outlives the
    // GUI.
    TestRenderView view;
    TestGui gui{nullptr, &view, "builder", nullptr};
    // Raw pointers into the built tree: a test that reads them has to keep the component returned
    // by build alive. The rig passes this same list to every build call and does not clear it, so
    // the test that checks the collected order builds once per rig.
    GuiComponentData::ButtonList buttons;

    GuiComponentData::ComponentPtr build(GuiComponentData const& record) { return record.build(&gui, &buttons); }
};

// Leaves the pressed and on images unset, which the fallback test below depends on, and the static
// area at its default.
std::shared_ptr<builder::ButtonData> buttonRecord(std::string const& id) {
    auto record = std::make_shared<builder::ButtonData>();
    record->id = id;
    record->image = solid(12, 12, 0xFF0000FFu);
    return record;
}

// Follows the table in both directions: a name gives a number, and that number gives a record of
// the expected class. The numbers are written out as literals so that a renumbering shows up here.
TEST(GuiBuilderTest, TypeNamesAndTheRecordsEachTypeMakes) {
    struct Case {
        char const* name;
        GuiComponentData::Type type;
        // A reference is enough, since the objects typeid returns live until the program ends.
        std::type_info const& record;
    };
    Case const cases[] = {
        {"image", 0, typeid(builder::BitmapData)},
        {"ninepatch", 1, typeid(builder::NinePatchBitmapData)},
        {"verticalLayout", 2, typeid(builder::VerticalLayoutData)},
        {"horizontalLayout", 3, typeid(builder::HorizontalLayoutData)},
        {"button", 4, typeid(builder::ButtonData)},
        {"verticalDivideLine", 5, typeid(builder::VerticalDividingLineData)},
        {"horizontalDivideLine", 6, typeid(builder::HorizontalDividingLineData)},
        {"text", 7, typeid(builder::TextLabelData)},
        {"textBox", 8, typeid(builder::TextBoxData)},
        {"animatedImage", 9, typeid(builder::AnimationBitmapData)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(GuiComponentData::GetType(c.name), c.type) << c.name;
        auto const made = GuiComponentData::CreateComponentData(c.type);
        ASSERT_TRUE(made) << c.name;
        // Typeid of a reference to a polymorphic object gives its dynamic type, so the check below
        // sees the class that was really made and not the declared pointer type.
        auto const& record = *made;
        EXPECT_EQ(typeid(record), c.record) << c.name;
        // The null record is itself a BitmapData, so for type 0 the class check alone could not
        // tell a fresh record from the null one; comparing the pointers does.
        EXPECT_NE(made, GuiComponentData::GetNullData()) << c.name;
    }
    // Names match exactly: a capital letter, an empty name and a trailing space all give -1.
    for (char const* other : {"Image", "", "threepatch", "image "}) {
        EXPECT_EQ(GuiComponentData::GetType(other), -1) << '"' << other << '"';
    }
    auto const& null = GuiComponentData::GetNullData();
    ASSERT_TRUE(null);
    auto const& nullRecord = *null;
    EXPECT_EQ(typeid(nullRecord), typeid(builder::BitmapData));
    // Repeated calls hand out the same object, so callers can recognise the null record by
    // comparing pointers.
    EXPECT_EQ(GuiComponentData::GetNullData(), null);
    // Types run from 0 to 9, so 10 is the first one past the end. The -1 is what GetType returns
    // for an unknown name, so passing that result straight on yields the null record and not a
    // null pointer.
    for (GuiComponentData::Type other : {-1, 10, 1000}) {
        EXPECT_EQ(GuiComponentData::CreateComponentData(other), null) << other;
    }
}

TEST(GuiBuilderTest, BitmapsFixTheirSizeOnlyWithTwoPositiveValuesAndTakeTheCommonFill) {
    BuildRig rig;
    struct Case {
        std::int32_t width;
        std::int32_t height;
        bool fixed;
    };
    // One positive value is not enough: 30 x 0 and 0 x 30 both leave the size free, and so does
    // -30 x 20, so a negative value counts as unset just as zero does.
    for (Case const c : {Case{30, 0, false}, Case{0, 30, false}, Case{30, 20, true}, Case{-30, 20, false}}) {
        builder::BitmapData record;
        record.fixedWidth = c.width;
        record.fixedHeight = c.height;
        record.image = solid(8, 8, 0xFF0000FFu);
        auto const built = rig.build(record);
        EXPECT_EQ(built->getUsingFixedSize(), c.fixed) << c.width << " x " << c.height;
        if (c.fixed) {
            EXPECT_EQ(built->getFixedSize(), Size(30u, 20u));
        }
    }

    // The second half checks the common fill. Origin and alignment get different horizontal
    // values, Center and Right, so a fill that mixed the two up would fail.
    builder::BitmapData record;
    record.id = "framed";
    record.origin = {LayoutInfo::Vertical::Bottom, LayoutInfo::Horizontal::Center};
    record.alignment = {LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Right};
    record.layoutExpanding = true;
    record.flipY = true;
    record.image = solid(8, 8, 0xFF0000FFu);
    // The child has another class than its parent, so finding it as an AnimationBitmap shows that
    // the child was built through its own record type.
    auto child = std::make_shared<builder::AnimationBitmapData>();
    child->id = "spinner";
    child->images = {solid(4, 4, 0xFF0000FFu), solid(4, 4, 0x00FF00FFu)};
    record.child = child;
    auto const built = std::dynamic_pointer_cast<Bitmap>(rig.build(record));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->getId(), "framed");
    EXPECT_EQ(built->getOrigin().vertical, LayoutInfo::Vertical::Bottom);
    EXPECT_EQ(built->getOrigin().horizontal, LayoutInfo::Horizontal::Center);
    EXPECT_EQ(built->getAlignment().horizontal, LayoutInfo::Horizontal::Right);
    EXPECT_TRUE(built->isLayoutExpandingEnabled());
    EXPECT_TRUE(built->getFlipY());
    EXPECT_EQ(built->getImage(), record.image);
    auto const spinner = std::dynamic_pointer_cast<AnimationBitmap>(built->findComponent("spinner"));
    ASSERT_TRUE(spinner);
    // Nothing has advanced the animation yet, so the current image is the first of the two.
    EXPECT_EQ(spinner->getImage(), child->images.front());
}

TEST(GuiBuilderTest, ButtonsTakeTheirImageTypeAndFallBackToTheNormalImage) {
    BuildRig rig;
    struct Case {
        builder::StaticArea area;
        int imageType;
    };
    // One nonzero value in the static area is enough to change the image type from 0 to 1. In the
    // last case opposite sides add up to 20, more than the 12 pixel image, and the type is still
    // 1: it depends on the values being set, not on whether they fit.
    for (Case const c : {Case{{0, 0, 0, 0}, 0}, Case{{0, 0, 1, 0}, 1}, Case{{10, 10, 10, 10}, 1}}) {
        auto record = buttonRecord("b");
        record->staticArea = c.area;
        auto const button = std::dynamic_pointer_cast<Button>(rig.build(*record));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->getImageType(), c.imageType) << c.area.staticTop;
        // The record has neither a pressed nor an on image here, so both getters have to return
        // the normal one.
        EXPECT_EQ(button->getClickImage(), record->image);
        EXPECT_EQ(button->getOnImage(), record->image);
    }

    // With all three images set there is no fallback, and each getter must return its own image.
    auto record = buttonRecord("states");
    record->pressed.image = solid(12, 12, 0x00FF00FFu);
    record->on.image = solid(12, 12, 0x0000FFFFu);
    auto const button = std::dynamic_pointer_cast<Button>(rig.build(*record));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getImage(), record->image);
    EXPECT_EQ(button->getClickImage(), record->pressed.image);
    EXPECT_EQ(button->getOnImage(), record->on.image);
}

TEST(GuiBuilderTest, LayoutsBuildTheirChildrenInOrderAndCollectTheTappablePartsDepthFirst) {
    BuildRig rig;
    // The tree is column(first, row(second, plain, framed(third)), fourth). The row sits between
    // two buttons, so collecting level by level would put fourth before second and fail.
    builder::VerticalLayoutData column;
    column.id = "column";
    column.children.push_back(buttonRecord("first"));
    auto row = std::make_shared<builder::HorizontalLayoutData>();
    row->id = "row";
    row->children.push_back(buttonRecord("second"));
    auto plain = std::make_shared<builder::BitmapData>();
    plain->id = "plain";
    auto framed = std::make_shared<builder::BitmapData>();
    framed->id = "framed";
    // This button hangs on a bitmap's single child slot, not in a layout's child list, so
    // collecting has to descend through both kinds of link.
    framed->child = buttonRecord("third");
    row->children.push_back(plain);
    row->children.push_back(framed);
    column.children.push_back(row);
    column.children.push_back(buttonRecord("fourth"));

    auto const built = std::dynamic_pointer_cast<VerticalLayout>(rig.build(column));
    ASSERT_TRUE(built);
    std::vector<std::string> ids;
    // Lists direct children only: second, plain, framed and third belong to deeper levels and must
    // not appear.
    for (auto const& child : built->getChildren()) {
        ids.push_back(child->getId());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"first", "row", "fourth"}));
    auto const inner = std::dynamic_pointer_cast<HorizontalLayout>(built->getChildren()[1]);
    ASSERT_TRUE(inner);
    ids.clear();
    for (auto const& child : inner->getChildren()) {
        ids.push_back(child->getId());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"second", "plain", "framed"}));
    ids.clear();
    // The pointers are still valid here because built holds the whole tree.
    for (auto const* button : rig.buttons) {
        ids.push_back(button->getId());
    }
    // Images answer taps too, each before the components it holds.
    EXPECT_EQ(ids, (std::vector<std::string>{"first", "second", "plain", "framed", "third", "fourth"}));
}

// Formats start where the text box counts its positions: characters, line
// breaks left out.
TEST(GuiBuilderTest, TextBoxFormatsStartAtTheCharacterWhereTheirTextBegins) {
    BuildRig rig;
    struct Case {
        char const* name;
        std::vector<std::string> texts;
        std::vector<std::wstring> lines;
        // Each line's runs as text and the index of the record whose format
        // they are drawn in.
        std::vector<std::vector<std::pair<std::wstring, int>>> runs;
    };
    // Texts are joined without a break, so "ab" and "cde" make one line and the second format
    // starts at 2. In the accent case the first text is four UTF-8 bytes but three characters, and
    // two without the line break, so the second format again starts at 2: x keeps format 0 and yz
    // takes format 1. Counting bytes would start it at 4, past the last character. CRLF counts as
    // nothing at all, so "a\r\nb" is also two.
    Case const cases[] = {
        {"ascii", {"ab", "cde"}, {L"abcde"}, {{{L"ab", 0}, {L"cde", 1}}}},
        {"two lines with an accent", {"\xC3\xA9\nx", "yz"}, {L"\u00E9", L"xyz"}, {{{L"\u00E9", 0}}, {{L"x", 0}, {L"yz", 1}}}},
        {"CRLF", {"a\r\nb", "cd"}, {L"a", L"bcd"}, {{{L"a", 0}}, {{L"b", 0}, {L"cd", 1}}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        builder::TextBoxData record;
        for (std::size_t k = 0; k < c.texts.size(); ++k) {
            builder::TextData text;
            text.text = c.texts[k];
            // The size serves as a tag: record k gets 30 + k, and the check at the end reads from
            // a run's size which record it came from.
            text.format.size = 30u + static_cast<unsigned int>(k);
            record.texts.push_back(text);
        }
        auto const box = std::dynamic_pointer_cast<TextBox>(rig.build(record));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->getTokens(), c.lines);
        auto const lines = box->splitRuns();
        // Fatal, as is the check on the run count below, because the loops index the expected
        // lists with the actual counts.
        ASSERT_EQ(lines.size(), c.runs.size());
        for (std::size_t l = 0; l < lines.size(); ++l) {
            ASSERT_EQ(lines[l].size(), c.runs[l].size()) << "line " << l;
            for (std::size_t r = 0; r < lines[l].size(); ++r) {
                EXPECT_EQ(lines[l][r].text, c.runs[l][r].first);
                EXPECT_EQ(lines[l][r].format.size, 30u + static_cast<unsigned int>(c.runs[l][r].second));
            }
        }
    }
}

// A parse error fails the calling test but does not stop it; the test then goes on with whatever
// value the reader left.
Json::Value parsed(char const* text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    // JsonCpp's newCharReader returns an object the caller must delete, hence the unique_ptr.
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    std::string errors;
    std::string const source(text);
    EXPECT_TRUE(reader->parse(source.data(), source.data() + source.size(), &value, &errors)) << errors;
    return value;
}

TEST(GuiBuilderTest, JsonReadersReadTheirKeysAndKeepDefaultsForOthers) {
    builder::PaddingData padding;
    // The bottom margin is deliberately a string: "4" is not converted, and the field keeps its
    // default.
    padding.fromJson(parsed(R"({"marginLeft": 1, "marginRight": 2, "marginTop": 3, "marginBottom": "4"})"));
    EXPECT_EQ(padding.marginLeft, 1);
    EXPECT_EQ(padding.marginRight, 2);
    EXPECT_EQ(padding.marginTop, 3);
    EXPECT_EQ(padding.marginBottom, 0) << "a string is not an integer";

    builder::StaticArea area;
    area.fromJson(parsed(R"({"staticLeft": 4, "staticRight": 5, "staticTop": 6, "staticBottom": 7})"));
    EXPECT_EQ(area.staticLeft, 4);
    EXPECT_EQ(area.staticRight, 5);
    EXPECT_EQ(area.staticTop, 6);
    EXPECT_EQ(area.staticBottom, 7);
    // Reading again does not reset the record: staticLeft is still the 4 from the read before.
    // JsonCpp allows lookup by name only on objects and null values, so an array has to be turned
    // away before its keys are asked for.
    area.fromJson(parsed("[1, 2]"));
    EXPECT_EQ(area.staticLeft, 4);

    builder::TextData text;
    // Colour digits are taken in the order written, red first and alpha last: "#FF000080" is
    // 0xFF000080, a red with alpha 0x80.
    text.fromJson(parsed(
        R"({"text": "hi", "font": "sans", "size": 20, "color": "#FF000080", "stroke": 2, "strokeColor": "#00FF00FF"})"));
    EXPECT_EQ(text.text, "hi");
    EXPECT_EQ(text.format.fontName, "sans");
    EXPECT_EQ(text.format.size, 20u);
    EXPECT_EQ(text.format.color, image::Color(0xFF000080u));
    EXPECT_EQ(text.format.stroke, 2u);
    EXPECT_EQ(text.format.strokeColor, image::Color(0x00FF00FFu));
    // Keys of the right name but an unusable value are skipped like absent ones: -3 does not fit
    // an unsigned size and 5 is not a string, so the values of the first read stay.
    text.fromJson(parsed(R"({"size": -3, "text": 5})"));
    EXPECT_EQ(text.format.size, 20u);
    EXPECT_EQ(text.text, "hi");

    // Failure is reported as the shared null record, not as a null pointer, so callers must
    // compare with GetNullData. A type with nothing else, a type given as a number and a button
    // with no keys all end there.
    auto const& null = GuiComponentData::GetNullData();
    EXPECT_EQ(builder::MakeGuiComponentDatasFromJson(parsed(R"({"type": "image"})")), null);
    EXPECT_EQ(builder::MakeGuiComponentDatasFromJson(parsed(R"({"type": 3})")), null);
    EXPECT_EQ(builder::MakeGuiComponentData("button", parsed("{}")), null);
}

}  // namespace
}  // namespace varmo::test::gui
