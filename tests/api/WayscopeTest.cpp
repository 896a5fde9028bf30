// The panorama view object over recording panorama bridges: construction,
// the request values, what each operation sends, and the entry points of
// the native connector.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "varmo/api/QMException.h"
#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/PanoramaManagerProtocol.h"
#include "varmo/api/protocol/PanoramaViewInfoManagerProtocol.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicViewFactory.h"
#include "varmo/api/view/Wayscope.h"
#include "varmo/api/view/WayscopeEventDelegate.h"
#include "varmo/api/view/WayscopeValues.h"

namespace varmo::sdk {
namespace {

using Lines = std::vector<std::string>;

// Drives a panorama view against an in-memory engine and compares what comes out as lines of text.
// Calls go two ways: operations on the view end in recording bridges, which append to one shared
// log, while the connector's entry points end in closure handlers and a delegate, which append to
// the fixture's own list of lines. The fixture builds the engine first and then the view, so the
// requests for the bridges are already recorded when a test body starts. Where text cannot tell
// two equal objects apart, the recorders also keep the pointers, and tests compare those. Tables
// of cases reuse one view, so each pass clears the lines before it acts.
constexpr char kPano[] = "pano-1";

platform::Rect panoRect(double x, double y, double width, double height) {
    return platform::Rect{{x, y}, {width, height}};
}

// Short text forms for the recorded calls.
std::string shown(double value) {
    // Default stream formatting gives up to six significant digits and drops trailing zeros: 10.0
    // becomes "10" and 127.25 stays "127.25". The expected lines depend on this, so a test value
    // with more digits would be rounded in the record.
    std::ostringstream out;
    out << value;
    return out.str();
}
std::string shown(platform::Point point) {
    return "(" + shown(point.x) + "," + shown(point.y) + ")";
}
// Keeps three states apart: no object at all ("null"), an object without coordinates ("point()"),
// and one with them, longitude first, as in "point(127.25,37.75)". The coordinates are read only
// after hasWgsCoord has said they are there.
std::string shown(std::shared_ptr<MapPoint> const& point) {
    if (!point) {
        return "null";
    }
    return point->hasWgsCoord() ? "point" + shown(platform::Point{point->wgsCoord().longitude,
                                                                   point->wgsCoord().latitude})
                                : "point()";
}

// Both panorama bridges of one engine, recording each call as a line and the
// objects the calls carried.
struct PanoramaBridgeLog {
    // Both bridges write here, so the order of calls across the two is kept as well as the order
    // within each.
    Lines lines;
    // This list and the next two grow together, one entry for each requestWayscope, so the same
    // index in all three belongs to the same request. Clearing the text lines leaves them as they
    // are.
    std::vector<std::shared_ptr<MapPoint>> positions;
    std::vector<std::vector<std::shared_ptr<PanoramaMarker>>> markers;
    std::vector<std::shared_ptr<WayscopeLookAt>> lookAts;
    // Strong pointers, one for each setViewport call. A view that has sent a viewport therefore
    // stays alive as long as this log does, which matters to a test that expects a view to be
    // destroyed.
    std::vector<std::shared_ptr<ViewBase>> views;
    // What the getters answer.
    EulerAngle orientation{0.25, -0.5, 0.0};
    // Set by the tests alone. The recording setVisible does not change it, so hiding the view and
    // then asking for its state still gives the value chosen here.
    bool visible = true;
};

// Holds the log by reference and does not own it, so an instance must not be called once the log's
// owner is gone.
class RecordingPanoramaBridge : public PanoramaManagerProtocol {
public:
    explicit RecordingPanoramaBridge(PanoramaBridgeLog& log) : log_(log) {}

