// Badges on the icon of a real drawn point label: where their offset puts
// them, when they reach the icon and leave it, and the text composed over
// their image with real fonts.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/label/GeometryFixture.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/label/API_Badge.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::label {
namespace {

using app::api::label::API_Badge;
using app::api::label::BadgeData;
using app::api::label::BadgeDynamicTextData;
using Vector2 = math::algebra::Vector2T<float, float>;

// Takes badges through label, show and enable, and checks the geometry badge's offset, its
// presence among the icon's decorations and the number of redraw requests. The placement and state
// tests use BadgeRig, which has its own engine, view and label; the text tests run on
// GeometryFixture for its fonts. A badge is initialised first, then given its label, and joins the
// icon once it is both shown and enabled. Images of one colour and known size make the offsets
// easy to calculate and let text be told from background.
std::shared_ptr<image::ImageData> filledImage(unsigned width, unsigned height, unsigned rgba = 0x808080FFu) {
    auto image = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(rgba));
    return image;
}

// A drawn point label whose icon has the given image and anchor, and the
// engine and view its badges belong to.
struct BadgeRig {
    // A null image is passed on as it is and gives an icon without extent.
    BadgeRig(std::shared_ptr<image::ImageData> iconImage, Vector2 anchor) {
        label->getIcon().setImage(iconImage);
        label->getIcon().setOrigin(anchor);
    }

    // Initialises the badge at once and without text lines, so its geometry badge exists on
    // return. Setting the label, showing and enabling are left to the test.
    std::shared_ptr<API_Badge> make(BadgeData const& data) {
        auto badge = std::make_shared<API_Badge>(&engine, &view, data, BadgeDynamicTextData{});
        badge->initialize();
        return badge;
    }
    std::vector<std::shared_ptr<geometry::label::badge::IBadge>> const& onIcon() const {
        return label->getConstIcon().getDecorations();
    }

    // The order of these members matters: the engine takes its paths from the directory and the
    // label is created from the view. Destruction runs the other way round.
    ScopedTempDir dir{"badge"};
    TestEngine engine{dir.path(), dir.path()};
    TestRenderView view;
    std::shared_ptr<geometry::label::IPointLabel> label =
        geometry::factory::LabelFactory::CreatePointLabel(view);
};

