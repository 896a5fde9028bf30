// The smallest host of the installed SDK: a headless map container and its
// controller, one map view from a view-information service, one camera move,
// the drawn frame written as PNG, and the teardown. It uses the installed
// public headers only and draws its own frames at 60 per second; the map
// view's drawn-and-idle event tells it when a frame is complete.
//
//   host_minimal --service <address> --png <file> --center <lon>,<lat> --level <n>
//                --target <lon>,<lat> --target-level <n> [--ca-file <pem>] [--size <w>x<h>]
//
// Exit status: 0 done, 1 bad command line or start-up error, 2 the view
// failed, 3 time-out, 4 the PNG could not be written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <varmo/api/QMException.h>
#include <varmo/api/view/Failure.h>
#include <varmo/api/view/CameraValues.h>
#include <varmo/api/view/MapPoint.h>
#include <varmo/api/view/VarmoMap.h>
#include <varmo/api/view/ViewInfo.h>
#include <varmo/bridge/container/QMViewContainer.h>
#include <varmo/bridge/controller/MapControllerDelegate.h>
#include <varmo/bridge/controller/QMController.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = std::chrono::seconds(60);

struct Options {
    std::string service;
    std::string caFile;
    std::string png;
    double longitude = 0, latitude = 0, targetLongitude = 0, targetLatitude = 0;
    long level = -1, targetLevel = -1;
    int width = 320, height = 240;
};

bool parsePair(std::string const& text, char separator, double& first, double& second) {
    auto const at = text.find(separator);
    if (at == std::string::npos) {
        return false;
    }
    char* end = nullptr;
    first = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + at) {
        return false;
    }
    second = std::strtod(text.c_str() + at + 1, &end);
    return end != text.c_str() + at + 1 && *end == '\0';
}

bool parseLevel(std::string const& text, long& level) {
    char* end = nullptr;
    level = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && level >= 0 && level <= 30;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string const name = argv[i];
        std::string const value = argv[i + 1];
        double width = 0, height = 0;
        bool ok = true;
        if (name == "--service") {
            options.service = value;
        } else if (name == "--ca-file") {
            options.caFile = value;
        } else if (name == "--png") {
            options.png = value;
        } else if (name == "--center") {
            ok = parsePair(value, ',', options.longitude, options.latitude);
        } else if (name == "--target") {
            ok = parsePair(value, ',', options.targetLongitude, options.targetLatitude);
        } else if (name == "--level") {
            ok = parseLevel(value, options.level);
        } else if (name == "--target-level") {
            ok = parseLevel(value, options.targetLevel);
        } else if (name == "--size") {
            ok = parsePair(value, 'x', width, height) && width >= 1 && height >= 1 && width <= 4096 && height <= 4096;
            options.width = static_cast<int>(width);
            options.height = static_cast<int>(height);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "host_minimal: bad %s %s\n", name.c_str(), value.c_str());
            return false;
        }
    }
    return argc % 2 == 1 && !options.service.empty() && !options.png.empty() && options.level >= 0 &&
           options.targetLevel >= 0;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Asks for the one map view once rendering starts and hears how it went.
class Delegate final : public varmo::bridge::MapControllerDelegate {
public:
    explicit Delegate(std::function<void()> addViews) : addViews_(std::move(addViews)) {}

    void addViews() override { addViews_(); }
    void addViewSucceeded(std::string const&, std::string const&) override { built = true; }
    void addViewFailedWithReason(std::string const& viewName, std::string const&,
                                 varmo::sdk::Failure const& failure) override {
        std::fprintf(stderr, "host_minimal: the view %s could not be built (%s): %s\n", viewName.c_str(),
                     varmo::sdk::failureCodeName(failure.code), failure.message.c_str());
        failed = true;
    }

    bool built = false;
    bool failed = false;

private:
    std::function<void()> addViews_;
};

// The host's frame loop: a frame whenever one is due until `done` answers
// true or the time is up; a still map lets the thread sleep. Answers `done`.
bool framesUntil(varmo::bridge::QMViewContainer& container, std::function<bool()> const& done,
                 Clock::time_point deadline) {
    while (!done()) {
        auto const now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        if (container.waitForFrame(std::chrono::ceil<std::chrono::milliseconds>(deadline - now))) {
            container.drawFrame();
        }
    }
    return true;
}

