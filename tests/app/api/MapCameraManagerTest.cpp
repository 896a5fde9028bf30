// The map camera manager on a configured map view: the real engine on the
// EGL host, the sample map served by nginx over TLS, frames on the test
// clock. Camera moves are read as the host reads them, from the view's
// camera category: 0 start, 1 end, 2 completion notice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "app/gui/GuiObjectSupport.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/IKeyTransform.h"
#include "varmo/app/api/controller/ITransformAnimator.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "DataPaths.h"

namespace varmo::test::api {
namespace {

namespace ctl = app::api::controller;
using app::api::MapCameraManager;
using ctl::EulerAngle;
using ctl::Vector2;
using ctl::Vector3;

constexpr double kOneDegree = std::numbers::pi / 180.0;

// What the host sees of camera moves: type and event code, in order.
struct Move {
    unsigned type;
    unsigned code;
    bool operator==(Move const&) const = default;
};
// Picks the letter by type, so 0, 1 and 2 print as S, E and N and a start reads {S 17}. The type
// must stay within this short string; the fixture listens for these three types alone.
std::ostream& operator<<(std::ostream& out, Move const& m) {
    return out << "{" << "SEN"[m.type] << " " << m.code << "}";
}
// 17 is the action code carried by the manager's own moves; a gesture brings another one, such as
// the 3 dispatched further down.
Move const S{0, 17};
Move const E{1, 17};
Move const N{2, 17};

// The least of a label the camera reads: a position and a style whose one
// entry is the given icon.
class TestStyle : public app::api::label::style::IPointLabelStyle {
public:
    explicit TestStyle(std::shared_ptr<image::ImageData> symbol, math::algebra::Vector2T<float, float> anchor) {
        _data.iconStyle.symbol = std::move(symbol);
        _data.iconStyle.anchorPoint = anchor;
    }
    // The index is ignored: whichever entry is asked for, the answer is the one icon style. The
    // pointer is into this object, so the style must outlive its use.
    app::api::label::style::PointLabelUnitStyleData const* getData(std::int32_t) const override { return &_data; }
    geometry::style::ILabelStyle* getStyle() const override { return nullptr; }
    // Stays empty; the icon can be reached through getData alone.
    app::api::label::style::PointLabelStyleDatas const& getDatas() const override { return _datas; }

private:
    app::api::label::style::PointLabelUnitStyleData _data;
    app::api::label::style::PointLabelStyleDatas _datas;
};

// A POI as a layer holds it before its build: only its record and position
// are read.
std::shared_ptr<app::api::label::API_PointLabel> poiAt(app::IAppEngine* engine, view::IRenderView* view,
                                                       Vector3 const& position, std::shared_ptr<TestStyle> style) {
    app::api::label::InternalPointLabelData data;
    data.id = "poi";
    data.position = position;
    data.style = std::move(style);
    return std::make_shared<app::api::label::API_PointLabel>(engine, view, nullptr, data);
}

// A real info window whose 120 x 60 pixel body stands on its anchor (bottom
// centre), at any display scale; outside any scene layer, as the camera only
// reads its size and position.
std::shared_ptr<app::api::gui::InfoWindow> windowAt(app::IAppEngine* engine, view::IRenderView* view,
                                                    app::api::gui::IInternalLayer* layer, Vector3 const& position) {
    auto body = std::make_shared<app::api::gui::builder::BitmapData>();
    body->image = std::make_shared<image::ImageData>(120, 60, image::PixelFormat::RGBA8888);
    body->image->fillColor(image::Color(0x3080C0FFu));
    body->origin = {app::api::gui::LayoutInfo::Vertical::Bottom, app::api::gui::LayoutInfo::Horizontal::Center};
    app::api::gui::InfoWindowData data;
    data.id = "iw_camera";
    data.body = body;
    data.position = position;
    // Keeps the body at 120 x 60 pixels on a dense display too. The box worked out in the entering
    // viewport test counts on it.
    data.displayScale = false;
    auto window = std::make_shared<app::api::gui::InfoWindow>(engine, view, layer, data);
    // The window is made ready here, but releasing it is left to the caller, who must do so while
    // the layer still exists.
    window->initialize();
    window->enable();
    return window;
}

// Records the camera events of the view in order, so that a test can compare the sequence a host
// would see. Tests read it through take(), which also clears it for the next step.
class CameraManagerOnMap : public MapViewSuite {
protected:
    void SetUp() override {
        MapViewSuite::SetUp();
        // A fatal failure or a skip in the base SetUp does not end this function by itself, and
        // without a view the calls below have nothing to work on.
        if (IsSkipped() || HasFailure()) {
            return;
        }
        manager = MapCameraManager::Get(&engine(), view.get());
        ASSERT_NE(manager, nullptr);
        // Category 1 carries the camera events of this view.
        dispatcher = engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(1);
        ASSERT_NE(dispatcher, nullptr);
        for (unsigned type : {0u, 1u, 2u}) {
            auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
                [this](base::event::Event const& e) { moves.push_back({e.type, e.actionType}); });
            dispatcher->addEventListener(type, listener);
            // Type and delegate are kept together because TearDown needs both to remove the
            // listener, which refers to this fixture and must not outlive it.
            listeners.emplace_back(type, listener);
        }
    }
    void TearDown() override {
        // TearDown also runs when SetUp gave up early, so the manager may be null. In that case no
        // listener was added either, and the loop below does nothing.
        if (manager) {
            // Stopping comes first, while the listeners are still attached; then the settings that
            // tests of this class change go back to their defaults.
            manager->stop();
            manager->setEnableCameraAnimation(true);
            manager->enableGetBackNorthAtViaPoint(false);
            manager->initLevel();
        }
        for (auto const& [type, listener] : listeners) {
            dispatcher->removeEventListener(type, listener);
        }
        MapViewSuite::TearDown();
    }

