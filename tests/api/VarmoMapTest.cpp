// The map view object over recording bridges: construction, settings,
// camera operations, event dispatch, zones and POI tracking, destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/QMException.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/LodLabelLayer.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/PublicViewFactory.h"
#include "varmo/api/view/TrackingManager.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"
#include "varmo/api/view/ZoneLinkInfo.h"
#include "varmo/api/view/ZoneManager.h"

namespace varmo::sdk {
namespace {

using doubles::MapMessage;
using doubles::RecordingMapEngine;
using Messages = std::vector<MapMessage>;
using Lines = std::vector<std::string>;

// The expected lines below spell this name out, as in "map-3 delegate compass", so changing it
// here means changing those literals as well.
constexpr char kView[] = "map-3";

// Takes the four numbers in the order x, y, width, height and does no checking, so tests can also
// build rectangles that the view is meant to refuse, with a zero or NaN width.
platform::Rect mapRect(double x, double y, double width, double height) {
    return platform::Rect{{x, y}, {width, height}};
}

// Builds an expected message whose third member stays empty. Arguments are compared as text, so a
// flag is written "true" and a scale "0.4", and their order is the order in the recorded call.
MapMessage message(std::string name, std::vector<std::string> args) {
    return MapMessage{std::move(name), std::move(args), {}};
}

// Handler and delegate lines both go through this renderer, so the same point gives the same text
// in both, such as point(127.5,37.5).
std::string text(std::shared_ptr<MapPoint> const& point) {
    return doubles::map_render::render(point);
}

// Gives the dimming screen one triangle, because polygon options count as valid only when an entry
// has at least three points.
std::shared_ptr<PolygonShapeOptions> highlightOptions() {
    auto options = PolygonShapeOptions::create("style", 0);
    options->setPolygons({Polygon::create({{0, 0}, {1, 0}, {0, 1}}, std::nullopt, 0)});
    return options;
}

// Records each delegate call as one line.
class RecordingDelegate : public VarmoMapEventDelegate {
public:
    // A reference to the fixture's list, which the closure handlers write to as well. Sharing one
    // list is what lets a test check the order between a handler and the delegate, not only that
    // both were called.
    Lines& lines;
    explicit RecordingDelegate(Lines& into) : lines(into) {}

    void varmoMapFocusDidChangedWithVarmoMap(std::shared_ptr<VarmoMap> const& map, bool focus) override {
        lines.push_back(name(map) + " delegate focus " + (focus ? "true" : "false"));
    }
    void varmoMapDidResized(std::shared_ptr<VarmoMap> const& map) override {
        lines.push_back(name(map) + " delegate resized");
    }
    void varmoMapMarginDidUpdated(std::shared_ptr<VarmoMap> const& map) override {
        lines.push_back(name(map) + " delegate margins");
    }
    void varmoMapDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& map, platform::Point point) override {
        lines.push_back(name(map) + " delegate tap " + doubles::map_render::render(point));
    }
    void terrainDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& map,
                                      std::shared_ptr<MapPoint> const& position) override {
        lines.push_back(name(map) + " delegate terrain tap " + text(position));
    }
    void terrainDidLongPressedWithVarmoMap(std::shared_ptr<VarmoMap> const& map,
                                           std::shared_ptr<MapPoint> const& position) override {
        lines.push_back(name(map) + " delegate terrain long press " + text(position));
    }
    void poiDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& map, std::string const& layerID,
                                  std::string const& poiID,
                                  std::shared_ptr<MapPoint> const& position) override {
        // The brackets around the POI ID make an empty ID visible: a label called just "api_"
        // gives layer/[].
        lines.push_back(name(map) + " delegate poi " + layerID + "/[" + poiID + "] " + text(position));
    }
    void compassDidTappedWithVarmoMap(std::shared_ptr<VarmoMap> const& map) override {
        lines.push_back(name(map) + " delegate compass");
    }
    void cameraWillMoveWithVarmoMap(std::shared_ptr<VarmoMap> const& map, MoveBy by) override {
        // The reason for the move is written as its number, so a value made from a bare integer,
        // such as MoveBy{-7}, still gives a definite text to compare.
        lines.push_back(name(map) + " delegate will move " + std::to_string(static_cast<std::int64_t>(by)));
    }
    void cameraDidStoppedWithVarmoMap(std::shared_ptr<VarmoMap> const& map, MoveBy by) override {
        lines.push_back(name(map) + " delegate stopped " + std::to_string(static_cast<std::int64_t>(by)));
    }
    void onViewInfoChangedWithVarmoMap(std::shared_ptr<VarmoMap> const& map,
                                       std::string const& viewInfoName) override {
        lines.push_back(name(map) + " delegate view info changed " + viewInfoName);
    }
    void onViewInfoChangeFailureWithVarmoMap(std::shared_ptr<VarmoMap> const& map,
                                             std::string const& viewInfoName) override {
        lines.push_back(name(map) + " delegate view info failed " + viewInfoName);
    }
    void onEnterZoneWithVarmoMap(std::shared_ptr<VarmoMap> const& map, std::string const& zoneType,
                                 std::string const& zoneId, std::string const& zoneDetailId,
                                 std::vector<std::string> const& zoneDetails,
                                 ZoneLinkInfoMap const& zoneLinkInfos) override {
        // Only the number of links is written here. That the link objects themselves arrive
        // unchanged is checked by the test that keeps the event parameters.
        lines.push_back(name(map) + " delegate enter " + zoneType + "/" + zoneId + "/" + zoneDetailId + " " +
                        doubles::map_render::render(zoneDetails) + " links " +
                        std::to_string(zoneLinkInfos.size()));
    }
    void onLeaveZoneWithVarmoMap(std::shared_ptr<VarmoMap> const& map, std::string const& zoneType,
                                 std::string const& zoneId, std::string const& zoneDetailId,
                                 std::vector<std::string> const& zoneDetails) override {
        lines.push_back(name(map) + " delegate leave " + zoneType + "/" + zoneId + "/" + zoneDetailId + " " +
                        doubles::map_render::render(zoneDetails));
    }

private:
    // A null view gives the text "null" instead of a crash, so an event sent without its view
    // shows up as a line that does not match.
    static std::string name(std::shared_ptr<VarmoMap> const& map) { return map ? map->viewName() : "null"; }
};

// A closure-handler target that records what the events carry.
struct HandlerTarget {
    Lines& lines;
    // The constructor is explicit and binds to the caller's list, so that list has to outlive the
    // target. In the fixture it does, because lines is declared before target.
    explicit HandlerTarget(Lines& into) : lines(into) {}
};

class VarmoMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration is a static call, so its effect is not limited to this fixture object. Each
        // test registers its own converter before making its view, and so does not depend on the
        // one a previous test left behind.
        PublicCoordConverter::registerType(converter);
        map = VarmoMap::create(kView, mapRect(0, 0, 320, 240), engine);
        // Making the view reads four levels and requests twelve bridges. Both records are emptied
        // here, so a test sees only what it caused itself. The call to take() returns the messages
        // and leaves the log empty.
        engine->log.take();
        engine->requested.clear();
    }

    // Adds a handler to each of the twelve events, each recording one line.
    void handleEverything() {
        // The target is kept in the fixture because an event skips a handler whose target is gone.
        // With a local variable it would die at the end of this method, and the events would pass
        // without leaving a line.
        target = std::make_shared<HandlerTarget>(lines);
        // The handles are collected so that the destruction test can dispose them after their
        // events have gone away with the view.
        auto const keep = [&](std::shared_ptr<DisposableEventHandler> handle) { handles.push_back(handle); };
        // The handlers do not capture the list; they reach it through the target passed to them.
        // Tap, camera and focus parameters name the view "view", while terrain, POI and zone
        // parameters name it "varmoMap".
        keep(map->addMapTappedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.view->viewName() + " handler tap " + doubles::map_render::render(p.point));
        }));
        keep(map->addTerrainTappedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.varmoMap->viewName() + " handler terrain tap " + text(p.position));
        }));
        keep(map->addTerrainLongPressedEventHandler<HandlerTarget>(
            target, [](HandlerTarget& t, auto const& p) {
                t.lines.push_back(p.varmoMap->viewName() + " handler terrain long press " + text(p.position));
            }));
        keep(map->addPoisTappedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.varmoMap->viewName() + " handler poi " + p.layerID + "/[" + p.poiID + "] " +
                              text(p.position));
        }));
        // Compass, resize and margin events carry nothing besides the view, so the handler
        // receives the view itself and not a parameter object.
        keep(map->addCompassTappedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& m) {
            t.lines.push_back(m->viewName() + " handler compass");
        }));
        keep(map->addCameraWillMovedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.view->viewName() + " handler will move " +
                              std::to_string(static_cast<std::int64_t>(p.by)));
        }));
        keep(map->addCameraStoppedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.view->viewName() + " handler stopped " +
                              std::to_string(static_cast<std::int64_t>(p.by)));
        }));
        keep(map->addFocusChangedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.view->viewName() + " handler focus " + (p.focus ? "true" : "false"));
        }));
        keep(map->addViewResizedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& m) {
            t.lines.push_back(m->viewName() + " handler resized");
        }));
        keep(map->addMarginUpdatedEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& m) {
            t.lines.push_back(m->viewName() + " handler margins");
        }));
        keep(map->addEnterZoneEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.varmoMap->viewName() + " handler enter " + p.zoneType + "/" + p.zoneId + "/" +
                              p.zoneDetailId + " " + doubles::map_render::render(p.zoneDetails) + " links " +
                              std::to_string(p.zoneLinkInfos.size()));
        }));
        keep(map->addLeaveZoneEventHandler<HandlerTarget>(target, [](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.varmoMap->viewName() + " handler leave " + p.zoneType + "/" + p.zoneId + "/" +
                              p.zoneDetailId + " " + doubles::map_render::render(p.zoneDetails));
        }));
    }

    // The fixture has to own the delegate, as the view does not: once this pointer is reset,
    // eventDelegate() answers null.
    void listen() {
        delegate = std::make_shared<RecordingDelegate>(lines);
        map->setEventDelegate(delegate);
    }

    // Members are destroyed in reverse order, so the delegate, the handles and the handler target
    // go before the list they write to. Keep lines above them when adding members.
    std::shared_ptr<doubles::RecordingConverter> converter = std::make_shared<doubles::RecordingConverter>();
    std::shared_ptr<RecordingMapEngine> engine = std::make_shared<RecordingMapEngine>();
    std::shared_ptr<VarmoMap> map;
    Lines lines;
    std::shared_ptr<HandlerTarget> target;
    std::vector<std::shared_ptr<DisposableEventHandler>> handles;
    std::shared_ptr<RecordingDelegate> delegate;
};

