// The route bridge: segments converted at the call, style sets with pattern
// images converted when their command runs, and route layers and routes on a
// map view built through the controller (headless OpenGL ES container, the
// sample map over TLS), down to the drawn frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "bridge/ShapeViewFixture.h"
#include "support/CompletionCalls.h"
#include "support/LogCapture.h"
#include "varmo/api/QMException.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/ExternalResourceManager.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapRouteManager.h"
#include "varmo/app/api/route/Route.h"
#include "varmo/app/api/route/RouteLayer.h"
#include "varmo/app/api/route/style/IRouteStyle.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapRouteManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/Image.h"

namespace varmo::test {
namespace {

using bridge::MapRouteManager;
using bridge::QMCoordConverter;
using sdk::MapPoint;
using sdk::PerLevelRouteStyle;
using sdk::RoutePattern;
using sdk::RouteSegment;
using sdk::RouteStyle;
using EngineRoutes = app::api::MapRouteManager;
using RouteStyleData = app::api::route::style::RouteStyleData;

// Adding 2^32 to a small number leaves its low 32 bits unchanged. This tells apart the two ways a
// 64-bit argument reaches a 32-bit field: a plain cut turns 2^32 + 3 into 3, a clamp turns it into
// the largest int32.
constexpr std::int64_t k2To32 = std::int64_t{1} << 32;
// Colours are packed as RGBA with red in the top byte and alpha in the lowest, so opaque red is FF
// 00 00 FF. The drawn pixels are compared against these exact values.
constexpr std::uint32_t kRouteRed = 0xFF0000FFu;
constexpr std::uint32_t kRouteBlue = 0x0000FFFFu;

// Makes an opaque square of one colour, four bytes per pixel, so size 2 gives 16 bytes. Tests tell
// converted images apart by their width, so images used together need different sizes.
platform::ImagePtr solidImage(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) {
        pixels.insert(pixels.end(), {r, g, b, 255});
    }
    return platform::Image::fromPixels(size, size, std::move(pixels));
}

// The arguments of create are width, colour, stroke width, stroke colour, level and pattern index.
// Here both colours are absent, there is no stroke and -1 stands for no pattern, which leaves the
// level as the value that identifies the entry.
std::shared_ptr<PerLevelRouteStyle> plainLevel(std::int64_t level, std::uint64_t width = 6) {
    return PerLevelRouteStyle::create(width, std::nullopt, 0, std::nullopt, level, -1);
}

// Reduces a style to its levels in stored order, so one vector comparison checks the count, the
// order and the narrowing to 32 bits together.
std::vector<std::int32_t> levelsOf(std::vector<RouteStyleData> const& entries) {
    std::vector<std::int32_t> levels;
    for (auto const& entry : entries) {
        levels.push_back(entry.level);
    }
    return levels;
}

// Segments, on the caller's side.

// A style index beyond what the engine keeps stays beyond every style
// rather than wrapping onto one (2^32 + 1 used to become style 1).
TEST(RouteSegmentConversion, PointsBecomeMetresInOrderAndLargeIndicesStayOutOfRange) {
    // The expected values come from the same converter that the bridge's results are held against,
    // so exact equality works below. The arguments are longitude first, then latitude.
    auto const paris = QMCoordConverter::to3857(2.35, 48.85);
    auto const east = QMCoordConverter::to3857(10.0, -20.0);
    // Four segments go in, with a null in second place, so records 0, 1 and 2 belong to inputs 0,
    // 2 and 3. The last index, 2^31, is one more than an int32 can hold and would turn negative if
    // it were simply cut.
    auto const records = MapRouteManager::getRoutePointsData(
        {RouteSegment::create({MapPoint::create(0.0, 0.0), MapPoint::create(2.35, 48.85), nullptr,
                               MapPoint::create(10.0, -20.0)},
                              1),
         nullptr, RouteSegment::create({}, static_cast<std::uint64_t>(k2To32 + 1)),
         RouteSegment::create({MapPoint::create(0.0, 0.0)}, std::uint64_t{1} << 31)});
    ASSERT_EQ(records.size(), 3u) << "the null segment is left out";

    ASSERT_EQ(records[0].points.size(), 3u) << "the null point is left out";
    EXPECT_EQ(records[0].styleIndex, 1);
    // The projection's rounding leaves y within a nanometre of 0.
    EXPECT_NEAR(records[0].points[0].x, 0.0, 1e-9);
    EXPECT_NEAR(records[0].points[0].y, 0.0, 1e-9);
    EXPECT_EQ(records[0].points[1].x, paris.x);
    EXPECT_EQ(records[0].points[1].y, paris.y);
    EXPECT_EQ(records[0].points[2].x, east.x);
    EXPECT_EQ(records[0].points[2].y, east.y);

    // A segment without points still yields a record, unlike a null segment, which yields none.
    EXPECT_TRUE(records[1].points.empty());
    EXPECT_EQ(records[1].styleIndex, std::numeric_limits<std::int32_t>::max()) << "2^32 + 1";
    EXPECT_EQ(records[2].styleIndex, std::numeric_limits<std::int32_t>::max()) << "2^31";
    EXPECT_TRUE(MapRouteManager::getRoutePointsData({}).empty());
}

// Style sets without a module: nothing converts images, the rest is read.
TEST(RouteStyleSetConversion, WithoutAModuleImagesStayEmptyAndEveryIndexKeepsItsPlace) {
    // Nulls are treated differently by depth. Styles and patterns are referred to by position, so
    // a null among them must leave an empty slot or later indices would shift. The level entries
    // inside a style carry their own level, so a null there can be dropped.
    auto const datas = MapRouteManager::getRouteMultiStyleDatas(
        nullptr, {nullptr, RouteStyle::create({plainLevel(4), nullptr})},
        {RoutePattern::create(solidImage(2, 0, 0, 0), 12.5f, solidImage(2, 0, 0, 0), true, false), nullptr},
        "set", "map");
    EXPECT_EQ(datas.id, "set");
    ASSERT_EQ(datas.styles.size(), 2u) << "a null style keeps its index";
    EXPECT_TRUE(datas.styles[0].empty());
    EXPECT_EQ(levelsOf(datas.styles[1]), std::vector<std::int32_t>{4}) << "a null entry is left out";
    ASSERT_EQ(datas.patterns.size(), 2u) << "a null pattern keeps its index";
    EXPECT_EQ(datas.patterns[0].pattern, nullptr);
    EXPECT_EQ(datas.patterns[0].symbol, nullptr);
    EXPECT_EQ(datas.patterns[0].distance, 12.5f);
    EXPECT_TRUE(datas.patterns[0].pinStart);
    EXPECT_FALSE(datas.patterns[0].pinEnd);
    EXPECT_EQ(datas.patterns[1].pattern, nullptr);
    EXPECT_EQ(datas.patterns[1].distance, 0.0f);
}

// On a map view through the controller.

class RouteBridgeTest : public ShapeViewFixture {
protected:
    void SetUp() override {
        ShapeViewFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be tested here before the controller, engine and view are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The cast gives null when the manager registered under this name has another type, and
        // the assertion below then stops the test before its body runs.
        routes = std::dynamic_pointer_cast<MapRouteManager>(
            harness.controller().engineInterface()->getManagerProtocol(MapRouteManager::kName));
        ASSERT_NE(routes, nullptr);
        engineRoutes = EngineRoutes::Get(engine.get(), view.get());
        ASSERT_NE(engineRoutes, nullptr);
    }

