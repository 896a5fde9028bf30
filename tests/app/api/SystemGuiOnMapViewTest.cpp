// The compass and scale bar on a configured map view (nginx over TLS,
// OpenGL ES on Mesa) with the real camera manager and engine, frames on the
// test clock (16 ms each): the compass tap, the scale bar's drawn length,
// label swaps and its fade state machine. Both sit in a sprite layer of
// their own here.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "app/gui/GuiObjectSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "varmo/app/api/gui/Compass.h"
#include "varmo/app/api/gui/ScaleBar.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/app/api/gui/component/Button.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test::api {
namespace {

using app::api::gui::Compass;
using app::api::gui::FadeInOutOption;
using app::api::gui::ScaleBar;
using app::input::touch::GestureType;
using graphics::effect::EffectParameterType;
using EulerAngle = math::algebra::EulerAngleT<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;

// Names the layer when it is created and again on the hits that tap() builds, so both refer to the
// same layer.
constexpr char kSystemLayer[] = "test_system_gui";
// Only turns frame counts into milliseconds for the expected values. It does not drive the test
// clock, so it has to match the step that harness->frame() takes.
constexpr double kFrameMs = 16.0;

// Fixture that puts the GUI objects under test on a sprite layer of the map view. make() builds
// and tracks them, frames() advances the clock, turn(), beginMove() and tap() stand in for user
// input, and listener counts are compared with a baseline from SetUp to see whether an object
// still has work registered.
class SystemGuiOnMapView : public MapViewSuite {
protected:
    void SetUp() override {
        MapViewSuite::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // checked again here. The members then stay empty, and TearDown still runs.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        sceneLayer = app::api::MakeSpriteLayer(&engine(), view.get(), kSystemLayer, {});
        app::api::EnableSpriteLayer(view.get(), sceneLayer.get());
        layer = std::make_unique<test::gui::TestGuiLayer>(sceneLayer.get());
        // Collects the ids of clicked objects in the order they arrive. The cast relies on the
        // layer passing only GuiApplicationEvent objects to this delegate.
        layer->click = base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const& e) {
            guiIds.push_back(static_cast<app::event::GuiApplicationEvent const&>(e).getGuiId());
        });
        // The baseline is taken once the layer is enabled but before any object exists, so a later
        // +1 belongs to the object under test.
        updateListeners = postUpdateListeners();
    }
    void TearDown() override {
        // Objects go first, while the layer and view they were built with still exist.
        for (auto const& object : objects) {
            object->release();
        }
        // Empty when SetUp returned early, in which case there is no layer to take down.
        if (sceneLayer) {
            app::api::DisableSpriteLayer(view.get(), sceneLayer.get());
            view->getSceneManager()->removeLayer(sceneLayer);
        }
        MapViewSuite::TearDown();
    }

    template <class Object>
    std::shared_ptr<Object> make() {
        auto object = std::make_shared<Object>(&engine(), view.get(), layer.get());
        // The fixture keeps its own share, so TearDown can release the object after the test's
        // pointer has gone out of scope.
        objects.push_back(object);
        object->initialize();
        object->enable();
        return object;
    }
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness->frame();
        }
    }
    std::size_t postUpdateListeners() { return engine().getEventListeners(app::IAppEngine::kEventPostUpdate)->size(); }
    std::shared_ptr<base::event::IEventDispatcher> cameraCategory() {
        return engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(1);
    }
    // A camera move starting with that gesture, as the camera category hears it.
    void beginMove(GestureType gesture) {
        // The tests read the fade state straight after this call without running a frame, so they
        // rely on dispatch() reaching the listeners before it returns.
        app::event::CameraApplicationEvent record;
        record.type = 0;
        record.actionType = static_cast<std::uint32_t>(gesture);
        cameraCategory()->dispatch(record);
    }
    void turn(double heading, double tilt = 0.0) {
        // The orientation is absolute, not added to the current one: leaving out the tilt sets it
        // back to zero.
        camera->setOrientation(EulerAngle(0.0, tilt, heading).toQuaternion());
        camera->updateTransform();
    }
    // Press and release on the chunk, as the touch-interaction manager
    // reports them to the layer.
    void tap(physics::chunk::IChunk* chunk, std::shared_ptr<scene::mesh::IMesh> const& mesh) {
        // A collision holds a shared pointer but the button hands out a raw one, so the owning
        // pointer is looked up among the mesh's chunks.
        std::shared_ptr<physics::chunk::IChunk> owned;
        for (auto const& candidate : mesh->getChunks()) {
            if (candidate.get() == chunk) {
                owned = candidate;
            }
        }
        // This assertion leaves only tap(), not the calling test. The test carries on without a
        // tap and its later expectations report the failure.
        ASSERT_NE(owned, nullptr);
        for (std::uint32_t action : {13u, 14u}) {
            // Each action gets its own hit list and event, so nothing changed while handling the
            // press carries over into the release.
            auto hits = std::make_shared<physics::pick::Collisions>(1);
            hits->setLayer(kSystemLayer);
            hits->setCollisionCount(1);
            hits->getCollision(0)->chunk = owned;
            hits->getCollision(0)->id = owned->getId();
            scene::layer::LayerEvent event(nullptr, 0);
            event.actionType = action;
            sceneLayer->dispatch(event, hits);
        }
    }

    // Members are destroyed in reverse order, so the fixture's shares in the objects go before the
    // GUI layer they point to, and that layer goes before the scene layer it wraps.
    std::shared_ptr<scene::layer::ILayer> sceneLayer;
    std::unique_ptr<test::gui::TestGuiLayer> layer;
    std::vector<std::shared_ptr<app::api::IApiObject>> objects;
    std::vector<std::string> guiIds;
    std::size_t updateListeners = 0;
};