// Counts the map view's drawn-and-idle events.
struct IdleCount {
    int value = 0;
};

int run(Options const& options) {
    using namespace varmo;
    auto const start = Clock::now();
    auto const deadline = start + kTimeout;
    if (!options.caFile.empty() && !bridge::QMController::setTrustedCaFile(options.caFile)) {
        std::fprintf(stderr, "host_minimal: cannot read the CA file %s\n", options.caFile.c_str());
        return 1;
    }
    bridge::QMController::setServiceAddress(options.service);
    bridge::QMViewContainer::setUseGL(true);

    auto container = std::make_shared<bridge::QMViewContainer>(
        platform::Rect{{0.0, 0.0}, {static_cast<double>(options.width), static_cast<double>(options.height)}});
    int status = 0;
    {
        bridge::QMController controller(container);
        auto const delegate = std::make_shared<Delegate>([&] {
            controller.addView(sdk::MapviewInfo::create("map", "varmomap", "map",
                                                        sdk::MapPoint::create(options.longitude, options.latitude),
                                                        options.level, true));
        });
        controller.setDelegate(delegate);
        try {
            if (!controller.prepareEngine()) {
                std::fprintf(stderr, "host_minimal: the engine was not prepared\n");
                return 1;
            }
        } catch (sdk::QMException const& error) {
            std::fprintf(stderr, "host_minimal: the engine did not start: %s\n", error.what());
            return 1;
        }
        controller.activateEngine();

        // The view object exists once the view is built; its first
        // drawn-and-idle event is the first complete frame.
        auto const idle = std::make_shared<IdleCount>();
        std::shared_ptr<sdk::VarmoMap> map;
        std::shared_ptr<sdk::DisposableEventHandler> idleHandler;
        if (!framesUntil(
                *container,
                [&] {
                    if (delegate->built && !map) {
                        map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller.getView("map"));
                        if (map) {
                            idleHandler = map->addDrawnAndIdleEventHandler<IdleCount>(
                                idle, [](IdleCount& count, std::shared_ptr<sdk::VarmoMap> const&) { ++count.value; });
                        }
                    }
                    return delegate->failed || (delegate->built && !map) || idle->value > 0;
                },
                deadline)) {
            std::fprintf(stderr, "host_minimal: time-out waiting for the map view\n");
            status = 3;
        } else if (delegate->failed) {
            status = 2;
        } else if (!map) {
            std::fprintf(stderr, "host_minimal: no map view object\n");
            status = 2;
        } else {
            std::printf("host_minimal: first complete frame of the map %.1f ms after start\n",
                        millisecondsSince(start));
        }
        if (status == 0) {
            // From here on every frame shown is copied back (it costs each
            // frame): the last one is what the move led to.
            container->setReadsBackFrames(true);
            bool moved = false;
            int const before = idle->value;
            map->moveCamera(sdk::CameraUpdate::makeWithTarget(
                                sdk::MapPoint::create(options.targetLongitude, options.targetLatitude),
                                options.targetLevel, map),
                            [&moved] { moved = true; });
            // Moved, then drawn until nothing is left to load or animate.
            if (!framesUntil(
                    *container, [&] { return moved && idle->value > before; }, deadline)) {
                std::fprintf(stderr, "host_minimal: time-out waiting for the camera move\n");
                status = 3;
            }
        }
        if (status == 0) {
            auto const frame = container->lastFrame();
            if (!frame || !frame->writePng(options.png)) {
                std::fprintf(stderr, "host_minimal: no frame written to %s\n", options.png.c_str());
                status = 4;
            } else {
                std::printf("host_minimal: wrote %s (%dx%d)\n", options.png.c_str(), frame->width(),
                            frame->height());
            }
        }
        if (idleHandler) {
            idleHandler->dispose();
        }
        map.reset();
        controller.pauseEngine();
        controller.resetEngine();
    }
    container.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: host_minimal --service <address> --png <file> --center <lon>,<lat> --level <n>\n"
                     "                    --target <lon>,<lat> --target-level <n> [--ca-file <pem>] "
                     "[--size <w>x<h>]\n");
        return 1;
    }
    try {
        return run(options);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "host_minimal: %s\n", error.what());
        return 1;
    }
}
