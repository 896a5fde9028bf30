// A host's wrong turns on the public API: calls from a second thread, a
// container frame or screen scale no driver can draw, and frames that cannot
// be drawn. Each is refused or told once, and the map goes on drawing.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/bridge/container/HostWindow.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/platform/Screen.h"

namespace varmo::test {
namespace {

using sdk::CameraUpdate;
using sdk::MapPoint;
using namespace std::chrono_literals;

constexpr char kOffThread[] = "refused: called on a thread other than the engine's main thread";

class HostMisuse : public ::testing::Test {
protected:
    void start(ControllerHarness::Options options = {}) {
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        map = harness.map();
        ASSERT_NE(map, nullptr);
        harness.pumpFrames(10);
    }

    std::shared_ptr<MapPoint> centre() const {
        auto const [longitude, latitude] = harness.siteCentre();
        return MapPoint::create(longitude, latitude);
    }

    // Moves the camera from the main thread and waits for its completion:
    // the engine still takes calls and draws the frames that run them.
    ::testing::AssertionResult stillMoves() {
        bool moved = false;
        map->moveCamera(CameraUpdate::makeWithTarget(centre(), 15, 0.0, 0.0, map), [&moved] { moved = true; });
        if (!harness.pumpUntil([&] { return moved; })) {
            return ::testing::AssertionFailure() << "a camera move on the main thread never completed";
        }
        return ::testing::AssertionSuccess();
    }

