// The view manager over a test view with a scripted content manager: the
// manager registry, the document request, builds and failures, the lazy
// refresh and release. The view's terrain is built on a real OpenGL ES
// device; the view itself draws nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/viewmanager/ViewManagerTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/app/api/MapZoneManager.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/config/IConfig.h"
#include "varmo/app/config/MapConfigBase.h"
#include "varmo/app/config/MapViewManager.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/config/ViewInfoCacheUpdator.h"
#include "varmo/app/config/reader/JsonTypeReaderToViewResult.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/layer/IZoneLayer.h"

namespace varmo::test::viewmanager {
namespace {

using app::config::MapViewInfo;
using app::config::MapViewManager;
using app::config::ViewInfoBase;
using app::config::ViewInfoCacheUpdator;
using app::config::ViewInfoData;
using ObjectPtr = std::shared_ptr<base::object::IObject>;
using IViewManagerStrings = app::config::IViewManager::StringList;

// The view manager with its protected hooks reachable.
class OpenMapViewManager : public MapViewManager {
public:
    using MapViewManager::_disableAllManagers;
    using MapViewManager::_enableAllManagers;
    using MapViewManager::_resetUi;
    using MapViewManager::MapViewManager;
};

// Notes, after each manager has been registered and initialised, which
// managers of the map's table it could find then.
class ProbingMapViewManager : public OpenMapViewManager {
public:
    using OpenMapViewManager::OpenMapViewManager;
    // The base class registers and initialises first, so by the time the table is searched the
    // added manager can find itself. The search follows table order, which lets a test compare
    // each list directly with a growing prefix of the table.
    void addApiManager(ApiManagerPtr const& added) override {
        OpenMapViewManager::addApiManager(added);
        // The entry is made here even if the search finds nothing, so an empty list means
        // "registered but found none".
        auto& found = foundAtInitialisation[added->getName()];
        for (auto const& entry : app::factory::MapApiManagerFactories()) {
            if (getApiManager(entry.name)) {
                found.emplace_back(entry.name);
            }
        }
    }
    std::map<std::string, std::vector<std::string>> foundAtInitialisation;
};

// Restores both service addresses after a test.
struct AddressGuard {
    // Both addresses are static and outlive a test, so they go back to the empty string, whatever
    // they held before. Without this a later test would build its requests on an address left over
    // from an earlier one.
    ~AddressGuard() {
        ViewInfoBase::SetDevConfigAddress("");
        ViewInfoBase::SetSvcConfigAddress("");
    }
};

// The member order matters, since destruction runs backwards: the manager goes before the view it
// points to by raw pointer, the view before the engine, and the engine before the temporary
// directory whose path it was given. A test calls make() itself, so that it can prepare the
// engine, the view or a log capture beforehand.
class ViewManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_APP_START_RIG(rig);
        view = std::make_shared<ScriptedView>("map", journal);
        view->setGraphicsDevice(rig.device.get());
        view->setViewport({0, 0, 64, 48});
        view->setGeometryManager(std::shared_ptr<geometry::IGeometryManager>(
            geometry::factory::CreateGeometryManager(view.get(), nullptr)));
        engine.addRenderView(view);
        // info() leaves the service stage at its default, which selects this dev address, so
        // requests in the tests below start with it.
        ViewInfoBase::SetDevConfigAddress("https://views.test/v1/view/Z4Rv2/");
    }

    void TearDown() override {
        // The pointer is null when a test never called make(), or when it released the manager
        // itself and then reset the pointer. Tests that release by hand have to reset it, or
        // release() would run a second time here.
        if (manager) {
            manager->release();
        }
    }

    // Makes, registers with the engine and initialises the manager.
    void make() {
        // The manager keeps a raw pointer to the view, so the fixture's shared pointer must keep
        // that view alive. The manager is made known to the engine before it is initialised; a
        // test that builds its own manager type has to follow the same order.
        manager = std::make_shared<OpenMapViewManager>(&engine, view.get());
        engine.setViewManager(view.get(), manager);
        manager->initialize();
    }

    // Counts view events 3, 4 and 5.
    void listen() {
        // Events are recorded in order of arrival, so comparing the whole vector checks order and
        // count at once. In the tests below 3 follows a finished build, 4 a document that could
        // not be used and 5 a refresh that was applied.
        for (unsigned int type : {3u, 4u, 5u}) {
            auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
                [this, type](base::event::Event const&) { events.push_back(type); });
            view->addEventListener(type, listener);
            listeners.push_back(listener);
        }
    }

    // The name becomes the manager's style id when the record is given to createView; it does not
    // show up in the request address. The timeout of 5000 is a recognisable value that the request
    // test looks for.
    std::shared_ptr<MapViewInfo> info(std::string const& name = "default") {
        ViewInfoData data;
        data.viewInfoName = name;
        data.timeout = 5000;
        return std::make_shared<MapViewInfo>(data);
    }

    // The object is returned even when the registry refuses it as a duplicate, so a caller must
    // not take a non-null result as proof that it was registered.
    std::shared_ptr<JournalManager> addManager(std::string const& name) {
        auto added = std::make_shared<JournalManager>(&engine, view.get(), name, journal);
        manager->addApiManager(added);
        return added;
    }

    JournalContentManager& content() { return *view->contentManager; }
    // The reader exists once the manager has been initialised, so make() has to come first; before
    // that, at(0) throws instead of reading past the end.
    ObjectPtr nullResult() { return content().readers.at(0)->getNullData(); }

    view::RenderViewRig rig;
    ScopedTempDir dir{"varmo-view-manager"};
    TestEngine engine{dir.path(), dir.path()};
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<ScriptedView> view;
    std::shared_ptr<OpenMapViewManager> manager;
    std::vector<base::event::EventListenerPtr> listeners;
    std::vector<unsigned int> events;
    AddressGuard addresses;
};

// ---- view infos ----

