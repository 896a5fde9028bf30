// The panorama view-information manager: content-manager sizes by device,
// and a panorama view made the way a host makes one on the real engine on
// the EGL host, framed through the manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "app/AppTestSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "panorama/PanoramaViewSupport.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/PanoramaViewInfoManager.h"
#include "varmo/app/config/IConfig.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::panorama {
namespace {

using app::api::PanoramaViewInfoManager;
using Option = content::ContentManagerOption;
using Rectangle = PanoramaViewInfoManager::Rectangle;
using Margin = PanoramaViewInfoManager::Margin;

// Systems 1 and 2 give different sizes for each level and carry the level in the last field.
// System 3 gives one set of sizes for all levels, with 1 in that field. Only system 2 writes a log
// line.
TEST(PanoramaPerformanceOptionTest, FollowsSystemAndLevel) {
    struct Case {
        std::int32_t os;
        std::int32_t level;
        Option expected;
        char const* log;  // empty: no line
    };
    Case const cases[] = {
        {1, 2, {8, 1, 2, 60, 5, 5, -1, 2}, ""},
        {1, 1, {6, 1, 2, 45, 5, 5, -1, 1}, ""},
        {1, 0, {4, 1, 2, 30, 5, 5, -1, 0}, ""},
        {2, 2, {8, 1, 2, 80, 5, 5, -1, 2}, "android high"},
        {2, 1, {8, 1, 2, 60, 5, 5, -1, 1}, "android normal"},
        {2, 0, {4, 1, 2, 60, 5, 5, -1, 0}, "android low"},
        {3, 0, {4, 1, 1, 64, 5, 5, -1, 1}, ""},
        {3, 1, {4, 1, 1, 64, 5, 5, -1, 1}, ""},
        {3, 2, {4, 1, 1, 64, 5, 5, -1, 1}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("os " + std::to_string(c.os) + " level " + std::to_string(c.level));
        app::AppInfo info;
        info.systemInfo.osType = c.os;
        info.performanceLevel = c.level;
        // A new capture for each case, so a line from the case before is not counted.
        LogCapture log;
        EXPECT_EQ(PanoramaViewInfoManager::GetPerformanceOption(info), c.expected);
        auto const lines = log.lines();
        if (std::string(c.log).empty()) {
            // The streamed text is evaluated only when the check fails, and then there is at least
            // one line, so `front` is valid.
            EXPECT_TRUE(lines.empty()) << lines.front().text;
        } else {
            // This has to stop the test: the next lines read the first entry, which an empty list
            // does not have.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines.front().level, common::LogLevel::Info);
            EXPECT_EQ(lines.front().text, std::string("[I][Z4rCore] ") + c.log);
        }
    }
}

// An overlay configuration that notes whether it is on.
class NotingConfig : public base::object::ObjectBase<app::config::IConfig> {
public:
    // The other calls are empty on purpose of the test: `enabled` changes through `enable`,
    // `disable` or a direct write and through nothing else.
    void initialize(app::config::ConfigData const&) override {}
    void release() override {}
    void enable() override { enabled = true; }
    void disable() override { enabled = false; }
    void changeStyle(std::string const&) override {}
    void changeLabelScale(std::string const&) override {}
    bool isEnable() const override { return enabled; }
    std::string const& getName() const override { return name; }

    std::string name = "night";
    bool enabled = false;
};

class OverlayViewManager : public appevent::RegistryViewManager {
public:
    // Knows one overlay, by the name of its configuration, and answers null for any other id. The
    // manager under test has to take that null as nothing to show.
    std::shared_ptr<app::config::IConfig> getOverlayConfig(std::string const& id) const override {
        return id == overlay->getName() ? overlay : nullptr;
    }
    StringList getOverlayIds() const override { return {overlay->getName()}; }

    std::shared_ptr<NotingConfig> overlay = std::make_shared<NotingConfig>();
};

TEST(PanoramaOverlayTest, AShownOverlayIsShownAgainOnTheNextEnable) {
    ScopedTempDir dir{"varmo-panorama-overlay"};
    TestEngine engine(dir.path(), dir.path());
    TestRenderView view("pano");
    auto const registry = std::make_shared<OverlayViewManager>();
    // The overlays come from the view manager registered for the view, so it is set before the
    // manager is made and enabled.
    engine.setViewManager(&view, registry);
    auto const manager = std::make_shared<PanoramaViewInfoManager>(&engine, &view);
    registry->addApiManager(manager);
    manager->enable();
    EXPECT_EQ(manager->getOverlayIds(), std::vector<std::string>{"night"});

    manager->showOverlayMap("unknown");
    EXPECT_TRUE(manager->getOverlayVisibility().empty()) << "no configuration, nothing recorded";
    manager->showOverlayMap("night");
    // Showing switches the configuration on at once; the manager also remembers the id, which is
    // what the next enable relies on.
    EXPECT_TRUE(registry->overlay->enabled);
    // The view's rebuild switches its overlays off behind the manager's back.
    manager->disable();
    // A disabled manager lists no overlays, though the registry still has its one.
    EXPECT_TRUE(manager->getOverlayIds().empty());
    // With the flag cleared by hand, a true value after the enable can only come from the manager
    // switching the overlay on again.
    registry->overlay->enabled = false;
    manager->enable();
    EXPECT_TRUE(registry->overlay->enabled);

    // Hiding has to change what is remembered as well as the configuration, or the next enable
    // would bring the overlay back.
    manager->hideOverlayMap("night");
    EXPECT_FALSE(registry->overlay->enabled);
    manager->disable();
    manager->enable();
    EXPECT_FALSE(registry->overlay->enabled) << "a hidden overlay stays hidden";
    manager->release();
    // The engine is declared before the view and outlives it, so the entry for the view's address
    // is removed while the view still exists.
    engine.setViewManager(&view, nullptr);
}

// Panorama views made on the real engine.
class PanoramaViewInfoManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PanoramaHarnessStart starter{harness};
        VARMO_APP_START_RIG(starter);
    }
    void TearDown() override {
        // The time-out is static and shared by all tests of the process, so the value that one of
        // them sets is put back here.
        PanoramaViewInfoManager::_Timeout = 5000;
        // A test that makes its view without `createBare` leaves this null. The release comes
        // before the members are destroyed, while the engine in `harness` still runs.
        if (manager) {
            manager->release();
        }
    }

