// Animated and patch bitmaps, layouts and dividing lines on a real render
// view: frames uploaded on the test engine's update event under the manual
// clock, quads read from the GUI's vertex data, frames read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/ComponentScene.h"
#include "support/LogCapture.h"
#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/app/api/gui/component/Layout.h"
#include "varmo/app/api/gui/component/NinePatchBitmap.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/time/Clock.h"

namespace varmo::test::gui {
namespace {

using app::api::gui::component::AnimationBitmap;
using app::api::gui::component::GuiComponentLayoutBase;
using app::api::gui::component::IGuiComponent;
using app::api::gui::component::HorizontalDividingLine;
using app::api::gui::component::HorizontalLayout;
using app::api::gui::component::NinePatchBitmap;
using app::api::gui::component::ThreePatchBitmap;
using app::api::gui::component::VerticalDividingLine;
using app::api::gui::component::VerticalLayout;
using ManualClock = base::time::ManualClock;
using Margin = base::toolkit::MarginT<float>;
using Size = base::toolkit::SizeT<unsigned int>;
using H = LayoutInfo::Horizontal;
using V = LayoutInfo::Vertical;
using namespace std::chrono_literals;

// A bitmap of that image, for a layout or a bitmap to hold.
std::shared_ptr<Bitmap> childBitmap(GuiBase* owner, std::string const& id,
                                    std::shared_ptr<image::ImageData> const& image) {
    // The bitmap gets its owner here but is not attached to anything; the caller still has to pass
    // it to addRootComponent or to a layout's addChild.
    auto bitmap = std::make_shared<Bitmap>(owner, id);
    bitmap->setImage(image);
    return bitmap;
}

// The manual clock for the test's lifetime.
struct ManualTime {
    // Tied to the object's lifetime, so a test that returns early from a failed ASSERT still
    // uninstalls the clock and the next test does not inherit it.
    ManualTime() { ManualClock::install(); }
    ~ManualTime() { ManualClock::uninstall(); }
};

// Records the types an animation dispatches.
std::shared_ptr<std::vector<unsigned int>> recordEvents(AnimationBitmap& animation) {
    // The listener holds its own reference to the vector, so the record stays valid whichever goes
    // first, the animation with its listeners or the test's copy.
    auto seen = std::make_shared<std::vector<unsigned int>>();
    auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [seen](base::event::Event const& event) { seen->push_back(event.type); });
    // One delegate serves all four types. The list therefore keeps the order across types, which
    // the tests compare as a whole.
    for (unsigned int type = 4; type <= 7; ++type) {
        animation.addEventListener(type, listener);
    }
    return seen;
}

// The readback values of the solid frames. Image colours are written 0xRRGGBBAA, so 0xFF0000FF
// reads back as (255, 0, 0, 255), and the 0x808080FF painted by mark() as kAnimGrey, since 0x80 is
// 128.
gles::Rgba const kAnimRed = gles::rgba(255, 0, 0, 255);
gles::Rgba const kAnimGreen = gles::rgba(0, 255, 0, 255);
gles::Rgba const kAnimBlue = gles::rgba(0, 0, 255, 255);
gles::Rgba const kAnimGrey = gles::rgba(128, 128, 128, 255);

// The animation of three 20 x 20 frames at (0, 0) of the view.
struct AnimationRig {
    // Declared first on purpose: members are built in order and destroyed in reverse, so the
    // manual clock is in place before the scene exists and is removed only after the GUI, the
    // animation and the scene are gone.
    ManualTime time;
    ComponentScene scene;
    std::shared_ptr<AnimationBitmap> animation;
    std::shared_ptr<TestGui> gui;

    // Three solid frames (red, green, blue) unless set before start.
    std::vector<std::shared_ptr<image::ImageData>> frames;

