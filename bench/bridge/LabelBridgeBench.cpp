// The label bridge's POI creation on the caller's thread beside its floor:
// ten thousand positions and one options object converted into creation
// records and posted as one command (createPois), against a bare loop that
// converts the same points to metres. The posted command addresses no layer
// kind, so the frames that drain it between runs add nothing to the map.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/RatioReporter.h"
#include "support/ControllerHarness.h"
#include "varmo/api/label/PoiOptions.h"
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
    std::string error;

    World() {
        for (int i = 0; i < kPois; ++i) {
            ids.push_back("poi-" + std::to_string(i));
            positions.push_back(sdk::MapPoint::create(126.0 + (i % 100) * 0.01, 37.0 + (i / 100) * 0.01));
        }
        options->setRank(5);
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
        std::vector<std::pair<std::string, std::string>>{{"BM_CreatePoisOnTheCallersThread", "BM_To3857Loop"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
