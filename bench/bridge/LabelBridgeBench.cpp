// The label bridge beside its floors. On the caller's thread: ten thousand
// positions and one options object converted into POI creation records and
// posted as one command (createPois), a wave text along a path of the same
// ten thousand points converted and posted (createWaveText), and a
// ten-thousand-point path converted into the engine's path record (what the
// path moves do in their task), each against a bare loop that converts the
// same points to metres. The posted POI command addresses no layer kind and
// the wave text no view, so the frames that drain them between runs add
// nothing to the map (the wave text's warning is kept out of the system log).
//
// Position shares: one position set on a leading POI that carries a hundred
// followers, as a chain (each follower leads the next) and as a fan (all
// follow the leader), against setting the same position on a hundred and one
// POIs that share nothing. The POIs are made and tied by the bridge on a
// label layer with an icon style, as a host's calls would.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WorldOfMain.h"
#include "geometry/RatioReporter.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapLabelManager.h"
#include "varmo/platform/Image.h"

namespace {

using namespace varmo;

constexpr double kWarmUpSeconds = 0.2;
constexpr int kPois = 10'000;
constexpr int kFollowers = 100;

using EnginePoi = app::api::label::IPointLabel;
using Points = sdk::MapLabelManagerProtocol::Points;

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

    // The shared POIs, made on first use: "chain-0" leads "chain-1", which
    // leads "chain-2" and so on; "fan-0" leads every other "fan-"; the
    // "solo-" POIs share nothing. Empty when the bridge did not set them up.
    struct Shares {
        std::vector<std::shared_ptr<EnginePoi>> chain, fan, solo;
    };
    Shares const& shares() {
        if (!labels || sharesMade) {
            return sharesOf;
        }
        sharesMade = true;
        labels->createLabelLayer(
            sdk::LabelLayerOptions::create("shares", sdk::CompetitionType::None,
                                           sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10),
            "map");
        auto icon = sdk::PoiIconStyle::create(
            platform::Image::fromPixels(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0xFF)), {0.5, 1.0},
            {sdk::TransitionType::None, sdk::TransitionType::None}, false, true, {});
        labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithIconStyle(std::move(icon), 0.0f, 0)}, "icon",
                               "map");
        auto const centre = harness.siteCentre();
        auto const at = sdk::MapPoint::create(centre.first, centre.second);
        std::vector<std::string> ids;
        for (auto const* kind : {"chain-", "fan-", "solo-"}) {
            for (int i = 0; i <= kFollowers; ++i) {
                ids.push_back(kind + std::to_string(i));
            }
        }
        labels->createPois(ids, sdk::PoiOptions::create("icon"), Points(ids.size(), at), "shares",
                           sdk::LabelLayerType::Label, "map", {});
        Shares made;
        auto const madeAll = [&] {
            made = {};
            for (auto [kind, into] : {std::pair{"chain-", &made.chain}, std::pair{"fan-", &made.fan},
                                      std::pair{"solo-", &made.solo}}) {
                for (int i = 0; i <= kFollowers; ++i) {
                    auto const id = kind + std::to_string(i);
                    auto poi = std::dynamic_pointer_cast<EnginePoi>(
                        labels->getPointLabel(id, "shares", sdk::LabelLayerType::Label, "map"));
                    auto const object = std::dynamic_pointer_cast<app::api::IApiObject>(poi);
                    // An id the layer does not hold yet answers a placeholder.
                    if (!object || poi->getId() != id || !object->isInitialize() || !object->isEnable()) {
                        return false;
                    }
                    into->push_back(std::move(poi));
                }
            }
            return true;
        };
        if (!harness.pumpUntil(madeAll, std::chrono::seconds(30))) {
            return sharesOf;
        }
        auto const handle = [](std::string const& id) { return sdk::Poi::create("shares", id, false, {}); };
        for (int i = 1; i <= kFollowers; ++i) {
            labels->addPoiPositionShare(handle("chain-" + std::to_string(i - 1)),
                                        handle("chain-" + std::to_string(i)), "map");
            labels->addPoiPositionShare(handle("fan-0"), handle("fan-" + std::to_string(i)), "map");
        }
        drain();
        // The shares hold: a leader's position reaches the chain's end and
        // the fan's last follower.
        EnginePoi::Vector3 const probe{1000.0, 2000.0, 0.0};
        made.chain.front()->setPosition(probe);
        made.fan.front()->setPosition(probe);
        if (made.chain.back()->getPosition().x == probe.x && made.fan.back()->getPosition().x == probe.x) {
            sharesOf = std::move(made);
        }
        return sharesOf;
    }

    bool sharesMade = false;
    Shares sharesOf;

    // Frames until everything posted so far has run.
    void drain() {
        bool ran = false;
        harness.engine()->invoke(base::command::MakeCommand([&ran] { ran = true; }));
        while (!ran && harness.pumpFrames(1) == 1) {
        }
    }
};

