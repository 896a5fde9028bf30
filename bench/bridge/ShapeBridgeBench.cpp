// The shape bridge. The converter on one map polygon of 100 000 points with
// ten holes, against projecting the same host points in a plain loop into a
// reserved list (the record building on top of the projection). A batch of
// 1000 map polygons on a map view built through the controller (headless
// OpenGL ES container, the sample map over TLS, real time): the frame that
// runs its one command (a style look-up and a layer add per shape; the
// builds are background work) against a frame that runs one empty command;
// their difference is the command's time, to be set against the API queue's
// one-millisecond budget per frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WorldOfMain.h"
#include "geometry/RatioReporter.h"
#include "support/ControllerHarness.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapVectorShapeManager.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace {

using namespace varmo;

constexpr double kWarmUpSeconds = 0.2;
// The big polygon holds 100,000 exterior points plus 10 holes of 16, so 100,160 points are
// converted per iteration.
constexpr int kRingPoints = 100'000;
constexpr int kHoles = 10;
constexpr int kHolePoints = 16;
constexpr int kBatchShapes = 1000;

using Ring = std::vector<std::shared_ptr<sdk::MapPoint>>;

// A circle of `count` points about (lon, lat), `radius` degrees wide.
Ring circle(double lon, double lat, double radius, int count) {
    Ring ring;
    ring.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The angle steps by a full turn over count, so with count 8 the point at i = 2 lies at a
        // quarter turn, (lon, lat + radius). The loop stops one step short of the full turn, so
        // the first point is not repeated at the end.
        double const a = 2.0 * math::PI * i / count;
        ring.push_back(sdk::MapPoint::create(lon + radius * std::cos(a), lat + radius * std::sin(a)));
    }
    return ring;
}

// Built on the first call and kept for the whole process, so the converter and the plain loop read
// the very same host points. Both benchmarks call it before their loops, which keeps the building
// out of the measured time.
std::shared_ptr<sdk::MapPolygonShapeOptions> const& bigPolygon() {
    static auto const options = [] {
        auto made = sdk::MapPolygonShapeOptions::create("", 0);
        std::vector<Ring> holes;
        for (int h = 0; h < kHoles; ++h) {
            // The centres run from 126.75 (h = 0) to 127.20 (h = 9) in steps of 0.05. With a
            // radius of 0.01 the holes neither touch each other nor reach the exterior circle of
            // radius 1.
            holes.push_back(circle(127.0 + 0.05 * (h - kHoles / 2), 37.5, 0.01, kHolePoints));
        }
        made->setPolygons(
            {sdk::MapPolygon::create(circle(127.0, 37.5, 1.0, kRingPoints), std::move(holes), 0)});
        return made;
    }();
    return options;
}

// Counts exterior and hole points alike, so that both conversion benchmarks report their rate per
// point. A polygon without holes counts as one with an empty list.
std::int64_t pointsOf(sdk::MapPolygonShapeOptions const& options) {
    std::int64_t count = 0;
    for (auto const& polygon : options.polygons()) {
        count += static_cast<std::int64_t>(polygon->exteriorRing().size());
        for (auto const& hole : polygon->holes().value_or(std::vector<Ring>{})) {
            count += static_cast<std::int64_t>(hole.size());
        }
    }
    return count;
}

void BM_ConvertLargeMapPolygon(benchmark::State& state) {
    auto const& options = *bigPolygon();
    for (auto _ : state) {
        // The record dies at the end of each iteration, so releasing it is timed along with
        // building it, as the reference does with its list.
        auto record = bridge::ShapeDataConverter::getMapPolygonData(options, "large");
        benchmark::DoNotOptimize(record.polygons.data());
    }
    state.SetItemsProcessed(state.iterations() * pointsOf(options));
}
BENCHMARK(BM_ConvertLargeMapPolygon)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_ProjectLargeMapPolygonPoints(benchmark::State& state) {
    auto const& options = *bigPolygon();
    using Vertex = math::algebra::Vector2T<double, double>;
    auto const project = [](Ring const& ring, std::vector<Vertex>& out) {
        for (auto const& point : ring) {
            auto const wgs = point->wgsCoord();
            // The host coordinates are in degrees while GeoCoords2 is given radians, hence the
            // scaling before the projection.
            out.push_back(
                math::coords::GeoCoords2{wgs.longitude * math::DegToRad, wgs.latitude * math::DegToRad}
                    .to3857());
        }
    };
    for (auto _ : state) {
        std::vector<Vertex> projected;
        projected.reserve(static_cast<std::size_t>(pointsOf(options)));
        for (auto const& polygon : options.polygons()) {
            project(polygon->exteriorRing(), projected);
            // The dereference needs a hole list to be present, which bigPolygon always supplies.
            for (auto const& hole : *polygon->holes()) {
                project(hole, projected);
            }
        }
        benchmark::DoNotOptimize(projected.data());
    }
    state.SetItemsProcessed(state.iterations() * pointsOf(options));
}
BENCHMARK(BM_ProjectLargeMapPolygonPoints)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

