// A host that keeps its controller in static storage and calls exit while
// the map is still loading: the exit's static destructors then run while
// the engine's workers and transfer threads are busy, and the controller's
// own teardown comes after every static made since it. Each run is a child
// process (this executable, running the disabled probe below) against the
// sample map served by the parent's nginx; it must end with status 0 and no
// sanitizer report, a leak included, every time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/SharedServer.h"
#include "support/ChildProcess.h"
#include "support/ControllerHarness.h"
#include "support/NginxServer.h"
#include "support/OutsideService.h"
#include "varmo/api/view/Failure.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/MapControllerDelegate.h"
#include "varmo/bridge/controller/QMController.h"
#include "fixtures/MapSample.h"

namespace {

using namespace varmo;

constexpr int kRuns = 50;
constexpr char const* kServiceVariable = "VARMO_EXIT_PROBE_SERVICE";
constexpr char const* kCaVariable = "VARMO_EXIT_PROBE_CA";
constexpr char const* kFramesVariable = "VARMO_EXIT_PROBE_FRAMES";

// What the guide's host keeps: container, controller and the delegate that
// asks for the one map view.
class Views final : public bridge::MapControllerDelegate {
public:
    explicit Views(bridge::QMController& controller) : controller_(controller) {}

    void addViews() override {
        auto const site = fixtures::mapSampleSite();
        auto const centre = bridge::QMCoordConverter::to4326(site.centre.x, site.centre.y);
        controller_.addView(
            sdk::MapviewInfo::create("map", "varmomap", "map", sdk::MapPoint::create(centre.x, centre.y), 14, true));
    }
    void addViewSucceeded(std::string const& viewName, std::string const&) override {
        if (auto map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller_.getView(viewName))) {
            idleHandler = map->addDrawnAndIdleEventHandler<bool>(
                idle, [](bool& flag, std::shared_ptr<sdk::VarmoMap> const&) { flag = true; });
        }
        built = true;
    }
    void addViewFailedWithReason(std::string const&, std::string const&, sdk::Failure const& failure) override {
        std::fprintf(stderr, "view failed: %s\n", failure.message.c_str());
        failed = true;
    }

    bool built = false;
    bool failed = false;
    std::shared_ptr<bool> idle = std::make_shared<bool>(false);
    std::shared_ptr<sdk::DisposableEventHandler> idleHandler;

private:
    bridge::QMController& controller_;
};

struct Host {
    std::shared_ptr<bridge::QMViewContainer> container =
        std::make_shared<bridge::QMViewContainer>(platform::Rect{{0.0, 0.0}, {320.0, 240.0}});
    bridge::QMController controller{container};
    std::shared_ptr<Views> views = std::make_shared<Views>(controller);
};

// Made on first use, before the engine makes any static of its own, so the
// exit destroys it after all of those.
Host& staticHost() {
    static Host host;
    return host;
}

// The child: starts the map, draws until the view is built, then the
// number of frames it is given, and exits with tiles still in flight (a
// negative number: before the view is built).
TEST(ExitWhileLoadingProbe, DISABLED_ExitsWithTheControllerInAStatic) {
    auto const* service = std::getenv(kServiceVariable);
    auto const* ca = std::getenv(kCaVariable);
    auto const* framesText = std::getenv(kFramesVariable);
    ASSERT_TRUE(service && ca && framesText) << "run by ExitWhileLoadingIntegration only";
    // A cache folder of its own: no run finds the tiles an earlier one kept.
    ASSERT_EQ(test::container::startContainerHost(), "");
    int const frames = std::atoi(framesText);
    bridge::QMController::setServiceAddress(service);
    ASSERT_TRUE(bridge::QMController::setTrustedCaFile(ca));
    bridge::QMViewContainer::setUseGL(true);

    auto& host = staticHost();
    host.controller.setDelegate(host.views);
    ASSERT_TRUE(host.controller.prepareEngine());
    host.controller.activateEngine();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (frames >= 0) {
        while (!host.views->built && !host.views->failed && std::chrono::steady_clock::now() < deadline) {
            host.container->drawFrame();
        }
        ASSERT_TRUE(host.views->built);
    }
    for (int i = 0; i < (frames < 0 ? -frames : frames); ++i) {
        host.container->drawFrame();
    }
    std::printf("exiting %s\n", *host.views->idle ? "idle" : "while loading");
    std::fflush(stdout);
    std::exit(0);
}

TEST(ExitWhileLoadingIntegration, StaticControllerSurvivesFiftyExits) {
    if (std::string const why = test::container::startContainerHost(); !why.empty()) {
        VARMO_SERVICE_MISSING("OpenGL ES", why);
    }
    auto* server = test::sharedServer();
    VARMO_REQUIRE_SERVICE(server != nullptr && server->running(), "nginx", server ? server->error() : "no server");
    test::SampleMapService const site(*server, "exit-while-loading", true);
    ::setenv(kServiceVariable, (site.baseUrl() + test::SampleMapService::MilestoneSite().servicePath).c_str(), 1);
    ::setenv(kCaVariable, server->caFile().c_str(), 1);

    int whileLoading = 0;
    for (int run = 0; run < kRuns; ++run) {
        // From just after the start (the view's document in flight) to some
        // frames into the tiles' downloads and decoding.
        int const frames = run % 10 - 2;
        ::setenv(kFramesVariable, std::to_string(frames).c_str(), 1);
        auto const result = test::runProcess(
            {"/proc/self/exe", "--gtest_filter=ExitWhileLoadingProbe.*", "--gtest_also_run_disabled_tests"});
        ASSERT_EQ(result.exitCode, 0) << "run " << run << " (" << frames << " frames)\n"
                                      << result.out << "\n"
                                      << result.err;
        ASSERT_NE(result.out.find("exiting "), std::string::npos) << result.out;
        whileLoading += result.out.find("exiting while loading") != std::string::npos ? 1 : 0;
    }
    ::unsetenv(kServiceVariable);
    ::unsetenv(kCaVariable);
    ::unsetenv(kFramesVariable);
    // Most runs left while the map was still loading, which is what they test.
    EXPECT_GT(whileLoading, kRuns / 2);
}

}  // namespace