TEST_F(SystemGuiOnMapView, ACompassTapTurnsTheCameraToNorthAndIsReportedEitherWay) {
    auto const compass = make<Compass>();
    compass->show();
    // A button takes a press only after its click interval from showing.
    frames(1);
    auto const& drawable = *compass->getDrawable();
    auto const mesh = drawable.getPanelShape()->getMeshes().front();

    turn(0.8);
    // Shows that the needle has left north before the tap; otherwise the zero heading checked
    // later would prove nothing.
    ASSERT_NEAR(drawable.getLastHeading(), 0.8, 1e-6);
    tap(drawable.getButton()->getChunk(), mesh);
    // The camera manager turns it over a few frames.
    for (int i = 0; i < 100 && std::abs(camera->getEulerOrientation().third) > 1e-9; ++i) {
        // The loop ends early once the heading is within 1e-9 of north and gives up after 100
        // frames (1600 ms), so a camera that never turns fails the check below instead of hanging.
        frames(1);
    }
    frames(1);
    EXPECT_NEAR(camera->getEulerOrientation().third, 0.0, 1e-6) << "back to north";
    EXPECT_NEAR(drawable.getLastHeading(), 0.0, 1e-6) << "the needle follows";
    EXPECT_EQ(guiIds, std::vector<std::string>{"system_compass"});

    compass->setBackToNorthOnClick(false);
    turn(0.8);
    tap(drawable.getButton()->getChunk(), mesh);
    // Ten frames (160 ms) give an unwanted turn time to show. The second id below proves that the
    // tap itself was still reported.
    frames(10);
    EXPECT_NEAR(camera->getEulerOrientation().third, 0.8, 1e-6) << "the flag cleared: the camera stays";
    EXPECT_EQ(guiIds, (std::vector<std::string>{"system_compass", "system_compass"}));
}

// The columns that change between a frame without and with the bar, in the
// rows of the bar's line (the label sits above them).
struct DrawnBar {
    // Left is inclusive and right exclusive, so right - left is the width: changed columns 700 to
    // 799 give 700, 800 and a width of 100. -1 means nothing changed.
    int left = -1;
    int right = -1;
};

DrawnBar drawnBarOf(image::ImageData const& without, image::ImageData const& with, int y0, int y1) {
    DrawnBar bar;
    int const width = static_cast<int>(with.getWidth());
    for (int y = y0; y <= y1; ++y) {
        for (int x = 0; x < width; ++x) {
            auto const a = gles::pixelAt(without, x, y);
            auto const b = gles::pixelAt(with, x, y);
            int const d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            // The red, green and blue differences are summed: 20 in each makes 60 and is ignored,
            // 21 in each makes 63 and counts.
            if (d > 60) {
                // The first changed column has to replace -1 outright, because min() would keep
                // the -1 for good.
                bar.left = bar.left < 0 ? x : std::min(bar.left, x);
                bar.right = std::max(bar.right, x + 1);
            }
        }
    }
    return bar;
}

