// The view's multitouch navigation manager on a configured map view: gesture
// states are written into the view's touch event manager between frames on
// the test clock, and the manager alone decides which of its controllers
// moves the camera.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/api/NavigationSuite.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/INodeController.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"

namespace varmo::test::navigation {
namespace {

// Identity is compared here, not behaviour: the factory table, the harness's lookup by name and
// the static Get must all lead to the manager the suite drives. The table counts from zero, so
// index 7 is the eighth entry.
TEST_F(NavigationOnMap, IsTheEighthManagerWithOneControllerPerGestureFamilyAndEveryGestureOn) {
    auto const& entry = app::factory::MapApiManagerFactories()[7];
    EXPECT_STREQ(entry.name, "map_camera_navigation_manager");
    EXPECT_EQ(entry.create, &app::factory::CreateMapMultitouchNavigationManager);
    EXPECT_EQ(harness->apiManager(view.get(), "map_camera_navigation_manager"), navigation);
    EXPECT_EQ(MapMultitouchNavigationManager::Get(&engine(), view.get()), navigation);
    EXPECT_TRUE(navigation->isEnable());

    // The harness's host is no watch: tilt stays on with everything else.
    ASSERT_EQ(harness->appInfo().systemInfo.deviceKind, 0);
    // The switches are held per gesture id and not per controller, so ids are asked whether or not
    // a controller stands behind them. Ids 0 to 17 fill the table, which makes 18 the first one
    // outside it.
    for (std::int32_t g = 0; g < 18; ++g) {
        EXPECT_TRUE(navigation->isGestureEnabled(g)) << g;
    }

    // A set of raw pointers: two gestures sharing a controller would collapse into one entry and
    // leave the size below seven.
    std::set<ctl::INodeController*> distinct;
    for (auto g : {GestureType::Pan, GestureType::Zoom, GestureType::TapAndPan, GestureType::OneFingerDoubleTap,
                   GestureType::Rotate, GestureType::RotateZoom, GestureType::Tilt}) {
        ASSERT_NE(controllerOf(g), nullptr) << gid(g);
        distinct.insert(controllerOf(g));
    }
    EXPECT_EQ(distinct.size(), 7u);
    // An eighth gesture without an eighth controller: both taps lead to the same object.
    EXPECT_EQ(controllerOf(GestureType::TwoFingerSingleTap), controllerOf(GestureType::OneFingerDoubleTap));
    for (auto g : {GestureType::OneFingerSingleTap, GestureType::TwoFingerDoubleTap, GestureType::LongTap,
                   GestureType::LongTapAndDrag, GestureType::ExclusiveRotateZoomTilt, GestureType::None}) {
        EXPECT_EQ(controllerOf(g), nullptr) << gid(g);
    }

    // Fixed centres: switched on the id's controller; an id without one
    // answers false and ignores the request.
    navigation->enableFixedCenterPoint(gid(GestureType::TwoFingerDoubleTap));
    EXPECT_FALSE(navigation->getEnableFixedCenterPoint(gid(GestureType::TwoFingerDoubleTap)));
    // Read before zoom is switched on, so the true answer further down can only come from zoom's
    // own request.
    EXPECT_FALSE(navigation->getEnableFixedCenterPoint(gid(GestureType::Zoom)));
    navigation->enableFixedCenterPoint(gid(GestureType::Zoom));
    // Asked of the controller and then of the manager, since the manager's answer has to be the
    // controller's own state and not a second copy that could drift from it.
    EXPECT_TRUE(controllerOf(GestureType::Zoom)->getUsingFixedCenterPoint());
    EXPECT_TRUE(navigation->getEnableFixedCenterPoint(gid(GestureType::Zoom)));
    EXPECT_FALSE(navigation->getEnableFixedCenterPoint(gid(GestureType::Rotate)));
    navigation->disableFixedCenterPoint(gid(GestureType::Zoom));
    EXPECT_FALSE(controllerOf(GestureType::Zoom)->getUsingFixedCenterPoint());

    // Switches outside the table are ignored rather than written past it.
    navigation->disableGesture(18);
    // The ids 18 and -1 lie directly beyond the two ends of the table.
    navigation->disableGesture(-1);
    navigation->disableAllGestures();
    // Id 5 is the pan; it stands in for the whole table in both directions.
    EXPECT_FALSE(navigation->isGestureEnabled(5));
    navigation->enableAllGestures();
    EXPECT_TRUE(navigation->isGestureEnabled(5));
}

// A second manager is built on the same view, so its start can be watched from a camera that has
// been tilted and turned beforehand.
TEST_F(NavigationOnMap, InitialisingLooksStraightDownNorthUpAndEnablingMovesNothing) {
    camera->setOrientation(ctl::GetQuaternionRollPitch(ctl::EulerAngle(0.0, 0.4, 1.1)));
    camera->updateTransform();
    Vector3 const place = camera->getAbsolutePosition();
    auto fresh = std::make_shared<MapMultitouchNavigationManager>(&engine(), view.get());
    fresh->initialize();
    auto const e = ctl::GetEulerAngleRollPitch(camera->getAbsoluteOrientation());
    EXPECT_NEAR(e.second, 0.0, 1e-9);
    EXPECT_NEAR(e.third, 0.0, 1e-9);
    // Compared exactly, because initialising may turn the camera but not shift it. The angles
    // above get a tolerance, as they are worked back out of a quaternion.
    EXPECT_EQ(camera->getAbsolutePosition(), place);

    auto const orientation = camera->getAbsoluteOrientation();
    fresh->enable();
    // One frame is run so that a move put off until the next update would show as well.
    frame();
    EXPECT_EQ(camera->getAbsolutePosition(), place);
    EXPECT_EQ(camera->getAbsoluteOrientation(), orientation);
    // This manager was made by the test and not by the harness, so the test releases it.
    fresh->release();
}

// Both gestures of a case are in progress before the manager sees a frame, so the choice rests on
// priority. The driver is begun last wherever there are two, and a manager that kept the first
// gesture begun would fail.
TEST_F(NavigationOnMap, ThePriorityGestureTakesTheCamera) {
    struct Case {
        char const* name;
        std::vector<GestureType> processed;
        GestureType driver;
    };
    // Each pair shares a gesture with the next, so together they fix one order: zoom, rotation,
    // rotate-zoom, tilt, pan, one-finger zoom. A new gesture in that order needs a pair with each
    // of its neighbours.
    std::vector<Case> const cases = {
        {"zoom over rotation", {GestureType::Rotate, GestureType::Zoom}, GestureType::Zoom},
        {"rotation over rotate-zoom", {GestureType::RotateZoom, GestureType::Rotate}, GestureType::Rotate},
        {"rotate-zoom over tilt", {GestureType::Tilt, GestureType::RotateZoom}, GestureType::RotateZoom},
        {"tilt over pan", {GestureType::Pan, GestureType::Tilt}, GestureType::Tilt},
        {"pan over one-finger zoom", {GestureType::TapAndPan, GestureType::Pan}, GestureType::Pan},
        {"one-finger zoom alone", {GestureType::TapAndPan}, GestureType::TapAndPan},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, as the front of the list and the counts below must speak of this case
        // alone.
        moves.clear();
        for (auto g : c.processed) {
            begin(g);
        }
        frame();
        EXPECT_EQ(active(), controllerOf(c.driver));
        EXPECT_TRUE(controllerOf(c.driver)->isEnable());
        for (auto g : c.processed) {
            if (g != c.driver) {
                EXPECT_FALSE(controllerOf(g)->isEnable()) << gid(g);
            }
        }
        ASSERT_FALSE(moves.empty());
        // Type 0 is a start and the code is the gesture's id. The driver's start has to come
        // first, so a loser that briefly took the camera would be caught here.
        EXPECT_EQ(moves.front(), (CameraMove{0, unsigned(gid(c.driver))}));
        // Released: the driver leaves the camera and coasts or ends.
        touch->resetAll();
        frame();
        EXPECT_EQ(active(), nullptr);
        // The coasting slot is filled even when the driver has nothing left to play out, so a
        // filled slot alone does not mean that the camera still moves.
        EXPECT_EQ(coasting(), controllerOf(c.driver));
        EXPECT_FALSE(controllerOf(c.driver)->isEnable());
        settle();
        // Counted after settling, when any coasting is over: one start paired with one end, type
        // 1, however many frames lay between.
        EXPECT_EQ(count(CameraMove{0, unsigned(gid(c.driver))}), 1);
        EXPECT_EQ(count(CameraMove{1, unsigned(gid(c.driver))}), 1);
    }
}

// Two ways a pinch can end with another gesture still running. The winner by priority keeps the
// camera while it lasts; what follows depends on the gesture left over.
TEST_F(NavigationOnMap, RotationTakesOverWhenThePinchEndsButAPanAlongsideDoesNot) {
    begin(GestureType::Rotate);
    begin(GestureType::Zoom);
    frame();
    ASSERT_EQ(active(), controllerOf(GestureType::Zoom));
    // The rotation goes on changing under the pinch, which must not be enough to win the camera.
    touch->addRotation(0.1f, float(centre().x), float(centre().y), 200.0f);
    frame();
    EXPECT_EQ(active(), controllerOf(GestureType::Zoom));

    // The end of the pinch and the next rotation value land in the same frame, so the handover is
    // expected at once, without an idle frame between.
    touch->setState(GestureType::Zoom, RecognizerState::Ended);
    touch->addRotation(0.2f, float(centre().x), float(centre().y), 200.0f);
    frame();
    EXPECT_EQ(active(), controllerOf(GestureType::Rotate));
    // Id 6 is the rotation. One start in the whole test so far shows that it was announced at the
    // handover and not already while the pinch led.
    EXPECT_EQ(count(CameraMove{0, 6}), 1);
    // The second half needs a manager with no active gesture and no busy coast left from the
    // first.
    touch->resetAll();
    settle();

    // A pan that ran alongside the pinch has no start time to compare: the
    // zoom controller keeps the camera until the pan ends.
    begin(GestureType::Zoom);
    begin(GestureType::Pan);
    frame();
    ASSERT_EQ(active(), controllerOf(GestureType::Zoom));
    touch->setState(GestureType::Zoom, RecognizerState::Ended);
    // Two frames of real pan movement follow the end of the pinch, so the pan is refused although
    // it has something to do.
    panBy(10, 0);
    frame();
    panBy(10, 0);
    frame();
    EXPECT_EQ(active(), controllerOf(GestureType::Zoom));
    EXPECT_EQ(count(CameraMove{0, 5}), 0);
    touch->setState(GestureType::Pan, RecognizerState::Ended);
    // With the pan ended too, no gesture is left to hold the zoom controller in place.
    frame();
    EXPECT_EQ(active(), nullptr);
}

TEST_F(NavigationOnMap, ASecondPinchWithoutAFrameBetweenRestartsTheZoomController) {
    begin(GestureType::Zoom);
    frame();
    touch->addZoom(240.0f, float(centre().x), float(centre().y));
    frame();
    // Id 7 is the pinch; a changed value within the same pinch adds no start.
    ASSERT_EQ(count(CameraMove{0, 7}), 1);
    // The fingers lift and land again before the next frame: the state is
    // begun as before, only the start time tells the second pinch.
    base::time::ManualClock::advance(std::chrono::milliseconds(1));
    begin(GestureType::Zoom);
    frame();
    EXPECT_EQ(active(), controllerOf(GestureType::Zoom));
    EXPECT_EQ(count(CameraMove{0, 7}), 2);
    // Unchanged, the same pinch goes on without another start.
    touch->addZoom(260.0f, float(centre().x), float(centre().y));
    frame();
    EXPECT_EQ(count(CameraMove{0, 7}), 2);
}

// The touch manager goes on reporting the rotation as processed, which is asserted in every frame,
// so the stillness comes from the navigation manager's switch and not from a lost gesture.
TEST_F(NavigationOnMap, ADisabledGestureMovesNothingWhileStillRecognised) {
    navigation->disableGesture(gid(GestureType::Rotate));
    double const before = rotation();
    Vector3 const place = camera->getAbsolutePosition();
    begin(GestureType::Rotate);
    for (int i = 1; i <= 6; ++i) {
        touch->addRotation(0.1f * float(i), float(centre().x), float(centre().y), 200.0f);
        frame();
        ASSERT_TRUE(touch->isProcessing(GestureType::Rotate));
    }
    EXPECT_EQ(active(), nullptr);
    EXPECT_DOUBLE_EQ(rotation(), before);
    EXPECT_EQ(camera->getAbsolutePosition(), place);
    EXPECT_TRUE(moves.empty());

    // Switched on again, the same gesture turns the map.
    navigation->enableGesture(gid(GestureType::Rotate));
    // The old rotation is still in progress here. It is cleared and a frame run, so that the
    // manager sees it gone before a new one begins.
    touch->resetAll();
    frame();
    begin(GestureType::Rotate);
    frame();
    for (int i = 1; i <= 6; ++i) {
        touch->addRotation(0.1f * float(i), float(centre().x), float(centre().y), 200.0f);
        frame();
    }
    EXPECT_EQ(active(), controllerOf(GestureType::Rotate));
    // The written values run from 0.1 to 0.6. Only the size of the turn is checked, not its
    // direction or its exact amount.
    EXPECT_GT(std::abs(rotation() - before), 0.1);
}

TEST_F(NavigationOnMap, ACoastingPanStopsOnATouchOrACameraInterfaceMoveButNotOnAGestureStart) {
    enum Interrupt { NewTouch, CameraInterface, GestureStart };
    struct Case {
        char const* name;
        Interrupt interrupt;
        bool stops;
    };
    auto const cameraManager = harness->manager<app::api::MapCameraManager>(view.get());
    ASSERT_NE(cameraManager, nullptr);
    for (auto const& c : std::vector<Case>{{"new touch", NewTouch, true},
                                           {"camera interface move", CameraInterface, true},
                                           {"gesture move start", GestureStart, false}}) {
        SCOPED_TRACE(c.name);
        flick();
        ASSERT_EQ(coasting(), controllerOf(GestureType::Pan));
        ASSERT_TRUE(coasting()->isBusy());
        // The flick recorded its own moves; after clearing, an end of the pan in the list belongs
        // to the interruption.
        moves.clear();
        switch (c.interrupt) {
            case NewTouch:
                touch->startFirstTouch(7);
                frame();
                break;
            case CameraInterface:
                // The move has no shift, only a turn. No frame is run afterwards, so the coast has
                // to stop within this call.
                cameraManager->moveBy(Vector3(0.0, 0.0, 0.0), ctl::EulerAngle(0.0, 0.0, 0.3), 200, false, false,
                                      false);
                break;
            case GestureStart: {
                app::event::CameraApplicationEvent other;
                other.type = 0;
                other.actionType = gid(GestureType::Zoom);
                // Sent by hand on the dispatcher the recorder also uses. It carries a gesture's
                // id, and such a start must not be taken for a move of the camera interface.
                dispatcher->dispatch(other);
                break;
            }
        }
        if (c.stops) {
            EXPECT_EQ(coasting(), nullptr);
            EXPECT_FALSE(controllerOf(GestureType::Pan)->isBusy());
            EXPECT_EQ(count(CameraMove{1, 5}), 1);
        } else {
            EXPECT_EQ(coasting(), controllerOf(GestureType::Pan));
            EXPECT_TRUE(controllerOf(GestureType::Pan)->isBusy());
        }
        // Ends the interface's move, and settling then plays out the pan that was left coasting,
        // so the next flick starts from rest.
        cameraManager->stop();
        touch->resetAll();
        settle();
    }
}

TEST_F(NavigationOnMap, ADoubleTapWhileThePanCoastsRunsTheTapZoomInstead) {
    flick();
    ASSERT_TRUE(busyCoast());
    double const before = camera->getAbsolutePosition().z;
    moves.clear();
    doubleTapAt(centre() + Vector2(40, 20));
    // A single frame has to end the pan's coast and start the tap zoom.
    frame();
    EXPECT_FALSE(controllerOf(GestureType::Pan)->isBusy());
    EXPECT_EQ(count(CameraMove{1, 5}), 1);
    EXPECT_EQ(coasting(), controllerOf(GestureType::OneFingerDoubleTap));
    EXPECT_TRUE(coasting()->isBusy());
    // The tap is already over when the manager sees it, so its controller goes straight to the
    // coasting slot and never becomes the active one.
    EXPECT_EQ(active(), nullptr);
    settle();
    // Zooming in lowers the camera: from a height of 1000 it would have to end below 900.
    EXPECT_LT(camera->getAbsolutePosition().z, before * 0.9);
    EXPECT_EQ(count(CameraMove{0, 1}), 1);
    EXPECT_EQ(count(CameraMove{1, 1}), 1);
}

}  // namespace
}  // namespace varmo::test::navigation
