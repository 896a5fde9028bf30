// A host may end its map from within any callback the SDK delivers: it lets
// go of its controller and its container there, as the guide's host does
// when a view fails. The call that delivered the callback (a frame, a touch,
// a lifecycle or view request of the host's) returns normally, the engine
// goes once it has, and nothing calls the host back about the map it ended.
// Under AddressSanitizer a use of anything freed fails the run.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiEventDelegate.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/api/view/Wayscope.h"
#include "varmo/api/view/WayscopeEventDelegate.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/platform/HostInput.h"
#include "varmo/platform/Image.h"

namespace varmo::test {
namespace {

using namespace std::chrono_literals;

// The host: the harness's controller and container, torn down from within
// the callback named `tearOn` ("addViewFailed", "camera will move", ...).
class TearingHost {
public:
    bool start(ControllerHarness::Options const& options, std::string& why) {
        if (!harness.start(options, why)) {
            return false;
        }
        harness.controller().setDelegate(controllerDelegate);
        return true;
    }

    // Called by every recording delegate below for each callback.
    void heard(std::string const& callback) {
        if (torn) {
            after.push_back(callback);
            return;
        }
        if (callback != tearOn) {
            return;
        }
        torn = true;
        engine = harness.engine();
        harness.tearDown();
    }

    // Once the host's call has returned: the engine went with the map.
    void expectGone() const {
        EXPECT_TRUE(torn) << "never heard " << tearOn;
        EXPECT_TRUE(harness.tornDown());
        EXPECT_TRUE(engine.expired()) << "the engine outlived the host's call";
        EXPECT_EQ(after, std::vector<std::string>{}) << "callbacks after the teardown";
    }

    struct ControllerDelegate : RecordingControllerDelegate {
        explicit ControllerDelegate(TearingHost& host) : host(host) {}
        void addViews() override { host.heard("addViews"); }
        void addViewSucceeded(std::string const&, std::string const&) override { host.heard("addViewSucceeded"); }
        void addViewFailedWithReason(std::string const&, std::string const&, sdk::Failure const&) override {
            host.heard("addViewFailed");
        }
        void viewWillDestroyed(std::shared_ptr<sdk::ViewBase> const&) override {
            // The controller tells of its views as it goes: not a callback
            // about a map already ended.
            if (!host.torn) {
                host.heard("viewWillDestroyed");
            }
        }
        void containerDidResized(platform::Size) override { host.heard("containerDidResized"); }
        TearingHost& host;
    };

    struct MapDelegate : sdk::VarmoMapEventDelegate {
        explicit MapDelegate(TearingHost& host) : host(host) {}
        void varmoMapDidDrawnAndIdle(std::shared_ptr<sdk::VarmoMap> const&) override { host.heard("drawn and idle"); }
        void varmoMapDidTappedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, platform::Point) override {
            host.heard("map tap");
        }
        void cameraWillMoveWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, sdk::MoveBy) override {
            host.heard("camera will move");
        }
        void cameraDidStoppedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, sdk::MoveBy) override {
            host.heard("camera did stop");
        }
        TearingHost& host;
    };

    struct GuiDelegate : sdk::GuiEventDelegate {
        explicit GuiDelegate(TearingHost& host) : host(host) {}
        void guiDidTapped(std::shared_ptr<sdk::GuiBase> const&, std::optional<std::string> const&) override {
            host.heard("gui tap");
        }
        TearingHost& host;
    };

    struct PanoramaDelegate : sdk::WayscopeEventDelegate {
        explicit PanoramaDelegate(TearingHost& host) : host(host) {}
        void wayscopeResultDidReceivedWithWayscope(std::shared_ptr<sdk::Wayscope> const&, std::string const&,
                                                   std::string const&,
                                                   std::shared_ptr<sdk::MapPoint> const&) override {
            host.heard("panorama");
        }
        void noWayscopeResult(std::shared_ptr<sdk::Wayscope> const&) override { host.heard("panorama"); }
        void wayscopeRequestDidFailed(std::shared_ptr<sdk::Wayscope> const&) override { host.heard("panorama"); }
        void invalidWayscopeRequest(std::shared_ptr<sdk::Wayscope> const&) override { host.heard("panorama"); }
        TearingHost& host;
    };

    struct TouchDelegate : bridge::MapContainerDelegate {
        explicit TouchDelegate(TearingHost& host) : host(host) {}
        void touchesBegan(std::vector<platform::HostTouch> const&) override { host.heard("touches began"); }
        TearingHost& host;
    };

    void touch(platform::TouchPhase phase, double x, double y) {
        platform::HostTouch const finger{1, phase, {x, y}, 0.0};
        harness.container().touchEvent({phase, {finger}, {finger}});
    }
    // Frames until the teardown, within the harness's bound.
    bool pumpUntilTorn() {
        harness.pumpUntil([&] { return torn; }, 30s);
        return torn;
    }

    ControllerHarness harness;
    std::string tearOn;
    bool torn = false;
    std::weak_ptr<app::IAppEngine> engine;
    std::vector<std::string> after;
    std::shared_ptr<ControllerDelegate> controllerDelegate = std::make_shared<ControllerDelegate>(*this);
    std::shared_ptr<MapDelegate> mapDelegate = std::make_shared<MapDelegate>(*this);
    std::shared_ptr<GuiDelegate> guiDelegate = std::make_shared<GuiDelegate>(*this);
    std::shared_ptr<PanoramaDelegate> panoramaDelegate = std::make_shared<PanoramaDelegate>(*this);
    std::shared_ptr<TouchDelegate> touchDelegate = std::make_shared<TouchDelegate>(*this);
};