    ControllerHarness harness;
    std::shared_ptr<RecordingMap> map;
};

TEST_F(HostMisuse, CallsFromAnotherThreadAreRefusedWithOneLineNamingThemAndTheMapStillDraws) {
    start();
    auto& controller = harness.controller();
    auto& container = harness.container();
    auto const labels = map->getLabelManager()->addLabelLayer(sdk::LabelLayerOptions::create(
        "pois", sdk::CompetitionType::All, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 0));
    ASSERT_NE(labels, nullptr);
    platform::Rect const frame = container.frame();
    double const height = map->cameraHeight();
    bool offThreadMoveCompleted = false;
    std::string const service = bridge::QMController::serviceAddress();

    struct Case {
        // A part of the refusal's line: the call it names.
        char const* named;
        std::function<void()> call;
        // What must still hold afterwards, on the main thread.
        std::function<void()> unchanged;
    };
    std::vector<Case> const cases = {
        {"QMController::addView",
         [&] { controller.addView(harness.mapViewInfo("second", "map", 14, true)); },
         [&] {
             harness.pumpFrames(5);
             EXPECT_EQ(harness.engine()->getRenderView("second"), nullptr);
             EXPECT_FALSE(harness.delegate().saw("addViewSucceeded second"));
         }},
        {"VarmoMap::moveCamera",
         [&] {
             map->moveCamera(CameraUpdate::makeWithTarget(MapPoint::create(10.0, 10.0), 10, 0.0, 0.0, map),
                             [&] { offThreadMoveCompleted = true; });
         },
         [&] {
             harness.pumpFrames(5);
             EXPECT_DOUBLE_EQ(map->cameraHeight(), height);
         }},
        {"VarmoMap::getPosition",
         [&] { (void)map->getPosition({10.0, 10.0}); },
         [] {}},
        {"VarmoMap::cameraHeight", [&] { EXPECT_EQ(map->cameraHeight(), 0.0) << "a refused query answers nothing"; },
         [] {}},
        {"LabelLayer::addPoi",
         [&] { EXPECT_EQ(labels->addPoi(sdk::PoiOptions::create("style"), centre()), nullptr); },
         [&] { EXPECT_TRUE(labels->getAllPois().empty()); }},
        {"ShapeManager::addShapeLayer",
         [&] {
             EXPECT_EQ(map->getShapeManager()->addShapeLayer("elsewhere", 1, sdk::ShapeLayerPassType::Vector),
                       nullptr);
         },
         [&] { EXPECT_EQ(map->getShapeManager()->getShapeLayer("elsewhere"), nullptr); }},
        {"RouteManager::addRouteLayer",
         [&] { EXPECT_EQ(map->getRouteManager()->addRouteLayer("elsewhere", 1), nullptr); },
         [&] { EXPECT_EQ(map->getRouteManager()->getRouteLayer("elsewhere"), nullptr); }},
        {"QMViewContainer::setFrame",
         [&] { container.setFrame({{0.0, 0.0}, {200.0, 100.0}}); },
         [&] { EXPECT_EQ(container.frame(), frame); }},
        {"QMController::removeView",
         [&] { controller.removeView(harness.viewName()); },
         [&] { EXPECT_NE(controller.getView(harness.viewName()), nullptr); }},
        {"QMController::setServiceAddress",
         [] { bridge::QMController::setServiceAddress("https://elsewhere.invalid/"); },
         [&] { EXPECT_EQ(bridge::QMController::serviceAddress(), service); }},
        {"QMController::pauseEngine",
         [&] { controller.pauseEngine(); },
         [&] { EXPECT_TRUE(controller.isEngineActive()); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.named);
        LogCapture log;
        std::thread(c.call).join();
        EXPECT_EQ(log.count(kOffThread), 1u);
        EXPECT_EQ(log.count(std::string(c.named) + " " + kOffThread), 1u);
        c.unchanged();
    }
    EXPECT_TRUE(stillMoves());
    EXPECT_FALSE(offThreadMoveCompleted) << "a refused move's completion must never answer another move";
}

// A frame whose layer no driver draws at used to fail every frame after
// being taken, and a host's loop drew as fast as it could call.
TEST_F(HostMisuse, AFrameOrScaleNoDriverCanDrawIsRefusedAndTheMapKeepsDrawing) {
    ControllerHarness::Options options;
    options.hostDrawsFrames = true;
    start(options);
    auto& container = harness.container();
    platform::Rect const good = container.frame();
    for (platform::Size const size : {platform::Size{1e12, 1e12}, platform::Size{40000.0, 100.0}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        LogCapture log;
        container.setFrame({{0.0, 0.0}, size});
        EXPECT_EQ(log.count("QMViewContainer: frame"), 1u);
        EXPECT_EQ(log.count("the driver draws at most"), 1u);
        EXPECT_EQ(container.frame(), good);
        EXPECT_EQ(container.renderView()->frame().size, good.size);
        // A good frame between two bad ones: each bad one is told.
        container.setFrame(good);
        harness.pumpFrames(5);
        EXPECT_EQ(log.count("RenderBuffer not created"), 0u);
    }
    {
        LogCapture log;
        double const scale = platform::Screen::main().scale;
        EXPECT_FALSE(bridge::HostWindow::setScreen(1e6));
        EXPECT_EQ(log.count("HostWindow::setScreen refused: scale 1e+06"), 1u);
        EXPECT_EQ(platform::Screen::main().scale, scale);
    }
    EXPECT_TRUE(stillMoves());
}

// A frame that cannot be drawn (the driver refuses the framebuffer's
// storage) is told once, and a host that waits for frames still waits a
// period after it rather than being answered at once.
TEST_F(HostMisuse, AFrameThatCannotBeDrawnIsToldOnceAndTheHostStillWaitsForTheNext) {
    ControllerHarness::Options options;
    options.hostDrawsFrames = true;
    start(options);
    auto& container = harness.container();
    ASSERT_NE(harness.surface(), nullptr);
    // Four frames a second: a frame due is a quarter of a second away.
    container.setPreferredFPS(4);
    LogCapture log;
    harness.surface()->refuseStorage = true;
    container.setFrame({{0.0, 0.0}, {300.0, 200.0}});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(container.waitForFrame(5s)) << "frame " << i;
        EXPECT_FALSE(container.drawFrame());
        EXPECT_GT(container.frameDueIn(5s), 0ms) << "frame " << i << ": the failed frame counts for the pace";
        EXPECT_FALSE(container.waitForFrame(0ms));
    }
    EXPECT_EQ(log.count("RenderBuffer not created"), 1u);

    // Storage again and a new size: frames draw again.
    harness.surface()->refuseStorage = false;
    container.setFrame({{0.0, 0.0}, {320.0, 240.0}});
    bool drew = false;
    for (int i = 0; i < 20 && !drew; ++i) {
        drew = container.waitForFrame(5s) && container.drawFrame();
    }
    EXPECT_TRUE(drew);
}

}  // namespace
}  // namespace varmo::test