TEST(ViewInfoRecordTest, AddressIsTheChosenBaseFollowedByApplicationAndKind) {
    // The guard is a local here because this test does not use the fixture, and it also resets the
    // addresses when an assertion leaves the test early.
    AddressGuard guard;
    ViewInfoBase::SetDevConfigAddress("https://dev.test/v1/view/Z4Rv2/");
    ViewInfoBase::SetSvcConfigAddress("https://svc.test/v1/view/Z4Rv2/");
    struct Case {
        int serviceStage;
        std::string appName;
        std::string kind;
        std::string expected;
    } const cases[] = {
        {1, "varmomap", "map", "https://svc.test/v1/view/Z4Rv2/varmomap/map"},
        {7, "varmomap", "map", "https://svc.test/v1/view/Z4Rv2/varmomap/map"},
        {0, "varmomap", "map", "https://dev.test/v1/view/Z4Rv2/varmomap/map"},
        {0, "other", "night", "https://dev.test/v1/view/Z4Rv2/other/night"},
    };
    // The address is the base, the application, a slash and the kind. Stage 0 takes the dev base
    // and the non-zero stages 1 and 7 take the svc base, so 0 with "other" and "night" gives the
    // dev base followed by "other/night".
    for (auto const& c : cases) {
        ViewInfoData data;
        data.serviceStage = c.serviceStage;
        data.appName = c.appName;
        data.viewKind = c.kind;
        EXPECT_EQ(MapViewInfo(data).getUri().getUri(), c.expected) << c.serviceStage;
    }
    EXPECT_EQ(ViewInfoBase::ConfigAddress(true), "https://dev.test/v1/view/Z4Rv2/");
    EXPECT_EQ(ViewInfoBase::ConfigAddress(false), "https://svc.test/v1/view/Z4Rv2/");

    // No built-in host: without an address the request has none either.
    ViewInfoBase::SetDevConfigAddress("");
    // The svc address is still set at this point, so the empty result also shows that a missing
    // dev address does not fall back to the other one.
    LogCapture log;
    EXPECT_EQ(MapViewInfo(ViewInfoData{}).getUri().getUri(), "");
    EXPECT_EQ(log.count("no view information address is set"), 1u);
}

TEST(ViewInfoRecordTest, MakesAnUninitialisedMapViewManagerAndClonesItsRecord) {
    ViewInfoData data;
    data.appName = "someapp";
    data.timeout = 1234;
    MapViewInfo viewInfo(data);
    TestRenderView view("map");
    LogCapture log;
    // A null engine is enough because this call only constructs the manager. The event manager
    // appears during initialize(), which the caller still has to run.
    auto made = viewInfo.createViewManager(nullptr, &view);
    EXPECT_EQ(log.count("start to make a map view"), 1u);
    ASSERT_TRUE(std::dynamic_pointer_cast<MapViewManager>(made));
    EXPECT_EQ(made->getType(), 1);
    EXPECT_FALSE(made->getAppEventManager()) << "not initialised";

    // The clone comes back as a base type, so the cast checks that the concrete type survived, and
    // the two fields check that the record was copied and not reset to defaults.
    auto clone = std::dynamic_pointer_cast<MapViewInfo>(viewInfo.memberwiseClone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->getData().appName, "someapp");
    EXPECT_EQ(clone->getData().timeout, 1234);
}

// ---- the refresh updator ----

// Counts the refreshes that reach it.
class RefreshCounter : public appevent::RegistryViewManager {
public:
    // Overriding the refresh entry point lets the updator be tested alone: the call is counted and
    // its arguments kept, and no view is rebuilt.
    void updateView(std::shared_ptr<app::config::IViewInfo> const& info, ObjectPtr const& result) override {
        ++updates;
        lastInfo = info;
        lastResult = result;
    }
    int updates = 0;
    std::shared_ptr<app::config::IViewInfo> lastInfo;
    ObjectPtr lastResult;
};

// The updator holds one command at a time. The steps walk through each way it can lose that
// command: enabling from the disabled state, replacement by a newer command, removal of the tile,
// and disabling.
TEST(ViewInfoCacheUpdatorTest, PendingCommandFollowsTheFlag) {
    RefreshCounter counter;
    auto updator =
        std::make_shared<ViewInfoCacheUpdator>(&counter, std::make_shared<MapViewInfo>(ViewInfoData{}));
    auto first = base::command::MakeCommand([] {});
    // A new updator starts disabled but still accepts and holds a command, which is why the first
    // enable() has something to drop.
    updator->checkCache({0, 0, 0}, first);
    EXPECT_FALSE(first->isCancelled());

    updator->enable();
    EXPECT_TRUE(first->isCancelled()) << "enabling a disabled updator drops what it held";
    auto second = base::command::MakeCommand([] {});
    updator->checkCache({3, 1, 2}, second);
    updator->enable();
    EXPECT_FALSE(second->isCancelled()) << "enable on an enabled updator keeps its command";
    EXPECT_EQ(updator->getCommand(), second);

    auto third = base::command::MakeCommand([] {});
    // The second command was filed under tile 3,1,2 and this one under 0,0,0, yet it still
    // replaces it: the held command is not kept per tile.
    updator->checkCache({0, 0, 0}, third);
    EXPECT_TRUE(second->isCancelled()) << "a new command replaces and cancels the held one";
    // Removing the tile cancels the command and also clears the slot, so getCommand() is null
    // afterwards and not a cancelled leftover.
    updator->removeTile({0, 0, 0});
    EXPECT_TRUE(third->isCancelled());
    EXPECT_FALSE(updator->getCommand());

    auto fourth = base::command::MakeCommand([] {});
    updator->checkCache({0, 0, 0}, fourth);
    updator->disable();
    EXPECT_FALSE(updator->isEnable());
    EXPECT_TRUE(fourth->isCancelled());
}