// One running map view for both frame benchmarks. If the start fails the constructor returns
// early, leaving shapes null and the reason in error, and ready() turns that into a skipped
// benchmark. The harness is declared first, so it is destroyed after the pointers taken from it
// are released.
struct World {
    test::ControllerHarness harness;
    std::shared_ptr<bridge::MapVectorShapeManager> shapes;
    std::shared_ptr<app::IAppEngine> engine;
    std::string error;

    World() {
        test::ControllerHarness::Options options;
        options.manualClock = false;
        options.folder = "shape-bridge-bench";
        if (!harness.start(options, error)) {
            return;
        }
        engine = harness.engine();
        // The cast gives null if the manager is missing or of another type, which ready() treats
        // like a failed start.
        shapes = std::dynamic_pointer_cast<bridge::MapVectorShapeManager>(
            harness.controller().engineInterface()->getManagerProtocol(bridge::MapVectorShapeManager::kName));
        if (shapes) {
            // The layer every batch is added to. Draining here runs its creation now, so that it
            // does not fall into the first timed frame.
            shapes->createShapeLayer("bench", 1, 0, "map");
            drain();
        }
    }

    void drain() { harness.drainCommands(); }

    // Seconds of one frame.
    double timedFrame() {
        auto const start = std::chrono::steady_clock::now();
        harness.pumpFrames(1);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

bench::WorldOfMain<World> theWorld;

World& world() {
    return theWorld.get();
}

// Must be called before shapes or engine is used; on false the caller has to return at once, as
// the state is already marked as skipped.
bool ready(benchmark::State& state) {
    if (!world().shapes) {
        state.SkipWithError(("no map view: " + world().error).c_str());
        return false;
    }
    return true;
}

std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> const& batchOptions() {
    static auto const options = [] {
        std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> made;
        for (int i = 0; i < kBatchShapes; ++i) {
            auto one = sdk::MapPolygonShapeOptions::create("style-" + std::to_string(i % 4), 0);
            // Lays the shapes out in 40 columns and 25 rows: i = 41 lands at (127.001, 37.501).
            // The spacing of 0.001 exceeds the circles' width of 0.0008, so neighbours do not
            // overlap.
            double const lon = 127.0 + 0.001 * (i % 40);
            double const lat = 37.5 + 0.001 * (i / 40);
            one->setPolygons({sdk::MapPolygon::create(circle(lon, lat, 0.0004, 8), std::nullopt, 0)});
            made.push_back(std::move(one));
        }
        return made;
    }();
    return options;
}

// The frame that runs the batch's command. Between iterations the layer is
// cleared and the builds settle, untimed.
void BM_FrameRunningThousandPolygonBatch(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    // One id per entry of batchOptions, matched by position, so both lists have kBatchShapes
    // entries.
    std::vector<std::string> ids;
    for (int i = 0; i < kBatchShapes; ++i) {
        ids.push_back("p" + std::to_string(i));
    }
    for (auto _ : state) {
        // The callback holds a reference to this local, so the iteration must not end before it
        // has run.
        int built = 0;
        world().shapes->createMapPolygonShapes(
            ids, batchOptions(), "bench", [&built] { ++built; }, "map");
        // Only this frame is reported; posting the batch, waiting for the builds and clearing up
        // stay outside the manual time.
        state.SetIterationTime(world().timedFrame());
        world().harness.pumpUntil([&built] { return built == 1; });
        // Empties the layer so that the next iteration can use the same ids and starts from the
        // same state. The drain runs the clearing before the next timed frame.
        world().shapes->clearAllShapes("bench", "map");
        world().drain();
    }
    state.SetItemsProcessed(state.iterations() * kBatchShapes);
}
BENCHMARK(BM_FrameRunningThousandPolygonBatch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(kWarmUpSeconds);

void BM_FrameRunningEmptyCommand(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    for (auto _ : state) {
        // Made and posted before the clock starts, as the batch is, so the two frames differ in
        // the command they run.
        world().engine->invoke(base::command::MakeCommand([] {}));
        state.SetIterationTime(world().timedFrame());
        world().drain();
    }
}
BENCHMARK(BM_FrameRunningEmptyCommand)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    varmo::bench::RatioReporter reporter(
        {{"BM_ConvertLargeMapPolygon", "BM_ProjectLargeMapPolygonPoints"},
         {"BM_FrameRunningThousandPolygonBatch", "BM_FrameRunningEmptyCommand"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Comes after the run, since the frame benchmarks use the world up to their last iteration.
    theWorld.end();
    benchmark::Shutdown();
    return 0;
}
