// Zone detection after one drawn frame over 500 zone bounds, each projected
// at two corners, against the 1,000 bare projections it makes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "scene/TileFixture.h"
#include "scene/ZoneTestSupport.h"
#include "varmo/base/event/Event.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/layer/ZoneLayer.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
using scene::testing::Vector3;

// 50 tiles of 10 zones give the 500 zones, and two corners per zone give the 1,000 projections of
// the reference.
constexpr int kTiles = 50;
constexpr int kZonesPerTile = 10;
constexpr double kX = 1.2e6;
constexpr double kY = 4.1e6;

// A zone layer, ready to detect, with 500 small zones spread over the view.
struct ZoneRig {
    ZoneRig() {
        tiles.place(kX, kY, 15);
        tiles.update();
        // The cast gives a null pointer if the detail layer does not implement IZoneDetail.
        zones->addZoneDetailLayer(std::dynamic_pointer_cast<scene::layer::IZoneDetail>(detail));
        tiles.view.getSceneManager()->addLayer(zones, false);
        zones->setEnable(true);
        for (int t = 0; t < kTiles; ++t) {
            std::vector<scene::testing::ZoneSpec> specs;
            for (int z = 0; z < kZonesPerTile; ++z) {
                // Numbers the zones across tiles from 0 to 499, which keeps their names unique and
                // sets their place in the grid.
                int const i = t * kZonesPerTile + z;
                // A grid of 25 columns 40 apart and 20 rows 80 apart around the camera position.
                // Offsets run from -500 to 460 in x and from -800 to 720 in y; zone 37 lies in
                // column 12, row 1, at (-20, -720).
                specs.emplace_back("Z" + std::to_string(i), kX - 500 + (i % 25) * 40, kY - 800 + (i / 25) * 80, 15);
            }
            zones->addShape({15, t / 10, t % 10}, scene::testing::MakeZoneShape(specs));
        }
        // The corners are read back from the zone layer, so the reference projects the bounds that
        // the layer itself holds.
        for (auto const& [key, bounds] : zones->getZoneBounds()) {
            for (auto const& bound : bounds) {
                corners.push_back(bound.box.min);
                corners.push_back(bound.box.max);
            }
        }
    }
    // Takes the layers out of the scene manager while the view and the layers still exist, before
    // the members are destroyed.
    ~ZoneRig() { tiles.view.getSceneManager()->removeAllLayer(); }

    // Must stay the first member: the initializers below take the address of its view, and members
    // are built in order of declaration. For the same reason the detail layer comes before the
    // road sub-layer made from it.
    scene::testing::TileFixture tiles;
    std::shared_ptr<scene::layer::ZoneLayer> zones = std::dynamic_pointer_cast<scene::layer::ZoneLayer>(
        scene::factory::LayerFactory::CreateZoneLayer(&tiles.view, "zones"));
    std::shared_ptr<scene::layer::ILayer> detail =
        scene::factory::LayerFactory::CreateDetailZoneLayer(&tiles.view, "detail");
    std::shared_ptr<scene::layer::ILayer> road = scene::factory::LayerFactory::CreateSubLayer(detail.get(), "road");
    std::vector<Vector3> corners;
};

void BM_ZoneDetection500(benchmark::State& state) {
    ZoneRig rig;
    base::event::Event const postDraw(&rig.tiles.view, view::RenderViewPostDraw);
    // A first dispatch outside the timing enters a zone. If none is entered, the benchmark ends
    // with an error before the loop, as it would otherwise time a detection that finds nothing.
    rig.tiles.view.dispatch(postDraw);
    if (rig.zones->getCurrentZoneId().empty()) {
        state.SkipWithError("no zone entered");
        return;
    }
    for (auto _ : state) {
        rig.tiles.view.dispatch(postDraw);
        // The dispatch returns no value to hold on to, so this makes the compiler treat its writes
        // to memory as observed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZoneDetection500);

// The floor: the projections alone.
void BM_BareProject2d1000(benchmark::State& state) {
    ZoneRig rig;
    // Guards the comparison: with fewer or more than 2 * 50 * 10 = 1,000 corners the reference
    // would not match the work of the detection.
    if (rig.corners.size() != 2 * kTiles * kZonesPerTile) {
        state.SkipWithError("zones missing");
        return;
    }
    for (auto _ : state) {
        for (auto const& corner : rig.corners) {
            benchmark::DoNotOptimize(rig.tiles.view.project2d(corner));
        }
    }
}
BENCHMARK(BM_BareProject2d1000);

}  // namespace
