// The route manager, route layers, routes and the route values of a real
// map view over recording bridges: the layer table, route IDs, refusals,
// each message to the route bridge and its completion, and what removals,
// dispose and the view's end leave.
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk {
namespace {

using doubles::RouteMessage;
using RouteTexts = std::vector<std::string>;
using RouteMessages = std::vector<RouteMessage>;

// Every test's view gets this name, and `routeMessage` puts it last in each expected message, so a
// message sent for any other view would fail the comparison.
constexpr char kRouteView[] = "route-view";
// The value is 4294967303, the text the expected messages spell out. Cut to 32 bits it would
// become 7, so narrowing anywhere on the way to the bridge shows.
constexpr std::int64_t kBeyond32Bits = (std::int64_t{1} << 32) + 7;

// Builds an expected message. Callers list only the arguments before the view's name, which is
// appended here. The last member stays empty, as the identity of passed objects is checked apart
// through `objects`.
RouteMessage routeMessage(std::string name, RouteTexts args) {
    args.push_back(kRouteView);
    return {std::move(name), std::move(args), {}};
}

// A segment of `count` points along the equator.
std::shared_ptr<RouteSegment> segmentOf(std::size_t count, std::uint64_t styleIndex = 0) {
    // The index is the first coordinate, so a count of 3 gives (0,0), (1,0), (2,0). A count of 0
    // gives an empty segment and 1 a segment too short to make options valid.
    std::vector<std::shared_ptr<MapPoint>> points;
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back(MapPoint::create(static_cast<double>(i), 0.0));
    }
    return RouteSegment::create(std::move(points), styleIndex);
}

// By default there is one segment of two points, the least a layer accepts, so a test that passes
// only an ID gets a route that can be added.
std::shared_ptr<RouteOptions> routeOptions(std::optional<std::string> routeID,
                                           std::vector<std::shared_ptr<RouteSegment>> segments = {segmentOf(2)},
                                           std::int64_t zOrder = 0) {
    // `routeOptions({})` arrives as nullopt and takes the overload without an ID, which leaves the
    // layer to generate one. An empty string is an ID given by the host and takes the other
    // overload.
    auto options = routeID ? RouteOptions::create(*routeID, "style", zOrder) : RouteOptions::create("style", zOrder);
    options->setSegments(std::move(segments));
    return options;
}

// Gives each test its own logger, engine, view and manager, so recorded messages, preset answers
// and generated route numbers never carry over.
class SdkRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        PublicLogger::registerType(logger);
        map = VarmoMap::create(kRouteView, platform::Rect{{0, 0}, {320, 240}}, engine);
        manager = map->getRouteManager();
        // A fatal failure in `SetUp` makes GoogleTest skip the test body, so no test dereferences
        // a null manager.
        ASSERT_NE(manager, nullptr);
    }

    // This is the live record, not a copy. Tests clear it after their setup so that a later
    // comparison covers just the calls in between.
    RouteMessages& sent() { return engine->routes->messages; }
    // Adds a route and answers its ID, or "refused" when the layer returns null. The local pointer
    // ends with the call, so afterwards the test itself holds no reference to the route.
    std::string addedID(std::shared_ptr<RouteLayer> const& layer, std::optional<std::string> routeID = {}) {
        auto const route = layer->addRoute(routeOptions(std::move(routeID)));
        return route ? route->routeID() : "refused";
    }

    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    // Tests preset the bridge's answers on `routes` and read back its messages and completions.
    // The engine is held here too, so the record can still be read after the view is gone.
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    std::shared_ptr<VarmoMap> map;
    // A second reference to the manager, which lets tests call it after `map.reset()`. A test that
    // checks for freed objects has to drop it first.
    std::shared_ptr<RouteManager> manager;
};

// --- Manager and layers --------------------------------------------------------------

TEST_F(SdkRouteTest, ANewLayerIsStoredAttachedAndSentWhileATakenIdAnswersTheHeldLayer) {
    auto const trip = manager->addRouteLayer("trip", kBeyond32Bits);
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(manager->getRouteLayer("trip"), trip);
    EXPECT_EQ(trip->layerID(), std::optional<std::string>("trip"));
    EXPECT_EQ(trip->zOrder(), std::optional<std::int64_t>(kBeyond32Bits)) << "whole in the layer";
    EXPECT_EQ(trip->map(), map);
    EXPECT_EQ(trip->manager(), engine->routes);
    EXPECT_EQ(sent(), (RouteMessages{routeMessage("createRouteLayer", {"trip", "4294967303"})}));

    sent().clear();
    // The held layer comes back unchanged: the new order 9 is discarded, one warning is logged and
    // the bridge hears nothing.
    EXPECT_EQ(manager->addRouteLayer("trip", 9), trip);
    EXPECT_EQ(trip->zOrder(), std::optional<std::int64_t>(kBeyond32Bits));
    EXPECT_EQ(logger->warnings, RouteTexts{"RouteLayer trip already exists."});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(manager->getRouteLayer("elsewhere"), nullptr);
}