    std::shared_ptr<view::IRenderView> create(app::api::ViewCreateData const& data) {
        return PanoramaViewInfoManager::CreatePanoramaView(&harness.anyEngine(), data);
    }
    // The manager of a view made with `kind` 1, which has no view manager.
    std::shared_ptr<view::IRenderView> createBare(Rectangle const& rectangle) {
        // Kind 1 gives a view without a view manager, so the manager is built by hand on the same
        // engine, then initialized and enabled in that order. It gets a plain pointer to the view,
        // so the caller has to keep the returned view.
        app::api::ViewCreateData data;
        data.name = "pano";
        data.rectangle = rectangle;
        data.kind = 1;
        auto const view = create(data);
        manager = std::make_shared<PanoramaViewInfoManager>(&harness.anyEngine(), view.get());
        manager->initialize();
        manager->enable();
        return view;
    }
    // Notes the given type in `events`, so a test can see who was called and in which order. The
    // delegate is also stored in `listeners`, which keeps it until the end of the fixture.
    base::event::EventListenerPtr listener(unsigned type) {
        auto made = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this, type](base::event::Event const&) { events.push_back(type); });
        listeners.push_back(made);
        return made;
    }

    MapViewHarness harness;
    std::shared_ptr<PanoramaViewInfoManager> manager;
    std::vector<unsigned> events;
    std::vector<base::event::EventListenerPtr> listeners;
};

TEST_F(PanoramaViewInfoManagerTest, OnlyTheGivenDelegatesListenAndAnotherKindHasNoViewInformation) {
    app::api::ViewCreateData data;
    data.name = "with";
    data.rectangle = {0, 0, 128, 128};
    // Types 3 and 5 get a listener and type 4 gets none, so the loop below also shows that an
    // unset delegate is passed over.
    data.onSuccess = listener(3);
    data.onUpdate = listener(5);
    data.kind = 1;
    LogCapture log;
    auto const with = create(data);
    ASSERT_TRUE(with);
    EXPECT_EQ(harness.anyEngine().getRenderView("with"), with);
    EXPECT_TRUE(log.contains("makeView without a view or view information")) << "kind 1 has no view information";
    EXPECT_FALSE(harness.anyEngine().getViewManager(with.get()));
    // The events are sent by hand; making the view is not what is counted here.
    for (unsigned type : {3u, 4u, 5u}) {
        with->dispatch(base::event::Event(with.get(), type));
    }
    EXPECT_EQ(events, (std::vector<unsigned>{3, 5}));

    // A name of its own, since the engine looks views up by name and the first one is still
    // registered.
    data.name = "without";
    data.onSuccess.reset();
    data.onUpdate.reset();
    auto const without = create(data);
    ASSERT_TRUE(without);
    for (unsigned type : {3u, 4u, 5u}) {
        // The list for each type exists but is empty: an unset delegate must not be added as a
        // null entry.
        EXPECT_TRUE(without->getEventListeners(type)->empty()) << type;
    }
}

