// A batch add of 1000 valid polygon options to a shape layer (validity,
// generated IDs, shape objects, the table, one message to a bridge that only
// counts) against inserting 1000 entries into a std::unordered_map keyed by
// the same IDs (the floor). Each iteration starts from an empty layer or map
// and frees it at its end.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "api/RecordingMapBridges.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/VarmoMap.h"

namespace {

using namespace varmo::sdk;

constexpr int kBatch = 1000;
constexpr double kWarmUpSeconds = 0.2;

// Counts the shapes it is asked to create and keeps nothing.
class CountingShapeBridge final : public doubles::RecordingVectorShapeManager {
public:
    std::size_t created = 0;

    void createPolygonShapes(std::vector<std::string> const& shapeIDs,
                             std::vector<std::shared_ptr<PolygonShapeOptions>> const&, std::string const&,
                             Completion, std::string const&) override {
        created += shapeIDs.size();
    }
};

std::vector<std::shared_ptr<PolygonShapeOptions>> batchOptions() {
    std::vector<std::shared_ptr<PolygonShapeOptions>> options;
    for (int i = 0; i < kBatch; ++i) {
        auto entry = PolygonShapeOptions::create("style", 0);
        double const x = i * 0.001;
        entry->setPolygons({Polygon::create({{x, 0}, {x + 0.001, 0}, {x, 0.001}}, std::nullopt, 0)});
        options.push_back(entry);
    }
    return options;
}

void BM_ShapeLayerBatchAdd(benchmark::State& state) {
    auto const engine = std::make_shared<doubles::RecordingMapEngine>();
    auto const map = VarmoMap::create("bench", varmo::platform::Rect{{0, 0}, {320, 240}}, engine);
    auto const bridge = std::make_shared<CountingShapeBridge>();
    auto const options = batchOptions();
    for (auto _ : state) {
        auto const layer = ShapeLayer::create("L", 0);
        layer->setManager(bridge);
        layer->setMap(map);
        auto const shapes = layer->addPolygonShapes(options);
        benchmark::DoNotOptimize(shapes);
    }
    if (bridge->created != static_cast<std::size_t>(state.iterations()) * kBatch) {
        state.SkipWithError("a shape was not sent");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ShapeLayerBatchAdd)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

// The floor: the layer's own table type filled with the IDs the layer
// would generate (copied in), without shape objects.
void BM_UnorderedMapInsert(benchmark::State& state) {
    std::vector<std::string> ids;
    for (int i = 0; i < kBatch; ++i) {
        ids.push_back("agsL" + std::to_string(i));
    }
    for (auto _ : state) {
        std::unordered_map<std::string, std::shared_ptr<Shape>> table;
        for (auto const& id : ids) {
            table.emplace(id, nullptr);
        }
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UnorderedMapInsert)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv, {{"BM_ShapeLayerBatchAdd", "BM_UnorderedMapInsert"}});
}
