#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "support/MapViewHarness.h"
#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "varmo/api/view/Failure.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/QMController.h"

namespace varmo::image {
class ImageData;
}
namespace varmo::platform {
class MainLoop;
}

namespace varmo::test {

class NginxServer;

// What the host is told, one line per call: "addViews",
// "addViewSucceeded <view> <viewInfo>", "addViewFailed <view> <viewInfo>",
// "viewFailed <view> <viewInfo>", "viewWillDestroyed <view>",
// "containerDidResized <w> <h>".
class RecordingControllerDelegate : public bridge::MapControllerDelegate {
public:
    void addViews() override { calls.push_back("addViews"); }
    void addViewSucceeded(std::string const& viewName, std::string const& viewInfoName) override {
        calls.push_back("addViewSucceeded " + viewName + " " + viewInfoName);
    }
    void addViewFailed(std::string const& viewName, std::string const& viewInfoName) override {
        calls.push_back("addViewFailed " + viewName + " " + viewInfoName);
    }
    // Keeps the reason, then records the call as the older form does.
    void addViewFailedWithReason(std::string const& viewName, std::string const& viewInfoName,
                                 sdk::Failure const& failure) override {
        failures.push_back(failure);
        MapControllerDelegate::addViewFailedWithReason(viewName, viewInfoName, failure);
    }
    void viewFailedWithReason(std::string const& viewName, std::string const& viewInfoName,
                              sdk::Failure const& failure) override {
        calls.push_back("viewFailed " + viewName + " " + viewInfoName);
        laterFailures.push_back(failure);
    }
    void viewWillDestroyed(std::shared_ptr<sdk::ViewBase> const& view) override {
        calls.push_back("viewWillDestroyed " + view->viewName());
    }
    void containerDidResized(platform::Size size) override {
        calls.push_back("containerDidResized " + std::to_string(static_cast<int>(size.width)) + " " +
                        std::to_string(static_cast<int>(size.height)));
    }
    // The calls so far; clears them.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    // Whether a call starting with `prefix` was recorded (and not taken).
    bool saw(std::string const& prefix) const;
    // Whether addViewSucceeded or addViewFailed was recorded.
    bool toldOfView() const;

    std::vector<std::string> calls;
    // The reasons of the failures, in order; not cleared by take().
    std::vector<sdk::Failure> failures;
    // The same of viewFailedWithReason.
    std::vector<sdk::Failure> laterFailures;
};

// A map view object that records the calls the controller and the bridges
// make on it: "resizeCallback", "marginUpdated", "viewInfoChanged",
// "viewInfoChangeFailure", "clear", "camera done" or "camera cut",
// "moveStarted", "moveEnded". Each call then goes on to the map view's own
// handling, so its events, delegate and completions work as in a host.
class RecordingMap : public sdk::VarmoMap {
public:
    RecordingMap(std::string viewName, platform::Rect rect, std::shared_ptr<sdk::EngineInterfaceProtocol> engine)
        : VarmoMap(std::move(viewName), rect, std::move(engine)) {}

    static std::shared_ptr<RecordingMap> create(std::string viewName, platform::Rect rect,
                                                std::shared_ptr<sdk::EngineInterfaceProtocol> engine) {
        return createAs<RecordingMap>(std::move(viewName), rect, std::move(engine));
    }

    void resizeCallback() override {
        calls.push_back("resizeCallback");
        VarmoMap::resizeCallback();
    }
    void onMarginUpdated() override {
        calls.push_back("marginUpdated");
        VarmoMap::onMarginUpdated();
    }
    void onViewInfoChanged() override {
        calls.push_back("viewInfoChanged");
        VarmoMap::onViewInfoChanged();
    }
    void onViewInfoChangeFailure() override {
        calls.push_back("viewInfoChangeFailure");
        VarmoMap::onViewInfoChangeFailure();
    }
    void clear() override {
        calls.push_back("clear");
        VarmoMap::clear();
    }
    void onCameraCallback(bool finished) override {
        calls.push_back(finished ? "camera done" : "camera cut");
        VarmoMap::onCameraCallback(finished);
    }
    void onMoveStarted(sdk::MoveBy by) override {
        calls.push_back("moveStarted");
        VarmoMap::onMoveStarted(by);
    }
    void onMoveEnded(sdk::MoveBy by) override {
        calls.push_back("moveEnded");
        VarmoMap::onMoveEnded(by);
    }

    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

// The controller with its view management open to the tests; its map view
// objects are RecordingMaps (none at all with makesNoObjects, the
// controller's own with makesFactoryObjects); its panorama view objects are
// the controller's own.
class HarnessController : public bridge::QMController {
public:
    using QMController::addViewBase;
    using QMController::QMController;
    using QMController::requestedViews;
    using QMController::subViews;