    // A point `dx`, `dy` pixels from the centre of the view.
    std::shared_ptr<MapPoint> pixelsFromCentre(double dx, double dy) const {
        // The scale is read at the moment of the call, so a point keeps its pixel offset only
        // while the camera level stays the same. With a scale of 2, dx = -20 lands 40 units left
        // of the centre. Positive dy is up.
        double const m = view->getDistancePerPixel();
        return wgsAt(centre.x + dx * m, centre.y + dy * m);
    }
    // One horizontal segment 40 pixels long through the centre, so it lies within the view.
    MapRouteManager::RouteSegments shortLine(std::uint64_t styleIndex = 0) const {
        return {RouteSegment::create({pixelsFromCentre(-20, 0), pixelsFromCentre(20, 0)}, styleIndex)};
    }
    std::shared_ptr<app::api::route::Route> engineRoute(std::string const& id,
                                                        std::string const& layerID) const {
        return std::dynamic_pointer_cast<app::api::route::Route>(
            engineRoutes->getLayer(layerID)->getRoute(id));
    }
    std::shared_ptr<app::api::route::RouteLayer> engineLayer(std::string const& id) const {
        return std::dynamic_pointer_cast<app::api::route::RouteLayer>(engineRoutes->getLayer(id));
    }
    // Whether the layer holds the route (not its stand-in) and has built it.
    bool built(std::string const& id, std::string const& layerID) const {
        auto const found = engineRoute(id, layerID);
        return found && found->getId() == id && found->isEnable();
    }