TEST(ViewInfoCacheUpdatorTest, CompletionReachesTheManagerOnlyWhileEnabledWithALiveCommand) {
    RefreshCounter counter;
    auto viewInfo = std::make_shared<MapViewInfo>(ViewInfoData{});
    auto updator = std::make_shared<ViewInfoCacheUpdator>(&counter, viewInfo);
    auto result = std::make_shared<app::config::builder::ViewResult>();
    // Enabling must come before a command is filed, because switching on a disabled updator
    // cancels whatever it holds.
    updator->enable();

    // No pending command: nothing.
    (*updator->onLoadingComplete({0, 0, 0}))(result);
    EXPECT_EQ(counter.updates, 0);

    auto command = base::command::MakeCommand([] {});
    // The completion is fetched before any command is filed and still works, so it looks up the
    // pending command when it is called and not when it is made. The same object is called again
    // for the later cases.
    auto completion = updator->onLoadingComplete({0, 0, 0});
    updator->checkCache({0, 0, 0}, command);
    (*completion)(result);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(counter.lastInfo, viewInfo);
    EXPECT_EQ(counter.lastResult, result);
    EXPECT_FALSE(updator->getCommand()) << "released after the call";
    EXPECT_FALSE(command->isCancelled()) << "released, not cancelled";

    // A cancelled command, then a disabled updator: nothing.
    auto cancelled = base::command::MakeCommand([] {});
    updator->checkCache({0, 0, 0}, cancelled);
    // The command is cancelled from outside while the updator still holds it. The completion
    // therefore has to check the command's own state, not just whether one is present.
    cancelled->cancel();
    (*completion)(result);
    EXPECT_EQ(counter.updates, 1);
    auto late = base::command::MakeCommand([] {});
    updator->checkCache({0, 0, 0}, late);
    // Disabling cancels the held command as well, so this late completion finds the updator off
    // and no live command, and the count stays at 1.
    updator->disable();
    (*completion)(result);
    EXPECT_EQ(counter.updates, 1);
}

// ---- initialisation and the registry ----

TEST_F(ViewManagerTest, InitialiseRegistersTheReaderAndEventManagerAndSkipsManagersNotBuiltYet) {
    // The capture has to start before make(), since the lines about skipped managers are written
    // during initialisation.
    LogCapture log;
    make();
    ASSERT_EQ(content().readers.size(), 1u);
    EXPECT_EQ(content().readers[0]->getContentType(), "ViewManager_map");
    // Device type 0: the OpenGL ES reader (type 3 gets the Metal one: the Metal app tests).
    EXPECT_TRUE(
        std::dynamic_pointer_cast<app::config::reader::JsonTypeReaderToViewResult>(content().readers[0]));
    auto events = manager->getMapAppEventManager();
    ASSERT_TRUE(events);
    EXPECT_EQ(manager->getAppEventManager(), events);
    // These categories have a dispatcher from the start. 102 and 104 depend on the loaded
    // document, so they are checked as absent here and as present in the tests that build a view.
    for (std::uint32_t category : {1u, 1000u, 4u, 100u, 2u, 0u}) {
        EXPECT_TRUE(events->getEventDispatcher(category)) << category;
    }
    EXPECT_FALSE(events->getEventDispatcher(102)) << "added with a clickable document";
    EXPECT_FALSE(events->getEventDispatcher(104)) << "added with zone overlays";

    // Every table entry without a factory is skipped with one line.
    std::size_t missing = 0;
    // An entry with a null create function is skipped, with one log line and no failure. The
    // registry must then hold the table's size less the skipped entries.
    for (auto const& entry : app::factory::MapApiManagerFactories()) {
        if (entry.create == nullptr) {
            ++missing;
            EXPECT_EQ(log.count(std::string("API manager ") + entry.name + " is not available"), 1u)
                << entry.name;
        }
    }
    EXPECT_EQ(manager->getApiManagers().size(), app::factory::kMapApiManagerCount - missing);
    EXPECT_FALSE(manager->getConfig());
    EXPECT_FALSE(manager->getState());
}

TEST_F(ViewManagerTest, AManagerInitialisingFindsOnlyTheManagersBeforeItInTheTable) {
    // make() would create the plain manager, so its steps are repeated here with the probing one.
    // Storing it in the fixture's pointer as well lets TearDown release it.
    auto const probe = std::make_shared<ProbingMapViewManager>(&engine, view.get());
    manager = probe;
    engine.setViewManager(view.get(), probe);
    probe->initialize();

    // The expected list grows by one name per table entry and includes the entry itself, because
    // probing follows its registration. The third entry must find exactly the first three names.
    // An entry without a factory is never added, so its list would be empty and the comparison
    // would fail.
    std::vector<std::string> before;
    for (auto const& entry : app::factory::MapApiManagerFactories()) {
        before.emplace_back(entry.name);
        EXPECT_EQ(probe->foundAtInitialisation[entry.name], before) << entry.name;
    }
    // Named checks pin the part of the order that the loop cannot protect, as the loop accepts
    // whatever order the table has. Moving the camera manager ahead of the attribute manager in
    // the table would fail here.
    auto const& attributes = probe->foundAtInitialisation["map_global_attribute_manager"];
    auto const has = [&attributes](char const* name) {
        return std::find(attributes.begin(), attributes.end(), name) != attributes.end();
    };
    EXPECT_TRUE(has("map_view_info_manager"));
    EXPECT_TRUE(has("external_resource_manager"));
    EXPECT_FALSE(has("map_camera_manager"));
}

