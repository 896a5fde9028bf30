// The panorama navigation manager and the sphere controllers on the sphere
// terrain of a test view: gesture states and measurements are written into
// the view's touch event manager between frames on the test clock, and the
// camera moves are heard on the view's camera category with their gesture
// codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/DepthMap.h"
#include "panorama/DepthMapSupport.h"
#include "panorama/PanoramaLayerSupport.h"
#include "panorama/PanoramaNavigationSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/api/PanoramaCameraManager.h"
#include "varmo/app/api/PanoramaMultitouchNavigationManager.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/api/controller/INodeController.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/lense/ILense.h"

namespace varmo::test::panorama {
namespace {

using app::api::PanoramaCameraManager;
using app::api::PanoramaMultitouchNavigationManager;
using Func = app::api::controller::CommonSphereNodeControlFunc;
using EulerAngle = Func::EulerAngle;

// Drives the navigation manager with scripted fingers and checks where the camera aims and which
// begin and end events are heard. Gesture input is written into the rig, and the next rig.frame()
// lets the manager choose a controller and move the camera. When a fast pan is released, a
// separate accelerating controller carries the motion on, and the pan's end is heard when that
// coast is over. settle() lifts the fingers and waits for rest, so another case can follow. In a
// CameraMove, the first number is 0 for a begin and 1 for an end, the second the gesture's code.
CameraMove const kPanBegin{0, 5};
CameraMove const kPanEnd{1, 5};
CameraMove const kZoomBegin{0, 7};
CameraMove const kZoomEnd{1, 7};

// The pixel at the centre of the view, whose aim rig.centre() reports. A drag by dx brings the
// scene point at kCx - dx to it.
constexpr double kCx = 400.0;
constexpr double kCy = 300.0;

// The third angle is left out of the comparison.
void expectSameAngles(EulerAngle const& a, EulerAngle const& b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.first, b.first, tolerance);
    EXPECT_NEAR(a.second, b.second, tolerance);
}

class SphereNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        cameras = rig.add(std::make_shared<PanoramaCameraManager>(&rig.engine, &view, true));
        restart(true);
    }
    // A navigation manager made afresh, as the view configuration makes it.
    void restart(bool withDoubleTap) {
        // The first call has nothing to replace. Later calls release the old manager and take it
        // out of the registry before adding the new one, so the entry under GetName() is free.
        if (navigation) {
            navigation->release();
            rig.registry->removeApiManager(PanoramaMultitouchNavigationManager::GetName());
        }
        navigation = rig.add(std::make_shared<PanoramaMultitouchNavigationManager>(&rig.engine, &view, withDoubleTap));
    }
    // Null when no gesture is being handled. That includes a coast, which runs on a controller of
    // its own.
    app::api::controller::INodeController* current() const { return navigation->getCurrentController().get(); }
    app::api::controller::INodeController* pan() const {
        return navigation->getGestureController(GestureType::Pan).get();
    }
    // A missing accelerating controller and an idle one both count as not coasting.
    bool coasting() const {
        auto const& accelerating = navigation->getAccelatingController();
        return accelerating && accelerating->isBusy();
    }
    // Lifts every finger and lets the camera come to rest.
    void settle() {
        rig.endPan();
        rig.endZoom();
        // The limit of 100 frames, 1.6 s at 16 ms each, is well past the longest coast of 400 ms.
        // A coast that does not stop therefore fails the check below instead of hanging the test.
        for (int i = 0; i < 100 && (current() != nullptr || coasting()); ++i) {
            rig.frame();
        }
        // In a helper, ASSERT_FALSE returns from settle() alone; the calling test is marked as
        // failed but goes on.
        ASSERT_FALSE(coasting());
    }
    // A pan whose last two steps each moved `step` pixels to the right,
    // still held.
    void dragRight(double step) {
        // The first frame, without movement, lets the pan begin before it travels. Two equal steps
        // then fix the release speed, since their average is the step itself.
        rig.beginPan();
        rig.frame();
        rig.panBy(step, 0.0);
        rig.frame();
        rig.panBy(step, 0.0);
        rig.frame();
    }
    void look(EulerAngle const& angles) {
        // The second angle is π/2 when level, while rig.centre() reports 0 there, so callers add
        // the wanted tilt to π/2.
        sphere.camera().setOrientation(Func::GetQuaternion(angles));
        sphere.camera().updateTransform();
    }

    // Members are built in this order and destroyed in reverse. The sphere and the rig take the
    // view, and the rig also takes the directory's path, so both must be declared after what they
    // use.
    ScopedTempDir dir{"varmo-panorama-navigation"};
    PanoramaTestView view{"pano"};
    SphereRig sphere{view};
    PanoramaCameraRig rig{view, dir.path()};
    std::shared_ptr<PanoramaCameraManager> cameras;
    std::shared_ptr<PanoramaMultitouchNavigationManager> navigation;
};