// --- Construction -------------------------------------------------------

TEST_F(VarmoMapTest, ConstructionFetchesTheBridgesInOrderAndReadsOnlyTheLevels) {
    // A separate engine is needed because the levels are read during construction: the answers
    // must be set before the view is made, and the fixture's engine has already been used and
    // cleared.
    auto const fresh = std::make_shared<RecordingMapEngine>();
    // Four different numbers, so that a level read from the wrong bridge or stored in the wrong
    // place fails a check below.
    fresh->answers.cameraMinLevel = 3;
    fresh->answers.cameraMaxLevel = 18;
    fresh->answers.viewInfoMinLevel = 2;
    fresh->answers.viewInfoMaxLevel = 20;
    auto const made = PublicViewFactory::createMapviewWithName("other", mapRect(4, 5, 100, 50), fresh);

    // The whole list is compared, so the order counts as well as the names. The dimming screen's
    // bridge comes first and the zone bridge last; a bridge added to the construction has to be
    // added here at its place.
    EXPECT_EQ(fresh->requested, (Lines{"MapDimScreenManagerProtocol", "MapCameraManagerProtocol", "MapMultitouchNavigationManagerProtocol",
                                       "MapGlobalAttributeManagerProtocol", "MapViewInfoManagerProtocol",
                                       "MapSystemLayerManagerProtocol", "MapLabelManagerProtocol",
                                       "MapVectorShapeManagerProtocol",
                                       "MapTrackingManagerProtocol", "MapRouteManagerProtocol",
                                       "MapGuiManagerProtocol", "MapZoneManagerProtocol"}));
    // The camera bridge gives the camera limits, 3 and 18, and the view info bridge gives the
    // map's own levels, 2 and 20. No other setting may be read, which is why the defaults checked
    // below come from the view and not from the engine.
    EXPECT_EQ(fresh->log.messages, (Messages{message("camera.getCameraMinLevel", {"other"}),
                                             message("camera.getCameraMaxLevel", {"other"}),
                                             message("viewInfo.getCameraMinLevel", {"other"}),
                                             message("viewInfo.getMaxLevel", {"other"})}));
    EXPECT_EQ(made->viewName(), "other");
    EXPECT_EQ(made->viewRect(), mapRect(4, 5, 100, 50));
    EXPECT_EQ(made->mapType(), MapType::Map);
    EXPECT_EQ(made->cameraMinLevel(), 3);
    EXPECT_EQ(made->cameraMaxLevel(), 18);
    EXPECT_EQ(made->minLevel(), 2);
    EXPECT_EQ(made->maxLevel(), 20);

    // The defaults, none of them sent.
    EXPECT_EQ(made->poiScale(), PoiScaleType{1});
    EXPECT_TRUE(made->cameraAnimationEnabled());
    EXPECT_TRUE(made->poiClickable());
    EXPECT_FALSE(made->keepLevelOnResize());
    EXPECT_EQ(made->tapInterval(), 450u);
    EXPECT_EQ(made->margins(), platform::EdgeInsets{});
    EXPECT_NE(made->getTrackingManager(), nullptr);
    EXPECT_NE(made->getZoneManager(), nullptr);
    ASSERT_NE(made->getLabelManager(), nullptr);
    // Looking up a layer that was never added answers null. The check after it shows that neither
    // making the manager nor this lookup sent a label message.
    EXPECT_EQ(made->getLabelManager()->getLayer("any"), nullptr);
    EXPECT_TRUE(fresh->labels->messages.empty());
    EXPECT_FALSE(made->getTrackingManager()->isTracking());
    EXPECT_FALSE(made->getTrackingManager()->isTrackingRoll());
    EXPECT_EQ(made->eventDelegate(), nullptr);
    // The dimming screen, made first, points at the view once it is wired.
    ASSERT_NE(made->dimScreen(), nullptr);
    // The dimming screen can name its view but must not own it: the view owns the screen, so an
    // owning pointer back would keep both alive for good.
    EXPECT_EQ(made->dimScreen()->map(), made);
    EXPECT_FALSE(made->dimScreen()->isEnabled());
    EXPECT_TRUE(fresh->dimScreen->messages.empty());
    ASSERT_NE(made->getShapeManager(), nullptr);
    EXPECT_EQ(made->getShapeManager()->getShapeLayer(""), nullptr);
    EXPECT_TRUE(fresh->vectorShapes->messages.empty());
    ASSERT_NE(made->getRouteManager(), nullptr);
    EXPECT_EQ(made->getRouteManager()->getRouteLayer(""), nullptr);
    EXPECT_TRUE(fresh->routes->messages.empty());
}

TEST_F(VarmoMapTest, AnEngineWithoutADimmingBridgeStillMakesTheView) {
    // Both ways the recording engine can withhold a bridge are tried. The conditional picks one of
    // the two string members and the assignment writes into the picked one, which works because
    // both are members of the same type.
    for (bool refused : {false, true}) {
        auto const lacking = std::make_shared<RecordingMapEngine>();
        (refused ? lacking->refused : lacking->missing) = "MapDimScreenManagerProtocol";
        auto const made = VarmoMap::create(kView, mapRect(0, 0, 10, 10), lacking);
        ASSERT_NE(made->dimScreen(), nullptr);
        // The flag is kept by the screen object itself, so it reads back as set although there is
        // no bridge to send it to.
        made->dimScreen()->setEnabled(true);
        EXPECT_TRUE(made->dimScreen()->isEnabled());
        EXPECT_TRUE(lacking->dimScreen->messages.empty());
    }
}

// Eight of the twelve requested bridges are tried, one at a time on a new engine. The names left
// out are those for the dimming screen, vector shapes, routes and the GUI; the test before this
// one shows that a view is made without the first.
TEST_F(VarmoMapTest, ABridgeOfTheWrongKindRefusesConstruction) {
    for (char const* missing :
         {"MapCameraManagerProtocol", "MapMultitouchNavigationManagerProtocol",
          "MapGlobalAttributeManagerProtocol", "MapViewInfoManagerProtocol", "MapSystemLayerManagerProtocol",
          "MapLabelManagerProtocol", "MapTrackingManagerProtocol", "MapZoneManagerProtocol"}) {
        auto const partial = std::make_shared<RecordingMapEngine>();
        partial->missing = missing;
        EXPECT_THROW((void)VarmoMap::create(kView, mapRect(0, 0, 10, 10), partial), QMUnavailableException)
            << missing;
    }
    // A null engine ends in the same exception type, so a host needs one handler for both cases.
    EXPECT_THROW((void)VarmoMap::create(kView, mapRect(0, 0, 10, 10), nullptr), QMUnavailableException);
}

// --- Settings -------------------------------------------------------------