    bool running() const { return manager->getAnimator()->getStatus() == ctl::TransformAnimatorStatusRunning; }
    // Key 0 is the first leg. A move with a via point has two, so this is not the length of the
    // whole flight.
    unsigned keyDuration() const { return manager->getAnimator()->getCurrentKeyTransform(0)->getDuration(); }
    // Frames until the animation has ended; answers the milliseconds played.
    int playToEnd(int maxFrames = 400) {
        int frames = 0;
        while (running() && frames < maxFrames) {
            harness->frame();
            ++frames;
        }
        EXPECT_FALSE(running()) << "still running after " << frames << " frames";
        // One frame of the test clock is 16 milliseconds, so the answer is a multiple of 16: a
        // move of 500 cannot report less than 512.
        return frames * 16;
    }
    Vector2 centre() const { return view->getVirtualViewport().getCenter(); }
    // The point of the map under the centre of the screen. It follows the camera, so a target
    // built from it must be worked out before the move begins.
    Vector3 ground() const { return view->getViewPosition(centre()); }
    double tileSize() const { return fixtures::mapSampleSite().tileSize; }
    // Hands out the events since the last call and leaves the list empty.
    std::vector<Move> take() { return std::exchange(moves, {}); }

    std::shared_ptr<MapCameraManager> manager;
    std::shared_ptr<base::event::IEventDispatcher> dispatcher;
    std::vector<std::pair<unsigned, base::event::EventListenerPtr>> listeners;
    std::vector<Move> moves;
};

TEST_F(CameraManagerOnMap, IsTheEleventhManagerAndHasTheTerrainsLevelLimitsOnceBuilt) {
    auto const& entry = app::factory::MapApiManagerFactories()[10];
    EXPECT_STREQ(entry.name, "map_camera_manager");
    EXPECT_EQ(entry.create, &app::factory::CreateMapCameraManager);
    EXPECT_EQ(harness->apiManager(view.get(), "map_camera_manager"), manager);
    EXPECT_TRUE(manager->isEnable());

    auto const& option = view->getSceneManager()->getTerrain()->getOption();
    // The steps below go up to four levels above the minimum and need a terrain maximum beyond
    // that for their expected values to hold.
    ASSERT_LT(option.cameraMinLevel + 4, option.maxLevel);
    EXPECT_EQ(manager->getCameraMinLevel(), option.cameraMinLevel);
    EXPECT_EQ(manager->getCameraMaxLevel(), option.maxLevel);

    int const low = option.cameraMinLevel;
    int const high = option.maxLevel;
    enum Which { Min, Max };
    struct Step {
        Which which;
        int level;
        int wantMin, wantMax;
    };
    // The rows build on one another, as the limits stay as the row before left them. In the fifth,
    // a minimum of low + 4 meets a maximum of low + 3 and stops there; in the sixth, the maximum
    // is held up by that minimum in the same way.
    std::vector<Step> const steps = {
        {Min, low - 1, low, high},          // below the terrain's camera minimum
        {Max, high + 1, low, high},         // above the terrain's maximum
        {Min, low + 2, low + 2, high},      // inside
        {Max, low + 3, low + 2, low + 3},   // inside
        {Min, low + 4, low + 3, low + 3},   // above the current maximum
        {Max, low + 1, low + 3, low + 3},   // below the current minimum
        {Max, high, low + 3, high},
    };
    for (auto const& [which, level, wantMin, wantMax] : steps) {
        which == Min ? manager->setCameraMinLevel(level) : manager->setCameraMaxLevel(level);
        EXPECT_EQ(manager->getCameraMinLevel(), wantMin) << (which == Min ? "min " : "max ") << level;
        EXPECT_EQ(manager->getCameraMaxLevel(), wantMax) << (which == Min ? "min " : "max ") << level;
    }
    // Undoes the narrowing: both limits come from the terrain's options again.
    manager->initLevel();
    EXPECT_EQ(manager->getCameraMinLevel(), option.cameraMinLevel);
    EXPECT_EQ(manager->getCameraMaxLevel(), option.maxLevel);
    EXPECT_DOUBLE_EQ(manager->getCameraHeightPerLevel(low),
                     view->getSceneManager()->getTerrain()->getTileSystem()->getTileInfoPerLevel(low).height);
}

TEST_F(CameraManagerOnMap, AutomaticDurationIsTheLongerOfDistanceAndAngleTimes) {
    struct Case {
        char const* name;
        Vector3 offset;
        double tilt;
        unsigned want;
    };
    double const t = tileSize();
    // In the second row the angle alone would take 500 milliseconds, so the 2500 come from the
    // distance. In the last the camera stays in place and 30.25 degrees at ten milliseconds each
    // give 302.5, cut to 302.
    std::vector<Case> const cases = {
        {"a few metres", {3, -2, 0}, 0.0, 160},
        {"many screens and a large tilt", {60 * t, 0, 0}, 50 * kOneDegree, 2500},
        {"mostly up", {0, 0, 5000 * t}, 0.0, 2600},
        {"a turn where it is", {0, 0, 0}, 30.25 * kOneDegree, 302},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 target = ground() + c.offset;
        // A target is the map point to be shown in x and y, with the height of the camera in z;
        // ground() supplies the first two and home the third.
        target.z = home.z + c.offset.z;
        // The duration of 0 asks for the automatic one. The three flags after it are automatic
        // elevation, queueing behind a running move, and sending a completion notice.
        manager->moveAt(target, EulerAngle(0, c.tilt, 0), 0, false, false, true);
        ASSERT_TRUE(running());
        EXPECT_EQ(keyDuration(), c.want);
        int const played = playToEnd();
        EXPECT_GE(played, int(c.want));
        // Time passes in steps of 16, so the end may come up to two frames late, but not later.
        EXPECT_LT(played, int(c.want) + 32);
        EXPECT_EQ(take(), (std::vector<Move>{S, N, E}));
        manager->jumpAt(home, EulerAngle(), false);
        // The jump back changes the height, and the tile system takes that up in a frame; without
        // it the next case would start from the old level.
        harness->frame();
        take();
    }
}

TEST_F(CameraManagerOnMap, AutoElevationFliesOnlyLongMostlyLevelMoves) {
    struct Case {
        char const* name;
        Vector3 offset;
        int keys;
    };
    double const t = tileSize();
    // A flight needs both a long way and a mostly level one. The second row is too short, and the
    // third climbs 3000 tile sizes over a way of 20.
    std::vector<Case> const cases = {
        {"long flight", {40 * t, 10 * t, 0}, 2},
        {"under three diagonals", {t / 2, 0, 0}, 1},
        {"mostly up", {20 * t, 0, 3000 * t}, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 target = ground() + c.offset;
        target.z = home.z + c.offset.z;
        manager->moveAt(target, EulerAngle(), 1000, true, false, false);
        // A flight is split at a via point into two legs of 600 each for the 1000 asked, so it
        // lasts 1200 in all; a plain move keeps its 1000.
        unsigned const leg = c.keys == 2 ? 600 : 1000;
        EXPECT_EQ(keyDuration(), leg);
        int const played = playToEnd();
        // Works out as 1200 for two keys and 1000 for one: the factor keys - 1 switches the
        // flight's part on, and 2 - keys the other.
        EXPECT_GE(played, 2 * 600 * (c.keys - 1) + 1000 * (2 - c.keys));
        EXPECT_LT(played, 2 * 600 * (c.keys - 1) + 1000 * (2 - c.keys) + 32);
        manager->jumpAt(home, EulerAngle(), false);
        harness->frame();
    }
}

TEST_F(CameraManagerOnMap, BackToNorthAtTheViaPointThenTheTargetOrientation) {
    manager->enableGetBackNorthAtViaPoint(true);
    EulerAngle const wanted(0, 0.5, 1.0);
    // The start is both tilted and turned, and to the other side than the wanted heading, so
    // passing through zero at the via point cannot be mistaken for leaving the orientation alone.
    manager->jumpAt(home, EulerAngle(0, 0.3, -0.7), false);
    // The tile system takes the level of the new height in the next frame.
    harness->frame();
    Vector3 target = ground() + Vector3(40 * tileSize(), 0, 0);
    target.z = home.z;
    manager->moveAt(target, wanted, 1000, true, false, false);
    EXPECT_EQ(keyDuration(), 600u);
    // Plays until the animator leaves the first key, which is the moment the via point is reached.
    while (running() && manager->getAnimator()->getCurrentKeyIndex() == 0) {
        harness->frame();
    }
    ASSERT_TRUE(running());
    // The via point has just been passed: the second leg has barely begun.
    EXPECT_NEAR(camera->getEulerOrientation().second, 0.0, 1e-3);
    EXPECT_NEAR(camera->getEulerOrientation().third, 0.0, 1e-3);
    playToEnd();
    EXPECT_NEAR(camera->getEulerOrientation().second, wanted.second, 1e-9);
    EXPECT_NEAR(camera->getEulerOrientation().third, wanted.third, 1e-9);
    Vector3 const shown = ground();
    // The target must be in the centre although the view ends tilted: the camera's own place has
    // to allow for the tilt.
    EXPECT_NEAR(shown.x, target.x, 1e-3);
    EXPECT_NEAR(shown.y, target.y, 1e-3);
}

TEST_F(CameraManagerOnMap, SecondRequestQueuesOrReplacesTheFirst) {
    struct Case {
        bool queue;
        std::vector<Move> atOnce;
        std::vector<Move> atEnd;
    };
    // Queued, the two moves form one run: one start, a notice after each, one end. Replacing
    // closes the first move at once with its notice and end before the second starts, so no
    // request goes without its notice.
    std::vector<Case> const cases = {
        {true, {S}, {N, N, E}},
        {false, {S, N, E, S}, {N, E}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.queue ? "queued" : "replacing");
        Vector3 const first = ground() + Vector3(200, 0, 0);
        // Taken before either move is asked for, so both targets are measured from the same
        // starting point.
        Vector3 const second = ground() + Vector3(0, 300, 0);
        manager->moveAt({first.x, first.y, home.z}, 300, false, false, true);
        manager->moveAt({second.x, second.y, home.z}, 300, false, c.queue, true);
        EXPECT_EQ(take(), c.atOnce);
        int const played = playToEnd();
        EXPECT_EQ(take(), c.atEnd);
        // Queued moves play one after the other, 300 + 300; a replacing move starts afresh and
        // needs its own 300 alone.
        EXPECT_GE(played, c.queue ? 600 : 300);
        Vector3 const shown = ground();
        EXPECT_NEAR(shown.x, second.x, 1e-3);
        EXPECT_NEAR(shown.y, second.y, 1e-3);
        manager->jumpAt(home, EulerAngle(), false);
        take();
    }
}

TEST_F(CameraManagerOnMap, StopSendsEveryPendingNoticeThenOneEnd) {
    // This move starts at once and the three after it queue behind it. The four are of different
    // kinds, as a notice is owed whatever the request was.
    manager->moveAt(ground() + Vector3(100, 0, 0), 500, false, false, true);
    manager->moveAt(ground() + Vector3(200, 0, 0), 500, false, true, true);
    manager->moveBy(Vector3(10, 0, 0), EulerAngle(), 500, false, true, true);
    manager->rotateAt(EulerAngle(0, 0.2, 0), 500, true, true);
    harness->frame();
    EXPECT_EQ(take(), (std::vector<Move>{S}));
    manager->stop();
    // Four notices for four requests, though just the first had begun; the start and the end stay
    // single.
    EXPECT_EQ(take(), (std::vector<Move>{N, N, N, N, E}));
    EXPECT_FALSE(running());
    // 40 frames are 640 milliseconds, longer than any one of the requests, so a queued move that
    // survived the stop would show itself.
    for (int i = 0; i < 40; ++i) {
        harness->frame();
    }
    EXPECT_TRUE(take().empty());
}

// Hosts match notices to requests by order: a request that moves nothing
// notices at once only when nothing before it still has to.
TEST_F(CameraManagerOnMap, ANoticeWithoutAMoveWaitsForTheNoticesBeforeIt) {
    // With nothing pending the notice comes alone, without a start or an end around it.
    manager->noticeWithoutMoving();
    EXPECT_EQ(take(), (std::vector<Move>{N}));

    manager->moveAt(ground() + Vector3(100, 0, 0), 300, false, false, true);
    harness->frame();
    EXPECT_EQ(take(), (std::vector<Move>{S}));
    manager->noticeWithoutMoving();
    EXPECT_TRUE(take().empty()) << "not before the running move's own";
    playToEnd();
    // The first notice belongs to the move and the second to the request that moved nothing; the
    // end still closes the run.
    EXPECT_EQ(take(), (std::vector<Move>{N, N, E}));
}

TEST_F(CameraManagerOnMap, WithAnimationOffMovesJumpButTurnsStillAnimate) {
    manager->setEnableCameraAnimation(false);
    Vector3 const target = ground() + Vector3(150, -80, 0);
    manager->moveAt({target.x, target.y, home.z}, EulerAngle(0, 0.3, 0.4), 800, false, false, true);
    // A jump sends its notice after the end, while an animated move sends it before. Everything
    // has happened by the time moveAt returns.
    EXPECT_EQ(take(), (std::vector<Move>{S, E, N}));
    EXPECT_FALSE(running());
    EXPECT_NEAR(ground().x, target.x, 1e-3);
    EXPECT_NEAR(ground().y, target.y, 1e-3);
    EXPECT_NEAR(camera->getEulerOrientation().second, 0.3, 1e-9);

    manager->moveBy(Vector3(40, 0, 0), EulerAngle(0, 0.1, 0), 800, false, false, true);
    EXPECT_EQ(take(), (std::vector<Move>{S, E, N}));
    // moveBy adds to the present state: 40 more in x, and the tilt goes from 0.3 to 0.4.
    EXPECT_NEAR(ground().x, target.x + 40, 1e-3);
    EXPECT_NEAR(camera->getEulerOrientation().second, 0.4, 1e-9);

    // The orientation given to rotateAt is the one to reach, not an addition. The turn takes its
    // 200 milliseconds even though animation is off.
    manager->rotateAt(EulerAngle(0, 0.2, 1.0), 200, false, true);
    EXPECT_EQ(take(), (std::vector<Move>{S}));
    EXPECT_GE(playToEnd(), 200);
    EXPECT_EQ(take(), (std::vector<Move>{N, E}));
    EXPECT_NEAR(camera->getEulerOrientation().third, 1.0, 1e-9);

    manager->getBackNorth(true);
    EXPECT_TRUE(running());
    playToEnd();
    EXPECT_EQ(take(), (std::vector<Move>{S, N, E}));
}

TEST_F(CameraManagerOnMap, GestureStartEndsTheAnimationButItsOwnStartDoesNot) {
    manager->moveAt(ground() + Vector3(300, 0, 0), 500, false, false, true);
    harness->frame();
    take();
    // A start event made by hand: first with the manager's own code, which it must take for its
    // own and ignore, then with a gesture's code.
    app::event::CameraApplicationEvent start;
    start.type = 0;
    start.actionType = 17;
    dispatcher->dispatch(start);
    EXPECT_TRUE(running());
    // The one event recorded is the one just dispatched; the running move adds nothing.
    EXPECT_EQ(take(), (std::vector<Move>{{0, 17}}));
    start.actionType = 3;  // a pan
    dispatcher->dispatch(start);
    EXPECT_FALSE(running());
    // The gesture's start is recorded before the notice and the end of the move it stopped. A host
    // therefore sees an end after a start that it does not belong to, and can tell by the code.
    EXPECT_EQ(take(), (std::vector<Move>{{0, 3}, N, E}));
}

TEST_F(CameraManagerOnMap, TiltAboveTheMaximumIsClampedBeforeKeysAndDuration) {
    auto const limits = app::api::MapGlobalAttributeManager::Get(&engine(), view.get());
    ASSERT_NEAR(limits->getMaxTilt(), 54 * kOneDegree, 1e-6);
    Vector3 const target = ground();
    manager->moveAt({target.x, target.y, home.z}, EulerAngle(0, 70 * kOneDegree, 0), 0, false, false, false);
    // Ten milliseconds a degree: 54 degrees, not 70.
    EXPECT_EQ(keyDuration(), 540u);
    playToEnd();
    EXPECT_NEAR(camera->getEulerOrientation().second, limits->getMaxTilt(), 1e-9);
    // The tilt must be limited before the camera's place is worked out: a place meant for 70
    // degrees would show another point when looked from at 54.
    EXPECT_NEAR(ground().x, target.x, 1e-3);
    EXPECT_NEAR(ground().y, target.y, 1e-3);
}

TEST_F(CameraManagerOnMap, BackToNorthSendsOneNoticeWhateverTheStartingOrientation) {
    struct Case {
        char const* name;
        EulerAngle from;
    };
    std::vector<Case> const cases = {
        {"tilted and turned", {0, 0.5, 1.2}},
        {"tilted, facing north", {0, 0.5, 0}},
        {"turned, not tilted", {0, 0, -0.8}},
        {"already north", {0, 0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        manager->jumpAt(home, c.from, false);
        take();
        manager->getBackNorth(true);
        playToEnd();
        auto const got = take();
        // The number of turns depends on what has to be undone, but one request owes one notice,
        // also when the camera already faces north and is level.
        EXPECT_EQ(std::count(got.begin(), got.end(), N), 1);
        EXPECT_EQ(got.back(), E);
        EXPECT_NEAR(camera->getEulerOrientation().second, 0.0, 1e-9);
        EXPECT_NEAR(camera->getEulerOrientation().third, 0.0, 1e-9);
    }
}

TEST_F(CameraManagerOnMap, EnteringViewportMovesOnlyWhatLiesOutside) {
    auto const& v = view->getVirtualViewport().getRectangle();
    auto const icon = std::make_shared<image::ImageData>(24, 32, image::PixelFormat::RGBA8888);
    auto const style = std::make_shared<TestStyle>(icon, math::algebra::Vector2T<float, float>(0.5f, 1.0f));
    float const s = harness->appInfo().graphicsDeviceInfo.densityRatio;
    // The margin is given for a scale of 1 and grows with the display. It is added once to width
    // and height, so the anchor decides how it is shared between the sides.
    auto const margin = unsigned(50 * s);
    struct Box {
        base::toolkit::SizeT<unsigned int> size;
        float ax, ay;
    };
    // At a scale of 1 the label's box is 74 x 82 and the window's 170 x 110. The icon grows with
    // the scale and the window does not, as its display scaling is off.
    Box const labelBox{{unsigned(24 * s + float(margin)), unsigned(32 * s + float(margin))}, 0.5f, 1.0f};
    Box const windowBox{{120 + margin, 60 + margin}, 0.5f, 1.0f};
    // Places the box by its anchor: with 0.5 and 1.0, a 74 x 82 box reaches 37 to the left of the
    // projected point and 82 above it. One pixel of slack allows for rounding.
    auto const inside = [&](Vector3 const& position, Box const& box) {
        Vector3 const p = view->project(position);
        double const x = p.x - box.size.width * box.ax;
        double const y = p.y - box.size.height * box.ay;
        return x >= v.x - 1 && y >= v.y - 1 && x + box.size.width <= v.x + v.width + 1 &&
               y + box.size.height <= v.y + v.height + 1;
    };
    // Turns a screen point into the map position under it for the present camera. The cases are
    // built while the camera is at home, which is why each round jumps back there first.
    auto const at = [&](double px, double py) { return view->getViewPosition({px, py}); };

    struct Case {
        char const* name;
        Vector3 position;
        bool window;
        bool moves;
    };
    // The window at x = 10 is 120 wide and centred, so its left edge lies at -50 and has to be
    // brought in. Negative or too large coordinates are positions beyond the screen.
    std::vector<Case> const cases = {
        {"label in the middle", at(v.width / 2.0, v.height / 2.0 + 20), false, false},
        {"label past the right edge", at(v.width + 200.0, v.height / 2.0), false, true},
        {"label above the top", at(v.width / 3.0, -150.0), false, true},
        {"window half out on the left", at(10.0, v.height / 2.0), true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        manager->jumpAt(home, EulerAngle(), false);
        take();
        Vector3 const before = camera->getAbsolutePosition();
        Box const& box = c.window ? windowBox : labelBox;
        if (c.window) {
            // Declared before the window that refers to it, so the layer is destroyed last; the
            // window is released before either goes.
            test::gui::TestGuiLayer layer(nullptr);
            auto const window = windowAt(&engine(), view.get(), &layer, c.position);
            EXPECT_EQ(window->getViewSize(), base::toolkit::SizeT<unsigned int>(120, 60));
            manager->moveToEnteringViewport(window, 200, true);
            window->release();
        } else {
            manager->moveToEnteringViewport(poiAt(&engine(), view.get(), c.position, style), 200, true);
        }
        EXPECT_EQ(running(), c.moves);
        playToEnd();
        // Nothing to move means no start and no end, but the notice still comes.
        EXPECT_EQ(take(), (c.moves ? std::vector<Move>{S, N, E} : std::vector<Move>{N}));
        // Compared exactly: a camera that need not move must not be touched even by rounding.
        EXPECT_EQ(camera->getAbsolutePosition() == before, !c.moves);
        EXPECT_TRUE(inside(c.position, box));
    }

    // A style without an icon: nothing to bring into view, the notice still
    // comes.
    auto const bare = std::make_shared<TestStyle>(nullptr, math::algebra::Vector2T<float, float>(0.5f, 0.5f));
    manager->moveToEnteringViewport(poiAt(&engine(), view.get(), at(v.width + 500.0, 0), bare), 200, true);
    EXPECT_FALSE(running());
    EXPECT_EQ(take(), (std::vector<Move>{N}));
}

TEST_F(CameraManagerOnMap, FitScreenOfOnePointIsTheCameraAndHidingTheViewStops) {
    // One point, or none, spans no area to fit, so the answer is the camera's present position.
    EXPECT_EQ(manager->getCameraPositionFitScreen({Vector3(1, 2, 3)}, 1.0), camera->getAbsolutePosition());
    EXPECT_EQ(manager->getCameraPositionFitScreen(std::vector<Vector3>{}, 1.0), camera->getAbsolutePosition());
    Vector3 const a = ground() + Vector3(-500, 100, 0);
    Vector3 const b = ground() + Vector3(700, -50, 0);
    Vector3 const fitted = manager->getCameraPositionFitScreen({a, b, ground()}, 1.2);
    // The points span x from -500 to 700 and y from -50 to 100 around the centre. Neither a nor b
    // is a corner of least or greatest values, so the corners are put together from both; the
    // third point lies inside and changes nothing.
    EXPECT_EQ(fitted, ctl::GetCameraPositionFitScreen(view.get(), camera, {a.x, b.y, a.z}, {b.x, a.y, b.z}, 1.2));

    manager->moveAt(ground() + Vector3(300, 0, 0), 500, false, false, true);
    harness->frame();
    take();
    view->setVisible(false);
    EXPECT_FALSE(running());
    // Hiding the view ends the move at once, without waiting for a frame, and still pays the
    // notice.
    EXPECT_EQ(take(), (std::vector<Move>{N, E}));
    view->setVisible(true);
    EXPECT_TRUE(manager->isEnable());
}

// On Mesa: the frames of a move differ from one another and the last one
// shows the target at the centre of the view.
TEST_F(CameraManagerOnMap, AnimatedMoveDrawsChangingFramesAndEndsOnTheTarget) {
    auto const site = fixtures::mapSampleSite();
    // The filled ring of the sample's polygon, between its hole and its edge.
    Vector3 const ring(site.polygonCentre.x + (site.polygonHalfSize + site.holeHalfSize) / 2, site.polygonCentre.y,
                       home.z);
    Vector3 const away(site.polygonCentre.x - 3 * site.polygonHalfSize, site.polygonCentre.y, home.z);
    manager->jumpAt(away, EulerAngle(), false);
    auto const& r = view->getViewport().getRectangle();
    int const cx = r.width / 2;
    int const cy = r.height / 2;
    std::uint32_t const colour = site.fillColour;
    // The colour has red in its highest byte, then green and blue; the lowest byte is not
    // compared.
    int const fill[3] = {int(colour >> 24), int((colour >> 16) & 0xff), int((colour >> 8) & 0xff)};
    auto const centreIsFill = [&] {
        auto const frame = harness->readBack();
        auto const c = gles::pixelAt(*frame, cx, cy);
        // Each channel may be off by 24 of 255, which leaves room for blending and rounding in the
        // drawing.
        return std::abs(c[0] - fill[0]) <= 24 && std::abs(c[1] - fill[1]) <= 24 && std::abs(c[2] - fill[2]) <= 24;
    };
    // The tiles of the target are in before the move starts.
    manager->jumpAt(ring, EulerAngle(), false);
    // The limit is in real time as well as in frames, because the tiles come from the server and
    // do not follow the test clock.
    ASSERT_TRUE(harness->framesUntil(centreIsFill, 1000000, std::chrono::minutes(1)));
    manager->jumpAt(away, EulerAngle(), false);
    harness->frame();
    take();

    manager->moveAt(ring, 500, false, false, true);
    std::vector<std::shared_ptr<image::ImageData>> frames;
    while (running() && frames.size() < 60) {
        harness->frame();
        frames.push_back(harness->readBack());
    }
    ASSERT_FALSE(running());
    // 500 milliseconds at 16 a frame are 31.25 frames.
    EXPECT_GE(frames.size(), 31u);
    int changes = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        auto& a = *frames[i - 1];
        auto& b = *frames[i];
        // Compares the whole picture with the one before it, byte for byte, and counts a pair that
        // differs anywhere.
        changes += std::memcmp(a.getBuffer(), b.getBuffer(), std::size_t(a.getLineByteLength()) * r.height) != 0;
    }
    // Half is enough, since neighbouring frames may come out equal where the camera hardly moves.
    EXPECT_GE(changes, int(frames.size()) / 2);
    harness->frame();
    // The picture is written when the check fails and not otherwise, as the message is evaluated
    // just then.
    EXPECT_TRUE(centreIsFill()) << "frame written to "
                                << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/CameraMoveEnd.png");
    EXPECT_EQ(take(), (std::vector<Move>{S, N, E}));
}

// A view built from its documents has planes from the camera constraint, not
// the lens's first 100 m far plane; a second build of the same kind shows it
// without the suite's own camera placement.
TEST_F(CameraManagerOnMap, BuiltViewHasPlanesFromTheConstraint) {
    // Counted before the view is made, so an event sent during the making is not missed by the
    // wait below.
    std::size_t const before = harness->viewEvents().size();
    auto const built = harness->makeMapView(*sharedServer(), "camera-planes", "planes");
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(harness->framesUntil([&] { return harness->viewEvents().size() > before; }, 1000000,
                                     std::chrono::minutes(2)));
    ASSERT_EQ(harness->viewEvents().back(), 3u);
    auto const& builtCamera = built->getSceneManager()->getCamera();
    auto const lense = builtCamera->getLense();
    double const far = lense->getFar();
    double const near = lense->getNear();
    EXPECT_NE(far, 100.0);
    // Applying the constraint again to a view that already obeys it must change neither plane; the
    // two comparisons below use the values read before this call.
    ctl::ConstraintorFunc::ConstraintCameraNearFar(&engine(), built.get(), builtCamera);
    EXPECT_EQ(lense->getFar(), far);
    EXPECT_EQ(lense->getNear(), near);
    auto const builtManager = MapCameraManager::Get(&engine(), built.get());
    ASSERT_NE(builtManager, nullptr);
    // The second view has a manager of its own, with limits taken from its own terrain.
    EXPECT_EQ(builtManager->getCameraMaxLevel(), built->getSceneManager()->getTerrain()->getOption().maxLevel);
    engine().removeRenderView("planes");
}

}  // namespace
}  // namespace varmo::test::api