TEST_F(SdkRouteTest, RemovingALayerEmptiesAndDetachesItThenSendsOnceWhileItsRoutesGoOn) {
    auto const trip = manager->addRouteLayer("trip", 1);
    auto const route = trip->addRoute(routeOptions("r1"));
    sent().clear();

    manager->removeRouteLayer("unknown");
    EXPECT_TRUE(sent().empty());
    // Only the first removal finds the layer, so two calls leave one message. That single message
    // also shows that emptying the layer sends no separate `removeRoutes` for r1.
    manager->removeRouteLayer("trip");
    manager->removeRouteLayer("trip");
    EXPECT_EQ(sent(), (RouteMessages{routeMessage("removeRouteLayer", {"trip"})}));
    EXPECT_EQ(manager->getRouteLayer("trip"), nullptr);
    EXPECT_TRUE(trip->getAllRoutes().empty());
    EXPECT_EQ(trip->map(), nullptr);
    EXPECT_EQ(trip->manager(), engine->routes) << "the layer keeps its bridge";

    // The route keeps its view and still reaches the bridge.
    sent().clear();
    route->hide();
    EXPECT_EQ(sent(), (RouteMessages{routeMessage("hideRoutes", {"[r1]", "trip"})}));

    // Detached, the layer works locally: nothing is sent, no completion is
    // called, and its `visible` reads false whatever the bridge would say.
    sent().clear();
    // With the bridge set to answer true, a false from `visible` can only come from the layer
    // itself.
    engine->routes->layerVisibleAnswer = true;
    int calls = 0;
    auto const local = trip->addRoute(routeOptions({}), [&](auto const&) { ++calls; });
    ASSERT_NE(local, nullptr);
    // The ID is "agr", the layer's ID and a counter. The counter is still 0 because r1 brought its
    // own ID.
    EXPECT_EQ(local->routeID(), "agrtrip0");
    EXPECT_EQ(local->view(), nullptr);
    trip->showRoutes({"agrtrip0"});
    trip->setVisible(true);
    EXPECT_FALSE(trip->visible());
    trip->clearAllRoutes();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(calls, 0);
}

TEST_F(SdkRouteTest, AStyleSetIsSentAsItStandsAndWithoutPatternsAsNone) {
    // The three styles hold one, zero and two per-level entries. The recorded text shows those
    // counts, so "1, 0, 2" proves the order, including the style added after the set was created.
    auto const first = RouteStyle::create({PerLevelRouteStyle::create(4, std::nullopt, 0, -1)});
    auto const second = RouteStyle::create({});
    auto const third = RouteStyle::create({PerLevelRouteStyle::create(2, std::nullopt, 3, -1),
                                           PerLevelRouteStyle::create(6, std::nullopt, 9, 0)});
    auto const set = RouteStyleSet::create("set", {first, second});
    set->addStyle(third);
    EXPECT_EQ(set->styleSetID(), "set");
    EXPECT_EQ(set->styles(), (std::vector<std::shared_ptr<RouteStyle>>{first, second, third}));

    // The set is sent here before it has patterns and again below with two. The second message
    // shows that a set is read at each call and that a repeated set ID is not refused.
    manager->addRouteStyleSet(set);
    set->addPattern(RoutePattern::create(nullptr, 20.0f, nullptr, true, false));
    set->addPattern(RoutePattern::create(nullptr, 8.0f, nullptr, false, true));
    manager->addRouteStyleSet(set);
    manager->addRouteStyleSet(RouteStyleSet::create("empty"));
    // A null set is skipped: four calls leave three messages.
    manager->addRouteStyleSet(nullptr);

    EXPECT_EQ(sent(), (RouteMessages{
                          routeMessage("createRouteStyleSet",
                                       {"[route style/1,route style/0,route style/2]", "[]", "set"}),
                          routeMessage("createRouteStyleSet", {"[route style/1,route style/0,route style/2]",
                                                               "[pattern/20,pattern/8]", "set"}),
                          routeMessage("createRouteStyleSet", {"[]", "[]", "empty"}),
                      }));
    // The text holds only counts, which equal copies would match as well, so the addresses are
    // compared too.
    EXPECT_EQ(sent()[0].objects, (std::vector<void const*>{first.get(), second.get(), third.get()}))
        << "the host's own styles";
}