    // A built route across the centre in the layer "trip" (made here when
    // missing); `calls` counts its completion.
    void buildRoute(std::string const& id, std::int64_t zOrder, int& calls) {
        // Repeating this for an existing layer changes nothing, so the helper can be called
        // several times in one test.
        routes->createRouteLayer("trip", 1, "map");
        // The wait is relative to the count on entry, so several builds can share one counter:
        // with calls at 1, the second build waits for 2. The completion holds a reference to the
        // counter, which must therefore outlive the build.
        int const before = calls;
        routes->createRoute(
            id, "", zOrder, shortLine(), "trip", [&calls] { ++calls; }, "map");
        // A failed assertion here returns from this helper and not from the test, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(harness.pumpUntil([&] { return calls == before + 1 && built(id, "trip"); }));
    }

    // Requests go in through the bridge and take effect when a frame runs their commands. The
    // engine's own manager below is read to see what really arrived.
    std::shared_ptr<MapRouteManager> routes;
    std::shared_ptr<EngineRoutes> engineRoutes;
};

TEST_F(RouteBridgeTest, AStyleSetKeepsTheListsOfTheCallInTheHostsOrder) {
    // One bridge object per name, under its protocol and its class name.
    auto& engineInterface = *harness.controller().engineInterface();
    EXPECT_EQ(engineInterface.getManagerProtocol(MapRouteManager::kName), routes);
    EXPECT_NE(std::dynamic_pointer_cast<MapRouteManager>(engineInterface.getManager("MapRouteManager")),
              nullptr);

    MapRouteManager::RouteStyles styles{RouteStyle::create({plainLevel(0), plainLevel(10)}),
                                        RouteStyle::create({plainLevel(5), plainLevel(k2To32 + 3)})};
    // The command must own its copy of the list. If it read the caller's vector at the frame, it
    // would find three styles with the first one null, instead of the two checked below.
    routes->createRouteStyleSet(styles, {}, "set", "map");
    // The host's list changed after the call, before the frame.
    styles.push_back(RouteStyle::create({plainLevel(7)}));
    styles.front() = nullptr;
    // A later set under the taken ID changes nothing.
    routes->createRouteStyleSet({RouteStyle::create({plainLevel(9)})}, {}, "set", "map");
    EXPECT_EQ(engineRoutes->getRouteStyles().count("set"), 0u) << "nothing before the frame";
    frame();

    ASSERT_EQ(engineRoutes->getRouteStyles().count("set"), 1u);
    auto const& datas = engineRoutes->getRouteStyle("set")->getDatas();
    EXPECT_TRUE(datas.patterns.empty());
    ASSERT_EQ(datas.styles.size(), 2u);
    EXPECT_EQ(levelsOf(datas.styles[0]), (std::vector<std::int32_t>{0, 10}));
    // Levels are cut to their low 32 bits, not clamped as a segment's style index is.
    EXPECT_EQ(levelsOf(datas.styles[1]), (std::vector<std::int32_t>{5, 3})) << "2^32 + 3 keeps 3";
}

TEST_F(RouteBridgeTest, PerLevelFieldsBecomeTheRecordsFieldsWithColoursClampedAndMissingOnesDefaulted) {
    struct Case {
        char const* what;
        std::shared_ptr<PerLevelRouteStyle> host;
        RouteStyleData want;
    };
    // Components outside 0 to 1 are clamped before packing: 1.5 becomes FF and -0.5 becomes 00,
    // giving FF0000FF. In the next colour alpha 0 is kept, giving 0000FF00.
    platform::Color const overRed{1.5, -0.5, 0.0, 1.0};
    platform::Color const clearBlue{0.0, 0.0, 1.5, 0.0};
    // The parameters follow the order level, width, colour, stroke width, stroke colour, pattern
    // index, which differs from create, where the level comes fifth.
    auto const record = [](std::int32_t level, float width, std::uint32_t color, float strokeWidth,
                           std::uint32_t strokeColor, std::int32_t patternIndex) {
        RouteStyleData data;
        data.level = level;
        data.width = width;
        data.color = image::Color(color);
        data.strokeWidth = strokeWidth;
        data.strokeColor = image::Color(strokeColor);
        data.patternIndex = patternIndex;
        return data;
    };
    // A missing fill becomes opaque white and a missing stroke colour becomes white with alpha 0.
    // The last case uses 2^63, which a signed conversion would make negative; as a power of two it
    // is exact in a float. Its pattern index 2^32 - 1 has 32 set low bits and so narrows to -1, no
    // pattern.
    std::vector<Case> const cases = {
        {"every field set", PerLevelRouteStyle::create(12, overRed, 3, clearBlue, 7, 1),
         record(7, 12.0f, 0xFF0000FFu, 3.0f, 0x0000FF00u, 1)},
        {"zero widths, no pattern", PerLevelRouteStyle::create(0, overRed, 0, overRed, 0, -1),
         record(0, 0.0f, 0xFF0000FFu, 0.0f, 0xFF0000FFu, -1)},
        {"missing colours", PerLevelRouteStyle::create(4, std::nullopt, 2, std::nullopt, -3, 0),
         record(-3, 4.0f, 0xFFFFFFFFu, 2.0f, 0xFFFFFF00u, 0)},
        {"widths beyond 2^63 stay positive",
         PerLevelRouteStyle::create(std::uint64_t{1} << 63, overRed, std::uint64_t{1} << 63, overRed, 0,
                                    k2To32 - 1),
         record(0, 9.223372036854775808e18f, 0xFF0000FFu, 9.223372036854775808e18f, 0xFF0000FFu, -1)},
    };
    MapRouteManager::RouteStyles styles;
    // Each case gets a style of its own with a single entry, so style i in the engine's data
    // answers for case i.
    for (auto const& c : cases) {
        styles.push_back(RouteStyle::create({c.host}));
    }
    routes->createRouteStyleSet(styles, {}, "fields", "map");
    frame();
    auto const& datas = engineRoutes->getRouteStyle("fields")->getDatas();
    ASSERT_EQ(datas.styles.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_EQ(datas.styles[i].size(), 1u);
        auto const& got = datas.styles[i][0];
        auto const& want = cases[i].want;
        EXPECT_EQ(got.level, want.level);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.color.getRGBAColor(), want.color.getRGBAColor());
        EXPECT_EQ(got.strokeWidth, want.strokeWidth);
        EXPECT_EQ(got.strokeColor.getRGBAColor(), want.strokeColor.getRGBAColor());
        EXPECT_EQ(got.patternIndex, want.patternIndex);
    }
}

