// The view-information, system layer and zone managers of a map view and the
// way a host makes a map view, on the real engine with the sample map served
// by nginx over TLS.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "app/api/MapViewSuite.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"
#include "varmo/app/api/MapSystemLayerManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/app/api/MapZoneManager.h"
#include "varmo/app/config/ViewManagerBase.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/ZoneDetailLayer.h"
#include "varmo/scene/layer/ZoneLayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/IRenderViewTouchManager.h"

namespace varmo::test::api {
namespace {

using app::api::MapViewInfoManager;
using Option = content::ContentManagerOption;

// Runs a table of system, device kind and level against the expected option and the one line it
// may log. In the rows for device 0 on systems 1 and 2 the level picks the values; a level outside
// 0 to 2, such as 5 on system 2, gets the same values and line as level 0. System 0, and device
// kinds other than 0 and 1 on system 2, fall to a common default.
TEST(MapViewPerformanceOption, FollowsSystemDeviceAndLevel) {
    struct Case {
        std::int32_t os;
        std::int32_t device;
        std::int32_t level;
        Option expected;
        char const* log;  // empty: no line
    };
    // Option sets shared by several rows. The last two differ in the fourth value alone, 30
    // against 64, so that value is what tells a watch from the default.
    Option const ios2{8, 2, 2, 50, 5, 5, -1, 2};
    Option const watch{4, 1, 1, 30, 5, 5, -1, 1};
    Option const other{4, 1, 1, 64, 5, 5, -1, 1};
    Case const cases[] = {
        {1, 0, 2, ios2, ""},
        {1, 0, 1, {8, 1, 2, 40, 5, 5, -1, 1}, ""},
        {1, 0, 0, {6, 1, 2, 30, 5, 5, -1, 0}, ""},
        {1, 7, 2, ios2, ""},
        {2, 0, 2, {8, 2, 4, 40, 5, 5, -1, 2}, "android high"},
        {2, 0, 1, {8, 1, 2, 40, 5, 5, -1, 1}, "android normal"},
        {2, 0, 0, {6, 1, 2, 30, 5, 5, -1, 0}, "android low"},
        {2, 0, 5, {6, 1, 2, 30, 5, 5, -1, 0}, "android low"},
        // A watch logs its line; on the first system it ends with that
        // system's values.
        {1, 1, 2, ios2, "watch"},
        {2, 1, 2, watch, "watch"},
        {3, 1, 0, watch, "watch"},
        {2, 4, 2, other, ""},
        {3, 0, 2, other, ""},
        {0, 0, 1, other, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("os " + std::to_string(c.os) + " device " + std::to_string(c.device) + " level " +
                     std::to_string(c.level));
        app::AppInfo info;
        info.systemInfo.osType = c.os;
        info.systemInfo.deviceKind = c.device;
        info.performanceLevel = c.level;
        // A new capture for each row, so the line count belongs to this one call.
        LogCapture log;
        EXPECT_EQ(MapViewInfoManager::GetPerformanceOption(info), c.expected);
        auto const lines = log.lines();
        if (std::string(c.log).empty()) {
            // The streamed part is evaluated only when the check fails, and then there is a first
            // line to print.
            EXPECT_TRUE(lines.empty()) << lines.front().text;
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines.front().tag, "Z4rCore");
            EXPECT_EQ(lines.front().level, common::LogLevel::Info);
            // The captured text carries level and tag in front, so the row "android high" expects
            // "[I][Z4rCore] android high".
            EXPECT_EQ(lines.front().text, std::string("[I][Z4rCore] ") + c.log);
        }
    }
}

class MapViewManagersTest : public MapViewSuite {
protected:
    // Asks the engine's view anew at each call; a null answer is left for the test to check.
    std::shared_ptr<MapViewInfoManager> info() { return MapViewInfoManager::Get(&engine(), view.get()); }
};

TEST_F(MapViewManagersTest, AMapViewHasTheThreeManagersInTheirPlaces) {
    auto const& viewManager = engine().getViewManager(view.get());
    ASSERT_TRUE(viewManager);
    std::vector<std::string> names;
    auto const* base = dynamic_cast<app::config::ViewManagerBase const*>(viewManager.get());
    ASSERT_NE(base, nullptr);
    for (auto const& manager : base->getApiManagers()) {
        names.push_back(manager->getName());
    }
    // Position of a name in the order of making. A missing name gives the size of the list, which
    // matches none of the positions expected below.
    auto const at = [&names](std::string const& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    // The information manager has a fixed place, the layer manager only has to follow the
    // attribute manager directly, and the zone manager must be last. A manager inserted in the
    // middle therefore breaks this test only if it parts that pair.
    EXPECT_EQ(at("map_view_info_manager"), 1);
    EXPECT_EQ(at("map_layer_manager"), at("map_global_attribute_manager") + 1);
    EXPECT_EQ(names.back(), "map_zone_manager");
    for (auto const& manager : base->getApiManagers()) {
        EXPECT_TRUE(manager->isEnable()) << manager->getName();
    }
}

TEST_F(MapViewManagersTest, TheLayerManagerAnswersTheSceneLayers) {
    auto const layers = app::api::MapSystemLayerManager::Get(&engine(), view.get());
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->getLayer("no such layer"), nullptr);
    auto const& scene = view->getSceneManager();
    // An empty scene would let the loop below pass without checking anything.
    ASSERT_FALSE(scene->getLayers().empty());
    for (auto const& [id, layer] : scene->getLayers()) {
        EXPECT_EQ(layers->getLayer(id), layer) << id;
    }
}

TEST_F(MapViewManagersTest, VisibilityAndFocusAreTheViews) {
    auto const manager = info();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->isVisible(), view->isValid());
    auto const touches = view->getRenderViewTouchManager();
    // A view may have no touch manager, and then the answer must be not focused.
    EXPECT_EQ(manager->isFocused(), touches && touches->isFocused());