    void requestWayscope(std::string const& panoViewName, std::optional<std::string> const& panoID,
                         std::shared_ptr<MapPoint> position, std::vector<std::shared_ptr<PanoramaMarker>> markers,
                         std::shared_ptr<WayscopeLookAt> lookAt) override {
        // The line is composed before the arguments are moved into the log below. The other way
        // round, the position would print as "null" and the look-at as "none" whatever the caller
        // had passed.
        log_.lines.push_back("requestWayscope " + panoViewName + " id " + panoID.value_or("absent") + " " +
                             shown(position) + " markers " + std::to_string(markers.size()) + " lookAt " +
                             (lookAt ? "given" : "none"));
        log_.positions.push_back(std::move(position));
        log_.markers.push_back(std::move(markers));
        log_.lookAts.push_back(std::move(lookAt));
    }
    void requestPrevWayscope(std::string const& panoViewName, std::int64_t index) override {
        log_.lines.push_back("requestPrevWayscope " + panoViewName + " " + std::to_string(index));
    }
    void bindMinimap(std::string const& mapViewName, std::string const& panoViewName) override {
        log_.lines.push_back("bindMinimap " + mapViewName + " " + panoViewName);
    }
    void unbindMinimap(std::string const& viewName) override { log_.lines.push_back("unbindMinimap " + viewName); }
    void setLogoPosition(GuiAlignment alignment, platform::Point offset, std::string const& viewName) override {
        // Alignments are written as their numeric values, vertical before horizontal, so a change
        // to the numbers the enumerations carry shows up as a failed comparison.
        log_.lines.push_back("setLogoPosition " + std::to_string(static_cast<int>(alignment.vAlign)) + "/" +
                             std::to_string(static_cast<int>(alignment.hAlign)) + " " + shown(offset) + " " +
                             viewName);
    }
    void setGestureEnable(bool enable, GestureType gestureType, std::string const& viewName) override {
        log_.lines.push_back(std::string("setGestureEnable ") + (enable ? "on" : "off") + " " +
                             std::to_string(static_cast<std::int64_t>(gestureType)) + " " + viewName);
    }
    // Recording from a const method works because the log is a reference member: the constness of
    // the bridge does not extend to the object referred to.
    EulerAngle getPanoramaCameraOrientation(platform::Point point, std::string const& viewName) const override {
        log_.lines.push_back("getPanoramaCameraOrientation " + shown(point) + " " + viewName);
        return log_.orientation;
    }

private:
    PanoramaBridgeLog& log_;
};

class RecordingPanoramaViewInfoBridge : public PanoramaViewInfoManagerProtocol {
public:
    explicit RecordingPanoramaViewInfoBridge(PanoramaBridgeLog& log) : log_(log) {}

    void setVisible(bool visible, std::string const& viewName) override {
        // Records the wish and nothing more; what isVisible answers comes from the log's own
        // field.
        log_.lines.push_back(std::string("setVisible ") + (visible ? "true" : "false") + " " + viewName);
    }
    bool isVisible(std::string const& viewName) const override {
        log_.lines.push_back("isVisible " + viewName);
        return log_.visible;
    }
    void forceRefresh(std::string const& viewName) override { log_.lines.push_back("forceRefresh " + viewName); }
    void setViewport(std::string const& viewName, platform::Rect rect, std::shared_ptr<ViewBase> view) override {
        // The size is wrapped in a Point just to reuse its text form, so the second pair in the
        // line is width and height, not a corner.
        log_.lines.push_back("setViewport " + viewName + " " + shown(rect.origin) + " " +
                             shown(platform::Point{rect.size.width, rect.size.height}));
        log_.views.push_back(std::move(view));
    }

private:
    PanoramaBridgeLog& log_;
};

// A manager of neither panorama kind.
class NotAPanoramaBridge : public ManagerProtocol {};

// Answers the two panorama bridges by name and records the names asked for;
// `wrongKind` is answered with a manager of another kind, `refused` as an
// unknown name.
class RecordingPanoramaEngine : public EngineInterfaceProtocol {
public:
    // Must stay declared ahead of the two bridges below. Members are initialised in declaration
    // order and destroyed in reverse, so the log exists before the bridges are given a reference
    // to it and is destroyed after the engine lets go of them.
    PanoramaBridgeLog log;
    Lines requested;
    std::string wrongKind;
    std::string refused;
    std::shared_ptr<RecordingPanoramaBridge> panorama = std::make_shared<RecordingPanoramaBridge>(log);
    std::shared_ptr<RecordingPanoramaViewInfoBridge> viewInfo =
        std::make_shared<RecordingPanoramaViewInfoBridge>(log);

