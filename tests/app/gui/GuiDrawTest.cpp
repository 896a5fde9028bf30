// GUIs drawn with the packaged "sprite" effect on Mesa and read back, and
// picked through the real picker on the drawn frame. A failing frame is
// written as a PNG under the test's output folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/ComponentScene.h"
#include "support/LogCapture.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/pick/NearestPicker.h"
#include "DataPaths.h"

namespace varmo::test::gui {
namespace {

using Rectangle = base::toolkit::RectangleT<int>;
using Vector3d = math::algebra::Vector3T<double, double>;
using H = LayoutInfo::Horizontal;
using V = LayoutInfo::Vertical;

// Must equal the scene's own size, because covers walks this many rows and columns of the frame: a
// larger value would read outside it, a smaller one would leave pixels unchecked.
constexpr int kSize = 200;
// A view with one sprite layer, the camera 1000 above the origin looking
// down.
using DrawScene = ComponentScene;

// Returns the path so that it can be streamed into a failure message. GoogleTest evaluates what is
// streamed after an EXPECT only when the check fails, so passing frames are not written there. A
// second call with the same name overwrites the first file.
std::string writeFrame(image::ImageData const& frame, std::string const& name) {
    // An ofstream does not create missing folders; an existing folder is left as it is.
    std::filesystem::create_directories(VARMO_TEST_OUTPUT_DIR);
    std::string const path = std::string(VARMO_TEST_OUTPUT_DIR) + "/" + name + ".png";
    // The frame's rows run top down already: written as they are.
    auto const png = image::ImageEncoder().encode(frame, image::ImageFormat::PNG, false);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(png->getConstBuffer()), static_cast<std::streamsize>(png->getLength()));
    return path;
}

// The box drawn at more than half alpha is `box` to a pixel on each edge,
// every pixel two in from its edges is `inside`, and nothing is drawn a
// pixel out of it. The frame goes to a PNG when not.
::testing::AssertionResult covers(image::ImageData const& frame, Rectangle const& box, gles::Rgba inside,
                                  std::string const& name, int tolerance = 1) {
    // Doubles as the result: empty means that nothing wrong has been found so far.
    std::string why;
    Rectangle const drawn = inkedBox(frame);
    // Compares the four edges, not the size, so two small errors cannot add up unseen. A blank
    // frame fails here as well: inkedBox then returns (200, 200, -200, -200), whose left edge is
    // far from that of the expected boxes.
    if (std::abs(drawn.x - box.x) > 1 || std::abs(drawn.y - box.y) > 1 ||
        std::abs(drawn.x + drawn.width - box.x - box.width) > 1 ||
        std::abs(drawn.y + drawn.height - box.y - box.height) > 1) {
        why = "drawn box (" + std::to_string(drawn.x) + ", " + std::to_string(drawn.y) + ", " +
              std::to_string(drawn.width) + ", " + std::to_string(drawn.height) + ")";
    }
    int wrong = 0;
    // Skipped when the edges were already wrong, and left after the row that holds the first wrong
    // pixel.
    for (int y = 0; y < kSize && why.empty(); ++y) {
        for (int x = 0; x < kSize; ++x) {
            // For the box (25, 25, 40, 40) the inside runs from 27 to 62 on both axes and the
            // outside is below 24 or from 66 up. The bands 24 to 26 and 63 to 65 are not compared,
            // which leaves room for blended edge pixels.
            bool const in = x >= box.x + 2 && x < box.x + box.width - 2 && y >= box.y + 2 &&
                            y < box.y + box.height - 2;
            bool const out = x < box.x - 1 || x >= box.x + box.width + 1 || y < box.y - 1 ||
                             y >= box.y + box.height + 1;
            auto const p = gles::pixelAt(frame, x, y);
            bool ok = true;
            if (in) {
                for (int c = 0; c < 4; ++c) {
                    ok = ok && std::abs(p[c] - inside[c]) <= tolerance;
                }
            } else if (out) {
                // No tolerance here: outside the box even the faintest alpha is an error.
                ok = p[3] == 0;
            }
            // The counter goes up only for wrong pixels, so the message names the first one in the
            // row and later ones do not replace it.
            if (!ok && wrong++ == 0) {
                why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is (" + std::to_string(p[0]) + ", " +
                      std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " + std::to_string(p[3]) + ")";
            }
        }
    }
    if (why.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << why << "; frame in " << writeFrame(frame, name);
}

gles::Rgba const kRed = gles::rgba(255, 0, 0, 255);

TEST(GuiDrawIntegration, ASquareCoversItsPixelsFromEitherCornerAtEitherScale) {
    struct Case {
        float scale;
        LayoutInfo origin;
        Rectangle box;
    };
    // Position and size are in points and the boxes in pixels. From the top left at scale 2, 25
    // becomes 50 and 40 becomes 80. From the bottom right the offset is measured to the far edges:
    // 200 - 25 - 40 = 135 at scale 1 and 200 - 50 - 80 = 70 at scale 2.
    Case const cases[] = {{1.0f, {V::Top, H::Left}, {25, 25, 40, 40}},
                          {2.0f, {V::Top, H::Left}, {50, 50, 80, 80}},
                          {1.0f, {V::Bottom, H::Right}, {135, 135, 40, 40}},
                          {2.0f, {V::Bottom, H::Right}, {70, 70, 80, 80}}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", origin " << int(c.origin.horizontal));
        // The scale is fixed when a scene is constructed, so each case needs a scene of its own.
        DrawScene scene(c.scale);
        VARMO_APP_START_RIG(scene);
        auto gui = scene.show([](TestGui& g) { g.addBitmap("square", solid(40, 40, 0xFF0000FFu)); });
        gui->setViewPositionOrigin(c.origin);
        gui->setViewPosition({25.0f, 25.0f});
        gui->invalidate();
        auto const frame = scene.frame();
        EXPECT_TRUE(covers(*frame, c.box, kRed,
                           "square-" + std::to_string(int(c.scale)) + "-" + std::to_string(int(c.origin.horizontal))));
        // Half alpha is checked once, with no invalidate after setAlpha. The colour comes back
        // premultiplied, so red falls along with alpha: 255 * 0.5 rounds to 128 in both. That is
        // just above the 127 inkedBox requires; with a lower alpha it would find no box at all.
        if (c.scale == 1.0f && c.origin.horizontal == H::Left) {
            gui->setAlpha(0.5f);
            EXPECT_TRUE(covers(*scene.frame(), c.box, gles::rgba(128, 0, 0, 128), "square-alpha", 2));
        }
    }
}

TEST(GuiDrawIntegration, ZOrderResortsShownGuisInTheirLayer) {
    DrawScene scene;
    VARMO_APP_START_RIG(scene);
    auto red = scene.show([](TestGui& g) { g.addBitmap("red", solid(40, 40, 0xFF0000FFu)); }, "red");
    auto blue = scene.show([](TestGui& g) { g.addBitmap("blue", solid(40, 40, 0x0000FFFFu)); }, "blue");
    red->setZOrder(1);
    blue->setZOrder(2);
    // Red covers 25 to 65 and blue 45 to 85 on both axes, so the pixel (55, 55) read below lies in
    // both and shows which one is drawn last.
    red->setViewPosition({25.0f, 25.0f});
    blue->setViewPosition({45.0f, 45.0f});
    red->updateViewTransform();
    blue->updateViewTransform();
    auto frame = scene.frame();
    EXPECT_EQ(gles::pixelAt(*frame, 55, 55), gles::rgba(0, 0, 255, 255)) << writeFrame(*frame, "zorder-before");
    // Nothing but the order changes between the two frames, so the new order has to take effect
    // without an invalidate or a transform update.
    red->setZOrder(3);
    frame = scene.frame();
    EXPECT_EQ(gles::pixelAt(*frame, 55, 55), gles::rgba(255, 0, 0, 255)) << writeFrame(*frame, "zorder-after");
}

// The reported size and the minimum handed to the anchor hook are those of
// the drawn pixels, for a turned GUI too, and a touch there picks it.
TEST(GuiDrawIntegration, ScreenSizeIsTheDrawnExtent) {
    DrawScene scene;
    VARMO_APP_START_RIG(scene);
    auto gui = scene.show([](TestGui& g) { g.addBitmap("bar", solid(100, 30, 0xFF0000FFu)); });
    gui->setViewPosition({100.0f, 150.0f});
    // The same GUI is used for both angles. At 90 degrees the 100 x 30 bar is drawn 30 wide and
    // 100 high, so a size that ignored the turn would be off by 70 pixels.
    for (float degrees : {0.0f, 90.0f}) {
        // A quaternion about z takes half the angle: 90 degrees give (0, 0, sin 45, cos 45), about
        // (0, 0, 0.707, 0.707).
        float const half = degrees * 0.5f * static_cast<float>(math::DegToRad);
        gui->setViewOrientation({0.0f, 0.0f, std::sin(half), std::cos(half)});
        // The size is taken from the renderables before invalidate places
        // them again.
        gui->updateViewTransform();
        gui->invalidate();
        auto const frame = scene.frame();
        Rectangle const drawn = inkedBox(*frame);
        // The trace message is built when the trace is set, so unlike the streamed failure
        // messages this writes the frame on passing runs too.
        SCOPED_TRACE(testing::Message() << degrees << " degrees, frame in "
                                        << writeFrame(*frame, "turned-" + std::to_string(int(degrees))));
        EXPECT_NEAR(drawn.width, int(gui->getViewSize().width), 1);
        EXPECT_NEAR(drawn.height, int(gui->getViewSize().height), 1);
        EXPECT_NEAR(drawn.x, gui->anchorMin.x, 1.0);
        EXPECT_NEAR(drawn.y, gui->anchorMin.y, 1.0);
        // Picking undoes the same turn.
        EXPECT_EQ(scene.pick(drawn.x + drawn.width / 2.0, drawn.y + drawn.height / 2.0), "chunk bar");
    }
}

TEST(GuiDrawIntegration, PicksTheComponentUnderTheTouchWithinItsPadding) {
    DrawScene scene;
    VARMO_APP_START_RIG(scene);
    auto gui = scene.show([](TestGui& g) { g.addBitmap("button", solid(40, 40, 0xFF0000FFu)); });
    // The false makes the logo drawn but not pickable: the last case below touches it at (30, 30)
    // and expects no id, although its pixel is green.
    auto logo = scene.show(
        [](TestGui& g) { g.addBitmap("logo", solid(40, 40, 0x00FF00FFu), false); }, "logo");
    gui->setViewPosition({80.0f, 80.0f});
    logo->setViewPosition({10.0f, 10.0f});
    gui->invalidate();
    logo->invalidate();
    auto const frame = scene.frame();
    EXPECT_EQ(gles::pixelAt(*frame, 100, 100), kRed) << writeFrame(*frame, "pick-frame");
    EXPECT_EQ(gles::pixelAt(*frame, 30, 30), gles::rgba(0, 255, 0, 255)) << writeFrame(*frame, "pick-frame");
    // The quad is [80, 120) on both axes; 20 points of padding on each side.
    struct Case {
        double x;
        double y;
        char const* id;
    };
    // The padded area includes both ends: 80 - 20 = 60 and 120 + 20 = 140 still hit, while 59 and
    // 141 miss.
    Case const cases[] = {{100, 100, "chunk button"}, {60, 100, "chunk button"}, {140, 100, "chunk button"},
                          {100, 60, "chunk button"},  {100, 140, "chunk button"}, {59, 100, ""},
                          {141, 100, ""},             {100, 59, ""},              {100, 141, ""},
                          {30, 30, ""}};
    for (auto const& c : cases) {
        EXPECT_EQ(scene.pick(c.x, c.y), c.id) << c.x << ", " << c.y;
    }
}

TEST(GuiDrawIntegration, ABillboardHangsOnTheProjectionOfItsAnchor) {
    DrawScene scene;
    VARMO_APP_START_RIG(scene);
    auto gui = scene.show<TestBillboardGui>(
        [](TestBillboardGui& g) { g.addBitmap("window", solid(40, 40, 0xFF0000FFu)); });
    Vector3d const anchor(-200.0, 150.0, 0.0);
    gui->getPanelShape()->setPosition(anchor);
    gui->getPanelShape()->updateTransform();
    // The order is frame, invalidate, frame: this first frame's pixels are dropped, and it is
    // drawn only so that the invalidate after it works from a view that is set up.
    scene.frame();  // the view's reference matrix and centre
    gui->invalidate();
    auto const frame = scene.frame();
    auto const projected = scene.view->project(anchor);
    // The expected corner comes from the view's own projection, not from fixed numbers, so the
    // test holds if the camera changes. Rounding to whole pixels stays within the one pixel covers
    // allows.
    int const x = static_cast<int>(std::lround(projected.x));
    int const y = static_cast<int>(std::lround(projected.y));
    // Makes sure the window fits between the left and right borders; a box cut off by the view
    // could not match 40 pixels. Fatal, since the checks below would mean nothing then.
    ASSERT_GT(x, 0);
    ASSERT_LT(x + 40, kSize);
    EXPECT_TRUE(covers(*frame, {x, y, 40, 40}, kRed, "billboard"));
    EXPECT_EQ(scene.pick(x + 20, y + 20), "chunk window");
    // The window ends at x + 40 and the padding adds 20, so x + 60 is the last column that hits.
    EXPECT_EQ(scene.pick(x + 60, y + 20), "chunk window");
    EXPECT_EQ(scene.pick(x + 61, y + 20), "");
}

// A root whose first pick box lies outside the hierarchy's area: logged,
// drawn, not picked until an update builds the hierarchy again.
TEST(GuiDrawIntegration, APickBoxOutOfRangeLeavesTheGuiDrawnButUnpicked) {
    DrawScene scene;
    VARMO_APP_START_RIG(scene);
    std::shared_ptr<Bitmap> far;
    auto gui = scene.show([&](TestGui& g) {
        g.addBitmap("near", solid(40, 40, 0xFF0000FFu));
        // Handed out through the captured reference, so that the test can move this component once
        // show has returned.
        far = g.addBitmap("far", solid(40, 40, 0x0000FFFFu));
    });
    gui->setViewPosition({80.0f, 80.0f});
    gui->invalidate();
    scene.frame();
    // Shows that picking works before the box is moved, so the empty result further down must come
    // from the move.
    EXPECT_EQ(scene.pick(100, 100), "chunk near");

    // Starts only now, so that the message looked for below is one logged after the move.
    LogCapture log;
    far->setStartPoint({20000, 0});
    // The failure must stay inside invalidate: it is reported through the log and not thrown to
    // the caller.
    EXPECT_NO_THROW(gui->invalidate());
    EXPECT_TRUE(log.contains("chunk is not exist."));
    auto const frame = scene.frame();
    EXPECT_EQ(gles::pixelAt(*frame, 100, 100), kRed) << writeFrame(*frame, "unpicked");
    EXPECT_EQ(scene.pick(100, 100), "");

    far->setStartPoint({0, 0});
    gui->invalidate();
    scene.frame();
    // Asks only for some hit, not for near by name: far has been placed at an explicit start
    // point, and the test does not fix which of the two answers.
    EXPECT_NE(scene.pick(100, 100), "");
}

// A component that stops being collisionable leaves no pick box behind.
TEST(GuiDrawIntegration, AComponentMadeUncollisionableIsNoLongerPicked) {
    DrawScene scene;
    VARMO_APP_START_RIG(scene);
    std::shared_ptr<Bitmap> button;
    auto gui = scene.show([&](TestGui& g) { button = g.addBitmap("button", solid(40, 40, 0xFF0000FFu)); });
    gui->setViewPosition({80.0f, 80.0f});
    gui->invalidate();
    scene.frame();
    EXPECT_EQ(scene.pick(100, 100), "chunk button");
    // The flag is followed by an invalidate, which is when the pick boxes are brought up to date
    // with it.
    button->setCollisionable(false);
    gui->invalidate();
    auto const frame = scene.frame();
    // The component must still be drawn, so the empty pick below comes from the flag and not from
    // a component that has vanished.
    EXPECT_EQ(gles::pixelAt(*frame, 100, 100), kRed) << writeFrame(*frame, "uncollisionable");
    EXPECT_EQ(scene.pick(100, 100), "");
}

}  // namespace
}  // namespace varmo::test::gui
