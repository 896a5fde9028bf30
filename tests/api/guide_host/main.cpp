// A headless host of the installed SDK, written from docs/guide.md and the
// installed headers: a map view, an animated camera, 100 POIs, a polygon, a
// polyline, a route, a tap and a double tap on a POI answered with an
// information window, a tap on the window's text, a snapshot and the
// teardown, then a second map ended from within its view's
// failure callback. It draws each frame itself and says what it
// saw on standard output, each line "guide_host: ...", for its test to
// judge; the engine's warnings and errors go to standard error.
//
//   guide_host --service <address> [--ca-file <pem>] --png <snapshot>
//              [--first-png <first complete frame>] --centre <lon,lat>
//              --target <lon,lat> [--size <w>x<h>]
//
// Exit 0 when every step was reached, 2 when the view could not be made,
// 3 when a step did not happen in time, 1 for bad arguments.

#include <varmo/varmo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace sdk = varmo::sdk;
namespace bridge = varmo::bridge;
namespace platform = varmo::platform;

using Clock = std::chrono::steady_clock;

struct Arguments {
    std::string service;
    std::string caFile;
    std::string png;
    std::string firstPng;
    double centreLon = 0.0, centreLat = 0.0;
    double targetLon = 0.0, targetLat = 0.0;
    double width = 320.0, height = 240.0;
};

bool parsePair(char const* text, double& first, double& second, char separator) {
    char* end = nullptr;
    first = std::strtod(text, &end);
    if (end == text || *end != separator) {
        return false;
    }
    char const* rest = end + 1;
    second = std::strtod(rest, &end);
    return end != rest && *end == '\0' && std::isfinite(first) && std::isfinite(second);
}

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments args;
    bool centre = false, target = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view const name = argv[i];
        char const* value = argv[i + 1];
        if (name == "--service") {
            args.service = value;
        } else if (name == "--ca-file") {
            args.caFile = value;
        } else if (name == "--png") {
            args.png = value;
        } else if (name == "--first-png") {
            args.firstPng = value;
        } else if (name == "--centre") {
            centre = parsePair(value, args.centreLon, args.centreLat, ',');
        } else if (name == "--target") {
            target = parsePair(value, args.targetLon, args.targetLat, ',');
        } else if (name == "--size") {
            if (!parsePair(value, args.width, args.height, 'x') || args.width < 1 || args.height < 1) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || args.service.empty() || args.png.empty() || !centre || !target) {
        return std::nullopt;
    }
    return args;
}

// The controller's delegate: the one view this host asks for.
class Views final : public bridge::MapControllerDelegate {
public:
    Views(bridge::QMController& controller, std::shared_ptr<sdk::MapviewInfo> info)
        : controller_(controller), info_(std::move(info)) {}

    void addViews() override { controller_.addView(info_); }
    void addViewSucceeded(std::string const& viewName, std::string const&) override {
        map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller_.getView(viewName));
    }
    void addViewFailedWithReason(std::string const& viewName, std::string const&,
                                 sdk::Failure const& reason) override {
        failure = reason;
        std::printf("guide_host: no view %s: %s (%s)\n", viewName.c_str(), reason.message.c_str(),
                    sdk::failureCodeName(reason.code));
    }
    void viewWillDestroyed(std::shared_ptr<sdk::ViewBase> const& view) override {
        std::printf("guide_host: view %s goes\n", view->viewName().c_str());
    }

    std::shared_ptr<sdk::VarmoMap> map;
    std::optional<sdk::Failure> failure;

private:
    bridge::QMController& controller_;
    std::shared_ptr<sdk::MapviewInfo> info_;
};

// What the host's screen learns from the map's events.
// It keeps what a tap names, not the event's parameter: that holds the map
// view, whose objects would go on talking to a stopped engine.
struct Tap {
    std::string poiID;
    std::string layerID;
    std::shared_ptr<sdk::MapPoint> position;
};
struct Screen {
    int settled = 0;
    std::vector<Tap> taps;
    // The components taps on the information window named.
    std::vector<std::string> windowTaps;
};