#define VARMO_START_TEARING_HOST(host, options)                \
    if (std::string why_; !(host).start((options), why_)) {    \
        VARMO_SERVICE_MISSING("OpenGL ES or nginx", why_);     \
    }

// The controller's own callbacks: from within a frame (a view's outcome),
// from within a view request, a removal, a reset, an activation and a
// resize of the host's.
TEST(CallbackTeardown, InsideTheControllersCallbacks) {
    struct Case {
        char const* tearOn;
        bool withView;
        std::function<void(TearingHost&)> drive;
    };
    std::vector<Case> const cases = {
        {"addViewFailed", false,
         [](TearingHost& host) {
             // Its document answers 404.
             host.harness.controller().addView(host.harness.mapViewInfo("gone", "missing", 14));
             host.pumpUntilTorn();
         }},
        {"addViewSucceeded", false,
         [](TearingHost& host) {
             host.harness.controller().addView(host.harness.mapViewInfo("map", "map", 14));
             host.pumpUntilTorn();
         }},
        {"addViewFailed", true,
         [](TearingHost& host) {
             // Refused at once: the name is taken.
             host.harness.controller().addView(host.harness.mapViewInfo("map", "map", 14));
         }},
        {"addViews", false,
         [](TearingHost& host) {
             host.harness.controller().pauseEngine();
             host.harness.controller().activateEngine();
         }},
        {"viewWillDestroyed", true, [](TearingHost& host) { host.harness.controller().removeView("map"); }},
        {"viewWillDestroyed", true, [](TearingHost& host) { host.harness.controller().resetEngine(); }},
        {"containerDidResized", true,
         [](TearingHost& host) { host.harness.container().setFrame({{0.0, 0.0}, {300.0, 200.0}}); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.tearOn) + (c.withView ? " (with a view)" : ""));
        TearingHost host;
        host.tearOn = c.tearOn;
        ControllerHarness::Options options;
        options.addMapView = c.withView;
        VARMO_START_TEARING_HOST(host, options);
        c.drive(host);
        host.expectGone();
    }
}

// The map view's callbacks, all from within frames but for the touch's.
TEST(CallbackTeardown, InsideTheMapsCallbacks) {
    struct Case {
        char const* tearOn;
        std::function<void(TearingHost&, std::shared_ptr<sdk::VarmoMap> const&)> drive;
    };
    std::vector<Case> const cases = {
        {"drawn and idle", [](TearingHost&, std::shared_ptr<sdk::VarmoMap> const&) {}},
        {"camera will move",
         [](TearingHost&, std::shared_ptr<sdk::VarmoMap> const& map) {
             map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() + 1, map));
         }},
        {"camera did stop",
         [](TearingHost&, std::shared_ptr<sdk::VarmoMap> const& map) {
             map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() + 1, map));
         }},
        {"map tap",
         [](TearingHost& host, std::shared_ptr<sdk::VarmoMap> const&) {
             host.harness.pumpFrames(2);
             host.touch(platform::TouchPhase::Began, 70.0, 60.0);
             host.harness.pumpFrames(1);
             host.touch(platform::TouchPhase::Ended, 70.0, 60.0);
         }},
        {"touches began",
         [](TearingHost& host, std::shared_ptr<sdk::VarmoMap> const&) {
             host.harness.container().setDelegate(host.touchDelegate);
             host.touch(platform::TouchPhase::Began, 70.0, 60.0);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tearOn);
        TearingHost host;
        host.tearOn = c.tearOn;
        VARMO_START_TEARING_HOST(host, ControllerHarness::Options{});
        {
            auto const map = host.harness.map();
            ASSERT_NE(map, nullptr);
            map->setEventDelegate(host.mapDelegate);
            c.drive(host, map);
        }
        // The host holds nothing of the map but its handles.
        if (!host.torn) {
            host.pumpUntilTorn();
        }
        host.expectGone();
    }
}

