// Host sprites and information windows in a sprite layer of a 200 x 200 view
// at display scale 2 on Mesa: where their drawables are drawn, what their
// setters pass on, and the info windows' movers on the manual clock, driven
// by the test engine's update event.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Before the GUI support: its view rig opens a namespace that would hide
// varmo::view from this header.
#include "support/TestEngine.h"

#include "app/gui/ComponentScene.h"
#include "app/gui/GuiObjectSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/Sprite.h"
#include "varmo/app/api/gui/animation/InfoWindowMoveAt.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/base/time/Clock.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/algebra/EulerAngleT.h"

namespace varmo::test::gui {
namespace {

namespace builder = app::api::gui::builder;
using app::api::gui::InfoWindow;
using app::api::gui::InfoWindowData;
using app::api::gui::Sprite;
using app::api::gui::SpriteData;
using app::api::gui::animation::InfoWindowMoveAt;
using graphics::effect::EffectParameterType;
using ObjectClock = base::time::ManualClock;
using Rectangle = base::toolkit::RectangleT<int>;
using Vector3d = math::algebra::Vector3T<double, double>;
using namespace std::chrono_literals;

// Positions and sizes in the sprite tests are points, and the boxes read back from a frame are
// pixels, so a 20 x 10 bitmap at (30, 40) is expected at (60, 80) with size 40 x 20.
constexpr float kScale = 2.0f;

// The image is one opaque magenta colour, so the box of inked pixels in a rendered frame is the
// box of this bitmap. The id may stay empty unless a test looks the component up.
std::shared_ptr<builder::BitmapData> bitmapRecord(unsigned width, unsigned height, std::string const& id = "") {
    auto record = std::make_shared<builder::BitmapData>();
    record->id = id;
    record->image = solid(width, height, 0xFF00FFFFu);
    return record;
}

// Each edge of the drawn box within a pixel of the expected one: the
// outermost texel rows are filtered against the transparent padding.
::testing::AssertionResult boxNear(Rectangle const& drawn, Rectangle const& expected) {
    // Compares the left, top, right and bottom edges rather than the sizes, so the width may be
    // off by two when both sides lose a row: 61 to 99 passes against 60 to 100.
    bool const near = std::abs(drawn.x - expected.x) <= 1 && std::abs(drawn.y - expected.y) <= 1 &&
                      std::abs(drawn.x + drawn.width - expected.x - expected.width) <= 1 &&
                      std::abs(drawn.y + drawn.height - expected.y - expected.height) <= 1;
    if (near) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "drawn (" << drawn.x << ", " << drawn.y << ", " << drawn.width << ", "
                                         << drawn.height << "), expected (" << expected.x << ", " << expected.y
                                         << ", " << expected.width << ", " << expected.height << ")";
}

// The view at display scale 2 under the manual clock, its sprite layer as
// the objects' GUI layer; objects made here are released at the end.
struct ObjectScene {
    // The scene member is already constructed when this body runs, but it is only started later by
    // start(), so the engine starts under the manual clock.
    ObjectScene() { ObjectClock::install(); }
    ~ObjectScene() {
        // Objects are released while the layer, view and engine they were given as raw pointers
        // still exist. The members are then destroyed in reverse order: objects, layer, scene.
        for (auto const& object : objects) {
            object->release();
        }
        ObjectClock::uninstall();
    }
    bool start(std::string& why) {
        if (!scene.start(why)) {
            return false;
        }
        // The GUI layer can only be made once the scene has started and has a scene layer to hand
        // over. An object made before this would be given a null GUI layer.
        layer = std::make_unique<TestGuiLayer>(scene.layer.get());
        return true;
    }

    // Builds, records, initialises and by default enables an object, in that order. It is recorded
    // before initialize() so that the destructor releases it even if a later check ends the test.
    // Passing `in` replaces the rig's own layer, and passing false for `enable` leaves the object
    // initialised but disabled.
    template <class Object, class Data>
    std::shared_ptr<Object> make(Data const& data, bool enable = true, TestGuiLayer* in = nullptr) {
        auto object = std::make_shared<Object>(scene.engine.get(), scene.view, in ? in : layer.get(), data);
        objects.push_back(object);
        object->initialize();
        if (enable) {
            object->enable();
        }
        return object;
    }
    // The window is enabled but not shown. The move tests rely on this being enough: a mover
    // follows the update event whether or not its window is visible.
    std::shared_ptr<InfoWindow> window(Vector3d const& position, std::string const& id = "iw_window") {
        InfoWindowData data;
        data.id = id;
        data.body = bitmapRecord(20, 10);
        data.position = position;
        return make<InfoWindow>(data);
    }
    // The clock moves first, so the frame's update event already sees the new time. A step of 0 ms
    // still runs an update, which some tests use to apply pending state without letting time pass.
    void frameAfter(std::chrono::milliseconds step) {
        ObjectClock::advance(step);
        scene.engine->runFrame();
    }

