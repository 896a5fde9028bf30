// A posted bridge setter beside the floor of the engine's API queue, on a
// map view built through the controller (headless OpenGL ES container, the
// sample map over TLS, real time): per call, the setter's check, converted
// values, command and enqueue against enqueueing a prebuilt command; and ten
// thousand setters drained by the frames' one-millisecond API budget against
// ten thousand prebuilt empty commands. The camera bridge: a posted camera
// setting against appending the same closure to a vector under a mutex, ten
// thousand no-op camera settings drained frame by frame (view and manager
// look-ups included) against the same number of empty commands, and the
// level getter against reading the camera snapshot directly.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WorldOfMain.h"
#include "geometry/RatioReporter.h"
#include "support/ControllerHarness.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/managers/MapCameraManager.h"
#include "varmo/bridge/managers/MapGestureBridges.h"

namespace {

using namespace varmo;

constexpr double kWarmUpSeconds = 0.2;
constexpr int kBatch = 1024;
constexpr int kDrained = 10'000;

struct World {
    test::ControllerHarness harness;
    std::shared_ptr<bridge::MapGlobalAttributeManager> attributes;
    std::shared_ptr<bridge::MapCameraManager> camera;
    std::shared_ptr<app::IAppEngine> engine;
    std::string error;

    World() {
        test::ControllerHarness::Options options;
        options.manualClock = false;
        options.folder = "view-bridge-bench";
        if (!harness.start(options, error)) {
            return;
        }
        engine = harness.engine();
        attributes = std::dynamic_pointer_cast<bridge::MapGlobalAttributeManager>(
            harness.controller().engineInterface()->getManagerProtocol(bridge::MapGlobalAttributeManager::kName));
        camera = std::dynamic_pointer_cast<bridge::MapCameraManager>(
            harness.controller().engineInterface()->getManagerProtocol(bridge::MapCameraManager::kName));
    }

    // Frames until everything posted so far has run; answers the frames.
    int drain() { return harness.drainCommands(); }
};

bench::WorldOfMain<World> theWorld;

World& world() {
    return theWorld.get();
}

bool ready(benchmark::State& state) {
    if (!world().attributes || !world().camera) {
        state.SkipWithError(("no map view: " + world().error).c_str());
        return false;
    }
    return true;
}

void BM_BridgeSetterPost(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto& attributes = *world().attributes;
    std::string const view = "map";
    int posted = 0;
    float scale = 1.0f;
    for (auto _ : state) {
        attributes.setBuildingScale(scale, view);
        scale = scale > 2.0f ? 1.0f : scale + 0.001f;
        if (++posted == kBatch) {
            state.PauseTiming();
            world().drain();
            posted = 0;
            state.ResumeTiming();
        }
    }
    world().drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BridgeSetterPost)->MinWarmUpTime(kWarmUpSeconds);

void BM_InvokePrebuiltCommand(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto& engine = *world().engine;
    std::vector<std::shared_ptr<base::command::ICommand>> commands;
    auto const refill = [&] {
        commands.clear();
        for (int i = 0; i < kBatch; ++i) {
            commands.push_back(base::command::MakeCommand([] {}));
        }
    };
    refill();
    std::size_t next = 0;
    for (auto _ : state) {
        engine.invoke(commands[next]);
        if (++next == commands.size()) {
            state.PauseTiming();
            world().drain();
            refill();
            next = 0;
            state.ResumeTiming();
        }
    }
    world().drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokePrebuiltCommand)->MinWarmUpTime(kWarmUpSeconds);

// The time of the frames that run ten thousand posted setters (their tasks
// included) under the API budget, and how many frames that takes.
void BM_TenThousandSettersDrained(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto& attributes = *world().attributes;
    std::string const view = "map";
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kDrained; ++i) {
            attributes.setBuildingScale(1.0f + static_cast<float>(i % 100) * 0.01f, view);
        }
        state.ResumeTiming();
        frames += world().drain();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kDrained);
}
BENCHMARK(BM_TenThousandSettersDrained)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_TenThousandPrebuiltDrained(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto& engine = *world().engine;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kDrained; ++i) {
            engine.invoke(base::command::MakeCommand([] {}));
        }
        state.ResumeTiming();
        frames += world().drain();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kDrained);
}
BENCHMARK(BM_TenThousandPrebuiltDrained)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

// The animation switch set to what it already is: the command's cost with
// nothing changed in the engine.
void BM_CameraSettingPost(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto& camera = *world().camera;
    std::string const view = "map";
    int posted = 0;
    for (auto _ : state) {
        camera.setAnimationEnabled(true, view);
        if (++posted == kBatch) {
            state.PauseTiming();
            world().drain();
            posted = 0;
            state.ResumeTiming();
        }
    }
    world().drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraSettingPost)->MinWarmUpTime(kWarmUpSeconds);

// The floor of posting: the same capture appended as a closure to a vector
// under a mutex.
void BM_ClosureAppendUnderMutex(benchmark::State& state) {
    std::mutex lock;
    std::vector<std::function<void()>> queue;
    queue.reserve(kBatch);
    app::IAppEngine* const engine = world().engine.get();
    std::string const view = "map";
    bool const enabled = true;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> const guard(lock);
            queue.emplace_back(
                [engine, view, enabled] { benchmark::DoNotOptimize(engine && enabled && !view.empty()); });
        }
        if (queue.size() == kBatch) {
            state.PauseTiming();
            queue.clear();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClosureAppendUnderMutex)->MinWarmUpTime(kWarmUpSeconds);

// Ten thousand no-op camera settings drained by the frames' API budget.
void BM_TenThousandCameraSettingsDrained(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto& camera = *world().camera;
    std::string const view = "map";
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kDrained; ++i) {
            camera.setAnimationEnabled(true, view);
        }
        state.ResumeTiming();
        frames += world().drain();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kDrained);
}
BENCHMARK(BM_TenThousandCameraSettingsDrained)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_ZoomLevelGetter(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto& camera = *world().camera;
    std::string const view = "map";
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.getZoomLevelofMapView(view));
    }
}
BENCHMARK(BM_ZoomLevelGetter)->MinWarmUpTime(kWarmUpSeconds);

void BM_ShareBoardGetLevel(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto const board = world().harness.controller().appModule()->getAppShareBoard("map");
    if (!board) {
        state.SkipWithError("no camera snapshot");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(board->getLevel());
    }
}
BENCHMARK(BM_ShareBoardGetLevel)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    varmo::bench::RatioReporter reporter({{"BM_BridgeSetterPost", "BM_InvokePrebuiltCommand"},
                                          {"BM_TenThousandSettersDrained", "BM_TenThousandPrebuiltDrained"},
                                          {"BM_CameraSettingPost", "BM_ClosureAppendUnderMutex"},
                                          {"BM_TenThousandCameraSettingsDrained", "BM_TenThousandPrebuiltDrained"},
                                          {"BM_ZoomLevelGetter", "BM_ShareBoardGetLevel"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    theWorld.end();
    benchmark::Shutdown();
    return 0;
}
