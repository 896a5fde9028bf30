// The GUI component converter on host component trees alone: which record
// each component becomes, the fields it takes and their order, sizes with
// and without image data, split lines between layout children, and the
// components the engine has no record for. Images take the module's real
// host-image road (PNG out and back); a module without an engine stands in
// for a view, so a missing image gives no image data.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/SolidHostImage.h"
#include "support/LogCapture.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/managers/GuiComponentConverter.h"
#include "varmo/image/ImageData.h"

namespace varmo::test {
namespace {

namespace builder = app::api::gui::builder;
using bridge::GuiComponentConverter;
using sdk::GuiAlignment;
using sdk::GuiSize;
using LayoutInfo = app::api::gui::LayoutInfo;

// Added to a small number it leaves the low 32 bits as they are, so kHigh + 3 cut to 32 bits is 3
// and kHigh alone is 0. The tests use it to tell a value that is cut from one that is clamped or
// refused.
constexpr std::uint64_t kHigh = std::uint64_t{1} << 32;

// The colour has red in its highest byte and alpha in its lowest, so the default is opaque. Most
// tests look only at the size and pass no colour.
platform::ImagePtr solid(int width, int height, std::uint32_t rgba = 0x3366CCFFu) {
    return solidHostImage(width, height, rgba);
}

// Only size, stroke and font vary. The red fill and half-transparent blue stroke are fixed, and
// the last three arguments differ from the record's defaults of 0, 1 and 1, so a converter that
// began to read them would fail the first text test.
std::shared_ptr<sdk::TextStyle> style(std::uint64_t size, std::uint64_t stroke, std::string font) {
    return sdk::TextStyle::create(size, {1.0, 0.0, 0.0, 1.0}, stroke, {0.0, 0.0, 1.0, 0.5}, std::move(font),
                                  3, 1.5f, 0.8f);
}

// A component of a type the public classes never take.
class OddComponent : public sdk::GuiComponentBase {
public:
    // The cast stores any number as the type, while the object stays a plain component without
    // text or layout properties. That makes a type that contradicts the object's real class
    // possible.
    OddComponent(std::string id, std::int64_t type)
        : GuiComponentBase(std::move(id), static_cast<sdk::GuiComponentType>(type)) {}
};

// Gives null both for a null record and for one of another type, so one check covers both. A
// derived record passes too: a horizontal layout also casts to VerticalLayoutData and a nine-patch
// to BitmapData, which is why tests that must tell them apart cast a second time.
template <class Record>
std::shared_ptr<Record> as(GuiComponentConverter::DataPtr const& record) {
    return std::dynamic_pointer_cast<Record>(record);
}

class GuiComponentConverterTest : public ::testing::Test {
protected:
    // The converter gets a raw pointer, so the caller's shared pointer has to live through the
    // call; a temporary passed as the argument does. A null component arrives as a null pointer.
    GuiComponentConverter::DataPtr convert(sdk::GuiComponentPtr const& component) const {
        return GuiComponentConverter::convertGuiComponent(component.get(), "map", module.get());
    }

    // Built with a null engine, and anew for each test because every test gets its own fixture
    // object.
    std::shared_ptr<bridge::MapAppModule> module = std::make_shared<bridge::MapAppModule>(nullptr);
};

// --- Texts -------------------------------------------------------------------

TEST_F(GuiComponentConverterTest, OnePartMakesAnEmojiLabelAndMorePartsATextBoxInPartOrder) {
    auto const one = sdk::GuiText::create("one");
    one->addText("first", style(20, 2, "DejaVu Sans"));
    // With exactly one part the result is a label that carries the part's text and format itself,
    // not a box with one entry.
    auto const label = as<builder::TextLabelData>(convert(one));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "first");
    EXPECT_EQ(label->format.fontName, "DejaVu Sans");
    EXPECT_EQ(label->format.size, 20u);
    EXPECT_EQ(label->format.stroke, 2u);
    EXPECT_EQ(label->format.color, image::Color(0xFF0000FFu));
    // Each channel is multiplied by 255 and truncated: the stroke alpha 0.5 gives 127.5 and so
    // 0x7F, not 0x80.
    EXPECT_EQ(label->format.strokeColor, image::Color(0x0000FF7Fu));
    EXPECT_TRUE(label->format.useEmoji);
    // What the converter does not read keeps the record's defaults.
    EXPECT_EQ(label->format.characterSpace, 0u);
    EXPECT_EQ(label->format.lineSpace, 1.0f);
    EXPECT_EQ(label->format.aspectRatio, 1.0f);

