// The view base through a test view: the stored rectangle, the gesture
// switches through the engine interface, the resize listener, the camera
// completion queue and what a dropped view frees.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/SdkTestDoubles.h"
#include "varmo/api/QMException.h"
#include "varmo/api/protocol/MapMultitouchNavigationManagerProtocol.h"
#include "varmo/api/protocol/PanoramaManagerProtocol.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk {
namespace {

using platform::Rect;

// Arguments are origin first, then size, so rect(5, 6, 70, 80) starts at (5, 6) and is 70 wide and
// 80 high; it does not end at x 70.
Rect rect(double x, double y, double width, double height) {
    return Rect{{x, y}, {width, height}};
}

// One recorded switch. The defaulted equality compares all four fields, which lets a test check a
// whole vector of calls, order included, with a single EXPECT_EQ.
struct GestureCall {
    std::string manager;
    bool enable;
    GestureType type;
    std::string viewName;
    bool operator==(GestureCall const&) const = default;
};

// Either gesture manager, recording under its protocol name.
template <class Protocol>
class RecordingGestures : public Protocol {
public:
    // Keeps a reference to a vector owned elsewhere, so that vector must outlive the manager. The
    // managers are created anew for each request, and a record kept inside them would be lost with
    // them.
    explicit RecordingGestures(std::vector<GestureCall>& calls) : calls_(calls) {}
    void setGestureEnable(bool enable, GestureType type, std::string const& viewName) override {
        // The name has to be qualified: Protocol is a template parameter, so an unqualified kName
        // would not be looked up in that base.
        calls_.push_back({Protocol::kName, enable, type, viewName});
    }

private:
    std::vector<GestureCall>& calls_;
};

// The map gesture manager also fixes reference points; the view base does
// not use them.
class RecordingMapGestures : public RecordingGestures<MapMultitouchNavigationManagerProtocol> {
public:
    using RecordingGestures::RecordingGestures;
    // Does nothing and leaves no entry in calls, so a test could not notice a call to it.
    void enableFixedCenterPoint(GestureType, std::string const&) override {}
    void disableFixedCenterPoint(GestureType, std::string const&) override {}
};

// The panorama manager's other operations; the view base uses none of them.
class RecordingPanoramaGestures : public RecordingGestures<PanoramaManagerProtocol> {
public:
    using RecordingGestures::RecordingGestures;
    void requestWayscope(std::string const&, std::optional<std::string> const&, std::shared_ptr<MapPoint>,
                         std::vector<std::shared_ptr<PanoramaMarker>>, std::shared_ptr<WayscopeLookAt>) override {}
    void requestPrevWayscope(std::string const&, std::int64_t) override {}
    void bindMinimap(std::string const&, std::string const&) override {}
    void unbindMinimap(std::string const&) override {}
    void setLogoPosition(GuiAlignment, platform::Point, std::string const&) override {}
    // Returns a value-initialised angle whatever the point or the view name.
    EulerAngle getPanoramaCameraOrientation(platform::Point, std::string const&) const override { return {}; }
};

// A manager that implements neither gesture protocol.
class OtherManager : public ManagerProtocol {};

// Answers the two gesture managers by name, counts the requests and refuses
// any other name as the bridge does.
class RecordingEngine : public EngineInterfaceProtocol {
public:
    // Shared by every manager this engine hands out. They write into it by reference, so the
    // engine must stay alive while one of them is in use.
    std::vector<GestureCall> calls;
    std::vector<std::string> requested;
    // Tested before the name, so even a known name then gets a manager of the wrong type instead
    // of the exception.
    bool answerWrongKind = false;

    // Logs the name before any branch, so a request that ends in the exception is counted too.
    // Each successful call builds a new manager, which makes the length of requested the number of
    // fetches.
    std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const& name) override {
        requested.push_back(name);
        if (answerWrongKind) {
            return std::make_shared<OtherManager>();
        }
        if (name == MapMultitouchNavigationManagerProtocol::kName) {
            return std::make_shared<RecordingMapGestures>(calls);
        }
        if (name == PanoramaManagerProtocol::kName) {
            return std::make_shared<RecordingPanoramaGestures>(calls);
        }
        throw QMUnavailableException("No matching manager found");
    }
};

