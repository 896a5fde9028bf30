// The height lookup of the 3-D flat terrain against the two bare ray-triangle
// tests it ends in, and a layer's per-frame extraction of 300 tile shapes
// against a plain loop over the same map.
#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <vector>

#include "scene/HeightGridSupport.h"
#include "scene/LayerTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/TileFixture.h"
#include "support/TestRenderView.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/terrain/FlatTerrain.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace {

using namespace varmo;
using scene::testing::TileFixture;
using Vector3 = math::algebra::Vector3T<double, double>;

// A 3-D flat terrain over the test world with the camera at level 12 and a
// 23 x 23 height grid on the tile under it.
struct HeightRig {
    // The order of calls carries the setup: the terrain gets its option before `initialize`, and
    // the viewport and camera are in place before `update`, whose result decides the level and so
    // the tile that receives the grid.
    HeightRig() {
        auto const lense = view.getSceneManager()->getCamera()->getLense();
        lense->setNear(1.0);
        lense->setFar(1e9);
        auto const option = TileFixture::WorldOption();
        terrain = std::dynamic_pointer_cast<scene::terrain::FlatTerrain3d>(
            scene::factory::MapTerrainFactory::CreateFlat3dTerrain(view, option.minCoord, option.maxCoord));
        view.getSceneManager()->setTerrain(terrain);
        terrain->setOption(option);
        terrain->initialize();
        view.setViewport({0, 0, 1080, 1920});
        auto& camera = *view.getSceneManager()->getCamera();
        auto const tiles = terrain->getTileSystem();
        // The camera height is three quarters of level 12's own height entry: an entry of 40000
        // would put it at 30000. The level is read back after the update, so the key, centre and
        // size below follow the terrain's choice instead of assuming 12.
        camera.setPosition(Vector3(3000, -7000, tiles->getTileInfoPerLevel(12).height * 0.75));
        camera.updateTransform();
        terrain->update();
        int const level = tiles->getCurrentLevel();
        // Row comes from y and column from x, at the camera's own ground position, so the key
        // names the tile under it.
        key = {level, tiles->getRow(level, -7000), tiles->getColumn(level, 3000)};
        centre = tiles->getTileCenter(key);
        size = tiles->getTileInfoPerLevel(level).tileSize;
        layer = std::make_shared<scene::testing::ContentLayer>("ground");
        terrain->setTerrainLayer(layer);
        // The grid is built from the same tile's size and centre, which is what lets points
        // sampled around `centre` fall on it.
        layer->addShape(key, scene::testing::MakeGridShape(size, centre, scene::testing::Plane()));
    }
    // Releases the terrain while the view and the layer are still alive, as members are destroyed
    // only after this body.
    ~HeightRig() { terrain->release(); }

    // Declared first and so destroyed last: the terrain was created against this view.
    test::TestRenderView view;
    std::shared_ptr<scene::terrain::FlatTerrain3d> terrain;
    std::shared_ptr<scene::testing::ContentLayer> layer;
    scene::terrain::TileKey key;
    Vector3 centre;
    double size = 0;
};

// Points spread over the tile, so successive lookups land in different cells.
std::vector<Vector3> SamplePoints(Vector3 const& centre, double size) {
    std::vector<Vector3> points;
    for (int i = 0; i < 64; ++i) {
        // Steps of 37 modulo 97 and 53 modulo 89 do not repeat within 64 points. For i = 1 the
        // fractions are 37/97 - 0.5 = -0.119 and 53/89 - 0.5 = 0.096, so a tile of size 1000 gets
        // offsets of about -116 and 94; i = 2 jumps to about 258 and -303. The factor 0.98 keeps
        // points off the tile's edge.
        double const fx = ((i * 37) % 97) / 97.0 - 0.5;
        double const fy = ((i * 53) % 89) / 89.0 - 0.5;
        points.emplace_back(centre.x + fx * size * 0.98, centre.y + fy * size * 0.98, 0.0);
    }
    return points;
}