TEST_F(SphereNavigationTest, ControllersByGesture) {
    EXPECT_EQ(PanoramaMultitouchNavigationManager::GetName(), "panorama_camera_navigation_manager");
    EXPECT_EQ(PanoramaMultitouchNavigationManager::Get(&rig.engine, &view), navigation);
    struct Case {
        GestureType gesture;
        char const* withDoubleTap;
        char const* without;
    };
    // A null name means that no controller is expected. Of these gestures, the one-finger double
    // tap alone depends on the constructor's flag.
    for (auto const& c : std::vector<Case>{
             {GestureType::Pan, "SpherePanCameraController", "SpherePanCameraController"},
             {GestureType::Zoom, "SphereZoomCameraControler", "SphereZoomCameraControler"},
             {GestureType::OneFingerDoubleTap, "WayscopeDoubleTapCameraControler", nullptr},
             {GestureType::TwoFingerDoubleTap, nullptr, nullptr},
             {GestureType::Rotate, nullptr, nullptr},
         }) {
        SCOPED_TRACE(static_cast<int>(c.gesture));
        for (bool withDoubleTap : {true, false}) {
            restart(withDoubleTap);
            auto const controller = navigation->getGestureController(c.gesture);
            char const* const expected = withDoubleTap ? c.withDoubleTap : c.without;
            if (expected == nullptr) {
                EXPECT_EQ(controller, nullptr);
            } else {
                // This must be an ASSERT, since the lines after it dereference the controller.
                ASSERT_NE(controller, nullptr);
                EXPECT_EQ(controller->getName(), expected);
                EXPECT_TRUE(controller->canStoppable());
            }
        }
    }
}

TEST_F(SphereNavigationTest, ThePanFollowsTheFingerAndKeepsAwayFromThePoles) {
    struct Case {
        char const* name;
        double tilt;  // of the camera before the drag, radians above the horizon
        double dx, dy;
        bool keepsVertical;
    };
    // When a drag would aim too close to a pole, its vertical part is dropped whole and not
    // shortened, while the sideways part still counts: at a tilt of 0.7, a drag of (30, 150) moves
    // the camera as (30, 0) would. A positive dy, the finger moving down, raises the aim.
    for (auto const& c : std::vector<Case>{
             {"level, sideways", 0.0, 80.0, 0.0, true},
             {"level, upwards", 0.0, -30.0, 60.0, true},
             {"raised, within reach", 0.7, 30.0, 100.0, true},
             {"raised, too steep", 0.7, 30.0, 150.0, false},
             {"lowered, too steep", -0.7, -20.0, -150.0, false},
         }) {
        SCOPED_TRACE(c.name);
        look(EulerAngle(0.0, math::PI / 2.0 + c.tilt, 0.3));
        rig.moves.clear();
        auto const before = rig.centre();
        ASSERT_NEAR(before.second, c.tilt, 1e-9);
        rig.beginPan();
        rig.frame();
        // Without movement the camera is only aimed again.
        expectSameAngles(rig.centre(), before);
        // The begin is heard as soon as the finger is down, before any travel.
        EXPECT_EQ(rig.moves, std::vector<CameraMove>{kPanBegin});

        // The scene point under (centre - drag) comes to the centre.
        auto const expected = rig.at(kCx - c.dx, c.keepsVertical ? kCy - c.dy : kCy);
        // The expected aim had to be looked up before this step, because the same pixel shows
        // another direction once the camera has turned.
        rig.panBy(c.dx, c.dy);
        rig.frame();
        expectSameAngles(rig.centre(), expected);
        settle();
    }
}