TEST_F(SystemGuiOnMapView, TheDrawnBarIsAsLongAsItsLengthOnTheGroundAndALevelChangeSwapsTheLabel) {
    auto const bar = make<ScaleBar>();
    // Without the automatic fade the bar stays at full alpha, so the two read-backs differ by a
    // fully drawn bar.
    bar->setAutoDisappear(false);
    frames(1);
    auto const without = harness->readBack();
    bar->show();
    frames(1);
    ASSERT_FLOAT_EQ(bar->getAlpha(), 1.0f) << "auto disappear off: full alpha from the first update";
    // The alpha is set after that frame's drawing.
    frames(1);
    auto const with = harness->readBack();
    auto const& gui = *bar->getDrawable();
    float const d = gui.getDisplayScale();
    // Rows count downwards, and the bar images end 25 scaled pixels above the lower edge. At
    // display scale 1 the rows searched are kHeight - 29 to kHeight - 26.
    float const bottom = static_cast<float>(MapViewHarness::kHeight) - 25.0f * d;
    // The line and its halo are rows 4 to 7 of the 8-row bar images.
    DrawnBar const drawn = drawnBarOf(*without, *with, static_cast<int>(std::floor(bottom - 4.0f * d)),
                                      static_cast<int>(std::ceil(bottom)) - 1);
    // This and the body parameter below are read only for the failure message.
    auto const& rightCap = gui.getRenderable(0)->getParameter(EffectParameterType::PixelTranslationScale);
    auto const& body = gui.getRenderable(1)->getParameter(EffectParameterType::PixelTranslationScale);
    ASSERT_GE(drawn.left, 0) << "no bar drawn; right cap at (" << rightCap.x << ", " << rightCap.y << "), body scale "
                             << body.z << ", display scale " << d;

    int const level = gui.getLastLevel();
    double const metres = gui.getLengths()[static_cast<std::size_t>(level)].x;
    // Metres per pixel on the ground along the bar's row, from the terrain.
    double const y = bottom - 2.5 * d;
    Vector3d const a = view->getViewPosition({drawn.right - 100.0, y});
    Vector3d const b = view->getViewPosition({static_cast<double>(drawn.right), y});
    // Two ground points 100 pixels apart give the metres per pixel. If they lie 1000 m apart, that
    // is 10 m per pixel, and a 2000 m bar should be 200 pixels long.
    double const expected = metres / ((b - a).length() / 100.0);
    EXPECT_NEAR(drawn.right - drawn.left, expected, 1.0) << metres << " m at level " << level;
    EXPECT_NEAR(drawn.right, MapViewHarness::kWidth - 25.0 * d, 1.0);

    // A height inside the same level keeps the label; the next level swaps it.
    auto const& tiles = *view->getSceneManager()->getTerrain()->getTileSystem();
    auto const label = gui.getLabel()->getImage();
    // Heights come from the terrain's own level table, so the test holds no fixed altitudes.
    camera->setPosition({home.x, home.y, tiles.getTileInfoPerLevel(level).height * 0.9});
    camera->updateTransform();
    frames(1);
    EXPECT_EQ(gui.getLastLevel(), level);
    EXPECT_EQ(gui.getLabel()->getImage(), label);
    // Needs a level after the starting one, since level + 1 indexes both the tile table and the
    // label images.
    camera->setPosition({home.x, home.y, tiles.getTileInfoPerLevel(level + 1).height * 0.75});
    camera->updateTransform();
    frames(1);
    EXPECT_EQ(gui.getLastLevel(), level + 1);
    EXPECT_EQ(gui.getLabel()->getImage(), gui.getLabelImages()[static_cast<std::size_t>(level + 1)]);
    // Rules out two levels sharing one image, which would let the check above pass without any
    // swap.
    EXPECT_NE(gui.getLabel()->getImage(), label);
}

