// Info-window animators and the custom sprite and info-window managers on a
// configured map view (nginx over TLS, OpenGL ES on Mesa), frames on the
// test clock (16 ms each), completions from the engine's API queue. The
// managers are made here: no view registers them.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "app/gui/GuiObjectSupport.h"
#include "support/CompletionCalls.h"
#include "varmo/app/api/CustomSpriteManager.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/api/gui/animation/InfoWindowAnimators.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"

namespace varmo::test::api {
namespace {

namespace builder = app::api::gui::builder;
using app::api::CustomInfoWindowManager;
using app::api::CustomSpriteManager;
using app::api::gui::InfoWindow;
using app::api::gui::InfoWindowData;
using app::api::gui::animation::InfoWindowDropAnimationData;
using app::api::gui::animation::InfoWindowDropAnimator;
using app::api::gui::animation::NullInfoWindowAnimator;
using Vector2d = math::algebra::Vector2T<double, double>;
using test::gui::spriteMatrixOf;

// Makes a square image filled with one colour. The colour is packed with red in the top byte and
// alpha in the lowest, so 0xFF0000FF reads back from the framebuffer as (255, 0, 0, 255).
std::shared_ptr<builder::BitmapData> bitmapOf(std::uint32_t rgba, unsigned size = 12) {
    auto record = std::make_shared<builder::BitmapData>();
    record->image = std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
    record->image->fillColor(image::Color(rgba));
    return record;
}

// Holds one billboard layer on the suite's view and the objects a test puts on it. Whatever
// window() and ready() make goes into `objects`, which keeps it alive and lets TearDown release
// it, so tests need no cleanup of their own for these.
class GuiOnMapView : public MapViewSuite {
protected:
    // The base class may skip or fail, and returning from it does not stop this function, hence
    // the check before the view is used. TearDown still runs after an early return and has to cope
    // with members that were not set.
    void SetUp() override {
        MapViewSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        sceneLayer = app::api::MakeBillboardSpriteLayer(&engine(), view.get(), "test_info_windows");
        app::api::EnableBillboardSpriteLayer(view.get(), sceneLayer.get());
        // The wrapper gets a raw pointer to sceneLayer. Members are destroyed in reverse order of
        // declaration, so `layer` goes before the scene layer it was built on.
        layer = std::make_unique<test::gui::TestGuiLayer>(sceneLayer.get());
    }
    // Order matters: the GUI objects are released while their layer and the engine are still
    // there, then the layer leaves the view, and the base class comes last because `view` is used
    // up to that point.
    void TearDown() override {
        for (auto const& object : objects) {
            object->release();
        }
        // Null when SetUp returned early; there is no layer to take down then.
        if (sceneLayer) {
            app::api::DisableBillboardSpriteLayer(view.get(), sceneLayer.get());
            view->getSceneManager()->removeLayer(sceneLayer);
        }
        MapViewSuite::TearDown();
    }

    // Steps the test clock by 16 ms a frame. Tests also use it to let the API queue deliver posted
    // completions.
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness->frame();
        }
    }
    // A window around the view's centre, `dx` pixels to the side.
    std::shared_ptr<InfoWindow> window(double dx) {
        InfoWindowData data;
        // The id comes from the length of `objects`, which also counts animators. The list only
        // grows during a test, so ids do not repeat: with two windows and an animator made, the
        // next window is iw_3.
        data.id = "iw_" + std::to_string(objects.size());
        data.body = bitmapOf(0xFF00FFFFu);
        data.position = view->getViewPosition({MapViewHarness::kWidth / 2.0 + dx, MapViewHarness::kHeight / 2.0});
        auto made = std::make_shared<InfoWindow>(&engine(), view.get(), layer.get(), data);
        made->initialize();
        // An enabled window is still hidden; in these tests it is an animator's start that shows
        // it.
        made->enable();
        objects.push_back(made);
        return made;
    }
    // Initializes an animator and hands it to TearDown for release. Passing false leaves it
    // initialized but not enabled, which is how a refused start is set up.
    template <class A>
    std::shared_ptr<A> ready(std::shared_ptr<A> animator, bool enable = true) {
        animator->initialize();
        if (enable) {
            animator->enable();
        }
        objects.push_back(animator);
        return animator;
    }
    // Factor from the pixel heights given to an animator to the pixels project2d returns; at a
    // ratio of 2, a height of 500 would be 1000 on screen.
    double ratio() const { return harness->appInfo().graphicsDeviceInfo.densityRatio; }
    Vector2d screenOf(InfoWindow const& w) const { return view->project2d(w.getPosition()); }

