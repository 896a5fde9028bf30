// Calls of the public objects from a thread other than the engine's main
// thread, over recording bridges: each is refused before it changes
// anything, so the object's tables keep no entry and the bridge hears
// nothing, and the same name is then free on the main thread. Before, an
// information window or a wave text added from a second thread was kept by
// its layer while the bridge refused it, and the name was lost for good.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveText.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {
namespace {

// Calls adders, setters, a remover and queries of the SDK objects from several threads at once,
// then checks on the main thread that nothing changed. The fixture claims the test's thread as the
// main one and builds a map over a recording engine, with one label, one shape and one route
// layer. A test notes heard(), runs its calls through fromOtherThreads, then compares the message
// count and the objects' state. Because fromOtherThreads joins its threads before it returns,
// those later reads need no lock.
constexpr int kThreads = 4;
// With 4 threads, one use of fromOtherThreads makes 4 × 75 = 300 calls.
constexpr int kCallsEach = 75;

// The test's thread stands for the engine's main thread, as the thread
// that made the first container does.
class ClaimedMainThread {
public:
    // Paired with containerGone in the destructor, so the claim lasts as long as the fixture and
    // the next test makes its own.
    ClaimedMainThread() { platform::MainThread::containerMade(); }
    ~ClaimedMainThread() { platform::MainThread::containerGone(); }
    // A copy would call containerGone a second time for a single containerMade.
    ClaimedMainThread(ClaimedMainThread const&) = delete;
    ClaimedMainThread& operator=(ClaimedMainThread const&) = delete;
};

// Runs `call` kCallsEach times on each of kThreads threads at once.
void fromOtherThreads(std::function<void()> const& call) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Capturing the reference is sound because the threads are joined before this function
        // returns, while the caller's function object still exists.
        threads.emplace_back([&call] {
            for (int i = 0; i < kCallsEach; ++i) {
                call();
            }
        });
    }
    for (auto& thread : threads) {
        // Destroying a thread that is still joinable ends the program. The join also orders the
        // threads' work before whatever the caller reads next.
        thread.join();
    }
}

class OffThreadCallsConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before the map is made, so warnings from building it would land in this
        // logger too.
        PublicLogger::registerType(logger);
        map = VarmoMap::create("main", platform::Rect{{0, 0}, {320, 240}}, engine);
        labels = map->getLabelManager()->addLabelLayer(
            LabelLayerOptions::create("pois", CompetitionType::All, CompetitionUnit::IconAndText,
                                      OrderingType::Rank, 0));
        shapes = map->getShapeManager()->addShapeLayer("shapes", 1, ShapeLayerPassType::Vector);
        routes = map->getRouteManager()->addRouteLayer("routes", 1);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // three layers without checking them.
        ASSERT_NE(labels, nullptr);
        ASSERT_NE(shapes, nullptr);
        ASSERT_NE(routes, nullptr);
    }

    // Every message any bridge of the view has heard.
    std::size_t heard() const {
        // Tests compare this total before and after their calls. A recorder left out of the sum
        // would let a leaked message pass unnoticed.
        return engine->log.messages.size() + engine->labels->messages.size() + engine->gui->messages.size() +
               engine->routes->messages.size() + engine->vectorShapes->messages.size() +
               engine->dimScreen->messages.size();
    }

    // Declared first so that it is built before the other members and destroyed after them: the
    // map and engine go away while the claim still holds.
    ClaimedMainThread mainThread;
    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    std::shared_ptr<VarmoMap> map;
    std::shared_ptr<LabelLayer> labels;
    std::shared_ptr<ShapeLayer> shapes;
    std::shared_ptr<RouteLayer> routes;
};