    auto const two = sdk::GuiText::create("two");
    two->addText("a", style(12, 0, "A"));
    // The second part differs from the first in text, font, size and stroke, so swapped parts or a
    // format shared between them would show.
    two->addText("b", style(30, 4, "B"));
    auto const box = as<builder::TextBoxData>(convert(two));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->texts.size(), 2u);
    EXPECT_EQ(box->texts[0].text, "a");
    EXPECT_EQ(box->texts[0].format.fontName, "A");
    EXPECT_EQ(box->texts[0].format.size, 12u);
    EXPECT_EQ(box->texts[1].text, "b");
    EXPECT_EQ(box->texts[1].format.fontName, "B");
    EXPECT_EQ(box->texts[1].format.size, 30u);
    EXPECT_EQ(box->texts[1].format.stroke, 4u);
    // Emoji drawing is switched on for the single label only; the parts of a text box leave it
    // off.
    EXPECT_FALSE(box->texts[0].format.useEmoji);
    EXPECT_FALSE(box->texts[1].format.useEmoji);
}

TEST_F(GuiComponentConverterTest, ATextWithoutPartsIsAnEmptyLabel) {
    // No parts takes the same road as one part: a label, not a null record or an empty box. Its
    // format is the record's default, size 14 in opaque white.
    auto const label = as<builder::TextLabelData>(convert(sdk::GuiText::create("empty")));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->id, "empty");
    EXPECT_EQ(label->text, "");
    EXPECT_EQ(label->format.size, 14u);
    EXPECT_EQ(label->format.color, image::Color(0xFFFFFFFFu));
}

// --- Base fields ----------------------------------------------------------------

TEST_F(GuiComponentConverterTest, IdPaddingOriginAndAlignmentReachEveryRecordOfTheTree) {
    auto const image = sdk::GuiImage::create("inner");
    image->setImage(solid(4, 4));
    // The order is left, right, top, bottom, as the four margin checks below show. Four different
    // numbers make any swap visible.
    image->setPadding({1, 2, 3, 4});
    image->setAlign({sdk::VerticalAlign::Bottom, sdk::HorizontalAlign::Center});
    // Origin differs from the alignment on both axes, so a converter that copied one into the
    // other would fail.
    image->setOrigin({sdk::VerticalAlign::Top, sdk::HorizontalAlign::Right});
    auto const layout = sdk::GuiLayout::create("outer");
    // Raw values beyond 32 bits keep their low bits.
    layout->setAlign(
        {static_cast<sdk::VerticalAlign>(kHigh + 1), static_cast<sdk::HorizontalAlign>(kHigh + 2)});
    layout->addChild(image);

    auto const outer = convert(layout);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->id, "outer");
    // kHigh + 1 and kHigh + 2 are cut to 1 and 2, which are Center and Right on their axes.
    EXPECT_EQ(outer->alignment.vertical, LayoutInfo::Vertical::Center);
    EXPECT_EQ(outer->alignment.horizontal, LayoutInfo::Horizontal::Right);
    // The reference points into the record, not into the temporary pointer that the cast returns;
    // outer keeps the record alive for the rest of the test.
    auto const& children = as<builder::VerticalLayoutData>(outer)->children;
    ASSERT_EQ(children.size(), 1u);
    auto const& inner = *children[0];
    EXPECT_EQ(inner.id, "inner");
    EXPECT_EQ(inner.padding.marginLeft, 1);
    EXPECT_EQ(inner.padding.marginRight, 2);
    EXPECT_EQ(inner.padding.marginTop, 3);
    EXPECT_EQ(inner.padding.marginBottom, 4);
    EXPECT_EQ(inner.alignment.vertical, LayoutInfo::Vertical::Bottom);
    EXPECT_EQ(inner.alignment.horizontal, LayoutInfo::Horizontal::Center);
    EXPECT_EQ(inner.origin.vertical, LayoutInfo::Vertical::Top);
    EXPECT_EQ(inner.origin.horizontal, LayoutInfo::Horizontal::Right);
    EXPECT_FALSE(inner.layoutExpanding);
}

// --- Images and buttons ---------------------------------------------------------

