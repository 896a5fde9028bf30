// Touch interaction and selection on a configured map view of the real
// engine (the sample map served by nginx over TLS): host touch sets go
// through the touch conversion and the engine's receiver, frames run on the
// test clock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/interaction/ScreenBoxes.h"
#include "fixtures/MapSample.h"
#include "support/ConfiguredMapViewTest.h"
#include "support/MapViewHarness.h"
#include "support/TouchScript.h"
#include "varmo/app/api/LayerOnOffAtTiltingManager.h"
#include "varmo/app/api/MapObjectSelectionManager.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapLabelAppEvent.h"
#include "varmo/app/event/MapObjectAppEvent.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/app/input/touch/GestureRecognizerManager.h"
#include "varmo/app/input/touch/GesturesManager.h"
#include "varmo/app/input/touch/TouchEventConverter.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/pick/NearestAndLayerOrderPicker.h"

namespace varmo::test::interaction {
namespace {

using app::api::LayerOnOffAtTiltingManager;
using app::api::MapObjectSelectionManager;
using app::api::TouchInteractionManager;
using app::input::touch::GestureType;
using app::input::touch::GesturesManager;
using app::input::touch::TouchEventConverter;
using app::input::touch::TouchEventManager;
using platform::TouchPhase;

// Copies the click records of one category as they arrive (the dispatcher
// reuses its record), with the test clock of their arrival.
template <class Record>
struct Clicks {
    struct Click {
        Record record;
        base::time::TimePoint at;
    };
    std::vector<Click> heard;
    base::event::EventListenerPtr listener =
        base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const& event) {
            if (auto const* record = dynamic_cast<Record const*>(&event)) {
                heard.push_back({*record, base::time::steadyNow()});
            }
        });
};

// One configured map view for the suite, looking straight down at the sample
// at level 14, its POI placed on screen.
class MapViewInteractionIntegration : public ConfiguredMapViewTest {
protected:
    static void SetUpTestSuite() {
        if (!startMapView("interaction-map-view")) {
            return;
        }
        auto const site = fixtures::mapSampleSite();
        poi = view->project({site.poi.x, site.poi.y, 0});
        // The POI is on screen once a pick of the label layer finds it.
        scene::pick::NearestAndLayerOrderPicker picker(*view);
        picker.setFireEvent(false);
        std::string const labels = view->getGeometryManager()->getLabelManager()->getId();
        if (!harness->framesUntil(
                [&] { return picker.pickScreenPoint({poi.x, poi.y}, labels, 0)->getCollisionCount() > 0; },
                1000000, std::chrono::minutes(2))) {
            missing = Missing::View;
            why = "the POI was never placed at " + std::to_string(poi.x) + ", " + std::to_string(poi.y);
        }
    }
    static void TearDownTestSuite() { stopMapView(); }

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        converter = std::make_unique<TouchEventConverter>(&harness->engine());
        origin = base::time::steadyNow();
        script = std::make_unique<TouchScript>(*converter, origin);
        scale = harness->appInfo().graphicsDeviceInfo.density;
        auto const& events = harness->engine().getViewManager(view.get())->getAppEventManager();
        labelDispatcher = events->getEventDispatcher(100);
        terrainDispatcher = events->getEventDispatcher(102);
        labelDispatcher->addEventListener(0, labelClicks.listener);
        if (terrainDispatcher) {
            terrainDispatcher->addEventListener(0, terrainClicks.listener);
        }
        // Whatever an earlier test left pending is read and gone.
        frames(40);
        labelClicks.heard.clear();
        terrainClicks.heard.clear();
    }
    void TearDown() override {
        if (labelDispatcher) {
            labelDispatcher->removeEventListener(0, labelClicks.listener);
        }
        if (terrainDispatcher) {
            terrainDispatcher->removeEventListener(0, terrainClicks.listener);
        }
        script.reset();
        converter.reset();
    }

    // Host touch sets at `ms` from now, positions in view pixels.
    void touch(double ms, std::vector<TouchScript::Finger> const& fingers) { script->playFromNow(ms, fingers, scale); }
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness->frame();
        }
    }

    static inline varmo::view::IRenderView::Vector3 poi;

    std::unique_ptr<TouchEventConverter> converter;
    std::unique_ptr<TouchScript> script;
    base::time::TimePoint origin;
    double scale = 1.0;
    std::shared_ptr<base::event::IEventDispatcher> labelDispatcher;
    std::shared_ptr<base::event::IEventDispatcher> terrainDispatcher;
    Clicks<app::event::MapLabelAppEvent> labelClicks;
    Clicks<app::event::MapTerrainAppEvent> terrainClicks;
};

