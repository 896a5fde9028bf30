// The label bridge's work on the caller's thread beside its floor: ten
// thousand positions and one options object converted into POI creation
// records and posted as one command (createPois), and a wave text along a
// path of the same ten thousand points converted and posted
// (createWaveText), against a bare loop that converts the points to metres.
// The posted POI command addresses no layer kind and the wave text no view,
// so the frames that drain them between runs add nothing to the map (the
// wave text's warning is kept out of the system log).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/RatioReporter.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapLabelManager.h"

namespace {

using namespace varmo;

constexpr double kWarmUpSeconds = 0.2;
constexpr int kPois = 10'000;

struct World {
    test::ControllerHarness harness;
    std::shared_ptr<bridge::MapLabelManager> labels;
    std::vector<std::string> ids;
    std::vector<std::shared_ptr<sdk::MapPoint>> positions;
    std::shared_ptr<sdk::PoiOptions> options = sdk::PoiOptions::create("style");
    std::shared_ptr<sdk::WaveTextOptions> waveOptions = sdk::WaveTextOptions::create("style");
    std::string error;

    World() {
        for (int i = 0; i < kPois; ++i) {
            ids.push_back("poi-" + std::to_string(i));
            positions.push_back(sdk::MapPoint::create(126.0 + (i % 100) * 0.01, 37.0 + (i / 100) * 0.01));
        }
        options->setRank(5);
        waveOptions->setText("along the path");
        waveOptions->setPoints(positions);
        options->addText(sdk::PoiText::create("name", 0));
        test::ControllerHarness::Options harnessOptions;
        harnessOptions.manualClock = false;
        harnessOptions.folder = "label-bridge-bench";
        if (!harness.start(harnessOptions, error)) {
            return;
        }
        labels = std::dynamic_pointer_cast<bridge::MapLabelManager>(
            harness.controller().engineInterface()->getManagerProtocol("MapLabelManagerProtocol"));
    }

    // Frames until everything posted so far has run.
    void drain() {
        bool ran = false;
        harness.engine()->invoke(base::command::MakeCommand([&ran] { ran = true; }));
        while (!ran && harness.pumpFrames(1) == 1) {
        }
    }
};

World& world() {
    static World made;
    return made;
}

void BM_CreatePoisOnTheCallersThread(benchmark::State& state) {
    auto& made = world();
    if (!made.labels) {
        state.SkipWithError(("no map view: " + made.error).c_str());
        return;
    }
    for (auto _ : state) {
        made.labels->createPois(made.ids, made.options, made.positions, "layer", sdk::LabelLayerType{2}, "map", {});
        state.PauseTiming();
        made.drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}
BENCHMARK(BM_CreatePoisOnTheCallersThread)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_CreateWaveTextOnTheCallersThread(benchmark::State& state) {
    auto& made = world();
    if (!made.labels) {
        state.SkipWithError(("no map view: " + made.error).c_str());
        return;
    }
    test::LogCapture quiet;
    for (auto _ : state) {
        made.labels->createWaveText(made.waveOptions, "wave", "layer", "no view", {});
        state.PauseTiming();
        made.drain();
        quiet.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}
BENCHMARK(BM_CreateWaveTextOnTheCallersThread)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

// The floor: the same points read and converted to metres.
void BM_To3857Loop(benchmark::State& state) {
    auto const& positions = world().positions;
    for (auto _ : state) {
        double sum = 0.0;
        for (auto const& position : positions) {
            auto const wgs = position->wgsCoord();
            auto const metres = bridge::QMCoordConverter::to3857(wgs.longitude, wgs.latitude);
            sum += metres.x + metres.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}
BENCHMARK(BM_To3857Loop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    varmo::bench::RatioReporter reporter(
        std::vector<std::pair<std::string, std::string>>{{"BM_CreatePoisOnTheCallersThread", "BM_To3857Loop"},
                                                     {"BM_CreateWaveTextOnTheCallersThread", "BM_To3857Loop"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
