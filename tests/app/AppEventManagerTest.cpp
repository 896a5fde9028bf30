#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AppTestSupport.h"
#include "support/SceneDoubles.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/app/event/MapZoneEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/event/ZoneLayerEvent.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "view/RenderViewRig.h"

namespace varmo::test::appevent {
namespace {

using base::event::Event;
using varmo::app::event::MapAppEventManager;

// A listener that counts its calls and keeps the last event's sender.
struct Counter {
    int calls = 0;
    base::object::IObject const* sender = nullptr;
    base::event::EventListenerPtr listener =
        base::functional::MakeDelegate<void(Event const&)>([this](Event const& e) {
            ++calls;
            sender = e.sender;
        });
};

// A map view's event manager over a real render view that the engine lists.
class AppEventManagerTest : public ::testing::Test {
protected:
    AppEventManagerTest() : engine(dir.path(), dir.path()) {}

    void SetUp() override {
        VARMO_APP_START_RIG(rig);
        view = rig.view;
        engine.addRenderView(view);
        made = std::make_unique<MapAppEventManager>(&engine, view.get());
    }

    // Dispatches a bare event of the type through the category's dispatcher.
    void raise(std::uint32_t category, std::uint32_t type = 0) {
        auto const dispatcher = manager().getEventDispatcher(category);
        ASSERT_TRUE(dispatcher);
        dispatcher->dispatch(Event(nullptr, type));
    }
    std::shared_ptr<RecordingLayer> addZoneLayer(std::string const& name) {
        auto layer = std::make_shared<RecordingLayer>(name);
        view->getSceneManager()->addLayer(layer, false);
        return layer;
    }

    MapAppEventManager& manager() { return *made; }

    ScopedTempDir dir;
    TestEngine engine;
    view::RenderViewRig rig;
    std::shared_ptr<varmo::view::RenderView> view;
    std::unique_ptr<MapAppEventManager> made;
};

TEST_F(AppEventManagerTest, CategoriesOfAMapView) {
    for (std::uint32_t category : {1u, 1000u, 3u, 4u, 100u, 2u, 0u}) {
        manager().addEventCategory(category);
    }
    EXPECT_TRUE(
        std::dynamic_pointer_cast<varmo::app::event::CameraEventDispatcher>(manager().getEventDispatcher(1)));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<varmo::app::event::GuiEventDispatcher>(manager().getEventDispatcher(0)));
    EXPECT_TRUE(
        std::dynamic_pointer_cast<varmo::app::event::ShapeEventDispatcher>(manager().getEventDispatcher(2)));
    EXPECT_FALSE(manager().getEventDispatcher(3));
    EXPECT_FALSE(manager().getEventDispatcher(101));
    EXPECT_EQ(manager().getEventDispatcher(4), view);
    EXPECT_EQ(manager().getEventDispatcher(1000), view->getSceneManager()->getCamera());

    // An existing category keeps its dispatcher.
    auto const camera = manager().getEventDispatcher(1);
    manager().addEventCategory(1);
    EXPECT_EQ(manager().getEventDispatcher(1), camera);
}

TEST_F(AppEventManagerTest, SceneCameraTransformRebuildsReachItsListeners) {
    manager().addEventCategory(1000);
    Counter moved;
    manager().addEventListener(1000, 0, moved.listener);
    auto const& camera = view->getSceneManager()->getCamera();
    camera->updateTransform();
    EXPECT_EQ(moved.calls, 1);
    EXPECT_EQ(moved.sender, camera.get());
}

TEST_F(AppEventManagerTest, RenderViewCategoryNeedsTheEngineToListTheView) {
    TestRenderView unlisted("elsewhere");
    MapAppEventManager other(&engine, &unlisted);
    other.addEventCategory(4);
    EXPECT_FALSE(other.getEventDispatcher(4));

    manager().addEventCategory(4);
    Counter tapped;
    manager().addEventListener(4, 12, tapped.listener);
    view->dispatch(Event(view.get(), 12));
    EXPECT_EQ(tapped.calls, 1);
}

TEST_F(AppEventManagerTest, ListenerForAMissingCategoryIsNeitherAttachedNorRemembered) {
    Counter clicked;
    manager().addEventListener(102, 0, clicked.listener);
    manager().addEventCategory(102);
    raise(102);
    manager().applyEventListener();
    raise(102);
    EXPECT_EQ(clicked.calls, 0);
    // Removing from a missing category is ignored as well.
    manager().removeEventListener(5, 0, clicked.listener);
}

TEST_F(AppEventManagerTest, OnlyTheLastListenerOfAPairIsRemembered) {
    manager().addEventCategory(1);
    manager().applyEventListener();
    Counter first;
    Counter second;
    manager().addEventListener(1, 0, first.listener);
    manager().addEventListener(1, 0, second.listener);
    raise(1);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);