// Rises fast and then levels off: after one 16 ms frame of a 1000 ms fade it is already 1 -
// 0.984^3, about 0.047.
double cubicOut(double t) { return 1.0 - std::pow(1.0 - t, 3.0); }
double cubicIn(double t) { return std::pow(t, 3.0); }

TEST_F(SystemGuiOnMapView, ShowingFadesInHoldsFadesOutAndStopsListening) {
    auto const bar = make<ScaleBar>();
    EXPECT_EQ(bar->getId(), "system_scale_bar");
    bar->show();
    EXPECT_EQ(bar->getFadeState(), ScaleBar::FadingIn);
    EXPECT_EQ(postUpdateListeners(), updateListeners + 1);
    // The fade-in along the cubic-out curve, sampled.
    for (int frame = 1; frame <= 62; ++frame) {
        frames(1);
        // Samples frames 1, 21, 41 and 61. Frame 21 is at 336 ms, where the curve gives about
        // 0.707.
        if (frame % 20 == 1) {
            EXPECT_NEAR(bar->getAlpha(), cubicOut(frame * kFrameMs / 1000.0), 1e-3) << frame;
        }
    }
    // Frame 62 is at 992 ms, still inside the 1000 ms fade. Frame 63 passes its end at 1008 ms, so
    // alpha must be exactly 1.
    frames(1);
    EXPECT_EQ(bar->getAlpha(), 1.0f);
    EXPECT_EQ(bar->getFadeState(), ScaleBar::Waiting);
    // Held for 5000 ms, then the cubic-in fade-out.
    int held = 0;
    while (bar->getFadeState() == ScaleBar::Waiting && held < 400) {
        frames(1);
        ++held;
    }
    // 5000 ms is 312.5 frames. The tolerance of two frames accepts 311 to 314, and the loop's cap
    // of 400 frames (6400 ms) stops a bar that never leaves Waiting.
    EXPECT_NEAR(held * kFrameMs, 5000.0, 2 * kFrameMs);
    EXPECT_EQ(bar->getFadeState(), ScaleBar::FadingOut);
    frames(31);
    // 31 frames are 496 ms, and 0.496 cubed is about 0.122, so alpha should be near 0.878.
    EXPECT_NEAR(bar->getAlpha(), 1.0 - cubicIn(31 * kFrameMs / 1000.0), 1e-3);
    // Brings the fade-out to 63 frames or 1008 ms, just past its end.
    frames(32);
    EXPECT_EQ(bar->getFadeState(), ScaleBar::Hidden);
    EXPECT_EQ(bar->getAlpha(), 0.0f);
    EXPECT_EQ(postUpdateListeners(), updateListeners) << "no per-frame work left";
    // Hidden is only a fade state. The bar still counts as shown, which is what lets a later
    // gesture bring it back.
    EXPECT_TRUE(bar->isShow());
}

TEST_F(SystemGuiOnMapView, WithoutAutoDisappearATiltFadesOutAndAHeightChangeRestoresFullAlpha) {
    auto const bar = make<ScaleBar>();
    bar->setAutoDisappear(false);
    bar->show();
    frames(1);
    EXPECT_EQ(bar->getAlpha(), 1.0f);
    // 6400 ms is well beyond the 5000 ms hold after which an automatically disappearing bar would
    // start to fade.
    frames(400);
    EXPECT_EQ(bar->getAlpha(), 1.0f) << "no fade while untilted";

    turn(0.0, 0.6);
    ASSERT_TRUE(camera->isTilt());
    // Read without running a frame: the tilt itself starts the fade-out, not the next update.
    EXPECT_EQ(bar->getFadeState(), ScaleBar::FadingOut);
    frames(31);
    EXPECT_NEAR(bar->getAlpha(), 1.0 - cubicIn(31 * kFrameMs / 1000.0), 1e-3) << "over alpha x 1000 ms";

    // Only the height changes and nothing sets the tilt back, so the recovery below comes from the
    // height alone, with no fade-in.
    camera->setPosition(camera->getAbsolutePosition() + Vector3d(0.0, 0.0, -20.0));
    camera->updateTransform();
    frames(1);
    EXPECT_EQ(bar->getAlpha(), 1.0f) << "a height change: full alpha at once";
    EXPECT_EQ(bar->getFadeState(), ScaleBar::Waiting);
}

