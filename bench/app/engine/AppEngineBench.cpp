// The engine's own cost: an idle frame next to the same views' scene updates
// called in a plain loop, and a background request's round trip next to a
// bare worker's invoke and run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gles/OffscreenBenchSupport.h"
#include "varmo/app/AppEngine.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/gles/EglHostDeviceInfo.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;

// Runs a started engine on an EGL host and times its frames and background requests, each set
// against the same work done without the engine. Every engine benchmark builds its own
// `EngineWorld`, tests `engine` for null before the timed loop, and leaves the teardown to the
// destructor. The round-trip loops poll a plain bool between calls of `render`, which holds only
// while completions run on the thread that renders. The bare worker sets its flag from its own
// thread, so that flag is atomic.
constexpr unsigned kWidth = 256;
constexpr unsigned kHeight = 256;

// A running engine on the EGL host with `views` real render views, warmed up
// until its frames are idle.
struct EngineWorld {
    // Null if the host could not start; `error` is then what the benchmarks report, and `engine`
    // stays null.
    std::unique_ptr<platform::egl::EglHost> host;
    std::filesystem::path dir;
    std::unique_ptr<app::AppEngine> engine;
    std::string error;

    explicit EngineWorld(int views) {
        host = bench::gles::StartQuietHost(error);
        if (!host) {
            return;
        }
        host->resize({kWidth, kHeight});
        // The process id keeps concurrent runs apart. Worlds within one process share the
        // directory, so one must be destroyed before the next is built.
        dir = std::filesystem::temp_directory_path() / ("varmo-engine-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        app::AppInfo info;
        info.assetManager = std::make_shared<content::asset::AssetManager>();
        info.assetManager->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        info.paths.assetPath = info.paths.documentPath = info.paths.cachePath = dir.string();
        graphics::gles::fillDeviceInfo(*host, info.graphicsDeviceInfo);
        info.graphicsDeviceInfo.viewSize = {kWidth, kHeight};
        engine = std::make_unique<app::AppEngine>(info);
        engine->initialize();
        engine->start();
        engine->resume();
        for (int i = 0; i < views; ++i) {
            engine->createRenderView("view" + std::to_string(i), {0, 0, int(kWidth), int(kHeight)},
                                     content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1});
        }
        // Stops at the first frame that reports nothing drawn, or after 100 frames, so views that
        // keep drawing cannot hang the setup.
        for (int i = 0; i < 100 && engine->render(); ++i) {
        }
    }
    // The engine is stopped, released and destroyed while the host it was started on still exists;
    // only then does the host go. After a failed start there is no engine to take down.
    ~EngineWorld() {
        if (engine) {
            engine->stop();
            engine->release();
            engine.reset();
        }
        host.reset();
        // With an error code passed in, a failed removal is reported there rather than thrown out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

void BM_EngineIdleFrame(benchmark::State& state) {
    EngineWorld world(static_cast<int>(state.range(0)));
    if (!world.engine) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    // Total over all timed frames, not a rate: 0 means that every one of them was idle.
    std::int64_t drawn = 0;
    for (auto _ : state) {
        drawn += world.engine->render() ? 1 : 0;
    }
    state.counters["drawn"] = static_cast<double>(drawn);
}
// The argument is the number of views; 0 gives the cost of the engine's frame alone.
BENCHMARK(BM_EngineIdleFrame)->Arg(0)->Arg(1)->Arg(4);

void BM_ViewsUpdateSceneLoop(benchmark::State& state) {
    EngineWorld world(static_cast<int>(state.range(0)));
    if (!world.engine) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const& views = world.engine->getRenderViews();
    for (auto _ : state) {
        for (auto const& view : views) {
            view->updateScene();
            // Reading the flag through `DoNotOptimize` keeps the compiler from dropping the query.
            benchmark::DoNotOptimize(view->getNeedDrawingAtNextFrame());
        }
    }
}
BENCHMARK(BM_ViewsUpdateSceneLoop)->Arg(1)->Arg(4);

void BM_RequestProcessingRoundTrip(benchmark::State& state) {
    EngineWorld world(0);
    if (!world.engine) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    // Both callables are made once and shared by all requests, so building them is not timed.
    auto work = std::make_shared<std::function<void()>>([] {});
    bool done = false;
    auto completion = std::make_shared<std::function<void()>>([&done] { done = true; });
    for (auto _ : state) {
        done = false;
        // The handle lives to the end of the iteration, past the point where the completion has
        // run.
        auto request = world.engine->requestProcessing(work, completion, "bench");
        // An iteration lasts as many frames as the completion needs to arrive, so the cost of
        // those frames is part of the round trip.
        while (!done) {
            world.engine->render();
        }
    }
}
// Wall-clock time, because CPU time of this thread would leave out work done on another.
BENCHMARK(BM_RequestProcessingRoundTrip)->UseRealTime();

// The round trip and a bare worker's invoke and run, in alternating batches
// of the same size, so their ratio compares runs made under the same load.
// The reported time is that of a batch of round trips; the counters give
// both per operation.
void BM_RequestProcessingAgainstBareWorker(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // Each iteration times 256 round trips, then 256 bare runs.
    constexpr int kBatch = 256;
    EngineWorld world(0);
    if (!world.engine) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    base::invoke::AsyncInvokableWorker bare(true);
    bare.start();
    std::atomic<bool> bareDone{false};
    auto work = std::make_shared<std::function<void()>>([] {});
    bool done = false;
    auto completion = std::make_shared<std::function<void()>>([&done] { done = true; });
    double roundTrips = 0;
    double bareRuns = 0;
    for (auto _ : state) {
        auto const start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            done = false;
            auto request = world.engine->requestProcessing(work, completion, "bench");
            while (!done) {
                world.engine->render();
            }
        }
        auto const middle = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            // Relaxed is enough for the reset, as no command is pending here. The release store in
            // the command pairs with the acquire load in the wait below.
            bareDone.store(false, std::memory_order_relaxed);
            bare.invoke(base::command::MakeCommand<base::command::WaitingCancelCommand>(
                            [&bareDone] { bareDone.store(true, std::memory_order_release); }),
                        base::invoke::PriorityNormal);
            while (!bareDone.load(std::memory_order_acquire)) {
            }
        }
        auto const end = Clock::now();
        double const roundTrip = std::chrono::duration<double>(middle - start).count();
        roundTrips += roundTrip;
        bareRuns += std::chrono::duration<double>(end - middle).count();
        // Only the round-trip half counts as the iteration's time; the bare half shows up in the
        // counters alone.
        state.SetIterationTime(roundTrip);
    }
    bare.release();
    // For example, 10 iterations make 2560 operations, and 0.00512 s of round trips then gives
    // 2000 ns each.
    double const operations = static_cast<double>(state.iterations()) * kBatch;
    state.counters["round_trip_ns"] = 1e9 * roundTrips / operations;
    state.counters["bare_ns"] = 1e9 * bareRuns / operations;
    state.counters["ratio"] = roundTrips / bareRuns;
}
BENCHMARK(BM_RequestProcessingAgainstBareWorker)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(0.5);

void BM_WorkerInvokeAndRun(benchmark::State& state) {
    base::invoke::AsyncInvokableWorker worker(true);
    worker.setExcutionTime(1);
    worker.start();
    std::atomic<bool> done{false};
    // Each command is waited for before the next is invoked, so commands of this loop never queue
    // behind one another.
    for (auto _ : state) {
        done.store(false, std::memory_order_relaxed);
        worker.invoke(base::command::MakeCommand<base::command::WaitingCancelCommand>(
                          [&done] { done.store(true, std::memory_order_release); }),
                      base::invoke::PriorityNormal);
        while (!done.load(std::memory_order_acquire)) {
        }
    }
    worker.release();
}
BENCHMARK(BM_WorkerInvokeAndRun)->UseRealTime();

}  // namespace