TEST_F(VarmoMapTest, SettingsReachTheirBridgeWithTheViewName) {
    // The whole log is compared for each row, so an extra message fails just as a lost one does.
    // Setting poiClickable to true, its default, must still send a message. A building scale of
    // 1.7 is sent as 1, while 0.4 goes through unchanged.
    struct Case {
        char const* name;
        std::function<void(VarmoMap&)> act;
        Messages sent;
    } const cases[] = {
        {"poiClickable to its current value",
         [](VarmoMap& m) { m.setPoiClickable(true); },
         {message("setLabelLayersClickable", {"true", kView})}},
        {"poiClickable off",
         [](VarmoMap& m) { m.setPoiClickable(false); },
         {message("setLabelLayersClickable", {"false", kView})}},
        {"buildingScale above 1",
         [](VarmoMap& m) { m.setBuildingScale(1.7f); },
         {message("setBuildingScale", {"1", kView})}},
        {"buildingScale below 1",
         [](VarmoMap& m) { m.setBuildingScale(0.4f); },
         {message("setBuildingScale", {"0.4", kView})}},
        {"buildingScale read twice",
         [](VarmoMap& m) {
             (void)m.buildingScale();
             (void)m.buildingScale();
         },
         {message("getBuildingScale", {kView}), message("getBuildingScale", {kView})}},
        {"poiScale",
         [](VarmoMap& m) { m.setPoiScale(PoiScaleType::Scale3x); },
         {message("setLabelScale", {"3", kView})}},
        {"tapInterval",
         [](VarmoMap& m) { m.setTapInterval(300); },
         {message("setTapInterval", {"300", kView})}},
        {"POIs on and off",
         [](VarmoMap& m) {
             // Switching POIs on and off uses two different bridge calls, show and hide, and not
             // one call with a flag.
             m.setPoiEnabled(true);
             m.setPoiEnabled(false);
         },
         {message("showTileLabelLayers", {kView}), message("hideTileLabelLayers", {kView})}},
        {"language", [](VarmoMap& m) { m.setLanguage("ko"); }, {message("setLabelLanguage", {"ko", kView})}},
        {"supported languages",
         [](VarmoMap& m) { (void)m.getSupportedLanguages(); },
         {message("getSupportedLanguages", {kView})}},
        {"changeViewInfo",
         [](VarmoMap& m) { m.changeViewInfo("varmomap", "night"); },
         {message("changeViewInfo", {"varmomap", "night", kView, "false"})}},
        {"overlays",
         [](VarmoMap& m) {
             // Showing and hiding an overlay carry the overlay name before the view name, and the
             // calls go out in the order the host made them.
             m.showOverlay("traffic");
             m.hideOverlay("traffic");
         },
         {message("showOverlay", {"traffic", kView}), message("hideOverlay", {"traffic", kView})}},
        {"enabled, focus and refresh",
         [](VarmoMap& m) {
             // Being enabled is passed to the bridge as visibility, and both enabled and focus are
             // read back from the bridge, which is why the two plain reads leave messages of their
             // own.
             m.setEnabled(false);
             (void)m.isEnabled();
             (void)m.isFocused();
             m.refresh();
         },
         {message("setVisible", {"false", kView}), message("isVisible", {kView}),
          message("isFocused", {kView}), message("forceRefresh", {kView})}},
        {"a resize keeping the level",
         [](VarmoMap& m) {
             // Setting the flag sends nothing by itself; it travels as "true" with the next
             // rectangle. The height of 0.5 is raised to 1, so the bridge receives
             // rect(1,2,200,1).
             m.setKeepLevelOnResize(true);
             m.setViewRect(mapRect(1, 2, 200, 0.5));
         },
         {message("setViewport", {kView, "rect(1,2,200,1)", "true", std::string("view:") + kView})}},
        {"margins and their reset",
         [](VarmoMap& m) {
             // A reset is not a separate bridge call: it sends zero insets through the same one.
             // The message carries the view object as well as its name.
             m.setMargins({1, 2, 3, 4});
             m.resetMargins();
         },
         {message("setVirtualViewport", {"insets(1,2,3,4)", std::string("view:") + kView, kView}),
          message("setVirtualViewport", {"insets(0,0,0,0)", std::string("view:") + kView, kView})}},
        {"reference points",
         [](VarmoMap& m) {
             // Gestures reach the bridge as numbers, here 7 for Zoom and 6 for Rotate. Two
             // different gestures are used so that a fixed number in either call would fail.
             m.lockReferencePoint(GestureType::Zoom);
             m.unlockReferencePoint(GestureType::Rotate);
         },
         {message("enableFixedCenterPoint", {"gesture 7", kView}),
          message("disableFixedCenterPoint", {"gesture 6", kView})}},
        {"back to north",
         [](VarmoMap& m) { m.setBackToNorthDuringAutoElevation(true); },
         {message("enableBackToNorthDuringAutoElevationAnimation", {"true", kView})}},
        {"gestures",
         [](VarmoMap& m) { m.setGestureEnable(GestureType::Pan, false); },
         {message("setGestureEnable", {"false", "gesture 5", kView})}},
    };
    for (auto const& c : cases) {
        // Each row gets a new view, so a setting from one row cannot change the messages of the
        // next. The engine is shared, so the level reads made by the construction are taken out of
        // its log before the row acts.
        auto const fresh = VarmoMap::create(kView, mapRect(0, 0, 320, 240), engine);
        engine->log.take();
        c.act(*fresh);
        EXPECT_EQ(engine->log.take(), c.sent) << c.name;
    }
}

TEST_F(VarmoMapTest, TheViewKeepsWhatTheHostSetAndHandsItselfToTheViewportBridge) {
    map->setMargins({1, 2, 3, 4});
    EXPECT_EQ(map->margins(), (platform::EdgeInsets{1, 2, 3, 4}));
    // The bridge double keeps only a weak pointer to the view. That locking it gives this very
    // view shows that the object was handed over, not just its name.
    EXPECT_EQ(engine->viewInfo->lastView.lock(), map);
    map->resetMargins();
    EXPECT_EQ(map->margins(), platform::EdgeInsets{});
    map->setTapInterval(300);
    EXPECT_EQ(map->tapInterval(), 300u);
    // A negative interval a host computed is refused, named as written.
    auto const logger = std::make_shared<doubles::RecordingLogger>();
    PublicLogger::registerType(logger);
    // The parameter is unsigned, so -300 arrives as 18446744073709551316. The setter must refuse
    // it, keep the 300 set before, and name it as -300 in the warning, which means reading the
    // value as signed for the text.
    map->setTapInterval(static_cast<std::uint64_t>(std::int64_t{-300}));
    EXPECT_EQ(map->tapInterval(), 300u);
    EXPECT_EQ(logger->warnings,
              std::vector<std::string>{"setTapInterval refused: interval -300 (0 to 2147483647 wanted)"});
    map->setPoiScale(PoiScaleType::Scale1_5x);
    EXPECT_EQ(map->poiScale(), PoiScaleType::Scale1_5x);
    map->setPoiClickable(false);
    EXPECT_FALSE(map->poiClickable());
    // The building scale is never kept: reads answer the bridge.
    engine->answers.buildingScale = 0.25f;
    map->setBuildingScale(0.75f);
    EXPECT_EQ(map->buildingScale(), 0.25f);
}

TEST_F(VarmoMapTest, AViewInfoChangeRereadsTheCachedValuesAndTellsOnlyTheDelegate) {
    handleEverything();
    listen();
    // Scale and clickable are first moved away from the values the bridge will answer. Otherwise
    // the reread below could be left out and the checks would still pass.
    map->setPoiScale(PoiScaleType::Scale3x);
    map->setPoiClickable(false);
    engine->log.take();
    // The answers go back to their defaults before the ones this test needs are set, so only the
    // values written below differ from a plain engine.
    engine->answers = {};
    engine->answers.cameraMinLevel = 10;
    engine->answers.cameraMaxLevel = 12;
    engine->answers.viewInfoMinLevel = 9;
    engine->answers.viewInfoMaxLevel = 13;
    // The bridge's 0 has to come out as Scale1_5x. The enumerator's name does not show this
    // number, so the conversion is pinned by the poiScale() check further down.
    engine->answers.labelScale = 0;
    engine->answers.labelLayersClickable = true;
    engine->answers.viewInfoName = "night";

    map->onViewInfoChanged();
    // Seven reads in a fixed order: the name for the delegate, then the two camera limits, the
    // map's two levels, the label scale and the clickable flag. A value cached by the view and
    // tied to the view info has to join this list, or it goes stale after a change.
    EXPECT_EQ(
        engine->log.take(),
        (Messages{message("getViewInfoName", {kView}), message("camera.getCameraMinLevel", {kView}),
                  message("camera.getCameraMaxLevel", {kView}),
                  message("viewInfo.getCameraMinLevel", {kView}), message("viewInfo.getMaxLevel", {kView}),
                  message("getLabelScale", {kView}), message("getLabelLayersClickable", {kView})}));
    EXPECT_EQ(map->cameraMinLevel(), 10);
    EXPECT_EQ(map->cameraMaxLevel(), 12);
    EXPECT_EQ(map->minLevel(), 9);
    EXPECT_EQ(map->maxLevel(), 13);
    EXPECT_EQ(map->poiScale(), PoiScaleType::Scale1_5x);
    EXPECT_TRUE(map->poiClickable());
    // Handlers are attached to twelve events here, yet only the delegate's line appears, so no
    // closure handler hears of a view info change.
    EXPECT_EQ(lines, (Lines{"map-3 delegate view info changed night"}));

    // A failure reads the name only.
    lines.clear();
    // The bridge would now answer 1, so a failure that reread the levels would be seen: the limit
    // has to stay at the 10 read by the last successful change.
    engine->answers.cameraMinLevel = 1;
    map->onViewInfoChangeFailure();
    EXPECT_EQ(engine->log.take(), (Messages{message("getViewInfoName", {kView})}));
    EXPECT_EQ(map->cameraMinLevel(), 10);
    EXPECT_EQ(lines, (Lines{"map-3 delegate view info failed night"}));
}

