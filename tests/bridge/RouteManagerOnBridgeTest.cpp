// The host's route road end to end: the map view object the controller
// makes and its route manager, over the real route bridge and the engine,
// frame by frame on the test clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/ShapeViewFixture.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/app/api/MapRouteManager.h"
#include "varmo/app/api/route/Route.h"
#include "varmo/app/api/route/RouteLayer.h"
#include "varmo/platform/Image.h"

namespace varmo::test {
namespace {

using EngineRouteManager = app::api::MapRouteManager;

// Four columns of alternating colour: a pattern with something to repeat.
platform::ImagePtr stripedPattern() {
    // Bytes are appended row by row, four to a pixel: even columns become 255, 0, 0, 255 and odd
    // columns 0, 0, 255, 255. The 4 by 4 image therefore takes 64 bytes and repeats every two
    // columns.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t const on = (x % 2 == 0) ? 255 : 0;
            pixels.insert(pixels.end(), {on, 0, static_cast<std::uint8_t>(255 - on), 255});
        }
    }
    return platform::Image::fromPixels(4, 4, std::move(pixels));
}

// Holds both ends of the road: `map`, `manager` and `layer` are what a host sees, while
// `engineRoutes` is the engine's own manager for the same view. Tests act through the first and
// check through the second.
class RouteManagerOnBridgeTest : public ShapeViewFixture {
protected:
    void SetUp() override {
        ShapeViewFixture::SetUp();
        // A skip or fatal failure in the base set-up returns here normally, so without this check
        // the lines below would use a harness and engine that may not be ready.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        map = harness.map();
        ASSERT_NE(map, nullptr);
        manager = map->getRouteManager();
        ASSERT_NE(manager, nullptr);
        engineRoutes = EngineRouteManager::Get(engine.get(), view.get());
        ASSERT_NE(engineRoutes, nullptr);

        // Style 0 is red and style 1 is blue; twoSegments refers to them by these positions and to
        // the set by the name "look".
        auto const set = sdk::RouteStyleSet::create(
            "look", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(8, platform::Color{1, 0, 0, 1}, 0, 0)}),
                     sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(8, platform::Color{0, 0, 1, 1}, 0, -1)})});
        set->addPattern(sdk::RoutePattern::create(stripedPattern(), 16.0f, nullptr, false, false));
        manager->addRouteStyleSet(set);
        layer = manager->addRouteLayer("trip", 2);
        ASSERT_NE(layer, nullptr);
    }

    // A point `dx`, `dy` metres from the site's centre.
    std::shared_ptr<sdk::MapPoint> offCentre(double dx, double dy) const { return wgsAt(centre.x + dx, centre.y + dy); }

    // Two segments, one in each style, across the centre.
    std::shared_ptr<sdk::RouteOptions> twoSegments(std::optional<std::string> routeID, std::int64_t zOrder) const {
        auto options = routeID ? sdk::RouteOptions::create(*routeID, "look", zOrder)
                               : sdk::RouteOptions::create("look", zOrder);
        // The segments share the centre point, so the route runs 40 metres along x into the centre
        // and then 40 metres along y out of it.
        options->setSegments({sdk::RouteSegment::create({offCentre(-40, 0), offCentre(0, 0)}, 0),
                              sdk::RouteSegment::create({offCentre(0, 0), offCentre(0, 40)}, 1)});
        return options;
    }

    // Looks the layer up by the name SetUp gave it. The cast yields null for a layer of another
    // type, and the tests dereference the result directly.
    std::shared_ptr<app::api::route::RouteLayer> engineLayer() const {
        return std::dynamic_pointer_cast<app::api::route::RouteLayer>(engineRoutes->getLayer("trip"));
    }

    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<sdk::RouteManager> manager;
    std::shared_ptr<sdk::RouteLayer> layer;
    std::shared_ptr<EngineRouteManager> engineRoutes;
};

TEST_F(RouteManagerOnBridgeTest, ARouteOfTwoSegmentsCompletesOnceAndReadsItsStateBackAfterAFrame) {
    int calls = 0;
    std::shared_ptr<sdk::Route> handed;
    auto const route = layer->addRoute(twoSegments("r1", -5), [&](std::shared_ptr<sdk::Route> const& got) {
        ++calls;
        handed = got;
    });
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(calls, 0) << "not on the caller's turn";
    ASSERT_TRUE(harness.pumpUntil([&] { return calls > 0; }));
    // Three more frames give a wrongly repeated completion the chance to show before the count is
    // checked.
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handed, route) << "the host's own object";

    // The style set arrived with its pattern image converted.
    auto const& datas = engineRoutes->getRouteStyle("look")->getDatas();
    // The sizes are asserted rather than expected because the lines after them index into the
    // vectors.
    ASSERT_EQ(datas.styles.size(), 2u);
    ASSERT_EQ(datas.patterns.size(), 1u);
    ASSERT_NE(datas.patterns[0].pattern, nullptr);
    EXPECT_EQ(datas.patterns[0].pattern->getWidth(), 4u);
    auto const engineRoute = std::dynamic_pointer_cast<app::api::route::Route>(engineLayer()->getRoute("r1"));
    ASSERT_NE(engineRoute, nullptr);
    EXPECT_EQ(engineRoute->getId(), "r1");

    EXPECT_TRUE(route->isShow());
    EXPECT_EQ(route->zOrder(), -5);
    EXPECT_TRUE(layer->visible());

    // These three changes are only queued, so the handle still answers with the old state until
    // the next frame has run them.
    route->hide();
    route->setZOrder(7);
    layer->setVisible(false);
    EXPECT_TRUE(route->isShow()) << "still queued";
    frame();
    EXPECT_FALSE(route->isShow());
    EXPECT_EQ(route->zOrder(), 7);
    EXPECT_FALSE(layer->visible());
}

TEST_F(RouteManagerOnBridgeTest, RemovingTwoRoutesCallsTheCallbackTwiceAndLeavesTheOthers) {
    int built = 0;
    // A null route adds nothing, so reaching 3 means that each of the three additions handed over
    // a real route.
    auto const count = [&](std::shared_ptr<sdk::Route> const& got) { built += got ? 1 : 0; };
    // The empty optional selects the create overload without an ID. The IDs expected below,
    // agrtrip0 and agrtrip1, carry the layer's name and count from 0.
    auto const first = layer->addRoute(twoSegments({}, 0), count);
    auto const second = layer->addRoute(twoSegments({}, 0), count);
    auto const kept = layer->addRoute(twoSegments("kept", 0), count);
    ASSERT_TRUE(harness.pumpUntil([&] { return built == 3; }));
    EXPECT_EQ(engineLayer()->getRouteIds(), (std::set<std::string>{"agrtrip0", "agrtrip1", "kept"}));

    int removed = 0;
    // Three IDs are passed but two name routes, so the callback is due twice: it runs per removed
    // route, not per ID or per call.
    layer->removeRoutes({first->routeID(), "unknown", second->routeID()}, [&] { ++removed; });
    EXPECT_EQ(removed, 0);
    ASSERT_TRUE(harness.pumpUntil([&] { return removed == 2; }));
    harness.pumpFrames(3);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(engineLayer()->getRouteIds(), std::set<std::string>{"kept"});
    // Routes start out shown, so a false answer here comes from the removal and not from the
    // route's first state.
    EXPECT_FALSE(first->isShow()) << "a removed route no longer reaches the engine";
    EXPECT_TRUE(kept->isShow());
}

}  // namespace
}  // namespace varmo::test