    std::shared_ptr<scene::layer::ILayer> sceneLayer;
    std::unique_ptr<test::gui::TestGuiLayer> layer;
    std::vector<std::shared_ptr<app::api::IApiObject>> objects;
};

// Both rounds run in one fixture, so the second makes fresh windows and a fresh animator beside
// those of the first, which stay in `objects` until TearDown.
TEST_F(GuiOnMapView, ADropShowsTheWindowsHighDropsThemPerRunThenRestoresThem) {
    for (bool const hideAtStop : {false, true}) {
        SCOPED_TRACE(hideAtStop ? "hide at stop" : "stay shown");
        auto const left = window(-30.0);
        auto const right = window(30.0);
        auto const home = left->getPosition();
        // Taken before the start, because start() moves the window to the top of its fall at once.
        auto const ground = view->project2d(home);
        InfoWindowDropAnimationData data;
        data.id = "drop";
        data.pixelHeight = 500.0f;
        // 500 ms a run and two runs, 1000 ms in all; the frame counts below follow from these two
        // numbers.
        data.interpolation = {500, 2, 0};
        data.hideAtStop = hideAtStop;
        auto const animator = ready(std::make_shared<InfoWindowDropAnimator>(&engine(), view.get(), data));
        animator->addInfoWindow(left);
        animator->addInfoWindow(right);
        CompletionCalls done;
        animator->start(done.completion());
        ASSERT_TRUE(animator->isStart());
        EXPECT_TRUE(left->isShow());
        EXPECT_TRUE(right->isShow());
        double const lift = 500.0 * ratio();
        // No frame has run yet, so this checks that start() itself lifts the window. Screen y
        // grows downwards, which makes the top of the fall ground.y minus the lift.
        EXPECT_NEAR(screenOf(*left).y, ground.y - lift, 0.1);
        EXPECT_NEAR(screenOf(*left).x, ground.x, 0.1);

        std::vector<double> heights;
        // The cap of 200 frames ends the loop if the animator fails to stop; the frame count check
        // below then reports it.
        while (animator->isStart() && heights.size() < 200) {
            harness->frame();
            heights.push_back(ground.y - screenOf(*left).y);
        }
        int restarts = 0;
        for (std::size_t i = 1; i < heights.size(); ++i) {
            // Within a run the height can only shrink, so a rise marks the start of another run,
            // and two runs give one rise. As 500 ms is 31.25 frames, the first sample of the
            // second run falls slightly after its start, hence 0.9 of the lift and not the full
            // height.
            if (heights[i] > heights[i - 1]) {
                ++restarts;
                EXPECT_GT(heights[i], 0.9 * lift) << "a run falls from the top again, frame " << i;
            }
        }
        EXPECT_EQ(restarts, 1) << "two runs";
        // 1000 ms over 16 ms is 62.5, so the end is reached on frame 63; one frame either way is
        // allowed.
        EXPECT_GE(heights.size(), 62u);
        EXPECT_LE(heights.size(), 64u);
        EXPECT_TRUE(animator->getComplete());
        // Compared exactly: the saved position has to be put back, not a last interpolated value
        // close to it.
        EXPECT_EQ(left->getPosition(), home);
        EXPECT_EQ(left->isShow(), !hideAtStop);
        EXPECT_EQ(right->isShow(), !hideAtStop);
        EXPECT_TRUE(animator->getInfoWindows().empty());
        // The run has ended, but its completion is still queued. It is counted after the next
        // frames, and the count of 1 also shows that the two runs report once together.
        EXPECT_EQ(done.count, 0) << "posted to the API queue";
        frames(2);
        EXPECT_EQ(done.count, 1);
    }
}