// Eight long drags, each in many small steps, used to carry the aim to 78°
// up or down, though no drag aims past 60°. Each now ends at the limit,
// up or down.
TEST_F(SphereNavigationTest, LongDragsStopAtTheSteepestAim) {
    double const limit = 60.0 * math::DegToRad;
    struct Case {
        char const* name;
        double fovDegrees;
        double dx, dy;
        int steps;
    };
    // The cases vary the step count, the field of view and the sideways share, so the limit must
    // hold for many steps as well as for a single large one.
    for (auto const& c : std::vector<Case>{
             {"up, 33 steps a drag", 60.0, 0.0, 330.0, 33},
             {"down, 33 steps a drag", 60.0, 0.0, -330.0, 33},
             {"up, 10 steps a drag", 60.0, 0.0, 110.0, 10},
             {"up and sideways, a narrow field", 30.0, 100.0, 330.0, 10},
             {"down and sideways, one step a drag", 60.0, 330.0, -165.0, 1},
         }) {
        SCOPED_TRACE(c.name);
        look(EulerAngle(0.0, math::PI / 2.0, 0.3));
        sphere.camera().getLense()->setFov(c.fovDegrees * math::DegToRad);
        // The new field of view has to be built into the lens before the first frame of the drags
        // uses it.
        sphere.camera().getLense()->buildTransform();
        double steepest = 0.0;
        for (int drag = 0; drag < 8; ++drag) {
            rig.beginPan();
            rig.frame();
            for (int step = 1; step <= c.steps; ++step) {
                // The arguments grow with the step number and reach the full dx and dy in the last
                // step.
                rig.panBy(c.dx * step / c.steps, c.dy * step / c.steps);
                rig.frame();
                // The aim is measured after every step, so passing the limit and coming back
                // within one drag is caught too.
                steepest = std::max(steepest, std::abs(rig.centre().second));
            }
            settle();
            // A released drag may coast and move the aim further, so the resting position is
            // measured as well.
            steepest = std::max(steepest, std::abs(rig.centre().second));
        }
        EXPECT_LE(steepest, limit + 1e-9) << steepest / math::DegToRad << " degrees";
        // The aim must also come within 5° of the limit, between 55° and 60°; without this, a
        // camera that hardly moved would pass.
        EXPECT_GT(steepest, limit - 5.0 * math::DegToRad) << "the drags reach the limit";
        EXPECT_EQ(rig.centre().second > 0.0, c.dy > 0.0) << "the way the drags went";
    }
}

