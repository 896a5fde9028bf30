// The gesture-driven camera controllers on a configured map view. Gesture
// values are written with the touch event manager's writers frame by frame
// on the test clock, each controller is driven in its owner's calling order
// (enable, start, frames, disable, startAccelation, stop when not busy), and
// the camera is read through the view's project and getViewPosition.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/PanTiltCameraController.h"
#include "varmo/app/api/controller/RotationCameraController.h"
#include "varmo/app/api/controller/TransformAnimator.h"
#include "varmo/app/api/controller/ZoomCameraController.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test::api {
namespace {

namespace ctl = app::api::controller;
using app::input::touch::GestureType;
using app::input::touch::RecognizerState;
using app::input::touch::TouchEventManager;
using ctl::Vector2;
using ctl::Vector3;

// Straight-line distance between two screen points. Tests that follow a map point compare it with
// 1.0, so a held point may drift by less than one pixel through projection and float gesture
// values.
double pixelDistance(Vector2 const& a, Vector2 const& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Fixture that registers every controller it makes, so none outlives the view. Gesture values go
// in through touch, time moves only when a frame is run, and results are read back from camera and
// from the recorded moves.
class ControllerOnMap : public GestureMapViewSuite {
protected:
    void SetUp() override {
        GestureMapViewSuite::SetUp();
        // A fatal failure or skip in the suite's SetUp returns only from that function, so it has
        // to be checked again here before navigation is used.
        if (IsSkipped() || HasFailure()) {
            return;
        }
        // The view's own navigation would drive its controllers from the
        // same gesture states; these tests drive theirs alone.
        navigation->disableAllGestures();
    }
    void TearDown() override {
        // Controllers were built with raw pointers to the engine and the view, so they are
        // released and dropped before the suite's own TearDown runs. A controller that a test
        // already released gets a second release here.
        for (auto const& controller : controllers) {
            controller->release();
        }
        controllers.clear();
        GestureMapViewSuite::TearDown();
    }

    // Builds a controller on the shared engine and view, with any further constructor arguments
    // after those two, and initializes it before handing it out. The fixture keeps a share of it,
    // so a controller made inside a loop lives on until TearDown even when the loop's own pointer
    // is gone.
    template <class C, class... A>
    std::shared_ptr<C> make(A... args) {
        auto controller = std::make_shared<C>(&engine(), view.get(), args...);
        controller->initialize();
        controllers.push_back(controller);
        return controller;
    }

    // Whether anything was drawn does not matter here.
    static void frame() { harness->frame(); }
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    }
    static Vector2 centre() { return view->getVirtualViewport().getCenter(); }
    // Projects a map position and drops the z of the result, leaving a point that can be compared
    // with finger positions.
    static Vector2 screenOf(Vector3 const& p) {
        Vector3 const s = view->project(p);
        return {s.x, s.y};
    }

    // The opening half of the owner's calling order: the controller is enabled before it is
    // started. Gesture values must be initialised on touch before this call, as the tests do with
    // panDown or an init writer.
    static void begin(ctl::INodeController& controller) {
        controller.enable();
        controller.start();
    }
    // The closing half of the owner's order. startAccelation decides whether inertia follows; only
    // a controller that is not busy is stopped here, while a coasting one is left to finish and
    // send its own end, which tests find in moves after coast.
    static void end(ctl::INodeController& controller) {
        controller.disable();
        controller.startAccelation();
        if (!controller.isBusy()) {
            controller.stop();
        }
    }
    // Frames until the controller stops coasting; the test-clock
    // milliseconds it coasted.
    static int coast(ctl::INodeController& controller, int maxFrames = 200) {
        int ms = 0;
        // The frame cap turns a controller that never settles into a failed duration check instead
        // of a hang. With the default of 200 frames the loop gives up at 3200 ms. A controller
        // that is already idle returns 0.
        while (controller.isBusy() && ms < maxFrames * 16) {
            frame();
            ms += 16;
        }
        return ms;
    }

    // Inside the allowed box, finite, with near and far set for its place.
    void expectCameraSound() {
        Vector3 const p = camera->getAbsolutePosition();
        // Checked first and fatally, since comparing a NaN or infinite position with the box says
        // nothing useful. ASSERT leaves only this helper, so a caller that wants to end the whole
        // test has to ask HasFatalFailure itself.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            << p.x << ", " << p.y << ", " << p.z;
        // Constraining a position that is already inside the box must give the same position back,
        // so any difference beyond 1e-6 means the controller left the camera outside.
        Vector3 const boxed = ctl::ConstraintorFunc::ConstraintMinMaxPosition(&engine(), view.get(), p);
        EXPECT_NEAR(boxed.x, p.x, 1e-6);
        EXPECT_NEAR(boxed.y, p.y, 1e-6);
        EXPECT_NEAR(boxed.z, p.z, 1e-6);
        auto const lense = camera->getLense();
        double const nearPlane = lense->getNear();
        double const farPlane = lense->getFar();
        // Recomputes the planes for the camera's present place and writes them to its lense, which
        // is why the old values are read beforehand. Equal values before and after show that the
        // controller had already updated them for its last move.
        ctl::ConstraintorFunc::ConstraintCameraNearFar(&engine(), view.get(), camera);
        EXPECT_DOUBLE_EQ(lense->getNear(), nearPlane);
        EXPECT_DOUBLE_EQ(lense->getFar(), farPlane);
    }

    double height() const { return camera->getAbsolutePosition().z; }
    // The second angle of the result is read as the tilt and the third, in the next method, as the
    // rotation. Both are in radians.
    double tilt() const { return ctl::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).second; }
    double rotation() const { return ctl::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).third; }
    // Height the tile system gives for a level. The tap test takes midpoints between neighbouring
    // levels from it, so that a start height lies clearly inside one level.
    double levelHeight(int level) const {
        return view->getSceneManager()->getTerrain()->getTileSystem()->getTileInfoPerLevel(level).height;
    }

    // Pan helpers: the finger's place relative to where it went down.
    double panTime = 0.0;
    // Starts a fresh pan: the clock of the samples goes back to 1000 and the recognizer state to
    // Began. It has to run before begin, and again for each new gesture in the same test.
    void panDown(Vector2 const& at) {
        panTime = 1000.0;
        touch->initPan(float(at.x), float(at.y), panTime);
        touch->setState(GestureType::Pan, RecognizerState::Began);
    }
    // Adds one movement step, not a total: ten calls with (12, -7) carry the finger by (120, -70).
    // The sample time advances by 16 ms, the same as a frame, so a step of 12 pixels per frame
    // reads as 0.75 pixels per millisecond.
    void panBy(double dx, double dy) {
        panTime += 16.0;
        touch->addPan(float(dx), float(dy), panTime);
    }

    // Shared ownership of everything make has returned, in order of creation; emptied only in
    // TearDown.
    std::vector<std::shared_ptr<ctl::INodeController>> controllers;
};