    // Declared before the layer and the objects so that it is destroyed after them, as both point
    // into it.
    ComponentScene scene{kScale};
    std::unique_ptr<TestGuiLayer> layer;
    std::vector<std::shared_ptr<app::api::IApiObject>> objects;
};

// The data's transform reaches the drawable at once, while the sprite's own stored copy keeps its
// defaults until a setter writes it. A caller reading getViewTransform() after creation therefore
// gets (0, 0) and not (30, 40).
TEST(SpriteTest, DrawsAtItsDataTransformWhileTheStoredTransformWaitsForASetter) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    SpriteData data;
    data.id = "sg_one";
    data.rootComponent = bitmapRecord(20, 10);
    data.zOrder = 3;
    data.viewTransform.position = {30.0f, 40.0f};
    auto const sprite = rig.make<Sprite>(data);
    sprite->show();
    ASSERT_TRUE(sprite->isShow());
    EXPECT_TRUE(boxNear(inkedBox(*rig.scene.frame()), Rectangle(60, 80, 40, 20)));
    EXPECT_EQ(sprite->getViewTransform().position, Vector2(0.0f, 0.0f)) << "defaults until a setter";
    EXPECT_EQ(sprite->getId(), "sg_one");

    // The setter updates both the stored transform and the drawable: (50, 20) in points is drawn
    // at (100, 40) in pixels.
    sprite->setViewPosition({50.0f, 20.0f});
    EXPECT_EQ(sprite->getViewTransform().position, Vector2(50.0f, 20.0f));
    EXPECT_TRUE(boxNear(inkedBox(*rig.scene.frame()), Rectangle(100, 40, 40, 20)));

    // The single angle is a turn about z, so the same quaternion as for Euler angles (0, 0, 0.5)
    // must reach the drawable and, without a further call, its renderable's parameter.
    sprite->setViewOrientation(0.5f);
    auto const turned = math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, 0.5f).toQuaternion();
    EXPECT_EQ(sprite->getDrawable()->getViewOrientation(), turned);
    auto const& rotation = sprite->getDrawable()->getRenderable(0)->getParameter(EffectParameterType::PixelRotation);
    EXPECT_FLOAT_EQ(rotation.z, turned.z);
    EXPECT_FLOAT_EQ(rotation.w, turned.w);

    // A hidden sprite's z-order is stored only, and showing does not push it.
    EXPECT_EQ(sprite->getZOrder(), 3);
    sprite->hide();
    sprite->setZOrder(9);
    EXPECT_EQ(sprite->getZOrder(), 9);
    EXPECT_EQ(sprite->getDrawable()->getZOrder(), 3);
    sprite->show();
    EXPECT_EQ(sprite->getDrawable()->getZOrder(), 3);
    // The stored value is already 9, yet the call must still reach the drawable. A setter that
    // returned early on an equal value would leave the drawable at 3 for good.
    sprite->setZOrder(9);
    EXPECT_EQ(sprite->getDrawable()->getZOrder(), 9);

    // Disabled: setters store, the drawable keeps its place.
    sprite->disable();
    // Disabling takes the drawable off the screen but keeps the sprite's wish to be shown, which
    // is why enable() alone brings it back without another show().
    EXPECT_FALSE(sprite->getDrawable()->isShow());
    sprite->setViewPosition({10.0f, 10.0f});
    EXPECT_EQ(sprite->getDrawable()->getViewPosition(), Vector2(50.0f, 20.0f));
    sprite->enable();
    EXPECT_TRUE(sprite->getDrawable()->isShow());
}