    auto const whole = manager->getViewport();
    // Width 0 with the height kept: one missing dimension is enough to make the view invisible.
    manager->setViewport({0, 0, 0, whole.height});
    EXPECT_FALSE(manager->isVisible()) << "a viewport without width shows nothing";
    // Puts the suite's viewport back, which also shows that visibility returns with it.
    manager->setViewport(whole);
    EXPECT_TRUE(manager->isVisible());
}

TEST_F(MapViewManagersTest, VirtualViewportMarginsTruncateAndSurviveResizes) {
    auto const manager = info();
    ASSERT_TRUE(manager);
    auto const whole = manager->getViewport();
    // The smaller viewport below takes 20 off the width and the first row another 10 on each side,
    // so a width above 40 keeps the result positive.
    ASSERT_GT(whole.width, 40);
    struct Case {
        MapViewInfoManager::Margin margins;
        int left, top, right, bottom;  // insets of the virtual viewport
    };
    // Margins are given as left, right, top, bottom, the insets as left, top, right, bottom.
    // Fractions are cut towards zero: 7.9 becomes 7 and -2.6 becomes -2. A negative margin reaches
    // outside the viewport, so -5 and -2 make it 7 wider.
    Case const cases[] = {
        {{10.7f, 10.7f, 10.7f, 10.7f}, 10, 10, 10, 10},
        {{0.0f, 3.2f, 7.9f, 0.5f}, 0, 7, 3, 0},
        {{-5.0f, -2.6f, 0.0f, -1.0f}, -5, 0, -2, -1},
    };
    for (auto const& c : cases) {
        manager->setVirtualViewport(c.margins);
        // The margins are set once for both sizes; the second size shows that they are applied
        // again to the new viewport instead of the old rectangle being kept.
        for (auto const& viewport : {whole, MapViewInfoManager::Rectangle{0, 0, whole.width - 20, whole.height - 30}}) {
            // A resize raises view event 6, which must keep the margins.
            manager->setViewport(viewport);
            auto const got = manager->getVirtualViewport();
            EXPECT_EQ(got.x, c.left);
            EXPECT_EQ(got.y, c.top);
            EXPECT_EQ(got.width, viewport.width - c.left - c.right);
            EXPECT_EQ(got.height, viewport.height - c.top - c.bottom);
            auto const centre = manager->getVirtualViewportCenter();
            // Halved as a floating-point number: an odd width of 101 puts the centre at 50.5 and
            // not at 50.
            EXPECT_DOUBLE_EQ(centre.x, got.x + got.width / 2.0);
            EXPECT_DOUBLE_EQ(centre.y, got.y + got.height / 2.0);
        }
    }
    // Margins and viewport go back to what they were, since the view is the suite's.
    manager->setVirtualViewport(MapViewInfoManager::Margin::Zero());
    manager->setViewport(whole);
    EXPECT_EQ(manager->getVirtualViewport(), whole);
}

TEST_F(MapViewManagersTest, EffectZOrderReachesEveryNamedPass) {
    auto const manager = info();
    auto const technique = view->getEffectTechnique();
    ASSERT_TRUE(manager && technique);
    auto const passes = technique->getPasses("vector");
    ASSERT_FALSE(passes.empty());
    // Several passes may have the name, each with its own z-order, so all are saved, by index, to
    // be put back below.
    std::vector<std::int32_t> before;
    for (auto const& pass : passes) {
        before.push_back(pass->getZOrder());
    }
    manager->setEffectZOrder("vector", 4321);
    for (auto const& pass : technique->getPasses("vector")) {
        EXPECT_EQ(pass->getZOrder(), 4321);
    }
    for (std::size_t i = 0; i < passes.size(); ++i) {
        passes[i]->setZOrder(before[i]);
    }
    // The z-orders were put back on the passes directly, so the technique is told to sort again
    // before the frame below draws.
    technique->needSorting();
    // A name without a pass is no error, and the next frame must still draw.
    manager->setEffectZOrder("no such pass", 1);
    harness->frame();
}

TEST_F(MapViewManagersTest, OverlayVisibilityIsRememberedAcrossEnables) {
    auto const manager = info();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->getOverlayIds().empty()) << "the sample map has no overlay";
    // Neither id exists in the sample map; the wish is kept under the id all the same, for an
    // overlay that may come later.
    manager->showOverlayMap("later");
    manager->hideOverlayMap("hidden");
    manager->disable();
    manager->enable();
    // Both the shown and the hidden wish outlast the disable. The map sorts by key, so "hidden"
    // stands before "later".
    EXPECT_EQ(manager->getOverlayVisibility(), (std::map<std::string, bool>{{"hidden", false}, {"later", true}}));
}