TEST_F(ViewManagerTest, OnlyADocumentAskingForTheLogoShowsIt) {
    for (bool const displayLogo : {false, true}) {
        SCOPED_TRACE(displayLogo ? "display_logo true" : "display_logo false");
        // Each pass needs a fresh manager, since a logo made in one pass would hide whether the
        // other had made one.
        make();
        manager->createView(info());
        auto result = makeResult(view.get());
        result->displayLogo = displayLogo;
        // The content manager belongs to the view, which both passes share, so the newest request
        // is addressed by its position at the end and not by a fixed index.
        ASSERT_TRUE(content().deliver(content().requests.size() - 1, result));
        auto const gui = app::api::MapGuiManager::Get(&engine, view.get());
        ASSERT_NE(gui, nullptr);
        auto const system = std::dynamic_pointer_cast<app::api::gui::SystemGuiLayer>(gui->getSystemGuiLayer());
        ASSERT_NE(system, nullptr);
        auto const& logo = system->getLogoObject();
        // The system layer exists in both cases. Without the flag the logo object is not created
        // at all, so code that reads it has to allow for null.
        if (!displayLogo) {
            EXPECT_EQ(logo, nullptr) << "not even made";
        } else {
            ASSERT_NE(logo, nullptr);
            EXPECT_TRUE(logo->isShow());
        }
        // Release and reset go together: the next pass starts clean, and TearDown does not release
        // the last manager again.
        manager->release();
        manager.reset();
    }
}

TEST_F(ViewManagerTest, OnlyAWatchHasTheTiltGestureSwitchedOffAtRegistration) {
    struct Case {
        char const* name;
        app::DeviceType kind;
        bool tilt;
    };
    // Kind 3 is in the list to show that the rule is "kind equals 1" and not "kind is not 0": 0
    // and 3 keep gesture 8, the tilt, and 1 loses it.
    for (auto const& c : std::vector<Case>{{"linux host", 0, true}, {"watch", 1, false}, {"simulator", 3, true}}) {
        SCOPED_TRACE(c.name);
        // The kind must be set before make(), because the tilt switch is decided while the
        // navigation manager is being registered.
        engine.appInfo.systemInfo.deviceKind = c.kind;
        make();
        auto const navigation = std::dynamic_pointer_cast<app::api::MapMultitouchNavigationManager>(
            manager->getApiManager("map_camera_navigation_manager"));
        ASSERT_TRUE(navigation);
        EXPECT_TRUE(navigation->isEnable());
        EXPECT_EQ(navigation->isGestureEnabled(8), c.tilt);
        // Every other gesture stays on.
        for (std::int32_t gesture = 0; gesture < 18; ++gesture) {
            if (gesture != 8) {
                EXPECT_TRUE(navigation->isGestureEnabled(gesture)) << gesture;
            }
        }
        manager->release();
        // The engine's entry for the view is cleared before the manager goes, so the next pass
        // registers into an empty slot.
        engine.setViewManager(view.get(), nullptr);
        manager.reset();
    }
}

TEST_F(ViewManagerTest, RegistryRefusesDuplicatesAndLogsMisses) {
    make();
    // The journal is emptied so that the comparison below covers just the managers added by this
    // test.
    journal->clear();
    LogCapture log;
    auto first = addManager("alpha");
    auto second = addManager("beta");
    auto duplicate = addManager("alpha");
    EXPECT_EQ((*journal), (Journal{"alpha:initialize", "beta:initialize"}))
        << "the duplicate is not initialised";
    // The Korean text says that a UI with the same name is being added, and the one checked after
    // the registry miss says that the UI does not exist. Both are matched literally, so rewording
    // a message in the manager breaks this test.
    EXPECT_EQ(log.count("같은 이름을 가진 UI 추가"), 1u);
    auto lines = log.lines();
    // The count above matches a part of the line; here the whole line is found in order to pin the
    // level and tag in front of the message too.
    auto const warning = std::find_if(lines.begin(), lines.end(), [](auto const& l) {
        return l.text.find("UI 추가") != std::string::npos;
    });
    ASSERT_NE(warning, lines.end());
    EXPECT_EQ(warning->text, "[W][Z4rCore] 같은 이름을 가진 UI 추가");
    EXPECT_EQ(manager->getApiManager("alpha"), first);
    // The last entry is still beta, so the refused duplicate was neither appended nor swapped in
    // for the first alpha.
    EXPECT_EQ(manager->getApiManagers().back(), second);

    log.clear();
    EXPECT_FALSE(manager->getApiManager("gamma"));
    EXPECT_EQ(log.count("UI가 없다: gamma(old version or deprecated)"), 1u);
}

TEST_F(ViewManagerTest, RemovingAManagerDisablesReleasesAndUnlistsIt) {
    make();
    auto alpha = addManager("alpha");
    auto beta = addManager("beta");
    alpha->enable();
    beta->enable();
    journal->clear();
    // An unknown name must be a quiet no-op: no other manager is disabled or released by mistake.
    manager->removeApiManager("nobody");
    EXPECT_TRUE(journal->empty());

    manager->removeApiManager("alpha");
    // An enabled manager is switched off before it is released, so its disable step still runs on
    // a live object.
    EXPECT_EQ((*journal), (Journal{"alpha:disable", "alpha:release"}));
    EXPECT_EQ(std::count(manager->getApiManagers().begin(), manager->getApiManagers().end(), alpha), 0);
    journal->clear();
    manager->_disableAllManagers();
    EXPECT_EQ((*journal), (Journal{"beta:disable"})) << "the removed manager is not visited";
}

TEST_F(ViewManagerTest, DisableThenEnableLeavesAnAlreadyDisabledManagerDisabled) {
    make();
    auto on = addManager("on");
    auto off = addManager("off");
    auto alsoOn = addManager("also_on");
    on->enable();
    alsoOn->enable();
    journal->clear();
    // The managers that are on get switched off and are remembered in a list. "off" is not in that
    // list, which is how the enable call below can leave it alone.
    manager->_disableAllManagers();
    EXPECT_EQ((*journal), (Journal{"on:disable", "also_on:disable"}));
    manager->_enableAllManagers();
    EXPECT_TRUE(on->isEnable());
    EXPECT_TRUE(alsoOn->isEnable());
    EXPECT_FALSE(off->isEnable());
    journal->clear();
    // Enabling uses up the remembered list, so a second call without a disable in between touches
    // nothing.
    manager->_enableAllManagers();
    EXPECT_TRUE(journal->empty()) << "the list was emptied";

    // A reset switches each enabled manager off and on before going to the next one. It does not
    // turn them all off first, and it skips "off" entirely.
    manager->_resetUi();
    EXPECT_EQ((*journal), (Journal{"on:disable", "on:enable", "also_on:disable", "also_on:enable"}));
}