    // The name is recorded before it is judged, so refused requests appear in the list too. A name
    // equal to `wrongKind` is settled first; a name equal to `refused` fails both of the following
    // conditions and falls through to the exception, as does a name that belongs to neither
    // bridge.
    std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const& name) override {
        requested.push_back(name);
        if (name == wrongKind) {
            return std::make_shared<NotAPanoramaBridge>();
        }
        if (name == PanoramaManagerProtocol::kName && name != refused) {
            return panorama;
        }
        if (name == PanoramaViewInfoManagerProtocol::kName && name != refused) {
            return viewInfo;
        }
        throw QMUnavailableException("No matching manager found");
    }
};

// Records the optional operations too.
class FullDelegate : public WayscopeEventDelegate {
public:
    // Writes into a list owned by the test. Giving the closure handlers the same list is what
    // makes the order between handler and delegate visible.
    explicit FullDelegate(Lines& into) : lines(into) {}
    Lines& lines;

    void wayscopeResultDidReceivedWithWayscope(std::shared_ptr<Wayscope> const& wayscope, std::string const& panoID,
                                               std::string const& date,
                                               std::shared_ptr<MapPoint> const& position) override {
        lines.push_back(wayscope->viewName() + " delegate result " + panoID + " [" + date + "] " + shown(position));
        // Kept because the text line shows coordinates alone; a copy of the point would print the
        // same, and comparing this pointer tells them apart.
        lastPosition = position;
    }
    void wayscopeDidResized(std::shared_ptr<Wayscope> const& wayscope) override {
        lines.push_back(wayscope->viewName() + " delegate resized");
    }
    // This operation is not told which view it concerns, so its line carries no view name, unlike
    // the others here.
    void panoramaUpdated(std::string const& panoID) override { lines.push_back("delegate updated " + panoID); }
    void wayscopeFocusDidChangedWithWayscope(std::shared_ptr<Wayscope> const& wayscope, bool focus) override {
        lines.push_back(wayscope->viewName() + " delegate focus " + (focus ? "true" : "false"));
    }
    void noWayscopeResult(std::shared_ptr<Wayscope> const& wayscope) override {
        lines.push_back(wayscope->viewName() + " delegate no result");
    }
    void wayscopeRequestDidFailed(std::shared_ptr<Wayscope> const& wayscope) override {
        lines.push_back(wayscope->viewName() + " delegate failed");
    }
    void invalidWayscopeRequest(std::shared_ptr<Wayscope> const& wayscope) override {
        lines.push_back(wayscope->viewName() + " delegate invalid");
    }
    void wayscopeDidTappedWithWayscope(std::shared_ptr<Wayscope> const& wayscope, platform::Point point) override {
        lines.push_back(wayscope->viewName() + " delegate tap " + shown(point));
    }

    std::shared_ptr<MapPoint> lastPosition;
};

// Only what a delegate must implement.
class ResultOnlyDelegate : public WayscopeEventDelegate {
public:
    explicit ResultOnlyDelegate(Lines& into) : lines(into) {}
    Lines& lines;