// --- Camera -----------------------------------------------------------------

TEST_F(VarmoMapTest, TheAnimationSwitchSendsOnlyChanges) {
    // Four calls give two messages. The first sets the default, true, and the third repeats false,
    // so neither reaches the bridge; only the change to false and the change back are sent.
    map->setCameraAnimationEnabled(true);
    map->setCameraAnimationEnabled(false);
    map->setCameraAnimationEnabled(false);
    map->setCameraAnimationEnabled(true);
    EXPECT_EQ(engine->log.take(), (Messages{message("setAnimationEnabled", {"false", kView}),
                                            message("setAnimationEnabled", {"true", kView})}));
    EXPECT_TRUE(map->cameraAnimationEnabled());
}

// The map offers levels 6 to 21; the camera limits start at 8 and 19.
TEST_F(VarmoMapTest, CameraLimitsOutsideTheMapsLevelsAreRefusedWithoutACall) {
    // The bounds are inclusive and the same for both limits: 6 and 21 are accepted, 5 and 22
    // refused. The smallest 64-bit number is included because subtracting from it would overflow,
    // so a range check has to be a plain comparison.
    struct Case {
        bool minimum;
        std::int64_t level;
        bool accepted;
    } const cases[] = {
        {true, 5, false}, {true, 22, false}, {true, 6, true},
        {true, 21, true}, {false, 5, false}, {false, 22, false},
        {false, 6, true}, {false, 21, true}, {true, std::numeric_limits<std::int64_t>::min(), false},
    };
    for (auto const& c : cases) {
        // A new view for each row starts again from the limits 8 and 19, which lets the check
        // below tell a refused level from one accepted by an earlier row.
        auto const fresh = VarmoMap::create(kView, mapRect(0, 0, 320, 240), engine);
        engine->log.take();
        if (c.minimum) {
            fresh->setCameraMinLevel(c.level);
        } else {
            fresh->setCameraMaxLevel(c.level);
        }
        std::string const name = c.minimum ? "setCameraMinLevel" : "setCameraMaxLevel";
        Messages const expected =
            c.accepted ? Messages{message(name, {std::to_string(c.level), kView})} : Messages{};
        EXPECT_EQ(engine->log.take(), expected) << name << " " << c.level;
        std::int64_t const stored = c.minimum ? fresh->cameraMinLevel() : fresh->cameraMaxLevel();
        // A refused level must leave the stored limit untouched as well as send nothing: after
        // setCameraMinLevel(22) the limit is still 8, not clamped to 21.
        EXPECT_EQ(stored, c.accepted ? c.level : (c.minimum ? 8 : 19)) << name << " " << c.level;
    }
    // The two limits are not compared with each other.
    map->setCameraMinLevel(21);
    // After these two calls the lowest camera level, 21, lies above the highest, 6. Code that
    // reads both limits therefore cannot count on their order.
    map->setCameraMaxLevel(6);
    EXPECT_EQ(map->cameraMinLevel(), 21);
    EXPECT_EQ(map->cameraMaxLevel(), 6);
}

TEST_F(VarmoMapTest, CompletionsRunInQueueOrderOnTheReports) {
    auto const update =
        CameraUpdate::makeWithArea(AreaRect::create(MapPoint::create(1, 2), MapPoint::create(3, 4)), 15);
    Lines done;
    // Without a completion nothing is queued and the flag is false.
    map->moveCamera(update);
    // Making the move does not run the completion; it only queues it and sends "true" as the last
    // argument. The move before it had no completion and sent "false".
    map->animateCamera(update, {true, false, 300}, [&] { done.push_back("A"); });
    map->moveCamera(update, [&] {
        done.push_back("B");
        // A completion that moves the camera queues behind the rest.
        map->moveCamera(update, [&] { done.push_back("D"); });
    });
    map->animateCamera(update, {}, [&] { done.push_back("C"); });
    // The log is taken before any report arrives, so the move made from inside completion B is not
    // in it yet.
    EXPECT_EQ(engine->log.take(),
              (Messages{message("moveCameraWithCameraUpdate", {"update/2", kView, "false"}),
                        message("animateCameraWithCameraUpdate",
                                {"update/2", "options(true,false,300)", kView, "true"}),
                        message("moveCameraWithCameraUpdate", {"update/2", kView, "true"}),
                        message("animateCameraWithCameraUpdate",
                                {"update/2", "options(false,false,0)", kView, "true"})}));
    EXPECT_TRUE(done.empty());

    // Reports are matched by order only, whatever their finished flag.
    map->onCameraCallback(false);
    EXPECT_EQ(done, (Lines{"A"}));
    // The first report ran A, so this one runs B, which queues D behind the waiting C. The next
    // report then runs C and the last one D. The entry for B must be out of the queue before it is
    // called, as the call itself adds to the queue.
    map->onCameraCallback(true);
    map->onCameraCallback(true);
    map->onCameraCallback(false);
    EXPECT_EQ(done, (Lines{"A", "B", "C", "D"}));

    // A report that finds the queue empty is ignored; the view stays usable.
    map->onCameraCallback(true);
    // The report that found nothing must not be remembered: E waits for the next report and runs
    // once, so the early report neither runs it at once nor uses it up.
    map->moveCamera(update, [&] { done.push_back("E"); });
    map->onCameraCallback(true);
    EXPECT_EQ(done, (Lines{"A", "B", "C", "D", "E"}));
}

TEST_F(VarmoMapTest, ClearedByItsControllerTheViewCallsNoQueuedCompletion) {
    auto const update = CameraUpdate::makeWithTarget(MapPoint::create(1, 2), 15, map);
    Lines done;
    map->moveCamera(update, [&] { done.push_back("before"); });
    map->animateCamera(update, {}, [&] { done.push_back("before too"); });
    // Clearing drops both queued completions without calling them. The view object itself stays
    // usable, because the host may still hold it.
    map->clear();
    // The moves posted before the removal may still report their ends.
    map->onCameraCallback(true);
    map->onCameraCallback(true);
    EXPECT_TRUE(done.empty());
    // A held view still matches later reports to later completions.
    map->moveCamera(update, [&] { done.push_back("after"); });
    // The two late reports came while the queue was empty and were ignored, so this third report
    // is the one that meets the new completion.
    map->onCameraCallback(true);
    EXPECT_EQ(done, (Lines{"after"}));
}

TEST_F(VarmoMapTest, ResettingTheOrientationQueuesItsCompletionBeforeMakingTheUpdate) {
    Lines done;
    // A report that arrives while the update is being made already finds
    // the completion.
    engine->camera->whileReadingTarget = [&] { map->onCameraCallback(true); };
    // The hook fires when the bridge is asked for the camera target, which happens before the
    // animation is sent. If the completion were queued only after the update was made, that report
    // would find an empty queue and the completion would still be waiting here.
    map->resetCameraOrientation({false, true, 0}, [&] { done.push_back("reset"); });
    EXPECT_EQ(done, (Lines{"reset"}));
    auto const sent = engine->log.take();
    // The size must be asserted before indexing: with fewer messages the next lines would read
    // past the end of the vector.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], message("getTargetPoint", {kView}));
    // An orientation update about the current target, rotation and tilt 0.
    EXPECT_EQ(sent[1],
              message("animateCameraWithCameraUpdate", {"update/1", "options(false,true,0)", kView, "true"}));
    auto const update = engine->camera->lastUpdate;
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->cameraPosition()->rotation(), 0.0);
    EXPECT_EQ(update->cameraPosition()->tilt(), 0.0);

    // The hook is removed first, or the second reset would raise another report while reading the
    // target. Without a completion the last argument must be "false".
    engine->camera->whileReadingTarget = nullptr;
    map->resetCameraOrientation({});
    EXPECT_EQ(engine->log.take().back(), message("animateCameraWithCameraUpdate",
                                                 {"update/1", "options(false,false,0)", kView, "false"}));
}