TEST_F(PanoramaViewInfoManagerTest, VirtualViewportKeepsItsSharesAcrossResizes) {
    auto const view = createBare({0, 0, 1000, 800});
    ASSERT_TRUE(view);
    // The margins are left, right, top and bottom, kept as shares of the viewport: 100 / 1000, 100
    // / 1000, 80 / 800 and 0 / 800. The rectangle left over is 1000 - 200 = 800 wide and 800 - 80
    // = 720 high.
    manager->setVirtualViewport({100.0f, 100.0f, 80.0f, 0.0f});
    EXPECT_EQ(manager->getVirtualViewportRatio(), Margin(0.1f, 0.1f, 0.1f, 0.0f));
    EXPECT_EQ(manager->getVirtualViewport(), Rectangle(100, 80, 800, 720));
    // At half the size the same shares give 50, 50 and 40 pixels, so 400 by 360 remain. The centre
    // is that of this rectangle, 50 + 200 and 40 + 180, not of the whole viewport.
    manager->setViewport({0, 0, 500, 400});
    EXPECT_EQ(manager->getVirtualViewport(), Rectangle(50, 40, 400, 360));
    EXPECT_DOUBLE_EQ(manager->getVirtualViewportCenter().x, 250.0);
    EXPECT_DOUBLE_EQ(manager->getVirtualViewportCenter().y, 220.0);

    manager->setVirtualViewport(Margin::Zero());
    EXPECT_EQ(manager->getVirtualViewport(), Rectangle(0, 0, 500, 400));
}

TEST_F(PanoramaViewInfoManagerTest, AnEmptyViewportGivesNoMarginShares) {
    auto const view = createBare({0, 0, 0, 0});
    ASSERT_TRUE(view);
    EXPECT_FALSE(manager->isVisible());
    // A share of a zero width or height would be a division by zero, so it is set to 0 instead.
    // The given pixels are not kept for later: the resize below finds no margin.
    manager->setVirtualViewport({100.0f, 100.0f, 80.0f, 40.0f});
    EXPECT_EQ(manager->getVirtualViewportRatio(), Margin::Zero());
    EXPECT_EQ(manager->getVirtualViewport(), Rectangle(0, 0, 0, 0));
    // Shown later at its size: no margin follows from the empty one.
    manager->setViewport({0, 0, 600, 300});
    EXPECT_EQ(manager->getVirtualViewportMargin(), base::toolkit::MarginT<int>::Zero());
    EXPECT_EQ(manager->getVirtualViewport(), Rectangle(0, 0, 600, 300));

    // Each axis is checked by itself: 60 / 600 gives 0.1 on the left, while top and bottom have no
    // height to be a share of and become 0.
    manager->setViewport({0, 0, 600, 0});
    manager->setVirtualViewport({60.0f, 0.0f, 30.0f, 30.0f});
    EXPECT_EQ(manager->getVirtualViewportRatio(), Margin(0.1f, 0.0f, 0.0f, 0.0f)) << "only the empty height";
}

TEST_F(PanoramaViewInfoManagerTest, VisibleNeedsAnAreaAndTheViewShown) {
    auto const view = createBare({0, 0, 200, 100});
    ASSERT_TRUE(view);
    EXPECT_TRUE(manager->isVisible());
    // One side of zero is enough to have no area, although the width is still 200.
    manager->setViewport({0, 0, 200, 0});
    EXPECT_FALSE(manager->isVisible());
    // The size is restored first, so the next false comes from `setVisible` alone.
    manager->setViewport({0, 0, 200, 100});
    manager->setVisible(false);
    EXPECT_FALSE(manager->isVisible());
    manager->setVisible(true);
    EXPECT_TRUE(manager->isVisible());
}

TEST_F(PanoramaViewInfoManagerTest, OnlyTheLastViewInfoChangeOfAFrameIsMade) {
    auto const view = createBare({0, 0, 128, 128});
    ASSERT_TRUE(view);
    // Set before the changes are requested, so that it can be found again in the data of the view
    // made below.
    PanoramaViewInfoManager::_Timeout = 1234;
    app::api::PanoramaViewData first;
    first.viewInfoName = "first";
    manager->changeViewInfo(first);
    // A pointer of its own to the first change, so its state can still be read after the second
    // has replaced it.
    auto const waiting = manager->getPendingViewInfoChange();
    ASSERT_TRUE(waiting);
    app::api::PanoramaViewData second;
    second.viewInfoName = "second";
    manager->changeViewInfo(second);
    // The replaced change must be cancelled, not just forgotten: it would otherwise still run and
    // make a view that the second one makes again.
    EXPECT_TRUE(waiting->isCancelled());
    ASSERT_TRUE(manager->getPendingViewInfoChange());
    EXPECT_NE(manager->getPendingViewInfoChange(), waiting);

    LogCapture log;
    // The change is not made at the request but in a later frame, within 20 here. The pending
    // pointer is cleared once it is done.
    ASSERT_TRUE(harness.framesUntil([&] { return !manager->getPendingViewInfoChange(); }, 20));
    EXPECT_EQ(log.count("start to make a panorama view"), 1u);
    // A view of kind 1 starts without a view manager, so this one comes from the change.
    auto const& made = harness.anyEngine().getViewManager(view.get());
    ASSERT_TRUE(made);
    // The name of the second request arrives as the view kind, together with the time-out set
    // above. The request time is filled in on the way, as the test gives none.
    EXPECT_EQ(made->getViewData().viewKind, "second");
    EXPECT_EQ(made->getViewData().viewType, 2);
    EXPECT_EQ(made->getViewData().timeout, 1234);
    EXPECT_FALSE(made->getViewData().requestTime.empty());
}

}  // namespace
}  // namespace varmo::test::panorama
