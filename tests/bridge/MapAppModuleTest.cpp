/*
 * Tests the module that links a host application to map views on a real rendering engine, mainly
 * by sending it events and reading back what reaches the platform interface. A shared fixture
 * starts the engine, creates a view named "map" and installs a recorder that turns platform calls
 * into text lines. Tests push events through the view's event dispatchers or the view itself, the
 * mediator registered for that view translates them, and the recorder's lines are compared in
 * order. Reading the lines also clears them, so each check covers only what happened since the
 * previous one. Derived fixtures change the screen scale or add a ready mediator.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gles/GlesTestSupport.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "support/OutsideService.h"
#include "varmo/api/QMException.h"
#include "varmo/app/IAppPlatformInterface.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapLabelAppEvent.h"
#include "varmo/app/event/MapObjectAppEvent.h"
#include "varmo/app/event/MapZoneAppEvent.h"
#include "varmo/app/event/PanoramaEventDispatcher.h"
#include "varmo/app/event/WayscopeEvent.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/bridge/EventMediator.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/Screen.h"
#include "varmo/view/event/FocusChangedEvent.h"
#include "varmo/view/event/RenderViewInteractionEvent.h"

namespace {

using namespace varmo;
using app::EventMediator;
using base::event::Event;
using bridge::MapAppModule;
using test::LogCapture;
using test::MapViewHarness;

// Every platform call as one line of text.
class RecordingPlatform : public app::IAppPlatformInterface {
public:
    std::string toString() const override { return {}; }
    std::shared_ptr<base::object::IObject> memberwiseClone() const override { return nullptr; }

    // Of a position only x is written, here and in the other recorded calls. The click tests
    // therefore give label, terrain and object events different x values (5, 7 and 9), so a
    // mixed-up position shows in the text. A wrong y or z would not be noticed.
    void onPOIClicked(std::string const& view, std::string const& type, std::int32_t zero,
                      std::string const& id, Position const& p, std::int32_t click) override {
        record() << "poi " << view << ' ' << type << ' ' << zero << ' ' << id << ' ' << p.x << ' ' << click;
    }
    void onTerrainClicked(std::string const& view, std::int32_t click, Position const& p) override {
        record() << "terrain " << view << ' ' << click << ' ' << p.x;
    }
    void onMapObjectClicked(std::string const& view, std::string const& layer, std::string const& id,
                            std::int32_t click, Position const& p) override {
        record() << "object " << view << ' ' << layer << ' ' << id << ' ' << click << ' ' << p.x;
    }
    void onMapMoveStart(std::string const& view, std::int32_t move) override {
        record() << "start " << view << ' ' << move;
    }
    void onMapMoveEnd(std::string const& view, std::int32_t move) override {
        record() << "end " << view << ' ' << move;
    }
    // The stream has no boolalpha set, so the flag prints as 1 or 0; a finished callback on the
    // view reads "callback map 1".
    void onCameraCallback(std::string const& view, bool finished) override {
        record() << "callback " << view << ' ' << finished;
    }
    void onFocusChanged(std::string const& view, bool focused, Position) override {
        record() << "focus " << view << ' ' << focused;
    }
    void onRenderViewClicked(std::string const& view, std::int32_t click, Point const& point) override {
        record() << "tap " << view << ' ' << click << ' ' << point.x << ' ' << point.y;
    }
    // The brackets mark where the gui name stands, so an empty one still shows as a field of its
    // own.
    void onGuiEvent(std::string const& view, std::string const& gui, std::string const& component,
                    std::int32_t type) override {
        record() << "gui " << view << " [" << gui << "] " << component << ' ' << type;
    }
    // Recorded although no test expects it: a gui move that got through would add a line and break
    // the comparison.
    void onGuiMoveEvent(std::string const& view, std::string const&, std::int32_t, Position const&) override {
        record() << "gui-move " << view;
    }
    // The links arrive by value, which lets operator[] be used on them. front() needs a non-empty
    // list under "a", so a test that sends a created zone must fill that entry first.
    void onZoneCreated(std::string const& view, std::string const& type, std::string const& id,
                       std::string const& detail, Strings const& details, LinkInfos links) override {
        record() << "zone+ " << view << ' ' << type << ' ' << id << ' ' << detail << ' ' << details.size()
                 << ' ' << links["a"].front().zoneId;
    }
    void onZoneRemoved(std::string const& view, std::string const& type, std::string const& id,
                       std::string const& detail, Strings const& details) override {
        record() << "zone- " << view << ' ' << type << ' ' << id << ' ' << detail << ' ' << details.size();
    }
    void onWayscopeRequestResultReceived(std::string const& view, std::uint32_t outcome, std::string const& id,
                                         Strings const& menus, Strings const& addresses,
                                         Position const& p) override {
        record() << "pano-result " << view << ' ' << outcome << " [" << id << "] " << menus.size() << ' '
                 << addresses.size() << ' ' << p.x;
    }
    void onPanoramaUpdated(std::string const& view, std::string const& id) override {
        record() << "pano-updated " << view << ' ' << id;
    }

    // The calls so far; clears them.
    std::vector<std::string> take() {
        // The latest call is still sitting in the stream at this point. After two calls, for
        // example, the list holds only the first, and without this flush the second would turn up
        // in the next take().
        flush();
        return std::exchange(calls, {});
    }

private:
    // Returns the stream before the caller has written to it, so the finished text can't be stored
    // here. It is stored by the next record() or take(). Nothing is locked, so calls have to come
    // from one thread at a time.
    std::ostringstream& record() {
        flush();
        pending = true;
        return line;
    }
    void flush() {
        // The flag, not the text, says whether a call is waiting; without it, a take() with
        // nothing recorded would add an empty line.
        if (pending) {
            calls.push_back(line.str());
            line.str({});
            pending = false;
        }
    }
    std::ostringstream line;
    bool pending = false;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// A real map view "map" on the engine, its module, and a recording platform
// interface on the engine.
class MapAppModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before the engine starts and the view is made. Because this happens in SetUp rather
        // than in a constructor, the virtual call reaches the override of a derived fixture.
        platform::Screen::setMain({screenScale(), 60, 0.0});
        if (!harness.start({}, why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        view = addMapView("map");
        // The harness owns the engine; the module only borrows it here.
        engine = std::shared_ptr<app::IAppEngine>(&harness.engine(), [](app::IAppEngine*) {});
        module = std::make_unique<MapAppModule>(engine);
        recorder = std::make_shared<RecordingPlatform>();
        harness.engine().setAppPlatformInterface(recorder);
    }
    void TearDown() override {
        module.reset();
        // The main screen is set through a static call and outlives the fixture, so it is reset
        // here; otherwise the scale of 3 from one test would carry over into later ones.
        platform::Screen::setMain({});
    }
    virtual double screenScale() const { return 1.0; }

    std::shared_ptr<view::IRenderView> addMapView(std::string const& name) {
        auto made = harness.createView(name);
        harness.makeView(made,
                         app::factory::CreateMapViewInfo(app::config::ViewInfoData{}, harness.appInfo()));
        return made;
    }
    // Sends an event through the dispatcher that the view's own event manager keeps for the
    // category. The member view must point to a view the engine still knows. A missing dispatcher
    // ends only this helper, as the assertion returns from here and the calling test carries on.
    void dispatch(std::uint32_t category, Event const& event) {
        auto const& events = harness.engine().getViewManager(view.get())->getAppEventManager();
        auto const dispatcher = events->getEventDispatcher(category);
        ASSERT_NE(dispatcher, nullptr) << category;
        dispatcher->dispatch(event);
    }
    // Sends a complete label click: one id, one type and one position. With gesture 4 the recorder
    // shows "poi map shop 0 poi-1 5 2", where the last number is the click type derived from the
    // gesture.
    void label(std::uint32_t gesture) {
        app::event::MapLabelAppEvent event;
        event.type = 0;
        event.actionType = gesture;
        event.addId("poi-1");
        event.addType("shop");
        event.addPosition({5.0, 6.0, 0.0});
        dispatch(100, event);
    }
    // The type picks the platform call: 0 gives a move start, 1 a move end and 2 the camera
    // callback.
    void camera(std::uint32_t type, std::uint32_t gesture) {
        app::event::CameraApplicationEvent event;
        event.type = type;
        event.actionType = gesture;
        dispatch(1, event);
    }

    // Declared first so that it is destroyed last: the view, the borrowed engine pointer and the
    // module all go before the harness that owns the engine.
    MapViewHarness harness;
    std::string why;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<app::IAppEngine> engine;
    std::unique_ptr<MapAppModule> module;
    std::shared_ptr<RecordingPlatform> recorder;
};

TEST_F(MapAppModuleTest, TheStateDecidesTheInitialisationCheck) {
    // Pairs a lifecycle call with the state it must lead to and whether the initialisation check
    // then passes.
    struct Step {
        void (MapAppModule::*enter)();
        MapAppModule::State state;
        bool passes;
    };
    module->addEventMediator("map");
    auto const mediator = module->getEventMediator("map");
    EXPECT_EQ(module->state(), MapAppModule::NotInitialized);
    // The steps run on one module in lifecycle order, so each starts from the state the previous
    // one left. Only the first, Initialized, passes the check; Stopping already fails it, before
    // the controller is destroyed.
    for (Step const s : {Step{&MapAppModule::onControllerInitialized, MapAppModule::Initialized, true},
                         Step{&MapAppModule::onControllerStopping, MapAppModule::Stopping, false},
                         Step{&MapAppModule::onControllerDestroyed, MapAppModule::NotInitialized, false}}) {
        SCOPED_TRACE(s.state);
        (module.get()->*s.enter)();
        EXPECT_EQ(module->state(), s.state);
        EXPECT_EQ(module->isInitialized(), s.passes);
        // A fresh capture per step, so an error logged in the Stopping step can't satisfy the
        // check made after destruction.
        LogCapture log;
        if (s.passes) {
            EXPECT_NO_THROW(module->checkInitialized());
        } else {
            try {
                module->checkInitialized();
                // Reached only if the call above returned normally. The failure is not an
                // exception, so the handler below doesn't swallow it.
                ADD_FAILURE() << "no exception";
            } catch (sdk::QMInitializeException const& e) {
                EXPECT_EQ(e.reason(), "Not initialized");
            }
            EXPECT_TRUE(log.contains("[E][VAVEV] Throw Excpetion!!! Reason : API Not Initialized."));
        }
    }
    // Stopping silenced the mediator.
    EXPECT_TRUE(mediator->isSkipping());
    label(0);
    EXPECT_EQ(recorder->take(), Calls{});
}

TEST_F(MapAppModuleTest, OneMediatorAndOneBoardPerViewName) {
    module->addEventMediator("map");
    module->addAppShareBoard("map");
    // Held weakly so the test itself keeps nothing alive. If these expire after the removal below,
    // the module's removal really did let go of the last owner.
    std::weak_ptr<EventMediator> const first = module->getEventMediator("map");
    std::weak_ptr<app::AppShareBoard> const board = module->getAppShareBoard("map");
    ASSERT_FALSE(first.expired());
    ASSERT_FALSE(board.expired());
    module->addEventMediator("map");
    module->addAppShareBoard("map");
    // Adding a name a second time must keep the existing object rather than replace it; a
    // replacement would also invalidate pointers handed out earlier.
    EXPECT_EQ(module->getEventMediator("map"), first.lock());
    EXPECT_EQ(module->getAppShareBoard("map"), board.lock());
    // Only the first mediator listens: one call per event.
    label(0);
    EXPECT_EQ(recorder->take().size(), 1u);

    module->removeEventMediator("map");
    module->removeAppShareBoard("map");
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(board.expired());
    label(0);
    EXPECT_EQ(recorder->take(), Calls{}) << "the removed mediator left a registration behind";
    module->addEventMediator("map");
    EXPECT_NE(module->getEventMediator("map"), nullptr);
    label(0);
    EXPECT_EQ(recorder->take().size(), 1u);

    LogCapture log;
    module->addEventMediator("nowhere");
    module->addAppShareBoard("nowhere");
    EXPECT_EQ(module->getEventMediator("nowhere"), nullptr);
    EXPECT_EQ(module->getAppShareBoard("nowhere"), nullptr);
    // One message from each of the two add calls; the getters for an unknown name return null
    // without adding a third.
    EXPECT_EQ(log.count("No view named nowhere"), 2u);
}

TEST_F(MapAppModuleTest, HostImagesBecomeBitmapsAndNoImageThePlaceholder) {
    // A single fully opaque pixel, for which the bitmap is expected without an alpha channel,
    // unlike the RGBA placeholder further down.
    auto const host = platform::Image::fromPixels(1, 1, {9, 8, 7, 255});
    auto const bitmap = module->getImageData(host, "map");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getPixelFormat(), image::PixelFormat::RGB888);

    LogCapture log;
    auto const placeholder = module->getImageData(nullptr, "map");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->getWidth(), 1u);
    EXPECT_EQ(placeholder->getHeight(), 1u);
    EXPECT_EQ(placeholder->getPixelFormat(), image::PixelFormat::RGBA8888);
    EXPECT_TRUE(log.contains("[E][VAVEV] Image is nil"));
    // The placeholder is tied to a view: with neither an image nor a known view the result is
    // null.
    EXPECT_EQ(module->getImageData(nullptr, "nowhere"), nullptr);
}

TEST_F(MapAppModuleTest, AModuleWithoutAnEngineAnswersEmpty) {
    LogCapture log;
    MapAppModule empty(nullptr);
    empty.addEventMediator("map");
    empty.addAppShareBoard("map");
    empty.resizeSubView("map", {{0, 0}, {1, 1}});
    EXPECT_EQ(empty.getRenderView("map"), nullptr);
    EXPECT_EQ(empty.getEventMediator("map"), nullptr);
    EXPECT_EQ(empty.getImageData(nullptr, "map"), nullptr);
    // Converting a real host image needs no engine, so it works even here, whereas the placeholder
    // asked for above does not.
    EXPECT_NE(empty.getImageData(platform::Image::fromPixels(1, 1, {0, 0, 0, 0}), "map"), nullptr);
}

class ResizeTest : public MapAppModuleTest {
protected:
    double screenScale() const override { return 3.0; }
};

TEST_F(ResizeTest, PointsBecomePixelsInTheNextFrame) {
    // At scale 3 the origin 10.4, 20.6 becomes 31.2, 61.8 and is cut down to 31, 61, not rounded
    // to the nearest pixel. The width 0.2 becomes 0.6 and ends as 1, so a very thin view doesn't
    // shrink to nothing, and the height 100 becomes 300.
    module->resizeSubView("map", {{10.4, 20.6}, {0.2, 100}});
    auto const before = view->getViewport().getRectangle();
    EXPECT_EQ(view->getViewport().getRectangle().width, before.width) << "applied before the frame";
    harness.frame();
    auto const r = view->getViewport().getRectangle();
    EXPECT_EQ(r.x, 31);
    EXPECT_EQ(r.y, 61);
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 300);

    // A view gone before the task runs is skipped.
    module->resizeSubView("map", {{0, 0}, {10, 10}});
    // The fixture's pointer still holds the view object. Gone therefore means no longer registered
    // with the engine under that name, which the queued task finds out only when the frame runs
    // it.
    harness.engine().removeRenderView("map");
    LogCapture log;
    harness.frame();
    EXPECT_TRUE(log.contains("resizeSubView: view map is gone"));
}

class EventMediatorTest : public MapAppModuleTest {
protected:
    void SetUp() override {
        MapAppModuleTest::SetUp();
        // An early return in the base SetUp doesn't stop this one. The module is created late
        // there, so a null module means the engine and view may not be usable either.
        if (module) {
            // A map view makes these when the host asks for their clicks.
            auto const& events = harness.engine().getViewManager(view.get())->getAppEventManager();
            for (std::uint32_t category : {102u, 103u, 104u}) {
                events->addEventCategory(category);
            }
            module->addEventMediator("map");
        }
    }
};

TEST_F(EventMediatorTest, ClicksCarryTheClickTypeOfTheirGesture) {
    struct Case {
        std::uint32_t gesture;
        int click;
    };
    // Gestures 0, 1 and 4 have click types of their own (0, 1 and 2); the others tried here,
    // including 17, give the fallback 3. Label, terrain and object clicks must all agree on this.
    for (Case const c :
         {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 3}, Case{4, 2}, Case{5, 3}, Case{9, 3}, Case{17, 3}}) {
        SCOPED_TRACE(c.gesture);
        label(c.gesture);
        app::event::MapTerrainAppEvent terrain;
        terrain.actionType = c.gesture;
        terrain.addId("t");
        terrain.addImpactPosition({7.0, 8.0, 0.0});
        dispatch(102, terrain);
        app::event::MapObjectAppEvent object;
        object.actionType = c.gesture;
        object.addId("o-1");
        object.addImpactPosition({9.0, 1.0, 0.0});
        // This is the object's layer name, which merely happens to match the word that starts a
        // terrain line. For gesture 4 the object line reads "object map terrain o-1 2 9".
        object.setLayerName("terrain");
        dispatch(103, object);
        std::string const click = std::to_string(c.click);
        EXPECT_EQ(recorder->take(), (Calls{"poi map shop 0 poi-1 5 " + click, "terrain map " + click + " 7",
                                           "object map terrain o-1 " + click + " 9"}));
    }
    // A click without entries is dropped rather than read past its lists.
    dispatch(100, app::event::MapLabelAppEvent{});
    app::event::MapObjectAppEvent idOnly;
    idOnly.addId("no-position");
    dispatch(103, idOnly);
    EXPECT_EQ(recorder->take(), Calls{});
}

TEST_F(EventMediatorTest, CameraMovesCarryTheMoveTypeOfTheirGesture) {
    struct Case {
        std::uint32_t gesture;
        int move;
    };
    // Uses a different table from clicks: gesture 5 gives move type 2 here but click type 3 there,
    // and the fallback is 9. The finished callback carries no move type, so its line is the same
    // for each gesture.
    for (Case const c : {Case{17, 9}, Case{5, 2}, Case{0, 9}, Case{1, 0}, Case{2, 1}, Case{3, 9}, Case{4, 9},
                         Case{11, 8}, Case{12, 9}}) {
        SCOPED_TRACE(c.gesture);
        camera(0, c.gesture);
        camera(1, c.gesture);
        camera(2, c.gesture);
        std::string const move = std::to_string(c.move);
        EXPECT_EQ(recorder->take(), (Calls{"start map " + move, "end map " + move, "callback map 1"}));
    }
}

TEST_F(EventMediatorTest, GuiEventsReachTheHostAndGuiMovesDoNot) {
    // Types 0 and 4 to 7 come out unchanged, in the order sent. Type 8 is the one that must leave
    // no line.
    for (std::uint32_t type : {0u, 4u, 5u, 6u, 7u, 8u}) {
        app::event::GuiApplicationEvent event;
        event.type = type;
        event.setGuiComponentId("button");
        dispatch(0, event);
    }
    EXPECT_EQ(recorder->take(), (Calls{"gui map [] button 0", "gui map [] button 4", "gui map [] button 5",
                                       "gui map [] button 6", "gui map [] button 7"}));
}

TEST_F(EventMediatorTest, ViewEventsTapsFocusAndZones) {
    view::event::RenderViewInteractionEvent tap;
    tap.type = 12;
    tap.actionType = 4;
    tap.setRenderView(view.get());
    tap.setCenterPoint({3.5f, 4.5f});
    // Sent to the view directly, not through a category dispatcher. The expected click type is 0
    // although the gesture is 4, which would be 2 for a label click.
    view->dispatch(tap);

    // The event says focused; the view's touch manager, which decides, does not.
    view::event::FocusChangedEvent focus;
    focus.setRenderView(view.get());
    focus.setFocus(true);
    view->dispatch(focus);
    // Without a view as its source the focus event cannot be answered.
    view::event::FocusChangedEvent orphan;
    view->dispatch(orphan);

    app::event::MapZoneAppEvent zone;
    zone.type = 0;
    zone.zoneType = "mall";
    zone.zoneId = "z1";
    zone.zoneDetailId = "d1";
    zone.zoneDetails = {"a", "b"};
    zone.zoneLinkInfos["a"] = {{"z2", "d2"}};
    dispatch(104, zone);
    // The same zone sent again as type 1 is reported as removed, and that call carries no links.
    zone.type = 1;
    dispatch(104, zone);

    EXPECT_EQ(recorder->take(), (Calls{"tap map 0 3.5 4.5", "focus map 0", "zone+ map mall z1 d1 2 z2",
                                       "zone- map mall z1 d1 2"}));
}

TEST_F(EventMediatorTest, SkippingAndAMissingPlatformInterfaceDropEvents) {
    auto const mediator = module->getEventMediator("map");
    mediator->skipEvent(true);
    label(0);
    // Type 2 is the camera callback, so skipping is checked for camera events as well as for
    // clicks.
    camera(2, 0);
    EXPECT_EQ(recorder->take(), Calls{});
    mediator->skipEvent(false);
    label(0);
    EXPECT_EQ(recorder->take().size(), 1u);

    harness.engine().setAppPlatformInterface(nullptr);
    label(0);
    camera(2, 0);
    EXPECT_EQ(recorder->take(), Calls{});
}

TEST_F(EventMediatorTest, AMediatorOutlivingItsViewGoesQuietly) {
    harness.engine().removeRenderView("map");
    // Drops the test's own reference too, so the mediator is removed after both the engine and the
    // fixture have let go of the view.
    view.reset();
    EXPECT_NO_FATAL_FAILURE(module->removeEventMediator("map"));
    EXPECT_EQ(module->getEventMediator("map"), nullptr);
    // A new view of the same name gets a fresh mediator that works.
    view = addMapView("map");
    // The new view has had none of the extra categories added to it, so only the label event is
    // tried on it.
    module->addEventMediator("map");
    label(4);
    EXPECT_EQ(recorder->take(), (Calls{"poi map shop 0 poi-1 5 2"}));
}

TEST_F(EventMediatorTest, PanoramaEventsArriveOnlyFromAGivenDispatcherAndOnlyOverASphere) {
    auto const mediator = module->getEventMediator("map");
    LogCapture log;
    mediator->setPanoramaEventDispatcher(nullptr);
    EXPECT_TRUE(log.contains("[map]EventMediator: no panorama dispatcher to listen to"));

    auto const dispatcher = std::make_shared<app::event::PanoramaEventDispatcher>(&harness.engine(), view.get());
    // Builds a result event (type 0) with the given outcome. The two equal addresses are
    // deliberate: the expected count of 2 shows that duplicates are kept.
    auto result = [](std::uint32_t outcome) {
        app::event::WayscopeEvent event(nullptr, 0, outcome);
        event.setPanoramaId("p-1");
        event.setMenus({"2024.05", "2019.07"});
        event.setAddressList({"a", "a"});
        event.setPosition({5.0, 6.0, 0.0});
        return event;
    };
    // Nothing is heard from a dispatcher before it is given.
    dispatcher->dispatch(result(0));
    EXPECT_EQ(recorder->take(), Calls{});

    mediator->setPanoramaEventDispatcher(dispatcher);
    dispatcher->dispatch(result(0));
    dispatcher->dispatch(result(2));
    auto other = result(0);
    // Same content as the first result except for the spot type, and it must add no third line to
    // the two expected below.
    other.setSpotType(panorama::PanoramaType{1});
    dispatcher->dispatch(other);
    EXPECT_EQ(recorder->take(), (Calls{"pano-result map 0 [p-1] 2 2 5", "pano-result map 2 [p-1] 2 2 5"}));

    // An update names the sphere's panorama: a map view has none.
    dispatcher->dispatch(app::event::WayscopeEvent(nullptr, 2, 0));
    EXPECT_EQ(recorder->take(), Calls{});
    EXPECT_TRUE(log.contains("[map]panorama update dropped: no panorama sphere"));

    mediator->skipEvent(true);
    dispatcher->dispatch(result(0));
    EXPECT_EQ(recorder->take(), Calls{});
}

// Needs no engine or view, as both conversions are static. Read as signed, 0xFFFFFFFF would be -1
// and slip past a check of the upper bound alone, so it tests that the id is compared as unsigned.
TEST(EventMediatorTypesTest, GestureIdsAboveTheTablesFallBack) {
    EXPECT_EQ(EventMediator::convertToClickType(1000), 3);
    EXPECT_EQ(EventMediator::convertToMoveType(0xFFFFFFFFu), 9);
}

}  // namespace
