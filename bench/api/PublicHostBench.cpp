// A host on the public headers, on the headless OpenGL ES container with the
// sample map over TLS, in real time. A frame (update and draw, llvmpipe)
// of the map alone, then of the map under 1000 POIs, 100 polygons, 10
// routes, the dimming screen and 3 sprite GUIs, the second against the
// first (a frame at 60 frames per second has 16.7 ms). Then
// 1000 POI moves through the public objects and the frames that drain them,
// against 1000 empty commands drained the same way: what the public layer
// and the bridge add per call. The process's CPU time counts llvmpipe's
// threads too; the frame benchmarks run first, on the map alone and then
// on the filled map.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServedHost.h"
#include "WorldOfMain.h"
#include "geometry/RatioReporter.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/Primitives.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/command/Command.h"

namespace {

using namespace varmo;
using sdk::MapPoint;

constexpr double kWarmUpSeconds = 0.5;
constexpr int kPois = 1000;
constexpr int kShapes = 100;
constexpr int kRoutes = 10;
constexpr int kGuis = 3;
constexpr int kCalls = 1000;

struct World {
    bench::ServedHost host{200.0, 150.0, "public-host-bench"};
    std::vector<std::shared_ptr<sdk::Poi>> pois;
    bool filled = false;

    World() {
        if (host.map) {
            settle();
        }
    }

    int drain() { return host.harness.drainCommands(); }
    // Then a few frames more for the background builds and downloads to land.
    void settle() {
        drain();
        host.frames(30);
    }
    // Answers whether the frame ran.
    bool drawFrame() { return host.frames(1) == 1; }

    void fill() {
        if (filled) {
            return;
        }
        filled = true;
        int pending = 0;
        auto const done = [&pending](auto const&...) { --pending; };
        auto const& map = host.map;
        double const longitude = host.longitude;
        double const latitude = host.latitude;

        pois = host.addDotPois("bench", kPois, pending);

        auto const& shapes = map->getShapeManager();
        shapes->addPolygonStyleSet(sdk::PolygonStyleSet::create(
            "fill", {sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create({0.9, 0.3, 0.1, 0.6}, 0)})}));
        auto const shapeLayer = shapes->addShapeLayer("bench", 10001, sdk::ShapeLayerPassType::Vector);
        for (int i = 0; i < kShapes; ++i) {
            auto const one = sdk::PolygonShapeOptions::create("s" + std::to_string(i), "fill", 0);
            one->setBasePosition(host.spot(i, kShapes));
            one->setPolygons(
                {sdk::Polygon::create(sdk::Primitives::getRectanglePoints(40, 40, true), std::nullopt, 0)});
            ++pending;
            if (auto const shape = shapeLayer->addPolygonShape(one, done)) {
                shape->show();
            }
        }

        auto const& routes = map->getRouteManager();
        routes->addRouteStyleSet(sdk::RouteStyleSet::create(
            "way", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(6, platform::Color{0.1, 0.6, 0.2, 1.0}, 0, 0)})}));
        auto const routeLayer = routes->addRouteLayer("bench", 2);
        for (int i = 0; i < kRoutes; ++i) {
            double const lat = latitude + 0.012 * ((i + 0.5) / kRoutes - 0.5);
            auto const one = sdk::RouteOptions::create("r" + std::to_string(i), "way", 1);
            one->setSegments(
                {sdk::RouteSegment::create({MapPoint::create(longitude - 0.009, lat), MapPoint::create(longitude, lat)},
                                           0),
                 sdk::RouteSegment::create(
                     {MapPoint::create(longitude, lat), MapPoint::create(longitude + 0.009, lat + 0.001)}, 0)});
            ++pending;
            routeLayer->addRoute(one, done);
        }

        auto const& dim = map->dimScreen();
        dim->setColor({0.0, 0.0, 0.0, 0.3});
        dim->setEnabled(true);

        auto const& guis = map->getGuiManager();
        for (int i = 0; i < kGuis; ++i) {
            auto const gui = sdk::SpriteGui::create("g" + std::to_string(i));
            auto const button = sdk::GuiButton::create("b");
            button->setImage(bench::solidImage(20, 200, 40, 120));
            gui->addChild(button);
            auto const text = sdk::GuiText::create("t");
            text->addText("Panel " + std::to_string(i), sdk::TextStyle::create(12, {0.0, 0.0, 0.0, 1.0}));
            gui->addChild(text);
            gui->setOrigin({sdk::VerticalAlign::Top, sdk::HorizontalAlign::Left});
            gui->setPosition({10.0, 10.0 + 40.0 * i});
            guis->spriteGuiLayer()->addSpriteGui(gui);
        }

        host.harness.pumpUntil([&pending] { return pending <= 0; });
        settle();
    }
};