// The first value tells a start (0) from an end (1); the second is the same in both and differs
// between the kinds of controller, as the expectations of the other tests show.
CameraMove const kPanStart{0, 5};
CameraMove const kPanEnd{1, 5};

// ---- framework ----

TEST_F(ControllerOnMap, SmoothControllerSendsOneEndPerStartAndWaitsForItsAnimation) {
    auto const pan = make<ctl::SmoothPanCameraController>();
    // No finger movement: nothing animates, the end comes from
    // startAccelation at once and a second stop sends nothing.
    panDown(centre());
    begin(*pan);
    frame();
    end(*pan);
    pan->stop();
    EXPECT_EQ(moves, (std::vector<CameraMove>{kPanStart, kPanEnd}));

    // A stop asked while a key still plays waits for the animator.
    moves.clear();
    panDown(centre());
    begin(*pan);
    panBy(1, 0);
    frame();
    // The rest of the test depends on a key still playing: with an idle animator the stop below
    // would send its end at once and the deferral would go untested.
    ASSERT_EQ(pan->getAnimator()->getStatus(), ctl::TransformAnimatorStatusRunning);
    pan->stop();
    EXPECT_EQ(moves, (std::vector<CameraMove>{kPanStart}));
    // Disabling is what delivers the end that the earlier stop left pending. The stop after it
    // finds the move already ended and adds nothing, so one start is matched by exactly one end.
    pan->disable();
    EXPECT_EQ(moves, (std::vector<CameraMove>{kPanStart, kPanEnd}));
    pan->stop();
    EXPECT_EQ(moves, (std::vector<CameraMove>{kPanStart, kPanEnd}));
}

TEST_F(ControllerOnMap, DirectControllerSendsNoEndFromAGestureWithoutInertia) {
    auto const tiltController = make<ctl::TiltCameraController>();
    touch->initTilt({float(centre().x), float(centre().y)});
    begin(*tiltController);
    frame();
    // The closing calls are written out instead of using end, because end would also call stop.
    // That keeps the moment visible at which startAccelation has run but no end has been sent.
    tiltController->disable();
    tiltController->startAccelation();
    EXPECT_FALSE(tiltController->isBusy());
    EXPECT_EQ(moves, (std::vector<CameraMove>{{0, 8}}));
    tiltController->stop();
    tiltController->stop();
    // The direct controllers always send.
    EXPECT_EQ(moves, (std::vector<CameraMove>{{0, 8}, {1, 8}, {1, 8}}));
}

TEST_F(ControllerOnMap, HidingTheViewMidGestureEndsTheMoveAndStopsFollowingTheGesture) {
    auto const tiltController = make<ctl::TiltCameraController>();
    touch->initTilt({float(centre().x), float(centre().y)});
    begin(*tiltController);
    frame();
    double const before = tilt();
    // Hiding disables the controller and sends the end immediately. Showing the view again does
    // not enable it, so the tilt value written afterwards is ignored and the angle stays exactly
    // the same over three frames.
    view->setVisible(false);
    EXPECT_FALSE(tiltController->isEnable());
    view->setVisible(true);
    touch->addTilt(0.8f);
    frames(3);
    EXPECT_DOUBLE_EQ(tilt(), before);
    EXPECT_EQ(moves, (std::vector<CameraMove>{{0, 8}, {1, 8}})) << "the start heard its end when the view hid";
}

TEST_F(ControllerOnMap, MaximumTiltTableHoldsTheGlobalMaximumForEveryLevel) {
    auto const attributes = app::api::MapGlobalAttributeManager::Get(&engine(), view.get());
    ASSERT_NE(attributes, nullptr);
    double const saved = attributes->getMaxTilt();
    attributes->setMaxTilt(0.61);
    auto const tiltController = make<ctl::TiltCameraController>();
    // The global maximum is put back before the table is read, so the table can match only if the
    // controller copied the value while it was being made. Restoring it also keeps the changed
    // limit away from later users of the attributes.
    attributes->setMaxTilt(saved);
    auto const& table = tiltController->getMaxTiltPerLevel();
    ASSERT_EQ(table.size(), 26u);
    for (double entry : table) {
        // The expected value passes through float because the limit does. 0.61f widened to double
        // is about 1.4e-8 away from 0.61, far more than EXPECT_DOUBLE_EQ tolerates.
        EXPECT_DOUBLE_EQ(entry, double(0.61f));
    }
}

// ---- pan ----

TEST_F(ControllerOnMap, PanKeepsTheFirstTouchedPointUnderTheFinger) {
    auto const pan = make<ctl::SmoothPanCameraController>();
    // Off centre on purpose, so that holding the view's centre cannot pass for holding the touched
    // point. The finger goes from (-60, 40) to (60, -30) relative to the centre.
    Vector2 const down = centre() + Vector2(-60, 40);
    Vector3 const grabbed = view->getViewPosition(down);
    panDown(down);
    begin(*pan);
    Vector2 travel{0, 0};
    for (int i = 0; i < 10; ++i) {
        panBy(12, -7);
        travel = travel + Vector2(12, -7);
        frame();
    }
    // The finger rests: in that one frame the running key is stretched to
    // its whole 32 ms and ends where the finger is.
    frame();
    EXPECT_GE(pan->getAnimator()->getElapsedTime(), 32u);
    EXPECT_LT(pixelDistance(screenOf(grabbed), down + travel), 1.0);
    expectCameraSound();
    // Further still frames leave the camera where it is.
    Vector3 const still = camera->getAbsolutePosition();
    // With no new movement the animator has no key left to play, so the position is compared for
    // exact equality, not within a tolerance.
    frames(2);
    EXPECT_EQ(camera->getAbsolutePosition(), still);
    end(*pan);
    coast(*pan);
    EXPECT_EQ(moves.back(), kPanEnd);
}