TEST_F(VarmoMapTest, ScreenPointsInsideTheViewAreAskedAndOthersAnswerAPointWithoutCoordinate) {
    // The expected message also tells whether the point is asked at all: an empty list stands for
    // a point the view answers itself. In a 320 by 240 view the corners (0,240) and (320,240) are
    // asked, while (320,120) and (160,240), on the edges between corners, are not. Negative, NaN
    // and infinite coordinates are refused. A frame at (40,30) changes nothing, as points count
    // from the view's own corner.
    struct Case {
        platform::Rect frame;
        platform::Point point;
        Messages sent;
    } const cases[] = {
        {mapRect(0, 0, 320, 240), {0, 0}, {message("getMapPoint", {kView, "(0,0)"})}},
        {mapRect(0, 0, 320, 240), {320, 240}, {message("getMapPoint", {kView, "(320,240)"})}},
        {mapRect(0, 0, 320, 240), {0, 240}, {message("getMapPoint", {kView, "(0,240)"})}},
        // A point keeps its fraction.
        {mapRect(0, 0, 320, 240), {319.9, 239.9}, {message("getMapPoint", {kView, "(319.9,239.9)"})}},
        {mapRect(0, 0, 320, 240), {10.7, 3.2}, {message("getMapPoint", {kView, "(10.7,3.2)"})}},
        {mapRect(0, 0, 320, 240), {320, 120}, {}},
        {mapRect(0, 0, 320, 240), {160, 240}, {}},
        {mapRect(0, 0, 320, 240), {-1, 0}, {}},
        {mapRect(0, 0, 320, 240), {-0.5, 0}, {}},
        {mapRect(0, 0, 320, 240), {std::nan(""), 0}, {}},
        {mapRect(0, 0, 320, 240), {std::numeric_limits<double>::infinity(), 0}, {}},
        // The point sent is the point in the view, not in the container.
        {mapRect(40, 30, 320, 240), {10.7, 3.2}, {message("getMapPoint", {kView, "(10.7,3.2)"})}},
        {mapRect(40, 30, 320, 240), {320, 240}, {message("getMapPoint", {kView, "(320,240)"})}},
    };
    for (auto const& c : cases) {
        auto const fresh = VarmoMap::create(kView, c.frame, engine);
        engine->log.take();
        auto const point = fresh->getPosition(c.point);
        auto const label = doubles::map_render::render(c.point);
        EXPECT_EQ(engine->log.take(), c.sent) << label;
        // The caller gets a point object even when nothing was asked, so it has to check
        // hasWgsCoord() and not for null.
        ASSERT_NE(point, nullptr) << label;
        EXPECT_EQ(point->hasWgsCoord(), !c.sent.empty()) << label;
        if (point->hasWgsCoord()) {
            EXPECT_EQ(point->wgsCoord().longitude, 127.5);
            EXPECT_EQ(point->wgsCoord().latitude, 37.25);
        }
    }
}

// A viewport set on its own is the view's rectangle from then on: points
// in it are asked, points only in the old one are not; a refused viewport
// leaves the rectangle as it was.
TEST_F(VarmoMapTest, ScreenPointsAreCheckedAgainstTheViewportSetLast) {
    // The field kept is the rectangle expected after the call. It equals the viewport when that is
    // accepted and the old 320 by 240 one when the width is 0 or NaN.
    struct Case {
        char const* name;
        platform::Rect viewport;
        platform::Rect kept;
        platform::Point point;
        bool asked;
    } const cases[] = {
        {"larger", mapRect(0, 0, 640, 480), mapRect(0, 0, 640, 480), {500, 400}, true},
        {"smaller", mapRect(10, 20, 100, 50), mapRect(10, 20, 100, 50), {200, 100}, false},
        {"smaller, inside", mapRect(10, 20, 100, 50), mapRect(10, 20, 100, 50), {99, 49}, true},
        {"refused", mapRect(0, 0, 0, 480), mapRect(0, 0, 320, 240), {300, 200}, true},
        {"refused, outside the old", mapRect(0, 0, std::nan(""), 480), mapRect(0, 0, 320, 240), {400, 200}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const fresh = VarmoMap::create(kView, mapRect(0, 0, 320, 240), engine);
        // The new rectangle replaces the old one for later checks. With 640 by 480 the point
        // (500,400) is asked although it lies outside the first frame; with 100 by 50 the point
        // (200,100) no longer is. The origin (10,20) does not shift the test, so (99,49) is
        // inside.
        fresh->setViewport(c.viewport);
        EXPECT_EQ(fresh->viewRect(), c.kept);
        engine->log.take();
        auto const point = fresh->getPosition(c.point);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->hasWgsCoord(), c.asked);
        EXPECT_EQ(engine->log.take().size(), c.asked ? 1u : 0u);
    }
}

TEST_F(VarmoMapTest, CanShowAsksTheBridgeOnlyForTwoPointsOrMore) {
    // The bridge is set to answer false, so the true results for no point and for one point can
    // only come from the view itself.
    engine->answers.canShowArea = false;
    EXPECT_TRUE(map->canShow({}, 12, 0.5, 0.25f));
    EXPECT_TRUE(map->canShow({MapPoint::create(127, 37)}, 12, 0.5, 0.25f));
    EXPECT_TRUE(engine->log.take().empty());

    std::vector<std::shared_ptr<MapPoint>> const two{MapPoint::create(127, 37), MapPoint::create(128, 38)};
    EXPECT_FALSE(map->canShow(two, 12, 0.5, 0.25f));
    // With a rectangle given, that one is sent; without one the view's own, rect(0,0,320,240),
    // takes its place. The other arguments are the same in both calls.
    EXPECT_FALSE(map->canShow(two, 12, 0.5, 0.25f, mapRect(5, 6, 70, 80)));
    EXPECT_EQ(engine->log.take(),
              (Messages{message("canShowArea", {"area", "rect(0,0,320,240)", "12", "0.5", "0.25", kView}),
                        message("canShowArea", {"area", "rect(5,6,70,80)", "12", "0.5", "0.25", kView})}));
}

TEST_F(VarmoMapTest, CameraGettersAskTheBridgeAtEveryRead) {
    engine->answers.zoomLevel = 14;
    // The camera height is the third component of the position the bridge answers, so 3500 comes
    // back and the first two values are dropped.
    engine->answers.cameraPosition = {1, 2, 3500};
    engine->answers.rotation = 0.75;
    engine->answers.tilt = 0.5;
    engine->answers.heightAtLevel = 812.5;
    EXPECT_EQ(map->zoomLevel(), 14);
    EXPECT_EQ(map->cameraHeight(), 3500.0);
    EXPECT_EQ(map->rotationAngle(), 0.75);
    EXPECT_EQ(map->tiltAngle(), 0.5);
    EXPECT_EQ(map->heightAtLevel(12), 812.5);
    // The level is read a second time to show that it is not cached: the log below must hold two
    // getZoomLevelofMapView messages for two reads.
    EXPECT_EQ(map->zoomLevel(), 14);
    EXPECT_EQ(engine->log.take(),
              (Messages{message("getZoomLevelofMapView", {kView}), message("getCameraPosition", {kView}),
                        message("getRotationAngle", {kView}), message("getTiltAngle", {kView}),
                        message("getHeightAtLevel", {"12", "true", kView}),
                        message("getZoomLevelofMapView", {kView})}));
}

// --- Event dispatch ---------------------------------------------------------

