/*
 * Plays gestures on the map by hand and reads back which controller answered. A test writes
 * opening values with begin, goes on with panBy or the touch manager's own calls, and runs frame
 * so that the navigation manager acts on what was written. The controllers it then holds as active
 * or coasting are compared by address with the one a gesture maps to, and count looks through the
 * recorded moves. State outlives a single gesture, so a test that plays several resets the touch
 * manager and settles in between.
 */
#pragma once

// A configured map view whose navigation manager is driven by gesture states
// written into the view's touch event manager between frames on the test
// clock; the camera's move events are recorded with their codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/INodeController.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"

namespace varmo::test::navigation {

namespace ctl = app::api::controller;
using app::api::MapMultitouchNavigationManager;
using app::input::touch::GestureType;
using app::input::touch::RecognizerState;
using app::input::touch::TouchEventManager;
using ctl::Vector2;
using ctl::Vector3;

using api::CameraMove;
using api::CameraMoveRecorder;

// The manager's calls take plain ids, and the recorded moves carry the same numbers.
constexpr std::int32_t gid(GestureType gesture) { return static_cast<std::int32_t>(gesture); }

// The helpers use the pointers filled in by the base's SetUp without checking them, so they are
// for use after it has succeeded.
class NavigationOnMap : public api::GestureMapViewSuite {
protected:
    // The order matters: a gesture still in progress would hold its controller active, and
    // settling would run to its limit. The checks are needed because a skipped or failed SetUp
    // leaves these pointers empty.
    void TearDown() override {
        if (touch) {
            touch->resetAll();
        }
        if (navigation) {
            navigation->enableAllGestures();
            // Lets whatever still moves come to rest before the camera is
            // put back.
            settle();
        }
        GestureMapViewSuite::TearDown();
    }

    static void frame() { harness->frame(); }
    void settle() {
        // Stops at the first frame with nothing active and no busy coast. The limit of 200 ends
        // the loop when a gesture is still held.
        for (int i = 0; i < 200 && (navigation->getActiveController() || busyCoast()); ++i) {
            frame();
        }
    }
    bool busyCoast() const {
        auto const& coasting = navigation->getCoastingController();
        // A finished controller can stay in the slot, so its presence alone does not count as
        // movement.
        return coasting && coasting->isBusy();
    }
    static Vector2 centre() { return view->getVirtualViewport().getCenter(); }
    // A borrowed pointer for comparing, null for a gesture without a controller.
    ctl::INodeController* controllerOf(GestureType gesture) const {
        return navigation->getGestureController(gid(gesture)).get();
    }
    ctl::INodeController* active() const { return navigation->getActiveController().get(); }
    ctl::INodeController* coasting() const { return navigation->getCoastingController().get(); }
    double rotation() const { return ctl::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).third; }

    // Writes the opening values of a gesture and marks it begun.
    void begin(GestureType gesture) {
        auto const c = centre();
        switch (gesture) {
            case GestureType::Pan:
                // Pan times are written by hand and restart here: the three drags of a flick are
                // stamped 1016, 1032 and 1048.
                panTime = 1000.0;
                touch->initPan(float(c.x), float(c.y), panTime);
                break;
            case GestureType::Zoom:
            case GestureType::TapAndPan:
                touch->initZoom(200.0f, float(c.x), float(c.y));
                break;
            case GestureType::Rotate:
            case GestureType::RotateZoom:
                touch->initRotation(float(c.x), float(c.y), 200.0f);
                touch->initZoom(200.0f, float(c.x), float(c.y));
                break;
            case GestureType::Tilt:
                touch->initTilt({float(c.x), float(c.y)});
                break;
            default:
                break;
        }
        // Nothing recognises these two; a caller marks them as changing.
        bool const unrecognised = gesture == GestureType::RotateZoom || gesture == GestureType::TapAndPan;
        touch->setState(gesture, unrecognised ? RecognizerState::Changed : RecognizerState::Began);
    }
    void panBy(double dx, double dy) {
        panTime += 16.0;
        touch->addPan(float(dx), float(dy), panTime);
    }
    // A quick drag released: the pan controller coasts afterwards.
    void flick() {
        begin(GestureType::Pan);
        frame();
        for (int i = 0; i < 3; ++i) {
            panBy(80, 0);
            frame();
        }
        // Ended rather than reset, and without a pause after the last drag, so the pan is released
        // while moving.
        touch->setState(GestureType::Pan, RecognizerState::Ended);
        frame();
    }
    void doubleTapAt(Vector2 const& at) {
        app::input::touch::TapPoints taps{};
        taps[0].used = taps[1].used = true;
        taps[0].position = taps[1].position = {float(at.x), float(at.y)};
        touch->setState(GestureType::OneFingerDoubleTap, RecognizerState::Ended);
        touch->setTapPos(taps, GestureType::OneFingerDoubleTap);
    }
    int count(CameraMove const& move) const { return int(std::count(moves.begin(), moves.end(), move)); }

    // Shared by begin and panBy, so a pan has to be begun before it is moved.
    double panTime = 0.0;
};

}  // namespace varmo::test::navigation