    // Returns false with the reason in `why` if the scene cannot start; `animation` and `gui` are
    // then still null. A test that wants other frames must fill `frames` before this call, because
    // they are handed to the animation here.
    bool start(std::string& why) {
        if (!scene.start(why)) {
            return false;
        }
        if (frames.empty()) {
            frames = {solid(20, 20, 0xFF0000FFu), solid(20, 20, 0x00FF00FFu), solid(20, 20, 0x0000FFFFu)};
        }
        gui = scene.show([&](TestGui& g) {
            animation = std::make_shared<AnimationBitmap>(&g, "spinner");
            animation->setAnimation(frames);
            g.addRootComponent(animation);
        });
        // Has to come before mark(), which needs the place the animation's image was given in the
        // packed texture.
        gui->invalidate();
        return true;
    }
    // The colour at the frame's centre after an update `step` later.
    gles::Rgba after(std::chrono::milliseconds step) {
        // The clock moves before the update event is sent, so the animation sees the new time in
        // this very update. The frame is read back last and shows what that update uploaded.
        // `step` is relative to the previous call, not to start().
        ManualClock::advance(step);
        scene.engine->runFrame();
        return gles::pixelAt(*scene.frame(), 10, 10);
    }
    // Paints the rectangle grey from outside, so that an upload of the
    // frame already shown is seen.
    void mark() {
        // Writes straight into the texture at the animation's packed place and leaves the
        // animation's own state alone. The patch is 20 x 20 like the default frames, so it covers
        // the rectangle exactly and touches no neighbour.
        auto const& r = animation->getPackedRect();
        gui->getTexture()->uploadPartially(solid(20, 20, 0x808080FFu), unsigned(r.x), unsigned(r.y));
    }
};

// Two loops of three frames at 33 ms take six intervals, so the last upload falls at 6 * 33 = 198
// ms. The table samples each due time, one moment before the first and one long after the end.
TEST(AnimationBitmapTest, UploadsEachFrameOnScheduleThenStopsOnTheLast) {
    AnimationRig a;
    VARMO_APP_START_RIG(a);
    auto const events = recordEvents(*a.animation);
    a.animation->setRepeatCount(2);
    a.animation->setFrameInterval(33);
    // Without the grey, the first upload could not be told from the packed image, which is the
    // same red frame.
    a.mark();
    a.animation->start();
    EXPECT_EQ(*events, std::vector<unsigned int>{4});
    // Times after start(); the update at 40 ms is late, the next frame is
    // still due at 66 ms.
    struct Step {
        std::chrono::milliseconds at;
        gles::Rgba colour;
    };
    // At 32 ms the first interval is not over, so grey remains: start() itself uploads nothing.
    // Red appears with the update at 40 ms. If the schedule restarted from that late update, green
    // would be due at 40 + 33 = 73 ms and the check at 66 ms would still see red.
    Step const steps[] = {{32ms, kAnimGrey}, {40ms, kAnimRed},  {66ms, kAnimGreen}, {99ms, kAnimBlue},
                          {132ms, kAnimRed}, {165ms, kAnimGreen}, {198ms, kAnimBlue}, {300ms, kAnimBlue}};
    std::chrono::milliseconds now = 0ms;
    for (auto const& step : steps) {
        // The table holds absolute times while after() takes a step, hence the difference: the
        // second row advances by 40 - 32 = 8 ms.
        EXPECT_EQ(a.after(step.at - now), step.colour) << step.at.count() << " ms";
        now = step.at;
    }
    // Running out of loops dispatches 5 alone, with no 7 before it.
    EXPECT_EQ(*events, (std::vector<unsigned int>{4, 5}));
    EXPECT_FALSE(a.animation->isStarted());
    EXPECT_FALSE(a.animation->isListening());
    // Asked of the engine as well as of the animation, so a listener left registered there would
    // show even if the animation's own flag were cleared.
    EXPECT_EQ(a.scene.engine->updateListenerCount(), 0u);
    // The index is back at 0 although the blue third frame stays on the view: the end rewinds the
    // counter without uploading anything.
    EXPECT_EQ(a.animation->getFrameIndex(), 0u);
}

// Drives one animation through start, pause, resume, stop and release, and compares the whole
// event list, so that an extra event from a call that should do nothing fails the test too.
TEST(AnimationBitmapTest, StateOperationsFireTheirEventsOnlyWhenTheyApply) {
    AnimationRig a;
    VARMO_APP_START_RIG(a);
    auto const events = recordEvents(*a.animation);
    a.animation->setRepeatCount(0);
    a.animation->setFrameInterval(10);
    a.animation->start();
    a.after(10ms);
    a.after(10ms);
    // The index names the frame due next, not the one shown: the first update uploads frame 0 and
    // the second frame 1, which leaves 2. ASSERT, because the later checks count on from this
    // value.
    ASSERT_EQ(a.animation->getFrameIndex(), 2u);

    // Restarting a running animation keeps its frame.
    a.animation->start();
    EXPECT_EQ(a.animation->getFrameIndex(), 2u);
    a.animation->pause();
    EXPECT_FALSE(a.animation->isListening());
    // Five intervals pass while paused. With no update listener the index cannot move.
    a.after(50ms);
    EXPECT_EQ(a.animation->getFrameIndex(), 2u);
    a.animation->resume();
    EXPECT_TRUE(a.animation->isListening());
    // Repeat count 0 never ends.
    for (int k = 0; k < 30; ++k) {
        a.after(10ms);
    }
    EXPECT_TRUE(a.animation->isStarted());
    // Two updates before the pause and 30 after it make 32 frames; 32 / 3 gives 10 complete loops
    // with two frames left over.
    EXPECT_EQ(a.animation->getLoopCount(), 10u);
    // Once stopped, neither resume() nor pause() has anything to act on, so these two calls must
    // leave the listener off and add no event.
    a.animation->stop();
    a.animation->resume();
    a.animation->pause();
    EXPECT_FALSE(a.animation->isListening());
    // In call order: 4 from the first start(), 7 and 6 from the pause and resume, then 7 and 5
    // from stopping while running. The second start() adds nothing.
    EXPECT_EQ(*events, (std::vector<unsigned int>{4, 7, 6, 7, 5}));

    // Released while running: no event, no listener left.
    a.animation->start();
    a.animation->release();
    EXPECT_EQ(a.scene.engine->updateListenerCount(), 0u);
    EXPECT_EQ(*events, (std::vector<unsigned int>{4, 7, 6, 7, 5, 4}));
}

TEST(AnimationBitmapTest, FewerThanTwoFramesNeverRun) {
    AnimationRig a;
    // Must precede the start macro: the rig fills in its three default frames only when the list
    // is empty.
    a.frames = {solid(20, 20, 0xFF0000FFu)};
    VARMO_APP_START_RIG(a);
    auto const events = recordEvents(*a.animation);
    a.animation->start();
    a.animation->pause();
    a.animation->resume();
    a.animation->stop();
    EXPECT_TRUE(events->empty());
    EXPECT_FALSE(a.animation->isStarted());
    EXPECT_EQ(a.scene.engine->updateListenerCount(), 0u);
    // An empty list keeps the image.
    auto const image = a.animation->getImage();
    // The empty list does replace the frames, as the count of 0 shows; only the image on display
    // is left as it was.
    a.animation->setAnimation({});
    EXPECT_EQ(a.animation->getImage(), image);
    EXPECT_EQ(a.animation->getFrameCount(), 0u);
}

// The animation keeps its update listener while the GUI is hidden, so the message comes once per
// update, not once per hide. The index stays at 0: no frame is consumed meanwhile.
TEST(AnimationBitmapTest, AHiddenGuiLogsEveryUpdate) {
    AnimationRig a;
    VARMO_APP_START_RIG(a);
    a.animation->start();
    a.gui->hide();
    // Capturing starts after hide(), so the count of 2 covers just the two updates below.
    LogCapture log;
    a.after(40ms);
    a.after(40ms);
    EXPECT_EQ(log.count("unreachable code."), 2u);
    EXPECT_EQ(a.animation->getFrameIndex(), 0u);
}

// Frames that do not fit the first frame's rectangle are skipped with one
// warning instead of overwriting the neighbours or failing on the device.
TEST(AnimationBitmapTest, FramesOfAnotherSizeOrFormatAreSkipped) {
    // Same size as the first frame but a different pixel format, so it tests the format check
    // apart from the size check that the 30 x 30 frame tests.
    auto rgb = std::make_shared<image::ImageData>(20u, 20u, image::PixelFormat::RGB888);
    // Blue here and green in the oversized frame: a wrong upload would change the centre pixel
    // away from red.
    rgb->fillColor(image::Color(0x0000FFFFu));
    AnimationRig a;
    a.frames = {solid(20, 20, 0xFF0000FFu), solid(30, 30, 0x00FF00FFu), rgb};
    VARMO_APP_START_RIG(a);
    // A neighbour packed right after the animation's rectangle.
    auto neighbour = childBitmap(a.gui.get(), "neighbour", solid(20, 20, 0xFFFF00FFu));
    // Placed at x 40, clear of the animation's 20 pixels, so that pixel (50, 10) is the
    // neighbour's centre.
    neighbour->setStartPoint({40, 0});
    a.gui->addRootComponent(neighbour);
    a.gui->invalidate();
    a.animation->setFrameInterval(10);
    a.animation->setRepeatCount(2);
    // With the rectangle grey, red at the first update proves that the fitting frame was really
    // uploaded, not just left over from packing.
    a.mark();
    LogCapture log;
    a.animation->start();
    // One frame per update: the second loop ends at the sixth.
    for (int k = 0; k < 6; ++k) {
        // Updates 0 and 3 upload the red frame; 1, 2, 4 and 5 reach a frame that does not fit and
        // leave red in place. A skipped frame still uses up its interval, otherwise six updates
        // would not end two loops.
        EXPECT_EQ(a.after(10ms), kAnimRed) << "update " << k;
    }
    EXPECT_FALSE(a.animation->isStarted());
    // Four frames were skipped over the two loops, yet there is one warning.
    EXPECT_EQ(log.count("animation frame skipped"), 1u);
    auto const frame = a.scene.frame();
    EXPECT_EQ(gles::pixelAt(*frame, 50, 10), gles::rgba(255, 255, 0, 255));
    EXPECT_EQ(gles::pixelAt(*frame, 10, 10), kAnimRed);
}

// Patch bitmaps -----------------------------------------------------------

TEST(PatchBitmapTest, MarginsDefaultToThirdsOnceAndTheImageIsTheMinimum) {
    // No owner is needed: margins, sizes and rectangle counts are worked out without a view.
    NinePatchBitmap nine(nullptr, "nine");
    nine.setImage(solid(31, 16, 0xFF0000FFu));
    // Margins are in the order left, right, top, bottom, and thirds are whole pixels: 31 / 3 gives
    // 10 and 16 / 3 gives 5.
    EXPECT_EQ(nine.getMargin(), Margin(10.0f, 10.0f, 5.0f, 5.0f));
    EXPECT_EQ(nine.getMinSize(), Size(31u, 16u));
    nine.setImage(solid(60, 60, 0xFF0000FFu));
    EXPECT_EQ(nine.getMargin(), Margin(10.0f, 10.0f, 5.0f, 5.0f));
    // Thirds of the new image would be 20. The kept margins leave 60 - 10 - 10 = 40 across and 60
    // - 5 - 5 = 50 down for the stretched middle.
    EXPECT_EQ(nine.getStretchSize(), IGuiComponent::Vector2(40.0f, 50.0f));
    EXPECT_EQ(nine.getAllRectCount(), 9u);

    ThreePatchBitmap three(nullptr, "three");
    three.setImage(solid(31, 16, 0xFF0000FFu));
    EXPECT_EQ(three.getLeftCap(), 10.0f);
    EXPECT_EQ(three.getRightCap(), 10.0f);
    EXPECT_EQ(three.getAllRectCount(), 3u);
    // A null image is ignored, and the previous one stays.
    three.setImage(nullptr);
    EXPECT_EQ(three.getImage()->getWidth(), 31u);
}

TEST(PatchBitmapTest, ANinePatchIsNeverDrawnSmallerThanItsImage) {
    ComponentScene scene;
    VARMO_APP_START_RIG(scene);
    std::shared_ptr<NinePatchBitmap> nine;
    auto gui = scene.show([&](TestGui& g) {
        nine = std::make_shared<NinePatchBitmap>(&g, "nine");
        nine->setImage(solid(30, 24, 0xFF0000FFu));
        // The maximum contradicts the minimum of 30 x 24 that setImage took from the image; the
        // minimum wins.
        nine->setMaxSize({10u, 10u});
        g.addRootComponent(nine);
    });
    gui->invalidate();
    EXPECT_EQ(nine->getViewSize(), IGuiComponent::Vector2(30.0f, 24.0f));
}

// Edges of the quads of a patch bitmap stretched to 60 x 48 points from a
// 30 x 24 image with margins (6, 9, 4, 8), at dp scale 1 and 2. Corners keep
// their pixel size times the scale, texture edges stay on the image's.
TEST(PatchBitmapTest, QuadEdgesAtEitherScale) {
    struct Case {
        float scale;
        bool nine;
    };
    for (auto const& c : {Case{1.0f, true}, Case{2.0f, true}, Case{1.0f, false}, Case{2.0f, false}}) {
        SCOPED_TRACE(testing::Message() << (c.nine ? "nine" : "three") << "-patch at scale " << c.scale);
        ComponentScene scene(c.scale);
        VARMO_APP_START_RIG(scene);
        std::shared_ptr<Bitmap> patch;
        auto gui = scene.show([&](TestGui& g) {
            Margin const margin(6.0f, 9.0f, 4.0f, 8.0f);
            if (c.nine) {
                auto nine = std::make_shared<NinePatchBitmap>(&g, "patch");
                nine->setImage(solid(30, 24, 0xFF0000FFu));
                // Comes after setImage so that these uneven margins replace the default thirds.
                // With four different values, a swap of left and right or of top and bottom cannot
                // go unnoticed.
                nine->setImageStaticMargin({30u, 24u}, margin);
                patch = nine;
            } else {
                auto three = std::make_shared<ThreePatchBitmap>(&g, "patch");
                three->setImage(solid(30, 24, 0xFF0000FFu));
                three->setImageStaticMargin({30u, 24u}, margin);
                patch = three;
            }
            // The minimum size is what stretches the patch beyond its 30 x 24 image.
            patch->setMinSize({60u, 48u});
            g.addRootComponent(patch);
        });
        gui->invalidate();
        float const s = c.scale;
        auto const& r = patch->getPackedRect();
        float const W = static_cast<float>(gui->getPackedBitmap()->getWidth());
        float const Hh = static_cast<float>(gui->getPackedBitmap()->getHeight());
        // The first quad's corner is taken as the origin, so the test checks edges relative to
        // each other and not where the GUI sits on the view.
        float const x0 = quadAt(*gui, 0).x0;
        float const y0 = quadAt(*gui, 0).y0;
        // Only the middle column stretches. At scale 2 the edges lie 12, 102 and 120 pixels from
        // x0: caps of 6 * 2 and 9 * 2 with 90 between them.
        float const xs[4] = {x0, x0 + 6 * s, x0 + (60 - 9) * s, x0 + 60 * s};
        // Pairs of left and right edge, one per column. Inner edges are exact and shared by
        // neighbouring quads, while the two outer ones lie a quarter texel inside the image. The
        // scale does not appear, since the source pixels are the same at either scale.
        float const us[6] = {(r.x + 0.25f) / W, (r.x + 6.0f) / W, (r.x + 6.0f) / W,
                             (r.x + 30 - 9.0f) / W, (r.x + 30 - 9.0f) / W, (r.x + 30 - 0.25f) / W};
        float const ys9[4] = {y0, y0 + 4 * s, y0 + (48 - 8) * s, y0 + 48 * s};
        // Built like the u edges, except that the outer v edges lie a quarter texel outside the
        // image, not inside.
        float const vs9[6] = {(r.y - 0.25f) / Hh, (r.y + 4.0f) / Hh, (r.y + 4.0f) / Hh,
                              (r.y + 24 - 8.0f) / Hh, (r.y + 24 - 8.0f) / Hh, (r.y + 24 + 0.25f) / Hh};
        float const ys3[2] = {y0, y0 + 48 * s};
        // A three-patch is not cut vertically: its single row spans the full image height and
        // ignores the margins 4 and 8.
        float const vs3[2] = {(r.y - 0.25f) / Hh, (r.y + 24 + 0.25f) / Hh};
        int const rows = c.nine ? 3 : 1;
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Quads are stored row by row, so row 1, column 2 of the nine-patch is quad 5.
                auto const q = quadAt(*gui, unsigned(row * 3 + col));
                SCOPED_TRACE(testing::Message() << "quad " << row << ", " << col);
                EXPECT_FLOAT_EQ(q.x0, xs[col]);
                EXPECT_FLOAT_EQ(q.x1, xs[col + 1]);
                EXPECT_FLOAT_EQ(q.y0, c.nine ? ys9[row] : ys3[0]);
                EXPECT_FLOAT_EQ(q.y1, c.nine ? ys9[row + 1] : ys3[1]);
                // Column 1 reads entries 2 and 3, that is r.x + 6 to r.x + 21 before the division
                // by the texture width.
                EXPECT_FLOAT_EQ(q.u0, us[2 * col]);
                EXPECT_FLOAT_EQ(q.u1, us[2 * col + 1]);
                EXPECT_FLOAT_EQ(q.v0, c.nine ? vs9[2 * row] : vs3[0]);
                EXPECT_FLOAT_EQ(q.v1, c.nine ? vs9[2 * row + 1] : vs3[1]);
            }
        }
    }
}

