// A frame of a tile-geometry layer with 40 sub-layers over 100 visible tile
// shapes (one mesh per sub-layer in each tile), against a plain loop that
// appends the same renderables to one vector.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/TileFixture.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace {

using namespace varmo;
using scene::factory::LayerFactory;
using scene::factory::ShapeFactory;

// With one renderable per mesh, 40 sub-layers and 100 tiles make 4,000 renderables per frame, the
// amount both benchmarks handle.
constexpr int kSubLayers = 40;
constexpr int kTiles = 100;

struct W8qRig {
    W8qRig() {
        tiles.place(1.2e6, 4.1e6, 15);
        tiles.update();
        // The level range includes 15, the level at which the camera is placed and the shapes are
        // added.
        parent->setMinLevel(2);
        parent->setMaxLevel(17);
        parent->registTerrain(tiles.ground);
        parent->setEnable(true);
        for (int s = 0; s < kSubLayers; ++s) {
            // The name must match the mesh names set below, since the meshes are assigned to
            // sub-layers by it. Changing one side alone would leave the sub-layers without
            // content.
            auto sub = LayerFactory::CreateSubLayer(parent.get(), "style" + std::to_string(s));
            sub->registTerrain(tiles.ground);
            subs.push_back(std::move(sub));
        }
        for (int t = 0; t < kTiles; ++t) {
            auto shape = ShapeFactory::CreateShape();
            for (int s = 0; s < kSubLayers; ++s) {
                auto mesh = ShapeFactory::CreateMesh();
                mesh->setName("style" + std::to_string(s));
                mesh->addRenderable(ShapeFactory::CreateRenderable());
                shape->addMesh(mesh);
            }
            // Splitting t into tens and units gives each shape its own key; t = 37 becomes {15, 3,
            // 7}. A repeated key would break the expected count of 100 tiles.
            parent->addShape({15, t / 10, t % 10}, shape);
        }
    }

    // Declared first, so it is built before the layers that register its terrain and destroyed
    // after them.
    scene::testing::TileFixture tiles;
    std::shared_ptr<scene::layer::ILayer> parent = LayerFactory::CreateW8qLayer("tiles");
    std::vector<std::shared_ptr<scene::layer::ILayer>> subs;
};

void BM_W8qFrame(benchmark::State& state) {
    W8qRig rig;
    scene::traverser::ShapeCollectorTable frame;
    for (auto _ : state) {
        frame.clear();
        rig.parent->extractVisibleShape(&frame);
        for (auto const& sub : rig.subs) {
            sub->extractVisibleShape(&frame);
        }
        benchmark::DoNotOptimize(frame);
    }
    // Checked after the loop, outside the timing, on the table left by the last iteration. It
    // expects 41 entries, one per sub-layer and one more, and 100 renderables under style0, one
    // from each tile. Otherwise the run is reported as an error instead of giving a time for the
    // wrong work.
    if (frame.size() != kSubLayers + 1 || frame.at("style0")->getRenderableCount() != kTiles) {
        state.SkipWithError("the frame is not what the rig was built for");
    }
}
BENCHMARK(BM_W8qFrame);

void BM_PlainRenderableLoop(benchmark::State& state) {
    W8qRig rig;
    std::vector<std::shared_ptr<graphics::renderable::IRenderable const>> out;
    // Room for 4,000 pointers up front; clear keeps it, so the loop does not pay for reallocation.
    out.reserve(kTiles * kSubLayers);
    for (auto _ : state) {
        out.clear();
        // Goes tile by tile and appends everything to one list, without sorting the renderables by
        // sub-layer name.
        for (auto const& [key, shape] : rig.parent->getContentTiles()) {
            for (auto const& mesh : shape->getMeshes()) {
                for (auto const& renderable : mesh->getRenderables()) {
                    out.push_back(renderable);
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainRenderableLoop);

}  // namespace