TEST_F(ControllerOnMap, PanReleasedBelowTheFlickSpeedEndsWithoutInertia) {
    auto const pan = make<ctl::SmoothPanCameraController>();
    // The flick threshold is a speed in millimetres per millisecond, so it takes the display's
    // density to turn it into pixels. As an example, at 254 ppi there are 10 pixels to a
    // millimetre, and a threshold of 0.1 would give 0.1 * 10 * 16 * 0.5 = 8 pixels per frame.
    double const pixelsPerMillimeter = view->getGraphicsDevice()->getInfo().ppi / 25.4;
    // Half the threshold speed, in pixels per 16 ms frame.
    double const step = pan->getFlickThreshold() * pixelsPerMillimeter * 16.0 * 0.5;
    panDown(centre());
    begin(*pan);
    for (int i = 0; i < 5; ++i) {
        panBy(step, 0);
        frame();
    }
    // Still frames let the running key play out before the release, so that a busy controller
    // afterwards could only mean inertia.
    frames(3);
    end(*pan);
    EXPECT_FALSE(pan->isBusy());
    EXPECT_EQ(moves, (std::vector<CameraMove>{kPanStart, kPanEnd}));
}

TEST_F(ControllerOnMap, FlickCoastsWithCubicOutInsideTheBox) {
    auto const pan = make<ctl::SmoothPanCameraController>();
    panDown(centre());
    begin(*pan);
    for (int i = 0; i < 5; ++i) {
        // The steps grow from 40 to 120 pixels per frame, so the finger is still speeding up when
        // it is lifted and the release counts as a flick.
        panBy(40.0 + 20.0 * i, 0);
        frame();
    }
    end(*pan);
    ASSERT_TRUE(pan->isBusy());
    std::vector<double> steps;
    int ms = 0;
    while (pan->isBusy() && ms < 2000) {
        Vector3 const before = camera->getAbsolutePosition();
        frame();
        ms += 16;
        steps.push_back(std::abs(camera->getAbsolutePosition().x - before.x));
        expectCameraSound();
    }
    // Coasting may last from 250 to 700 ms. One frame of 16 ms is allowed on either side because
    // time is only counted in whole frames.
    EXPECT_GE(ms, 250 - 16);
    EXPECT_LE(ms, 700 + 16);
    // Cubic out: every step no larger than the one before; the last ones
    // next to nothing.
    for (std::size_t i = 1; i < steps.size(); ++i) {
        // Comparing neighbouring steps checks the shape of the easing without knowing its
        // distance. The small factor and the 1e-9 absorb rounding, which matters most near the
        // end, where the steps approach zero.
        EXPECT_LE(steps[i], steps[i - 1] * 1.0001 + 1e-9) << "frame " << i;
    }
    ASSERT_GE(steps.size(), 3u);
    EXPECT_LT(steps.back(), steps.front() * 0.1);
    EXPECT_EQ(moves.back(), kPanEnd);
}

TEST_F(ControllerOnMap, ReleasingACoastingControllerStopsIt) {
    auto const pan = make<ctl::SmoothPanCameraController>();
    panDown(centre());
    begin(*pan);
    for (int i = 0; i < 3; ++i) {
        panBy(80, 0);
        frame();
    }
    end(*pan);
    ASSERT_TRUE(pan->isBusy());
    // Release has to end the inertia as well: the controller is idle at once, and the following
    // frames must not move the camera from where the release left it.
    pan->release();
    EXPECT_FALSE(pan->isBusy());
    Vector3 const left = camera->getAbsolutePosition();
    frames(3);
    EXPECT_EQ(camera->getAbsolutePosition(), left);
}

TEST_F(ControllerOnMap, FlickTowardsTheEdgeStopsAtTheBox) {
    auto const pan = make<ctl::SmoothPanCameraController>();
    // Each round drags 1600 pixels along both axes and then coasts, so six rounds push far in one
    // direction. The camera is checked in each dragging frame and again after coasting, since both
    // paths have to respect the box.
    for (int flick = 0; flick < 6; ++flick) {
        panDown(centre());
        begin(*pan);
        for (int i = 0; i < 4; ++i) {
            panBy(-400, -400);
            frame();
            expectCameraSound();
        }
        end(*pan);
        coast(*pan);
        expectCameraSound();
    }
}

// ---- zoom ----

struct PinchCase {
    char const* name;
    // Finger measure at the start and at the end of the pinch. A larger end value is a spread and
    // brings the camera down.
    float from, to;
    bool fixedCentre;
};

TEST_F(ControllerOnMap, PinchKeepsTheMapPointUnderItsCentre) {
    for (auto const& c : std::vector<PinchCase>{{"spread", 200, 320, false},
                                                {"close", 300, 200, false},
                                                {"fixed centre", 200, 320, true}}) {
        SCOPED_TRACE(c.name);
        auto const zoom = make<ctl::SmoothZoomCameraController>();
        zoom->setUsingFixedCenterPoint(c.fixedCentre);
        Vector2 const pinch = centre() + Vector2(90, -50);
        // With the fixed centre on, the pinch position must have no influence: the fingers stay at
        // their offset place while the map point under the view's centre is the one that has to
        // hold.
        Vector2 const kept = c.fixedCentre ? centre() : pinch;
        Vector3 const ground = view->getViewPosition(kept);
        double const before = height();
        touch->initZoom(c.from, float(pinch.x), float(pinch.y));
        begin(*zoom);
        for (int i = 1; i <= 6; ++i) {
            // The measure is interpolated in six equal steps, so 200 to 320 is written as 220, 240
            // and so on up to 320. The kept point is checked after each of them, which would
            // reveal a lag that a check at the end alone would miss.
            touch->addZoom(c.from + (c.to - c.from) * float(i) / 6.0f, float(pinch.x), float(pinch.y));
            frame();
            EXPECT_LT(pixelDistance(screenOf(ground), kept), 1.0) << "frame " << i;
            expectCameraSound();
        }
        EXPECT_EQ(height() < before, c.to > c.from);
        zoom->disable();
        // Any inertia is cancelled before the camera goes home; a controller still coasting would
        // otherwise move it during the next case.
        zoom->stopAccelation();
        camera->setPosition(home);
        camera->updateTransform();
    }
}