// One sprite gets a GUI layer with no scene layer behind it and another the rig's normal one. Both
// are built from the same tree, a column with a still bitmap and a two-image animation.
TEST(SpriteTest, ShowAndHideNeedTheLayersSceneLayerAndFindComponentReachesTheTree) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    TestGuiLayer unready(nullptr);
    auto column = std::make_shared<builder::VerticalLayoutData>();
    column->children.push_back(bitmapRecord(8, 8, "still"));
    auto spinner = std::make_shared<builder::AnimationBitmapData>();
    spinner->id = "spinner";
    spinner->images = {solid(8, 8, 0xFF0000FFu), solid(8, 8, 0x00FF00FFu)};
    column->children.push_back(spinner);
    SpriteData data;
    data.id = "sg_tree";
    data.rootComponent = column;

    auto const orphan = rig.make<Sprite>(data, true, &unready);
    orphan->show();
    EXPECT_FALSE(orphan->isShow());
    EXPECT_FALSE(orphan->getDrawable()->isShow());

    auto const sprite = rig.make<Sprite>(data);
    sprite->show();
    // getInternalLayer() reads this field on every call, so the test can make the layer ready for
    // show() and unready again for hide() without rebuilding the sprite.
    unready.layer = rig.scene.layer.get();
    orphan->show();
    unready.layer = nullptr;
    orphan->hide();
    EXPECT_TRUE(orphan->isShow()) << "hide without a scene layer changes nothing";
    // The lookup goes below the root column and returns the built component in its real type,
    // hence the cast. An unknown id gives null.
    EXPECT_TRUE(std::dynamic_pointer_cast<app::api::gui::component::AnimationBitmap>(sprite->findComponent("spinner")));
    EXPECT_TRUE(sprite->findComponent("still"));
    EXPECT_FALSE(sprite->findComponent("missing"));

    // A button's click goes to the layer's click listener.
    auto button = std::make_shared<builder::ButtonData>();
    button->id = "ok";
    button->image = solid(8, 8, 0x00FF00FFu);
    SpriteData clickable;
    clickable.id = "sg_button";
    clickable.rootComponent = button;
    auto const withButton = rig.make<Sprite>(clickable);
    withButton->show();
    auto const& clickables = withButton->getDrawable()->getClickables();
    ASSERT_EQ(clickables.size(), 1u);
    // Dispatches the button's own event directly, without any touch handling. The recorded id is
    // the component's, \"ok\", and not the sprite's, \"sg_button\".
    clickables.front()->dispatch(clickables.front()->getEvent());
    EXPECT_EQ(rig.layer->clicks, (std::vector<std::string>{"ok"}));
}

TEST(SpriteTest, AMissingRecordBuildsTheSharedEmptyOneWithAWarning) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    // Capture has to begin before the objects are made, since the warnings are logged while they
    // are being built.
    LogCapture log;
    SpriteData sprite;
    sprite.id = "sg_empty";
    auto const made = rig.make<Sprite>(sprite);
    EXPECT_FALSE(made->isInitializeFailed());
    ASSERT_EQ(made->getDrawable()->getRootComponents().size(), 1u);
    EXPECT_TRUE(log.contains("sg_empty has no root record"));

    InfoWindowData window;
    window.id = "iw_empty";
    auto const empty = rig.make<InfoWindow>(window);
    EXPECT_FALSE(empty->isInitializeFailed());
    // Two roots where the sprite has one: an info window has a body and a tail, and both are there
    // even when the data names neither.
    EXPECT_EQ(empty->getDrawable()->getRootComponents().size(), 2u);
    EXPECT_TRUE(log.contains("iw_empty has no body record"));
}

// The body's top left corner (its origin) stands at the anchor's projection
// plus the two offsets, in points times the display scale when the window
// scales with the display; the tail is one transparent pixel.
TEST(InfoWindowTest, WithoutATailTheBodyStandsAtBothOffsetsFromTheAnchor) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    // With display scale the body is moved from the anchor by ((5 - 10) x 2, (-30 + 4) x 2) =
    // (-10, -52) pixels and measures 40 x 20. Without it the shift is (-5, -26) and the size 20 x
    // 10.
    for (bool const displayScale : {true, false}) {
        SCOPED_TRACE(displayScale ? "display scale" : "plain pixels");
        InfoWindowData data;
        data.id = displayScale ? "iw_scaled" : "iw_plain";
        data.body = bitmapRecord(20, 10);
        data.positionOffset = {5.0f, -30.0f};
        data.bodyOffset = {-10.0f, 4.0f};
        data.position = Vector3d(-50.0, 40.0, 0.0);
        data.displayScale = displayScale;
        auto const window = rig.make<InfoWindow>(data);
        auto const& tail = std::dynamic_pointer_cast<Bitmap>(window->getDrawable()->getTailRoot());
        ASSERT_TRUE(tail);
        EXPECT_EQ(tail->getImage()->getSize(), base::toolkit::SizeT<unsigned int>(1u, 1u));
        EXPECT_EQ(gles::pixelAt(*tail->getImage(), 0, 0)[3], 0);
        EXPECT_EQ(tail->getOrigin().vertical, LayoutInfo::Vertical::Bottom);
        EXPECT_EQ(tail->getOrigin().horizontal, LayoutInfo::Horizontal::Center);

        window->show();
        // Two frames are needed: the first gives the view the matrix that updateSpriteTransform()
        // works from, the second draws the window with the transform just computed.
        rig.scene.frame();  // the view's reference matrix
        window->updateSpriteTransform();
        auto const frame = rig.scene.frame();
        float const s = displayScale ? kScale : 1.0f;
        auto const anchor = rig.scene.view->project(data.position);
        Rectangle const expected(static_cast<int>(std::lround(anchor.x + (5.0 - 10.0) * s)),
                                 static_cast<int>(std::lround(anchor.y + (-30.0 + 4.0) * s)),
                                 static_cast<int>(20 * s), static_cast<int>(10 * s));
        EXPECT_TRUE(boxNear(inkedBox(*frame), expected));
        // Both passes share one scene, so a window left visible would add its pixels to the box
        // measured for the next one.
        window->hide();
    }
}