TEST_F(RouteBridgeTest, PatternImagesAreConvertedForTheViewAndAMissingPatternImageGetsThePlaceholder) {
    // The arrow is 4 pixels wide and the dot 2, so the widths checked below show that pattern and
    // symbol were not swapped.
    auto const arrow = solidImage(4, 255, 0, 255);
    auto const dot = solidImage(2, 0, 255, 0);
    // Capturing starts before the request, so a conversion made during the call itself would show
    // up in the count taken before the frame.
    LogCapture log;
    routes->createRouteStyleSet({RouteStyle::create({plainLevel(0)})},
                                {RoutePattern::create(arrow, 24.0f, dot, false, true),
                                 RoutePattern::create(arrow, 8.0f, nullptr, true, true),
                                 RoutePattern::create(nullptr, 16.0f, nullptr, false, false)},
                                "patterned", "map");
    EXPECT_EQ(log.count("Image is nil"), 0u) << "images are converted in the command";
    frame();

    auto const& patterns = engineRoutes->getRouteStyle("patterned")->getDatas().patterns;
    ASSERT_EQ(patterns.size(), 3u);
    ASSERT_NE(patterns[0].pattern, nullptr);
    EXPECT_EQ(patterns[0].pattern->getWidth(), 4u);
    ASSERT_NE(patterns[0].symbol, nullptr);
    EXPECT_EQ(patterns[0].symbol->getWidth(), 2u);
    EXPECT_EQ(patterns[0].distance, 24.0f);
    EXPECT_FALSE(patterns[0].pinStart);
    EXPECT_TRUE(patterns[0].pinEnd);

    EXPECT_NE(patterns[1].pattern, nullptr);
    EXPECT_EQ(patterns[1].symbol, nullptr) << "no symbol given";
    EXPECT_TRUE(patterns[1].pinStart);
    EXPECT_TRUE(patterns[1].pinEnd);

    auto const resources = app::api::ExternalResourceManager::Get(engine.get(), view.get());
    ASSERT_NE(resources, nullptr);
    // The placeholder is compared by identity with the shared empty image of this engine and view.
    // The non-null check after it is needed because two null pointers would also compare equal.
    EXPECT_EQ(patterns[2].pattern, resources->getEmptyImage());
    EXPECT_NE(patterns[2].pattern, nullptr);
    EXPECT_EQ(patterns[2].distance, 16.0f);
    // Two patterns lack a symbol and one lacks its pattern image, yet there is one warning: an
    // absent symbol is allowed and passes silently.
    EXPECT_EQ(log.count("Image is nil"), 1u);
}