TEST_F(VarmoMapTest, ClicksByTypeRaiseTheirEventThenTellTheDelegate) {
    auto const at = MapPoint::create(127.5, 37.5);
    // The click type is a number: 0 is a tap, 1 a double tap, 2 a long press, and others are
    // ignored. A view reacts to 0 only, terrain treats 1 like 0 and has its own event for 2, and a
    // label reacts to 0 and 1. The expected lines put the handler before the delegate, which is
    // the order of dispatch.
    struct Case {
        char const* name;
        std::function<void(VarmoMap&)> act;
        Lines heard;
    } const cases[] = {
        {"view tap",
         [](VarmoMap& m) {
             m.onViewClicked(0, {10, 20});
         },
         {"map-3 handler tap (10,20)", "map-3 delegate tap (10,20)"}},
        {"view double tap",
         [](VarmoMap& m) {
             m.onViewClicked(1, {10, 20});
         },
         {}},
        {"view long press",
         [](VarmoMap& m) {
             m.onViewClicked(2, {10, 20});
         },
         {}},
        {"view other",
         [](VarmoMap& m) {
             m.onViewClicked(3, {10, 20});
         },
         {}},
        {"terrain tap",
         [&](VarmoMap& m) { m.onTerrainClicked(0, at); },
         {"map-3 handler terrain tap point(127.5,37.5)", "map-3 delegate terrain tap point(127.5,37.5)"}},
        {"terrain double tap",
         [&](VarmoMap& m) { m.onTerrainClicked(1, at); },
         {"map-3 handler terrain tap point(127.5,37.5)", "map-3 delegate terrain tap point(127.5,37.5)"}},
        {"terrain long press",
         [&](VarmoMap& m) { m.onTerrainClicked(2, at); },
         {"map-3 handler terrain long press point(127.5,37.5)",
          "map-3 delegate terrain long press point(127.5,37.5)"}},
        {"terrain other", [&](VarmoMap& m) { m.onTerrainClicked(3, at); }, {}},
        {"terrain negative", [&](VarmoMap& m) { m.onTerrainClicked(-1, at); }, {}},
        {"label tap",
         [&](VarmoMap& m) { m.onLabelItem("api_x", "layer", 0, at); },
         {"map-3 handler poi layer/[x] point(127.5,37.5)", "map-3 delegate poi layer/[x] point(127.5,37.5)"}},
        {"label double tap",
         [&](VarmoMap& m) { m.onLabelItem("api_x", "layer", 1, at); },
         {"map-3 handler poi layer/[x] point(127.5,37.5)", "map-3 delegate poi layer/[x] point(127.5,37.5)"}},
        {"prefix elsewhere",
         [&](VarmoMap& m) { m.onLabelItem("xapi_", "layer", 0, at); },
         {"map-3 handler poi layer/[xapi_] point(127.5,37.5)",
          "map-3 delegate poi layer/[xapi_] point(127.5,37.5)"}},
        {"prefix alone",
         [&](VarmoMap& m) { m.onLabelItem("api_", "layer", 0, at); },
         {"map-3 handler poi layer/[] point(127.5,37.5)", "map-3 delegate poi layer/[] point(127.5,37.5)"}},
        {"prefix once only",
         [&](VarmoMap& m) { m.onLabelItem("api_api_x", "api_layer", 0, at); },
         {"map-3 handler poi api_layer/[api_x] point(127.5,37.5)",
          "map-3 delegate poi api_layer/[api_x] point(127.5,37.5)"}},
        {"label long press", [&](VarmoMap& m) { m.onLabelItem("api_x", "layer", 2, at); }, {}},
        {"label other", [&](VarmoMap& m) { m.onLabelItem("api_x", "layer", 3, at); }, {}},
        {"compass",
         [](VarmoMap& m) { m.onGuiClicked("system_compass", std::nullopt); },
         {"map-3 handler compass", "map-3 delegate compass"}},
        {"another GUI", [](VarmoMap& m) { m.onGuiClicked("system_compass_x", std::string("c")); }, {}},
        {"move start",
         [](VarmoMap& m) { m.onMoveStarted(MoveBy{3}); },
         {"map-3 handler will move 3", "map-3 delegate will move 3"}},
        {"move end",
         [](VarmoMap& m) { m.onMoveEnded(MoveBy{-7}); },
         {"map-3 handler stopped -7", "map-3 delegate stopped -7"}},
        {"focus",
         [&](VarmoMap& m) { m.onFocusChanged(true, at); },
         {"map-3 handler focus true", "map-3 delegate focus true"}},
        {"resize",
         [](VarmoMap& m) { m.resizeCallback(); },
         {"map-3 handler resized", "map-3 delegate resized"}},
        {"margins",
         [](VarmoMap& m) { m.onMarginUpdated(); },
         {"map-3 handler margins", "map-3 delegate margins"}},
        {"zone leave",
         [](VarmoMap& m) {
             // The first argument shows up in none of the expected lines; the type, the zone ID,
             // the detail ID and the details are what an event passes on.
             m.onZoneRemoved("ignored", "district", "z1", "d1", {"a", "b"});
         },
         {"map-3 handler leave district/z1/d1 [a,b]", "map-3 delegate leave district/z1/d1 [a,b]"}},
    };
    // Handlers and delegate are attached once for the whole table, to the same view, so the list
    // is cleared before each row and must hold that row's lines alone.
    handleEverything();
    listen();
    for (auto const& c : cases) {
        lines.clear();
        c.act(*map);
        EXPECT_EQ(lines, c.heard) << c.name;
    }
    // Passing on an event is a local matter: none of the rows may send a message to the engine's
    // log.
    EXPECT_TRUE(engine->log.messages.empty());
}

TEST_F(VarmoMapTest, EventsCarryThisViewAndTheVerySameObjects) {
    auto const at = MapPoint::create(1, 2);
    auto const link = ZoneLinkInfo::create("z2", "d2");
    ZoneLinkInfoMap const links{{"next", {link}}};
    std::vector<ZoneEnterEventParam> entered;
    std::vector<TerrainInteractionEventParam> tapped;
    // A handler needs some target to be tied to, and any shared object will do. This int is never
    // read; it only has to live as long as the handlers are wanted, while the closures write to
    // the test's own lists.
    auto const holder = std::make_shared<int>(0);
    auto const enterHandle = map->addEnterZoneEventHandler<int>(
        holder, [&](int&, ZoneEnterEventParam const& p) { entered.push_back(p); });
    auto const tapHandle = map->addTerrainTappedEventHandler<int>(
        holder, [&](int&, TerrainInteractionEventParam const& p) { tapped.push_back(p); });
    listen();

    map->onZoneCreated("ignored", "district", "z1", "d1", {"a"}, links);
    map->onTerrainClicked(0, at);
    // The parameters were copied out of the handler, so the size is asserted before the first copy
    // is read.
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].varmoMap, map);
    EXPECT_EQ(entered[0].zoneType, "district");
    EXPECT_EQ(entered[0].zoneDetails, (std::vector<std::string>{"a"}));
    ASSERT_EQ(entered[0].zoneLinkInfos.at("next").size(), 1u);
    // This compares pointers, so it proves that the link object made above arrives itself and not
    // an equal copy.
    EXPECT_EQ(entered[0].zoneLinkInfos.at("next")[0], link);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0].varmoMap, map);
    EXPECT_EQ(tapped[0].position, at);
    EXPECT_EQ(lines, (Lines{"map-3 delegate enter district/z1/d1 [a] links 1",
                            "map-3 delegate terrain tap point(1,2)"}));

    // A disposed handler is not called again.
    enterHandle->dispose();
    // The event is raised again without details or links; the count stays at 1 because the
    // disposed handler is out, while the terrain handler beside it was not touched.
    map->onZoneCreated("ignored", "district", "z1", "d1", {}, {});
    EXPECT_EQ(entered.size(), 1u);
}

// A member function of the target serves as a handler too; a target that
// is gone is skipped.
struct MapResizeCounter {
    int resizes = 0;
    // The parameter type must match what the resize event passes, the view itself, for the member
    // function to be accepted as a handler.
    void onResized(std::shared_ptr<VarmoMap> const&) { ++resizes; }
};

TEST_F(VarmoMapTest, MemberFunctionHandlersRunOnTheirTargetWhileItLives) {
    auto counter = std::make_shared<MapResizeCounter>();
    auto const handle = map->addViewResizedEventHandler(counter, &MapResizeCounter::onResized);
    map->resizeCallback();
    // A resize can be reported through either of two methods, and both must raise the same event,
    // which gives a count of 2.
    map->onViewResized();
    EXPECT_EQ(counter->resizes, 2);
    std::weak_ptr<MapResizeCounter> const gone = counter;
    // This drops the only owner. The event must have kept a weak pointer: the next resize finds no
    // target and skips the handler, and the expired pointer shows that the event did not prolong
    // the target's life.
    counter.reset();
    map->resizeCallback();
    EXPECT_TRUE(gone.expired());
}

TEST_F(VarmoMapTest, ADelegateThatImplementsNothingOrIsGoneIsSkipped) {
    // The base class can be created as it is and its methods do nothing, so a host overrides only
    // what it needs. The calls below pass as long as none of them fails on such a delegate.
    auto const plain = std::make_shared<VarmoMapEventDelegate>();
    map->setEventDelegate(plain);
    EXPECT_EQ(map->eventDelegate(), plain);
    auto const at = MapPoint::create(1, 2);
    map->onViewClicked(0, {1, 1});
    map->onTerrainClicked(2, at);
    map->onLabelItem("x", "l", 0, at);
    map->onGuiClicked("system_compass", std::nullopt);
    map->onMoveStarted(MoveBy{1});
    map->onMoveEnded(MoveBy{1});
    map->onFocusChanged(false, at);
    map->onZoneCreated("", "t", "z", "d", {}, {});
    map->onZoneRemoved("", "t", "z", "d", {});
    map->resizeCallback();
    map->onMarginUpdated();
    map->onViewInfoChanged();
    map->onViewInfoChangeFailure();

    listen();
    // The fixture held the only owning pointer, so the delegate dies here without having been
    // unset. The view must notice that on the next event and not call into the freed object.
    delegate.reset();
    EXPECT_EQ(map->eventDelegate(), nullptr);
    map->onViewClicked(0, {1, 1});
    EXPECT_TRUE(lines.empty());
}

// --- Zones and tracking ---------------------------------------------------------

