// How the public objects scale on a 1280 x 720 view (640 x 360 points at
// screen scale 2) over the sample map served by nginx over TLS, in real time:
// for 1,000 and 10,000 POIs and as many three-point polylines (100,000 of
// each with VARMO_BENCH_LARGE=1, minutes of adding and seconds a frame), the
// time a frame takes with the camera still ("Time"; "CPU" is the render
// thread's, which is this one; every frame asked to draw), a tick of the
// frame timer with nothing asking to draw (idle_cpu_ms, idle_drawn), a frame
// while the camera pans (pan_ms, and the render thread's CPU in it,
// pan_cpu_ms; of it the first panning frame after the still ones,
// pan_first_cpu_ms, with the render thread's page faults in it,
// pan_first_faults, against pan_faults in each later one; then the first
// panning frame after still frames once more, repan_first_cpu_ms and
// repan_first_faults: whether what the first one paid is paid at every start
// of a pan or once), the label stage of a still frame alone (labels_ms: the
// label manager's cycle run on its own), the time from the first add call to
// the last completion (add_s; of it the add calls, add_calls_s, and the frame
// ticks pumped, add_frames) and the resident memory each object adds
// (rss_per_item, bytes). The floor is the same map alone, its still and
// panning frames in the same process. A fresh host per row, so that one
// row's objects never weigh on the next; the process's CPU time counts
// llvmpipe's threads too.
//
// With VARMO_FRAME_PROFILE=1 the still and the panning frames are also split
// as the frame profile sees them (the render thread's CPU per stage, the time
// inside GL calls, the engine's own rest, draws, indices and bytes uploaded a
// frame; the panning frame's columns start with pan_). Off by default: the
// profile's clock reads around each GL call add to the frame it measures.
// VARMO_SCALE_PNG=folder writes each row's still frame there, read back
// after the timed frames, to compare two builds' pictures.
// VARMO_KEEP_FREED_HEAP=1 runs the rows as a host that opted in to keeping
// freed heap memory (kept_heap says which way a row ran).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "FrameSplitCounters.h"
#include "ServedHost.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
using sdk::MapPoint;
using Clock = std::chrono::steady_clock;

enum class Kind { MapAlone, Pois, Polylines };

char const* kindName(Kind kind) {
    switch (kind) {
        case Kind::MapAlone:
            return "map";
        case Kind::Pois:
            return "pois";
        case Kind::Polylines:
            return "polylines";
    }
    return "row";
}

constexpr int kWarmUpFrames = 10;
constexpr int kPanFrames = 20;
constexpr int kIdleTicks = 60;
constexpr auto kSettleTime = std::chrono::seconds(3);

// Resident bytes of the process now.
std::int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            std::int64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// One host with `count` objects of `kind` over the view's area.
struct Row {
    bench::ServedHost host{640.0, 360.0, "public-scale-bench"};
    double addSeconds = 0.0;
    // Of addSeconds, the host's own add calls, and the frames drawn until
    // the last completion.
    double callSeconds = 0.0;
    int addFrames = 0;
    double bytesPerItem = 0.0;
    // Kept alive: the public objects are the host's handles.
    std::vector<std::shared_ptr<sdk::Poi>> pois;
    std::vector<std::shared_ptr<sdk::MapPolylineShape>> lines;

    Row(Kind kind, int count) {
        if (!host.map) {
            return;
        }
        // The map's own tiles loaded before anything is added, so that no row
        // times frames that still deliver them.
        auto const settled = Clock::now() + kSettleTime;
        while (Clock::now() < settled) {
            host.frames(1);
        }
        std::int64_t const before = residentBytes();
        auto const began = Clock::now();
        int pending = 0;
        if (kind == Kind::Pois) {
            pois = host.addDotPois("scale", count, pending);
        } else if (kind == Kind::Polylines) {
            addPolylines(count, pending);
        }
        callSeconds = std::chrono::duration<double>(Clock::now() - began).count();
        host.harness.pumpUntil(
            [this, &pending] {
                ++addFrames;
                return pending <= 0;
            },
            std::chrono::seconds(900));
        addSeconds = std::chrono::duration<double>(Clock::now() - began).count();
        host.frames(kWarmUpFrames);
        if (count > 0) {
            bytesPerItem = static_cast<double>(residentBytes() - before) / count;
        }
    }