// Layouts and dividing lines ------------------------------------------------

TEST(LayoutTest, AddChildGrowsTheGridAlongItsAxis) {
    HorizontalLayout row(nullptr, "row");
    VerticalLayout column(nullptr, "column");
    for (int k = 0; k < 3; ++k) {
        row.addChild(std::make_shared<Bitmap>(nullptr, "r" + std::to_string(k)), V::Top, H::Left);
        column.addChild(std::make_shared<Bitmap>(nullptr, "c" + std::to_string(k)), V::Top, H::Left);
    }
    // The name is that of the class; the id "row" given to the constructor does not show up here.
    EXPECT_EQ(row.getName(), "HorizontalLayout");
    EXPECT_EQ(row.getRowCount(), 1u);
    EXPECT_EQ(row.getColumnCount(), 3u);
    EXPECT_EQ(column.getRowCount(), 3u);
    EXPECT_EQ(column.getColumnCount(), 1u);
    EXPECT_EQ(row.getChildren().size(), 3u);
    EXPECT_EQ(row.getChildren()[1]->getParent(), &row);
    EXPECT_EQ(row.getChildren()[1]->getRoot(), &row);
    // One rectangle for the layout itself plus one for each of the three children, which is why 1
    // is left after removeChildren().
    EXPECT_EQ(row.getAllRectCount(), 4u);
    row.removeChildren();
    EXPECT_TRUE(row.getChildren().empty());
    EXPECT_EQ(row.getRowCount(), 0u);
    EXPECT_EQ(row.getColumnCount(), 0u);
    EXPECT_EQ(row.getAllRectCount(), 1u);
    EXPECT_EQ(column.getComponentCount(), 4u);
}

