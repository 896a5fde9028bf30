// The render-thread share of the completion frame that switches on 1,000
// built 100-point map polygons of one shape layer, shown by the host before
// their build ended: each is enabled as the layer's completion does (scene
// shape made from the built buffers, placed, tinted and put into the ordered
// scene layer). Beside it, the components turning their buffers into scene
// shapes alone. Each iteration is one such frame's step: compare its time
// with the 16.7 ms of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "geometry/RatioReporter.h"
#include "support/MapViewHarness.h"
#include "varmo/app/api/shape/VectorLayer.h"
#include "varmo/app/api/shape/component/PolygonComponents.h"
#include "varmo/app/api/shape/style/PolygonStyle.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace {

using namespace varmo;
using namespace varmo::app::api::shape;
using Vector2d = math::algebra::Vector2T<double, double>;

constexpr int kPolygons = 1000;
constexpr int kPoints = 100;

// The engine on the EGL host with one plain render view, warmed up.
struct World {
    test::MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<geometry::style::IStylesSet> stylesSet;
    std::shared_ptr<style::PolygonStyle> style;
    std::shared_ptr<VectorLayer> layer;
    std::string error;

    World() {
        test::MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        if (!harness.start(options, error)) {
            return;
        }
        view = harness.createView("shape-bench");
        auto const& camera = view->getSceneManager()->getCamera();
        camera->getLense()->setNear(1.0);
        camera->getLense()->setFar(1e9);
        camera->setPosition({14135000.0, 4518000.0, 1000.0});
        camera->updateTransform();
        stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
        stylesSet->initialize();
        style::PolygonStyleData entry;
        entry.style.color = image::Color(0xFF0000FFu);
        entry.style.strokeWidth = 2.0f;
        entry.style.strokeColor = image::Color(0x0000FFFFu);
        style = std::make_shared<style::PolygonStyle>(&harness.engine(), view.get(),
                                                      style::PolygonStyleDatas{"bench", {entry}}, stylesSet);
        style->initialize();
        layer = std::make_shared<VectorLayer>(&harness.engine(), view.get(), LayerData{"bench", 0, 0});
        layer->initialize();
        layer->enable();
        for (int i = 0; i < 30; ++i) {
            harness.frame();
        }
    }
    ~World() {
        if (layer) {
            layer->release();
            style->release();
            stylesSet->release(view->getGraphicsDevice());
        }
    }
    bool ready() const { return view != nullptr; }

    MapPolygonData polygon(int i) const {
        Vector2d const centre(14135000.0 + 40.0 * (i % 40), 4518000.0 + 40.0 * (i / 40));
        MapPolygonPointsData ring;
        for (int k = 0; k < kPoints; ++k) {
            double const a = 2.0 * math::PI * k / kPoints;
            ring.exteriorRing.emplace_back(centre.x + 15.0 * std::cos(a), centre.y + 15.0 * std::sin(a));
        }
        return {"p" + std::to_string(i), 0, {ring}, style};
    }

    static World& Get() {
        static World world;
        return world;
    }
};

// Built on this thread with the clock stopped: the worker's share.
std::vector<std::shared_ptr<Polygon>> builtPolygons(World& world) {
    std::vector<std::shared_ptr<Polygon>> result;
    result.reserve(kPolygons);
    for (int i = 0; i < kPolygons; ++i) {
        auto polygon = std::make_shared<Polygon>(&world.harness.engine(), world.view.get(), world.layer.get(),
                                                 world.polygon(i));
        polygon->initialize();
        polygon->show();
        result.push_back(std::move(polygon));
    }
    return result;
}


void BM_EnableBuiltPolygons(benchmark::State& state) {
    World& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto const polygons = builtPolygons(world);
        state.ResumeTiming();
        for (auto const& polygon : polygons) {
            polygon->enable();
        }
        state.PauseTiming();
        for (auto const& polygon : polygons) {
            polygon->hide();
            polygon->release();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_EnableBuiltPolygons)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();

// The peer: the same buffers made scene shapes, nothing placed or inserted.
void BM_SceneShapesAlone(benchmark::State& state) {
    World& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<component::MapPolygonComponents>> components;
        components.reserve(kPolygons);
        for (int i = 0; i < kPolygons; ++i) {
            components.push_back(std::make_shared<component::MapPolygonComponents>(
                &world.harness.engine(), world.view.get(), world.polygon(i)));
            components.back()->initialize();
        }
        state.ResumeTiming();
        for (auto const& c : components) {
            c->enable();
        }
        state.PauseTiming();
        for (auto const& c : components) {
            c->release();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_SceneShapesAlone)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Shared pointers count atomically only once a process has a thread; an
    // engine always has its workers.
    std::thread([] {}).join();
    return varmo::bench::runWithRatios(argc, argv, {{"BM_EnableBuiltPolygons", "BM_SceneShapesAlone"}});
}