// A reset from within a frame's callback waits until the frame has
// returned, and a prepare and activation after it in that callback follow
// it, in order: the engine runs again and builds a view.
TEST(CallbackTeardown, AResetAndRestartInsideAViewsOutcome) {
    for (char const* document : {"map", "missing"}) {
        SCOPED_TRACE(document);
        struct Restarting : RecordingControllerDelegate {
            bridge::QMController* controller = nullptr;
            bool reset = false;
            void restart() {
                if (reset) {
                    return;
                }
                reset = true;
                controller->resetEngine();
                EXPECT_TRUE(controller->prepareEngine());
                controller->activateEngine();
            }
            void addViewSucceeded(std::string const& view, std::string const& info) override {
                RecordingControllerDelegate::addViewSucceeded(view, info);
                restart();
            }
            void addViewFailedWithReason(std::string const& view, std::string const& info,
                                         sdk::Failure const& failure) override {
                RecordingControllerDelegate::addViewFailedWithReason(view, info, failure);
                restart();
            }
        };
        ControllerHarness harness;
        ControllerHarness::Options options;
        options.addMapView = false;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        auto const delegate = std::make_shared<Restarting>();
        delegate->controller = &harness.controller();
        harness.controller().setDelegate(delegate);
        std::weak_ptr<app::IAppEngine> const engine = harness.engine();
        harness.controller().addView(harness.mapViewInfo("v", document, 14));
        ASSERT_TRUE(harness.pumpUntil([&] { return delegate->reset; }, 30s));
        // Started again: the view requested before the reset went with it.
        EXPECT_TRUE(harness.controller().isEnginePrepared());
        EXPECT_TRUE(harness.controller().isEngineActive());
        EXPECT_EQ(harness.controller().getView("v"), nullptr);
        delegate->take();
        harness.controller().addView(harness.mapViewInfo("v", "map", 14));
        ASSERT_TRUE(harness.pumpUntil([&] { return delegate->toldOfView(); }, 30s));
        EXPECT_TRUE(delegate->saw("addViewSucceeded v"));
        EXPECT_FALSE(engine.expired());
    }
}

// A screen GUI's tap, from within a frame.
TEST(CallbackTeardown, InsideAGuiTap) {
    TearingHost host;
    host.tearOn = "gui tap";
    VARMO_START_TEARING_HOST(host, ControllerHarness::Options{});
    {
        auto const map = host.harness.map();
        ASSERT_NE(map, nullptr);
        auto const gui = sdk::SpriteGui::create("button");
        auto const button = sdk::GuiButton::create("patch");
        std::vector<std::uint8_t> pixels(40 * 40 * 4, 0xFF);
        button->setImage(platform::Image::fromPixels(40, 40, std::move(pixels)));
        gui->addChild(button);
        gui->setDelegate(host.guiDelegate);
        map->getGuiManager()->spriteGuiLayer()->addSpriteGui(gui);
    }
    host.harness.pumpFrames(30);
    // Centred in the 320 x 240 view, as the GUI's default origin asks.
    host.touch(platform::TouchPhase::Began, 160.0, 120.0);
    host.harness.pumpFrames(2);
    host.touch(platform::TouchPhase::Ended, 160.0, 120.0);
    host.pumpUntilTorn();
    host.expectGone();
}

// A panorama request's answer, from within a frame.
TEST(CallbackTeardown, InsideAPanoramaAnswer) {
    TearingHost host;
    host.tearOn = "panorama";
    ControllerHarness::Options options;
    options.servePanorama = true;
    VARMO_START_TEARING_HOST(host, options);
    auto& controller = host.harness.controller();
    controller.addView(sdk::WayscopeInfo::create("pano", "wayscope", "pano", true));
    ASSERT_TRUE(host.harness.pumpUntil([&] { return controller.getView("pano") != nullptr; }));
    {
        auto const wayscope = std::dynamic_pointer_cast<sdk::Wayscope>(controller.getView("pano"));
        ASSERT_NE(wayscope, nullptr);
        wayscope->setEventDelegate(host.panoramaDelegate);
        wayscope->requestWayscope(sdk::MapPoint::create(127.0, 37.5));
    }
    host.pumpUntilTorn();
    host.expectGone();
}

}  // namespace
}  // namespace varmo::test