// Uses a separate counter for each start, so a completion posted by a refused one can be told from
// that of the run which succeeds.
TEST_F(GuiOnMapView, RefusedStartsPostNothingAndAWindowAddedDuringARunIsNotTaken) {
    auto const first = window(0.0);
    CompletionCalls empty;
    auto const idle = ready(std::make_shared<NullInfoWindowAnimator>(&engine(), view.get()));
    idle->start(empty.completion());
    EXPECT_FALSE(idle->isStart()) << "no windows";

    CompletionCalls off;
    auto const disabled = ready(std::make_shared<NullInfoWindowAnimator>(&engine(), view.get()), false);
    disabled->addInfoWindow(first);
    disabled->start(off.completion());
    EXPECT_FALSE(disabled->isStart()) << "not enabled";
    // A refused start must leave its windows alone too, and the same window has to be hidden for
    // the real run further down.
    EXPECT_FALSE(first->isShow());

    auto const late = window(40.0);
    auto const animator = ready(std::make_shared<NullInfoWindowAnimator>(&engine(), view.get()));
    animator->addInfoWindow(first);
    CompletionCalls ran, again;
    animator->start(ran.completion());
    ASSERT_TRUE(animator->isStart());
    EXPECT_TRUE(first->isShow());
    // A second start during the run is ignored; `again` stays at 0 to the end, and `ran` is not
    // replaced by it.
    animator->start(again.completion());
    animator->addInfoWindow(late);
    animator->clearInfoWindows();
    // One size covers both calls: taking `late` would give 2, and a clear that worked would give
    // 0.
    EXPECT_EQ(animator->getInfoWindows().size(), 1u) << "neither taken nor let go while running";
    int count = 0;
    while (animator->isStart() && count < 100) {
        harness->frame();
        ++count;
    }
    // 31 to 33 frames are 496 to 528 ms, the length of a null animator's run when no timing is
    // given.
    EXPECT_GE(count, 31);
    EXPECT_LE(count, 33);
    EXPECT_TRUE(first->isShow()) << "the null effect hides only when asked";
    EXPECT_FALSE(late->isShow());
    // The list is emptied when the run ends, though the clear during the run had no effect.
    EXPECT_TRUE(animator->getInfoWindows().empty());
    frames(2);
    EXPECT_EQ(ran.count, 1);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(off.count, 0);
    // The completion was already delivered by the natural end of the run, so this stop must not
    // deliver it a second time.
    animator->stop();
    frames(2);
    EXPECT_EQ(ran.count, 1) << "a stop that is not running posts nothing";
}

// The managers that no view registers, made and driven here.
class CustomGuiManagers : public GuiOnMapView {
protected:
    // Repeats the check of the base fixture, since a skip or failure there returns here as well
    // and `view` may not be usable.
    void SetUp() override {
        GuiOnMapView::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        sprites = std::make_shared<CustomSpriteManager>(&engine(), view.get());
        sprites->initialize();
        sprites->enable();
        windows = std::make_shared<CustomInfoWindowManager>(&engine(), view.get());
        windows->initialize();
        windows->enable();
    }
    // The managers go before the base fixture takes its own layer and the view down. Their layers
    // are removed from the scene by hand, after release(), so getLayer() has to keep working on a
    // released manager.
    void TearDown() override {
        if (sprites) {
            sprites->release();
            view->getSceneManager()->removeLayer(sprites->getLayer());
        }
        if (windows) {
            windows->release();
            view->getSceneManager()->removeLayer(windows->getLayer());
        }
        GuiOnMapView::TearDown();
    }
    // A 16 pixel square with its top left corner at (x, 20), before display scaling. Its centre is
    // (x + 8, 28), which gives the sample point (18, 28) for x = 10.
    CustomSpriteManager::SpriteData spriteAt(float x, std::uint32_t rgba) const {
        CustomSpriteManager::SpriteData data;
        data.viewTransform.position = {x, 20.0f};
        data.componentData = bitmapOf(rgba, 16);
        return data;
    }
    // The colour of the host's framebuffer at (x, y), top row first.
    gles::Rgba pixel(int x, int y) const { return gles::pixelAt(*harness->readBack(), x, y); }

    std::shared_ptr<CustomSpriteManager> sprites;
    std::shared_ptr<CustomInfoWindowManager> windows;
};