    // The sole override in this class. That the class can be instantiated at all shows that the
    // remaining operations have default implementations.
    void wayscopeResultDidReceivedWithWayscope(std::shared_ptr<Wayscope> const&, std::string const& panoID,
                                               std::string const& date, std::shared_ptr<MapPoint> const&) override {
        lines.push_back("result only " + panoID + " [" + date + "]");
    }
};

// The object the closure handlers are registered with. It carries a reference to the lines, so the
// list must outlive any handler call.
struct WayscopeHandlerTarget {
    Lines& lines;
};

class WayscopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The origin is deliberately not zero in these numbers' effect: half of 200 by 100 is
        // (100,50), while a centre that included the origin would be (110,70), so the two readings
        // cannot be confused in the pan and tilt test.
        view = PublicViewFactory::createWayscopeWithName(kPano, panoRect(10, 20, 200, 100), engine);
    }

    // Every closure handler, writing into the same lines as the delegate.
    void handleEverything() {
        // The lambdas below capture nothing and reach the lines through the target they are
        // handed, so the fixture holds on to the target for the length of the test.
        target = std::make_shared<WayscopeHandlerTarget>(WayscopeHandlerTarget{lines});
        // The returned handles are stored so that a test can still dispose of them after the view
        // itself has been destroyed.
        handles.push_back(view->addFocusChangedEventHandler<WayscopeHandlerTarget>(
            target, [](WayscopeHandlerTarget& t, bool const& focus) {
                // The focus handler receives just the flag and not the view, hence a line without
                // the view's name.
                t.lines.push_back(std::string("handler focus ") + (focus ? "true" : "false"));
            }));
        handles.push_back(view->addViewResizedEventHandler<WayscopeHandlerTarget>(
            target, [](WayscopeHandlerTarget& t, std::shared_ptr<Wayscope> const& w) {
                t.lines.push_back(w->viewName() + " handler resized");
            }));
        handles.push_back(view->addWayscopeTappedEventHandler<WayscopeHandlerTarget>(
            target, [](WayscopeHandlerTarget& t, ViewInteractionEventParam const& p) {
                t.lines.push_back(p.view->viewName() + " handler tap " + shown(p.point));
            }));
    }

    std::shared_ptr<RecordingPanoramaEngine> engine = std::make_shared<RecordingPanoramaEngine>();
    std::shared_ptr<Wayscope> view;
    Lines lines;
    std::shared_ptr<WayscopeHandlerTarget> target;
    std::vector<std::shared_ptr<DisposableEventHandler>> handles;
};

// --- Construction -----------------------------------------------------------

static_assert(!std::is_constructible_v<Wayscope, MapType, std::string, platform::Rect,
                                       std::shared_ptr<EngineInterfaceProtocol>>,
              "a panorama view is never made with a view type");
// The trait judges access from outside the class, so a constructor that is not public counts as
// absent. Making one with these parameters public would stop the build here, before a test runs.
static_assert(!std::is_constructible_v<Wayscope, std::string, platform::Rect,
                                       std::shared_ptr<EngineInterfaceProtocol>>,
              "hosts get panorama views from the controller only");

TEST_F(WayscopeTest, TheFactoryMakesAPanoramaViewAskingForBothBridgesInOrder) {
    // The comparison covers order as well as content: asking for the view information bridge
    // first, or asking for either one twice, would fail.
    EXPECT_EQ(engine->requested, (Lines{"PanoramaManagerProtocol", "PanoramaViewInfoManagerProtocol"}));
    EXPECT_EQ(view->viewName(), kPano);
    EXPECT_EQ(view->viewRect(), panoRect(10, 20, 200, 100));
    EXPECT_EQ(view->mapType(), MapType::Panorama);
    EXPECT_EQ(view->engineInterface(), engine);
    EXPECT_EQ(view->eventDelegate(), nullptr);
    // Nothing is sent or read while the view is made.
    EXPECT_TRUE(engine->log.lines.empty());
}

TEST_F(WayscopeTest, AnEngineWithoutEitherBridgeRefusesTheView) {
    for (char const* name : {"PanoramaManagerProtocol", "PanoramaViewInfoManagerProtocol"}) {
        // Two names and two ways of lacking the bridge give four engines. Refusal makes the engine
        // itself throw; the other way hands back a manager that is not the bridge asked for, which
        // the view has to notice itself and report with the same exception type.
        for (bool refused : {false, true}) {
            // A new engine for each combination, so that the setting of one pass does not linger
            // and cause the exception expected in the next.
            auto const lacking = std::make_shared<RecordingPanoramaEngine>();
            (refused ? lacking->refused : lacking->wrongKind) = name;
            EXPECT_THROW((void)Wayscope::create(kPano, panoRect(0, 0, 10, 10), lacking), QMUnavailableException)
                << name << (refused ? " refused" : " of another kind");
        }
    }
    // A null engine must end in the same exception, not in a call through the null pointer.
    EXPECT_THROW((void)Wayscope::create(kPano, panoRect(0, 0, 10, 10), nullptr), QMUnavailableException);
}

// --- Request values ------------------------------------------------------------