// Children that draw nothing, so the frame shows only the background.
TEST(LayoutTest, TheBackgroundFillsTheLayoutAreaUniformly) {
    struct Case {
        float scale;
        bool horizontal;
        int width, height;
    };
    // Sizes in points, from children of 40 x 30 and 20 x 50. Along the axis they add up, across it
    // the larger counts: 40 + 20 by 50 for the row, 40 by 30 + 50 for the column.
    Case const cases[] = {{1.0f, true, 60, 50}, {2.0f, true, 60, 50}, {1.0f, false, 40, 80}, {2.0f, false, 40, 80}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.horizontal ? "horizontal" : "vertical") << " at " << c.scale);
        ComponentScene scene(c.scale);
        VARMO_APP_START_RIG(scene);
        auto gui = scene.show([&](TestGui& g) {
            std::shared_ptr<GuiComponentLayoutBase> layout;
            if (c.horizontal) {
                layout = std::make_shared<HorizontalLayout>(&g, "layout");
            } else {
                layout = std::make_shared<VerticalLayout>(&g, "layout");
            }
            layout->setBackgroundColor(image::Color(0x3366CCFFu));
            auto first = childBitmap(&g, "first", solid(40, 30, 0u));
            auto second = childBitmap(&g, "second", solid(20, 50, 0u));
            layout->addChild(first, V::Top, H::Left);
            layout->addChild(second, V::Top, H::Left);
            g.addRootComponent(layout);
        });
        // Moves the layout off the view's corner, so the box found has to come from the drawn
        // pixels on all four sides.
        gui->setViewPosition({10.0f, 10.0f});
        gui->invalidate();
        auto const frame = scene.frame();
        auto const box = inkedBox(*frame);
        EXPECT_EQ(box.width, int(float(c.width) * c.scale));
        EXPECT_EQ(box.height, int(float(c.height) * c.scale));
        int off = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) {
                // Each differing pixel adds 1, so a bad background gives one failure with a count
                // instead of one per pixel.
                off += gles::pixelAt(*frame, x, y) != gles::rgba(0x33, 0x66, 0xCC, 0xFF);
            }
        }
        EXPECT_EQ(off, 0);
    }
}