// The first half checks that the size reads as zero until the window is enabled. The second puts
// two windows at the same position and moves the camera, so that being shown is the only
// difference between them.
TEST(InfoWindowTest, ViewSizeNeedsAnEnabledWindowAndAHiddenWindowKeepsItsTransform) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    InfoWindowData data;
    data.id = "iw_size";
    data.body = bitmapRecord(20, 10);
    auto const window = rig.make<InfoWindow>(data, false);
    EXPECT_EQ(window->getViewSize(), base::toolkit::SizeT<unsigned int>(0u, 0u));
    window->enable();
    EXPECT_EQ(window->getViewSize(), window->getDrawable()->getViewSize());
    // The 20 point body alone covers 40 pixels at scale 2, which makes 40 a lower bound for the
    // whole window.
    EXPECT_GE(window->getViewSize().width, 40u);

    auto const shown = rig.window(Vector3d(0.0, 0.0, 0.0), "iw_shown");
    auto const hidden = rig.window(Vector3d(0.0, 0.0, 0.0), "iw_hidden");
    shown->show();
    // Returns the matrix as a copy of its bytes, so the values taken before the camera moves are
    // not changed by the later update.
    auto const matrixOf = [](InfoWindow const& w) { return spriteMatrixOf(*w.getDrawable()); };
    auto const shownBefore = matrixOf(*shown);
    auto const hiddenBefore = matrixOf(*hidden);
    auto const& camera = rig.scene.view->getSceneManager()->getCamera();
    camera->setPosition(Vector3d(120.0, -80.0, 900.0));
    camera->updateTransform();
    rig.scene.frame();
    shown->updateSpriteTransform();
    hidden->updateSpriteTransform();
    EXPECT_NE(matrixOf(*shown), shownBefore);
    EXPECT_EQ(matrixOf(*hidden), hiddenBefore);
}

TEST(InfoWindowTest, SetPositionStopsAMoveAndALaterMoveStillRuns) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    auto const window = rig.window(Vector3d(0.0, 0.0, 0.0));
    // Movement is linear in time: after 250 of 1000 ms the window is a quarter of the way, at x =
    // 25.
    window->moveAt(Vector3d(100.0, 0.0, 0.0), 1000);
    rig.frameAfter(250ms);
    EXPECT_NEAR(window->getPosition().x, 25.0, 1e-6);

    Vector3d const placed(-40.0, 10.0, 0.0);
    window->setPosition(placed);
    EXPECT_EQ(window->getPosition(), placed);
    EXPECT_FALSE(window->getMoveAt()->isMoving());
    // The shape has to follow as well, or it would stay where the stopped move left it.
    EXPECT_EQ(window->getShape()->getAbsolutePosition(), placed);
    // Had the move gone on, this frame would put the window at x = 50.
    rig.frameAfter(250ms);
    EXPECT_EQ(window->getPosition(), placed) << "the stopped move does not come back";

    Vector3d const target(60.0, 60.0, 0.0);
    // The new move starts from the placed position: halfway through 200 ms, x = -40 + 100 x 0.5 =
    // 10. The end position is compared exactly, because the last step must land on the target
    // itself.
    window->moveAt(target, 200);
    EXPECT_TRUE(window->getMoveAt()->isListening());
    rig.frameAfter(100ms);
    EXPECT_NEAR(window->getPosition().x, 10.0, 1e-6);
    rig.frameAfter(100ms);
    EXPECT_EQ(window->getPosition(), target);
    EXPECT_FALSE(window->getMoveAt()->isMoving());
}