TEST_F(RouteBridgeTest, ALayerKeepsItsFirstZOrderAndAnUnknownLayerIsTheStandIn) {
    routes->createRouteLayer("trip", 30, "map");
    routes->createRouteLayer("trip", 40, "map");
    // 2^32 - 7 has the low 32 bits of -7, so the z-order is cut to a negative value and not
    // clamped.
    routes->createRouteLayer("wrapped", k2To32 - 7, "map");
    frame();
    ASSERT_NE(engineLayer("trip"), nullptr);
    EXPECT_EQ(engineLayer("trip")->getZOrder(), 30);
    EXPECT_EQ(engineLayer("wrapped")->getZOrder(), -7);
    EXPECT_EQ(engineRoutes->getLayers().size(), 2u);
    EXPECT_TRUE(routes->getLayerVisible("trip", "map"));

    // The getter answers the old value until a frame has run the change.
    routes->setLayerVisible(false, "trip", "map");
    EXPECT_TRUE(routes->getLayerVisible("trip", "map"));
    frame();
    EXPECT_FALSE(routes->getLayerVisible("trip", "map"));

    // Every unknown ID reads and writes the one stand-in layer.
    bool const standIn = routes->getLayerVisible("nowhere", "map");
    EXPECT_EQ(routes->getLayerVisible("elsewhere", "map"), standIn);
    routes->setLayerVisible(!standIn, "nowhere", "map");
    frame();
    EXPECT_EQ(routes->getLayerVisible("elsewhere", "map"), !standIn);
    EXPECT_EQ(engineRoutes->getLayer("")->isVisible(), !standIn);

    routes->removeRouteLayer("trip", "map");
    routes->removeRouteLayer("nowhere", "map");
    frame();
    // Removing the unknown ID took nothing away, so "wrapped" is the layer that is left.
    EXPECT_EQ(engineRoutes->getLayers().size(), 1u);
    EXPECT_EQ(engineRoutes->getLayers().count("trip"), 0u);
}

