#pragma once

// One configured map view per suite for the tests of the map managers: the
// real engine on the EGL host, the sample map served by nginx over TLS,
// frames on the test clock.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "app/api/CameraMoves.h"
#include "support/ConfiguredMapViewTest.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::test::api {

// Looking straight down at the sample at level 14; every test starts from
// the camera's place there.
class MapViewSuite : public ConfiguredMapViewTest {
protected:
    static void SetUpTestSuite() { startMapView("api-map-view"); }
    static void TearDownTestSuite() { stopMapView(); }

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        camera = view->getSceneManager()->getCamera();
        home = camera->getAbsolutePosition();
    }
    void TearDown() override {
        if (camera) {
            camera->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
            camera->setPosition(home);
            camera->updateTransform();
        }
    }

    static app::AppEngine& engine() { return harness->engine(); }
    // The board holds the engine weakly; the harness owns it, so the board
    // gets a reference that does not.
    static std::shared_ptr<app::IAppEngine> engineRef() { return {&harness->engine(), [](app::IAppEngine*) {}}; }
    static std::unique_ptr<app::AppShareBoard> makeBoard() {
        return std::make_unique<app::AppShareBoard>(engineRef(), view);
    }

    std::shared_ptr<scene::node::camera::ICamera> camera;
    math::algebra::Vector3T<double, double> home;
};

// The view's gestures written by the test into its touch event manager, its
// camera moves recorded; the view's navigation manager at hand, every
// gesture of it switched on again after each test.
class GestureMapViewSuite : public MapViewSuite {
protected:
    void SetUp() override {
        MapViewSuite::SetUp();
        if (IsSkipped() || HasFailure()) {
            return;
        }
        touch = std::dynamic_pointer_cast<app::input::touch::TouchEventManager>(
            engine().getTouchEventManager(view.get()));
        ASSERT_NE(touch, nullptr);
        touch->resetAll();
        navigation = harness->manager<app::api::MapMultitouchNavigationManager>(view.get());
        ASSERT_NE(navigation, nullptr);
        // Earlier tests may have left the planes of another height.
        app::api::controller::ConstraintorFunc::ConstraintCameraNearFar(&engine(), view.get(), camera);
        dispatcher = engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(1);
        ASSERT_NE(dispatcher, nullptr);
        recorder = std::make_unique<CameraMoveRecorder>(dispatcher, moves);
    }
    void TearDown() override {
        recorder.reset();
        if (touch) {
            touch->resetAll();
        }
        if (navigation) {
            navigation->enableAllGestures();
        }
        MapViewSuite::TearDown();
        if (harness && view) {
            harness->frame();
        }
    }

    std::shared_ptr<app::input::touch::TouchEventManager> touch;
    std::shared_ptr<app::api::MapMultitouchNavigationManager> navigation;
    std::shared_ptr<base::event::IEventDispatcher> dispatcher;
    std::vector<CameraMove> moves;
    std::unique_ptr<CameraMoveRecorder> recorder;
};

}  // namespace varmo::test::api