// Draws frames, as a host without a frame timer does, until `done` or the
// time is up; answers `done()`.
// A second map, ended from within its own callback: its view's document is
// one the server does not have, and the failure's handler lets go of the
// controller and the container. The frame that told it returns, and the
// host's loop finds no container any more.
bool endInAFailureCallback(Arguments const& args) {
    struct Ending final : bridge::MapControllerDelegate {
        void addViews() override {}
        void addViewFailedWithReason(std::string const&, std::string const&, sdk::Failure const&) override {
            controller.reset();
            container.reset();
        }
        std::shared_ptr<bridge::QMViewContainer> container;
        std::unique_ptr<bridge::QMController> controller;
    };
    auto const ending = std::make_shared<Ending>();
    ending->container = std::make_shared<bridge::QMViewContainer>(platform::Rect{{0.0, 0.0}, {64.0, 64.0}});
    ending->controller = std::make_unique<bridge::QMController>(ending->container);
    ending->controller->setDelegate(ending);
    if (!ending->controller->prepareEngine()) {
        std::printf("guide_host: the second engine did not start\n");
        return false;
    }
    ending->controller->activateEngine();
    ending->controller->addView(sdk::MapviewInfo::create(
        "gone", "varmomap", "no-such-view", sdk::MapPoint::create(args.centreLon, args.centreLat), 14, true));
    auto const until = Clock::now() + std::chrono::seconds(30);
    while (ending->container && Clock::now() < until) {
        if (ending->container->waitForFrame(std::chrono::milliseconds(100))) {
            ending->container->drawFrame();
        }
    }
    std::printf("guide_host: %s\n", ending->container ? "the second map never failed"
                                                      : "the second map ended in its failure callback");
    return !ending->container;
}

bool drawUntil(bridge::QMViewContainer& container, std::function<bool()> const& done, std::chrono::seconds limit) {
    auto const deadline = Clock::now() + limit;
    while (!done()) {
        auto const now = Clock::now();
        if (now > deadline) {
            return false;
        }
        if (container.waitForFrame(std::chrono::ceil<std::chrono::milliseconds>(deadline - now))) {
            container.drawFrame();
        }
    }
    return true;
}

// The number of distinct colours of a frame: a map drawn shows more than the
// one of its background.
std::size_t coloursOf(platform::Image const& frame) {
    std::set<std::uint32_t> colours;
    auto const& pixels = frame.pixels();
    for (std::size_t at = 0; at + 3 < pixels.size() && colours.size() < 1000; at += 4) {
        colours.insert(std::uint32_t{pixels[at]} << 16 | std::uint32_t{pixels[at + 1]} << 8 | pixels[at + 2]);
    }
    return colours.size();
}

// The middle of the light pixels (a white text, its small glyphs blended
// into the body at every edge) inside the box of the pixels near the body's
// colour (0xRRGGBB). None when there are none.
std::optional<platform::Point> textOn(platform::Image const& frame, std::uint32_t body) {
    auto const& pixels = frame.pixels();
    auto const channel = [&](int x, int y, int c) {
        return static_cast<int>(pixels[(static_cast<std::size_t>(y) * frame.width() + x) * 4 + c]);
    };
    auto const bodyChannel = [&](int c) { return static_cast<int>((body >> (16 - 8 * c)) & 0xFF); };
    int left = frame.width(), top = frame.height(), right = -1, bottom = -1;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            bool near = true;
            for (int c = 0; c < 3; ++c) {
                near = near && std::abs(channel(x, y, c) - bodyChannel(c)) <= 24;
            }
            if (near) {
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            }
        }
    }
    int count = 0;
    double sumX = 0.0, sumY = 0.0;
    // Inside the box's edge, where the body meets the map.
    for (int y = top + 1; y < bottom; ++y) {
        for (int x = left + 1; x < right; ++x) {
            if (channel(x, y, 1) > bodyChannel(1) + 48) {
                ++count, sumX += x, sumY += y;
            }
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return platform::Point{sumX / count, sumY / count};
}

// A solid RGBA image for the information window's body.
platform::ImagePtr solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t at = 0; at < pixels.size(); at += 4) {
        pixels[at] = r;
        pixels[at + 1] = g;
        pixels[at + 2] = b;
        pixels[at + 3] = 255;
    }
    return platform::Image::fromPixels(width, height, std::move(pixels));
}