// Records setViewport; like the real views it listens to its own resizes.
class RecordingView : public ViewBase, public OnViewResized {
public:
    // Holds the received rectangles in order, repeats included, so a missing or an extra call
    // shows up as well as a wrong value.
    std::vector<Rect> viewports;
    int resizes = 0;

    // Builds the view and, unless told otherwise, registers it as its own resize listener. That
    // takes a second step, because a listener is handed over through a smart pointer and none
    // exists while the constructor runs.
    static std::shared_ptr<RecordingView> create(MapType type,
                                                 std::shared_ptr<EngineInterfaceProtocol> engine,
                                                 Rect frame = rect(0, 0, 100, 50),
                                                 bool listenToItself = true) {
        // Uses new because make_shared cannot reach the private constructor.
        std::shared_ptr<RecordingView> view(new RecordingView(type, std::move(engine), frame));
        if (listenToItself) {
            view->setOnViewResizedDelegate(view);
        }
        return view;
    }

    // Only records and stores nothing, so what viewRect() returns afterwards comes from ViewBase.
    void setViewport(Rect r) override { viewports.push_back(r); }
    void onViewResized() override { ++resizes; }
    void listenWith(std::weak_ptr<OnViewResized> listener) { setOnViewResizedDelegate(std::move(listener)); }

    using ViewBase::appendCameraCallback;
    using ViewBase::pendingCameraCallbacks;
    using ViewBase::runOldestCameraCallback;

private:
    // Every view gets the same fixed name, which the gesture tests expect to find in the recorded
    // calls.
    RecordingView(MapType type, std::shared_ptr<EngineInterfaceProtocol> engine, Rect frame)
        : ViewBase(type, "view-7", frame, std::move(engine)) {}
};

// A listener separate from the view, so that a test can destroy it while the view lives on.
class ResizeCounter : public OnViewResized {
public:
    int calls = 0;
    void onViewResized() override { ++calls; }
};

TEST(ViewBaseTest, ConstructionStoresTheValuesAsGiven) {
    auto const engine = std::make_shared<RecordingEngine>();
    // The rectangle is not raised at construction.
    auto const view = RecordingView::create(MapType::Panorama, engine, rect(1, 2, 0.25, 0));
    EXPECT_EQ(view->viewName(), "view-7");
    EXPECT_EQ(view->viewRect(), rect(1, 2, 0.25, 0));
    EXPECT_EQ(view->mapType(), MapType::Panorama);
    EXPECT_EQ(view->engineInterface(), engine);
    // Storing the first rectangle does not count as a change: setViewport is not called for it.
    EXPECT_TRUE(view->viewports.empty());
}