// ---- the request and the builds ----

TEST_F(ViewManagerTest, CreateViewRequestsTheDocumentFromTheLongTermCacheWithAnUpdator) {
    make();
    // The name "night" is meant to end up as the style id and not in the address, which is built
    // from the record's default application and kind.
    manager->createView(info("night"));
    ASSERT_EQ(content().requests.size(), 1u);
    auto const& request = content().requests[0];
    EXPECT_EQ(request.option.uri.getUri(), "https://views.test/v1/view/Z4Rv2/varmomap/map");
    // This is the content type under which the manager registered its own reader, so the two
    // strings have to stay equal.
    EXPECT_EQ(request.option.contentType, "ViewManager_map");
    EXPECT_EQ(request.option.priority, 0);
    EXPECT_EQ(request.option.timeout, 5000);
    EXPECT_EQ(request.option.cacheType, 1);
    EXPECT_FALSE(request.option.memoryCache);
    ASSERT_TRUE(request.updator);
    EXPECT_TRUE(request.updator->isEnable());
    // The manager keeps the very updator it passed with the request; later calls disable that
    // object to cut off a refresh that has become outdated.
    EXPECT_EQ(request.updator, manager->getCacheUpdator());
    EXPECT_EQ(manager->getStyleId(), "night");
    EXPECT_EQ(manager->getViewData().timeout, 5000);
}

TEST_F(ViewManagerTest, UsableDocumentBuildsTheViewAndAnUnusableOneFails) {
    make();
    listen();
    auto const savedTerrain = view->getSceneManager()->getTerrain();
    manager->createView(info());
    auto result = makeResult(view.get());
    // The request has already been made, so from here the journal and the draw count record the
    // build alone.
    journal->clear();
    engine.needDrawingCount = 0;
    ASSERT_TRUE(content().deliver(0, result));
    EXPECT_EQ(events, (std::vector<unsigned int>{3}));
    EXPECT_TRUE(manager->getState());
    EXPECT_EQ(view->getSceneManager()->getTerrain(), result->terrain);
    EXPECT_EQ(view->getEffectTechnique(), result->technique);
    EXPECT_FALSE(manager->getLoadingCommand());
    // The build's own request, and the tilt switch's when the managers are
    // enabled again on the new camera.
    EXPECT_EQ(engine.needDrawingCount, 2);
    EXPECT_NE(std::find(journal->begin(), journal->end(), "content:reset"), journal->end());
    EXPECT_NE(std::find(journal->begin(), journal->end(), "view:updateScene"), journal->end());
    EXPECT_TRUE(manager->getMapAppEventManager()->getEventDispatcher(102)) << "a clickable document";

    // A new view information whose document is unusable (the reader's null
    // result, a result without terrain, no object at all): the failure is
    // told, and the earlier build stays while the document loads and after
    // it failed, so the view keeps drawing.
    for (ObjectPtr unusable :
         {nullResult(), ObjectPtr(std::make_shared<app::config::builder::ViewResult>()), ObjectPtr()}) {
        events.clear();
        // Each round needs its own request, because a finished load cannot be answered twice. The
        // three inputs take different ways to fail: the reader's null object, a result with no
        // terrain and a null pointer.
        manager->createView(info());
        EXPECT_EQ(view->getSceneManager()->getTerrain(), result->terrain);
        // Delivery returns true even for an unusable object, as the command was still live. The
        // failure shows in event 4 and not in this return value.
        ASSERT_TRUE(content().deliver(content().requests.size() - 1, unusable));
        EXPECT_EQ(events, (std::vector<unsigned int>{4}));
        EXPECT_TRUE(manager->getState());
        EXPECT_EQ(view->getSceneManager()->getTerrain(), result->terrain);
        EXPECT_EQ(view->getEffectTechnique(), result->technique);
    }
    EXPECT_NE(view->getSceneManager()->getTerrain(), savedTerrain);
}

TEST_F(ViewManagerTest, ASecondCreateViewCancelsTheFirstLoad) {
    make();
    listen();
    manager->createView(info("first"));
    // The updator is copied out before the second call, so that its state can be checked after the
    // manager has moved on to a new one.
    auto firstUpdator = content().requests[0].updator;
    manager->createView(info("second"));
    EXPECT_TRUE(content().requests[0].command->isCancelled());
    EXPECT_FALSE(firstUpdator->isEnable());
    auto first = makeResult(view.get());
    auto second = makeResult(view.get());
    // A cancelled command refuses its result, so the first document neither builds nor raises a
    // failure event.
    EXPECT_FALSE(content().deliver(0, first));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(content().deliver(1, second));
    EXPECT_EQ(events, (std::vector<unsigned int>{3}));
    EXPECT_EQ(view->getSceneManager()->getTerrain(), second->terrain);
    EXPECT_EQ(manager->getStyleId(), "second");
}

TEST_F(ViewManagerTest, NonClickableDocumentDropsTheTerrainCategory) {
    make();
    manager->createView(info());
    // The false argument makes the document non-clickable, and with that the build provides no
    // dispatcher for category 102.
    content().deliver(0, makeResult(view.get(), false));
    EXPECT_FALSE(manager->getMapAppEventManager()->getEventDispatcher(102));
    EXPECT_FALSE(manager->getViewControlData().clickable);
}