TEST_F(GuiComponentConverterTest, ImageSizesStretchInsetsAndImageData) {
    // The size is what the component is given, width and height are what the record must hold. The
    // image, where there is one, is 30 x 20, so a size taken from it can't be mistaken for a given
    // one.
    struct Case {
        char const* name;
        bool stretch;
        bool withImage;
        GuiSize size;
        std::int32_t width;
        std::int32_t height;
    };
    // One zero side makes a stretchable image drop both given sides: {0, 40} becomes 30 x 20, not
    // 30 x 40, and 0 x 0 when there is no image data. The zero test comes after the cut to 32
    // bits, so {kHigh, 40} counts as {0, 40}. A plain image keeps its zero.
    for (Case const c : {
             Case{"plain keeps a zero side", false, true, {0, 40}, 0, 40},
             Case{"stretchable with a zero side takes the image's size", true, true, {0, 40}, 30, 20},
             Case{"stretchable with both sides keeps them", true, true, {50, 40}, 50, 40},
             Case{"stretchable with a side cut to zero takes the image's size",
                  true,
                  true,
                  {kHigh, 40},
                  30,
                  20},
             Case{"stretchable without image data keeps 0 x 0", true, false, {0, 40}, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        auto const image = sdk::GuiImage::create("image");
        if (c.withImage) {
            image->setImage(solid(30, 20, 0x10E040FFu));
        }
        image->setImageSize(c.size);
        // Insets alone decide the record type: with them the image becomes a nine-patch, without
        // them a plain bitmap. Four different values let the checks at the end catch a mixed-up
        // side.
        if (c.stretch) {
            image->setImageStretch({1, 2, 3, 4});
        }
        auto const record = as<builder::BitmapData>(convert(image));
        ASSERT_NE(record, nullptr);
        auto const patch = as<builder::NinePatchBitmapData>(record);
        EXPECT_EQ(patch != nullptr, c.stretch);
        EXPECT_EQ(record->fixedWidth, c.width);
        EXPECT_EQ(record->fixedHeight, c.height);
        EXPECT_FALSE(record->flipY);
        if (c.withImage) {
            ASSERT_NE(record->image, nullptr);
            EXPECT_EQ(record->image->getWidth(), 30u);
            EXPECT_EQ(record->image->getHeight(), 20u);
            // Opaque images too: a GUI packs only RGBA bitmaps.
            EXPECT_EQ(record->image->getPixelFormat(), image::PixelFormat::RGBA8888);
            // The bytes lie in the order red, green, blue, alpha, so 0x10E040FF is read back as
            // 10, E0, 40, FF after the trip through PNG.
            auto const* const first = record->image->getBuffer();
            EXPECT_EQ(first[0], 0x10);
            EXPECT_EQ(first[1], 0xE0);
            EXPECT_EQ(first[2], 0x40);
            EXPECT_EQ(first[3], 0xFF);
        } else {
            EXPECT_EQ(record->image, nullptr);
        }
        if (patch) {
            // Insets given as top 1, left 2, bottom 3, right 4.
            EXPECT_EQ(patch->staticArea.staticLeft, 2);
            EXPECT_EQ(patch->staticArea.staticRight, 4);
            EXPECT_EQ(patch->staticArea.staticTop, 1);
            EXPECT_EQ(patch->staticArea.staticBottom, 3);
        }
    }
}

TEST_F(GuiComponentConverterTest, AButtonTakesItsPressedImageOnlyWhenItHasOne) {
    auto const plain = sdk::GuiButton::create("plain");
    plain->setImage(solid(24, 16));
    // Never read without a pressed image.
    plain->setPressedImageSize({7, 9});
    auto const record = as<builder::ButtonData>(convert(plain));
    ASSERT_NE(record, nullptr);
    // No size was set on the button, so the record takes the image's 24 x 16.
    EXPECT_EQ(record->fixedWidth, 24);
    EXPECT_EQ(record->fixedHeight, 16);
    // The pressed part stays at its defaults as a whole; the 7 x 9 set above must not leak into it
    // without an image to go with it.
    EXPECT_EQ(record->pressed.image, nullptr);
    EXPECT_EQ(record->pressed.fixedWidth, 0);
    EXPECT_EQ(record->pressed.fixedHeight, 0);
    EXPECT_EQ(record->on.image, nullptr);
    // No insets: all four zero, so the engine builds a plain-image button.
    EXPECT_EQ(record->staticArea.staticLeft, 0);
    EXPECT_EQ(record->staticArea.staticRight, 0);
    EXPECT_EQ(record->staticArea.staticTop, 0);
    EXPECT_EQ(record->staticArea.staticBottom, 0);

    auto const pressed = sdk::GuiButton::create("pressed");
    pressed->setImage(solid(24, 16));
    pressed->setPressedImage(solid(12, 8));
    // As given, a zero side too.
    pressed->setPressedImageSize({0, 9});
    auto const withPressed = as<builder::ButtonData>(convert(pressed));
    ASSERT_NE(withPressed, nullptr);
    ASSERT_NE(withPressed->pressed.image, nullptr);
    EXPECT_EQ(withPressed->pressed.image->getWidth(), 12u);
    // The pressed size isn't replaced by the pressed image's 12 x 8 when a side is zero, unlike
    // the size of the button's main image.
    EXPECT_EQ(withPressed->pressed.fixedWidth, 0);
    EXPECT_EQ(withPressed->pressed.fixedHeight, 9);
    EXPECT_EQ(withPressed->on.image, nullptr);

    // Without image data and with a zero side there is no size to take.
    auto const bare = sdk::GuiButton::create("bare");
    // Both sides fall to 0, the given 30 as well, just as for a stretchable image without data.
    bare->setImageSize({0, 30});
    auto const empty = as<builder::ButtonData>(convert(bare));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->image, nullptr);
    EXPECT_EQ(empty->fixedWidth, 0);
    EXPECT_EQ(empty->fixedHeight, 0);
}

TEST_F(GuiComponentConverterTest, AnAnimatedImageKeepsItsSizeImageOrderTimingAndChild) {
    auto const animated = sdk::GuiAnimatedImage::create("spinner");
    // Three different widths identify the images, so the record's list can be checked for order
    // and not only for length.
    animated->addImages({solid(3, 3), solid(5, 5), solid(7, 7)});
    animated->setImageSize({40, 30});
    animated->setDuration(100);
    animated->setPlayCount(2);
    auto const badge = sdk::GuiText::create("badge");
    // A part may come without a style; the text still converts to a label.
    badge->addText("!", nullptr);
    animated->setChild(badge);

    auto const record = as<builder::AnimationBitmapData>(convert(animated));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->fixedWidth, 40);
    EXPECT_EQ(record->fixedHeight, 30);
    ASSERT_EQ(record->images.size(), 3u);
    EXPECT_EQ(record->images[0]->getWidth(), 3u);
    EXPECT_EQ(record->images[1]->getWidth(), 5u);
    EXPECT_EQ(record->images[2]->getWidth(), 7u);
    EXPECT_EQ(record->frameInterval, 100u);
    EXPECT_EQ(record->repeatCount, 2u);
    // The child goes through the same conversion as a component of its own, so a text with one
    // part is a label here too.
    ASSERT_NE(as<builder::TextLabelData>(record->child), nullptr);
    EXPECT_EQ(record->child->id, "badge");
}