TEST_F(SystemGuiOnMapView, AZoomRevivesTheBarAPanDoesNot) {
    auto const bar = make<ScaleBar>();
    // Each phase lasts two frames, so a full cycle of about 96 ms fits easily into the 20 frames
    // that settle() allows.
    bar->setFadeInOutOption({32, 32, 32});
    bar->show();
    auto const settle = [&] {
        for (int i = 0; i < 20 && bar->getFadeState() != ScaleBar::Hidden; ++i) {
            frames(1);
        }
        // Settled means both invisible and no longer listening for updates, so the checks that
        // follow start from a truly idle bar.
        return bar->getFadeState() == ScaleBar::Hidden && postUpdateListeners() == updateListeners;
    };
    ASSERT_TRUE(settle());
    beginMove(GestureType::Pan);
    EXPECT_EQ(bar->getFadeState(), ScaleBar::Hidden);
    EXPECT_EQ(postUpdateListeners(), updateListeners);
    beginMove(GestureType::Zoom);
    EXPECT_EQ(bar->getFadeState(), ScaleBar::FadingIn);
    EXPECT_EQ(postUpdateListeners(), updateListeners + 1);
    frames(1);
    EXPECT_GT(bar->getAlpha(), 0.0f);

    ASSERT_TRUE(settle());
    // Swaps the linked gestures: zoom must now be ignored, and pan, ignored above, must revive the
    // bar once added.
    bar->removeLinkageGesture(GestureType::Zoom);
    beginMove(GestureType::Zoom);
    EXPECT_EQ(bar->getFadeState(), ScaleBar::Hidden);
    bar->addLinkageGesture(GestureType::Pan);
    beginMove(GestureType::Pan);
    EXPECT_EQ(bar->getFadeState(), ScaleBar::FadingIn);
}

TEST_F(SystemGuiOnMapView, HiddenTheScaleBarListensToNothingAndAResizeRecomputesIt) {
    auto const tiltListeners = [this] { return camera->getEventListeners(1)->size(); };
    auto const resizeListeners = [this] { return view->getEventListeners(6)->size(); };
    auto const moveListeners = [this] { return cameraCategory()->getEventListeners(0)->size(); };
    // These baselines are taken before the bar exists, so after hide() the counts must return to
    // them even though the bar is still alive.
    std::size_t const tilts = tiltListeners();
    std::size_t const resizes = resizeListeners();
    std::size_t const moves = moveListeners();

    auto const bar = make<ScaleBar>();
    bar->show();
    frames(1);
    EXPECT_EQ(tiltListeners(), tilts + 1);
    EXPECT_EQ(moveListeners(), moves + 1);
    EXPECT_GT(resizeListeners(), resizes);

    // A resize: the same camera height is measured again at the next
    // update. Half the pixels for the same field: twice the metres per pixel.
    auto const& gui = *bar->getDrawable();
    auto const stretch = [&gui] {
        return gui.getRenderable(1)->getParameter(EffectParameterType::PixelTranslationScale).z;
    };
    float const before = stretch();
    int const level = gui.getLastLevel();
    view->setViewport({0, 0, MapViewHarness::kWidth / 2, MapViewHarness::kHeight / 2});
    frames(1);
    float const after = stretch();
    int const levelAfter = gui.getLastLevel();
    // The results for the half-size view are already stored, so the full viewport can be restored
    // before they are compared.
    view->setViewport({0, 0, MapViewHarness::kWidth, MapViewHarness::kHeight});
    frames(1);
    if (levelAfter == level) {
        // With the level unchanged the metres stay the same while each pixel covers twice as much,
        // so the stretch should roughly halve; 0.75 leaves slack. A new level brings another
        // length, so there only a change is required.
        EXPECT_LT(after, before * 0.75f) << "the same length over half the pixels";
    } else {
        EXPECT_NE(after, before);
    }

    // No frame follows, so hide() itself must remove every listener counted here.
    bar->hide();
    EXPECT_EQ(postUpdateListeners(), updateListeners);
    EXPECT_EQ(tiltListeners(), tilts);
    EXPECT_EQ(resizeListeners(), resizes);
    EXPECT_EQ(moveListeners(), moves);
}

}  // namespace
}  // namespace varmo::test::api