TEST_F(SphereNavigationTest, AReleaseCoastsByItsSpeed) {
    struct Case {
        float scale;
        double step;      // of each of the last two finger steps, pixels
        double distance;  // of the coast, pixels; 0 for none
        double duration;  // of the coast, milliseconds
    };
    // The speed is twice the average of the last two steps. At 1.0 nothing coasts. Up to 16 times
    // the scale the coast is short: 20 px at scale 2 is within 32 and takes 120 ms, while at scale
    // 1 it is past 16 and takes 400 ms. At scale 2, a speed of 150 is raised to 160, 250 is kept
    // and 400 is cut to 300.
    for (auto const& c : std::vector<Case>{
             {2.0f, 0.5, 0.0, 0.0},        // average doubled step 1.0
             {2.0f, 10.0, 20.0, 120.0},    // 20 px: within 32
             {1.0f, 10.0, 20.0, 400.0},    // past 16
             {2.0f, 75.0, 160.0, 400.0},   // 150 px
             {2.0f, 125.0, 250.0, 400.0},  // 250 px
             {2.0f, 200.0, 300.0, 400.0},  // 400 px
         }) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " step " << c.step);
        // The scale is set before restart(), so no manager made under the previous case's scale
        // takes part.
        rig.engine.appInfo.graphicsDeviceInfo.density = c.scale;
        restart(true);
        look(EulerAngle(0.0, math::PI / 2.0, 0.0));
        rig.moves.clear();
        dragRight(c.step);
        // The aim while the finger is still down; a release without a coast must leave it
        // unchanged.
        auto const held = rig.centre();
        // The first step comes in the frame of the release, 1 ms into the
        // eased-out curve; the last in the first frame at its duration.
        double const first = c.distance == 0.0 ? 0.0 : c.distance * std::pow(1.0 - 1.0 / c.duration, 3.0);
        // At 16 ms a frame, 120 ms needs 8 frames (7.5 rounded up) and 400 ms needs 25. For 20 px
        // over 120 ms, the first step computed above is 20 * (119 / 120)³, about 19.5 px.
        int const frames = static_cast<int>(std::ceil(c.duration / 16.0));
        auto const expected = rig.at(kCx - first, kCy);
        rig.endPan();
        rig.frame();
        // The pan's controller is given up in the frame of the release, whether or not a coast
        // follows.
        EXPECT_EQ(current(), nullptr);
        if (c.distance == 0.0) {
            EXPECT_FALSE(coasting());
            EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kPanBegin, kPanEnd}));
            expectSameAngles(rig.centre(), held);
            continue;
        }
        EXPECT_TRUE(coasting());
        expectSameAngles(rig.centre(), expected);
        // One frame short of the duration the coast must still be running, with no end heard; the
        // single frame after it finishes the coast and reports the end.
        rig.frames(frames - 1);
        EXPECT_EQ(rig.moves, std::vector<CameraMove>{kPanBegin});
        EXPECT_TRUE(coasting());
        rig.frame();
        EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kPanBegin, kPanEnd}));
        EXPECT_FALSE(coasting());
    }
}

TEST_F(SphereNavigationTest, APanAfterASlowReleaseStartsFresh) {
    look(EulerAngle(0.0, math::PI / 2.0, 0.0));
    rig.beginPan();
    rig.frame();
    rig.panBy(100.0, 0.0);
    rig.frame();
    // After 100 px of travel, two steps of 0.25 bring the speed down to 0.5, too slow to coast.
    // The earlier 100 px must influence neither this release nor the next pan.
    rig.panBy(0.25, 0.0);
    rig.frame();
    rig.panBy(0.25, 0.0);
    rig.frame();
    rig.endPan();
    rig.frame();
    ASSERT_FALSE(coasting());
    ASSERT_EQ(rig.moves, (std::vector<CameraMove>{kPanBegin, kPanEnd}));

    // The next finger turns the view by its own travel only.
    rig.beginPan();
    rig.frame();
    // Looked up once the new pan has begun and before it moves, so that anything carried over from
    // the first pan would show as a difference.
    auto const expected = rig.at(kCx - 10.0, kCy);
    rig.panBy(10.0, 0.0);
    rig.frame();
    expectSameAngles(rig.centre(), expected);
}

TEST_F(SphereNavigationTest, APinchNarrowsTheFieldWithinItsLimits) {
    auto const lense = sphere.camera().getLense();
    rig.beginZoom(400.0f);
    rig.frame();
    EXPECT_EQ(rig.moves, std::vector<CameraMove>{kZoomBegin});
    struct Step {
        float span;
        double fovDegrees;
    };
    // Ten pixels of span change the field by 1°, and fingers moving apart narrow it. A step that
    // would leave the 30° to 90° range is dropped whole, and the span it is measured from stays
    // too: after 750 is refused, 500 counts as 50 px from 450 and gives 50°, not 250 px from 750.
    for (auto const& step : std::vector<Step>{
             {450.0f, 55.0},  // 50 px apart: 5° narrower
             {750.0f, 55.0},  // would reach 25°: dropped
             {500.0f, 50.0},  // measured from 450
             {300.0f, 70.0},
             {200.0f, 80.0},
             {50.0f, 80.0},   // would reach 95°: dropped
             {150.0f, 85.0},  // measured from 200
         }) {
        SCOPED_TRACE(step.span);
        rig.zoomTo(step.span);
        rig.frame();
        EXPECT_NEAR(lense->getFov(), step.fovDegrees * math::DegToRad, 1e-9);
    }
    rig.endZoom();
    rig.frame();
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kZoomBegin, kZoomEnd}));
}