TEST(WayscopeValuesTest, LookAtsAndMarkersReportTheirKindAndKeepTheGivenPosition) {
    // Longitude comes first, then latitude, here and in the other calls to MapPoint::create.
    auto const at = MapPoint::create(127.0, 37.5);
    auto const byPosition = WayscopeLookAt::create(at);
    auto const byAngles = WayscopeLookAt::create(0.1, -0.2);
    auto const markerByAngles = PanoramaMarker::create(1.5, 0.25);
    auto const markerAt = PanoramaMarker::create(at);

    // The actual values are read while the table is being built, so the loop merely compares.
    // Look-ats use 1 for a position and 2 for angles, whereas markers use 1 for a position and 0
    // for angles. The half that was not given reads as zero angles or a null position.
    struct Case {
        char const* name;
        std::int64_t type;
        double pan;
        double tilt;
        std::shared_ptr<MapPoint> position;
        std::int64_t expectedType;
        double expectedPan;
        double expectedTilt;
        std::shared_ptr<MapPoint> expectedPosition;
    } const cases[] = {
        {"look-at from a position", static_cast<std::int64_t>(byPosition->lookAtType()), byPosition->pan(),
         byPosition->tilt(), byPosition->position(), 1, 0.0, 0.0, at},
        {"look-at from angles", static_cast<std::int64_t>(byAngles->lookAtType()), byAngles->pan(),
         byAngles->tilt(), byAngles->position(), 2, 0.1, -0.2, nullptr},
        {"marker from angles", static_cast<std::int64_t>(markerByAngles->markerType()), markerByAngles->pan(),
         markerByAngles->tilt(), markerByAngles->position(), 0, 1.5, 0.25, nullptr},
        {"marker at a position", static_cast<std::int64_t>(markerAt->markerType()), markerAt->pan(),
         markerAt->tilt(), markerAt->position(), 1, 0.0, 0.0, at},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.type, c.expectedType) << c.name;
        // Exact comparison is intended: the angles are handed back without arithmetic. Storing
        // them as float would already change 0.1 and -0.2 and fail here.
        EXPECT_EQ(c.pan, c.expectedPan) << c.name;
        EXPECT_EQ(c.tilt, c.expectedTilt) << c.name;
        // The very instance, so a later change by the host is seen.
        EXPECT_EQ(c.position, c.expectedPosition) << c.name;
    }
}

// --- Operations -----------------------------------------------------------------

TEST_F(WayscopeTest, EachOperationIsOneBridgeCallWithThisViewsName) {
    auto const at = MapPoint::create(127.25, 37.75);
    struct Case {
        char const* name;
        std::function<void(Wayscope&)> act;
        // The complete list of lines expected, so an additional bridge call fails the case just as
        // a missing one does.
        Lines sent;
    } const cases[] = {
        {"request by position", [&](Wayscope& w) { w.requestWayscope(at); },
         {"requestWayscope pano-1 id absent point(127.25,37.75) markers 0 lookAt none"}},
        {"request by position without an id",
         [&](Wayscope& w) { w.requestWayscopeWithPosition(at, std::nullopt); },
         {"requestWayscope pano-1 id absent point(127.25,37.75) markers 0 lookAt none"}},
        {"request by id",
         [&](Wayscope& w) {
             // With an id given, the position still travels along with it; the bridge receives
             // both, together with one marker and the look-at.
             w.requestWayscopeWithPosition(at, std::string("1234"), {PanoramaMarker::create(0.5, 0.5)},
                                           WayscopeLookAt::create(0.1, 0.2));
         },
         {"requestWayscope pano-1 id 1234 point(127.25,37.75) markers 1 lookAt given"}},
        {"link", [](Wayscope& w) { w.linkMapView("map-2"); }, {"bindMinimap map-2 pano-1"}},
        {"unlink without a link", [](Wayscope& w) { w.unlinkMapView(); }, {"unbindMinimap pano-1"}},
        {"refresh", [](Wayscope& w) { w.refresh(); }, {"forceRefresh pano-1"}},
        {"logo",
         [](Wayscope& w) {
             w.setLogoPosition({VerticalAlign::Bottom, HorizontalAlign::Right}, {10, 20});
         },
         {"setLogoPosition 2/2 (10,20) pano-1"}},
        {"hide", [](Wayscope& w) { w.setEnabled(false); }, {"setVisible false pano-1"}},
        {"show", [](Wayscope& w) { w.setEnabled(true); }, {"setVisible true pano-1"}},
        {"gesture", [](Wayscope& w) { w.setGestureEnable(GestureType::Zoom, false); },
         {"setGestureEnable off 7 pano-1"}},
        {"viewport", [](Wayscope& w) { w.setViewport(panoRect(1, 2, 30, 40)); },
         {"setViewport pano-1 (1,2) (30,40)"}},
        {"a new rectangle", [](Wayscope& w) { w.setViewRect(panoRect(0, 0, 0.5, 40)); },
         {"setViewport pano-1 (0,0) (1,40)"}},
    };
    // Only the text lines are cleared between cases. The recorded views pile up over the whole
    // loop, which is why the two cases that send a viewport leave exactly two entries to check
    // afterwards.
    for (auto const& c : cases) {
        engine->log.lines.clear();
        c.act(*view);
        EXPECT_EQ(engine->log.lines, c.sent) << c.name;
    }
    // The viewport bridge is handed this very view to tell of the resize.
    ASSERT_EQ(engine->log.views.size(), 2u);
    EXPECT_EQ(engine->log.views[0], view);
    EXPECT_EQ(engine->log.views[1], view);
}