TEST_F(MapViewInteractionIntegration, TheMapViewMakesTheThreeManagersInTheirPlaces) {
    auto const& table = app::factory::MapApiManagerFactories();
    EXPECT_STREQ(table[5].name, "touch_interaction");
    EXPECT_EQ(table[5].create, &app::factory::CreateTouchInteractionManager);
    EXPECT_STREQ(table[8].name, "map_selection_manager");
    EXPECT_EQ(table[8].create, &app::factory::CreateMapObjectSelectionManager);
    EXPECT_STREQ(table[11].name, "layer_onoff_at_tilting");
    EXPECT_NE(table[11].create, nullptr);

    auto* engine = &harness->engine();
    auto const interaction = TouchInteractionManager::Get(engine, view.get());
    auto const selection = MapObjectSelectionManager::Get(engine, view.get());
    auto const tilts = LayerOnOffAtTiltingManager::Get(engine, view.get());
    ASSERT_NE(interaction, nullptr);
    ASSERT_NE(selection, nullptr);
    ASSERT_NE(tilts, nullptr);
    EXPECT_TRUE(interaction->isEnable());
    EXPECT_TRUE(selection->isEnable());
    EXPECT_TRUE(tilts->isEnable());
    EXPECT_EQ(harness->apiManager(view.get(), "map_object_selector"), nullptr) << "not a map view's";
}

TEST_F(MapViewInteractionIntegration, AScriptedTapOnThePoiGivesOneLabelClickOnceTheTapIntervalHasPassed) {
    touch(0, {{TouchPhase::Began, 1, poi.x, poi.y}});
    // The engine takes the press in the next frame.
    harness->frame();
    auto const pressed = base::time::steadyNow();
    touch(60, {{TouchPhase::Ended, 1, poi.x, poi.y}});
    for (int i = 0; i < 60 && labelClicks.heard.empty(); ++i) {
        harness->frame();
    }
    ASSERT_EQ(labelClicks.heard.size(), 1u);
    auto const after = std::chrono::duration<double, std::milli>(labelClicks.heard[0].at - pressed).count();
    EXPECT_GT(after, 450.0) << "a single tap waits out the double-tap interval";
    EXPECT_LE(after, 450.0 + 16.0) << "and is picked in the frame that concludes it";
    frames(40);
    ASSERT_EQ(labelClicks.heard.size(), 1u) << "picked once";
    auto const& click = labelClicks.heard[0].record;
    ASSERT_EQ(click.getCount(), 1u);
    EXPECT_EQ(click.actionType, 0u) << "a single tap";
    EXPECT_EQ(click.getId(0), "sample-poi");
    EXPECT_TRUE(terrainClicks.heard.empty()) << "nothing under the POI";
}

// The sample's terrain layer holds nothing to hit, so a long tap on the POI
// selects nothing at all: the label layer is not among its targets.
TEST_F(MapViewInteractionIntegration, ALongTapOnThePoiDoesNotSelectIt) {
    auto const gestures = GesturesManager::Get(&harness->engine(), view.get());
    ASSERT_NE(gestures, nullptr);
    touch(0, {{TouchPhase::Began, 1, poi.x, poi.y}});
    frames(45);
    touch(0, {{TouchPhase::Ended, 1, poi.x, poi.y}});
    frames(40);
    EXPECT_EQ(gestures->getTouchEventManager()->getTapType(), GestureType::LongTap) << "recognised";
    EXPECT_TRUE(labelClicks.heard.empty());
    EXPECT_TRUE(terrainClicks.heard.empty());
}

TEST_F(MapViewInteractionIntegration, AConsumingLayerKeepsItsTouchesFromTheGestures) {
    auto const interaction = TouchInteractionManager::Get(&harness->engine(), view.get());
    auto const gestures = GesturesManager::Get(&harness->engine(), view.get());
    ASSERT_NE(interaction, nullptr);
    ASSERT_NE(gestures, nullptr);
    auto const touches = gestures->getTouchEventManager();
    auto const layer = std::make_shared<BoxLayer>("test-gui");
    layer->add({"knob", 10, 10, 60, 60, 1});
    view->getSceneManager()->addLayer(layer, false);
    interaction->addInteractionLayer("test-gui", {true, false, false, false, true});
    LayerLog log;
    log.listen(layer);
    // Drawn once, so that the layer's box is in the view's collectors.
    harness->engine().needDrawing();
    harness->frame();

    struct Case {
        char const* what;
        double x, y;
        bool panned;
        std::size_t events;
    };
    Case const cases[] = {
        {"on the consuming layer", 30, 30, false, 4},
        {"off it", 150, 30, true, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        log.entries.clear();
        touch(0, {{TouchPhase::Began, 1, c.x, c.y}});
        harness->frame();
        EXPECT_EQ(gestures->getRecognizerManager()->getCurrentTouchCount(), c.panned ? 1 : 0);
        touch(0, {{TouchPhase::Moved, 1, c.x + 40, c.y + 40}});
        harness->frame();
        touch(0, {{TouchPhase::Moved, 1, c.x + 80, c.y + 80}});
        harness->frame();
        auto const state = touches->getState(GestureType::Pan);
        EXPECT_EQ(app::input::touch::isStartedState(state), c.panned) << static_cast<int>(state);
        touch(0, {{TouchPhase::Ended, 1, c.x + 80, c.y + 80}});
        frames(40);
        EXPECT_EQ(log.entries.size(), c.events) << "press, two drags and the end";
    }
    interaction->removeInteractionLayer("test-gui");
    view->getSceneManager()->removeLayer(layer);
}

}  // namespace
}  // namespace varmo::test::interaction
