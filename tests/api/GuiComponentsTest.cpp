// The screen GUI components: their types, layout defaults, child tables and
// lists, root-GUI hand-down and text parts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/SdkTestDoubles.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/shape/ShapeAnimator.h"
#include "varmo/api/view/PublicLogger.h"

namespace varmo::sdk {
namespace {

// The cast lets a case table give a component type as a raw number, so the expectations below pin
// the numeric values themselves and would notice a reordered enumeration.
GuiComponentType typeOf(std::int64_t raw) {
    return static_cast<GuiComponentType>(raw);
}

// Each row builds a fresh component inside its make function and compares the type it ends with.
// The type follows the setters rather than the class alone: insets move an image from 0 to 1, a
// second part moves a text from 5 to 6, and a known arrangement moves a layout from 3 to 2.
TEST(SdkGuiComponentTest, EachKindStartsAtItsTypeAndTheRulesMoveItOneWay) {
    struct Case {
        char const* name;
        std::function<GuiComponentPtr()> make;
        std::int64_t type;
    } const cases[] = {
        {"bare component", [] { return GuiComponentBase::create(); }, 3},
        {"bare group", [] { return GuiComponentGroup::create(); }, 3},
        {"image", [] { return GuiImage::create("i"); }, 0},
        {"image with insets (0,0,0,1)",
         [] {
             // One non-zero inset out of four is enough to turn the plain image (0) into a
             // stretchable one (1).
             auto image = GuiImage::create("i");
             image->setImageStretch({0, 0, 0, 1});
             return image;
         },
         1},
        {"image whose insets went back to zeros",
         [] {
             auto image = GuiImage::create("i");
             image->setImageStretch({0, 0, 0, 1});
             // Resetting the insets to zeros does not undo the earlier move, so the type stays 1.
             // This is the one-way part: the type records that insets were once set, not what they
             // are now.
             image->setImageStretch({});
             return image;
         },
         1},
        {"button with insets",
         [] {
             auto button = GuiButton::create("b");
             // The move from 0 to 1 belongs to plain images; a button given insets keeps its own
             // type 4.
             button->setImageStretch({3, 3, 3, 3});
             return button;
         },
         4},
        {"text with one part",
         [] {
             auto text = GuiText::create("t");
             // A part may be added without a style; the null pointer is accepted here and the part
             // still counts.
             text->addText("one", nullptr);
             return text;
         },
         5},
        {"text with two parts",
         [] {
             auto text = GuiText::create("t");
             text->addText("one", nullptr);
             // The second part is what changes the type: after the first call the text is still of
             // type 5, after this one it is 6.
             text->addText("two", nullptr);
             return text;
         },
         6},
        {"layout", [] { return GuiLayout::create("l"); }, 2},
        {"layout with arrangement 5", [] { return GuiLayout::create("a", LayoutArrangement{5}); }, 3},
        {"layout of arrangement 5 set to 0",
         [] {
             auto layout = GuiLayout::create("a", LayoutArrangement{5});
             // A layout made with the unknown arrangement 5 starts at type 3. Giving it a known
             // arrangement later brings it to 2, the type that an ordinary layout has from the
             // start.
             layout->setArrangement(LayoutArrangement::Vertical);
             return layout;
         },
         2},
        {"animated image", [] { return GuiAnimatedImage::create("a"); }, 7},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.make()->type(), typeOf(c.type)) << c.name;
    }