// A line spans the layout's children area across the layout's axis and is
// 2 points thick along it; outside a layout it is 2 x 2 points.
TEST(LayoutTest, DividingLinesSpanTheChildrenArea) {
    for (float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        ComponentScene scene(s);
        VARMO_APP_START_RIG(scene);
        std::shared_ptr<HorizontalDividingLine> bar;
        std::shared_ptr<VerticalDividingLine> rule;
        std::shared_ptr<HorizontalDividingLine> loneBar;
        std::shared_ptr<VerticalDividingLine> loneRule;
        auto gui = scene.show([&](TestGui& g) {
            auto row = std::make_shared<HorizontalLayout>(&g, "row");
            auto column = std::make_shared<VerticalLayout>(&g, "column");
            bar = std::make_shared<HorizontalDividingLine>(&g, "bar");
            rule = std::make_shared<VerticalDividingLine>(&g, "rule");
            // Puts the line between two children of different size in both directions, so the span
            // it must take is that of the larger child and not of whichever comes first.
            auto add = [&](GuiComponentLayoutBase& layout, std::shared_ptr<GuiComponentBase> const& line,
                           char const* id) {
                auto a = childBitmap(&g, std::string(id) + "a", solid(40, 30, 0xFF0000FFu));
                auto b = childBitmap(&g, std::string(id) + "b", solid(20, 50, 0xFF0000FFu));
                layout.addChild(a, V::Top, H::Left);
                layout.addChild(line, V::Top, H::Left);
                layout.addChild(b, V::Top, H::Left);
            };
            add(*row, bar, "row");
            add(*column, rule, "column");
            loneBar = std::make_shared<HorizontalDividingLine>(&g, "loneBar");
            loneRule = std::make_shared<VerticalDividingLine>(&g, "loneRule");
            g.addRootComponent(row);
            g.addRootComponent(column);
            g.addRootComponent(loneBar);
            g.addRootComponent(loneRule);
        });
        gui->invalidate();
        // In a row the line is upright: 2 points wide and as tall as the taller child, 50. In the
        // column it lies flat, as wide as the wider child, 40.
        EXPECT_EQ(bar->getViewSize(), IGuiComponent::Vector2(2.0f * s, 50.0f * s));
        EXPECT_EQ(rule->getViewSize(), IGuiComponent::Vector2(40.0f * s, 2.0f * s));
        EXPECT_EQ(loneBar->getViewSize(), IGuiComponent::Vector2(2.0f * s, 2.0f * s));
        EXPECT_EQ(loneRule->getViewSize(), IGuiComponent::Vector2(2.0f * s, 2.0f * s));
        EXPECT_EQ(bar->getName(), "HorizontalDividingLine");
    }
}