TEST_F(MapViewManagersTest, ANewerStyleChangeCancelsTheWaitingOne) {
    auto const manager = info();
    ASSERT_TRUE(manager);
    auto const& viewManager = engine().getViewManager(view.get());
    auto* base = dynamic_cast<app::config::ViewManagerBase*>(viewManager.get());
    ASSERT_NE(base, nullptr);
    // The second change asks for the style the map already has, so the view is left as it was
    // found.
    std::string const style = base->getStyleId();
    manager->changeMapStyle("first");
    auto const first = manager->getPendingStyleChange();
    // No frame has run since the first request, so that one is still waiting and can be cancelled
    // before it does anything.
    manager->changeMapStyle(style);
    auto const second = manager->getPendingStyleChange();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(second->isCancelled());
    // The pending change clears once it has run, which takes frames; 20 is the limit before the
    // test gives up.
    ASSERT_TRUE(harness->framesUntil([&] { return !manager->getPendingStyleChange(); }, 20));
    EXPECT_EQ(base->getStyleId(), style);
}

// The zone manager over zone layers of the configured view, with an engine
// that counts redraw requests.
class MapZoneManagerTest : public MapViewSuite {
protected:
    void SetUp() override {
        MapViewSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // This second engine serves only to count redraw requests. The layers still belong to the
        // suite's view, so redraws that view asks of its own engine do not enter the count.
        counting = std::make_unique<TestEngine>(VARMO_ASSET_ROOT, harness->cacheDirectory());
        zones = std::make_shared<app::api::MapZoneManager>(counting.get(), view.get());
        for (char const* name : {"a", "b"}) {
            auto zone = std::dynamic_pointer_cast<scene::layer::ZoneLayer>(
                scene::factory::LayerFactory::CreateZoneLayer(view.get(), std::string("zones-") + name));
            auto detail = std::dynamic_pointer_cast<scene::layer::ZoneDetailLayer>(
                scene::factory::LayerFactory::CreateDetailZoneLayer(view.get(), std::string("detail-") + name));
            // The same detail layer goes into both maps: groups is what the manager takes, while
            // details keeps the concrete type, whose state the tests read.
            groups[name] = {zone, detail};
            details[name] = detail;
        }
    }
    void TearDown() override {
        // The test made these layers and releases them while the view is still there. After a
        // skipped set-up both maps are empty and the loops do nothing.
        for (auto const& [name, detail] : details) {
            detail->release();
        }
        for (auto const& [name, group] : groups) {
            std::dynamic_pointer_cast<scene::layer::ILayer>(group.zoneLayer)->release();
        }
        MapViewSuite::TearDown();
    }