    manager().unapplyEventListener();
    EXPECT_FALSE(manager().isApplied());
    raise(1);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(AppEventManagerTest, ListenerAddedWhileNotAppliedIsAttachedTwiceByApply) {
    manager().addEventCategory(1);
    Counter moved;
    manager().addEventListener(1, 1, moved.listener);
    raise(1, 1);
    EXPECT_EQ(moved.calls, 1);
    manager().applyEventListener();
    manager().applyEventListener();
    raise(1, 1);
    EXPECT_EQ(moved.calls, 3);
    // Other types of the category are not touched.
    raise(1, 0);
    EXPECT_EQ(moved.calls, 3);
}

TEST_F(AppEventManagerTest, RemoveForgetsThePairAndDetachesTheGivenDelegate) {
    manager().addEventCategory(0);
    manager().applyEventListener();
    Counter gui;
    manager().addEventListener(0, 4, gui.listener);
    manager().removeEventListener(0, 4, gui.listener);
    raise(0, 4);
    EXPECT_EQ(gui.calls, 0);
    // Nothing remembered: a rebuild attaches nothing.
    manager().unapplyEventListener();
    manager().applyEventListener();
    raise(0, 4);
    EXPECT_EQ(gui.calls, 0);
}

TEST_F(AppEventManagerTest, RemovedCategoryComesBackWithoutItsListeners) {
    manager().addEventCategory(1);
    manager().applyEventListener();
    Counter moved;
    manager().addEventListener(1, 0, moved.listener);
    manager().removeEventCategory(1);
    EXPECT_FALSE(manager().getEventDispatcher(1));
    manager().addEventCategory(1);
    raise(1);
    EXPECT_EQ(moved.calls, 0);
    // The next unapply and apply attach the remembered listener again.
    manager().unapplyEventListener();
    manager().applyEventListener();
    raise(1);
    EXPECT_EQ(moved.calls, 1);
}

TEST_F(AppEventManagerTest, ZoneCategoryFollowsTheGatheredZoneLayerSet) {
    auto const first = addZoneLayer("zone-a");
    auto const second = addZoneLayer("zone-b");
    manager().addZoneLayer("zone-a");
    manager().addEventCategory(104);
    auto const zones = manager().getZoneDispatcher();
    ASSERT_TRUE(zones);
    EXPECT_EQ(manager().getEventDispatcher(104), zones);
    Counter created;
    manager().addEventListener(104, 0, created.listener);

    scene::layer::event::ZoneLayerEvent entered(nullptr, 0);
    second->dispatch(entered);
    EXPECT_EQ(created.calls, 0);

    // Adding the category again only hands the grown set to the same
    // dispatcher.
    manager().addZoneLayer("zone-b");
    manager().addEventCategory(104);
    EXPECT_EQ(manager().getZoneDispatcher(), zones);
    EXPECT_EQ(zones->getZoneLayerSet(), (std::set<std::string>{"zone-a", "zone-b"}));
    second->dispatch(entered);
    first->dispatch(entered);
    EXPECT_EQ(created.calls, 2);

    manager().removeEventCategory(104);
    EXPECT_FALSE(manager().getEventDispatcher(104));
    EXPECT_FALSE(manager().getZoneDispatcher());

    manager().addZoneLayer("zone-c");
    manager().addEventCategory(104);
    ASSERT_TRUE(manager().getZoneDispatcher());
    EXPECT_NE(manager().getZoneDispatcher(), zones);
    EXPECT_EQ(manager().getZoneDispatcher()->getZoneLayerSet(),
              (std::set<std::string>{"zone-a", "zone-b", "zone-c"}));
}

TEST_F(AppEventManagerTest, ReleaseEmptiesTheTableAndClearsEveryDispatcher) {
    for (std::uint32_t category : {1u, 4u, 1000u}) {
        manager().addEventCategory(category);
    }
    manager().applyEventListener();
    auto const camera = manager().getEventDispatcher(1);
    Counter direct;
    camera->addEventListener(0, direct.listener);
    Counter tapped;
    manager().addEventListener(4, 12, tapped.listener);

    manager().release();
    EXPECT_FALSE(manager().isApplied());
    EXPECT_FALSE(manager().getEventDispatcher(1));
    EXPECT_FALSE(manager().getEventDispatcher(4));
    camera->dispatch(Event(nullptr, 0));
    view->dispatch(Event(view.get(), 12));
    EXPECT_EQ(direct.calls, 0);
    EXPECT_EQ(tapped.calls, 0);
}

}  // namespace
}  // namespace varmo::test::appevent
