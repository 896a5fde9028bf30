#pragma once

// One configured map view per suite for the tests of the map managers: the
// real engine on the EGL host, the sample map served by nginx over TLS,
// frames on the test clock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "fixtures/MapSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::api {

// One configured map view for a suite, looking straight down at the sample
// at level 14.
class MapViewSuite : public ::testing::Test {
protected:
    enum class Missing { Nothing, Server, Gpu, View };

    static void SetUpTestSuite() {
        NginxServer* server = sharedServer();
        if (server == nullptr || !server->running()) {
            missing = Missing::Server;
            why = server ? server->error() : "no server";
            return;
        }
        harness = std::make_unique<MapViewHarness>();
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server->tlsUrl("/fonts/");
        if (!harness->start(options, why)) {
            missing = Missing::Gpu;
            harness.reset();
            return;
        }
        view = harness->makeMapView(*server, "api-map-view");
        // Bound by real time: the view's document and tiles come over the
        // loopback from nginx on the content workers' threads.
        if (!view ||
            !harness->framesUntil([] { return !harness->viewEvents().empty(); }, 1000000, std::chrono::minutes(2)) ||
            harness->viewEvents().front() != 3) {
            missing = Missing::View;
            why = "the map view was not built: view events";
            for (unsigned event : harness->viewEvents()) {
                why += " " + std::to_string(event);
            }
            return;
        }
        missing = Missing::Nothing;
        auto const site = fixtures::mapSampleSite();
        harness->lookAt(*view, site.centre.x, site.centre.y, 14);
        harness->frame();
    }
    static void TearDownTestSuite() {
        view.reset();
        harness.reset();
    }

    void SetUp() override {
        switch (missing) {
            case Missing::Nothing:
                break;
            case Missing::Server:
                if (runningInCi()) {
                    FAIL() << "nginx is required in CI: " << why;
                }
                GTEST_SKIP() << "nginx not available: " << why;
            case Missing::Gpu:
                if (gles::gpuRequired()) {
                    FAIL() << "no OpenGL ES on this CI machine: " << why;
                }
                GTEST_SKIP() << why;
            case Missing::View:
                FAIL() << why;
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

    static inline std::unique_ptr<MapViewHarness> harness;
    static inline std::shared_ptr<view::IRenderView> view;
    static inline Missing missing = Missing::Nothing;
    static inline std::string why;
    std::shared_ptr<scene::node::camera::ICamera> camera;
    math::algebra::Vector3T<double, double> home;
};

}  // namespace varmo::test::api
