// A host's route drawn over a 3-D terrain outlives that terrain: the view's
// document is read again, which gives the view a new terrain and frees the
// old one, and the route is drawn on frame after frame. Run under
// AddressSanitizer, a route that still read the freed terrain stops the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/NginxServer.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/bridge/managers/MapViewInfoManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

TEST(TerrainRouteRefresh, ARouteBuiltOnA3dTerrainIsDrawnOnAfterTheDocumentReplacesIt) {
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const engine = harness.engine();
    auto const view = engine->getRenderView("map");
    ASSERT_NE(view, nullptr);
    harness.pumpFrames(5);

    // The shipped map terrain is flat: a 3-D one of the same extent takes
    // its place in the scene, where routes find it (the map's layers keep
    // the one they were made on until the document is read again).
    auto const flat = view->getSceneManager()->getTerrain();
    ASSERT_NE(flat, nullptr);
    auto const option = flat->getOption();
    auto raised = scene::factory::MapTerrainFactory::CreateFlat3dTerrain(*view, option.minCoord, option.maxCoord);
    view->getSceneManager()->setTerrain(raised);
    raised->setOption(option);
    raised->initialize();
    harness.pumpFrames(5);

    auto const& routes = map->getRouteManager();
    ASSERT_NE(routes, nullptr);
    routes->addRouteStyleSet(sdk::RouteStyleSet::create(
        "trip", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(8, platform::Color{0, 0, 1, 1}, 0, 0)})}));
    auto const layer = routes->addRouteLayer("trips", 2);
    ASSERT_NE(layer, nullptr);
    auto const [longitude, latitude] = harness.siteCentre();
    auto const options = sdk::RouteOptions::create("r1", "trip", 3);
    options->setSegments({sdk::RouteSegment::create(
        {sdk::MapPoint::create(longitude - 0.001, latitude), sdk::MapPoint::create(longitude, latitude),
         sdk::MapPoint::create(longitude, latitude + 0.001)},
        0)});
    int added = 0;
    auto const route = layer->addRoute(options, [&](auto const&) { ++added; });
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(harness.pumpUntil([&] { return added > 0; }));
    harness.pumpFrames(5);

    // The same document under another name (a change to the name shown is
    // no change): the view is built anew on a terrain of its own, and the
    // 3-D one is freed.
    auto const documents = std::filesystem::path(harness.service().folder()) / "v1/view/Z4Rv2/varmomap";
    std::filesystem::copy_file(documents / "map", documents / "map-again");
    std::weak_ptr<scene::terrain::ITerrain> const old = raised;
    auto const viewInfos = std::dynamic_pointer_cast<bridge::MapViewInfoManager>(
        harness.controller().engineInterface()->getManagerProtocol(bridge::MapViewInfoManager::kName));
    ASSERT_NE(viewInfos, nullptr);
    map->take();
    viewInfos->changeViewInfo("varmomap", "map-again", "map", false);
    ASSERT_TRUE(harness.pumpUntil([&] {
        auto const& calls = map->calls;
        return std::find(calls.begin(), calls.end(), "viewInfoChanged") != calls.end();
    }));
    // The view dropped the 3-D terrain for its new one; what a view
    // manager does with a terrain it made, the test does with its own.
    ASSERT_NE(view->getSceneManager()->getTerrain(), raised);
    raised->release();
    raised.reset();
    ASSERT_TRUE(harness.pumpUntil([&] { return old.expired(); }));
    EXPECT_NE(view->getSceneManager()->getTerrain(), nullptr);

    // Frames with the route shown, still and moving.
    for (int frame = 0; frame < 30; ++frame) {
        engine->needDrawing();
        harness.pumpFrames(1);
    }
    EXPECT_TRUE(route->isShow());
    int removed = 0;
    layer->removeRoutes({"r1"}, [&] { ++removed; });
    ASSERT_TRUE(harness.pumpUntil([&] { return removed > 0; }));
}

}  // namespace
}  // namespace varmo::test