// Each row: the rectangles set in turn, and what setViewport received.
TEST(ViewBaseTest, SettingTheRectangleHandsOnTheRaisedRectangleOnlyWhenItDiffers) {
    struct Case {
        char const* name;
        std::vector<Rect> sets;
        std::vector<Rect> viewports;
        // What viewRect() must return after the last set. It stays at the default frame of
        // create(), 100 by 50, in the rows where the rectangle is equal or refused.
        Rect stored;
    } const cases[] = {
        {"the stored rectangle again", {rect(0, 0, 100, 50)}, {}, rect(0, 0, 100, 50)},
        {"a new one, then again",
         {rect(5, 6, 70, 80), rect(5, 6, 70, 80)},
         {rect(5, 6, 70, 80)},
         rect(5, 6, 70, 80)},
        {"width 0.5, height 0", {rect(0, 0, 0.5, 0)}, {rect(0, 0, 1, 1)}, rect(0, 0, 1, 1)},
        // The comparison is with the raised rectangle: the same small one twice
        // calls twice, while the raised one itself is then equal.
        {"a small one twice",
         {rect(0, 0, 0.5, 0), rect(0, 0, 0.5, 0)},
         {rect(0, 0, 1, 1), rect(0, 0, 1, 1)},
         rect(0, 0, 1, 1)},
        {"the raised one after the small one",
         {rect(0, 0, 0.5, 0), rect(0, 0, 1, 1)},
         {rect(0, 0, 1, 1)},
         rect(0, 0, 1, 1)},
        {"negative sizes", {rect(-3, -4, -10, 20)}, {rect(-3, -4, 1, 20)}, rect(-3, -4, 1, 20)},
        {"only the height small", {rect(0, 0, 100, 0.999)}, {rect(0, 0, 100, 1)}, rect(0, 0, 100, 1)},
        {"exactly 1", {rect(0, 0, 1, 1)}, {rect(0, 0, 1, 1)}, rect(0, 0, 1, 1)},
        // NaN is never below 1 and so never raised: refused, nothing stored.
        {"NaN width", {rect(0, 0, std::nan(""), 50)}, {}, rect(0, 0, 100, 50)},
        {"infinite origin", {rect(std::numeric_limits<double>::infinity(), 0, 10, 10)}, {}, rect(0, 0, 100, 50)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each row, because the result depends on the rectangle already stored;
        // the first row relies on the default frame matching its own.
        auto const view = RecordingView::create(MapType::Map, std::make_shared<RecordingEngine>());
        for (Rect const& r : c.sets) {
            view->setViewRect(r);
        }
        EXPECT_EQ(view->viewports, c.viewports);
        EXPECT_EQ(view->viewRect(), c.stored);
    }
}

TEST(ViewBaseTest, GesturesGoToTheManagerOfTheViewKindFetchedOnEveryCall) {
    struct Case {
        // Map is the one kind that leads to the multitouch manager. The rows with 7 and -1 pin
        // down that other values fall to the panorama manager and are not refused.
        MapType type;
        char const* manager;
    } const cases[] = {
        {MapType::Map, "MapMultitouchNavigationManagerProtocol"},
        {MapType::Panorama, "PanoramaManagerProtocol"},
        {MapType{7}, "PanoramaManagerProtocol"},
        {MapType{-1}, "PanoramaManagerProtocol"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.manager);
        auto const engine = std::make_shared<RecordingEngine>();
        auto const view = RecordingView::create(c.type, engine);
        view->setGestureEnable(GestureType::Rotate, false);
        view->setGestureEnable(GestureType{42}, true);  // an id the header does not name
        // Two switches give two requests, so a manager kept from the first call would fail here.
        EXPECT_EQ(engine->requested, (std::vector<std::string>{c.manager, c.manager}));
        // The flag, the gesture id and the view's name arrive unchanged; id 42 is passed on, not
        // filtered out.
        EXPECT_EQ(engine->calls, (std::vector<GestureCall>{{c.manager, false, GestureType::Rotate, "view-7"},
                                                           {c.manager, true, GestureType{42}, "view-7"}}));
    }
}

TEST(ViewBaseTest, AGestureSwitchWithoutAManagerWarnsAndChangesNothing) {
    auto const logger = std::make_shared<doubles::RecordingLogger>();
    // Registered before the switches so that their warnings land in this test's own logger, whose
    // count is checked at the end.
    PublicLogger::registerType(logger);

    auto const engine = std::make_shared<RecordingEngine>();
    // The name asked for is a known one, so it is the type of the returned object that makes the
    // switch fail, not the lookup.
    engine->answerWrongKind = true;
    RecordingView::create(MapType::Map, engine)->setGestureEnable(GestureType::Pan, true);
    EXPECT_TRUE(engine->calls.empty());

    // A view may be built with a null engine; the switch then has to return normally without using
    // it.
    RecordingView::create(MapType::Map, nullptr)->setGestureEnable(GestureType::Pan, true);
    // One warning from the view given the wrong manager and one from the view without an engine.
    EXPECT_EQ(logger->warnings.size(), 2u);
}

TEST(ViewBaseTest, TheBridgesRefusalReachesTheHost) {
    // The bridge's exception for a name it does not know is the host's to see.
    class RefusingEngine : public EngineInterfaceProtocol {
    public:
        std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const&) override {
            throw QMUnavailableException("No matching manager found");
        }
    };
    auto const view = RecordingView::create(MapType::Map, std::make_shared<RefusingEngine>());
    try {
        view->setGestureEnable(GestureType::Pan, true);
        // Reached only if the switch returned normally. Without it the test would pass when
        // nothing is thrown.
        FAIL() << "no exception";
    } catch (QMUnavailableException const& error) {
        EXPECT_EQ(error.name(), "QMUnavailableException");
        EXPECT_EQ(error.reason(), "No matching manager found");
    }
    QMInitializeException const notReady("Not initialized");
    // Read through the base reference to show that code catching std::runtime_error still gets the
    // reason from what().
    std::runtime_error const& asRuntimeError = notReady;
    EXPECT_STREQ(asRuntimeError.what(), "Not initialized");
    EXPECT_EQ(notReady.name(), "QMInitializeException");
}