TEST_F(RouteBridgeTest, ARouteIsAddedShownAndCompletedOnceAndItsGettersReadTheEngine) {
    routes->createRouteLayer("trip", 1, "map");
    routes->createRouteStyleSet({RouteStyle::create({plainLevel(0)})}, {}, "set", "map");
    // The stand-in route of the layer, shown through an unknown ID.
    routes->showRoutes({"ghost"}, "trip", "map");
    frame();
    ASSERT_TRUE(routes->getRouteIsShow("ghost", "trip", "map"));

    int calls = 0;
    routes->createRoute(
        "r1", "set", -5, shortLine(), "trip", [&] { ++calls; }, "map");
    // Before the command runs the getters answer for the stand-in route.
    EXPECT_TRUE(routes->getRouteIsShow("r1", "trip", "map"));
    EXPECT_EQ(routes->getRoute("r1", "trip", "map")->getId(), "");
    routes->hideRoutes({"ghost"}, "trip", "map");
    frame();
    EXPECT_FALSE(routes->getRouteIsShow("ghost", "trip", "map"));
    EXPECT_TRUE(routes->getRouteIsShow("r1", "trip", "map")) << "shown by its creation";
    EXPECT_EQ(routes->getRouteZOrder("r1", "trip", "map"), -5);
    // Being added and being built are separate steps. The z-order and visibility are readable
    // right after the command, while the completion and the shape are awaited over further frames.
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 1 && built("r1", "trip"); }));
    EXPECT_NE(engineRoute("r1", "trip")->getComponents()->getShape(), nullptr);

    // 2^31 does not fit an int32 and wraps to the smallest one, so a very large z-order ends up at
    // the bottom of the range.
    routes->setRouteZOrder("r1", std::int64_t{1} << 31, "trip", "map");
    routes->hideRoutes({"r1"}, "trip", "map");
    frame();
    EXPECT_EQ(routes->getRouteZOrder("r1", "trip", "map"), std::numeric_limits<std::int32_t>::min());
    EXPECT_FALSE(routes->getRouteIsShow("r1", "trip", "map"));
    routes->showRoutes({"r1"}, "trip", "map");
    frame();
    EXPECT_TRUE(routes->getRouteIsShow("r1", "trip", "map"));
    // Further frames give a second completion the chance to appear, after both visibility and
    // z-order have changed.
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(RouteBridgeTest, ATakenRouteIdIsShownAsItIsWithAWarningAndNoCompletion) {
    int firstCalls = 0;
    ASSERT_NO_FATAL_FAILURE(buildRoute("r1", 3, firstCalls));
    // The components pointer serves as a mark of the built data: a rebuild would replace it, so
    // equality later means that the route was left alone.
    auto const components = engineRoute("r1", "trip")->getComponents();
    // The route is hidden first, so that finding it visible later can be credited to the repeated
    // createRoute.
    routes->hideRoutes({"r1"}, "trip", "map");
    frame();
    ASSERT_FALSE(routes->getRouteIsShow("r1", "trip", "map"));

    LogCapture log;
    int secondCalls = 0;
    // The second request differs in z-order and style index, so taking over its values would be
    // noticed: the z-order must stay 3, not become 9.
    routes->createRoute(
        "r1", "", 9, shortLine(1), "trip", [&] { ++secondCalls; }, "map");
    frame();
    EXPECT_EQ(log.count("A route shape with the same ID( r1 ) already exists."), 1u);
    EXPECT_TRUE(routes->getRouteIsShow("r1", "trip", "map")) << "the existing route is shown";
    EXPECT_EQ(routes->getRouteZOrder("r1", "trip", "map"), 3);
    harness.pumpFrames(5);
    EXPECT_EQ(engineRoute("r1", "trip")->getComponents(), components) << "its data stay";
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(firstCalls, 1);
}

TEST_F(RouteBridgeTest, RemovingCallsTheCompletionOncePerIdInsideItsCommand) {
    int builds = 0;
    ASSERT_NO_FATAL_FAILURE(buildRoute("kept", 0, builds));
    ASSERT_NO_FATAL_FAILURE(buildRoute("gone", 0, builds));

    int removed = 0;
    // The completion runs for each ID in the list, known or not, so these three IDs account for
    // the whole count of 3. The empty list below adds nothing, and the call after it passes an
    // empty completion, which the command must tolerate.
    routes->removeRoutes(
        {"nothing", "gone", "nothing-either"}, "trip", [&] { ++removed; }, "map");
    routes->removeRoutes(
        {}, "trip", [&] { ++removed; }, "map");
    routes->removeRoutes({"kept-not"}, "trip", {}, "map");
    EXPECT_EQ(removed, 0);
    frame();
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(engineLayer("trip")->getRouteIds(), std::set<std::string>{"kept"});
    harness.pumpFrames(3);
    EXPECT_EQ(removed, 3);

    routes->clearAllRoutes("trip", "map");
    frame();
    EXPECT_TRUE(engineLayer("trip")->getRouteIds().empty());
}