TEST_F(ControllerOnMap, AFrameScalesTheDistanceByTheSpreadsRatioWithinHalfAndTwice) {
    auto const zoom = make<ctl::SmoothZoomCameraController>();
    // The camera's distance to the ground under the centre after the frames
    // of one pinch through the measures, as a share of the distance before.
    auto const pinch = [&](std::vector<float> const& measures) {
        camera->setPosition(home);
        camera->updateTransform();
        Vector3 const ground = view->getViewPosition(centre());
        double const before = (home - ground).length();
        touch->initZoom(measures.front(), float(centre().x), float(centre().y));
        // The controller is only enabled here, and later disabled without startAccelation, so the
        // result holds the frames' own scaling and no inertia.
        zoom->enable();
        for (std::size_t i = 1; i < measures.size(); ++i) {
            touch->addZoom(measures[i], float(centre().x), float(centre().y));
            frame();
        }
        zoom->disable();
        return (camera->getAbsolutePosition() - ground).length() / before;
    };
    EXPECT_NEAR(pinch({200, 220}), 200.0 / 220.0, 1e-6) << "spread by a tenth";
    EXPECT_NEAR(pinch({200, 180}), 200.0 / 180.0, 1e-6) << "closed by a tenth";
    // However the moves fall into frames, the same spread gives the same
    // zoom, and closing back returns.
    EXPECT_NEAR(pinch({200, 210, 230, 260}), pinch({200, 260}), 1e-6);
    // The two ratios cancel out: 200/260 * 260/200 = 1, so the camera returns to its starting
    // distance.
    EXPECT_NEAR(pinch({200, 260, 200}), 1.0, 1e-6);
    // Fingers that triple their spread between two frames would ask for a
    // third of the distance in one frame (a linear share of the change: less
    // than nothing); one frame changes it to half at the nearest, to twice
    // at the farthest.
    EXPECT_NEAR(pinch({100, 300}), 0.5, 1e-6);
    // The ratio would be 300/100 = 3, which is above the limit for a single frame, so the distance
    // only doubles.
    EXPECT_NEAR(pinch({300, 100}), 2.0, 1e-6);
}

TEST_F(ControllerOnMap, PinchInertiaNeedsAQuickPinchAndCoastsBriefly) {
    auto const zoom = make<ctl::SmoothZoomCameraController>();
    double const threshold = zoom->getPinchThreshold();
    ASSERT_GT(threshold, 1.0);
    struct Case {
        char const* name;
        double step;
        bool coasts;
    };
    // The steps derive from the controller's own threshold, so the cases stay on their sides of it
    // if it changes: nine tenths of it must end at once, four times it must coast.
    for (auto const& c : std::vector<Case>{{"slow", threshold * 0.9, false}, {"quick", threshold * 4, true}}) {
        SCOPED_TRACE(c.name);
        camera->setPosition(home);
        camera->updateTransform();
        moves.clear();
        float value = 300.0f;
        touch->initZoom(value, float(centre().x), float(centre().y));
        begin(*zoom);
        for (int i = 0; i < 4; ++i) {
            value += float(c.step);
            touch->addZoom(value, float(centre().x), float(centre().y));
            frame();
        }
        // Taken after the last dragging frame, so lastDistance is the distance at the moment of
        // release and whatever changes from here on is inertia.
        Vector3 const ground = view->getViewPosition(centre());
        auto const distance = [&] { return (camera->getAbsolutePosition() - ground).length(); };
        double const lastDistance = distance();
        end(*zoom);
        EXPECT_EQ(zoom->isBusy(), c.coasts);
        if (!c.coasts) {
            EXPECT_EQ(moves.back(), (CameraMove{1, 7}));
            continue;
        }
        // Each frame scaled the distance by -(step / measure before it); no
        // coasting step scales it by more than half the larger of the last
        // two.
        double const lastRatio = c.step / (value - 2.0 * c.step);
        int ms = 0;
        // startAccelation takes the first step itself.
        double previous = distance();
        // lastRatio divides by the measure before the third of the four steps, 300 plus two steps.
        // That measure is smaller than the one before the fourth, so its ratio is the larger of
        // the last two. For a step of 10 it is 10 / 320, about 0.031, which limits each coasting
        // step to about 1.6 percent.
        EXPECT_LE(1.0 - previous / lastDistance, lastRatio * 0.5 * 1.0001);
        while (zoom->isBusy() && ms < 1000) {
            frame();
            ms += 16;
            EXPECT_LE(1.0 - distance() / previous, lastRatio * 0.5 * 1.0001);
            previous = distance();
        }
        EXPECT_GE(ms, 100 - 16);
        EXPECT_LE(ms, 300 + 16);
        EXPECT_LT(distance(), lastDistance);
        EXPECT_LT(pixelDistance(screenOf(ground), centre()), 1.0);
        EXPECT_EQ(moves.back(), (CameraMove{1, 7}));
        expectCameraSound();
    }
}

TEST_F(ControllerOnMap, PinchStartingOnOnePixelNeverMakesTheCameraInfinite) {
    // Two fingers down on one pixel measure 0; the next frames divide by the
    // previous measure.
    auto const zoom = make<ctl::SmoothZoomCameraController>();
    touch->initZoom(0.0f, float(centre().x), float(centre().y));
    begin(*zoom);
    frame();
    expectCameraSound();
    // The repeated 0 and the jump to 40 both have a zero measure before them, so neither has a
    // usable ratio. From 40 on the ratios are real: 40/90 falls under the half limit and counts as
    // 0.5, and 90/150 gives 0.6, which brings the camera below home.
    for (float value : {0.0f, 40.0f, 90.0f, 150.0f}) {
        touch->addZoom(value, float(centre().x), float(centre().y));
        frame();
        expectCameraSound();
    }
    // The zoom goes on from the first non-zero measure.
    EXPECT_LT(height(), home.z);
    end(*zoom);
    coast(*zoom);
    expectCameraSound();
}