TEST_F(SphereNavigationTest, PanWinsOverZoomAndZoomOverDoubleTap) {
    rig.beginPan();
    rig.beginZoom(200.0f);
    // Both gestures are ready in the same frame, so the order of choice decides and not which
    // finger came first. The losing zoom reports no begin.
    rig.frame();
    EXPECT_EQ(current(), pan());
    EXPECT_EQ(rig.moves, std::vector<CameraMove>{kPanBegin});
    settle();

    rig.moves.clear();
    rig.beginZoom(200.0f);
    // The same contest one rank lower: the double tap arrives together with the pinch and is
    // passed over.
    rig.doubleTapAt(kCx, kCy);
    rig.frame();
    EXPECT_EQ(current(), navigation->getGestureController(GestureType::Zoom).get());
    EXPECT_EQ(rig.moves, std::vector<CameraMove>{kZoomBegin});
    settle();
}

TEST_F(SphereNavigationTest, EveryGestureBeginsAndEndsOnceUnlessTakenOver) {
    // A pan released without moving ends in the frame of its release.
    rig.beginPan();
    rig.frame();
    rig.endPan();
    rig.frame();
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kPanBegin, kPanEnd}));

    // A pan taking over a pinch: the pinch never ends on its own.
    rig.moves.clear();
    rig.beginZoom(200.0f);
    rig.frame();
    rig.beginPan();
    rig.frame();
    rig.endPan();
    rig.endZoom();
    rig.frame();
    // Listeners cannot count on an end for each begin: the pinch that was taken over leaves its
    // begin without one.
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kZoomBegin, kPanBegin, kPanEnd}));
}

TEST_F(SphereNavigationTest, DisablingThePanMidwayReleasesIt) {
    // The finger is still down when the pan is disabled. The manager treats this like a release,
    // so the drag's speed turns into a coast.
    dragRight(75.0);
    navigation->disableGesture(GestureType::Pan);
    EXPECT_FALSE(navigation->isGestureEnabled(GestureType::Pan));
    rig.frame();
    EXPECT_EQ(current(), nullptr);
    EXPECT_TRUE(coasting());
    // The end is still outstanding, because the coast belongs to the pan.
    EXPECT_EQ(rig.moves, std::vector<CameraMove>{kPanBegin});
    navigation->enableGesture(GestureType::Pan);
    // The pan is enabled again with the finger still down, but settle() lifts it before the next
    // frame. No second pan begins, and the moves hold a single pair.
    settle();
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kPanBegin, kPanEnd}));
}