    // Declared before zones, so it is destroyed after it; the manager holds a plain pointer to
    // this engine.
    std::unique_ptr<TestEngine> counting;
    std::shared_ptr<app::api::MapZoneManager> zones;
    app::api::MapZoneManager::ZoneGroups groups;
    std::map<std::string, std::shared_ptr<scene::layer::ZoneDetailLayer>> details;
};

TEST_F(MapZoneManagerTest, SetZoneGroupHidesEveryDetailEvenAShownOne) {
    details["a"]->setDetailZoneId("Z1", "D1");
    // One layer is shown beforehand; otherwise all would be hidden from the start and the check
    // below would prove nothing.
    details["a"]->show();
    ASSERT_TRUE(details["a"]->getEnable());
    zones->setZoneGroup(groups);
    for (auto const& [name, detail] : details) {
        EXPECT_FALSE(detail->getEnable()) << name;
    }
    EXPECT_EQ(zones->getZoneGroups().size(), 2u);
    // Handing over the groups asks for no redraw, even though a shown layer was hidden.
    EXPECT_EQ(counting->needDrawingCount, 0);
}

TEST_F(MapZoneManagerTest, OnlyTheLastShownDetailZoneOfAGroupShows) {
    zones->setZoneGroup(groups);
    zones->showDetailZone("a", "Z1", "D1");
    // A group has one detail layer, so the second call replaces Z1 and D1 in it instead of adding
    // to them.
    zones->showDetailZone("a", "Z2", "D7");
    auto const& a = *details["a"];
    EXPECT_TRUE(a.getEnable());
    EXPECT_EQ(a.getZoneId(), "Z2");
    EXPECT_EQ(a.getDetailId(), "D7");
    EXPECT_FALSE(details["b"]->getEnable());
    // One request for each of the two shows; the hide below adds the third.
    EXPECT_EQ(counting->needDrawingCount, 2);

    zones->hideDetailZone("a");
    EXPECT_FALSE(a.getEnable());
    EXPECT_EQ(counting->needDrawingCount, 3);
}

TEST_F(MapZoneManagerTest, AnUnknownGroupIsIgnoredWithoutARedraw) {
    zones->setZoneGroup(groups);
    zones->showDetailZone("none", "Z1", "D1");
    zones->hideDetailZone("none");
    zones->setZoneBoundScale("none", 14, {2.0, 2.0});
    // The group is known here, yet a bound scale still asks for no redraw.
    zones->setZoneBoundScale("a", 14, {2.0, 2.0});
    EXPECT_EQ(counting->needDrawingCount, 0);
    for (auto const& [name, detail] : details) {
        EXPECT_FALSE(detail->getEnable()) << name;
        // No zone id was set either, so the call for the unknown group did not land on another
        // group's layer.
        EXPECT_TRUE(detail->getZoneId().empty()) << name;
    }
}

// A view made the way a host makes one, beside the suite's view.
class CreateMapViewTest : public MapViewSuite {
protected:
    void TearDown() override {
        // A static that one test sets to 1234; it would carry over into later tests if it were not
        // put back.
        MapViewInfoManager::_Timeout = 5000;
        if (harness) {  // none when the suite's set-up found no OpenGL ES
            engine().removeRenderView("created");
        }
        MapViewSuite::TearDown();
    }