bench::WorldOfMain<World> theWorld;

World& world() {
    return theWorld.get();
}

void BM_CreatePoisOnTheCallersThread(benchmark::State& state) {
    auto& made = world();
    if (!made.labels) {
        state.SkipWithError(("no map view: " + made.error).c_str());
        return;
    }
    for (auto _ : state) {
        made.labels->createPois(made.ids, made.options, made.positions, "layer", sdk::LabelLayerType{2},
                                "map", {});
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

// The path moves' conversion of a ten-thousand-point path (the creation's
// positions) into the engine's path record.
void BM_PathRecordOfTenThousandPoints(benchmark::State& state) {
    auto const& path = world().positions;
    for (auto _ : state) {
        auto const record = bridge::MapLabelManager::pathDataOf(path, 5000, 4.0f, 1.0f, 0.0f);
        benchmark::DoNotOptimize(record.path.data());
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}
BENCHMARK(BM_PathRecordOfTenThousandPoints)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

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

// One position on the first POI of a set (a leader), or on each of its POIs
// (the floor); the position alternates so that every call changes it.
void setPositions(benchmark::State& state, std::vector<std::shared_ptr<EnginePoi>> World::Shares::*set,
                  bool each) {
    auto const& pois = world().shares().*set;
    if (pois.empty()) {
        state.SkipWithError("the bridge did not set the shared POIs up");
        return;
    }
    double x = 0.0;
    for (auto _ : state) {
        x = x == 0.0 ? 1.0 : 0.0;
        EnginePoi::Vector3 const position{x, 2.0, 0.0};
        if (each) {
            for (auto const& poi : pois) {
                poi->setPosition(position);
            }
        } else {
            pois.front()->setPosition(position);
        }
    }
    benchmark::DoNotOptimize(pois.back()->getPosition().x);
}

void BM_SetPositionOnAChainOfAHundred(benchmark::State& state) {
    setPositions(state, &World::Shares::chain, false);
}
BENCHMARK(BM_SetPositionOnAChainOfAHundred)->MinWarmUpTime(kWarmUpSeconds);

void BM_SetPositionOnAFanOfAHundred(benchmark::State& state) {
    setPositions(state, &World::Shares::fan, false);
}
BENCHMARK(BM_SetPositionOnAFanOfAHundred)->MinWarmUpTime(kWarmUpSeconds);

// The floor: 101 POIs that share nothing, each set on its own.
void BM_SetPositionOnAHundredAndOneAlone(benchmark::State& state) {
    setPositions(state, &World::Shares::solo, true);
}
BENCHMARK(BM_SetPositionOnAHundredAndOneAlone)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    varmo::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"BM_CreatePoisOnTheCallersThread", "BM_To3857Loop"},
        {"BM_CreateWaveTextOnTheCallersThread", "BM_To3857Loop"},
        {"BM_PathRecordOfTenThousandPoints", "BM_To3857Loop"},
        {"BM_SetPositionOnAChainOfAHundred", "BM_SetPositionOnAHundredAndOneAlone"},
        {"BM_SetPositionOnAFanOfAHundred", "BM_SetPositionOnAHundredAndOneAlone"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    theWorld.end();
    benchmark::Shutdown();
    return 0;
}