TEST_F(VarmoMapTest, ZoneCheckScalesAreHeldToATenthUpToOne) {
    double const nan = std::nan("");
    double const inf = std::numeric_limits<double>::infinity();
    // Each component is held to the range 0.1 to 1 on its own: (0.05, 2.0) becomes (0.1,1) and
    // (-3.0, 0.0999) becomes (0.1,0.1). Infinities go to the nearer end. NaN compares false with
    // both bounds, so it needs a definite outcome, which is 1. The level is not limited at all: -4
    // and 2 to the power of 40 pass unchanged.
    struct Case {
        Vector2 scale;
        std::int64_t level;
        std::string sent;
    } const cases[] = {
        {{0.05, 2.0}, 12, "(0.1,1)"},
        {{0.5, 0.5}, 12, "(0.5,0.5)"},
        {{0.1, 1.0}, 0, "(0.1,1)"},
        {{-3.0, 0.0999}, -4, "(0.1,0.1)"},
        {{inf, -inf}, std::int64_t{1} << 40, "(1,0.1)"},
        {{nan, 0.75}, 7, "(1,0.75)"},
    };
    auto const zones = map->getZoneManager();
    for (auto const& c : cases) {
        // The method takes the level before the scale, while the recorded message lists the scale
        // before the level. Keep the two orders apart when adding an argument.
        zones->setZoneCheckRectScale("district", c.level, c.scale);
        EXPECT_EQ(engine->log.take(),
                  (Messages{message("setZone", {"district", c.sent, std::to_string(c.level), kView})}))
            << c.sent;
    }
    // Showing a detail names the zone and the detail, but hiding needs the zone type only.
    zones->showZoneDetail("district", "z1", "d1");
    zones->hideZoneDetail("district");
    EXPECT_EQ(engine->log.take(), (Messages{message("showDetailZone", {"district", "z1", "d1", kView}),
                                            message("hideDetailZone", {"district", kView})}));
}

TEST_F(VarmoMapTest, OnlyOnePoiIsTrackedUntilTrackingStops) {
    auto const tracking = map->getTrackingManager();
    // The POIs are created directly, without a layer in the label manager, as tracking needs only
    // their two IDs. They are created with the layer ID first, whereas the tracking message puts
    // the POI ID first.
    auto const first = Poi::create("layer-1", "poi-1", true, map);
    auto const second = Poi::create("layer-2", "poi-2", true, map);

    tracking->stopTracking();
    EXPECT_TRUE(engine->log.take().empty()) << "nothing to stop";
    // A null POI is ignored: nothing is sent and tracking stays off.
    tracking->startTrackingPoi(nullptr);
    EXPECT_FALSE(tracking->isTracking());

    tracking->startTrackingPoi(first);
    EXPECT_TRUE(tracking->isTracking());
    // A start while another POI is tracked is dropped, neither switching over nor waiting its
    // turn. To follow the second POI the host has to stop first, as the next lines do.
    tracking->startTrackingPoi(second);
    tracking->stopTracking();
    EXPECT_FALSE(tracking->isTracking());
    tracking->startTrackingPoi(second);
    // Five calls on the manager since the log was last emptied leave three messages: the null
    // start and the start during tracking left none.
    EXPECT_EQ(engine->log.take(), (Messages{message("startTrackingPoi", {"poi-1", "layer-1", kView}),
                                            message("stopTracking", {kView}),
                                            message("startTrackingPoi", {"poi-2", "layer-2", kView})}));

    // The roll flag is sent at every set, tracking or not.
    tracking->setTrackingRoll(false);
    tracking->setTrackingRoll(true);
    tracking->setTrackingRoll(true);
    EXPECT_TRUE(tracking->isTrackingRoll());
    EXPECT_EQ(engine->log.take(), (Messages{message("setTrackingRoll", {"false", kView}),
                                            message("setTrackingRoll", {"true", kView}),
                                            message("setTrackingRoll", {"true", kView})}));
}

TEST_F(VarmoMapTest, ABridgeThatThrowsLeavesTrackingOffButTheRollFlagSet) {
    auto const tracking = map->getTrackingManager();
    // The bridge is made to throw on the next call only, so the flag has to be raised again before
    // the second half.
    engine->tracking->throwNext = true;
    EXPECT_THROW(tracking->startTrackingPoi(Poi::create("layer", "poi", true, map)), QMInitializeException);
    // The state may change only after the bridge accepted the start. If it were set before the
    // call, a failed start would block later ones, since a start during tracking is ignored.
    EXPECT_FALSE(tracking->isTracking());
    engine->tracking->throwNext = true;
    EXPECT_THROW(tracking->setTrackingRoll(true), QMInitializeException);
    // Here the order is the other way round: the roll flag is stored before the bridge is called,
    // so it keeps the wanted value even when the call throws.
    EXPECT_TRUE(tracking->isTrackingRoll());
}

// These values need neither a view nor an engine, so the test stands outside the fixture. Both IDs
// can be given at creation or set later, and read as empty strings until then.
TEST(ZoneLinkInfoTest, APlainOneHoldsTwoEmptyIds) {
    auto const plain = ZoneLinkInfo::create();
    EXPECT_EQ(plain->zoneId(), "");
    EXPECT_EQ(plain->detailId(), "");
    plain->setZoneId("z");
    plain->setDetailId("d");
    EXPECT_EQ(plain->zoneId(), "z");
    EXPECT_EQ(plain->detailId(), "d");
    auto const given = ZoneLinkInfo::create("z2", "d2");
    EXPECT_EQ(given->zoneId(), "z2");
    EXPECT_EQ(given->detailId(), "d2");
}

// --- Destruction --------------------------------------------------------------

TEST_F(VarmoMapTest, ADroppedViewReleasesEverythingWithoutACallAndItsManagersFallSilent) {
    handleEverything();
    listen();
    // The queued completion captures the fixture and would add a line if it ran, so the empty list
    // checked after the drop also proves that it was not called.
    map->moveCamera(
        CameraUpdate::makeWithArea(AreaRect::create(MapPoint::create(1, 2), MapPoint::create(3, 4)), 9),
        [&] { lines.push_back("completion"); });
    // The managers are held here on purpose, so that they outlive the view. The second half of the
    // test calls them in that state.
    auto const tracking = map->getTrackingManager();
    auto const zones = map->getZoneManager();
    auto const labels = map->getLabelManager();
    auto const layer = labels->addLabelLayer(
        LabelLayerOptions::create("roads", CompetitionType::All, CompetitionUnit::IconAndText, OrderingType::Rank, 0));
    auto const poi = layer->addPoi(PoiOptions::create("style"), MapPoint::create(1, 2));
    auto const animator = labels->addPoiAnimator("drop", DropAnimationEffect::create(10));
    auto const dim = map->dimScreen();
    // Only a weak pointer is kept, so the dimming screen remains the owner of the shape and the
    // check below can tell whether disposing the screen freed it.
    std::weak_ptr<Shape> const highlight = dim->addHighlightPolygonShape(highlightOptions());
    auto const shapes = map->getShapeManager();
    auto const shapeLayer = shapes->addShapeLayer("roads", 0, ShapeLayerPassType::Vector);
    auto const routes = map->getRouteManager();
    auto const routeLayer = routes->addRouteLayer("trip", 0);
    // The lambda is called at once so that the options can be filled before they are passed. The
    // single segment has two points, enough to form a line.
    auto const route = routeLayer->addRoute([] {
        auto options = RouteOptions::create("style", 0);
        options->setSegments({RouteSegment::create({MapPoint::create(1, 2), MapPoint::create(3, 4)}, 0)});
        return options;
    }());
    std::weak_ptr<VarmoMap> const weak = map;
    // The calls above left messages of their own. These records are emptied before the view goes,
    // so the checks after it cover the destruction as well as the later calls.
    engine->log.take();
    engine->labels->messages.clear();
    engine->dimScreen->messages.clear();

    // The fixture's pointer is the only owner of the view. The handlers, the delegate, the queued
    // completion and the managers held above must all refer to it weakly or not at all, or the
    // next check fails.
    map.reset();
    EXPECT_TRUE(weak.expired()) << "nothing the view holds keeps it alive";
    EXPECT_TRUE(lines.empty()) << "no handler, delegate call or completion on the way out";
    EXPECT_TRUE(engine->log.messages.empty());
    // The label manager was disposed: its tables and the layer's are empty.
    EXPECT_EQ(labels->getLayer("roads"), nullptr);
    EXPECT_EQ(labels->getPoiAnimator("drop"), nullptr);
    EXPECT_TRUE(layer->getAllPois().empty());
    // A disposed label manager and its layer take these calls without a message and without an
    // error. Starting the animator must not even set its flag, so isStart() still answers false.
    labels->addPoiStyle(PoiStyle::create("style", {}));
    labels->clearAllLabelLayers();
    layer->setZOrder(4);
    animator->start();
    EXPECT_FALSE(animator->isStart());
    EXPECT_TRUE(engine->labels->messages.empty());
    // So was the dimming screen: its shapes are freed, its view and bridge
    // forgotten.
    EXPECT_TRUE(highlight.expired());
    // The screen forgets its view, so a caller that still holds the screen gets null here and not
    // a pointer to a destroyed view.
    EXPECT_EQ(dim->map(), nullptr);
    dim->setEnabled(true);
    // Adding a shape to the disposed screen still answers an object, so a host that uses the
    // result does not meet a null; only the message is left out.
    EXPECT_NE(dim->addHighlightPolygonShape(highlightOptions()), nullptr);
    EXPECT_TRUE(engine->dimScreen->messages.empty());
    // And the shape manager: its layers are detached and its tables empty.
    EXPECT_EQ(shapes->getShapeLayer("roads"), nullptr);
    EXPECT_EQ(shapeLayer->map(), nullptr);
    // This record is emptied only now, after the view has gone, so the check below covers the
    // later addShapeLayer() call and makes no statement about messages during the release.
    engine->vectorShapes->messages.clear();
    shapes->addShapeLayer("later", 0, ShapeLayerPassType::Vector);
    EXPECT_TRUE(engine->vectorShapes->messages.empty());
    // And the route manager: its layers are detached and emptied, and the
    // routes find their view gone.
    EXPECT_EQ(routes->getRouteLayer("trip"), nullptr);
    EXPECT_EQ(routeLayer->map(), nullptr);
    EXPECT_TRUE(routeLayer->getAllRoutes().empty());
    // As with the shapes, the record is emptied after the release, and what follows looks only at
    // the later calls.
    engine->routes->messages.clear();
    routes->addRouteLayer("later", 0);
    route->show();
    // The route object lives on, but showing it has no effect without a view, and the flag stays
    // false instead of claiming a state that the engine does not have.
    EXPECT_FALSE(route->isShow());
    EXPECT_TRUE(engine->routes->messages.empty());
    // The handles find their event gone.
    for (auto const& handle : handles) {
        // The events were destroyed together with the view, so a handle must check that its event
        // still exists before trying to remove itself.
        handle->dispose();
    }

    // The POI itself is still valid, held by this test, so the start is dropped because the view
    // is gone and not because of its argument.
    tracking->startTrackingPoi(poi);
    EXPECT_FALSE(tracking->isTracking());
    tracking->setTrackingRoll(true);
    // The roll flag is plain state of the manager and is kept even now, while tracking, which
    // needs the engine, stays off.
    EXPECT_TRUE(tracking->isTrackingRoll());
    tracking->stopTracking();
    zones->setZoneCheckRectScale("district", 3, {0.5, 0.5});
    zones->showZoneDetail("district", "z", "d");
    zones->hideZoneDetail("district");
    EXPECT_TRUE(engine->log.messages.empty());
}