TEST(InfoWindowTest, MoveTimingZeroDurationAndARestartFromWhereTheWindowIs) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    auto const window = rig.window(Vector3d(0.0, 0.0, 0.0));
    Vector3d const jump(30.0, -20.0, 0.0);
    window->moveAt(jump, 0);
    // Zero elapsed of a zero duration must count as finished, so one update without any clock step
    // completes the jump.
    rig.frameAfter(0ms);
    EXPECT_EQ(window->getPosition(), jump);
    EXPECT_FALSE(window->getMoveAt()->isMoving());

    window->moveAt(Vector3d(130.0, -20.0, 0.0), 1000);
    rig.frameAfter(500ms);
    Vector3d const midway = window->getPosition();
    EXPECT_NEAR(midway.x, 80.0, 1e-6);
    // The second move begins at the midway point (80, -20) and not at the first move's start or
    // target. A quarter of its time later x is unchanged and y = -20 + 100 x 0.25 = 5.
    window->moveAt(Vector3d(80.0, 80.0, 0.0), 1000);
    rig.frameAfter(250ms);
    EXPECT_NEAR(window->getPosition().x, 80.0, 1e-6);
    EXPECT_NEAR(window->getPosition().y, -20.0 + 25.0, 1e-6);

    // A disabled window's mover waits; enabled again it goes on by its time.
    window->disable();
    EXPECT_FALSE(window->getMoveAt()->isListening());
    rig.frameAfter(250ms);
    EXPECT_NEAR(window->getPosition().y, 5.0, 1e-6);
    // The clock ran on for 250 ms while the mover was not listening, and that time counts: 500 of
    // 1000 ms have passed at the next update, so y goes from 5 to -20 + 50 = 30.
    window->enable();
    rig.frameAfter(0ms);
    EXPECT_NEAR(window->getPosition().y, 30.0, 1e-6);
}

// A window replaced while it moves: the old mover's state is taken into a
// holder, time passes, the new window's mover goes on from the holder. Its
// positions match a window that was never replaced, frame by frame.
TEST(InfoWindowTest, ACloneCarriedIntoANewWindowContinuesWithoutAJump) {
    ObjectScene rig;
    VARMO_APP_START_RIG(rig);
    Vector3d const start(-60.0, -30.0, 0.0);
    Vector3d const target(90.0, 45.0, 0.0);
    auto const uninterrupted = rig.window(start, "iw_reference");
    auto const old = rig.window(start, "iw_old");
    uninterrupted->moveAt(target, 800);
    old->moveAt(target, 800);
    // Ten frames are 160 of 800 ms, a fifth of the way, which puts both windows at about (-30,
    // -15).
    for (int i = 0; i < 10; ++i) {
        rig.frameAfter(16ms);
    }
    EXPECT_EQ(old->getPosition(), uninterrupted->getPosition());

    InfoWindowMoveAt holder(rig.scene.engine.get(), rig.scene.view, nullptr);
    // The holder must take the running state without listening itself, so it keeps the move across
    // the gap but does not advance anything on an update.
    old->getMoveAt()->clone(holder);
    EXPECT_TRUE(holder.isInitialize());
    EXPECT_TRUE(holder.isMoving());
    EXPECT_FALSE(holder.isListening());
    Vector3d const last = old->getPosition();
    // Position and mover state are read before this call. The rig still lists the old window and
    // releases it again at the end, so release() has to bear being called twice.
    old->release();
    rig.frameAfter(16ms);  // spent building the new window

    InfoWindowData data;
    data.id = "iw_old";
    data.body = bitmapRecord(20, 10);
    data.position = last;
    auto const fresh = rig.make<InfoWindow>(data);
    // The second argument equals the step spent between the clone and this call. The reference
    // window is then at 176 of 800 ms, so the next frame must bring both to 192 ms, x = -60 + 150
    // x 0.24 = -24.
    fresh->getMoveAt()->copyFrom(holder, 16);
    EXPECT_TRUE(fresh->getMoveAt()->isListening());
    int frames = 0;
    // 624 ms remain, which is 39 frames of 16 ms. The limit of 100 ends the loop if a mover never
    // finishes, and the check for more than 30 frames proves that the comparison really ran.
    while (uninterrupted->getMoveAt()->isMoving() && frames < 100) {
        rig.frameAfter(16ms);
        ++frames;
        EXPECT_NEAR(fresh->getPosition().x, uninterrupted->getPosition().x, 1e-6) << "frame " << frames;
        EXPECT_NEAR(fresh->getPosition().y, uninterrupted->getPosition().y, 1e-6) << "frame " << frames;
    }
    EXPECT_GT(frames, 30);
    EXPECT_EQ(fresh->getPosition(), target);
    EXPECT_FALSE(fresh->getMoveAt()->isMoving());
    // The holder was not made through the rig, so nothing else releases it.
    holder.release();
}

}  // namespace
}  // namespace varmo::test::gui