TEST_F(SdkRouteTest, AfterDisposeEveryLookupGivesNothingAndNothingIsSent) {
    auto const trip = manager->addRouteLayer("trip", 1);
    auto const route = trip->addRoute(routeOptions("r1"));
    sent().clear();

    // The record was cleared just before, so the final check that it is empty also covers
    // `dispose` itself: layers are emptied and detached without a removal message.
    manager->dispose();
    EXPECT_EQ(manager->getRouteLayer("trip"), nullptr);
    EXPECT_TRUE(trip->getAllRoutes().empty());
    EXPECT_EQ(trip->map(), nullptr);
    EXPECT_EQ(route->view(), map) << "the view still lives";
    // A disposed manager stores no new layer, which the lookup of "later" below confirms.
    manager->addRouteLayer("later", 0);
    manager->addRouteStyleSet(RouteStyleSet::create("set"));
    manager->removeRouteLayer("later");
    EXPECT_EQ(manager->getRouteLayer("later"), nullptr);
    EXPECT_TRUE(sent().empty());
}

// --- Route IDs -------------------------------------------------------------------------

TEST_F(SdkRouteTest, GeneratedIdsSkipTakenCandidatesAndNoNumberIsUsedTwice) {
    auto const plain = manager->addRouteLayer("L", 0);
    // A braced list evaluates its elements from left to right, so the three calls number the
    // routes in the order written.
    EXPECT_EQ((RouteTexts{addedID(plain), addedID(plain), addedID(plain)}), (RouteTexts{"agrL0", "agrL1", "agrL2"}));
    // Both ways of removing are tried. With agrL0 and agrL1 gone, the next ID is still agrL3, so a
    // route the host kept never shares its ID with a newer generated one.
    plain->removeRoute("agrL0");
    plain->removeRoutes({"agrL1"});
    EXPECT_EQ(addedID(plain), "agrL3") << "removals free no number";

    auto const hosted = manager->addRouteLayer("M", 0);
    // The host takes the very text the generator would build first. The next generated route tries
    // 0, finds it taken and settles on 1, and the one after gets 2.
    EXPECT_EQ(addedID(hosted, "agrM0"), "agrM0");
    EXPECT_EQ(addedID(hosted), "agrM1") << "the taken candidate is skipped";
    EXPECT_EQ(addedID(hosted), "agrM2") << "and its number used up";

    // An empty ID is an ordinary one.
    EXPECT_EQ(addedID(hosted, ""), "");
    ASSERT_NE(hosted->getRoute(""), nullptr);
    EXPECT_EQ(addedID(hosted, ""), "refused");

    // Clearing frees the cleared IDs, not the numbers.
    hosted->clearAllRoutes();
    EXPECT_TRUE(hosted->getAllRoutes().empty());
    EXPECT_EQ(addedID(hosted, "agrM0"), "agrM0");
    EXPECT_EQ(addedID(hosted, ""), "");
    // The counter stood at 3 after agrM2. Taking agrM0 and the empty ID again did not move it, and
    // `removeAllItems` below does not reset it either.
    EXPECT_EQ(addedID(hosted), "agrM3");
    hosted->removeAllItems();
    EXPECT_EQ(addedID(hosted), "agrM4");
}

