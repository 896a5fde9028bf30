#include "support/ControllerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "fixtures/MapSample.h"
#include "fixtures/PanoramaSample.h"
#include "net/SharedServer.h"
#include "support/NginxServer.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/platform/Screen.h"

namespace varmo::test {

bool RecordingControllerDelegate::saw(std::string const& prefix) const {
    return std::any_of(calls.begin(), calls.end(), [&](std::string const& call) { return call.rfind(prefix, 0) == 0; });
}

bool RecordingControllerDelegate::toldOfView() const {
    return saw("addViewSucceeded") || saw("addViewFailed");
}

std::shared_ptr<sdk::ViewBase> HarnessController::makeViewObject(std::string const& viewName, platform::Rect rect,
                                                                 std::int64_t type) {
    // Panorama views are always the controller's own.
    if (makesFactoryObjects || type == 1) {
        return QMController::makeViewObject(viewName, rect, type);
    }
    if (makesNoObjects || type != 0) {
        return nullptr;
    }
    return RecordingMap::create(viewName, rect, engineInterface());
}

ControllerHarness::ControllerHarness() = default;

ControllerHarness::~ControllerHarness() {
    _controller.reset();
    _container.reset();
    _services.reset();
    bridge::QMViewContainer::setUseGL(false);
    platform::Screen::setMain({});
    _service.reset();
    if (_clockInstalled) {
        base::time::ManualClock::uninstall();
    }
    if (_previousCacheHome) {
        ::setenv("XDG_CACHE_HOME", _previousCacheHome->c_str(), 1);
    }
}

bool ControllerHarness::start(Options const& options, std::string& why) {
    _options = options;
    ::setenv("LP_NUM_THREADS", "2", 0);
    why = container::startContainerHost();
    if (!why.empty()) {
        return false;
    }
    pinMesaDriver();
    _server = sharedServer();
    if (_server == nullptr || !_server->running()) {
        why = "nginx not available: " + (_server ? _server->error() : std::string("no server"));
        return false;
    }
    std::string folder = options.folder;
    if (folder.empty()) {
        auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = test ? std::string(test->test_suite_name()) + "-" + test->name() : "controller";
        std::replace(folder.begin(), folder.end(), '/', '-');
    }
    auto site = options.site ? *options.site : SampleMapService::MilestoneSite(options.sample);
    if (options.servePanorama) {
        site.write = [map = site.write](std::string const& into, std::string const& baseUrl) {
            map(into, baseUrl);
            fixtures::writePanoramaSampleSet(into, baseUrl);
        };
    }
    _service = std::make_unique<SampleMapService>(*_server, folder, true, site);

    // A fresh cache folder: no document of an earlier test is found there.
    if (auto const* home = std::getenv("XDG_CACHE_HOME")) {
        _previousCacheHome = home;
    }
    ::setenv("XDG_CACHE_HOME", _dir.file("cache").c_str(), 1);
    if (options.manualClock) {
        base::time::ManualClock::install();
        _clockInstalled = true;
    }
    platform::Screen::setMain({options.screenScale, 60, 0.0});

    bridge::GLMapContainer::FrameTimerFactory timers;
    if (options.hostDrawsFrames) {
        timers = [](bool, int) -> std::unique_ptr<platform::FrameTimer> { return nullptr; };
    } else if (options.loop != nullptr) {
        timers = bridge::GLMapContainer::frameTimersOn(*options.loop);
    }
    _services = std::make_unique<container::ScopedContainerServices>(
        bridge::GLMapContainer::headlessSurfaces(), std::move(timers));
    bridge::QMViewContainer::setUseGL(options.useGL);
    _container = std::make_shared<bridge::QMViewContainer>(options.frame);
    _controller = std::make_unique<HarnessController>(_container);
    _controller->makesFactoryObjects = options.factoryObjects;
    _controller->setDelegate(_delegate);
    if (!_controller->prepareEngine()) {
        why = "the engine did not start";
        return false;
    }
    _controller->activateEngine();
    if (!options.addMapView) {
        return true;
    }
    _controller->addView(mapViewInfo(options.viewName, options.viewInfoName, options.defaultLevel,
                                     options.enabledInitially));
    if (!pumpUntil([&] { return _delegate->toldOfView(); })) {
        why = "the first map view was not built in time";
        return false;
    }
    return true;
}

int ControllerHarness::pumpFrames(int count) {
    // Each frame looks for the container again: a callback within the last
    // one may have torn it down.
    if (_container && (_options.loop != nullptr || _options.hostDrawsFrames)) {
        constexpr auto kFrame = std::chrono::milliseconds(16);
        int ran = 0;
        for (int i = 0; _container && i < count; ++i, ++ran) {
            if (_options.loop != nullptr) {
                _options.loop->runOnce(kFrame);
            } else if (_container->waitForFrame(kFrame)) {
                _container->drawFrame();
            }
        }
        return ran;
    }
    int ran = 0;
    for (int i = 0; _container && _container->renderView() && i < count; ++i) {
        if (_clockInstalled) {
            base::time::ManualClock::advance(std::chrono::milliseconds(16));
        }
        ran += container::tick(*_container->renderView()) ? 1 : 0;
    }
    return ran;
}

void ControllerHarness::tearDown() {
    _controller.reset();
    _container.reset();
}

bool ControllerHarness::pumpUntil(std::function<bool()> const& done, std::chrono::steady_clock::duration deadline) {
    auto const end = std::chrono::steady_clock::now() + deadline;
    while (!done() && std::chrono::steady_clock::now() < end) {
        if (pumpFrames(1) == 0) {
            break;
        }
        // The content workers and the downloader run on their own threads.
        std::this_thread::yield();
    }
    return done();
}

int ControllerHarness::drainCommands() {
    auto const running = engine();
    if (!running) {
        return 0;
    }
    bool ran = false;
    running->invoke(base::command::MakeCommand([&ran] { ran = true; }));
    int frames = 0;
    while (!ran && pumpFrames(1) == 1) {
        ++frames;
    }
    return frames;
}

std::pair<double, double> ControllerHarness::siteCentre() const {
    if (_options.centre) {
        return *_options.centre;
    }
    auto const site = fixtures::mapSampleSite();
    auto const wgs = bridge::QMCoordConverter::to4326(site.centre.x, site.centre.y);
    return {wgs.x, wgs.y};
}

std::shared_ptr<sdk::MapviewInfo> ControllerHarness::mapViewInfo(std::string const& viewName,
                                                                 std::string const& viewInfoName,
                                                                 std::int64_t defaultLevel, bool enabled) const {
    auto const [longitude, latitude] = siteCentre();
    return sdk::MapviewInfo::create(viewName, "varmomap", viewInfoName, sdk::MapPoint::create(longitude, latitude),
                                    defaultLevel, enabled);
}

std::shared_ptr<app::IAppEngine> ControllerHarness::engine() const {
    return _container ? _container->getEngine() : nullptr;
}

std::shared_ptr<RecordingMap> ControllerHarness::map() const {
    return _controller ? std::dynamic_pointer_cast<RecordingMap>(_controller->getView(_options.viewName)) : nullptr;
}

void ControllerHarness::readBackFrames(bool on) {
    if (_services && _services->lastSurface) {
        _services->lastSurface->setReadBack(on);
    }
}

container::HookedSurface* ControllerHarness::surface() const {
    return _services ? _services->lastSurface.get() : nullptr;
}

std::shared_ptr<image::ImageData const> ControllerHarness::lastFrame() const {
    return _services && _services->lastSurface ? _services->lastSurface->real().lastPresentedFrame() : nullptr;
}

}  // namespace varmo::test