    // Type and arrangement answer differently for an unknown value: the same layout that reports
    // type 3 above reads its arrangement back as Horizontal, not as 5.
    auto const row = GuiLayout::create("a", LayoutArrangement{5});
    EXPECT_EQ(row->arrangement(), LayoutArrangement::Horizontal);
    auto const text = GuiText::create("t");
    EXPECT_EQ(text->type(), GuiComponentType::Text) << "a text without parts";
}

// These are the values a host gets when it sets nothing, so changing a default changes how
// existing layouts look. The colours are compared component by component, with alpha last.
TEST(SdkGuiComponentTest, ALayoutStartsWithoutSplitLineRedTwoWideOverTransparentWhite) {
    auto const layout = GuiLayout::create("l");
    EXPECT_FALSE(layout->showSplitLine());
    EXPECT_EQ(layout->splitLineColor(), (platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(layout->splitLineWidth(), 2);
    // The background is white with alpha 0, so it covers nothing until the host sets a colour with
    // a higher alpha.
    EXPECT_EQ(layout->bgColor(), (platform::Color{1, 1, 1, 0}));
    EXPECT_EQ(layout->padding(), GuiPadding{});
    EXPECT_EQ(layout->origin(), GuiAlignment{});
    EXPECT_EQ(layout->align(), GuiAlignment{});
    EXPECT_FALSE(layout->hasChildren());
}

// A layout keeps two records of its children: an ordered list and a table by ID. The list takes
// both components, while the table has one slot for "x", which the later add takes over. Lookup
// and removal go by the table.
TEST(SdkGuiComponentTest, TwoChildrenOfOneIdAreBothListedButOnlyTheLastIsFound) {
    auto const layout = GuiLayout::create("l");
    auto const first = GuiImage::create("x");
    auto const second = GuiText::create("x");
    layout->addChild(first);
    layout->addChild(second);
    EXPECT_EQ(layout->children(), (std::vector<GuiComponentPtr>{first, second}));
    EXPECT_EQ(layout->getChild("x"), second);

    // Removal takes the component the table names, here the second, out of both records. The first
    // is not put back into the freed slot, so it is listed but can no longer be found.
    layout->removeChild("x");
    EXPECT_EQ(layout->children(), (std::vector<GuiComponentPtr>{first}));
    EXPECT_EQ(layout->getChild("x"), nullptr) << "the first stays listed, out of the table";
    EXPECT_TRUE(layout->hasChildren());

    // With "x" gone from the table this call finds nothing to remove, even though a component of
    // that ID is still listed.
    layout->removeChild("x");
    EXPECT_EQ(layout->children(), (std::vector<GuiComponentPtr>{first})) << "an unknown ID changes nothing";
}

// Adding the same object again appends another list entry, but there is still one ID to remove it
// by. Removal therefore has to drop each entry of that object; taking out just the first would
// leave a listed child that has already lost its GUI.
TEST(SdkGuiComponentTest, OneComponentAddedTwiceIsListedTwiceAndRemovedAtOnce) {
    auto const gui = SpriteGui::create("panel");
    auto const layout = GuiLayout::create("l");
    // The layout joins the GUI before it gets its child, so the image learns its root directly
    // from the add.
    gui->addChild(layout);
    auto const image = GuiImage::create("i");
    layout->addChild(image);
    layout->addChild(image);
    EXPECT_EQ(layout->children(), (std::vector<GuiComponentPtr>{image, image}));
    EXPECT_EQ(image->rootGui(), gui);

    layout->removeChild("i");
    EXPECT_TRUE(layout->children().empty());
    EXPECT_FALSE(layout->hasChildren());
    EXPECT_EQ(image->rootGui(), nullptr) << "a removed child leaves the GUI";
}

TEST(SdkGuiComponentTest, LookupsNeverAnswerTheComponentAsked) {
    // A layout asked for its own ID answers a descendant of that ID only.
    auto const layout = GuiLayout::create("same");
    // The search begins with the children, so an empty layout finds nothing even under its own ID.
    EXPECT_EQ(layout->getChild("same"), nullptr);
    auto const inner = GuiLayout::create("inner");
    auto const deep = GuiText::create("same");
    inner->addChild(deep);
    layout->addChild(inner);
    // The lookup passes through "inner" and finds the text one level further down, although the
    // layout asked has the same ID.
    EXPECT_EQ(layout->getChild("same"), deep);
    EXPECT_EQ(layout->getChild("inner"), inner);

    // An image answers its child's descendants first, then the child; never
    // itself.
    auto const image = GuiImage::create("img");
    EXPECT_EQ(image->getChild("img"), nullptr);
    auto const child = GuiLayout::create("c");
    auto const grandchild = GuiText::create("c");
    child->addChild(grandchild);
    image->setChild(child);
    // Both the child and its descendant are named "c", and the descendant wins. Reversing the two
    // steps of the search would return the layout here instead.
    EXPECT_EQ(image->getChild("c"), grandchild);
    EXPECT_EQ(image->getChild("img"), nullptr);
    // A text has parts but no child component, so there is nothing for its lookup to find.
    EXPECT_EQ(GuiText::create("t")->getChild("t"), nullptr);

    auto const animated = GuiAnimatedImage::create("a");
    auto const over = GuiImage::create("over");
    animated->setChild(over);
    // An animated image takes a child in the same way as an image and follows the same rule: the
    // child is found, the component itself is not.
    EXPECT_EQ(animated->getChild("over"), over);
    EXPECT_EQ(animated->getChild("a"), nullptr);
}

// The tree is assembled from the leaf upwards while nothing in it belongs to a GUI. When its top
// joins the main layout, the root has to travel through both kinds of parent, the layout's child
// list and the image's single child, to reach the button.
TEST(SdkGuiComponentTest, ATreeBuiltBottomUpLearnsItsGuiWhenItJoinsTheMainLayout) {
    auto const gui = SpriteGui::create("panel");
    auto const layout = GuiLayout::create("l");
    auto const image = GuiImage::create("i");
    auto const grandchild = GuiButton::create("b");
    image->setChild(grandchild);
    layout->addChild(image);
    EXPECT_EQ(grandchild->rootGui(), nullptr);

    // Adding to the main layout directly has the same effect on the root as adding through the GUI
    // itself.
    gui->main()->addChild(layout);
    EXPECT_EQ(layout->rootGui(), gui);
    EXPECT_EQ(image->rootGui(), gui);
    EXPECT_EQ(grandchild->rootGui(), gui);

    // A child set later on an attached image learns the root too; the one
    // it replaces keeps what it had.
    auto const later = GuiText::create("t");
    image->setChild(later);
    EXPECT_EQ(later->rootGui(), gui);
    EXPECT_EQ(grandchild->rootGui(), gui);
}

// The accessor returns the live list by reference, so a caller can change it from outside. Such a
// change skips the work that addChild does: the component is listed, but it has no table entry and
// learns no root GUI, even though the layout is attached.
TEST(SdkGuiComponentTest, ChildrenIsTheGroupsOwnListAndBypassesTheTable) {
    auto const gui = SpriteGui::create("panel");
    auto const layout = GuiLayout::create("l");
    gui->addChild(layout);
    auto const pushed = GuiImage::create("pushed");
    layout->children().push_back(pushed);
    EXPECT_EQ(layout->children(), (std::vector<GuiComponentPtr>{pushed}));
    EXPECT_EQ(layout->getChild("pushed"), nullptr);
    EXPECT_EQ(pushed->rootGui(), nullptr);
}

TEST(SdkGuiComponentTest, ASubtreeThatHoldsItsNewParentIsRefused) {
    // Such a loop would make lookups and the root hand-down recurse without
    // end and keep the tree alive for good.
    auto const outer = GuiLayout::create("outer");
    auto const inner = GuiLayout::create("inner");
    outer->addChild(inner);
    // Two loops are tried: a parent added below its own child, and a layout added to itself. Both
    // adds leave the lists as they were, so inner stays empty and outer holds just inner.
    inner->addChild(outer);
    outer->addChild(outer);
    EXPECT_EQ(inner->children(), std::vector<GuiComponentPtr>{});
    EXPECT_EQ(outer->children(), (std::vector<GuiComponentPtr>{inner}));

    auto const image = GuiImage::create("i");
    auto const holder = GuiLayout::create("h");
    holder->addChild(image);
    // The single-child slot follows the same rule. The holder already contains the image, so it is
    // turned down and the slot stays empty.
    image->setChild(holder);
    EXPECT_EQ(image->child(), nullptr);
    // Looking for an ID that does not exist walks the whole tree, so this call returns only if no
    // loop was made.
    EXPECT_EQ(outer->getChild("missing"), nullptr);

    outer->addChild(nullptr);
    EXPECT_EQ(outer->children().size(), 1u) << "an empty child is refused";
}

TEST(SdkGuiComponentTest, TextPartsOutsideTheListReadEmptyAndIgnoreUpdates) {
    auto const bold = TextStyle::create(20, platform::Color{0, 0, 0, 1});
    auto const light = TextStyle::create(12, platform::Color{1, 1, 1, 1});
    auto const text = GuiText::create("t");
    text->addText("first", bold);
    text->addText("second", light);
    ASSERT_EQ(text->textCount(), 2);

    // The indexes are one below the range, one past the end (two parts, so 0 and 1 are valid) and
    // a negative number too large for 32 bits, which must not be narrowed before it is checked.
    for (std::int64_t index : {std::int64_t{-1}, std::int64_t{2}, std::int64_t{-9'000'000'000}}) {
        EXPECT_EQ(text->text(index), "") << index;
        EXPECT_EQ(text->textStyle(index), nullptr) << index;
        // An update outside the list is dropped; it neither appends a part nor changes a
        // neighbour, as the two reads after the loop show.
        text->updateText(index, "lost", bold);
    }
    EXPECT_EQ(text->text(0), "first");
    EXPECT_EQ(text->text(1), "second");

    // No style keeps the old one.
    text->updateText(1, "changed", nullptr);
    EXPECT_EQ(text->text(1), "changed");
    EXPECT_EQ(text->textStyle(1), light);
    // A style that is given replaces the old one, in contrast to the null style above. Updating
    // parts does not change their number, so the type stays MultiText.
    text->updateText(0, "again", light);
    EXPECT_EQ(text->textStyle(0), light);
    EXPECT_EQ(text->type(), GuiComponentType::MultiText);
}

// The engine sizes a stretchable image and a button by their image and
// child, and a pressed picture takes the button's place: a size the host
// sets there is kept (it still travels) but the host hears it is not drawn.
TEST(SdkGuiComponentTest, ASizeTheEngineDoesNotApplyIsKeptWithAWarningPerCall) {
    // The recorder is registered as the logger so that warnings the components raise can be
    // counted and read here.
    auto const logger = std::make_shared<doubles::RecordingLogger>();
    PublicLogger::registerType(logger);
    GuiEdgeInsets const stretch{2, 2, 2, 2};
    struct Case {
        char const* what;
        std::function<void()> set;
        std::size_t warnings;
    };
    std::vector<Case> const cases = {
        {"a plain image's size", [] { GuiImage::create("plain")->setImageSize({40, 30}); }, 0},
        {"a stretchable image's size",
         [&] {
             auto const image = GuiImage::create("stretched");
             image->setImageStretch(stretch);
             // The image is already stretchable when the size arrives, so the warning comes from
             // the size call.
             image->setImageSize({40, 30});
         },
         1},
        {"a size, then stretch insets",
         [&] {
             auto const image = GuiImage::create("stretched");
             // Here the size comes first, while the image is still plain. One non-zero side is
             // enough to make it a size worth warning about, and the two inset calls that follow
             // raise one warning between them, not one each.
             image->setImageSize({0, 30});
             image->setImageStretch(stretch);
             image->setImageStretch(stretch);
         },
         1},
        {"a stretchable image's size back to 0 x 0",
         [&] {
             auto const image = GuiImage::create("stretched");
             image->setImageStretch(stretch);
             // A size of 0 x 0 means no size was asked for, so nothing is lost by not applying it
             // and no warning is due.
             image->setImageSize({});
         },
         0},
        {"a button's size", [] { GuiButton::create("button")->setImageSize({40, 30}); }, 1},
        {"a button's pressed size", [] { GuiButton::create("button")->setPressedImageSize({7, 9}); }, 1},
        {"a button's pressed size of 0 x 0", [] { GuiButton::create("button")->setPressedImageSize({}); }, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder is shared by the rows, so it is emptied first; otherwise a row would also
        // count the warnings of those before it.
        logger->warnings.clear();
        c.set();
        EXPECT_EQ(logger->warnings.size(), c.warnings);
        for (auto const& warning : logger->warnings) {
            EXPECT_NE(warning.find("is not applied"), std::string::npos) << warning;
        }
    }
    auto const button = GuiButton::create("kept");
    button->setImageSize({40, 30});
    button->setPressedImageSize({7, 9});
    // The warnings do not discard the values: both sizes read back as they were set.
    EXPECT_EQ(button->imageSize(), (GuiSize{40, 30}));
    EXPECT_EQ(button->pressedImageSize(), (GuiSize{7, 9}));
}

// A negative size, inset, interval or play count a host computed arrives as near
// 2^64. Each setter refuses it with one warning that names the value as the
// host wrote it, and keeps what it had; so is a value past the engine's
// signed 32 bits. A text style takes such a size as 0, said once.
TEST(SdkGuiComponentTest, ANegativeOrTooLargeSizeIsRefusedNamedAsWritten) {
    auto const logger = std::make_shared<doubles::RecordingLogger>();
    PublicLogger::registerType(logger);
    // The cast wraps modulo 2^64, as a negative number passed to an unsigned parameter does: -5
    // becomes 18446744073709551611. The warnings must still print it as -5.
    auto const negative = [](std::int64_t value) { return static_cast<std::uint64_t>(value); };
    // These accepted values are the baseline. The checks after the loop compare against them to
    // show that a refused call changed nothing.
    auto const image = GuiImage::create("image");
    image->setImageSize({40, 30});
    image->setImageStretch({1, 2, 3, 4});
    auto const button = GuiButton::create("button");
    auto const animated = GuiAnimatedImage::create("animated");
    animated->setImageSize({8, 9});
    animated->setDuration(100);
    animated->setPlayCount(3);
    auto const drop = DropAnimationEffect::create(10.0F);
    auto const wave = WaveAnimationEffect::create();
    logger->warnings.clear();
    struct Case {
        char const* what;
        std::function<void()> set;
        std::string warning;
    };
    // Each row makes one bad call and gives the exact warning. Values with the top bit set are
    // reported as negative, others as they are. The play count of 2^32 + 1 would become a legal 1
    // if cut to 32 bits, so it shows that the full value is checked.
    std::vector<Case> const cases = {
        {"an image sized -5 across",
         [&] {
             // The height of 30 is valid, yet the size is refused as a whole: the image keeps 40 x
             // 30 and not a mixture of old and new.
             image->setImageSize({negative(-5), 30});
         },
         "setImageSize refused: width -5 (0 to 2147483647 wanted)"},
        {"an image sized 2^31 down",
         [&] {
             // 2^31 is one more than the largest accepted value, 2147483647. It is positive as a
             // signed 64-bit number, so the warning prints it unchanged.
             image->setImageSize({40, std::uint64_t{1} << 31});
         },
         "setImageSize refused: height 2147483648 (0 to 2147483647 wanted)"},
        {"a stretch inset of -1",
         [&] {
             image->setImageStretch({1, 2, 3, negative(-1)});
         },
         "setImageStretch refused: right inset -1 (0 to 2147483647 wanted)"},
        {"a pressed size of -2",
         [&] {
             // Both sides are bad, but the width is reported first and ends the check, which keeps
             // it to one warning per call.
             button->setPressedImageSize({negative(-2), negative(-2)});
         },
         "setPressedImageSize refused: width -2 (0 to 2147483647 wanted)"},
        {"an animated image sized -7 down",
         [&] {
             animated->setImageSize({8, negative(-7)});
         },
         "setImageSize refused: height -7 (0 to 2147483647 wanted)"},
        {"a frame interval of -100", [&] { animated->setDuration(negative(-100)); },
         "setDuration refused: duration -100 (0 to 2147483647 wanted)"},
        {"a play count of -1", [&] { animated->setPlayCount(negative(-1)); },
         "setPlayCount refused: play count -1 (0 to 2147483647 wanted)"},
        {"a play count of 2^32 + 1", [&] { animated->setPlayCount((std::uint64_t{1} << 32) + 1); },
         "setPlayCount refused: play count 4294967297 (0 to 2147483647 wanted)"},
        {"a text style of size -12", [&] { EXPECT_EQ(TextStyle::create(negative(-12), {})->fontSize(), 0u); },
         "TextStyle: font size -12 (0 to 2147483647 wanted); 0 taken"},
        // What a host's NaN size converted to an integer arrives as.
        {"a text style of a NaN size",
         [&] { EXPECT_EQ(TextStyle::create(std::uint64_t{1} << 63, {})->fontSize(), 0u); },
         "TextStyle: font size nan (0 to 2147483647 wanted); 0 taken"},
        {"a text style's outline of -3",
         [&] {
             // A bad outline does not spoil the rest of the style: the font size of 20 is kept and
             // just the thickness falls to 0. Unlike the setters, creation has no earlier value to
             // fall back on.
             auto const style = TextStyle::create(20, {}, negative(-3), {}, "", 0, 1.0F, 1.0F);
             EXPECT_EQ(style->fontSize(), 20u);
             EXPECT_EQ(style->strokeThickness(), 0u);
         },
         "TextStyle: stroke thickness -3 (0 to 2147483647 wanted); 0 taken"},
        {"a drop effect's play count of -1", [&] { drop->setPlayCount(negative(-1)); },
         "setPlayCount refused: play count -1 (0 to 2147483647 wanted)"},
        {"a wave effect's play count of -4", [&] { wave->setPlayCount(negative(-4)); },
         "setPlayCount refused: play count -4 (0 to 2147483647 wanted)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        logger->warnings.clear();
        c.set();
        // Comparing with a one-element list checks the wording and also that the call warned
        // exactly once.
        EXPECT_EQ(logger->warnings, std::vector<std::string>{c.warning});
    }
    // Nothing refused was kept.
    EXPECT_EQ(image->imageSize(), (GuiSize{40, 30}));
    EXPECT_EQ(image->imageStretch(), (GuiEdgeInsets{1, 2, 3, 4}));
    // The pressed size was never set successfully, so it is still the default.
    EXPECT_EQ(button->pressedImageSize(), GuiSize{});
    EXPECT_EQ(animated->imageSize(), (GuiSize{8, 9}));
    EXPECT_EQ(animated->duration(), 100u);
    EXPECT_EQ(animated->playCount(), 3u);
    // Neither effect was given a play count before the refused call, so both still have their
    // starting value of 1.
    EXPECT_EQ(drop->playCount(), 1u);
    EXPECT_EQ(wave->playCount(), 1u);
    // The largest value the engine holds is taken.
    logger->warnings.clear();
    // 0x7FFFFFFF is 2147483647, the upper end of the range in the warnings; the bound itself is
    // accepted, without a warning.
    animated->setPlayCount(0x7FFF'FFFF);
    EXPECT_EQ(animated->playCount(), 0x7FFF'FFFFu);
    EXPECT_TRUE(logger->warnings.empty());
}

}  // namespace
}  // namespace varmo::sdk