// --- Layouts ----------------------------------------------------------------------

TEST_F(GuiComponentConverterTest, SplitLinesGoBetweenChildrenButNeverAfterTheObjectTheListEndsWith) {
    auto const a = sdk::GuiText::create("A");
    auto const b = sdk::GuiText::create("B");
    auto const c = sdk::GuiText::create("C");
    struct Case {
        char const* name;
        sdk::LayoutArrangement arrangement;
        bool lines;
        // Assigned straight to the layout's list, so a case can hold the same object twice. The
        // expected list names each record by its id and writes a split line as "|".
        std::vector<sdk::GuiComponentPtr> children;
        std::vector<std::string> expected;
    };
    std::vector<Case> const cases{
        {"column with lines", sdk::LayoutArrangement::Vertical, true, {a, b, c}, {"A", "|", "B", "|", "C"}},
        {"row with lines", sdk::LayoutArrangement::Horizontal, true, {a, b, c}, {"A", "|", "B", "|", "C"}},
        {"no lines", sdk::LayoutArrangement::Vertical, false, {a, b, c}, {"A", "B", "C"}},
        {"ends with one object twice",
         sdk::LayoutArrangement::Vertical,
         true,
         {a, b, b},
         {"A", "|", "B", "B"}},
        {"no children", sdk::LayoutArrangement::Vertical, true, {}, {}},
        // Components without a record are left out with the line after them.
        {"bare group inside",
         sdk::LayoutArrangement::Vertical,
         true,
         {a, sdk::GuiComponentGroup::create(), b},
         {"A", "|", "B"}},
        {"bare component last",
         sdk::LayoutArrangement::Horizontal,
         true,
         {a, b, sdk::GuiComponentBase::create()},
         {"A", "|", "B"}},
        {"odd type first",
         sdk::LayoutArrangement::Vertical,
         true,
         {std::make_shared<OddComponent>("odd", 8), a},
         {"A"}},
    };
    // A line follows a child unless that child is the same object as the last one. In {a, b, b}
    // the first B already matches the end, which gives A | B B. A last child without a record
    // doesn't count as the end: {a, b, bare} gives A | B with no line after B.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const layout = sdk::GuiLayout::create("layout", c.arrangement);
        layout->setShowSplitLine(c.lines);
        layout->setSplitLineColor({0.0, 1.0, 0.0, 1.0});
        // Cut to its low 32 bits, so the lines must come out 3 wide.
        layout->setSplitLineWidth(kHigh + 3);
        layout->setBgColor({1.0, 0.5, 0.0, 1.0});
        // The list as given, the same object twice included.
        layout->children() = c.children;

        auto const record = as<builder::VerticalLayoutData>(convert(layout));
        ASSERT_NE(record, nullptr);
        bool const horizontal = c.arrangement == sdk::LayoutArrangement::Horizontal;
        // A horizontal record is also a vertical one, so the first cast succeeds for both
        // arrangements and this second one tells them apart.
        EXPECT_EQ(as<builder::HorizontalLayoutData>(record) != nullptr, horizontal);
        // 127.5 truncated.
        EXPECT_EQ(record->backgroundColor, image::Color(0xFF7F00FFu));
        std::vector<std::string> found;
        for (auto const& child : record->children) {
            // Dividing lines sit in the same list as the converted children and are recognised by
            // type, since their id is empty. The line's direction follows the layout's: a row
            // holds horizontal line records, a column plain vertical ones.
            auto const line = as<builder::VerticalDividingLineData>(child);
            if (!line) {
                found.push_back(child->id);
                continue;
            }
            found.push_back("|");
            EXPECT_EQ(as<builder::HorizontalDividingLineData>(line) != nullptr, horizontal);
            EXPECT_EQ(line->lineColor, image::Color(0x00FF00FFu));
            EXPECT_EQ(line->width, 3);
            EXPECT_EQ(line->id, "");
            EXPECT_EQ(line->padding.marginLeft, 0);
        }
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(GuiComponentConverterTest, ComponentsWithoutAnEngineRecordConvertToNothingWithAWarning) {
    LogCapture log;
    // Values below and above the known types, and one that would turn into 0 if it were cut to 32
    // bits.
    for (std::int64_t type : {std::int64_t{-1}, std::int64_t{8}, static_cast<std::int64_t>(kHigh)}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(convert(std::make_shared<OddComponent>("odd", type)), nullptr);
    }
    // Row types on objects that have no layout properties.
    EXPECT_EQ(convert(sdk::GuiComponentBase::create()), nullptr);
    EXPECT_EQ(convert(sdk::GuiComponentGroup::create()), nullptr);
    // A text type on something that is no text.
    EXPECT_EQ(convert(std::make_shared<OddComponent>("not a text", 5)), nullptr);
    // Three from the loop over types, then the bare component, the bare group and the text type on
    // an object that is no text. The null component comes after the count, so this number says
    // nothing about it.
    EXPECT_EQ(log.count("has no engine record"), 6u);
    EXPECT_EQ(convert(nullptr), nullptr);
}

TEST_F(GuiComponentConverterTest, ALoopMadeThroughAGroupsOwnListEndsWithAWarning) {
    auto const layout = sdk::GuiLayout::create("loop");
    layout->addChild(sdk::GuiText::create("leaf"));
    // The list bypasses the loop check of addChild.
    layout->children().push_back(layout);
    // Capturing starts once the tree is built, so only messages from the conversion are counted.
    LogCapture log;
    auto const record = as<builder::VerticalLayoutData>(convert(layout));
    ASSERT_NE(record, nullptr);
    // The leaf and the loop of the deepest level.
    EXPECT_EQ(log.count("nests deeper than"), 2u);
    // Each level holds the leaf and the next level; the deepest nothing.
    int depth = 1;
    for (auto level = record; !level->children.empty(); ++depth) {
        ASSERT_EQ(level->children.size(), 2u);
        EXPECT_EQ(level->children[0]->id, "leaf");
        // The outer record still owns every level below it, so moving this pointer on frees
        // nothing.
        level = as<builder::VerticalLayoutData>(level->children[1]);
        ASSERT_NE(level, nullptr);
    }
    // The limit counts layouts: the one at level kMaxDepth still gets a record, but its children
    // would be one level deeper and are left out.
    EXPECT_EQ(depth, GuiComponentConverter::kMaxDepth);
    // The layout holds a shared pointer to itself through its own list. Without emptying the list
    // its count would never reach zero and it would leak.
    layout->children().clear();
}

}  // namespace
}  // namespace varmo::test
