// One update frame of a running transform animator and of a running drop
// animator over 1,000 POIs of a label layer (interpolation, one projection
// to the screen and one back per POI, and the POI's setters), beside the
// same 1,000 projections to the screen and back alone: the floor. On a map
// view built from the sample documents served by nginx over TLS, the POIs
// built and enabled before any timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/api/SampleMapView.h"
#include "geometry/RatioReporter.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/label/animation/PointLabelAnimators.h"
#include "varmo/base/event/Event.h"
#include "varmo/image/ImageData.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
using namespace varmo::app::api::label;
using Vector2d = math::algebra::Vector2T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;

constexpr int kPois = 1000;

struct World {
    test::NginxServer server;
    test::MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::vector<std::shared_ptr<IPointLabel>> pois;
    std::vector<Vector3d> positions;
    std::shared_ptr<animation::PointLabelAnimatorBase> transform;
    std::shared_ptr<animation::PointLabelAnimatorBase> drop;
    std::string error;

    World() {
        auto made = bench::MakeSampleMapView(server, harness, "poi-animator-bench", error);
        if (!made) {
            return;
        }
        auto const labels = app::api::MapLabelManager::Get(&harness.engine(), made.get());
        if (!labels) {
            error = "the map view has no label manager";
            return;
        }
        style::PointLabelStyleDatas styleRecord;
        styleRecord.id = "bench";
        style::PointLabelStyleData entry;
        entry.style.iconStyle.symbol = std::make_shared<image::ImageData>(8u, 8u, image::PixelFormat::RGBA8888);
        styleRecord.datas.push_back(entry);
        auto const style = labels->addStyle(styleRecord);
        LabelGroupData layerRecord;
        layerRecord.id = "bench";
        auto const layer = labels->addGroup(layerRecord);
        for (int i = 0; i < kPois; ++i) {
            PointLabelData data;
            data.id = "poi" + std::to_string(i);
            data.style = style;
            data.position = made->getViewPosition({8.0 + 6.0 * (i % 40), 8.0 + 9.0 * (i / 40)});
            pois.push_back(layer->addLabel(data, nullptr));
            positions.push_back(data.position);
        }
        bool const built = harness.framesUntil(
            [this] {
                for (auto const& poi : pois) {
                    auto const object = std::dynamic_pointer_cast<app::api::IApiObject>(poi);
                    if (!object || !object->isEnable()) {
                        return false;
                    }
                }
                return true;
            },
            std::numeric_limits<int>::max(), std::chrono::minutes(2));
        if (!built) {
            error = "the POIs were not built";
            return;
        }
        // Runs far longer than the benchmark: the animators keep running.
        transform = std::dynamic_pointer_cast<animation::PointLabelAnimatorBase>(labels->addTransformAnimator(
            {"transform", {{{30.0f, 10.0f}, {1.5f, 1.5f}, 1.0f, 0.5f, 0, 3600000}}, false, true, false}));
        drop = std::dynamic_pointer_cast<animation::PointLabelAnimatorBase>(
            labels->addDropAnimator({"drop", 200.0f, {3600000, 1, 0}, false, false}));
        for (auto const& poi : pois) {
            transform->addPointLabel(poi);
            drop->addPointLabel(poi);
        }
        transform->start(nullptr);
        drop->start(nullptr);
        for (int i = 0; i < 30; ++i) {
            harness.frame();
        }
        view = made;
    }

    static World& Get() {
        static World world;
        return world;
    }
};

void runFrames(benchmark::State& state, std::shared_ptr<animation::PointLabelAnimatorBase> const& animator) {
    auto& world = World::Get();
    if (!world.view || !animator || !animator->isStart()) {
        state.SkipWithError(world.error.empty() ? "the animator is not running" : world.error.c_str());
        return;
    }
    base::event::Event const update(&world.harness.engine(), app::IAppEngine::kEventUpdate);
    for (auto _ : state) {
        animator->onUpdate(update);
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}

void BM_TransformAnimatorFrame(benchmark::State& state) { runFrames(state, World::Get().transform); }
BENCHMARK(BM_TransformAnimatorFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5);

void BM_DropAnimatorFrame(benchmark::State& state) { runFrames(state, World::Get().drop); }
BENCHMARK(BM_DropAnimatorFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5);

// The floor: the same 1,000 projections to the screen and back, nothing else.
void BM_ProjectAndBackLoop(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.view) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (auto _ : state) {
        for (auto const& position : world.positions) {
            Vector2d screen = world.view->project2d(position);
            screen.y -= 10.0;
            benchmark::DoNotOptimize(world.view->getViewPosition(screen));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}
BENCHMARK(BM_ProjectAndBackLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    // Shared pointers count atomically only once a process has a thread; an
    // engine always has its workers.
    std::thread([] {}).join();
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_TransformAnimatorFrame", "BM_ProjectAndBackLoop"},
                                        {"BM_DropAnimatorFrame", "BM_ProjectAndBackLoop"}});
}