// 99 POIs on a grid around the target and one on it, all clickable: a tap
// must name the one under it.
std::shared_ptr<sdk::LabelLayer> addPois(sdk::VarmoMap& map, double lon, double lat) {
    auto const labels = map.getLabelManager();
    auto const text = sdk::PoiTextStyle::create({sdk::TransitionType::None, sdk::TransitionType::None}, false, true,
                                                {sdk::PoiTextLineStyle::create(
                                                    sdk::TextStyle::create(14, {0.1, 0.1, 0.1, 1.0}))});
    labels->addPoiStyle(sdk::PoiStyle::create("place", {sdk::PerLevelPoiStyle::createWithTextStyle(text, 0.0f, 0)}));
    auto const layer = labels->addLabelLayer(sdk::LabelLayerOptions::create(
        "places", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));

    std::vector<std::shared_ptr<sdk::MapPoint>> grid;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            if (row == 5 && column == 5) {
                continue;  // the target's own POI
            }
            grid.push_back(sdk::MapPoint::create(lon + (column - 5) * 0.004, lat + (row - 5) * 0.003));
        }
    }
    auto const gridOptions = sdk::PoiOptions::create("place");
    gridOptions->setClickable(true);
    gridOptions->addText(sdk::PoiText::create("p", 0));
    layer->addPois(gridOptions, grid);

    auto const target = sdk::PoiOptions::create("place", "target");
    target->setClickable(true);
    target->addText(sdk::PoiText::create("Target", 0));
    layer->addPoi(target, sdk::MapPoint::create(lon, lat));
    layer->showAllPois();
    return layer;
}

void addShapes(sdk::VarmoMap& map, double lon, double lat) {
    auto const shapes = map.getShapeManager();
    shapes->addPolygonStyleSet(sdk::PolygonStyleSet::create(
        "area", {sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create({0.2, 0.6, 0.2, 0.5}, 0)})}));
    shapes->addPolylineStyleSet(sdk::PolylineStyleSet::create(
        "trail", {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create({0.8, 0.3, 0.1, 1.0}, 4, 0)})},
        sdk::PolylineCapType::Square));
    auto const layer = shapes->addShapeLayer("areas", 0, sdk::ShapeLayerPassType::Vector);

    auto const area = sdk::MapPolygonShapeOptions::create("area", 0);
    area->setPolygons({sdk::MapPolygon::create({sdk::MapPoint::create(lon - 0.006, lat - 0.004),
                                                sdk::MapPoint::create(lon - 0.002, lat - 0.004),
                                                sdk::MapPoint::create(lon - 0.002, lat - 0.001),
                                                sdk::MapPoint::create(lon - 0.006, lat - 0.001)},
                                               std::nullopt, 0)});
    layer->addMapPolygonShape(area, [](std::shared_ptr<sdk::MapPolygonShape> shape) {
        if (shape) {
            shape->show();
        }
    });

    auto const trail = sdk::MapPolylineShapeOptions::create("trail", 0);
    trail->setPolylines({sdk::MapPolyline::create(
        {sdk::MapPoint::create(lon + 0.002, lat - 0.004), sdk::MapPoint::create(lon + 0.006, lat - 0.001)}, 0)});
    layer->addMapPolylineShape(trail, [](std::shared_ptr<sdk::MapPolylineShape> shape) {
        if (shape) {
            shape->show();
        }
    });
}

void addRoute(sdk::VarmoMap& map, double lon, double lat) {
    auto const routes = map.getRouteManager();
    routes->addRouteStyleSet(sdk::RouteStyleSet::create(
        "drive", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(8, platform::Color{0.1, 0.4, 0.9, 1.0}, 2,
                                                                           platform::Color{1, 1, 1, 1}, 0, -1)})}));
    auto const layer = routes->addRouteLayer("trip", 0);
    auto const options = sdk::RouteOptions::create("drive", 0);
    options->setSegments({sdk::RouteSegment::create(
        {sdk::MapPoint::create(lon - 0.006, lat + 0.002), sdk::MapPoint::create(lon, lat + 0.004),
         sdk::MapPoint::create(lon + 0.006, lat + 0.002)},
        0)});
    layer->addRoute(options);
}

// A panel over the tapped POI: a solid body with the POI's ID on it.
std::shared_ptr<sdk::InfoWindow> showInfoWindow(sdk::VarmoMap& map, Tap const& tapped) {
    auto const label = sdk::GuiText::create("name");
    label->addText(tapped.poiID, sdk::TextStyle::create(14, {1.0, 1.0, 1.0, 1.0}));
    auto const body = sdk::GuiImage::create("body");
    body->setImage(solid(8, 8, 0xC0, 0x20, 0xA0));
    body->setImageSize({120, 40});
    body->setChild(label);
    auto const window = sdk::InfoWindow::create("about-" + tapped.poiID);
    window->setBody(body);
    window->setPosition(tapped.position);
    map.getGuiManager()->infoWindowLayer()->addInfoWindow(window);
    return window;
}

