#pragma once

// One configured map view per suite for the tests of the map managers: the
// real engine on the EGL host, the sample map served by nginx over TLS,
// frames on the test clock.

#include <gtest/gtest.h>

#include <memory>

#include "support/ConfiguredMapViewTest.h"
#include "varmo/app/AppShareBoard.h"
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

}  // namespace varmo::test::api