TEST(LayoutTest, ALineTakesItsColourAndLiesBetweenTheColumns) {
    ComponentScene scene;
    VARMO_APP_START_RIG(scene);
    auto gui = scene.show([&](TestGui& g) {
        auto row = std::make_shared<HorizontalLayout>(&g, "row");
        auto a = childBitmap(&g, "a", solid(40, 30, 0xFF0000FFu));
        auto bar = std::make_shared<HorizontalDividingLine>(&g, "bar");
        bar->setLineColor(image::Color(0x00FF00FFu));
        // Only the thickness of the fixed size takes effect. The other 4 is overridden by the span
        // of the children area, as the samples near the bottom of the row show.
        bar->setFixedSize(Size(4u, 4u));
        bar->setUsingFixedSize(true);
        auto b = childBitmap(&g, "b", solid(20, 50, 0x0000FFFFu));
        row->addChild(a, V::Top, H::Left);
        row->addChild(bar, V::Top, H::Left);
        row->addChild(b, V::Top, H::Left);
        g.addRootComponent(row);
    });
    gui->setViewPosition({10.0f, 10.0f});
    gui->invalidate();
    auto const frame = scene.frame();
    auto const box = inkedBox(*frame);
    // 40 + 4 + 20. ASSERT, since the sample positions below mean nothing if the columns have other
    // widths.
    ASSERT_EQ(box.width, 64);
    // The bar is 4 pixels wide from x 40 of the layout and runs the full
    // 50-pixel height, below the 30-pixel first child too.
    for (int y : {box.y + 1, box.y + 40, box.y + 48}) {
        // The two inner columns of the bar's 40 to 43, away from its edges.
        for (int x : {box.x + 41, box.x + 42}) {
            EXPECT_EQ(gles::pixelAt(*frame, x, y), kAnimGreen) << x << ", " << y;
        }
    }
    // The second child starts at 40 + 4 = 44, so x 50 is inside it, and y 40 is within its 50
    // pixels.
    EXPECT_EQ(gles::pixelAt(*frame, box.x + 50, box.y + 40), kAnimBlue);
}