// The touch's time stamp: seconds of the steady clock.
double touchTime() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void tap(bridge::QMViewContainer& container, platform::Point at) {
    platform::HostTouch touch{1, platform::TouchPhase::Began, at, touchTime()};
    container.touchEvent({platform::TouchPhase::Began, {touch}, {touch}});
    touch.phase = platform::TouchPhase::Ended;
    touch.timestamp = touchTime();
    container.touchEvent({platform::TouchPhase::Ended, {touch}, {touch}});
}

int run(Arguments const& args) {
    sdk::EngineLog::setHandler(
        [](sdk::LogLevel level, std::string const& tag, std::string const& message) {
            std::fprintf(stderr, "map %s [%s] %s\n", level == sdk::LogLevel::Error ? "error" : "warning",
                         tag.c_str(), message.c_str());
        },
        sdk::LogLevel::Warning);
    bridge::QMController::setServiceAddress(args.service);
    if (!args.caFile.empty() && !bridge::QMController::setTrustedCaFile(args.caFile)) {
        std::printf("guide_host: the CA file %s cannot be read\n", args.caFile.c_str());
        return 1;
    }

    auto const screen = std::make_shared<Screen>();
    std::vector<std::shared_ptr<sdk::DisposableEventHandler>> handlers;
    std::shared_ptr<sdk::LabelLayer> places;
    std::shared_ptr<sdk::InfoWindow> window;
    platform::Point const middle{args.width / 2, args.height / 2};
    {
        auto const container =
            std::make_shared<bridge::QMViewContainer>(platform::Rect{{0.0, 0.0}, {args.width, args.height}});
        container->setReadsBackFrames(true);
        bridge::QMController controller{container};
        auto const views = std::make_shared<Views>(
            controller, sdk::MapviewInfo::create("map", "varmomap", "map",
                                                 sdk::MapPoint::create(args.centreLon, args.centreLat), 14, true));
        controller.setDelegate(views);
        if (!controller.prepareEngine()) {
            std::printf("guide_host: the engine did not start\n");
            return 3;
        }
        controller.activateEngine();

        if (!drawUntil(*container, [&] { return views->map || views->failure; }, std::chrono::seconds(30))) {
            std::printf("guide_host: no answer about the view\n");
            return 3;
        }
        if (!views->map) {
            return 2;
        }
        auto const map = views->map;
        handlers.push_back(map->addPoisTappedEventHandler<Screen>(
            screen, [](Screen& s, sdk::PoisInteractionEventParam const& tapped) {
                s.taps.push_back({tapped.poiID, tapped.layerID, tapped.position});
            }));
        handlers.push_back(map->addDrawnAndIdleEventHandler<Screen>(
            screen, [](Screen& s, std::shared_ptr<sdk::VarmoMap> const&) { ++s.settled; }));

        if (!drawUntil(*container, [&] { return screen->settled > 0; }, std::chrono::seconds(30))) {
            std::printf("guide_host: the map never settled\n");
            return 3;
        }
        auto const first = container->lastFrame();
        std::printf("guide_host: first complete frame %dx%d, %zu colours\n", first ? first->width() : 0,
                    first ? first->height() : 0, first ? coloursOf(*first) : std::size_t{0});
        if (first && !args.firstPng.empty()) {
            first->writePng(args.firstPng);
        }

        places = addPois(*map, args.targetLon, args.targetLat);
        addShapes(*map, args.targetLon, args.targetLat);
        addRoute(*map, args.targetLon, args.targetLat);

        // To the target, turned 30 degrees and tilted 20 (the camera takes
        // radians), in 600 ms.
        bool arrived = false;
        sdk::CameraAnimationOptions animation;
        animation.durationInMillis = 600;
        map->animateCamera(
            sdk::CameraUpdate::makeWithTarget(sdk::MapPoint::create(args.targetLon, args.targetLat), 15,
                                              std::numbers::pi / 6, std::numbers::pi / 9, map),
            animation, [&] { arrived = true; });
        int const settledBefore = screen->settled;
        if (!drawUntil(*container, [&] { return arrived && screen->settled > settledBefore; },
                       std::chrono::seconds(30))) {
            std::printf("guide_host: the camera did not arrive (%s)\n", arrived ? "arrived, never settled" : "moving");
            return 3;
        }
        auto const there = map->getPosition(middle);
        std::printf("guide_host: camera at %.6f,%.6f level %lld rotation %.3f tilt %.3f\n",
                    there->hasWgsCoord() ? there->wgsCoord().longitude : NAN,
                    there->hasWgsCoord() ? there->wgsCoord().latitude : NAN,
                    static_cast<long long>(map->zoomLevel()), map->rotationAngle(), map->tiltAngle());

        tap(*container, middle);
        if (!drawUntil(*container, [&] { return !screen->taps.empty(); }, std::chrono::seconds(10))) {
            std::printf("guide_host: the tap reached no POI\n");
            return 3;
        }
        for (auto const& tapped : screen->taps) {
            std::printf("guide_host: tapped %s of %s\n", tapped.poiID.c_str(), tapped.layerID.c_str());
        }
        // A double tap on it answers it too (and zooms in about it).
        std::size_t const tapsBefore = screen->taps.size();
        tap(*container, middle);
        container->drawFrame();
        tap(*container, middle);
        if (!drawUntil(*container, [&] { return screen->taps.size() > tapsBefore; }, std::chrono::seconds(10))) {
            std::printf("guide_host: the double tap reached no POI\n");
            return 3;
        }
        std::printf("guide_host: double-tapped %s\n", screen->taps.back().poiID.c_str());

        int const settledBeforeWindow = screen->settled;
        window = showInfoWindow(*map, screen->taps.front());
        if (!drawUntil(*container, [&] { return screen->settled > settledBeforeWindow; }, std::chrono::seconds(10))) {
            std::printf("guide_host: the information window never settled\n");
            return 3;
        }
        auto const snapshot = container->lastFrame();
        if (!snapshot || !snapshot->writePng(args.png)) {
            std::printf("guide_host: no snapshot\n");
            return 3;
        }
        std::printf("guide_host: snapshot %dx%d, %zu colours\n", snapshot->width(), snapshot->height(),
                    coloursOf(*snapshot));

        // A tap on the window's text names the text to the window's
        // handlers, not the body it lies over.
        handlers.push_back(window->addTapEventHandler<Screen>(
            screen, [](Screen& s, sdk::GuiInteractionEventParam const& tapped) {
                s.windowTaps.push_back(tapped.guiComponentName.value_or("(none)"));
            }));
        if (auto const onText = textOn(*snapshot, 0xC020A0)) {
            tap(*container, *onText);
            if (drawUntil(*container, [&] { return !screen->windowTaps.empty(); }, std::chrono::seconds(10))) {
                std::printf("guide_host: the window's tap names %s\n", screen->windowTaps.front().c_str());
            } else {
                std::printf("guide_host: the tap on the window's text at %.0f,%.0f named nothing\n", onText->x,
                            onText->y);
            }
        } else {
            std::printf("guide_host: the window shows no text\n");
        }

        // A hidden window's host pauses the engine and keeps its loop: the
        // wait sleeps through the pause, and activating again makes a frame
        // due at once.
        controller.pauseEngine();
        int pausedTurns = 0;
        auto const pausedUntil = Clock::now() + std::chrono::seconds(1);
        for (auto now = Clock::now(); now < pausedUntil; now = Clock::now(), ++pausedTurns) {
            if (container->waitForFrame(std::chrono::ceil<std::chrono::milliseconds>(pausedUntil - now))) {
                container->drawFrame();
            }
        }
        controller.activateEngine();
        bool const dueAfterPause = container->frameDueIn(std::chrono::seconds(1)).count() == 0;
        std::printf("guide_host: paused for a second: %d loop turns, a frame due after: %s\n", pausedTurns,
                    dueAfterPause ? "yes" : "no");

        controller.removeView("map");
        container->drawFrame();
    }
    // The controller and the container are gone; what the host still holds
    // sends nothing.
    if (auto const target = places->getPoi("target")) {
        target->show();
    }
    window->hide();
    handlers.clear();
    std::printf("guide_host: torn down\n");
    return endInAFailureCallback(args) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line reaches the test as it is written, also when a step aborts.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto const args = parse(argc, argv);
    if (!args) {
        std::fprintf(stderr,
                     "usage: guide_host --service <address> [--ca-file <pem>] --png <file> [--first-png <file>] "
                     "--centre <lon,lat> "
                     "--target <lon,lat> [--size <w>x<h>]\n");
        return 1;
    }
    return run(*args);
}