// Values the engine cannot use are refused before anything is sent or kept:
// a rectangle not finite would be what pan and tilt are read at.
TEST_F(WayscopeTest, APositionOrRectangleNotFiniteOrOffTheGlobeSendsAndKeepsNothing) {
    // The table covers NaN and infinity as well as finite values that are out of range, such as
    // latitude 91 and width 0, so a check for finiteness alone would not pass it.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        // More than a label: the loop expects a delegate line when the name starts with "request"
        // and silence otherwise, so renaming a case can change what it demands.
        char const* name;
        std::function<void(Wayscope&)> act;
    } const cases[] = {
        {"request at NaN", [&](Wayscope& w) { w.requestWayscope(MapPoint::create(nan, 37.0)); }},
        {"request off the globe", [&](Wayscope& w) { w.requestWayscope(MapPoint::create(127.0, 91.0)); }},
        {"request by id at infinity",
         [&](Wayscope& w) { w.requestWayscopeWithPosition(MapPoint::create(inf, 0.0), std::string("1234")); }},
        {"viewport NaN", [&](Wayscope& w) { w.setViewport(panoRect(0, 0, nan, 40)); }},
        {"viewport without width", [](Wayscope& w) { w.setViewport(panoRect(0, 0, 0, 40)); }},
        {"viewport at infinity", [&](Wayscope& w) { w.setViewport(panoRect(inf, 0, 30, 40)); }},
        {"view rectangle NaN", [&](Wayscope& w) { w.setViewRect(panoRect(0, nan, 30, 40)); }},
        {"view rectangle of infinite height", [&](Wayscope& w) { w.setViewRect(panoRect(0, 0, 30, inf)); }},
    };
    // The test holds its own pointer through the loop, so the delegate is there to hear each
    // refusal however the view refers to it.
    auto const delegate = std::make_shared<FullDelegate>(lines);
    view->setEventDelegate(delegate);
    auto const kept = view->viewRect();
    for (auto const& c : cases) {
        engine->log.lines.clear();
        lines.clear();
        c.act(*view);
        EXPECT_TRUE(engine->log.lines.empty()) << c.name;
        // Comparing with the rectangle from before the loop also catches one stored with NaN in
        // it, since NaN compares unequal to everything, itself included.
        EXPECT_EQ(view->viewRect(), kept) << c.name;
        // A refused request is an outcome the host hears at once.
        bool const request = std::string(c.name).starts_with("request");
        // The three requests must each give one "invalid" line and no more, while the five
        // rectangles are dropped without telling the delegate.
        EXPECT_EQ(lines, request ? Lines{"pano-1 delegate invalid"} : Lines{}) << c.name;
    }
}