// --- Labels ---------------------------------------------------------------

TEST_F(VarmoMapTest, APoiTapReachesTheMapThenThePoiThenTheDelegate) {
    handleEverything();
    listen();
    auto const labels = map->getLabelManager();
    auto const roads = labels->addLabelLayer(
        LabelLayerOptions::create("roads", CompetitionType::All, CompetitionUnit::IconAndText, OrderingType::Rank, 0));
    auto const lod = labels->addLodLabelLayer(LodLabelLayerOptions::create(
        "lod", CompetitionType::All, CompetitionUnit::IconAndText, OrderingType::Rank, 0, 10));
    auto const poi = roads->addPoi(PoiOptions::create("s", "p1"), MapPoint::create(1, 2));
    // The second POI lives in a different kind of layer, so the map has to search both kinds when
    // a tap names a layer.
    auto const lodPoi = lod->addLodPoi(PoiOptions::create("s", "q1"), MapPoint::create(1, 2));
    (void)roads->addWaveText(WaveTextOptions::create("w", "w1"));
    // Attaches a handler to the POI itself, beside the ones on the map. It takes the common base
    // so that it serves both kinds of POI. The name is captured by value, because the argument is
    // a temporary string that is gone when the tap arrives.
    auto const own = [&](detail::PoiItemBase& item, std::string const& name) {
        handles.push_back(item.addPoiTappedEventHandler<HandlerTarget>(target, [name](HandlerTarget& t, auto const& p) {
            t.lines.push_back(p.varmoMap->viewName() + " " + name + " own tap " + p.poiItem->layerID() + "/" +
                              p.poiItem->itemID());
        }));
    };
    own(*poi, "poi");
    own(*lodPoi, "lod poi");

    auto const at = MapPoint::create(1, 2);
    // The map looks for the layer by its ID and then for the POI within that layer only. So q1 is
    // found in "lod" but not in "roads", and w1 is not taken for a POI although it is in "roads".
    // When the search finds nothing, the map's handler and the delegate still hear of the tap.
    struct Case {
        char const* name;
        char const* labelId;
        char const* layerId;
        std::int64_t clickType;
        char const* ownLine;  // none when the map has no POI to hand the tap to
    } const cases[] = {
        {"poi of a label layer", "api_p1", "roads", 0, "map-3 poi own tap roads/p1"},
        {"lod poi, double tap", "q1", "lod", 1, "map-3 lod poi own tap lod/q1"},
        {"unknown layer", "p1", "elsewhere", 0, nullptr},
        {"unknown poi", "p9", "roads", 0, nullptr},
        {"a wave text's id", "w1", "roads", 0, nullptr},
        {"a lod poi's id in the label layer", "q1", "roads", 0, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        map->onLabelItem(c.labelId, c.layerId, c.clickType, at);
        // Mirrors what the map does with a label ID: "api_p1" becomes "p1", while "q1" has no
        // prefix and stays as it is. The shortened ID is also the one used to find the POI.
        std::string const id = std::string(c.labelId).starts_with("api_") ? std::string(c.labelId).substr(4)
                                                                          : std::string(c.labelId);
        Lines expected{"map-3 handler poi " + std::string(c.layerId) + "/[" + id + "] point(1,2)"};
        // The POI's own line belongs between the other two: the map's handlers run first, then the
        // POI's, then the delegate.
        if (c.ownLine != nullptr) {
            expected.push_back(c.ownLine);
        }
        expected.push_back("map-3 delegate poi " + std::string(c.layerId) + "/[" + id + "] point(1,2)");
        EXPECT_EQ(lines, expected);
    }

    lines.clear();
    // The POI exists in this layer and would be found, so the silence comes from the click type
    // alone. It holds for the POI's own handler too.
    map->onLabelItem("p1", "roads", 2, at);
    EXPECT_TRUE(lines.empty()) << "a long press is not passed on";
}

TEST_F(VarmoMapTest, DroppingTheViewFreesItsLabelManagerLayersAndAnimators) {
    // Weak pointers to void can watch objects of unrelated types in one list. The index printed on
    // a failure follows the order of insertion: 0 is the view, 1 the label manager, 2 the layer, 3
    // the lod layer, 4 the POI and 5 the animator.
    std::vector<std::weak_ptr<void>> held{map};
    {
        // These owning pointers live in an inner block, so they are gone before the view is
        // dropped. Otherwise the test itself would keep the objects alive.
        auto const labels = map->getLabelManager();
        auto const layer = labels->addLabelLayer(LabelLayerOptions::create(
            "roads", CompetitionType::All, CompetitionUnit::IconAndText, OrderingType::Rank, 0));
        auto const lod = labels->addLodLabelLayer(LodLabelLayerOptions::create(
            "lod", CompetitionType::All, CompetitionUnit::IconAndText, OrderingType::Rank, 0, 10));
        auto const poi = layer->addPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
        auto const animator = labels->addPoiAnimator("drop", DropAnimationEffect::create(10));
        // The animator is given a POI so that the objects refer to one another as they would in
        // use. A pair of owning pointers between them would leave both alive and fail the check
        // below.
        animator->addPoi(poi);
        held.insert(held.end(), {labels, layer, lod, poi, animator});
    }

    map.reset();
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(held[i].expired()) << "object " << i;
    }
}

TEST_F(VarmoMapTest, TheTrackingManagerFallsSilentWhenDisposedWhileTracking) {
    auto const tracking = map->getTrackingManager();
    // Tracking is on when the manager is disposed, which is the case where a stop message could be
    // expected. The start message is removed from the log right after, so the check below covers
    // disposing and all that follows.
    tracking->startTrackingPoi(Poi::create("layer", "poi", true, map));
    engine->log.take();
    // Only the manager is disposed; the view and its engine are still there. The silence
    // afterwards therefore comes from the manager having let go of them, not from their being
    // destroyed.
    tracking->dispose();
    tracking->stopTracking();
    tracking->setTrackingRoll(true);
    EXPECT_TRUE(engine->log.messages.empty());
    // The roll flag is still stored after disposing, as it is after a failed bridge call, so a
    // reader gets the value set last.
    EXPECT_TRUE(tracking->isTrackingRoll());
}

}  // namespace
}  // namespace varmo::sdk