TEST_F(RouteBridgeTest, AChangeRebuildsTheRouteAndAnUnknownRouteOrViewChangesNothing) {
    int calls = 0;
    ASSERT_NO_FATAL_FAILURE(buildRoute("r1", 0, calls));
    auto const before = engineRoute("r1", "trip")->getComponents();
    // The new line is vertical where the old one was horizontal. No completion is passed, so the
    // replaced components pointer is the sign that the rebuild has happened.
    routes->changeRouteStyle("",
                             {RouteSegment::create({pixelsFromCentre(0, -30), pixelsFromCentre(0, 30)}, 0)},
                             "r1", "trip", "map");
    routes->changeRouteStyle("", shortLine(), "no-such-route", "trip", "map");
    EXPECT_TRUE(harness.pumpUntil([&] { return engineRoute("r1", "trip")->getComponents() != before; }));

    // A view name that names no view: skipped with a warning, getters answer
    // the neutral values.
    LogCapture log;
    routes->createRoute(
        "r2", "", 0, shortLine(), "trip", [&] { ++calls; }, "no-view");
    routes->createRouteLayer("other", 1, "no-view");
    frame();
    EXPECT_EQ(log.count("createRoute: no view named no-view"), 1u);
    EXPECT_EQ(log.count("createRouteLayer: no view named no-view"), 1u);
    EXPECT_FALSE(routes->getRouteIsShow("r1", "trip", "no-view"));
    EXPECT_EQ(routes->getRouteZOrder("r1", "trip", "no-view"), 0);
    EXPECT_FALSE(routes->getLayerVisible("trip", "no-view"));
    EXPECT_EQ(routes->getRoute("r1", "trip", "no-view"), nullptr);
    EXPECT_EQ(engineRoutes->getLayers().size(), 1u);
    harness.pumpFrames(3);
    // The counter still holds the one call from buildRoute: the rebuild did not repeat the
    // completion, and the route for the unknown view never called its own.
    EXPECT_EQ(calls, 1);
}

TEST_F(RouteBridgeTest, NothingIsConvertedOrPostedWhileTheEngineIsNotInitialised) {
    routes->createRouteLayer("trip", 1, "map");
    // The layer has to exist before the engine is stopped, because the checks at the end read it.
    frame();
    auto& module = *harness.controller().appModule();
    module.onControllerStopping();
    int calls = 0;
    // The requests are held as functions so that each runs inside its own EXPECT_THROW; an
    // exception from one does not keep the others from being tried. Getters are included because
    // they must refuse as well.
    std::vector<std::function<void()>> const requests = {
        [&] {
            routes->createRoute(
                "r1", "", 0, shortLine(), "trip", [&] { ++calls; }, "map");
        },
        [&] { routes->createRouteStyleSet({}, {}, "set", "map"); },
        [&] {
            routes->removeRoutes(
                {"x"}, "trip", [&] { ++calls; }, "map");
        },
        [&] { routes->setLayerVisible(false, "trip", "map"); },
        [&] { (void)routes->getRouteIsShow("r1", "trip", "map"); },
        [&] { (void)routes->getRouteZOrder("r1", "trip", "map"); },
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_THROW(requests[i](), sdk::QMInitializeException) << "request " << i;
    }
    // The bridge's own lookup takes no check.
    EXPECT_NE(routes->getRoute("r1", "trip", "map"), nullptr);
    // With the module initialised again, pumping would run any command that had been queued
    // despite the exception. The unchanged counter, routes, styles and visibility show that none
    // was.
    module.onControllerInitialized();
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(engineLayer("trip")->getRouteIds().empty());
    EXPECT_EQ(engineRoutes->getRouteStyles().count("set"), 0u);
    EXPECT_TRUE(routes->getLayerVisible("trip", "map"));
}

// Drawn routes.