TEST_F(SdkRouteTest, RefusedRoutesWarnAndCallBackWithNothingBeforeReturning) {
    auto const trip = manager->addRouteLayer("trip", 0);
    auto const held = trip->addRoute(routeOptions("r1"));
    struct Case {
        char const* name;
        std::shared_ptr<RouteOptions> options;
        char const* warning;
    };
    // The fourth case fails both checks, and its warning names the segment, so segments are
    // checked before the ID. Null options count as having no valid segment.
    Case const cases[] = {
        {"taken ID", routeOptions("r1"), "Route ID already exists."},
        {"no segments", routeOptions("r2", {}), "Invalid RouteSegment."},
        {"only segments under two points", routeOptions({}, {segmentOf(1), segmentOf(0), nullptr}),
         "Invalid RouteSegment."},
        {"a short segment under a taken ID", routeOptions("r1", {segmentOf(1)}), "Invalid RouteSegment."},
        {"no options", nullptr, "Invalid RouteSegment."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        sent().clear();
        logger->warnings.clear();
        bool calledBack = false;
        // Starts out as a real route, so a null afterwards proves that the callback was handed
        // null rather than left the variable alone.
        std::shared_ptr<Route> handed = held;
        // A refusal runs the callback before `addRoute` returns, unlike a sent route, whose
        // callback waits for the bridge. So this one can capture the round's locals by reference.
        auto const route = trip->addRoute(c.options, [&](std::shared_ptr<Route> const& got) {
            calledBack = true;
            handed = got;
        });
        EXPECT_EQ(route, nullptr);
        EXPECT_TRUE(calledBack) << "at once";
        EXPECT_EQ(handed, nullptr);
        EXPECT_EQ(logger->warnings, RouteTexts{c.warning});
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(trip->getAllRoutes().size(), 1u);
        EXPECT_EQ(trip->getRoute("r1"), held);
        // Without a callback the refusal is the same.
        EXPECT_EQ(trip->addRoute(c.options), nullptr);
    }
    // One refused case had no ID of its own. Had the layer drawn a number before checking the
    // segments, this ID would not end in 0.
    EXPECT_EQ(addedID(trip), "agrtrip0") << "refusals take no number";
}

// --- Messages and completions ------------------------------------------------------------

TEST_F(SdkRouteTest, ARouteIsStoredThenSentWithEverySegmentAndItsCompletionHandsItBackWhileItLives) {
    auto const trip = manager->addRouteLayer("trip", 0);
    sent().clear();
    // One segment of two points is enough for the route to be accepted, and the one-point segment
    // is then sent along rather than filtered out. The record writes each as style index and point
    // count: segment/0/2, segment/1/1.
    auto const options = routeOptions("r1", {segmentOf(2, 0), segmentOf(1, 1)}, kBeyond32Bits);
    std::vector<std::shared_ptr<Route>> handed;
    auto route = trip->addRoute(options, [&](std::shared_ptr<Route> const& got) { handed.push_back(got); });
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->routeID(), "r1");
    EXPECT_EQ(route->layerID(), "trip");
    EXPECT_EQ(route->view(), map);
    EXPECT_EQ(trip->getRoute("r1"), route);
    EXPECT_EQ(sent(), (RouteMessages{routeMessage("createRoute", {"r1", "style", "4294967303",
                                                                  "[segment/0/2,segment/1/1]", "trip",
                                                                  "callback"})}));
    EXPECT_EQ(sent()[0].objects, (std::vector<void const*>{options->segments()[0].get(),
                                                           options->segments()[1].get()}))
        << "the options' own segments";
    EXPECT_TRUE(handed.empty()) << "the bridge calls back later";

    // Without a callback the bridge gets no completion.
    trip->addRoute(routeOptions("r2"));
    // Index 5 follows the route ID, style, order, segments and layer ID; the view's name comes
    // after it.
    EXPECT_EQ(sent().back().args[5], "no callback");

    // The bridge gets two entries although the second route had no callback, so index 0 belongs to
    // r1.
    ASSERT_EQ(engine->routes->completions.size(), 2u);
    auto const completion = engine->routes->completions[0];
    completion();
    EXPECT_EQ(handed, (std::vector<std::shared_ptr<Route>>{route}));
    // A route the host dropped after its removal is handed back as none.
    handed.clear();
    // The completion must not own the route. For that to show, every other owner has to go: the
    // copy in `handed`, cleared above, the layer's entry and the local `route`. The second call
    // then finds nothing and hands back null.
    trip->removeRoute("r1");
    route.reset();
    completion();
    EXPECT_EQ(handed, (std::vector<std::shared_ptr<Route>>{nullptr}));
}