bench::WorldOfMain<World> theWorld;

World& world() {
    return theWorld.get();
}

bool ready(benchmark::State& state) {
    if (!world().host.map) {
        state.SkipWithError(("no map view: " + world().host.error).c_str());
        return false;
    }
    return true;
}

// Every iteration is one frame that ran: "ran" reads 1.
void frames(benchmark::State& state) {
    int ran = 0;
    for (auto _ : state) {
        ran += world().drawFrame() ? 1 : 0;
    }
    state.counters["ran"] = benchmark::Counter(ran, benchmark::Counter::kAvgIterations);
}

void BM_FrameOfTheMapAlone(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    // The map stays filled for the rest of the process: run after the
    // filled map (a filter, interleaving) this would be the filled map.
    if (world().filled) {
        state.SkipWithError("the map is filled already; run this floor first");
        return;
    }
    frames(state);
}
BENCHMARK(BM_FrameOfTheMapAlone)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinWarmUpTime(kWarmUpSeconds);

void BM_FrameOfTheFilledMap(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    world().fill();
    frames(state);
}
BENCHMARK(BM_FrameOfTheFilledMap)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinWarmUpTime(kWarmUpSeconds);

// The caller's share of an iteration (the thousand calls, before any
// frame) and the frames that drained them, per iteration.
struct Calls {
    double callerSeconds = 0.0;
    int frames = 0;

    template <class Make>
    void time(Make&& make) {
        auto const start = std::chrono::steady_clock::now();
        make();
        callerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void report(benchmark::State& state) const {
        state.SetItemsProcessed(state.iterations() * kCalls);
        state.counters["caller_ms"] = benchmark::Counter(callerSeconds * 1e3, benchmark::Counter::kAvgIterations);
        state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    }
};

void BM_ThousandEmptyCommandsDrained(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    world().fill();
    Calls calls;
    for (auto _ : state) {
        calls.time([] {
            for (int i = 0; i < kCalls; ++i) {
                world().host.engine->invoke(base::command::MakeCommand([] {}));
            }
        });
        calls.frames += world().drain();
    }
    calls.report(state);
}
BENCHMARK(BM_ThousandEmptyCommandsDrained)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinWarmUpTime(kWarmUpSeconds);

// Each POI of the filled map moved once, to alternate places so that every
// call is a change. The places are made before the clock, as the floor has
// no such work.
void BM_ThousandPoiMovesDrained(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    world().fill();
    auto& pois = world().pois;
    std::array<std::vector<std::shared_ptr<MapPoint>>, 2> places;
    for (int i = 0; i < kCalls; ++i) {
        auto const at = world().host.spot(i, kPois)->wgsCoord();
        places[0].push_back(MapPoint::create(at.longitude, at.latitude));
        places[1].push_back(MapPoint::create(at.longitude + 0.0001, at.latitude));
    }
    std::size_t turn = 0;
    Calls calls;
    for (auto _ : state) {
        turn = 1 - turn;
        auto const& to = places[turn];
        calls.time([&] {
            for (int i = 0; i < kCalls; ++i) {
                pois[static_cast<std::size_t>(i) % pois.size()]->moveAt(to[static_cast<std::size_t>(i)], 0);
            }
        });
        calls.frames += world().drain();
    }
    calls.report(state);
}
BENCHMARK(BM_ThousandPoiMovesDrained)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_FrameOfTheFilledMap", "BM_FrameOfTheMapAlone"},
                                        {"BM_ThousandPoiMovesDrained", "BM_ThousandEmptyCommandsDrained"}},
                                       [] { theWorld.end(); });
}