TEST(LayoutTest, ExpandingChildrenShareTheSpareRoom) {
    for (float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        ComponentScene scene(s);
        VARMO_APP_START_RIG(scene);
        auto gui = scene.show([&](TestGui& g) {
            auto row = std::make_shared<HorizontalLayout>(&g, "row");
            auto left = std::make_shared<VerticalLayout>(&g, "left");
            for (char const* id : {"a", "b"}) {
                auto bitmap = childBitmap(&g, id, solid(10, 10, 0xFF0000FFu));
                // Without this flag the bitmaps would have no claim on the spare height and the
                // distance checked below could not come out as 30.
                bitmap->enableLayoutExpanding(true);
                left->addChild(bitmap, V::Top, H::Left);
            }
            auto right = std::make_shared<VerticalLayout>(&g, "right");
            // Sets the row's height to 60, while the left column's own children need only 10 + 10
            // = 20.
            auto tall = childBitmap(&g, "tall", solid(10, 60, 0xFF0000FFu));
            right->addChild(tall, V::Top, H::Left);
            row->addChild(left, V::Top, H::Left);
            row->addChild(right, V::Top, H::Left);
            g.addRootComponent(row);
        });
        gui->invalidate();
        // Quads: row, left, a, b, right, tall. Each of a and b gets half of
        // the 40 spare points.
        EXPECT_FLOAT_EQ(quadAt(*gui, 3).y0 - quadAt(*gui, 2).y0, 30.0f * s);
        // The left layout itself is drawn at the row's full height, not just at the 20 points its
        // children ask for.
        EXPECT_FLOAT_EQ(quadAt(*gui, 1).y1 - quadAt(*gui, 1).y0, 60.0f * s);
    }
}

TEST(LayoutTest, ALayoutIsPackedAfterItsChild) {
    ComponentScene scene;
    VARMO_APP_START_RIG(scene);
    std::shared_ptr<HorizontalLayout> row;
    auto gui = scene.show([&](TestGui& g) {
        row = std::make_shared<HorizontalLayout>(&g, "row");
        auto image = childBitmap(&g, "image", solid(100, 30, 0xFF0000FFu));
        row->addChild(image, V::Top, H::Left);
        g.addRootComponent(row);
    });
    gui->invalidate();
    // The image and the layout's small rectangle end at x 105, which fits the width of 128.
    EXPECT_EQ(gui->getPackedBitmap()->getSize(), Size(128u, 32u));
    // The layout has a 2 x 2 rectangle of its own in the packed bitmap. It lies to the right of
    // the 100-pixel image although the layout is the root and the image its child; packing the
    // layout first would move this x.
    EXPECT_EQ(row->getPackedRect(), base::toolkit::RectangleT<int>(103, 1, 2, 2));
}

}  // namespace
}  // namespace varmo::test::gui
