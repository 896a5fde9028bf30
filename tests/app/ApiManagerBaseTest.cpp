/*
 * Tests the common behaviour of API managers: initialize, enable, disable and release, the way
 * they follow their view's visibility, and their lookup by key. The test managers override the
 * four protected hooks and write each call into one journal, so a test can compare the order of
 * hooks across several managers with a list. The fixture supplies a started render view and an
 * engine, and builds managers that share its journal. Tests clear the journal between steps, so
 * each comparison covers only what happened since.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "view/RenderViewRig.h"

namespace varmo::test::appevent {
namespace {

using varmo::app::api::ApiManagerBase;
using varmo::app::api::IApiManager;
using Journal = std::vector<std::string>;

// Writes "<name>:<hook>" into a shared journal; a hook may note whether the
// manager counted as enabled while it ran.
template <class I>
class JournalManager : public ApiManagerBase<I> {
public:
    JournalManager(varmo::app::IAppEngine* engine, varmo::view::IRenderView* view, std::string const& name,
                   std::shared_ptr<Journal> journal)
        : ApiManagerBase<I>(engine, view, name), journal(std::move(journal)) {}
    // Runs before the base destructor, so getName() still works here. The entry has no "+" or "-",
    // which sets it apart from the hooks' entries.
    ~JournalManager() override { journal->push_back(this->getName() + ":destroyed"); }

    bool throwOnInitialize = false;
    std::shared_ptr<Journal> journal;

protected:
    // The note comes before the throw, so a failing initialisation still leaves its entry.
    void _doInitialize() override {
        note("initialize");
        if (throwOnInitialize) {
            throw std::runtime_error("broken");
        }
    }
    void _doRelease() override { note("release"); }
    void _doEnable() override { note("enable"); }
    void _doDisable() override { note("disable"); }

private:
    // The sign is read while the hook runs: "a:disable+" means that the manager still counted as
    // enabled inside its disable hook, "a:release-" that it no longer did. The base depends on the
    // template parameter, so its members need "this->".
    void note(char const* hook) {
        journal->push_back(this->getName() + ":" + hook + (this->isEnable() ? "+" : "-"));
    }
};

class CameraLikeManager : public JournalManager<IApiManager> {
public:
    using JournalManager::JournalManager;
    // The local static is built on the first call and lives to the end of the program, so the
    // returned reference stays valid.
    static std::string const& GetName() {
        static std::string const name = "map_camera_manager";
        return name;
    }
    static std::shared_ptr<CameraLikeManager> Get(varmo::app::IAppEngine* engine, varmo::view::IRenderView* view) {
        return varmo::app::api::GetApiManager<CameraLikeManager>(engine, view);
    }
};

// A manager interface with operations of its own after the common ones, as
// the managers that receive touches have.
class ITouchingManager : public IApiManager {
public:
    virtual void onTouchEvent(int phase) = 0;
    virtual void resetTouchEvents() = 0;
};

class TouchingManager : public JournalManager<ITouchingManager> {
public:
    using JournalManager::JournalManager;
    // Touches go into a list of their own and leave the journal to the lifecycle hooks.
    void onTouchEvent(int phase) override { phases.push_back(phase); }
    void resetTouchEvents() override { phases.clear(); }
    std::vector<int> phases;
};

// Managers of a real render view.
class ApiManagerBaseTest : public ::testing::Test {
protected:
    ApiManagerBaseTest() : engine(dir.path(), dir.path()) {}

    void SetUp() override {
        VARMO_APP_START_RIG(rig);
        view = rig.view.get();
    }

    template <class M = JournalManager<IApiManager>>
    std::shared_ptr<M> make(std::string const& name) {
        return std::make_shared<M>(&engine, view, name, journal);
    }

    // Members are built in this order and destroyed in reverse: the engine takes its paths from
    // the directory, so the directory must come first and outlive it.
    ScopedTempDir dir;
    TestEngine engine;
    view::RenderViewRig rig;
    // Not owned: it points into the rig and is null until SetUp has started it.
    varmo::view::RenderView* view = nullptr;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(ApiManagerBaseTest, InitializeRunsItsHookOnceAndNeitherEnablesNorCatches) {
    auto const manager = make("a");
    EXPECT_EQ(manager->getName(), "a");
    manager->initialize();
    manager->initialize();
    EXPECT_EQ(*journal, (Journal{"a:initialize-"}));
    EXPECT_FALSE(manager->isEnable());
    EXPECT_TRUE(manager->isInitialized());

    auto const broken = make("b");
    broken->throwOnInitialize = true;
    EXPECT_THROW(broken->initialize(), std::runtime_error);
    // A hook that throws does not undo the state: the manager counts as initialised although its
    // exception reached the caller.
    EXPECT_TRUE(broken->isInitialized());
}

TEST_F(ApiManagerBaseTest, EnableIgnoresInitialisationAndDisableRunsItsHookWhileStillEnabled) {
    auto const manager = make("a");
    manager->enable();
    manager->enable();
    EXPECT_TRUE(manager->isEnable());
    manager->disable();
    manager->disable();
    EXPECT_FALSE(manager->isEnable());
    EXPECT_EQ(*journal, (Journal{"a:enable+", "a:disable+"}));
}

TEST_F(ApiManagerBaseTest, ManagersFollowTheirViewsVisibility) {
    auto const first = make("a");
    auto const second = make("b");
    auto const idle = make("c");
    for (auto const& manager : {first, second, idle}) {
        manager->initialize();
    }
    first->enable();
    second->enable();
    journal->clear();

    // The third manager was never enabled, so hiding the view writes no "c:disable+".
    view->setVisible(false);
    EXPECT_FALSE(first->isEnable());
    EXPECT_FALSE(second->isEnable());
    EXPECT_EQ(*journal, (Journal{"a:disable+", "b:disable+"}));

    // Showing the view enables every manager, the idle one included.
    journal->clear();
    view->setVisible(true);
    EXPECT_TRUE(first->isEnable());
    EXPECT_TRUE(idle->isEnable());
    EXPECT_EQ(*journal, (Journal{"a:enable+", "b:enable+", "c:enable+"}));

    // Event 8 from another view is not about this one.
    journal->clear();
    TestRenderView other("other");
    other.setVisible(false);
    // Sent through this view's own dispatch but naming the other, hidden view as its sender, so
    // only a check of the sender keeps the managers enabled.
    view->dispatch(base::event::Event(&other, 8));
    EXPECT_TRUE(journal->empty());
    EXPECT_TRUE(first->isEnable());
}

TEST_F(ApiManagerBaseTest, ReleaseDisablesRunsItsHookAndStopsFollowingTheView) {
    auto const never = make("never");
    // Releasing a manager that was never initialised runs no hook.
    never->release();
    EXPECT_TRUE(journal->empty());

    auto const manager = make("a");
    manager->initialize();
    manager->enable();
    journal->clear();
    manager->release();
    // Release disables first, while the manager is enabled, and runs its own hook after that,
    // hence "+" and then "-".
    EXPECT_EQ(*journal, (Journal{"a:disable+", "a:release-"}));
    EXPECT_FALSE(manager->isEnable());
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_EQ(manager->getRenderView(), nullptr);
    EXPECT_EQ(manager->getEngine(), nullptr);

    journal->clear();
    view->setVisible(false);
    view->setVisible(true);
    // A second release adds no entry, and no listener for event 8 is left on the view.
    manager->release();
    EXPECT_TRUE(journal->empty());
    EXPECT_TRUE(view->getEventListeners(8)->empty());
}

TEST_F(ApiManagerBaseTest, DestructionRunsNoHook) {
    {
        auto manager = make("b");
        manager->initialize();
        manager->enable();
        journal->clear();
    }
    // The manager was initialised and enabled when its last owner let go, yet neither disable nor
    // release was noted.
    EXPECT_EQ(*journal, (Journal{"b:destroyed"}));
}

TEST_F(ApiManagerBaseTest, TheBaseServesAnInterfaceWithMoreOperations) {
    auto const manager = make<TouchingManager>("gestures");
    std::shared_ptr<ITouchingManager> const touching = manager;
    touching->initialize();
    touching->onTouchEvent(2);
    EXPECT_EQ(manager->phases, (std::vector<int>{2}));
    // Not enabled yet, so hiding adds nothing; showing then gives the single "enable+".
    view->setVisible(false);
    view->setVisible(true);
    EXPECT_TRUE(touching->isEnable());
    touching->release();
    EXPECT_EQ(*journal, (Journal{"gestures:initialize-", "gestures:enable+", "gestures:disable+",
                                 "gestures:release-"}));
}

TEST_F(ApiManagerBaseTest, GetFindsTheManagerRegisteredUnderItsKey) {
    EXPECT_FALSE(CameraLikeManager::Get(&engine, view));
    auto const viewManager = std::make_shared<RegistryViewManager>();
    engine.setViewManager(view, viewManager);
    EXPECT_FALSE(CameraLikeManager::Get(&engine, view));

    // Another class under the key is not it.
    viewManager->addApiManager(make("map_camera_manager"));
    EXPECT_FALSE(CameraLikeManager::Get(&engine, view));

    // Frees the key before the manager of the right class takes it.
    viewManager->removeApiManager("map_camera_manager");
    auto const camera = make<CameraLikeManager>(CameraLikeManager::GetName());
    viewManager->addApiManager(camera);
    EXPECT_EQ(CameraLikeManager::Get(&engine, view), camera);
    EXPECT_FALSE(CameraLikeManager::Get(nullptr, view));
    TestRenderView other("other");
    EXPECT_FALSE(CameraLikeManager::Get(&engine, &other));
}

}  // namespace
}  // namespace varmo::test::appevent