TEST_F(SdkRouteTest, RemovalsAndShowsSendOnlyHeldIdsAndRemovedRoutesFallSilent) {
    auto const trip = manager->addRouteLayer("trip", 0);
    auto const r1 = trip->addRoute(routeOptions("r1"));
    auto const r2 = trip->addRoute(routeOptions("r2"));
    auto const r3 = trip->addRoute(routeOptions("r3"));
    sent().clear();
    int removed = 0;
    auto const count = [&] { ++removed; };

    // Removing a single unknown ID sends nothing and does not run the callback. A list without any
    // held ID, as in the last removal below, is still sent, as an empty list.
    trip->removeRoute("unknown", count);
    EXPECT_TRUE(sent().empty());
    // Showing filters out unknown IDs but keeps repeats and sends r3 twice. Removing sends r2
    // once, because its second mention no longer finds a route.
    trip->showRoutes({"r3", "zz", "r3"});
    trip->hideRoutes({"zz"});
    trip->removeRoute("r1", count);
    trip->removeRoutes({"x", "r2", "r2", "y"}, count);
    trip->removeRoutes({"r1", "nowhere"});
    EXPECT_EQ(sent(), (RouteMessages{
                          routeMessage("showRoutes", {"[r3,r3]", "trip"}),
                          routeMessage("hideRoutes", {"[]", "trip"}),
                          routeMessage("removeRoutes", {"[r1]", "trip", "callback"}),
                          routeMessage("removeRoutes", {"[r2]", "trip", "callback"}),
                          routeMessage("removeRoutes", {"[]", "trip", "no callback"}),
                      }));
    EXPECT_EQ(removed, 0) << "the bridge calls back";
    EXPECT_EQ(r1->view(), nullptr);
    EXPECT_EQ(r2->view(), nullptr);
    EXPECT_EQ(r3->view(), map);

    EXPECT_EQ(trip->getRoute("r1"), nullptr);
    // No held ID among those asked for gives nullopt, not an empty list. Otherwise the held routes
    // come back in the order asked, repeats included.
    EXPECT_EQ(trip->getRoutes({"r1", "x"}), std::nullopt);
    EXPECT_EQ(trip->getRoutes({"r3", "r1", "r3"}), (std::optional<RouteLayer::RouteList>{{r3, r3}}));
    EXPECT_EQ(trip->getAllRoutes(), RouteLayer::RouteList{r3});

    // Emptying the table sends nothing and leaves the route its view.
    sent().clear();
    // Unlike `removeRoute`, this leaves r3 attached to its view, so r3 could still send messages
    // although its layer no longer lists it.
    trip->removeAllItems();
    EXPECT_TRUE(trip->getAllRoutes().empty());
    EXPECT_EQ(r3->view(), map);
    // The layer's drawing order is its own.
    trip->setZOrder(kBeyond32Bits);
    EXPECT_EQ(trip->zOrder(), std::optional<std::int64_t>(kBeyond32Bits));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(manager->addRouteLayer("empty", 0)->getAllRoutes().empty());
}