// The drawn offset is (offset - anchor) * icon size - half the badge's size. In the first case x
// is (1 - 0.5) * 40 - 5 = 15 and y is (0 - 1) * 20 - 5 = -25.
TEST(Badge, CentredOnThePointOfTheIconItsOffsetNames) {
    struct Case {
        char const* name;
        unsigned iconWidth, iconHeight;  // 0: an icon without image
        Vector2 anchor;
        unsigned badgeSize;  // 0: a badge without image
        Vector2 offset;
        Vector2 expected;
    };
    // A missing image simply counts as size 0: without the badge's image the half size drops out,
    // giving (20, -20), and without the icon's only that half remains, giving (-5, -5).
    std::vector<Case> const cases{
        {"top-right corner, anchored bottom centre", 40, 20, {0.5f, 1.0f}, 10, {1.0f, 0.0f}, {15.0f, -25.0f}},
        {"middle, anchored bottom centre", 40, 20, {0.5f, 1.0f}, 10, {0.5f, 0.5f}, {-5.0f, -15.0f}},
        {"middle, anchored top left", 40, 20, {0.0f, 0.0f}, 10, {0.5f, 0.5f}, {15.0f, 5.0f}},
        {"middle, anchored right middle", 40, 20, {1.0f, 0.5f}, 10, {0.5f, 0.5f}, {-25.0f, -5.0f}},
        {"outside the icon", 40, 20, {0.5f, 0.5f}, 6, {-0.5f, 1.5f}, {-43.0f, 17.0f}},
        {"a badge without image sits on the point", 40, 20, {0.5f, 1.0f}, 0, {1.0f, 0.0f}, {20.0f, -20.0f}},
        {"an icon without image has no extent", 0, 0, {0.5f, 1.0f}, 10, {1.0f, 0.0f}, {-5.0f, -5.0f}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BadgeRig rig(c.iconWidth > 0 ? filledImage(c.iconWidth, c.iconHeight) : nullptr, c.anchor);
        auto const badge = rig.make(BadgeData{
            "b", c.badgeSize > 0 ? filledImage(c.badgeSize, c.badgeSize) : nullptr, c.offset, 0, {}});
        badge->setLabel(rig.label.get());
        badge->show();
        badge->enable();
        ASSERT_EQ(rig.onIcon().size(), 1u);
        EXPECT_EQ(rig.onIcon()[0], badge->getGeometryBadge());
        Vector2 const& drawn = badge->getGeometryBadge()->getOffset();
        EXPECT_FLOAT_EQ(drawn.x, c.expected.x);
        EXPECT_FLOAT_EQ(drawn.y, c.expected.y);
        // The badge's centre, measured from the icon's top-left corner, is
        // the offset point.
        float const iw = float(c.iconWidth), ih = float(c.iconHeight), half = 0.5f * float(c.badgeSize);
        // Works the sum backwards as a check on the table's numbers. For the first case, 0.5 * 40
        // + 15 + 5 = 40, which is 1 * 40.
        EXPECT_FLOAT_EQ(c.anchor.x * iw + drawn.x + half, c.offset.x * iw);
        EXPECT_FLOAT_EQ(c.anchor.y * ih + drawn.y + half, c.offset.y * ih);
    }
}

TEST(Badge, ReachesTheIconOnlyWhileShownAndEnabled) {
    BadgeRig rig(filledImage(40, 20), {0.5f, 1.0f});
    auto const badge = rig.make(BadgeData{"b", filledImage(10, 10), {1.0f, 0.0f}, 3, {}});
    EXPECT_EQ(badge->getName(), "b");
    EXPECT_EQ(badge->getId(), "b");
    EXPECT_EQ(badge->getZOrder(), 3);
    auto const& geometryBadge = badge->getGeometryBadge();
    ASSERT_TRUE(geometryBadge);
    EXPECT_EQ(geometryBadge->getZOrder(), 3);
    // Reads the offset in pixels on the geometry badge. The badge's own getOffset returns the
    // fraction of the icon that was last set, and the two differ while it is hidden or disabled.
    auto expectOffset = [&](float x, float y) {
        EXPECT_FLOAT_EQ(geometryBadge->getOffset().x, x);
        EXPECT_FLOAT_EQ(geometryBadge->getOffset().y, y);
    };
    // Taken after the initialisation. From here the local count goes up by one wherever the icon's
    // picture should change, and stays put for calls that change nothing.
    int draws = rig.engine.needDrawingCount;

    // Shown before its label is enabled: nothing is drawn yet.
    badge->setLabel(rig.label.get());
    badge->show();
    EXPECT_TRUE(badge->isShow());
    EXPECT_TRUE(rig.onIcon().empty());
    EXPECT_EQ(rig.engine.needDrawingCount, draws);

    // The icon changes before the enable: the offset follows the icon of
    // that moment.
    rig.label->getIcon().setImage(filledImage(80, 40));
    badge->enable();
    ASSERT_EQ(rig.onIcon().size(), 1u);
    // On the 80 by 40 icon x is 0.5 * 80 - 5 = 35 and y is -40 - 5 = -45. The earlier 40 by 20
    // icon would have given 15 and -25.
    expectOffset(35.0f, -45.0f);
    EXPECT_EQ(rig.engine.needDrawingCount, ++draws);

    // Showing a badge that is already on the icon must neither add it twice nor ask for another
    // frame.
    badge->show();
    EXPECT_EQ(rig.onIcon().size(), 1u);
    EXPECT_EQ(rig.engine.needDrawingCount, draws);

    badge->hide();
    EXPECT_FALSE(badge->isShow());
    EXPECT_TRUE(rig.onIcon().empty());
    EXPECT_EQ(rig.engine.needDrawingCount, ++draws);
    badge->hide();
    EXPECT_EQ(rig.engine.needDrawingCount, draws);

    // Moved while hidden: remembered, used when shown again.
    badge->setOffset({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(badge->getOffset().x, 0.0f);
    EXPECT_FLOAT_EQ(badge->getOffset().y, 1.0f);
    EXPECT_TRUE(rig.onIcon().empty());
    // The geometry badge keeps its old place until the badge is shown again.
    expectOffset(35.0f, -45.0f);
    EXPECT_EQ(rig.engine.needDrawingCount, draws);
    badge->show();
    ASSERT_EQ(rig.onIcon().size(), 1u);
    // Left edge and bottom: x is -0.5 * 80 - 5 = -45, y is 0 * 40 - 5 = -5.
    expectOffset(-45.0f, -5.0f);
    EXPECT_EQ(rig.engine.needDrawingCount, ++draws);

    // Moved while shown: at once.
    badge->setOffset({0.5f, 0.5f});
    expectOffset(-5.0f, -25.0f);
    EXPECT_EQ(rig.engine.needDrawingCount, ++draws);

    // Disabled, it leaves the icon but stays shown for the next enable.
    badge->disable();
    EXPECT_TRUE(rig.onIcon().empty());
    EXPECT_TRUE(badge->isShow());
    EXPECT_EQ(rig.engine.needDrawingCount, ++draws);
    // Being shown is not enough to apply a move: while disabled the offset is only stored, and the
    // next enable uses it.
    badge->setOffset({1.0f, 1.0f});
    expectOffset(-5.0f, -25.0f);
    badge->enable();
    ASSERT_EQ(rig.onIcon().size(), 1u);
    expectOffset(35.0f, -5.0f);

    // Released while still on the icon, the badge has to take itself off.
    badge->release();
    EXPECT_TRUE(rig.onIcon().empty());
}

// The composition needs fonts: a view with its geometry manager and DejaVu
// Sans as the default font.
using BadgeText = GeometryFixture;

// Pixels of the image that are opaque and mostly of one primary colour.
int countPixels(image::ImageData const& image, int channel) {
    int count = 0;
    for (unsigned y = 0; y < image.getHeight(); ++y) {
        // Steps by the image's own line length, which need not equal four bytes times the width.
        auto const* row = image.getConstBuffer() + y * image.getLineByteLength();
        for (unsigned x = 0; x < image.getWidth(); ++x) {
            auto const* p = row + x * 4;
            // The limits leave out blended glyph edges: for channel 0, (255, 0, 0, 255) counts and
            // (128, 127, 0, 255) does not.
            bool dominant = p[3] > 200;
            for (int other = 0; other < 3; ++other) {
                dominant = dominant && (other == channel ? p[other] > 200 : p[other] < 60);
            }
            count += dominant ? 1 : 0;
        }
    }
    return count;
}

TEST_F(BadgeText, LinesAreComposedOnceInTheFormatTheirIndexSelects) {
    start();
    // Red for index 0 and blue for index 1, over a green background, so each colour channel points
    // to one source.
    std::vector<app::api::label::style::TextLineStyleData> styles(2);
    styles[0].fontColor = image::Color(0xFF0000FFu);
    styles[0].fontSize = 24;
    styles[1].fontColor = image::Color(0x0000FFFFu);
    styles[1].fontSize = 24;
    struct Case {
        char const* name;
        std::vector<app::api::label::TextLineData> lines;
        bool red, blue;
    };
    // In the second case the only line asks for style 1, so blue shows that the index decides and
    // not the line's position.
    std::vector<Case> const cases{
        {"first style", {{"HH", 0}}, true, false},
        {"second style", {{"HH", 1}}, false, true},
        {"one line in each", {{"HH", 1}, {"HH", 0}}, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const background = filledImage(20, 20, 0x00FF00FFu);
        BadgeData data{"count", background, {1.0f, 0.0f}, 0, styles};
        auto const badge =
            std::make_shared<API_Badge>(engine.get(), &view_, data, BadgeDynamicTextData{c.lines});
        badge->initialize();
        ASSERT_FALSE(badge->isInitializeFailed());
        auto const composed = badge->getImage();
        ASSERT_TRUE(composed);
        EXPECT_NE(composed, background);
        ASSERT_TRUE(badge->getGeometryBadge());
        EXPECT_EQ(badge->getGeometryBadge()->getImage(), composed);
        EXPECT_GT(countPixels(*composed, 1), 0) << "the image under the text";
        // Comparing with the flag also proves the absence of the colour that was not asked for.
        EXPECT_EQ(countPixels(*composed, 0) > 0, c.red);
        EXPECT_EQ(countPixels(*composed, 2) > 0, c.blue);

        // Shown, hidden and enabled again on a label: the same image.
        auto const label = geometry::factory::LabelFactory::CreatePointLabel(view_);
        label->getIcon().setImage(filledImage(40, 20));
        badge->setLabel(label.get());
        badge->show();
        badge->enable();
        badge->hide();
        badge->show();
        badge->disable();
        badge->enable();
        // The same pointer after all the switching shows that the text was not composed again.
        EXPECT_EQ(badge->getImage(), composed);
        EXPECT_EQ(badge->getGeometryBadge()->getImage(), composed);
        // Its size, not the background's, places it.
        EXPECT_FLOAT_EQ(badge->getGeometryBadge()->getOffset().x, 20.0f - 0.5f * float(composed->getWidth()));
        // The badge holds a raw pointer to the label, which is declared later and so destroyed
        // first. Releasing here lets go of it in time.
        badge->release();
    }
}

TEST_F(BadgeText, ALineWithoutItsStyleFailsTheBadge) {
    start();
    LogCapture log;
    BadgeData data{
        "broken", filledImage(20, 20), {0.5f, 0.5f}, 0, {app::api::label::style::TextLineStyleData{}}};
    // The badge has one style, index 0, and its line asks for index 1.
    auto const badge =
        std::make_shared<API_Badge>(engine.get(), &view_, data, BadgeDynamicTextData{{{"9", 1}}});
    badge->initialize();
    EXPECT_TRUE(badge->isInitializeFailed());
    EXPECT_TRUE(log.contains("fail to initialize broken"));
    EXPECT_FALSE(badge->getGeometryBadge());

    // Another badge of the same id is on the icon; the failed one neither
    // joins it nor takes it off.
    auto const label = geometry::factory::LabelFactory::CreatePointLabel(view_);
    // Sharing the id matters: if badges were taken off by id, the failed one would remove this
    // one.
    auto const other = std::make_shared<API_Badge>(
        engine.get(), &view_, BadgeData{"broken", filledImage(8, 8), {0.5f, 0.5f}, 0, {}},
        BadgeDynamicTextData{});
    other->initialize();
    other->setLabel(label.get());
    other->show();
    other->enable();
    badge->setLabel(label.get());
    badge->show();
    badge->enable();
    // A reference to the icon's live list, so the checks below see every later change.
    auto const& onIcon = label->getConstIcon().getDecorations();
    ASSERT_EQ(onIcon.size(), 1u);
    badge->hide();
    badge->release();
    ASSERT_EQ(onIcon.size(), 1u);
    EXPECT_EQ(onIcon[0], other->getGeometryBadge());
    other->release();
    // Only the release of the badge that joined the icon empties the list.
    EXPECT_TRUE(onIcon.empty());
}

}  // namespace
}  // namespace varmo::test::label