TEST_F(ViewManagerTest, ARebuildSwitchesOffOnlyTheManagersThatWereOn) {
    make();
    auto on = addManager("on");
    auto off = addManager("off");
    on->enable();
    manager->createView(info());
    // Clearing here drops the entries from setup and from the request, so the counts below are
    // those of a single build.
    journal->clear();
    content().deliver(0, makeResult(view.get()));
    // Entries are counted and the whole journal is not compared, since a build also writes content
    // and view lines between them.
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "on:disable"), 1);
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "on:enable"), 1);
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "off:enable"), 0);
    EXPECT_TRUE(on->isEnable());
    EXPECT_FALSE(off->isEnable());
}

// ---- the refresh ----

TEST_F(ViewManagerTest, AStaleDocumentBuildsAndItsRefreshRebuildsOnce) {
    make();
    listen();
    manager->createView(info());
    auto const stale = makeResult(view.get());
    // The stale document builds the view like any other. The returned value is the index of the
    // follow-up request for a fresh copy, and a negative value means that none was made, hence the
    // check before it is used as an index.
    long const refresh = content().deliverStale(0, stale);
    ASSERT_GE(refresh, 0);
    EXPECT_EQ(events, (std::vector<unsigned int>{3}));

    // The fresh document is non-clickable while the stale one was clickable, so the loss of
    // category 102 proves that the refresh was applied and can also take a category away.
    auto const fresh = makeResult(view.get(), false);
    EXPECT_TRUE(content().deliver(std::size_t(refresh), fresh));
    EXPECT_EQ(events, (std::vector<unsigned int>{3, 5}));
    EXPECT_TRUE(manager->getState()) << "a refresh leaves the state";
    EXPECT_EQ(view->getSceneManager()->getTerrain(), fresh->terrain);
    EXPECT_FALSE(manager->getMapAppEventManager()->getEventDispatcher(102));
    EXPECT_FALSE(manager->getCacheUpdator()) << "dropped after its one refresh";

    // A further refresh is ignored.
    manager->updateView(info(), makeResult(view.get()));
    EXPECT_EQ(events, (std::vector<unsigned int>{3, 5}));
    EXPECT_EQ(view->getSceneManager()->getTerrain(), fresh->terrain);
}

TEST_F(ViewManagerTest, AnUnusableRefreshChangesNothing) {
    make();
    listen();
    manager->createView(info());
    auto const stale = makeResult(view.get());
    long const refresh = content().deliverStale(0, stale);
    ASSERT_GE(refresh, 0);
    // The manager is added and enabled after the build, so any switching caused by the bad refresh
    // would leave a disable line in the journal.
    auto on = addManager("on");
    on->enable();
    journal->clear();
    // The usability check has to come before the managers are switched off and the content is
    // reset; otherwise a bad refresh would disturb a view that already works.
    content().deliver(std::size_t(refresh), nullResult());
    EXPECT_EQ(events, (std::vector<unsigned int>{3}));
    EXPECT_EQ(view->getSceneManager()->getTerrain(), stale->terrain);
    EXPECT_TRUE(journal->empty()) << "no manager switched, no content reset";
}

TEST_F(ViewManagerTest, ARefreshAfterANewCreateViewOrAfterReleaseIsDropped) {
    make();
    listen();
    manager->createView(info());
    long const refresh = content().deliverStale(0, makeResult(view.get()));
    ASSERT_GE(refresh, 0);
    // A new createView disables the old updator, which cancels the refresh still on its way. The
    // late delivery below then raises no event 5.
    manager->createView(info());
    EXPECT_TRUE(content().requests[std::size_t(refresh)].command->isCancelled());
    content().deliver(std::size_t(refresh), makeResult(view.get()));
    EXPECT_EQ(events, (std::vector<unsigned int>{3}));

    std::size_t const second = content().requests.size() - 1;
    // The same situation is set up again for release(): the second load is answered with a stale
    // document, so another refresh is pending when the manager goes away.
    long const again = content().deliverStale(second, makeResult(view.get()));
    ASSERT_GE(again, 0);
    EXPECT_EQ(events, (std::vector<unsigned int>{3, 3}));
    manager->release();
    // The result arrives after release, when its command is already cancelled, so it must not
    // reach the released manager.
    content().deliver(std::size_t(again), makeResult(view.get()));
    EXPECT_EQ(events, (std::vector<unsigned int>{3, 3}));
    manager.reset();
}

// ---- the configurations of a build ----

// A map entry whose one vector layer offers the given style ids.
app::config::ConfigData mapEntry(std::string const& name, std::vector<std::string> const& styleIds) {
    app::config::ConfigData data;
    data.name = name;
    app::config::LayerData layer;
    layer.id = name + "_layer";
    layer.type = "vector";
    layer.configName = "vector";
    for (auto const& id : styleIds) {
        layer.styles[id] = "https://styles.test/" + name + "/" + id + ".json";
    }
    data.layers.push_back(layer);
    return data;
}

// The cast gives null both for a missing configuration and for one of another type, so callers
// assert the result before using it.
std::shared_ptr<app::config::MapConfigBase> mapConfig(std::shared_ptr<app::config::IConfig> const& config) {
    return std::dynamic_pointer_cast<app::config::MapConfigBase>(config);
}