TEST_F(SphereNavigationTest, WhatStopsACoast) {
    struct Case {
        char const* name;
        std::function<void()> act;
        bool stops;
        std::vector<CameraMove> heard;  // after the pan's begin
    };
    // Sends a begin event straight to the camera category, as another source of camera changes
    // would, without any controller moving the camera.
    auto const beginEvent = [this](std::uint32_t code) {
        app::event::CameraApplicationEvent begin;
        begin.type = 0;
        begin.actionType = code;
        rig.camera->dispatch(begin);
    };
    // A touch, a new gesture and a programmatic move end the coast, each with its own order of
    // events: the pan's end comes before the new zoom's begin, but after the begin of the
    // programmatic move, code 17. A foreign begin event with the pan's own code 5 is heard and
    // stops nothing.
    std::vector<Case> const cases = {
        {"a first touch", [this] { rig.touch->startFirstTouch(3); rig.frame(); }, true, {kPanEnd}},
        {"a new gesture", [this] { rig.beginZoom(100.0f); rig.frame(); }, true, {kPanEnd, kZoomBegin}},
        {"a programmatic move",
         [this] {
             cameras->rotateAt(EulerAngle(0.0, math::PI / 2.0, 1.0), 0.0, 100, false);
         },
         true,
         {{0, 17}, kPanEnd}},
        {"another gesture's change", [&] { beginEvent(5); }, false, {kPanBegin}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        dragRight(75.0);
        rig.endPan();
        rig.frame();
        ASSERT_TRUE(coasting());
        // Drops the pan's begin, so the list shows what the action itself caused.
        rig.moves.clear();
        c.act();
        // The programmatic move runs no frame of its own, so the coast has to stop within the
        // rotateAt() call.
        EXPECT_EQ(coasting(), !c.stops);
        EXPECT_EQ(rig.moves, c.heard);
        settle();
        cameras->disable();
    }
}

TEST_F(SphereNavigationTest, GestureIdsOutsideTheTableAreIgnored) {
    // The valid ids are 0 to 17. The samples sit just outside both ends and at the extremes of a
    // 32-bit integer, where a wrong index calculation would show.
    std::vector<std::int32_t> const outside = {-1, 18, 1000, INT_MIN, INT_MAX};
    for (auto value : outside) {
        navigation->disableGesture(static_cast<GestureType>(value));
        EXPECT_FALSE(navigation->isGestureEnabled(static_cast<GestureType>(value)));
    }
    // Disabling ids outside the table must not have changed an entry inside it.
    for (std::int32_t g = 0; g < 18; ++g) {
        EXPECT_TRUE(navigation->isGestureEnabled(static_cast<GestureType>(g))) << g;
    }
    // Now the opposite direction: with all 18 disabled, enabling ids outside the table must not
    // switch one of them on.
    navigation->disableAllGestures();
    for (auto value : outside) {
        navigation->enableGesture(static_cast<GestureType>(value));
    }
    for (std::int32_t g = 0; g < 18; ++g) {
        EXPECT_FALSE(navigation->isGestureEnabled(static_cast<GestureType>(g))) << g;
    }
    navigation->enableAllGestures();
    // A real pan shows that the manager still works after all the calls with ids outside the
    // table.
    rig.beginPan();
    rig.frame();
    EXPECT_EQ(rig.moves, std::vector<CameraMove>{kPanBegin});
}

TEST_F(SphereNavigationTest, ADoubleTapWithoutADoubleTapControllerIsIgnored) {
    restart(false);
    rig.doubleTapAt(kCx, kCy);
    // Two frames, because a double tap that was handled would report its begin in the first and
    // its end in the second.
    rig.frames(2);
    EXPECT_TRUE(rig.moves.empty());
}

TEST_F(SphereNavigationTest, ADoubleTapBeforeAnyPanoramaDoesNothing) {
    struct Case {
        char const* name;
        bool terrain;
    };
    // Depth maps are there to be asked; a panorama is not.
    rig.add(std::make_shared<app::api::DepthMapManager>(&rig.engine, &view))
        ->addDepthMap(DecodeDepthImage(fixtures::defaultDepthMap()), "elsewhere");
    for (auto const& c : std::vector<Case>{{"no terrain yet", false}, {"the sphere, no panorama yet", true}}) {
        SCOPED_TRACE(c.name);
        // Both states are set here explicitly, so the first case runs with no terrain at all and
        // the second with the sphere put back.
        view.getSceneManager()->setTerrain(c.terrain ? sphere.terrain : nullptr);
        rig.moves.clear();
        rig.doubleTapAt(kCx, kCy);
        rig.frame();
        // Even with nothing to move to, the double tap, code 1, reports a begin and, one frame
        // later, its end, so listeners are not left waiting.
        EXPECT_EQ(rig.moves, (std::vector<CameraMove>{{0, 1}}));
        rig.frame();
        EXPECT_EQ(rig.moves, (std::vector<CameraMove>{{0, 1}, {1, 1}}));
    }
}

}  // namespace
}  // namespace varmo::test::panorama
