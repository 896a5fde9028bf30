// How soon the sample coast is drawn after the camera stops, served by nginx
// over TLS on this machine and drawn on Mesa at 256 x 256: the real time from
// the move to the end of the first frame after which nothing the view asked
// for is loading (every tile in view delivered and drawn; the labels then
// only fade in), at each of the pace test's stops (`paceStops`), one counter
// a stop in milliseconds. BM_CoastPaceCold makes a new engine and view with
// empty caches for every iteration; its floor BM_CoastPaceWarm runs the same
// stops again in a view that has loaded them all once, so its tiles come from
// the memory cache: the engine's frames without a transfer or a decode.
// Targets: the start camera drawn within 500 ms, each stop within 300 ms.
//
// Run pinned: LP_NUM_THREADS=2 taskset -c 2,3 varmo_sample_coast_pace_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "DataPaths.h"
#include "SampleCoastSite.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/content/IContentManager.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
namespace coast = varmo::test::sample_coast;

constexpr unsigned kSize = 256;

test::NginxServer& server() {
    static test::NginxServer instance;
    return instance;
}

// One engine and sample-coast view with empty caches.
struct Rig {
    test::MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::string error;

    Rig() {
        if (!server().running() && !server().start()) {
            error = "nginx did not start: " + server().error();
            return;
        }
        test::MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server().tlsUrl("/fonts/");
        options.width = kSize;
        options.height = kSize;
        if (!harness.start(options, error))
            return;
        view = harness.makeMapView(server(), "coast-pace-bench", "map",
                                   coast::coastSite(sampledata::kViewService));
        if (!view || !harness.framesUntil([&] { return !harness.viewEvents().empty(); }) ||
            harness.viewEvents().front() != 3) {
            error = "the coast view was not built";
            view.reset();
        }
    }

    bool loading() const {
        auto const& content = view->getContentManager();
        return content && content->getPendingCount() != 0;
    }

    // Every stop in turn: the milliseconds from each move to the end of the
    // frame after which nothing was loading, by stop; empty when the map
    // did not settle. The map settles between stops, untimed.
    std::map<std::string, double> visit() {
        std::map<std::string, double> out;
        // The stops past the first are placed by the start camera's span.
        auto stops = coast::paceStops(0);
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (i == 1)
                stops = coast::paceStops(view->getDistancePerPixel() * kSize);
            auto const& stop = stops[i];
            auto const movedAt = std::chrono::steady_clock::now();
            harness.lookAt(*view, stop.x, stop.y, stop.level);
            auto drawnAt = movedAt;
            bool wasLoading = true;
            bool const settled = harness.settle(*view, {}, [&] {
                bool const now = loading();
                if (wasLoading && !now)
                    drawnAt = std::chrono::steady_clock::now();
                wasLoading = now;
            });
            if (!settled)
                return {};
            out[stop.name] = std::chrono::duration<double, std::milli>(drawnAt - movedAt).count();
        }
        return out;
    }
};

void report(benchmark::State& state, std::map<std::string, double> const& sums, double iterations) {
    for (auto const& [name, sum] : sums) {
        std::string key = name;
        for (char& c : key)
            c = c == ' ' ? '_' : c;
        state.counters[key + "_ms"] = sum / iterations;
    }
}

void run(benchmark::State& state, bool warm) {
    std::map<std::string, double> sums;
    double iterations = 0;
    for (auto _ : state) {
        Rig rig;
        if (!rig.view) {
            state.SkipWithError(rig.error.c_str());
            return;
        }
        if (warm && rig.visit().empty()) {
            state.SkipWithError("the coast did not settle");
            return;
        }
        auto const times = rig.visit();
        if (times.empty()) {
            state.SkipWithError("the coast did not settle");
            return;
        }
        double total = 0;
        for (auto const& [name, ms] : times) {
            sums[name] += ms;
            total += ms;
        }
        iterations += 1;
        state.SetIterationTime(total / 1000.0);
    }
    if (iterations > 0)
        report(state, sums, iterations);
}

void BM_CoastPaceCold(benchmark::State& state) {
    run(state, false);
}
void BM_CoastPaceWarm(benchmark::State& state) {
    run(state, true);
}
// An iteration takes longer than the minimum time: one a row, repetitions
// from the command line. The warm-up's iteration pays the process's first
// touches of the driver and the fonts.
BENCHMARK(BM_CoastPaceCold)->MinWarmUpTime(0.1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CoastPaceWarm)->MinWarmUpTime(0.1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
