// Panorama events: the request result record a panorama event carries, and
// the dispatchers of a panorama view's event manager.

#include <gtest/gtest.h>

#include <json/reader.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/event/PanoramaEventDispatcher.h"
#include "varmo/app/event/WayscopeEvent.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/panorama/event/PanoramaEventType.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::test::panorama {
namespace {

using app::event::PanoramaApplicationEventManager;
using app::event::WayscopeEvent;
using StringList = std::vector<std::string>;

std::shared_ptr<varmo::panorama::data::WayscopeResult> resultFrom(std::string const& text) {
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
    auto result = std::make_shared<varmo::panorama::data::WayscopeResult>();
    result->updateWithJsonValue(value);
    return result;
}

TEST(WayscopeEventRecord, RequestResultGivesOneMenuAndAddressPerShot) {
    auto const result = resultFrom(R"({"id": "11", "addr": "1 Main St", "shot_date": "2021-03-04",
        "wtmx": 200000, "wtmy": 500000, "spot": [{"id": "12"}, {"id": "13"}],
        "past": [{"id": "9", "shot_date": "2015-06-01"}, {"id": "10", "shot_date": "2019-05-13"}]})");
    WayscopeEvent event(nullptr, ::varmo::panorama::event::PanoramaEventTypeRequest,
                        ::varmo::panorama::event::PanoramaRequestResultReceived);
    event.setData(result);
    EXPECT_EQ(event.getMenus(), (StringList{"2021.03", "2019.05", "2015.06"}));
    EXPECT_EQ(event.getAddressList(), (StringList{"1 Main St", "1 Main St", "1 Main St"}));
    EXPECT_EQ(event.getPanoramaId(), "11");
    EXPECT_EQ(event.getPosition(), result->getPosition());
    EXPECT_EQ(event.getSpots(), result->getSpots());
    EXPECT_EQ(event.getSpotType(), ::varmo::panorama::PanoramaTypeWayscope);
    EXPECT_EQ(event.type, 0u);
    EXPECT_EQ(event.actionType, 0u);

    // Without past shots both lists hold the current shot alone.
    WayscopeEvent single;
    single.setData(resultFrom(R"({"id": "5", "addr": "x", "shot_date": "2020-01-02"})"));
    EXPECT_EQ(single.getMenus(), (StringList{"2020.01"}));
    EXPECT_EQ(single.getAddressList(), (StringList{"x"}));
}

TEST(WayscopeEventRecord, EventsWithoutAResultCarryOnlyTypeAndCode) {
    WayscopeEvent event(nullptr, ::varmo::panorama::event::PanoramaEventTypeState,
                        ::varmo::panorama::event::PanoramaStatePositioned);
    event.setData(nullptr);
    EXPECT_EQ(event.type, 2u);
    EXPECT_EQ(event.actionType, 4u);
    EXPECT_TRUE(event.getMenus().empty());
    EXPECT_TRUE(event.getAddressList().empty());
    EXPECT_TRUE(event.getPanoramaId().empty());
    EXPECT_TRUE(event.getSpots().empty());
    EXPECT_EQ(event.getSpotType(), 0);
    EXPECT_EQ(event.getPosition(), app::event::PanoramaEvent::Vector3::Zero());
}

// A panorama view's event manager over a test render view that the engine
// lists.
class PanoramaEventManagerTest : public ::testing::Test {
protected:
    PanoramaEventManagerTest() : engine(dir.path(), dir.path()) {}

    ScopedTempDir dir;
    TestEngine engine;
    std::shared_ptr<TestRenderView> view = std::make_shared<TestRenderView>("pano");
};

TEST_F(PanoramaEventManagerTest, CategoriesOfAPanoramaView) {
    engine.addRenderView(view);
    PanoramaApplicationEventManager manager(&engine, view.get());
    // In the order the panorama view configuration asks for them.
    for (std::uint32_t category : {1u, 1000u, 3u, 4u, 2u, 200u, 0u}) {
        manager.addEventCategory(category);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<app::event::GuiEventDispatcher>(manager.getEventDispatcher(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<app::event::CameraEventDispatcher>(manager.getEventDispatcher(1)));
    EXPECT_FALSE(manager.getEventDispatcher(2));
    EXPECT_FALSE(manager.getEventDispatcher(3));
    EXPECT_EQ(manager.getEventDispatcher(4), view);
    EXPECT_TRUE(std::dynamic_pointer_cast<app::event::PanoramaEventDispatcher>(manager.getEventDispatcher(200)));
    EXPECT_EQ(manager.getEventDispatcher(1000), view->getSceneManager()->getCamera());
    for (std::uint32_t category : {5u, 100u, 102u, 103u, 104u}) {
        manager.addEventCategory(category);
        EXPECT_FALSE(manager.getEventDispatcher(category)) << category;
    }
}

TEST_F(PanoramaEventManagerTest, AskingAgainKeepsTheDispatcherAndItsListeners) {
    engine.addRenderView(view);
    PanoramaApplicationEventManager manager(&engine, view.get());
    manager.addEventCategory(200);
    auto const first = manager.getEventDispatcher(200);
    int calls = 0;
    std::vector<std::string> menus;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const& e) {
            ++calls;
            menus = static_cast<WayscopeEvent const&>(e).getMenus();
        });
    manager.addEventListener(200, 0, listener);
    manager.addEventCategory(200);
    EXPECT_EQ(manager.getEventDispatcher(200), first);

    WayscopeEvent event(nullptr, 0, 0);
    event.setData(resultFrom(R"({"shot_date": "2020-01-02"})"));
    manager.getEventDispatcher(200)->dispatch(event);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(menus, (StringList{"2020.01"}));
    // Another type reaches no listener of type 0.
    manager.getEventDispatcher(200)->dispatch(WayscopeEvent(nullptr, 2, 3));
    EXPECT_EQ(calls, 1);
}

TEST_F(PanoramaEventManagerTest, AViewTheEngineDoesNotListGetsNoViewCategory) {
    PanoramaApplicationEventManager manager(&engine, view.get());
    manager.addEventCategory(4);
    EXPECT_FALSE(manager.getEventDispatcher(4));
    // Once listed, asking again enters it.
    engine.addRenderView(view);
    manager.addEventCategory(4);
    EXPECT_EQ(manager.getEventDispatcher(4), view);

    PanoramaApplicationEventManager withoutEngine(nullptr, view.get());
    withoutEngine.addEventCategory(4);
    withoutEngine.addEventCategory(200);
    EXPECT_FALSE(withoutEngine.getEventDispatcher(4));
    EXPECT_TRUE(withoutEngine.getEventDispatcher(200));
}

}  // namespace
}  // namespace varmo::test::panorama
