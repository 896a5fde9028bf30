// One update frame of a running circle-wave animator over 500 polygons of a
// shape layer (level lookup, interpolation, the radius on the screen, alpha
// and scale written to every shape), beside a plain loop that writes the
// same alpha and scale to the same shapes: the floor. On a map view built
// from the sample documents served by nginx over TLS, the polygons built and
// enabled before any timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/MapSample.h"
#include "app/api/SampleMapView.h"
#include "geometry/RatioReporter.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/shape/Polygon.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"
#include "varmo/base/event/Event.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
using namespace varmo::app::api::shape;
using Vector2d = math::algebra::Vector2T<double, double>;

constexpr int kPolygons = 500;

struct World {
    test::NginxServer server;
    test::MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::vector<std::shared_ptr<Polygon>> polygons;
    std::shared_ptr<animation::CircleWaveShapeAnimator> wave;
    std::string error;

    World() {
        auto made = bench::MakeSampleMapView(server, harness, "shape-animator-bench", error);
        if (!made) {
            return;
        }
        auto const site = fixtures::mapSampleSite();
        auto const vectors = app::api::MapVectorManager::Get(&harness.engine(), made.get());
        if (!vectors) {
            error = "the map view has no vector manager";
            return;
        }
        auto const style = vectors->addPolygonStyle(style::PolygonStyleDatas{"bench", {style::PolygonStyleData{}}});
        auto const layer = vectors->addLayer({"bench", 0, 0});
        for (int i = 0; i < kPolygons; ++i) {
            double const x = site.centre.x + 4.0 * (i % 25);
            double const y = site.centre.y + 4.0 * (i / 25);
            MapPolygonPointsData ring{{{x - 1, y - 1}, {x + 1, y - 1}, {x + 1, y + 1}, {x - 1, y + 1}}, {}, 0};
            polygons.push_back(std::dynamic_pointer_cast<Polygon>(
                layer->addPolygon(MapPolygonData{"p" + std::to_string(i), 0, {ring}, style}, nullptr)));
        }
        bool const built = harness.framesUntil(
            [this] {
                for (auto const& p : polygons) {
                    if (!p->isEnable()) {
                        return false;
                    }
                }
                return true;
            },
            std::numeric_limits<int>::max(), std::chrono::minutes(2));
        if (!built) {
            error = "the polygons were not built";
            return;
        }
        // A run far longer than the benchmark: the animator keeps running.
        animation::PerLevelCircleWaveDatas datas{
            "bench", {3600000, 1, 0}, {{10, 1.0f, 0.0f, 10.0f, 40.0f}, {15, 0.5f, 0.0f, 20.0f, 80.0f}}, false};
        wave = std::dynamic_pointer_cast<animation::CircleWaveShapeAnimator>(vectors->addCircleWaveAnimator(datas));
        for (auto const& p : polygons) {
            wave->addShape(p);
        }
        wave->start(nullptr);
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

void BM_CircleWaveFrame(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.view || !world.wave || !world.wave->isStart()) {
        state.SkipWithError(world.error.empty() ? "the wave is not running" : world.error.c_str());
        return;
    }
    base::event::Event const update(&world.harness.engine(), app::IAppEngine::kEventUpdate);
    for (auto _ : state) {
        world.wave->onUpdate(update);
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_CircleWaveFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5);

// The floor: the values the wave wrote last, written again by a plain loop.
void BM_PlainAlphaScaleLoop(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.view || world.polygons.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    IShape::Vector3 const scale = world.polygons.front()->getScale();
    IShape::Vector4f const colour = world.polygons.front()->getDiffuseColor();
    for (auto _ : state) {
        for (auto const& polygon : world.polygons) {
            polygon->setScale(scale);
            polygon->setDiffuseColor(colour);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_PlainAlphaScaleLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    // Shared pointers count atomically only once a process has a thread; an
    // engine always has its workers.
    std::thread([] {}).join();
    return varmo::bench::runWithRatios(argc, argv, {{"BM_CircleWaveFrame", "BM_PlainAlphaScaleLoop"}});
}