void BM_FlatTerrain3dHeightAt(benchmark::State& state) {
    HeightRig rig;
    auto const points = SamplePoints(rig.centre, rig.size);
    std::size_t i = 0;
    for (auto _ : state) {
        auto const& p = points[i];
        // Wraps after the 64 points, so the loop can run for any number of iterations without
        // building new ones.
        i = (i + 1) % points.size();
        benchmark::DoNotOptimize(rig.terrain->getHeightAt(p.x, p.y));
    }
}
BENCHMARK(BM_FlatTerrain3dHeightAt);

// The reference: the two triangle tests of one cell on ready vertices.
void BM_TwoRayTriangleTests(benchmark::State& state) {
    using Intersection = math::intersection::IntersectionT<double, double>;
    // One cell of 100 by 100 with uneven corner heights, split along the diagonal from `a` to `c`:
    // the first triangle covers x >= y, the second y >= x.
    Vector3 const a(0, 0, 10);
    Vector3 const b(100, 0, 12);
    Vector3 const c(100, 100, 14);
    Vector3 const d(0, 100, 11);
    std::vector<math::intersection::RayT<double, double>> rays;
    for (int i = 0; i < 64; ++i) {
        // x stays within 1 to 97 and y within 1 to 89, so each ray falls inside the cell, starting
        // far above its corners and pointing straight down.
        double const x = (i * 37) % 97 + 1.0;
        double const y = (i * 53) % 89 + 1.0;
        rays.emplace_back(Vector3(x, y, 100000.0), Vector3(0, 0, -1));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto const& ray = rays[i];
        i = (i + 1) % rays.size();
        double t = std::numeric_limits<double>::max();
        // The second test runs only when the first misses, so the cost depends on the ray. For i =
        // 2 the point (75, 18) lies in the first triangle and ends there; for i = 1 the point (38,
        // 54) needs both tests.
        bool const hit = Intersection::Intersect(&t, ray, a, b, c) || Intersection::Intersect(&t, ray, a, c, d);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_TwoRayTriangleTests);

// A live layer with 300 tile shapes and the empty policy drawing them.
struct ExtractionRig {
    // Frustum checks are off, so no shape is culled for lack of a camera.
    ExtractionRig() {
        layer = scene::factory::LayerFactory::CreateLayer("tiles");
        layer->setCheckFrustum(false);
        layer->registTerrain(ground);
        layer->setVisible(true);
        layer->setEnable(true);
        for (int i = 0; i < 300; ++i) {
            // Keys must differ for the map to hold 300 entries: i = 0 gives row 0, column 0, and i
            // = 299 gives row 14, column 19.
            layer->addShape({14, i / 20, i % 20}, scene::testing::MakeDrawableShape());
        }
    }
    // The default initializer runs before the constructor's body, so the terrain already exists
    // when the layer registers it.
    std::shared_ptr<scene::terrain::ITerrain> ground = std::make_shared<scene::terrain::DefaultTerrain>();
    std::shared_ptr<scene::layer::ILayer> layer;
};

void BM_LayerExtract300Shapes(benchmark::State& state) {
    ExtractionRig rig;
    scene::traverser::ShapeCollectorTable frame;
    for (auto _ : state) {
        frame.clear();
        rig.layer->extractVisibleShape(&frame);
        benchmark::DoNotOptimize(frame);
    }
    // Taken from the layer's own collector after the last frame, to be compared with the plain
    // loop's counter: equal numbers show that both did the same work.
    state.counters["shapes"] = rig.layer->getShapeCollector()->getShapeCount();
}
BENCHMARK(BM_LayerExtract300Shapes);

// The reference: the same shapes walked straight from the map.
void BM_PlainLoop300Shapes(benchmark::State& state) {
    // The same rig and the same disabled frustum check as the layer's run, so the difference in
    // time is the layer's own overhead.
    ExtractionRig rig;
    scene::traverser::ShapeCollector collector(3000);
    collector.checkFrustum(false);
    for (auto _ : state) {
        // Without the reset the count would grow with each iteration instead of describing one
        // pass.
        collector.reset();
        for (auto const& entry : rig.layer->getContentTiles()) {
            if (entry.second->extractScene(&collector)) {
                collector.addShapes(entry.second);
            }
        }
        benchmark::DoNotOptimize(collector.getShapeCount());
    }
    state.counters["shapes"] = collector.getShapeCount();
}
BENCHMARK(BM_PlainLoop300Shapes);

}  // namespace