TEST_F(CustomGuiManagers, NamesLayersAndAKeptSpriteUnderAnExistingName) {
    EXPECT_EQ(CustomSpriteManager::GetName(), "custom_sprite_manager");
    EXPECT_EQ(CustomInfoWindowManager::GetName(), "custom_info_window_manager");
    EXPECT_EQ(sprites->getLayer()->getId(), "custom_sprite_manager_layer");
    EXPECT_EQ(sprites->getLayer()->getZOrder(), 500);
    EXPECT_EQ(windows->getLayer()->getId(), "custom_info_window_manager_layer");
    EXPECT_EQ(windows->getLayer()->getZOrder(), 400);
    EXPECT_EQ(CustomSpriteManager::Get(&engine(), view.get()), nullptr) << "no view registers it";

    sprites->addSprite("a", spriteAt(10.0f, 0xFF0000FFu));
    auto const kept = sprites->getSprite("a");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isShow()) << "added hidden";
    // The second sprite is green on purpose: the pointer check shows the object was kept, and the
    // red pixel below shows its content was not swapped either.
    sprites->addSprite("a", spriteAt(10.0f, 0x00FF00FFu));
    EXPECT_EQ(sprites->getSprite("a"), kept);
    sprites->show("a");
    // Unknown names are ignored by show, hide and remove, and sprite "a" is still drawn
    // afterwards.
    sprites->show("unknown");
    sprites->hide("unknown");
    sprites->removeSprite("unknown");
    harness->frame();
    float const s = kept->getDisplayScale();
    // The middle of the square, scaled to framebuffer pixels, so that edge filtering cannot affect
    // the colour.
    auto const at = pixel(static_cast<int>(18.0f * s), static_cast<int>(28.0f * s));
    // The streamed part is evaluated only when the check fails, so the PNG is written just for a
    // failing run.
    EXPECT_EQ(at, gles::rgba(255, 0, 0, 255)) << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/kept-sprite.png");

    sprites->removeSprite("a");
    EXPECT_FALSE(sprites->getSprite("a"));
    // Removal releases the sprite itself, although the test still holds a pointer to it.
    EXPECT_FALSE(kept->isInitialized());
}

// "b" is left hidden between two shown sprites, so enabling must restore a remembered state and
// not simply show the whole set.
TEST_F(CustomGuiManagers, EnablingAgainShowsExactlyWhatWasShownAndClicksReachTheView) {
    for (char const* name : {"a", "b", "c"}) {
        sprites->addSprite(name, spriteAt(10.0f, 0xFF0000FFu));
    }
    sprites->show("a");
    sprites->show("c");
    sprites->disable();
    for (char const* name : {"a", "b", "c"}) {
        EXPECT_FALSE(sprites->getSprite(name)->isShow()) << name;
    }
    sprites->enable();
    EXPECT_TRUE(sprites->getSprite("a")->isShow());
    EXPECT_FALSE(sprites->getSprite("b")->isShow());
    EXPECT_TRUE(sprites->getSprite("c")->isShow());

    auto record = std::make_shared<builder::ButtonData>();
    record->id = "ok";
    record->image = bitmapOf(0x00FF00FFu)->image;
    CustomSpriteManager::SpriteData data;
    data.componentData = record;
    sprites->addSprite("button", data);
    sprites->show("button");
    // The manager hands out a base type; the cast is needed to reach getClickables().
    auto const sprite = std::dynamic_pointer_cast<app::api::gui::CustomSprite>(sprites->getSprite("button"));
    ASSERT_TRUE(sprite);
    ASSERT_EQ(sprite->getClickables().size(), 1u);

    std::vector<std::string> heard;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const& event) {
            // The static_cast relies on type 0 of this dispatcher carrying a GuiApplicationEvent;
            // listening to another kind of event here would make it invalid.
            heard.push_back(static_cast<app::event::GuiApplicationEvent const&>(event).getGuiComponentId());
        });
    auto const dispatcher = engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(0);
    ASSERT_TRUE(dispatcher);
    dispatcher->addEventListener(0, listener);
    auto* button = sprite->getClickables().front();
    // Sends the button's own event directly, with no touch or hit test involved. What is tested is
    // the path from the component through the manager to the view's dispatcher.
    button->dispatch(button->getEvent());
    // The listener captures `heard` by reference, so it is taken off before that vector goes out
    // of scope.
    dispatcher->removeEventListener(0, listener);
    EXPECT_EQ(heard, (std::vector<std::string>{"ok"}));
}