    void addPolylines(int count, int& pending) {
        auto const& shapes = host.map->getShapeManager();
        shapes->addPolylineStyleSet(sdk::PolylineStyleSet::create(
            "line", {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create({0.1, 0.5, 0.9, 1.0}, 4, 0)})},
            sdk::PolylineCapType::Square));
        auto const layer = shapes->addShapeLayer("scale", 10001, sdk::ShapeLayerPassType::Vector);
        double const step = 0.02 / std::ceil(std::sqrt(count)) / 3.0;
        for (int i = 0; i < count; ++i) {
            auto const one = sdk::MapPolylineShapeOptions::create("l" + std::to_string(i), "line", 0);
            one->setPolylines({sdk::MapPolyline::create(
                {host.spot(i, count), host.spot(i, count, step), host.spot(i, count, 2 * step)}, 0)});
            ++pending;
            if (auto const shape = layer->addMapPolylineShape(one, [&pending](auto const&...) { --pending; })) {
                shape->show();
                lines.push_back(shape);
            }
        }
    }
};

using base::time::FrameProfile;

bool profileAsked() {
    char const* profile = std::getenv("VARMO_FRAME_PROFILE");
    return profile != nullptr && std::string(profile) == "1";
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Page faults of the render thread (this one) so far that needed no file
// read: memory it touched for the first time, or again after it was handed
// back to the system.
std::int64_t threadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The render thread's CPU and page faults over one panning frame.
struct PanFrame {
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    std::int64_t faults = 0;
};

// Moves the camera's target `dx` degrees east of the row's start and draws
// one frame.
PanFrame panFrame(Row& row, double dx) {
    row.host.map->moveCamera(sdk::CameraUpdate::makeWithTarget(
        MapPoint::create(row.host.longitude + dx, row.host.latitude), row.host.map));
    auto const began = Clock::now();
    double const cpuBegan = threadCpuSeconds();
    std::int64_t const faultsBegan = threadMinorFaults();
    row.host.frames(1);
    return {std::chrono::duration<double>(Clock::now() - began).count(), threadCpuSeconds() - cpuBegan,
            threadMinorFaults() - faultsBegan};
}

// The label manager's whole cycle of a still frame, run on its own on the
// render thread (this one) between frames.
double labelStageMilliseconds(Row& row) {
    auto const& views = row.host.engine->getRenderViews();
    if (views.empty()) {
        return 0.0;
    }
    auto const& geometry = views.front()->getGeometryManager();
    if (!geometry || !geometry->getLabelManager()) {
        return 0.0;
    }
    auto const& labels = geometry->getLabelManager();
    scene::label::ILabelManager::CollectorTable collectors;
    labels->extractShape(collectors);
    constexpr int kRounds = 20;
    auto const began = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        collectors.clear();
        labels->extractShape(collectors);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count() / kRounds;
}

void measure(benchmark::State& state, Kind kind) {
    int const count = static_cast<int>(state.range(0));
    // Before the engine makes its rendering context, which then takes the
    // profiling driver table.
    bool const split = profileAsked();
    FrameProfile::setEnabled(split);
    auto const row = std::make_unique<Row>(kind, count);
    if (!row->host.map) {
        FrameProfile::setEnabled(false);
        state.SkipWithError(("no map view: " + row->host.error).c_str());
        return;
    }
    auto const stillBefore = FrameProfile::snapshot();
    for (auto _ : state) {
        auto const began = Clock::now();
        row->host.frames(1);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    }
    if (split) {
        bench::reportFrameSplit(state, "", FrameProfile::snapshot().since(stillBefore));
    }
    if (char const* folder = std::getenv("VARMO_SCALE_PNG")) {
        row->host.harness.readBackFrames(true);
        row->host.frames(1);
        if (auto const frame = row->host.harness.lastFrame()) {
            image::ImageEncoder::WritePngFile(*frame, std::string(folder) + "/" + kindName(kind) + "-" +
                                                          std::to_string(count) + ".png");
        }
        row->host.harness.readBackFrames(false);
    }
    // Left alone: frames ticked without asking for a drawing, as a host's
    // frame timer does with the camera still. What a tick costs the render
    // thread, and how many of them still drew (something asked to be drawn).
    {
        bool const profiling = base::time::FrameProfile::enabled();
        base::time::FrameProfile::setEnabled(true);
        auto const before = base::time::FrameProfile::snapshot();
        double const cpuBegan = threadCpuSeconds();
        int const ticks = row->host.harness.pumpFrames(kIdleTicks);
        double const cpu = threadCpuSeconds() - cpuBegan;
        auto const idle = base::time::FrameProfile::snapshot().since(before);
        base::time::FrameProfile::setEnabled(profiling);
        state.counters["idle_cpu_ms"] = ticks > 0 ? cpu * 1e3 / ticks : 0.0;
        state.counters["idle_drawn"] =
            idle.frames > 0 ? static_cast<double>(idle.drawnFrames) / static_cast<double>(idle.frames) : 0.0;
    }
    // Panning: the camera's target moves a little every frame, back and forth.
    if (kind == Kind::Pois) {
        state.counters["labels_ms"] = labelStageMilliseconds(*row);
    }
    double panSeconds = 0.0;
    double panCpuSeconds = 0.0;
    PanFrame first;
    std::int64_t laterFaults = 0;
    auto const panBefore = FrameProfile::snapshot();
    for (int i = 0; i < kPanFrames; ++i) {
        double const dx = 0.0004 * ((i / 5) % 2 == 0 ? i % 5 : 5 - i % 5);
        auto const frame = panFrame(*row, dx);
        panSeconds += frame.seconds;
        panCpuSeconds += frame.cpuSeconds;
        if (i == 0) {
            first = frame;
        } else {
            laterFaults += frame.faults;
        }
    }
    if (split) {
        bench::reportFrameSplit(state, "pan_", FrameProfile::snapshot().since(panBefore));
    }
    // The camera still again for as many frames as the row warmed up with,
    // then one more step of the pan (the loop above ended one step east of
    // the start).
    row->host.frames(kWarmUpFrames);
    auto const again = panFrame(*row, 0.0008);
    FrameProfile::setEnabled(false);
    state.counters["pan_ms"] = panSeconds * 1e3 / kPanFrames;
    state.counters["pan_cpu_ms"] = panCpuSeconds * 1e3 / kPanFrames;
    state.counters["pan_first_cpu_ms"] = first.cpuSeconds * 1e3;
    state.counters["pan_first_faults"] = static_cast<double>(first.faults);
    state.counters["pan_faults"] = static_cast<double>(laterFaults) / (kPanFrames - 1);
    state.counters["repan_first_cpu_ms"] = again.cpuSeconds * 1e3;
    state.counters["repan_first_faults"] = static_cast<double>(again.faults);
    state.counters["add_s"] = row->addSeconds;
    state.counters["add_calls_s"] = row->callSeconds;
    state.counters["add_frames"] = row->addFrames;
    state.counters["rss_per_item"] = row->bytesPerItem;
    // Whether the host opted in to keeping freed heap memory: without it
    // glibc hands the driver's per-frame scratch back and faults it in again
    // every frame, which the still and panning frames show.
    state.counters["kept_heap"] = bridge::QMViewContainer::keepsFreedHeapMemory() ? 1.0 : 0.0;
}

void BM_ScaleMapAlone(benchmark::State& state) { measure(state, Kind::MapAlone); }
void BM_ScalePois(benchmark::State& state) { measure(state, Kind::Pois); }
void BM_ScalePolylines(benchmark::State& state) { measure(state, Kind::Polylines); }

void registerRows() {
    bool const large = std::getenv("VARMO_BENCH_LARGE") != nullptr;
    auto const rows = [&](benchmark::internal::Benchmark* bench) {
        bench->Arg(1000)->Arg(10000);
        if (large) {
            bench->Arg(100000);
        }
        bench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
    };
    benchmark::RegisterBenchmark("BM_ScaleMapAlone", BM_ScaleMapAlone)
        ->Arg(0)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    rows(benchmark::RegisterBenchmark("BM_ScalePois", BM_ScalePois));
    rows(benchmark::RegisterBenchmark("BM_ScalePolylines", BM_ScalePolylines));
}

}  // namespace

int main(int argc, char** argv) {
    registerRows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
