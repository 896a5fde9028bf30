// A label layer's batch add of 10k POIs (IDs, objects, table and one message
// to a bridge that drops it) against inserting 10k ready strings into a hash
// table; and the same batch with 10k IDs the host took standing in the way
// of the ID generator.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "api/RecordingLabelManager.h"
#include "api/RecordingMapBridges.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"

namespace {

using namespace varmo::sdk;

constexpr double kWarmUpSeconds = 0.2;
constexpr int kPoints = 10'000;

// Drops the batch message, so only the layer's own work is measured.
class DroppingLabelBridge : public doubles::RecordingLabelManager {
public:
    // Counts IDs rather than messages, so a batch that arrives short shows up as well as one that
    // never arrives.
    std::size_t received = 0;
    void createPois(std::vector<std::string> const& itemIDs, std::shared_ptr<PoiOptions>, Points const&,
                    std::string const&, LabelLayerType, std::string const&, Completion) override {
        received += itemIDs.size();
    }
};

// Longitudes step by 0.001 from 0 to 9.999 along latitude 10, so no two points coincide.
std::vector<std::shared_ptr<MapPoint>> positions() {
    std::vector<std::shared_ptr<MapPoint>> points;
    for (int i = 0; i < kPoints; ++i) {
        points.push_back(MapPoint::create(0.001 * i, 10.0));
    }
    return points;
}

// Shared body of both label benchmarks. The points, the option and the bridge are made once per
// run. Each iteration gets a new layer, so POIs added by one iteration are not there to slow the
// next.
void runAddPois(benchmark::State& state, bool hostIDsInTheWay) {
    auto const points = positions();
    auto const option = PoiOptions::create("style");
    auto const bridge = std::make_shared<DroppingLabelBridge>();
    auto const map = VarmoMap::create("bench", varmo::platform::Rect{{0, 0}, {320, 240}},
                                      std::make_shared<doubles::RecordingMapEngine>());
    LabelLayer::OptionsList hostOptions;
    if (hostIDsInTheWay) {
        for (int i = 0; i < kPoints; ++i) {
            // The IDs run from agproads0 to agproads9999, the same strings the hash table floor
            // inserts.
            hostOptions.push_back(PoiOptions::create("style", "agproads" + std::to_string(i)));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = LabelLayer::create(*LabelLayerOptions::create("roads", CompetitionType::All,
                                                                   CompetitionUnit::IconAndText, OrderingType::Rank,
                                                                   0));
        // Has to come before setManager: with no bridge attached, these IDs stay out of
        // `received`, which then counts the timed batch alone.
        if (hostIDsInTheWay) {
            (void)layer->addPois(hostOptions, points);  // detached: no message
        }
        layer->setManager(bridge);
        layer->setMap(map);
        state.ResumeTiming();
        auto made = layer->addPois(option, points);
        benchmark::DoNotOptimize(made.data());
        // The clock stops before the handles and the layer are released, so tearing down 10k POIs
        // is not charged to the add.
        state.PauseTiming();
        made.clear();
        layer.reset();
        state.ResumeTiming();
    }
    // The bridge is new for each run, so its count must equal this run's iterations times kPoints:
    // 3 iterations need 30,000 IDs.
    if (bridge->received != static_cast<std::size_t>(state.iterations()) * kPoints) {
        state.SkipWithError("the bridge missed a batch");
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_LabelLayerAddPois10k(benchmark::State& state) {
    runAddPois(state, false);
}
BENCHMARK(BM_LabelLayerAddPois10k)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_LabelLayerAddPois10kPastHostIDs(benchmark::State& state) {
    runAddPois(state, true);
}
BENCHMARK(BM_LabelLayerAddPois10kPastHostIDs)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

// The floor: 10k ready strings into a fresh hash table.
void BM_HashTableInsert10k(benchmark::State& state) {
    // The keys are formatted before the loop, so the floor pays for copying strings into the table
    // but not for building them.
    std::vector<std::string> keys;
    for (int i = 0; i < kPoints; ++i) {
        keys.push_back("agproads" + std::to_string(i));
    }
    for (auto _ : state) {
        // Made inside the timed part and without a reserve, so the table's growth and rehashing
        // count towards the floor.
        std::unordered_map<std::string, int> table;
        for (auto const& key : keys) {
            table.emplace(key, 0);
        }
        benchmark::DoNotOptimize(table.size());
        state.PauseTiming();
        // Emptied while the clock is stopped; otherwise the destructor at the end of the iteration
        // would free 10k nodes on the clock.
        table = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_HashTableInsert10k)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names a measured benchmark and then its floor; both label rows share one floor.
    // The names are plain strings, so renaming a benchmark function means changing it here too.
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_LabelLayerAddPois10k", "BM_HashTableInsert10k"},
                                        {"BM_LabelLayerAddPois10kPastHostIDs", "BM_HashTableInsert10k"}});
}