TEST_F(ViewManagerTest, TheBaseMapIsEnabledAndOverlaysWaitWithTheirPassSuffix) {
    make();
    // The scale is set before any document exists; the manager keeps it and hands it to every
    // configuration it makes in the build.
    manager->changeLabelScale("-3x");
    manager->createView(info("day"));
    auto result = makeResult(view.get());
    result->baseMap = mapEntry("base", {"day", "night"});
    // "traffic" appears twice on purpose: the id list keeps three entries in document order, while
    // a lookup by name has one entry for it.
    result->overlays = {mapEntry("traffic", {"day"}), mapEntry("bus", {"dawn"}),
                        mapEntry("traffic", {"day"})};
    content().deliver(0, result);

    auto const base = mapConfig(manager->getConfig());
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->isEnable());
    EXPECT_EQ(base->getName(), "base");
    EXPECT_EQ(base->getPassNameSuffix(), "");
    EXPECT_EQ(base->getLabelScale(), "-3x");
    EXPECT_EQ(base->getStyleId(), "day");

    // Two overlays of one name: one entry, the later one; two ids.
    EXPECT_EQ(manager->getOverlayIds(), (IViewManagerStrings{"traffic", "bus", "traffic"}));
    auto const traffic = mapConfig(manager->getOverlayConfig("traffic"));
    auto const bus = mapConfig(manager->getOverlayConfig("bus"));
    ASSERT_TRUE(traffic);
    ASSERT_TRUE(bus);
    EXPECT_FALSE(manager->getOverlayConfig("nothing"));
    for (auto const& overlay : {traffic, bus}) {
        EXPECT_FALSE(overlay->isEnable());
        EXPECT_EQ(overlay->getPassNameSuffix(), "_overlay");
        EXPECT_EQ(overlay->getLabelScale(), "-3x");
    }
    // The list is the sorted union over base map and overlays: day and night from the base, day
    // from traffic and dawn from bus give dawn, day, night with no repeats.
    EXPECT_EQ(manager->getAvailableStyleIds(), (IViewManagerStrings{"dawn", "day", "night"}));
    EXPECT_FALSE(manager->getMapAppEventManager()->getEventDispatcher(104)) << "no zone groups";

    // A new document: what the view shows stays while it loads; its build
    // releases them all and starts again.
    manager->createView(info("day"));
    // createView alone replaces nothing. The old configuration stays current and enabled until the
    // new document is delivered.
    EXPECT_EQ(manager->getConfig(), base);
    EXPECT_TRUE(base->isEnable());
    auto rebuilt = makeResult(view.get());
    rebuilt->baseMap = mapEntry("base", {"day"});
    ASSERT_TRUE(content().deliver(content().requests.size() - 1, rebuilt));
    EXPECT_NE(manager->getConfig(), base);
    EXPECT_TRUE(manager->getOverlayIds().empty());
    EXPECT_EQ(manager->getAvailableStyleIds(), (IViewManagerStrings{"day"}));
    // The test still holds the old base map, so it can see that the rebuild switched it off and
    // did not merely drop the manager's reference to it.
    EXPECT_FALSE(base->isEnable());
}

TEST_F(ViewManagerTest, ANewStyleClearsTheMemoryCacheOnceAndReachesTheBaseMapBeforeTheOverlays) {
    make();
    manager->createView(info("day"));
    auto result = makeResult(view.get());
    result->baseMap = mapEntry("base", {"day", "night"});
    result->overlays = {mapEntry("traffic", {"day", "night"})};
    content().deliver(0, result);
    auto const base = mapConfig(manager->getConfig());
    auto const traffic = mapConfig(manager->getOverlayConfig("traffic"));
    ASSERT_TRUE(base && traffic);

    journal->clear();
    std::size_t const before = content().requests.size();
    // "day" is already the current style, so the call returns without clearing the cache or asking
    // for documents, which would force a needless reload.
    manager->changeStyle("day");
    EXPECT_TRUE(journal->empty());
    EXPECT_EQ(content().requests.size(), before);

    manager->changeStyle("night");
    // One clear covers the base map and the overlay together. A second clear after the base map
    // had asked for its style could throw away what it had just loaded.
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "content:clearMemoryCache"), 1);
    EXPECT_EQ(base->getStyleId(), "night");
    EXPECT_EQ(traffic->getStyleId(), "night");
    // The enabled base map asked for its new style document after the cache
    // was cleared; the disabled overlay asks for nothing yet.
    ASSERT_GT(content().requests.size(), before);
    // The entry's address base/night.json is requested as night@2x-2x.json: the suffix goes in
    // before the extension and ends with the label scale, which is still at its initial "-2x". As
    // this is the last request, the overlay that follows asked for nothing.
    EXPECT_EQ(content().requests.back().option.uri.getUri(), "https://styles.test/base/night@2x-2x.json");
}

// ---- styles and release ----

TEST_F(ViewManagerTest, ChangingToTheCurrentStyleOrScaleClearsNothing) {
    make();
    manager->createView(info("day"));
    journal->clear();
    manager->changeStyle("day");
    // No scale was set in this test, so this shows that "-2x" is the initial value and that
    // setting it again counts as no change.
    manager->changeLabelScale("-2x");
    EXPECT_TRUE(journal->empty());
    manager->changeStyle("night");
    manager->changeStyle("night");
    manager->changeLabelScale("-3x");
    // Three calls leave two entries: the first "night" clears the cache, the second is no change,
    // and the new scale clears it again. No document has been delivered, so clearing does not
    // depend on a finished build.
    EXPECT_EQ((*journal), (Journal{"content:clearMemoryCache", "content:clearMemoryCache"}));
    EXPECT_EQ(manager->getStyleId(), "night");
    EXPECT_EQ(manager->getLabelScale(), "-3x");
}

TEST_F(ViewManagerTest, ReleaseRunsItsStepsInOrderAndManagersInReverse) {
    make();
    auto first = addManager("first");
    auto second = addManager("second");
    auto third = addManager("third");
    first->enable();
    third->enable();
    manager->createView(info());
    content().deliver(0, makeResult(view.get()));
    // A second load is started and left unanswered, so that release() has a live command to cancel
    // and an enabled updator to switch off.
    manager->createView(info());
    auto const pending = content().requests.back().command;
    auto const updator = manager->getCacheUpdator();
    journal->clear();
    manager->release();
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_FALSE(updator->isEnable());
    // The enabled managers are disabled first, in registration order, and "second" has no such
    // line because it was never on. Then all three are released in reverse, so a manager goes
    // before those registered ahead of it, and the content manager follows last.
    EXPECT_EQ((*journal), (Journal{"first:disable", "third:disable", "third:release", "second:release",
                                   "first:release", "content:release"}));
    EXPECT_FALSE(manager->getAppEventManager());
    EXPECT_TRUE(manager->getApiManagers().empty());
    // The lookup below misses and logs a line, which the capture takes in.
    LogCapture log;
    EXPECT_FALSE(manager->getApiManager("first"));
    manager.reset();
}

}  // namespace
}  // namespace varmo::test::viewmanager