TEST(ViewBaseTest, ResizeCallbackReachesOnlyALiveListener) {
    auto const view =
        RecordingView::create(MapType::Map, std::make_shared<RecordingEngine>(), rect(0, 0, 10, 10),
                              /*listenToItself=*/false);
    // With no listener registered the callback must simply return.
    view->resizeCallback();  // none set

    auto listener = std::make_shared<ResizeCounter>();
    view->listenWith(listener);
    view->resizeCallback();
    EXPECT_EQ(listener->calls, 1);

    std::weak_ptr<ResizeCounter> const gone = listener;
    listener.reset();
    // The reset above dropped the test's last owning pointer, so expiry proves the view holds
    // none. It is an ASSERT because the callback below tests a dead listener only if this holds.
    ASSERT_TRUE(gone.expired()) << "the view must not keep its listener alive";
    view->resizeCallback();
    // The view is itself an OnViewResized but was not registered here, so the base must not fall
    // back to notifying it.
    EXPECT_EQ(view->resizes, 0);
}

TEST(ViewBaseTest, ClearChangesNothing) {
    auto const engine = std::make_shared<RecordingEngine>();
    auto const view = RecordingView::create(MapType::Map, engine, rect(1, 2, 3, 4));
    int completions = 0;
    view->appendCameraCallback([&] { ++completions; });
    // Called twice to show that a repeat is harmless too.
    view->clear();
    view->clear();
    EXPECT_EQ(view->viewName(), "view-7");
    EXPECT_EQ(view->viewRect(), rect(1, 2, 3, 4));
    EXPECT_EQ(view->mapType(), MapType::Map);
    EXPECT_EQ(view->engineInterface(), engine);
    // The completion is still queued, and the counter checked below stays at 0: clear() neither
    // drops it nor runs it.
    EXPECT_EQ(view->pendingCameraCallbacks(), 1u);
    view->resizeCallback();
    // The listener registered in create() survives clear() and is still notified.
    EXPECT_EQ(view->resizes, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(view->viewports.empty());
    EXPECT_TRUE(engine->requested.empty());
}

TEST(ViewBaseTest, CameraCompletionsRunOldestFirstAndOnlyOnce) {
    auto const view = RecordingView::create(MapType::Map, std::make_shared<RecordingEngine>());
    std::vector<std::string> log;
    view->appendCameraCallback([&] {
        log.push_back("A");
        // Queued from inside a completion: behind the ones still waiting.
        view->appendCameraCallback([&] { log.push_back("C"); });
    });
    view->appendCameraCallback([&] { log.push_back("B"); });
    view->appendCameraCallback({});  // an empty completion takes its turn silently
    // The queue starts as A, B, empty. Running A appends C, leaving B, empty, C; the next three
    // calls take those in turn, and the fifth finds the queue empty and does nothing.
    for (int i = 0; i < 5; ++i) {
        view->runOldestCameraCallback();  // two more reports than completions: nothing happens
    }
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(view->pendingCameraCallbacks(), 0u);
}

TEST(ViewBaseTest, ADroppedViewIsFreedWithItsCompletionsUncalled) {
    auto const engine = std::make_shared<RecordingEngine>();
    auto view = RecordingView::create(MapType::Map, engine);
    // Captured by value below, so the queued completion holds a second owner. The use count is
    // therefore 2 while it waits and falls to 1 only once it is destroyed.
    auto const counter = std::make_shared<int>(0);
    view->appendCameraCallback([counter] { ++*counter; });
    std::weak_ptr<RecordingView> const watch = view;
    // Drops the only owning pointer the test has. An owning listener pointer inside the view would
    // form a cycle and keep it alive.
    view.reset();
    EXPECT_TRUE(watch.expired()) << "a view listening to itself must not keep itself alive";
    EXPECT_EQ(*counter, 0) << "a queued completion ran at destruction";
    EXPECT_EQ(counter.use_count(), 1) << "the queued completion was not released";
    // The one remaining owner is the local variable, so the view has given up its share.
    EXPECT_EQ(engine.use_count(), 1) << "the engine interface was not released";
}

}  // namespace
}  // namespace varmo::sdk