TEST_F(WayscopeTest, ARequestHandsTheHostsObjectsOnUnread) {
    auto const at = MapPoint::create(127.0, 37.0);
    auto const pin = PanoramaMarker::create(at);
    auto const lookAt = WayscopeLookAt::create(at);
    view->requestWayscope(at, {pin, PanoramaMarker::create(0.5, -0.5)}, lookAt);

    // Asserted, not merely expected, because the lines below index into the lists. The bridge
    // fills positions, markers and look-ats in the same call, so one position means that the entry
    // at index 0 exists in the other two.
    ASSERT_EQ(engine->log.positions.size(), 1u);
    EXPECT_EQ(engine->log.positions[0], at);
    ASSERT_EQ(engine->log.markers[0].size(), 2u);
    // Pointer comparison: an equal copy of the marker would fail. Its place at index 0 also shows
    // that the first marker given stays first.
    EXPECT_EQ(engine->log.markers[0][0], pin);
    EXPECT_EQ(engine->log.lookAts[0], lookAt);
}

TEST_F(WayscopeTest, PanAndTiltEachAskTheBridgeAtTheViewsCentre) {
    engine->log.orientation = {0.75, -0.125, 9.0};
    EXPECT_EQ(view->pan(), 0.75);
    // Changed between the two reads so that a remembered answer would show: a tilt saved by the
    // earlier pan call would be -0.125, not -0.25.
    engine->log.orientation = {1.5, -0.25, 9.0};
    EXPECT_EQ(view->tilt(), -0.25);
    // Half the size, without the origin: not cached between the two reads.
    EXPECT_EQ(engine->log.lines, (Lines{"getPanoramaCameraOrientation (100,50) pano-1",
                                        "getPanoramaCameraOrientation (100,50) pano-1"}));

    // A new viewport, set on its own or through a new rectangle: the centre
    // is the new rectangle's.
    struct Case {
        char const* name;
        std::function<void(Wayscope&)> resize;
        char const* centre;
    };
    // The viewport of 300 by 120 gives (150,60), its origin again left out. In the second case 64
    // halves to 32, and the height of 0.5 counts as 1, so its half is 0.5 and not 0.25.
    Case const cases[] = {
        {"viewport", [](Wayscope& w) { w.setViewport(panoRect(10, 20, 300, 120)); }, "(150,60)"},
        {"rectangle", [](Wayscope& w) { w.setViewRect(panoRect(0, 0, 64, 0.5)); }, "(32,0.5)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.resize(*view);
        // Cleared after the resize, since that sends a setViewport line of its own which is not
        // under test here.
        engine->log.lines.clear();
        (void)view->pan();
        (void)view->tilt();
        std::string const read = std::string("getPanoramaCameraOrientation ") + c.centre + " pano-1";
        EXPECT_EQ(engine->log.lines, (Lines{read, read}));
    }
}

TEST_F(WayscopeTest, IsEnabledReadsTheViewInformationBridge) {
    for (bool visible : {true, false}) {
        // Set directly in the log, behind the view's back. The view can follow the change from
        // true to false only by asking the bridge again.
        engine->log.visible = visible;
        EXPECT_EQ(view->isEnabled(), visible);
    }
    EXPECT_EQ(engine->log.lines, (Lines{"isVisible pano-1", "isVisible pano-1"}));
}

// --- Entry points ------------------------------------------------------------------

TEST_F(WayscopeTest, EntryPointsRunTheHandlersThenTheDelegate) {
    // Captured by reference in the cases below and compared by pointer at the end, so the same
    // object must serve every result case.
    auto const at = MapPoint::create(127.5, 37.5);
    struct Case {
        char const* name;
        std::function<void(Wayscope&)> act;
        // Lines in the order heard, handler before delegate. Click kind 0 is the one reported as a
        // tap; kinds 1, 2 and 3 must leave the list empty. Of the dates in a result the delegate
        // gets the first, "2024.05" out of two, and an empty text when there are none, shown as
        // "[]".
        Lines heard;
    } const cases[] = {
        {"tap", [](Wayscope& w) { w.onViewClicked(0, {10, 20}); },
         {"pano-1 handler tap (10,20)", "pano-1 delegate tap (10,20)"}},
        {"double tap", [](Wayscope& w) { w.onViewClicked(1, {10, 20}); }, {}},
        {"long tap", [](Wayscope& w) { w.onViewClicked(2, {10, 20}); }, {}},
        {"other click", [](Wayscope& w) { w.onViewClicked(3, {10, 20}); }, {}},
        // The point does not reach the delegate.
        {"focus", [&](Wayscope& w) { w.onFocusChanged(true, at); },
         {"handler focus true", "pano-1 delegate focus true"}},
        {"focus lost", [&](Wayscope& w) { w.onFocusChanged(false, nullptr); },
         {"handler focus false", "pano-1 delegate focus false"}},
        {"resize", [](Wayscope& w) { w.resizeCallback(); },
         {"pano-1 handler resized", "pano-1 delegate resized"}},
        // Results reach the delegate only.
        {"result", [&](Wayscope& w) { w.onWayscopeRequestResultReceived("77", at, {"2024.05", "2019.07"}, {"a", "a"}); },
         {"pano-1 delegate result 77 [2024.05] point(127.5,37.5)"}},
        {"result without dates", [&](Wayscope& w) { w.onWayscopeRequestResultReceived("78", at, {}, {}); },
         {"pano-1 delegate result 78 [] point(127.5,37.5)"}},
        {"updated", [](Wayscope& w) { w.onPanoramaUpdated("79"); }, {"delegate updated 79"}},
        {"no result", [](Wayscope& w) { w.onNoResult(); }, {"pano-1 delegate no result"}},
        {"failed", [](Wayscope& w) { w.onRequestFailed(); }, {"pano-1 delegate failed"}},
        {"invalid", [](Wayscope& w) { w.onInvalidRequest(); }, {"pano-1 delegate invalid"}},
    };
    // Handlers are registered before the delegate is set, and they stay in place for all cases, so
    // silence in the result cases shows that no handler reacts to them.
    handleEverything();
    auto const delegate = std::make_shared<FullDelegate>(lines);
    view->setEventDelegate(delegate);
    EXPECT_EQ(view->eventDelegate(), delegate);
    for (auto const& c : cases) {
        lines.clear();
        c.act(*view);
        EXPECT_EQ(lines, c.heard) << c.name;
    }
    // The result's position is the connector's object itself.
    EXPECT_EQ(delegate->lastPosition, at);
    // The log was not cleared in the loop, so this covers all the cases at once: incoming events
    // cause no call back to the engine.
    EXPECT_TRUE(engine->log.lines.empty());
}

TEST_F(WayscopeTest, ADelegateWithOnlyTheRequiredMethodHearsResultsAndNothingElse) {
    auto const delegate = std::make_shared<ResultOnlyDelegate>(lines);
    view->setEventDelegate(delegate);
    // From here on, seven events the delegate does not override; each must pass without a line and
    // without disturbing the result that follows.
    view->onViewClicked(0, {1, 2});
    view->onFocusChanged(true, nullptr);
    view->resizeCallback();
    view->onPanoramaUpdated("5");
    view->onNoResult();
    view->onRequestFailed();
    view->onInvalidRequest();
    view->onWayscopeRequestResultReceived("6", MapPoint::create(1, 2), {"2020.01"}, {"x"});
    EXPECT_EQ(lines, (Lines{"result only 6 [2020.01]"}));

    // A delegate that is gone is skipped.
    lines.clear();
    // An empty weak pointer locks to null just as one whose object has been destroyed does, so it
    // stands for a delegate that no longer exists.
    view->setEventDelegate(std::weak_ptr<WayscopeEventDelegate>());
    view->onWayscopeRequestResultReceived("7", MapPoint::create(1, 2), {"2020.01"}, {"x"});
    EXPECT_TRUE(lines.empty());
}

TEST_F(WayscopeTest, DroppingTheViewCallsNoHandlerAndLeavesTheHandlesHarmless) {
    handleEverything();
    auto const delegate = std::make_shared<FullDelegate>(lines);
    view->setEventDelegate(delegate);
    // Observes the view without keeping it alive, which leaves the fixture's pointer as the one
    // the test itself holds.
    std::weak_ptr<Wayscope> const weak = view;
    view.reset();
    // Passes only if nothing else owns the view: not the handlers, the handles, the delegate or
    // the engine. It also relies on no viewport having been sent, as the log would then hold a
    // strong pointer to the view.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(lines.empty());
    for (auto const& handle : handles) {
        // Disposing must cope with a view that is already destroyed, and must not run the handler
        // as a parting call.
        handle->dispose();
    }
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace varmo::sdk