TEST_F(SdkRouteTest, ARouteTalksToTheBridgeUntilItsLayerRemovesIt) {
    auto const trip = manager->addRouteLayer("trip", 0);
    auto const route = trip->addRoute(routeOptions("r1"));
    route->setUserObject(std::string("host's"));
    // These answers differ from the false and 0 a detached route gives, so the reads below show
    // whether the bridge was asked.
    engine->routes->isShowAnswer = true;
    engine->routes->zOrderAnswer = -5;
    engine->routes->layerVisibleAnswer = true;
    sent().clear();

    route->show();
    route->hide();
    // Changing a route's data has no check like that of `addRoute`: an empty list and a lone
    // one-point segment both go to the bridge as given.
    route->changeStyleAndData("other", {});
    route->changeStyleAndData("other", {segmentOf(1, 4)});
    route->setZOrder(kBeyond32Bits);
    EXPECT_TRUE(route->isShow());
    EXPECT_EQ(route->zOrder(), -5);
    trip->setVisible(false);
    // The layer was just set invisible, yet this reads true: it keeps no copy of its own and
    // passes on the bridge's preset answer.
    EXPECT_TRUE(trip->visible());
    EXPECT_EQ(sent(), (RouteMessages{
                          routeMessage("showRoutes", {"[r1]", "trip"}),
                          routeMessage("hideRoutes", {"[r1]", "trip"}),
                          routeMessage("changeRouteStyle", {"other", "[]", "r1", "trip"}),
                          routeMessage("changeRouteStyle", {"other", "[segment/4/1]", "r1", "trip"}),
                          routeMessage("setRouteZOrder", {"r1", "4294967303", "trip"}),
                          routeMessage("getRouteIsShow", {"r1", "trip"}),
                          routeMessage("getRouteZOrder", {"r1", "trip"}),
                          routeMessage("setLayerVisible", {"false", "trip"}),
                          routeMessage("getLayerVisible", {"trip"}),
                      }));

    // Removal takes the view from the route, and with it the way to the bridge. Calls then do
    // nothing and reads give false and 0, while the ID and user object, held in the route itself,
    // stay readable.
    trip->removeRoute("r1");
    sent().clear();
    route->show();
    route->hide();
    route->changeStyleAndData("other", {});
    route->setZOrder(3);
    EXPECT_FALSE(route->isShow());
    EXPECT_EQ(route->zOrder(), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(route->routeID(), "r1");
    EXPECT_EQ(std::any_cast<std::string>(route->userObject()), "host's");
}

// --- The view's end --------------------------------------------------------------------

TEST_F(SdkRouteTest, WithTheViewGoneNothingIsSentAndTheEngineReadsAnswerFalseAndZero) {
    auto const trip = manager->addRouteLayer("trip", 0);
    auto const route = trip->addRoute(routeOptions("r1"));
    engine->routes->isShowAnswer = true;
    engine->routes->zOrderAnswer = -5;
    engine->routes->layerVisibleAnswer = true;
    sent().clear();

    // Drops the test's reference to the view while the manager, layer and route are still held.
    // None of them may keep the view alive, or the messages below would still be sent.
    map.reset();
    EXPECT_EQ(manager->getRouteLayer("trip"), nullptr) << "disposed with the view";
    EXPECT_FALSE(trip->visible());
    EXPECT_FALSE(route->isShow());
    EXPECT_EQ(route->zOrder(), 0);
    // This route was never removed from its layer, so its silence comes from the view's end alone.
    route->show();
    route->setZOrder(1);
    trip->setVisible(true);
    manager->addRouteLayer("later", 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(SdkRouteTest, DroppingTheViewFreesItsRouteManagerLayersAndRoutes) {
    // `weak_ptr<void>` lets objects of different types share one list. The index in a failure
    // message reads 0 for the view, 1 the manager, 2 the layer and 3 the route.
    std::vector<std::weak_ptr<void>> held{map};
    {
        // The inner scope ends the test's own references to the layer and route. The route gets a
        // callback so that the bridge's record, which outlives the view, holds a completion that
        // could have kept it alive.
        auto const trip = manager->addRouteLayer("trip", 0);
        auto const route = trip->addRoute(routeOptions({}), [](auto const&) {});
        held.insert(held.end(), {manager, trip, route});
    }
    manager.reset();
    // The bridge's record keeps no route: it holds the completion only.
    map.reset();
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(held[i].expired()) << "object " << i;
    }
}

// --- Values ----------------------------------------------------------------------------

TEST(SdkRouteValuesTest, OptionsAreValidOnceSomeSegmentHoldsTwoPoints) {
    auto const plain = RouteOptions::create("style", kBeyond32Bits);
    EXPECT_EQ(plain->routeID(), std::nullopt);
    EXPECT_EQ(plain->styleID(), "style");
    EXPECT_EQ(plain->zOrder(), kBeyond32Bits);
    EXPECT_TRUE(plain->segments().empty());
    // An empty ID is kept as given and is not the same as having none.
    EXPECT_EQ(RouteOptions::create("", "style", 0)->routeID(), std::optional<std::string>(""));

    struct Case {
        char const* name;
        std::vector<std::shared_ptr<RouteSegment>> segments;
        bool valid;
    } const cases[] = {
        {"none", {}, false},
        {"one of two", {segmentOf(2)}, true},
        {"ones only", {segmentOf(1), segmentOf(1)}, false},
        {"empty then three", {segmentOf(0), segmentOf(3)}, true},
        {"a null segment", {nullptr}, false},
    };
    for (auto const& c : cases) {
        // The same options object goes through all the cases, so validity must follow the current
        // segments: it turns true at the second case and false again at the third. Empty segments
        // beside a long enough one do no harm, and a null one counts as too short.
        plain->setSegments(c.segments);
        EXPECT_EQ(plain->isValid(), c.valid) << c.name;
    }
}

TEST(SdkRouteValuesTest, TheShortPerLevelStyleHasNoOutline) {
    platform::Color const red{1.0, 0.0, 0.0, 1.0};
    auto const style = PerLevelRouteStyle::create(7, red, 12, 2);
    EXPECT_EQ(style->width(), 7u);
    EXPECT_EQ(style->color(), std::optional<platform::Color>(red));
    EXPECT_EQ(style->level(), 12);
    EXPECT_EQ(style->patternIndex(), 2);
    EXPECT_EQ(style->strokeWidth(), 0u);
    // The outline colour is present with all parts zero, rather than nullopt, so the missing
    // outline shows in the zero width and this colour.
    EXPECT_EQ(style->strokeColor(), std::optional<platform::Color>(platform::Color{0.0, 0.0, 0.0, 0.0}));
}

}  // namespace
}  // namespace varmo::sdk