TEST_F(CustomGuiManagers, TheStateChangesOfAnAnimatedImageDeepInATreeReachTheView) {
    // A spinner under a layout and a bitmap, in a sprite and in a window's
    // tail: the GUI manager forwards what the GUI hands its delegate.
    auto const spinner = [] {
        // Builds a new tree on each call, layout over bitmap over animation, so the sprite and the
        // window share no records. Both animations have the id "spin"; the GUI id in the event
        // tells them apart.
        auto record = std::make_shared<builder::AnimationBitmapData>();
        record->id = "spin";
        record->images = {bitmapOf(0x808080FFu)->image, bitmapOf(0xC0C0C0FFu)->image};
        record->frameInterval = 50;
        auto framed = bitmapOf(0xFFFFFFFFu, 16);
        framed->child = record;
        auto column = std::make_shared<builder::VerticalLayoutData>();
        column->children = {framed};
        return column;
    };
    CustomSpriteManager::SpriteData sprite;
    sprite.componentData = spinner();
    sprites->addSprite("s", sprite);
    sprites->show("s");
    CustomInfoWindowManager::InfoWindowData window;
    window.bodyData = bitmapOf(0xFF00FFFFu);
    window.tailData = spinner();
    window.position = view->getViewPosition({MapViewHarness::kWidth / 2.0, MapViewHarness::kHeight / 2.0});
    windows->addSprite("w", window);
    windows->show("w");
    // Listening starts after these frames, so events sent while the two are first shown are not
    // recorded.
    frames(2);

    std::vector<std::string> heard;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const& event) {
            heard.push_back(std::to_string(event.type) + " " +
                            static_cast<app::event::GuiApplicationEvent const&>(event).getGuiId());
        });
    auto const dispatcher = engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(0);
    ASSERT_TRUE(dispatcher);
    // As the expected list shows, 4 is start, 5 stop, 6 pause and 7 resume.
    for (unsigned int type = 4; type <= 7; ++type) {
        dispatcher->addEventListener(type, listener);
    }
    using app::api::gui::component::AnimationBitmap;
    std::vector<std::shared_ptr<app::api::gui::GuiBase>> const guis{sprites->getSprite("s"), windows->getWindow("w")};
    for (auto const& gui : guis) {
        // Looks the animation up by id from the root, which also proves that the search goes
        // through both the layout and the bitmap's child.
        auto const animation = std::dynamic_pointer_cast<AnimationBitmap>(gui->findComponent("spin"));
        ASSERT_TRUE(animation);
        animation->start();
        animation->pause();
        animation->resume();
        animation->stop();
    }
    for (unsigned int type = 4; type <= 7; ++type) {
        dispatcher->removeEventListener(type, listener);
    }
    // No frame runs between the calls and this check, so the events have to arrive during the
    // calls themselves and in their order: 4, 6, 7, 5 for the sprite, then the same for the
    // window.
    EXPECT_EQ(heard, (std::vector<std::string>{"4 s", "6 s", "7 s", "5 s", "4 w", "6 w", "7 w", "5 w"}));
}

TEST_F(CustomGuiManagers, ShownInfoWindowsFollowTheCameraBeforeEveryDrawnFrame) {
    CustomInfoWindowManager::InfoWindowData data;
    data.bodyData = bitmapOf(0xFF00FFFFu);
    data.position = view->getViewPosition({MapViewHarness::kWidth / 2.0, MapViewHarness::kHeight / 2.0});
    windows->addSprite("shown", data);
    // Same data and position as the shown window, so being hidden is the one difference when the
    // matrices are compared.
    windows->addSprite("hidden", data);
    windows->show("shown");
    auto const shown = windows->getWindow("shown");
    auto const hidden = windows->getWindow("hidden");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getRootComponents().size(), 2u) << "body and the invisible tail";
    // Draws once before the matrices are saved, so that the later change comes from the camera
    // move and not from the first layout.
    harness->frame();
    auto const shownBefore = spriteMatrixOf(*shown);
    auto const hiddenBefore = spriteMatrixOf(*hidden);
    camera->setPosition(home + math::algebra::Vector3T<double, double>(300.0, -200.0, 0.0));
    camera->updateTransform();
    harness->frame();
    EXPECT_NE(spriteMatrixOf(*shown), shownBefore);
    // A hidden window is not updated and keeps its old matrix, so its matrix must not be relied on
    // while it is hidden.
    EXPECT_EQ(spriteMatrixOf(*hidden), hiddenBefore);

    windows->disable();
    EXPECT_FALSE(shown->isShow());
    windows->enable();
    EXPECT_TRUE(shown->isShow());
    EXPECT_FALSE(hidden->isShow());
}

}  // namespace
}  // namespace varmo::test::api