TEST_F(ControllerOnMap, OneFingerZoomCoastsOnlyAfterALargeChangeAndBriefly) {
    auto const zoom = make<ctl::ZoomCameraController>();
    struct Case {
        char const* name;
        float step;
        bool coasts;
    };
    // Three steps are written per case, so the measure ends at 345, 420 or 180. The last two cases
    // differ only in direction, which shows that the size of the change, not its sign, decides
    // about coasting.
    for (auto const& c : std::vector<Case>{{"small", 15.0f, false}, {"large", 40.0f, true}, {"large out", -40.0f, true}}) {
        SCOPED_TRACE(c.name);
        camera->setPosition(home);
        camera->updateTransform();
        Vector3 const ground = view->getViewPosition(centre());
        float value = 300.0f;
        touch->initZoom(value, float(centre().x), float(centre().y));
        begin(*zoom);
        for (int i = 0; i < 3; ++i) {
            value += c.step;
            touch->addZoom(value, float(centre().x), float(centre().y));
            frame();
        }
        // The measure grows as the finger travels up, which zooms out.
        EXPECT_EQ(height() > home.z, c.step > 0);
        end(*zoom);
        EXPECT_EQ(zoom->isBusy(), c.coasts);
        // coast returns 0 for the small case, so the one upper limit serves all cases. The map
        // point under the centre is compared after coasting and therefore covers the inertia too.
        EXPECT_LE(coast(*zoom), 200 + 16);
        EXPECT_LT(pixelDistance(screenOf(ground), centre()), 1.0);
        expectCameraSound();
    }
}