    // Asks for a view the way a host does, with the service stage of the suite's own view so that
    // both are served alike. The name must stay the one TearDown removes.
    std::shared_ptr<view::IRenderView> create(double height) {
        app::api::ViewData data;
        data.name = "created";
        data.rectangle = {0, 0, 128, 128};
        data.height = height;
        data.serviceStage = engine().getViewManager(view.get())->getViewData().serviceStage;
        // The numbers are what each delegate writes into events: 3 for built, 4 for failed, 5 for
        // updated.
        data.onBuilt = listener(3);
        data.onFailed = listener(4);
        data.onUpdated = listener(5);
        return MapViewInfoManager::CreateMapView(&engine(), data);
    }
    base::event::EventListenerPtr listener(unsigned type) {
        // The delegate points at the fixture, so the view it is given to has to be gone before the
        // fixture is; TearDown removes it.
        auto made = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this, type](base::event::Event const&) { events.push_back(type); });
        listeners.push_back(made);
        return made;
    }
    // Runs frames until some event arrives, limited by one minute and not by a frame count, since
    // the data comes over the network. A timeout ends the expression before front() is reached on
    // an empty list. If a failure comes first, the answer is false.
    bool built() {
        return harness->framesUntil([this] { return !events.empty(); }, std::numeric_limits<int>::max(),
                                    std::chrono::minutes(1)) &&
               events.front() == 3;
    }

    std::vector<unsigned> events;
    std::vector<base::event::EventListenerPtr> listeners;
};

TEST_F(CreateMapViewTest, BuildsFromTheHostsDataAndTellsTheGivenDelegate) {
    auto const created = create(4.0);
    ASSERT_TRUE(created);
    // The host asked for a height of 4 and gets 10.
    EXPECT_DOUBLE_EQ(created->getSceneManager()->getCamera()->getAbsolutePosition().z, 10.0)
        << "the camera never starts below 10";
    // Read straight after creation, before any frame has run, so these values come from the
    // request and its defaults.
    auto const data = engine().getViewManager(created.get())->getViewData();
    EXPECT_EQ(data.viewType, 1);
    EXPECT_EQ(data.viewKind, "map");
    EXPECT_EQ(data.appName, "varmomap");
    EXPECT_EQ(data.viewInfoName, "default");
    EXPECT_EQ(data.timeout, 5000);
    EXPECT_FALSE(data.requestTime.empty());
    ASSERT_TRUE(built()) << "events " << events.size();
    // Exactly one event: neither a failure nor an update came with it.
    EXPECT_EQ(events, std::vector<unsigned>{3});
    EXPECT_TRUE(MapViewInfoManager::Get(&engine(), created.get()));
}

TEST_F(CreateMapViewTest, ViewInfoChangesRunOnlyTheLastOfAFrame) {
    auto const created = create(1500.0);
    ASSERT_TRUE(created && built());
    auto const manager = MapViewInfoManager::Get(&engine(), created.get());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->getViewInfoName(), "map");

    manager->changeViewInfo({"map", "varmomap", 1, "default"});
    EXPECT_FALSE(manager->getPendingViewInfoChange()) << "the current name changes nothing";

    // Set before the changes are asked for, so that the view data can show at the end that the new
    // timeout was used.
    MapViewInfoManager::_Timeout = 1234;
    auto const stage = engine().getViewManager(created.get())->getViewData().serviceStage;
    manager->changeViewInfo({"elsewhere", "varmomap", stage, "default"});
    auto const first = manager->getPendingViewInfoChange();
    manager->changeViewInfo({"other", "varmomap", stage, "night"});
    auto const second = manager->getPendingViewInfoChange();
    // The name equals the one asked for last, so this request is dropped although its last field
    // differs.
    manager->changeViewInfo({"other", "varmomap", stage, "ignored"});
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(manager->getPendingViewInfoChange(), second) << "a change to the current name leaves the waiting one";
    // The name is already the new one while the change itself is still waiting for its frame.
    EXPECT_EQ(manager->getViewInfoName(), "other");

    ASSERT_TRUE(harness->framesUntil([&] { return !manager->getPendingViewInfoChange(); }, 20));
    auto const data = engine().getViewManager(created.get())->getViewData();
    EXPECT_EQ(data.viewKind, "other");
    // "night" comes from the second request. "default" would mean the cancelled one had run, and
    // "ignored" the dropped one.
    EXPECT_EQ(data.viewInfoName, "night");
    EXPECT_EQ(data.timeout, 1234);
}

}  // namespace
}  // namespace varmo::test::api
