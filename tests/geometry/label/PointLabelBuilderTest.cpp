/*
 * Checks how point labels are turned into images and transitions, from lines of text, an optional
 * icon and a style. The builder calls take the view rather than the label manager, yet the results
 * follow that manager's transitions and font scale, so start() has to run before any label is
 * built. Expected sizes are rarely fixed numbers: a test renders the lines one by one with
 * MakeTextImages and compares merged, badge or icon images with those measurements. The font scale
 * is state shared through the label manager, and one test changes it while several threads are
 * building.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "geometry/label/GeometryFixture.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/label/policy/PolicyData.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::test::label {
namespace {

using geometry::builder::PointLabelBuilder;
using geometry::font::TextFormat;
using geometry::label::TextLine;
using geometry::style::LabelStyleData;

TEST_F(GeometryFixture, GeometryManagerLifecycle) {
    // The style and label managers exist only between start() and release(), while the font
    // manager is the fixture's own object and must be the same pointer before and after.
    EXPECT_EQ(geometry->getStyleManager(), nullptr);
    EXPECT_EQ(geometry->getLabelStyleManager(), nullptr);
    EXPECT_EQ(geometry->getLabelManager(), nullptr);
    EXPECT_EQ(geometry->getFontManager(), fonts);
    geometry::IGeometryManager::CollectorTable table;
    geometry->extractScene(&table);  // ignored without a label manager

    start();
    EXPECT_NE(geometry->getStyleManager()->getStylesSet("default"), nullptr);
    EXPECT_NE(geometry->getLabelStyleManager()->getStylesSet("default"), nullptr);
    // addPolicy is called on the concrete manager, hence the cast; the assertion ends the test
    // before a null result could be dereferenced.
    auto const manager = std::dynamic_pointer_cast<geometry::label::LabelManager>(geometry->getLabelManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(view_.getEventListeners(view::RenderViewViewportChanged)->size(), 1u);

    // The table reaches the label manager: with a policy it files both outputs.
    physics::label::policy::PolicyData data;
    data.name = "p";
    manager->addPolicy(geometry::factory::LabelFactory::CreatePolicy(&view_, data));
    geometry->extractScene(&table);
    EXPECT_EQ(table.count("label_manager"), 1u);
    EXPECT_EQ(table.count("label_manager_bg"), 1u);

    geometry->release();
    EXPECT_EQ(geometry->getLabelManager(), nullptr);
    EXPECT_EQ(geometry->getStyleManager(), nullptr);
    EXPECT_EQ(geometry->getFontManager(), fonts);
}

// With no icon, both lines are merged into one image that takes the icon's place, so no text lines
// or layouts are left to arrange around it.
TEST_F(GeometryFixture, TextWithoutIconBecomesTheIcon) {
    start();
    auto style = styleWith({14});
    geometry::builder::PointTextData text{{{"Varmo", 0}, {"harbour", 0}}, {}};
    auto const result = PointLabelBuilder::MakeLabelStyle(view_, {}, text, style);
    ASSERT_NE(result.iconImage, nullptr);
    EXPECT_TRUE(result.textLines.empty());
    EXPECT_TRUE(result.layouts.empty());
    EXPECT_EQ(result.anchor.x, 0.5f);
    // Rendered separately as a yardstick: the merged image is as wide as the widest line and as
    // high as both together. Lines of 50x20 and 70x20 pixels would give 70x40.
    auto const lines = PointLabelBuilder::MakeTextImages(view_, text.lines, style, 1.0f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(result.iconImage->getWidth(), std::max(lines[0].image->getWidth(), lines[1].image->getWidth()));
    EXPECT_EQ(result.iconImage->getHeight(), lines[0].image->getHeight() + lines[1].image->getHeight());
    // The text has moved into the icon, so the text transition must be the one the manager returns
    // for no transition; first is the entrance, second the exit.
    auto const none = geometry->getLabelManager()->getTextTransition({geometry::style::TransitionNone,
                                                                      geometry::style::TransitionNone});
    EXPECT_EQ(result.textTransitions.entrance, none.first);
}

TEST_F(GeometryFixture, NoIconAndNoTextShareThePlaceholder) {
    start();
    LabelStyleData style;
    auto const first = PointLabelBuilder::MakeLabelStyle(view_, {}, {}, style);
    auto const second = PointLabelBuilder::MakeLabelStyle(view_, {}, {}, style);
    ASSERT_NE(first.iconImage, nullptr);
    // Compares pointers, not pixels: two separate builds must return the very same image object.
    EXPECT_EQ(first.iconImage, second.iconImage);
    EXPECT_EQ(first.iconImage->getWidth(), 1u);
    // Byte 3 is the alpha of the first pixel, so the one pixel wide placeholder shows nothing
    // there.
    EXPECT_EQ(first.iconImage->getConstBuffer()[3], 0);
    auto const none = geometry->getLabelManager()->getIconTransition({geometry::style::TransitionNone,
                                                                      geometry::style::TransitionNone});
    EXPECT_EQ(first.iconTransitions.entrance, none.first);
    EXPECT_EQ(first.iconTransitions.exit, none.second);
}

TEST_F(GeometryFixture, IconWithoutTextKeepsTheStyle) {
    start();
    LabelStyleData style;
    style.icon.image = std::make_shared<image::ImageData>(16u, 16u, image::PixelFormat::RGBA8888);
    // Differs from the 0.5 that a label made of text alone gets for its anchor, so a default can't
    // pass for the style's value.
    style.icon.anchor = {0.25f, 1.0f};
    style.icon.transition = {geometry::style::TransitionScale, geometry::style::TransitionFade};
    // Set so that the empty layouts in the result prove they are dropped when there is no text to
    // place.
    style.text.layouts = {geometry::style::LayoutType{}};
    auto const result = PointLabelBuilder::MakeLabelStyle(view_, {}, {}, style);
    EXPECT_EQ(result.iconImage, style.icon.image);
    EXPECT_EQ(result.anchor.x, 0.25f);
    EXPECT_EQ(result.anchor.y, 1.0f);
    auto const expected = geometry->getLabelManager()->getIconTransition(style.icon.transition);
    EXPECT_EQ(result.iconTransitions.entrance, expected.first);
    EXPECT_EQ(result.iconTransitions.exit, expected.second);
    EXPECT_TRUE(result.textLines.empty());
    EXPECT_TRUE(result.layouts.empty());
}

// Index 5 with two formats falls back to the last one, index 1, both for separate images and for
// the merged one.
TEST_F(GeometryFixture, StyleIndexPastTheFormats) {
    start();
    auto const style = styleWith({10, 30});
    std::vector<TextLine> const lines{{"Mg", 5}};
    auto const clamped = PointLabelBuilder::MakeTextImages(view_, lines, style, 1.0f);
    auto const direct = PointLabelBuilder::MakeTextImages(view_, {{"Mg", 1}}, style, 1.0f);
    EXPECT_EQ(clamped[0].image->getHeight(), direct[0].image->getHeight());
    EXPECT_EQ(PointLabelBuilder::MakeTextImage(view_, lines, style, 1.0f)->getHeight(),
              direct[0].image->getHeight());
    // Badge text has no such fallback: index 5 into two formats throws.
    EXPECT_THROW(PointLabelBuilder::MakeBadgeTextImages(view_, nullptr, lines, style.text.formats, 1.0f),
                 std::out_of_range);
    // Falling back needs at least one format; with an empty list there is no last entry, so this
    // throws too.
    EXPECT_THROW(PointLabelBuilder::MakeTextImages(view_, lines, LabelStyleData{}, 1.0f), std::out_of_range);
}

TEST_F(GeometryFixture, LineSpaceIsAddedOnlyBetweenLines) {
    start();
    auto style = styleWith({20, 30});
    style.text.formats[0].lineSpace = 1.5f;
    // The last line has nothing below it, so this factor must not show up in the height.
    style.text.formats[1].lineSpace = 1.2f;
    std::vector<TextLine> const lines{{"Mg", 0}, {"Mg", 1}};
    auto const single = PointLabelBuilder::MakeTextImages(view_, lines, style, 1.0f);
    unsigned const h1 = single[0].image->getHeight();
    unsigned const h2 = single[1].image->getHeight();
    auto const merged = PointLabelBuilder::MakeTextImage(view_, lines, style, 1.0f);
    // Only the first line's extra space counts, and the sum is cut to whole pixels. With h1 = 24
    // and h2 = 36 that is 60 + (36 - 24) = 72; with h1 = 25 it is 61 + 12.5, cut to 73.
    EXPECT_EQ(merged->getHeight(), static_cast<unsigned>(float(h1 + h2) + (1.5f * float(h1) - float(h1))));
}

// Whether any pixel of the image is not fully transparent.
bool anyPainted(image::ImageData const& image) {
    for (unsigned y = 0; y < image.getHeight(); ++y) {
        for (unsigned x = 0; x < image.getWidth(); ++x) {
            // Rows are stepped by their byte length, not by width times four, so padding at the
            // end of a row does no harm. The pixel format must have four bytes with alpha last: in
            // rows of 40 bytes, pixel x = 2, y = 1 has its alpha at 40 + 8 + 3 = 51.
            if (image.getConstBuffer()[y * image.getLineByteLength() + x * 4 + 3] != 0) {
                return true;
            }
        }
    }
    return false;
}

// Font sizes times scales that are no number, below zero or past any font
// size draw nothing, in an image no larger than the padding of an empty
// line; line spaces that are no number or huge stack lines one line or
// eight line heights apart instead of sizing an image from them.
TEST_F(GeometryFixture, HostileSizesScalesAndLineSpacesGiveBoundedImages) {
    start();
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<TextLine> const line{{"Mg", 0}};
    // An empty line still yields an image, and its size is the upper bound for the cases below.
    auto const empty = PointLabelBuilder::MakeTextImages(view_, {{"", 0}}, styleWith({14}), 1.0f);
    ASSERT_EQ(empty.size(), 1u);
    struct SizeCase {
        char const* name;
        unsigned size;
        float scale;
    };
    for (auto const& c : {SizeCase{"scale NaN", 14, nan}, SizeCase{"scale infinite", 14, inf},
                          SizeCase{"scale minus infinity", 14, -inf}, SizeCase{"scale below zero", 14, -3.0f},
                          SizeCase{"scale huge", 14, 1e30f},
                          SizeCase{"size past any font", std::numeric_limits<unsigned>::max(), 4.0f}}) {
        SCOPED_TRACE(c.name);
        auto const images = PointLabelBuilder::MakeTextImages(view_, line, styleWith({c.size}), c.scale);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_FALSE(anyPainted(*images[0].image));
        EXPECT_LE(images[0].image->getWidth(), empty[0].image->getWidth());
        EXPECT_LE(images[0].image->getHeight(), empty[0].image->getHeight());
        // The same through the label manager's scale, as labels are built.
        geometry->getLabelManager()->setFontScale(c.scale);
        auto const built = PointLabelBuilder::MakeLabelStyle(view_, {}, {line, {}}, styleWith({c.size}));
        // The scale stays in the manager after the build, so it is put back before an assertion
        // can leave the test.
        geometry->getLabelManager()->setFontScale(1.0f);
        ASSERT_NE(built.iconImage, nullptr);
        EXPECT_FALSE(anyPainted(*built.iconImage));
    }

    std::vector<TextLine> const lines{{"Mg", 0}, {"Mg", 1}};
    auto const single = PointLabelBuilder::MakeTextImages(view_, lines, styleWith({20, 30}), 1.0f);
    unsigned const h1 = single[0].image->getHeight();
    unsigned const h2 = single[1].image->getHeight();
    struct SpaceCase {
        float lineSpace;
        unsigned height;
    };
    // The factor is held between 1 and 8, and NaN counts as 1. With h1 = 24 and h2 = 36 the first
    // two cases give 60 and the others 8 * 24 + 36 = 228; 8 itself is the limit and passes
    // unchanged.
    for (auto const& c : {SpaceCase{nan, h1 + h2}, SpaceCase{-inf, h1 + h2}, SpaceCase{inf, 8 * h1 + h2},
                          SpaceCase{1e30f, 8 * h1 + h2}, SpaceCase{8.0f, 8 * h1 + h2}}) {
        SCOPED_TRACE(c.lineSpace);
        auto style = styleWith({20, 30});
        style.text.formats[0].lineSpace = c.lineSpace;
        auto const merged = PointLabelBuilder::MakeTextImage(view_, lines, style, 1.0f);
        EXPECT_EQ(merged->getHeight(), c.height);
        // Unlike a bad size or scale, a bad line space must leave the text visible.
        EXPECT_TRUE(anyPainted(*merged));
        // Drawn label by label, the lines keep the same distance.
        auto const parts = PointLabelBuilder::MakeTextImages(view_, lines, style, 1.0f);
        // The limited factor is handed back with each image. A NaN passed through would fail both
        // checks, since no comparison with it holds.
        EXPECT_LE(parts[0].lineSpace, 8.0f);
        EXPECT_GE(parts[0].lineSpace, 1.0f);
    }
}

TEST_F(GeometryFixture, FontScaleScalesTheSizeButNotTheStroke) {
    start();
    // Size 14 at scale 1.5 equals size 21 at scale 1. Both formats keep a stroke of 2, so equal
    // image sizes show that the stroke was not scaled along with the text.
    auto scaled = styleWith({14});
    scaled.text.formats[0].stroke = 2;
    auto plain = styleWith({21});
    plain.text.formats[0].stroke = 2;
    std::vector<TextLine> const lines{{"Label", 0}};
    auto const a = PointLabelBuilder::MakeTextImages(view_, lines, scaled, 1.5f);
    auto const b = PointLabelBuilder::MakeTextImages(view_, lines, plain, 1.0f);
    EXPECT_EQ(a[0].image->getWidth(), b[0].image->getWidth());
    EXPECT_EQ(a[0].image->getHeight(), b[0].image->getHeight());
    // Built before the manager's scale is raised, so this is the smaller label, at size 14; the
    // next call uses the same style and comes out at size 21.
    auto const fontScaled = PointLabelBuilder::MakeLabelStyle(view_, {}, {{{"Label", 0}}, {}}, scaled);
    geometry->getLabelManager()->setFontScale(1.5f);
    auto const viaManager = PointLabelBuilder::MakeLabelStyle(view_, {}, {{{"Label", 0}}, {}}, scaled);
    EXPECT_EQ(viaManager.iconImage->getWidth(), b[0].image->getWidth());
    EXPECT_LT(fontScaled.iconImage->getWidth(), viaManager.iconImage->getWidth());
}

TEST_F(GeometryFixture, BadgeTextIsCentredOverTheBackground) {
    start();
    auto const style = styleWith({14});
    std::vector<TextLine> const lines{{"badge text wide", 0}};
    auto const text = PointLabelBuilder::MakeTextImages(view_, lines, style, 1.0f)[0].image;
    ASSERT_GT(text->getWidth(), 40u);
    auto const background = std::make_shared<image::ImageData>(40u, 40u, image::PixelFormat::RGBA8888);
    // The value reads the same from either end, so the first and last byte of a pixel are FF
    // whichever way the channels are packed.
    background->fillColor(image::Color(0xFF0000FFu));
    auto const badge = PointLabelBuilder::MakeBadgeTextImages(view_, background, lines, style.text.formats, 1.0f);
    EXPECT_EQ(badge->getWidth(), text->getWidth());
    EXPECT_EQ(badge->getHeight(), std::max(40u, text->getHeight()));
    // The spare width is split evenly and cut to a whole pixel: a badge 101 wide puts the
    // background at (101 - 40) * 0.5 = 30.5, so column 30.
    int const bgX = static_cast<int>(float(badge->getWidth() - 40) * 0.5f);
    // When the text is no higher than 40 pixels, the badge is as high as the background and row 0
    // is the background's first row.
    auto const* row = badge->getConstBuffer() + 0 * badge->getLineByteLength();
    EXPECT_EQ(row[bgX * 4 + 0], 0xFF);
    EXPECT_EQ(row[bgX * 4 + 3], 0xFF);
    EXPECT_EQ(row[(bgX - 1) * 4 + 3], 0);
}

TEST_F(GeometryFixture, BuildLabelBindsTheStyle) {
    start();
    geometry::label::PointLabelData data;
    // The third component comes back as the label's height and the fourth as its terrain height.
    data.position = {100.0, 200.0, 5.0, 2.0};
    data.textLines = {{"Varmo", 0}};
    auto const label = PointLabelBuilder::BuildLabel(view_, data, styleWith({14}));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getPosition().x, 100.0);
    EXPECT_EQ(label->getHeight(), 5.0f);
    EXPECT_EQ(label->getTerrainHeight(), 2.0f);
    EXPECT_NE(label->getIcon().getImage(), nullptr);
}

using PointLabelBuilderConcurrency = GeometryFixture;

// Builders on several threads meet one placeholder image while the render
// thread changes the font scale.
TEST_F(PointLabelBuilderConcurrency, PlaceholderAndFontScaleAreShared) {
    start();
    auto const& labels = geometry->getLabelManager();
    // Sized before the threads start, so the storage never moves and each worker writes only its
    // own element without a lock.
    std::vector<std::shared_ptr<image::ImageData>> seen(4);
    std::vector<float> scales(4);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the worker
        // runs.
        workers.emplace_back([&, i] {
            seen[i] = PointLabelBuilder::MakeLabelStyle(view_, {}, {}, LabelStyleData{}).iconImage;
            scales[i] = labels->getFontScale();
        });
    }
    // Runs alongside the workers, so each may read the scale from before or after the change; both
    // are accepted below.
    labels->setFontScale(2.0f);
    for (auto& worker : workers) {
        // Joining makes the workers' writes visible to the checks, and a thread destroyed while
        // still joinable would end the program.
        worker.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_TRUE(scales[i] == 1.0f || scales[i] == 2.0f);
    }
}

}  // namespace
}  // namespace varmo::test::label