TEST_F(ControllerOnMap, TapZoomGoesHalfwayIntoTheNextLevelAboutItsPoint) {
    // The first gesture given is the one that zooms in by a level, the second the one that zooms
    // out.
    auto const tap = make<ctl::TapZoomCameraController>(GestureType::OneFingerDoubleTap, GestureType::TwoFingerSingleTap);
    auto const& option = view->getSceneManager()->getTerrain()->getOption();
    auto const levelOf = [&](double h) { return ctl::detail::terrainLevelAtHeight(*view->getSceneManager()->getTerrain(), h); };
    auto const tapAt = [&](GestureType gesture, Vector2 const& at) {
        app::input::touch::TapPoints taps{};
        // Both tap slots get the same position, so the helper serves a one-finger and a two-finger
        // gesture alike. The state has to be Ended for the tap to count as reported.
        taps[0].used = taps[1].used = true;
        taps[0].position = taps[1].position = {float(at.x), float(at.y)};
        touch->setState(gesture, RecognizerState::Ended);
        touch->setTapPos(taps, gesture);
    };
    struct Case {
        char const* name;
        GestureType gesture;
        int fromLevel;
        int toLevel;
        unsigned code;
    };
    int const top = option.maxLevel;
    std::vector<Case> const cases = {
        {"double tap", GestureType::OneFingerDoubleTap, 14, 15, 1},
        {"double tap at level 20", GestureType::OneFingerDoubleTap, 20, std::min(21, top), 1},
        {"double tap at the top", GestureType::OneFingerDoubleTap, top, top, 1},
        {"two-finger tap", GestureType::TwoFingerSingleTap, 14, 13, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed start levels may not exist on a terrain with a lower maximum level, so such
        // cases are skipped.
        if (c.fromLevel > top) {
            continue;
        }
        // Midway between the heights of two neighbouring levels, so rounding cannot put the camera
        // into the wrong one. For the case at the top level this is also the target height: the
        // camera ends as high as it began, yet the controller still runs its full animation.
        double const startHeight = (levelHeight(c.fromLevel) + levelHeight(c.fromLevel + 1)) * 0.5;
        camera->setPosition({home.x, home.y, startHeight});
        camera->updateTransform();
        ASSERT_EQ(levelOf(startHeight), c.fromLevel);
        Vector2 const point = c.gesture == GestureType::OneFingerDoubleTap ? centre() + Vector2(70, 30) : centre();
        Vector3 const ground = view->getViewPosition(point);
        // The two-finger tap is reported 100 pixels left of the centre while the centre's map
        // point is expected to hold, which shows that zooming out does not use the tapped place.
        // The double tap is expected to hold the point it touched.
        tapAt(c.gesture, c.gesture == GestureType::OneFingerDoubleTap ? point : centre() + Vector2(-100, 0));
        begin(*tap);
        // No frame runs between begin and end. A tap has no movement to follow, so the whole zoom
        // is played by what startAccelation sets going, and the controller must be busy right
        // after.
        end(*tap);
        ASSERT_TRUE(tap->isBusy());
        int const ms = coast(*tap);
        EXPECT_GE(ms, 250 - 16);
        EXPECT_LE(ms, 250 + 16);
        // Half of the gap to the following level is taken off the target level's height. With
        // heights of 800 and 400 for the two levels the camera should stop at 800 - 0.5 * 400 =
        // 600.
        double const want = levelHeight(c.toLevel) - 0.5 * std::abs(levelHeight(c.toLevel) - levelHeight(c.toLevel + 1));
        // The lowest height the position box allows.
        double const lowest = ctl::ConstraintorFunc::ConstraintMinMaxPosition(&engine(), view.get(), {home.x, home.y, 0.0}).z;
        EXPECT_NEAR(height(), std::max(want, lowest), want * 0.01);
        // When the box stops the camera above the wanted height, the zoom is cut short and the
        // tapped point need not stay in place, so only the height is compared then.
        if (want >= lowest) {
            EXPECT_LT(pixelDistance(screenOf(ground), point), 1.0);
        }
        EXPECT_EQ(moves.back(), (CameraMove{1, c.code}));
        expectCameraSound();
        // Clears the reported tap; otherwise the next case, or the part without any tap after the
        // loop, would still find it.
        touch->resetAll();
    }

    // Neither tap reported: nothing moves and the move ends at once.
    camera->setPosition(home);
    camera->updateTransform();
    begin(*tap);
    // Drops the start that begin has just sent, so the comparison at the end sees nothing but the
    // end of the move.
    moves.clear();
    end(*tap);
    EXPECT_FALSE(tap->isBusy());
    EXPECT_EQ(camera->getAbsolutePosition(), home);
    EXPECT_EQ(moves, (std::vector<CameraMove>{{1, 17}}));
}

// ---- tilt ----

TEST_F(ControllerOnMap, TiltAppliesHalfOfEachChangeNowAndHalfInTheNextFrame) {
    auto const tiltController = make<ctl::TiltCameraController>();
    touch->initTilt({float(centre().x), float(centre().y)});
    begin(*tiltController);
    frame();
    double const start = tilt();
    // The value 0.2 asks for a turn of 0.1. Half of that, 0.05, is applied in the frame that sees
    // it and the other 0.05 in the next one, which gives the 0.05, 0.1, 0.1 expected here.
    touch->addTilt(0.2f);
    frame();
    // The controller turns half of each tilt value.
    EXPECT_NEAR(tilt() - start, 0.05, 1e-6);
    // Fingers held still: the pending half once, then nothing.
    frame();
    EXPECT_NEAR(tilt() - start, 0.1, 1e-6);
    frame();
    EXPECT_NEAR(tilt() - start, 0.1, 1e-6);
    expectCameraSound();
}

TEST_F(ControllerOnMap, TiltStopsAtItsLimitsKeepingTheCentresMapPoint) {
    auto const attributes = app::api::MapGlobalAttributeManager::Get(&engine(), view.get());
    ASSERT_NE(attributes, nullptr);
    auto const tiltController = make<ctl::TiltCameraController>();
    Vector3 const ground = view->getViewPosition(centre());
    touch->initTilt({float(centre().x), float(centre().y)});
    begin(*tiltController);
    struct Step {
        char const* name;
        float value;
        double want;
    };
    for (auto const& [name, value, want] : std::vector<Step>{{"past the maximum", 20.0f, attributes->getMaxTilt()},
                                                             {"past the minimum", -20.0f, attributes->getMinTilt()}}) {
        SCOPED_TRACE(name);
        // Tilt values are totals since the fingers went down, so -20 after 20 is a change of -40.
        // Both are far beyond any limit, and the second has to turn the camera back from the
        // maximum all the way to the minimum.
        touch->addTilt(value);
        // Two frames, because the second half of the change is only applied in the frame after it
        // was written.
        frames(2);
        EXPECT_NEAR(tilt(), want, 1e-6);
        EXPECT_LT(pixelDistance(screenOf(ground), centre()), 1.0);
        expectCameraSound();
    }
}

TEST_F(ControllerOnMap, TiltInertiaLastsBetweenTwoAndFiveHundredMilliseconds) {
    auto const tiltController = make<ctl::TiltCameraController>();
    struct Case {
        char const* name;
        float step;
        int frames;
    };
    for (auto const& c : std::vector<Case>{{"short quick", 0.05f, 3}, {"long quick", 0.12f, 10}}) {
        SCOPED_TRACE(c.name);
        // The previous case leaves the camera tilted and moved by its inertia. Without the reset
        // the second case could reach a tilt limit early, and its duration would say nothing about
        // the speed.
        camera->setOrientation(ctl::Quaternion::Identity());
        camera->setPosition(home);
        camera->updateTransform();
        touch->initTilt({float(centre().x), float(centre().y)});
        begin(*tiltController);
        float value = 0.0f;
        for (int i = 0; i < c.frames; ++i) {
            value += c.step;
            touch->addTilt(value);
            frame();
        }
        end(*tiltController);
        ASSERT_TRUE(tiltController->isBusy());
        int const ms = coast(*tiltController);
        EXPECT_GE(ms, 200 - 16);
        EXPECT_LE(ms, 500 + 16);
        expectCameraSound();
    }
}

// ---- rotation ----

double angleBetween(double a, double b) { return std::remainder(a - b, 2.0 * std::numbers::pi); }

TEST_F(ControllerOnMap, RotationTurnsAboutTheFingersOrTheFixedCentre) {
    struct Case {
        char const* name;
        bool rotateZoom;
        bool fixedCentre;
    };
    for (auto const& c : std::vector<Case>{{"rotation", false, false},
                                           {"rotation, fixed centre", false, true},
                                           {"rotate-zoom", true, false},
                                           {"rotate-zoom, fixed centre", true, true}}) {
        SCOPED_TRACE(c.name);
        camera->setOrientation(ctl::Quaternion::Identity());
        camera->setPosition(home);
        camera->updateTransform();
        std::shared_ptr<ctl::INodeController> controller;
        if (c.rotateZoom) {
            controller = make<ctl::SmoothRotateZoomCameraController>();
        } else {
            controller = make<ctl::SmoothRotationCameraController>();
        }
        // Set before the gesture begins, through the common interface, so that one loop body can
        // serve both controller classes.
        controller->setUsingFixedCenterPoint(c.fixedCentre);
        Vector2 const fingers = centre() + Vector2(-80, 60);
        Vector2 const pivot = c.fixedCentre ? centre() : fingers;
        Vector3 const ground = view->getViewPosition(pivot);
        touch->initRotation(float(fingers.x), float(fingers.y), 200.0f);
        // The rotate-zoom controller reads a pinch measure as well. It is set to 200 and never
        // changed, so rotation is the only input and the distance should not be affected.
        touch->initZoom(200.0f, float(fingers.x), float(fingers.y));
        begin(*controller);
        for (int i = 1; i <= 5; ++i) {
            // Angles are totals, not steps: after five frames the fingers have turned by 0.03 * 5
            // = 0.15, which is the rotation expected below.
            touch->addRotation(0.03f * float(i), float(fingers.x), float(fingers.y), 200.0f);
            frame();
        }
        // Still frames let the pending part of the last step arrive before the angle is read.
        frames(3);
        EXPECT_NEAR(std::abs(angleBetween(rotation(), 0.0)), 0.15, 1e-3);
        EXPECT_LT(pixelDistance(screenOf(ground), pivot), 1.0);
        expectCameraSound();
        // Steps of 0.03 rad are too slow to coast.
        moves.clear();
        end(*controller);
        EXPECT_FALSE(controller->isBusy());
        // The start was cleared away beforehand, so a single entry means that the move ended once.
        EXPECT_EQ(moves.size(), 1u);
    }
}

TEST_F(ControllerOnMap, RotationWithStillFingersAppliesThePendingHalfOnce) {
    auto const rotationController = make<ctl::SmoothRotationCameraController>();
    touch->initRotation(float(centre().x), float(centre().y), 200.0f);
    begin(*rotationController);
    frame();
    // Unlike a tilt value, a rotation is applied in full: 0.2 gives 0.1 in its own frame and 0.1
    // in the next, and nothing in the third.
    touch->addRotation(0.2f, float(centre().x), float(centre().y), 200.0f);
    frame();
    EXPECT_NEAR(angleBetween(rotation(), 0.0), 0.1, 1e-6);
    frame();
    EXPECT_NEAR(angleBetween(rotation(), 0.0), 0.2, 1e-6);
    frame();
    EXPECT_NEAR(angleBetween(rotation(), 0.0), 0.2, 1e-6);
}

// Each step is applied half at once and half in the next frame; a gesture
// that ends in the frame of its last step (slow frames, a wheel) keeps all
// of it.
TEST_F(ControllerOnMap, AGestureEndedInTheFrameOfItsLastStepKeepsAllOfIt) {
    struct Case {
        char const* name;
        std::function<std::shared_ptr<ctl::INodeController>()> make;
        std::function<void()> down;
        std::function<void()> step;
        std::function<double()> read;
        // The full turn in radians that the one step must produce: 0.1 for the tilt, which halves
        // its value of 0.2, and 0.2 for the rotation.
        double whole;
    };
    float const x = float(centre().x);
    float const y = float(centre().y);
    std::vector<Case> const cases = {
        {"tilt", [&] { return make<ctl::TiltCameraController>(); },
         [&] {
             touch->initTilt({x, y});
         },
         [&] { touch->addTilt(0.2f); }, [&] { return tilt(); }, 0.1},
        {"rotation", [&] { return make<ctl::SmoothRotationCameraController>(); },
         [&] { touch->initRotation(x, y, 200.0f); }, [&] { touch->addRotation(0.2f, x, y, 200.0f); },
         [&] { return rotation(); }, 0.2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        camera->setOrientation(ctl::Quaternion::Identity());
        camera->setPosition(home);
        camera->updateTransform();
        auto const controller = c.make();
        c.down();
        begin(*controller);
        frame();
        double const start = c.read();
        c.step();
        frame();
        // Fatal, because the check after disable only means something if half of the step is still
        // pending at this point.
        ASSERT_NEAR(angleBetween(c.read(), start), c.whole / 2.0, 1e-6) << "half of the step in its frame";
        // Disabling applies the pending half directly. The angle is read before another frame
        // runs, so the rest cannot have come from one.
        controller->disable();
        EXPECT_NEAR(angleBetween(c.read(), start), c.whole, 1e-6);
        frames(2);
        EXPECT_NEAR(angleBetween(c.read(), start), c.whole, 1e-6) << "and nothing after the end";
        expectCameraSound();
        // Ends the move without startAccelation, so no inertia runs on into the next case, which
        // uses the same camera.
        controller->stop();
    }
}

TEST_F(ControllerOnMap, RotationInertiaIsCappedInSpeedAndLength) {
    struct Case {
        char const* name;
        bool rotateZoom;
        float slowStep;
        float quickStep;
        int minMs, maxMs;
        // Largest turn allowed per millisecond of coasting. 0.02 comes to 0.32 rad in a frame of
        // 16 ms; the 1e9 of the rotate-zoom case in effect switches the check off.
        double maxPerMs;
    };
    std::vector<Case> const cases = {
        // Just under the limits: float gesture values differ by a little more
        // or less than their nominal steps.
        {"rotation", false, 0.0399f, 0.2f, 200, 400, 0.02},
        {"rotate-zoom", true, 0.0499f, 0.2f, 300, 1500, 1e9},
    };
    for (auto const& c : cases) {
        for (bool quick : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (quick ? " quick" : " slow"));
            camera->setOrientation(ctl::Quaternion::Identity());
            camera->setPosition(home);
            camera->updateTransform();
            std::shared_ptr<ctl::INodeController> controller;
            if (c.rotateZoom) {
                controller = make<ctl::SmoothRotateZoomCameraController>();
            } else {
                controller = make<ctl::SmoothRotationCameraController>();
            }
            touch->initRotation(float(centre().x), float(centre().y), 200.0f);
            touch->initZoom(200.0f, float(centre().x), float(centre().y));
            begin(*controller);
            float const step = quick ? c.quickStep : c.slowStep;
            for (int i = 1; i <= 4; ++i) {
                touch->addRotation(step * float(i), float(centre().x), float(centre().y), 200.0f);
                frame();
            }
            end(*controller);
            EXPECT_EQ(controller->isBusy(), quick);
            int ms = 0;
            double previous = rotation();
            // The cap of 3000 ms is above the longest duration allowed, so a controller that does
            // not stop fails the upper limit below and does not hang the test.
            while (controller->isBusy() && ms < 3000) {
                frame();
                ms += 16;
                // angleBetween takes the remainder by a full turn, so crossing the wrap does not
                // look like a jump: from 3.1 to -3.1 is counted as about 0.083 rad, not 6.2.
                EXPECT_LE(std::abs(angleBetween(rotation(), previous)), c.maxPerMs * 16.0 + 1e-9);
                previous = rotation();
            }
            if (quick) {
                EXPECT_GE(ms, c.minMs - 16);
                EXPECT_LE(ms, c.maxMs + 16);
            }
            expectCameraSound();
        }
    }
}

TEST_F(ControllerOnMap, RotateZoomStepChangesTheDistanceByAtMostAQuarter) {
    auto const controller = make<ctl::SmoothRotateZoomCameraController>();
    Vector3 const ground = view->getViewPosition(centre());
    auto const distance = [&] { return (camera->getAbsolutePosition() - ground).length(); };
    touch->initRotation(float(centre().x), float(centre().y), 200.0f);
    touch->initZoom(200.0f, float(centre().x), float(centre().y));
    begin(*controller);
    // Each value is a huge change against the one before, 200 to 2000, then down to 10, then up to
    // 3000. Three frames run per value, so the quarter limit is checked against all that a single
    // change causes, including any part applied later.
    for (float value : {2000.0f, 10.0f, 3000.0f}) {
        double const before = distance();
        touch->addZoom(value, float(centre().x), float(centre().y));
        frames(3);
        EXPECT_LE(std::abs(distance() / before - 1.0), 0.25 + 1e-9) << value;
        expectCameraSound();
    }
}

// ---- every controller under random gestures ----

TEST_F(ControllerOnMap, RandomGesturesKeepTheCameraFiniteInTheBoxWithItsPlanes) {
    struct Kind {
        char const* name;
        // Called once per kind, so the controller under test is made only when its turn comes.
        std::function<std::shared_ptr<ctl::INodeController>()> make;
        // Writes one frame's gesture values.
        std::function<void(std::mt19937&)> write;
        std::function<void()> down;
    };
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The running gesture totals, shared by reference between the lambdas: down sets those its
    // kind uses to a start value and write adds random steps to them.
    float measure = 0.0f;
    float angle = 0.0f;
    float tiltValue = 0.0f;
    // Each coordinate is the centre's scaled by a factor between 0 and 2. For a centre at x = 400,
    // a draw of -0.5 gives 200 and a draw of 0.5 gives 600.
    auto const randomCentre = [&](std::mt19937& rng) {
        return Vector2(centre().x * (1.0 + unit(rng)), centre().y * (1.0 + unit(rng)));
    };
    // The seed is fixed, so a failing gesture comes up again on the next run.
    std::mt19937 rng(20261215);
    std::vector<Kind> const kinds = {
        {"pan", [&] { return make<ctl::SmoothPanCameraController>(); },
         [&](std::mt19937& r) { panBy(unit(r) * 300.0, unit(r) * 300.0); },
         [&] { panDown(randomCentre(rng)); }},
        {"tilt", [&] { return make<ctl::TiltCameraController>(); },
         [&](std::mt19937& r) { touch->addTilt(tiltValue += unit(r) * 0.5f); },
         [&] { touch->initTilt({float(centre().x), float(centre().y)}); tiltValue = 0.0f; }},
        {"pinch", [&] { return make<ctl::SmoothZoomCameraController>(); },
         [&](std::mt19937& r) {
             // A distance between two fingers cannot be negative, so the measure is held at 0. It
             // can stay there for several frames, which brings up the zero measure again and
             // again.
             measure = std::max(0.0f, measure + unit(r) * 150.0f);
             touch->addZoom(measure, float(randomCentre(r).x), float(randomCentre(r).y));
         },
         [&] {
             // Negative draws are raised to 0, so about half of the pinches start with both
             // fingers on one pixel.
             measure = std::max(0.0f, unit(rng) * 200.0f);
             Vector2 const at = randomCentre(rng);
             touch->initZoom(measure, float(at.x), float(at.y));
         }},
        {"one-finger zoom", [&] { return make<ctl::ZoomCameraController>(); },
         [&](std::mt19937& r) { touch->addZoom(measure += unit(r) * 120.0f, 0.0f, 0.0f); },
         [&] { measure = 0.0f; touch->initZoom(measure, float(centre().x), float(centre().y)); }},
        {"rotation", [&] { return make<ctl::SmoothRotationCameraController>(); },
         [&](std::mt19937& r) {
             touch->addRotation(angle += unit(r) * 0.6f, float(centre().x), float(centre().y), 100.0f);
         },
         [&] {
             angle = 0.0f;
             Vector2 const at = randomCentre(rng);
             touch->initRotation(float(at.x), float(at.y), 100.0f);
         }},
        {"rotate-zoom", [&] { return make<ctl::SmoothRotateZoomCameraController>(); },
         [&](std::mt19937& r) {
             touch->addRotation(angle += unit(r) * 0.6f, float(centre().x), float(centre().y), 100.0f);
             measure = std::max(0.0f, measure + unit(r) * 300.0f);
             touch->addZoom(measure, float(centre().x), float(centre().y));
         },
         [&] {
             angle = 0.0f;
             // Rotate-zoom gestures start from a measure of 0 each time, so the first zoom change
             // has no usable previous measure.
             measure = 0.0f;
             Vector2 const at = randomCentre(rng);
             touch->initRotation(float(at.x), float(at.y), 100.0f);
             touch->initZoom(measure, float(at.x), float(at.y));
         }},
        {"tap zoom",
         [&] {
             return make<ctl::TapZoomCameraController>(GestureType::OneFingerDoubleTap, GestureType::TwoFingerSingleTap);
         },
         [&](std::mt19937&) {},
         [&] {
             // A double tap, a two-finger tap or neither, anywhere.
             touch->resetAll();
             // Pan stands for neither tap here: the lambda returns before writing anything, and
             // the controller starts with the cleared state.
             GestureType const kinds[] = {GestureType::OneFingerDoubleTap, GestureType::TwoFingerSingleTap,
                                          GestureType::Pan};
             GestureType const gesture = kinds[rng() % 3];
             if (gesture == GestureType::Pan) {
                 return;
             }
             app::input::touch::TapPoints taps{};
             Vector2 const at = randomCentre(rng);
             taps[0].used = taps[1].used = true;
             taps[0].position = taps[1].position = {float(at.x), float(at.y)};
             touch->setState(gesture, RecognizerState::Ended);
             touch->setTapPos(taps, gesture);
         }},
    };
    for (auto const& kind : kinds) {
        // One controller serves all eight gestures, and the camera is not sent home between
        // gestures or kinds. Each gesture therefore starts from whatever place and state the
        // earlier ones left, often at a limit.
        auto const controller = kind.make();
        for (int gesture = 0; gesture < 8; ++gesture) {
            SCOPED_TRACE(testing::Message() << kind.name << " gesture " << gesture);
            // Gestures 2 and 5 use the fixed centre; the other six use the gesture's own point.
            controller->setUsingFixedCenterPoint(gesture % 3 == 2);
            kind.down();
            begin(*controller);
            // Between 2 and 13 frames, so both very short and longer gestures are released.
            int const length = 2 + int(rng() % 12);
            for (int i = 0; i < length; ++i) {
                kind.write(rng);
                frame();
                expectCameraSound();
                // The fatal check inside expectCameraSound leaves only that helper. Without this
                // return a camera that has become infinite would fail again in each remaining
                // frame and bury the first message.
                if (HasFatalFailure()) {
                    return;
                }
            }
            end(*controller);
            // At most 100 frames, or 1600 ms, of coasting are followed, with the same checks as
            // while the fingers are down.
            for (int i = 0; i < 100 && controller->isBusy(); ++i) {
                frame();
                expectCameraSound();
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace varmo::test::api