namespace varmo::test::viewmanager {
namespace {

// A scripted view that reads layer descriptions from the engine's assets.
class DescribedView : public ScriptedView {
public:
    using ScriptedView::ScriptedView;
    // The result is null until a test fills in the field, so it has to be set before the manager
    // builds anything that reads layer descriptions.
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return assets; }
    std::shared_ptr<content::asset::AssetManager> assets;
};

TEST_F(ViewManagerTest, ZoneOverlaysHandTheirGroupsToTheZoneManagerWhenTheViewIsBuilt) {
    // The two descriptions are written below the directory that the engine was given as its root.
    // Their file names must equal the configName values used further down, as that is how a layer
    // finds its description.
    for (char const* name : {"zone", "zone-detail"}) {
        auto const path = std::filesystem::path(dir.path()) / "svc/config/layers" / name;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything reads it.
        std::ofstream(path, std::ios::binary) << R"([{"type": "w8q"}])";
    }
    auto described = std::make_shared<DescribedView>("zoned", journal);
    described->assets = engine.getAssetManager();
    described->setGraphicsDevice(rig.device.get());
    described->setViewport({0, 0, 64, 48});
    described->setGeometryManager(std::shared_ptr<geometry::IGeometryManager>(
        geometry::factory::CreateGeometryManager(described.get(), nullptr)));
    engine.addRenderView(described);
    // The fixture's view is replaced before make(), so the manager, content() and makeResult all
    // work on the view with assets.
    view = described;
    make();
    auto const zones = app::api::MapZoneManager::Get(&engine, view.get());
    ASSERT_TRUE(zones) << "a map view has a zone manager";
    EXPECT_TRUE(zones->getZoneGroups().empty());

    manager->createView(info());
    auto result = makeResult(view.get());
    app::config::ConfigData overlay;
    overlay.name = "districts";
    auto zoneLayer = app::config::LayerData();
    zoneLayer.id = "zones";
    zoneLayer.type = "vector";
    zoneLayer.configName = "zone";
    // The detail layer starts as a copy of the zone layer, then gets its own id and description.
    // relatedLayer names the zone layer's id and ties the two together: two layers give one group,
    // stored under "zones".
    auto detailLayer = zoneLayer;
    detailLayer.id = "inside";
    detailLayer.configName = "zone-detail";
    detailLayer.relatedLayer = "zones";
    overlay.layers = {zoneLayer, detailLayer};
    result->overlays = {overlay};
    content().deliver(0, result);

    ASSERT_EQ(zones->getZoneGroups().size(), 1u);
    auto const& group = zones->getZoneGroups().at("zones");
    // The group holds its layers through zone interfaces, so they are cast to the common layer
    // type before being compared with the scene's own objects. Equality shows that the group
    // shares the scene's layers and has no copies.
    EXPECT_EQ(std::dynamic_pointer_cast<scene::layer::ILayer>(group.zoneLayer), view->getSceneManager()->getLayer("zones"));
    auto const detail = std::dynamic_pointer_cast<scene::layer::ILayer>(group.zoneDetail);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail, view->getSceneManager()->getLayer("inside"));
    EXPECT_FALSE(detail->getEnable()) << "every detail starts hidden";
    EXPECT_TRUE(manager->getMapAppEventManager()->getEventDispatcher(104)) << "zone events reach the host";
}

}  // namespace
}  // namespace varmo::test::viewmanager

namespace varmo::test::viewmanager {
namespace {

TEST_F(ViewManagerTest, AnOverlayShownBeforeItExistsShowsOnceABuildBringsItAndStaysShown) {
    make();
    auto const views = app::api::MapViewInfoManager::Get(&engine, view.get());
    ASSERT_TRUE(views);
    // No document has been loaded, so neither overlay exists yet. The calls must not fail; the
    // wish is stored by name and applied when a build brings the overlay.
    views->showOverlayMap("traffic");
    views->hideOverlayMap("bus");

    auto const build = [this] {
        // Each call starts a new load and answers the newest request, so the second round is a
        // full rebuild that creates new overlay configurations under the same names.
        manager->createView(info("day"));
        auto result = makeResult(view.get());
        result->baseMap = mapEntry("base", {"day"});
        result->overlays = {mapEntry("traffic", {"day"}), mapEntry("bus", {"day"})};
        content().deliver(content().requests.size() - 1, result);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first build" : "rebuild");
        build();
        // The configurations are looked up afresh in every round, because a rebuild releases the
        // earlier ones and a kept pointer would show the old object's state.
        auto const traffic = mapConfig(manager->getOverlayConfig("traffic"));
        auto const bus = mapConfig(manager->getOverlayConfig("bus"));
        ASSERT_TRUE(traffic && bus);
        EXPECT_TRUE(traffic->isEnable()) << "shown by the enable after the build";
        EXPECT_FALSE(bus->isEnable());
        EXPECT_EQ(views->getOverlayIds(), (IViewManagerStrings{"traffic", "bus"}));
    }

    // The count is taken after the builds, which ask for drawing themselves, so the checks below
    // measure just the hide and show calls.
    int const draws = engine.needDrawingCount;
    views->hideOverlayMap("traffic");
    EXPECT_FALSE(mapConfig(manager->getOverlayConfig("traffic"))->isEnable());
    EXPECT_EQ(engine.needDrawingCount, draws + 1);
    // Nothing on screen changes for an overlay that does not exist, so no frame is requested: the
    // count stays at the one added by hiding "traffic".
    views->showOverlayMap("nowhere");
    EXPECT_EQ(engine.needDrawingCount, draws + 1) << "an unknown overlay is only remembered";
}

}  // namespace
}  // namespace varmo::test::viewmanager