class RouteBridgePixels : public RouteBridgeTest {
protected:
    // Follows the path a drawn point takes: degrees to metres, then through the view to a pixel,
    // rounded to the nearest. Before the first frame is read back it answers 0, which matches
    // neither route colour, so a waiting caller carries on.
    std::uint32_t pixelAtPoint(MapPoint const& point) const {
        auto const frame = harness.lastFrame();
        if (!frame) {
            return 0u;
        }
        auto const wgs = point.wgsCoord();
        auto const metres = QMCoordConverter::to3857(wgs.longitude, wgs.latitude);
        auto const at = view->project({metres.x, metres.y, 0.0});
        long const x = std::lround(at.x);
        long const y = std::lround(at.y);
        // The range is checked on signed values, before the casts below would turn a negative
        // coordinate into a huge one. Leaving the frame marks the test as failed but lets it go
        // on.
        if (!(x >= 0 && y >= 0 && x < long(frame->getWidth()) && y < long(frame->getHeight()))) {
            ADD_FAILURE() << "off the frame: " << at.x << ", " << at.y;
            return 0u;
        }
        return container::rgbaAt(*frame, static_cast<unsigned>(x), static_cast<unsigned>(y));
    }
    // Every sampled pixel along the segment, past its ends' joins.
    bool alongIs(MapPoint const& from, MapPoint const& to, std::uint32_t colour) const {
        // Seven samples from 0.2 to 0.8. The bound is 0.81 because repeated addition of 0.1 can
        // end slightly above 0.8 and lose the last one. Interpolating in degrees stays on the
        // drawn line because the segments used here are horizontal or vertical; a slanted one
        // would bend away, as latitude is not linear in the projection.
        for (double t = 0.2; t <= 0.81; t += 0.1) {
            auto const a = from.wgsCoord();
            auto const b = to.wgsCoord();
            auto const p = MapPoint::create(a.longitude + t * (b.longitude - a.longitude),
                                            a.latitude + t * (b.latitude - a.latitude));
            if (pixelAtPoint(*p) != colour) {
                return false;
            }
        }
        return true;
    }
    bool becomes(std::function<bool()> const& done) {
        return harness.pumpUntil([&] {
            // A redraw is requested before each check, so the wait does not depend on some other
            // change to bring a new frame.
            engine->needDrawing();
            return done();
        });
    }
};

TEST_F(RouteBridgePixels, EachSegmentIsDrawnInItsStylesColourUntilTheRouteIsHidden) {
    // Pixels are read from the last frame handed back, so this comes before the first wait on a
    // colour.
    harness.readBackFrames(true);
    auto const centrePixel = [&] {
        auto const frame = harness.lastFrame();
        return frame ? container::rgbaAt(*frame, frame->getWidth() / 2, frame->getHeight() / 2) : 0u;
    };
    // The camera settles at its level before points are placed in pixels.
    ASSERT_TRUE(becomes([&] { return centrePixel() == kClearColour; })) << std::hex << centrePixel();
    platform::Color const red{1.0, 0.0, 0.0, 1.0};
    platform::Color const blue{0.0, 0.0, 1.0, 1.0};
    // The two styles differ in colour alone, with no stroke and no pattern, so a sampled pixel
    // tells directly which style index its segment was given.
    routes->createRouteStyleSet(
        {RouteStyle::create({PerLevelRouteStyle::create(12, red, 0, std::nullopt, 0, -1)}),
         RouteStyle::create({PerLevelRouteStyle::create(12, blue, 0, std::nullopt, 0, -1)})},
        {}, "two", "map");
    routes->createRouteLayer("drawn", 1, "map");
    // A runs left to right above the centre, B from its end down.
    auto const a0 = pixelsFromCentre(-80, 30);
    auto const a1 = pixelsFromCentre(60, 30);
    auto const b1 = pixelsFromCentre(60, -50);
    CompletionCalls done;
    routes->createRoute(
        "r", "two", 0,
        {RouteSegment::create({a0, a1}, 0), RouteSegment::create({pixelsFromCentre(60, 30), b1}, 1)}, "drawn",
        [&] { ++done.count; }, "map");
    // Both colours must hold in the same check, so a route with one segment drawn does not pass.
    ASSERT_TRUE(becomes([&] { return alongIs(*a0, *a1, kRouteRed) && alongIs(*a1, *b1, kRouteBlue); }))
        << std::hex << pixelAtPoint(*a0);
    EXPECT_EQ(done.count, 1);

    routes->hideRoutes({"r"}, "drawn", "map");
    // The same points must return to the background, which shows that hiding removes both segments
    // from the picture and not merely the flag.
    EXPECT_TRUE(becomes([&] {
        return alongIs(*a0, *a1, ShapeViewFixture::kClearColour) &&
               alongIs(*a1, *b1, ShapeViewFixture::kClearColour);
    }));
}

}  // namespace
}  // namespace varmo::test