TEST_F(OffThreadCallsConcurrency, RefusedAddsKeepNothingAndLeaveTheirNamesFreeForTheMainThread) {
    // Makes a new point for each call, so the threads do not share one through their options.
    auto const position = [] { return MapPoint::create(10.0, 50.0); };
    auto const ring = [&] {
        return std::vector{position(), MapPoint::create(10.1, 50.0), MapPoint::create(10.0, 50.1)};
    };
    struct Case {
        char const* name;
        // Adds the object named "taken"; true when it was made.
        std::function<bool()> add;
        // Whether the object's owner holds "taken".
        std::function<bool()> held;
    };
    auto const gui = map->getGuiManager();
    // The cases share one map and what the main thread adds stays, so "taken" must be free per
    // kind of object: the POI is added while the wave text of that name is still in the same label
    // layer, and the highlight while the polygon shape exists.
    std::vector<Case> const cases = {
        {"information window",
         [&] {
             // The result comes from a query made on the same thread. Off the main thread a false
             // may mean that the query itself was refused, so the check that counts is held(),
             // asked later from the main thread.
             gui->infoWindowLayer()->addInfoWindow(InfoWindow::create("taken"));
             return gui->infoWindowLayer()->isInfoWindowExist("taken");
         },
         [&] { return gui->infoWindowLayer()->isInfoWindowExist("taken"); }},
        {"sprite GUI",
         [&] {
             gui->spriteGuiLayer()->addSpriteGui(SpriteGui::create("taken"));
             return gui->spriteGuiLayer()->isSpriteGuiExist("taken");
         },
         [&] { return gui->spriteGuiLayer()->isSpriteGuiExist("taken"); }},
        {"wave text",
         [&] { return labels->addWaveText(WaveTextOptions::create("style", "taken")) != nullptr; },
         [&] { return labels->getWaveText("taken") != nullptr; }},
        {"POI",
         [&] { return labels->addPoi(PoiOptions::create("style", "taken"), position()) != nullptr; },
         [&] { return labels->getPoi("taken") != nullptr; }},
        {"route",
         [&] {
             auto options = RouteOptions::create("taken", "style", 0);
             options->setSegments({RouteSegment::create({position(), MapPoint::create(10.1, 50.0)}, 0)});
             return routes->addRoute(options) != nullptr;
         },
         [&] { return routes->getRoute("taken") != nullptr; }},
        {"polygon shape",
         [&] {
             auto options = MapPolygonShapeOptions::create("taken", "style", 0);
             options->setPolygons({MapPolygon::create(ring(), std::nullopt, 0)});
             return shapes->addMapPolygonShape(options) != nullptr;
         },
         [&] { return shapes->getMapPolygonShape("taken") != nullptr; }},
        {"highlight",
         [&] {
             auto options = MapPolygonShapeOptions::create("taken", "style", 0);
             options->setPolygons({MapPolygon::create(ring(), std::nullopt, 0)});
             return map->dimScreen()->addHighlightMapPolygonShape(options) != nullptr;
         },
         [&] { return map->dimScreen()->getHighlightMapPolygonShape("taken") != nullptr; }},
        {"label layer",
         [&] {
             return map->getLabelManager()->addLabelLayer(LabelLayerOptions::create(
                        "taken", CompetitionType::All, CompetitionUnit::IconAndText, OrderingType::Rank, 0)) !=
                    nullptr;
         },
         [&] { return map->getLabelManager()->getLabelLayer("taken") != nullptr; }},
        {"shape layer",
         [&] { return map->getShapeManager()->addShapeLayer("taken", 2, ShapeLayerPassType::Vector) != nullptr; },
         [&] { return map->getShapeManager()->getShapeLayer("taken") != nullptr; }},
        {"route layer", [&] { return map->getRouteManager()->addRouteLayer("taken", 2) != nullptr; },
         [&] { return map->getRouteManager()->getRouteLayer("taken") != nullptr; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the previous one ended with a successful add that sent
        // messages.
        std::size_t const before = heard();
        logger->warnings.clear();
        fromOtherThreads([&] { EXPECT_FALSE(c.add()); });
        EXPECT_EQ(heard(), before) << "a refused call reaches no bridge";
        // Has to come before the add on the main thread, which fills the name.
        EXPECT_FALSE(c.held()) << "a refused call keeps nothing";
        EXPECT_TRUE(c.add()) << "the name is free on the main thread";
        EXPECT_TRUE(c.held());
        // Shows that heard() does notice an add of this kind, without which the equality above
        // would prove little.
        EXPECT_GT(heard(), before);
        // The list covers the 300 refused calls as well, so a refusal must not warn through the
        // public logger. The message with front() is evaluated just on failure, when the list has
        // an entry.
        EXPECT_TRUE(logger->warnings.empty()) << logger->warnings.front();
    }
}

// Setters that keep a value on the host's side keep the one they had, and
// a query from another thread is refused too, answering nothing.
TEST_F(OffThreadCallsConcurrency, RefusedSettersKeepTheirValueAndQueriesAnswerNothing) {
    // Gives the values a known start that differs from what the threads will try to set: 10
    // against 20, true against false.
    map->setMargins({10.0, 10.0, 10.0, 10.0});
    map->setPoiClickable(true);
    auto const poi = labels->addPoi(PoiOptions::create("style", "poi"), MapPoint::create(10.0, 50.0));
    ASSERT_NE(poi, nullptr);
    std::size_t const before = heard();
    fromOtherThreads([&] {
        map->setMargins({20.0, 20.0, 20.0, 20.0});
        map->setPoiClickable(false);
        // Rank and position are not read back below, so the unchanged message count is what shows
        // that these two were refused.
        poi->setRank(7);
        poi->setPosition(MapPoint::create(11.0, 51.0));
        labels->removePoi("poi");
        // Null although the POI is still held: the query was refused. The lookup on the main
        // thread at the end tells this apart from a removal that went through.
        EXPECT_EQ(labels->getPoi("poi"), nullptr);
        EXPECT_TRUE(labels->getAllPois().empty());
    });
    EXPECT_EQ(heard(), before);
    EXPECT_EQ(map->margins(), (platform::EdgeInsets{10.0, 10.0, 10.0, 10.0}));
    EXPECT_TRUE(map->poiClickable());
    EXPECT_EQ(labels->getPoi("poi"), poi) << "a refused remove keeps the POI";
}

}  // namespace
}  // namespace varmo::sdk