    bool makesNoObjects = false;
    bool makesFactoryObjects = false;

protected:
    std::shared_ptr<sdk::ViewBase> makeViewObject(std::string const& viewName, platform::Rect rect,
                                                 std::int64_t type) override;
};

// A host's controller on a headless OpenGL ES container, driven frame by
// frame: the container's manual frame timer ticks on the test clock, nginx
// serves the fixture writer's sample map over TLS through the service
// address, the container's caches live in a fresh folder, and (unless told
// otherwise) one map view over the sample site is added and built. The
// bridge tests grow on it.
class ControllerHarness {
public:
    struct Options {
        // The container's frame in points and the main screen's scale.
        platform::Rect frame{{0.0, 0.0}, {320.0, 240.0}};
        double screenScale = 1.0;
        // The served folder; empty: one named after the running test.
        std::string folder;
        // Adds `view` and waits until the delegate hears how it went.
        bool addMapView = true;
        std::string viewName = "map";
        std::string viewInfoName = "map";
        // The controller makes its own view objects, as for a host (map()
        // is then null).
        bool factoryObjects = false;
        // The sample panorama is served beside the map: a panorama view of
        // application "wayscope" and view information "pano" can be added.
        bool servePanorama = false;
        // How the sample map is written.
        fixtures::MapSampleOptions sample;
        // Another site served in its place, and the centre (WGS84 longitude,
        // latitude) its map views look at.
        std::optional<SampleMapService::Site> site;
        std::optional<std::pair<double, double>> centre;
        std::int64_t defaultLevel = 14;
        bool enabledInitially = true;
        // The test clock; without it frames and the engine's queue budgets
        // run on real time (benchmarks).
        bool manualClock = true;
        // Asks for the OpenGL ES container before making it; without, the
        // container chooses as it does for a host that keeps the default.
        bool useGL = true;
        // Who runs the frames: the container's manual frame timer, ticked
        // by pumpFrames; a real frame timer on this loop, which pumpFrames
        // runs for up to a frame (needs the real clock: manualClock false);
        // or, with hostDrawsFrames, no timer: pumpFrames draws as a
        // headless host does, a frame whenever one is due.
        platform::MainLoop* loop = nullptr;
        bool hostDrawsFrames = false;
    };

    ControllerHarness();
    ~ControllerHarness();
    ControllerHarness(ControllerHarness const&) = delete;
    ControllerHarness& operator=(ControllerHarness const&) = delete;

    // False with the reason when there is no OpenGL ES or no nginx here,
    // when the engine does not start, or when the first view is not built.
    bool start(Options const& options, std::string& why);

    // The clock moves 16 ms (when it is the test clock), then the
    // container's timer runs one frame; answers how many frames ran. With a
    // loop or a host drawing, each counts as one frame's wait, frame or not.
    int pumpFrames(int count);
    // Frames until `done`, bounded by real time (the content workers and the
    // downloader run on their own threads); answers `done`.
    bool pumpUntil(std::function<bool()> const& done,
                   std::chrono::steady_clock::duration deadline = std::chrono::seconds(60));

    // Frames until the engine has run everything posted so far; answers
    // the frames it took.
    int drainCommands();
    // The host lets go of its controller and its container, as one that
    // ends its map (from within a callback, say); frames are pumped no more.
    void tearDown();
    bool tornDown() const { return !_container && !_controller; }

    // A map view information over the sample site.
    std::shared_ptr<sdk::MapviewInfo> mapViewInfo(std::string const& viewName, std::string const& viewInfoName,
                                                  std::int64_t defaultLevel, bool enabled = true) const;
    // The site's centre in WGS84 degrees (longitude, latitude).
    std::pair<double, double> siteCentre() const;

    HarnessController& controller() { return *_controller; }
    RecordingControllerDelegate& delegate() { return *_delegate; }
    bridge::QMViewContainer& container() { return *_container; }
    std::shared_ptr<app::IAppEngine> engine() const;
    // The first view's object (null until built).
    std::shared_ptr<RecordingMap> map() const;
    std::string const& viewName() const { return _options.viewName; }
    NginxServer& server() { return *_server; }
    SampleMapService& service() { return *_service; }
    std::string const& cacheFolder() const { return _dir.path(); }
    // Whether presented frames are read back (off at first: reading back
    // costs every frame).
    void readBackFrames(bool on);
    // The last frame the container presented and read back, top row first.
    std::shared_ptr<image::ImageData const> lastFrame() const;
    // The container's surface, whose switches make it refuse a context or
    // colour storage; null before the container.
    container::HookedSurface* surface() const;

private:
    ScopedTempDir _dir{"varmo-controller"};
    Options _options;
    std::optional<std::string> _previousCacheHome;
    bool _clockInstalled = false;
    NginxServer* _server = nullptr;
    std::unique_ptr<SampleMapService> _service;
    std::unique_ptr<container::ScopedContainerServices> _services;
    std::shared_ptr<bridge::QMViewContainer> _container;
    std::shared_ptr<RecordingControllerDelegate> _delegate = std::make_shared<RecordingControllerDelegate>();
    std::unique_ptr<HarnessController> _controller;
};

// In a SetUp or a test: starts the harness, failing on CI and skipping
// elsewhere when the machine lacks OpenGL ES or nginx.
#define VARMO_START_CONTROLLER_HARNESS(harness, options)      \
    if (std::string why_; !(harness).start((options), why_)) { \
        VARMO_SERVICE_MISSING("OpenGL ES or nginx", why_);     \
    }

}  // namespace varmo::test
