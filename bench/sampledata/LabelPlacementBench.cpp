// Label placement of one drawn frame on the sample coast, served by nginx
// over TLS and drawn on Mesa: the label manager's whole per-frame pass
// (collect, sort, deploy against the screen tree, write the vertices) over
// the coast's places, antiquities and road names, with their competition as
// the documents give it ("all") beside the same labels with competition off
// (what the documents' former unknown word gave). Counters: labels placed
// and labels the deployer dropped per frame.
//
// Run pinned: taskset -c 3 varmo_label_placement_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DataPaths.h"
#include "SampleCoastDocumentsSupport.h"
#include "SampleCoastSupport.h"
#include "WorldOfMain.h"
#include "geometry/RatioReporter.h"
#include "sampledata/Documents.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/collection/ILabelCollector.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
namespace coast = varmo::test::sample_coast;
using Policy = geometry::label::policy::LabelPolicy;

// The settle test, the competition switch, the counters and the final restore all walk this one
// table, so a category added here is waited for, measured and restored together. A name the label
// manager does not know ends the benchmark with an error.
constexpr char const* kCategories[] = {"antiquity", "place", "road_name"};

// Holds the server, the engine and one map view for all rows. A null `view` is the sign of a
// failed start, with the reason in `error`. Members are destroyed in reverse order, so the view
// goes before the harness and the harness before the server it loads from.
struct Rig {
    test::NginxServer server;
    test::MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::string error;

    Rig() {
        if (!server.start()) {
            error = "nginx did not start: " + server.error();
            return;
        }
        test::MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server.tlsUrl("/fonts/");
        options.width = 1280;
        options.height = 720;
        if (!harness.start(options, error))
            return;
        // The documents depend on the server's address, so they are made here, once `baseUrl` is
        // known, and appended to the built set's own files before everything is written into
        // `folder`.
        test::SampleMapService::Site const site{
            [](std::string const& folder, std::string const& baseUrl) {
                auto files = sampledata::outputFiles(coast::builtSet());
                for (auto& file : sampledata::documentFiles(coast::documentsFor(baseUrl))) {
                    files.push_back(std::move(file));
                }
                sampledata::writeOutput(files, folder);
            },
            sampledata::kViewService};
        view = harness.makeMapView(server, "coast-bench", "map", site);
        // The order of the three tests matters: the view is checked before frames are drawn for
        // it, and `front()` is read only after the wait has seen at least one event. A first event
        // other than 3 counts as a failure even if later ones would differ.
        if (!view || !harness.framesUntil([&] { return !harness.viewEvents().empty(); }) ||
            harness.viewEvents().front() != 3) {
            error = "the coast view was not built";
            // Drops a view that exists but was not built, since the benchmark tests only the
            // pointer before it reads `error`.
            view.reset();
        }
    }

    // Null when the category is missing or its policy is of another type. It dereferences `view`,
    // so call it only on a rig that started.
    std::shared_ptr<Policy> policy(char const* name) const {
        return std::dynamic_pointer_cast<Policy>(
            view->getGeometryManager()->getLabelManager()->getPolicy(name));
    }

    // Over the square's centre at `level` until its tiles are in and the
    // placement holds still.
    bool lookAt(int level) {
        auto const& set = coast::builtSet();
        harness.lookAt(*view, (set.boxMin.x + set.boxMax.x) / 2, (set.boxMin.y + set.boxMax.y) / 2, level);
        std::vector<std::tuple<std::size_t, std::size_t>> last;
        int same = 0;
        auto changedAt = std::chrono::steady_clock::now();
        // Each frame takes a pair per category, labels held and icon labels deployed, and compares
        // the list with the previous frame's. A change in either number restarts both the frame
        // count and the clock. Missing categories add no pair, so this wait does not report them;
        // the benchmark checks for them afterwards.
        return harness.framesUntil(
            [&] {
                std::vector<std::tuple<std::size_t, std::size_t>> now;
                for (char const* name : kCategories) {
                    if (auto const p = policy(name)) {
                        now.emplace_back(p->getLabels().size(),
                                         p->getDeployer()->getIconRenderableLabels().size());
                    }
                }
                if (now == last) {
                    ++same;
                } else {
                    same = 0;
                    changedAt = std::chrono::steady_clock::now();
                }
                last = std::move(now);
                // Both conditions are needed: ten equal frames can pass in a moment while tiles
                // are still on their way, and two seconds can pass within a few slow frames.
                return same >= 10 && std::chrono::steady_clock::now() - changedAt > std::chrono::seconds(2);
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(60));
    }
};

bench::WorldOfMain<Rig> theRig;

Rig& rig() {
    return theRig.get();
}

// One frame's label pass at `level`; competition as loaded (1) or off (0).
void BM_CoastLabelPlacement(benchmark::State& state) {
    Rig& r = rig();
    if (!r.view) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    int const level = static_cast<int>(state.range(0));
    bool const competing = state.range(1) != 0;
    if (!r.lookAt(level)) {
        state.SkipWithError("the coast did not settle");
        return;
    }
    // The rig outlives a row, so the policy data found here is kept to be put back after the loop.
    std::map<std::string, physics::label::policy::PolicyData> loaded;
    for (char const* name : kCategories) {
        auto const p = r.policy(name);
        if (!p) {
            state.SkipWithError("a coast label category is missing");
            return;
        }
        loaded[name] = p->getPolicyData();
        if (!competing) {
            // A second copy is changed, so `loaded` keeps the original competition type and the
            // other settings stay as the documents gave them.
            auto off = p->getPolicyData();
            off.competitionType = 0;
            p->setPolicyData(off);
        }
    }
    auto const& labels = r.view->getGeometryManager()->getLabelManager();
    scene::label::ILabelManager::CollectorTable collectors;
    double placed = 0, dropped = 0;
    for (auto _ : state) {
        // Clearing is part of the timed pass; without it the table would carry one iteration's
        // output into the next.
        collectors.clear();
        labels->extractShape(collectors);
        benchmark::DoNotOptimize(collectors);
    }
    // Read once after the loop, so the counters describe the last pass and need no division by
    // iterations. With 120 labels collected and 90 shown, a category adds 90 to `placed` and 30 to
    // `dropped`. The subtraction comes before the conversion to double and relies on no more
    // labels shown than collected.
    for (char const* name : kCategories) {
        auto const p = r.policy(name);
        auto const shown = p->getDeployer()->getIconRenderableLabels().size();
        placed += double(shown);
        dropped += double(p->getCollector()->getLabels()->size() - shown);
    }
    state.counters["placed"] = placed;
    state.counters["dropped"] = dropped;
    // Without this, a row with competition off would leave type 0 behind, and the next row would
    // save that as its loaded state.
    for (char const* name : kCategories)
        r.policy(name)->setPolicyData(loaded[name]);
}
// Arguments are level, then competition, so each level runs first without and then with it. Every
// call of the function settles the map again before its timed loop.
BENCHMARK(BM_CoastLabelPlacement)
    ->ArgNames({"level", "competing"})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Args({15, 0})
    ->Args({15, 1})
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

// The rig lives at namespace scope, so main hands over the call that ends it rather than relying
// on static destruction alone.
int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv, {}, [] { theRig.end(); });
}
