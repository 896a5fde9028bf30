// One host program on the public headers: the controller on a headless
// OpenGL ES container, a map view served over TLS from the local server,
// and the public managers driven step by step on one engine, with the
// frames read back. The tests run in order and share the engine; each
// step leaves the map as the next one expects it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/MapSample.h"
#include "fixtures/PanoramaSample.h"
#include "DataPaths.h"
#include "support/ControllerHarness.h"
#include "fixtures/CrossingRings.h"
#include "support/LogCapture.h"
#include "support/OutsideService.h"
#include "varmo/api/QMException.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiEventDelegate.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/InfoWindowAnimator.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/LodLabelLayer.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveText.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeAnimator.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/TrackingManager.h"
#include "varmo/api/view/Animator.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/Primitives.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/api/view/Wayscope.h"
#include "varmo/api/view/WayscopeEventDelegate.h"
#include "varmo/api/view/WayscopeValues.h"
#include "varmo/base/time/Clock.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/platform/HostInput.h"
#include "varmo/platform/Image.h"
#include "varmo/platform/NotificationCenter.h"

namespace varmo::test {
namespace {

using sdk::MapPoint;
using Log = std::vector<std::string>;

// Points to pixels: the 200 × 150 point view is read back as 400 × 300 pixels. Touches, viewports
// and getPosition take points, while every frame helper below takes pixels.
constexpr double kScale = 2.0;
// Allowed difference per colour channel, out of 255. It takes up rounding, such as 255 halved to
// 127 rather than 127.5.
constexpr int kTolerance = 8;

// Every event of the map, from its closure handlers and from its delegate,
// in the order they arrive: "handler <event>" and "delegate <event>".
class EventRecorder : public sdk::VarmoMapEventDelegate,
                      public std::enable_shared_from_this<EventRecorder> {
public:
    // The words after "delegate " have to match those after "handler " in listenTo letter for
    // letter, because the pairing checks cut the first word off and compare the rest.
    void varmoMapFocusDidChangedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, bool focus) override {
        log.push_back(std::string("delegate focus ") + (focus ? "on" : "off"));
    }
    void varmoMapDidResized(std::shared_ptr<sdk::VarmoMap> const&) override { log.push_back("delegate resized"); }
    void varmoMapMarginDidUpdated(std::shared_ptr<sdk::VarmoMap> const&) override {
        log.push_back("delegate margins");
    }
    void varmoMapDidTappedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, platform::Point) override {
        log.push_back("delegate map tap");
    }
    void terrainDidTappedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&,
                                      std::shared_ptr<MapPoint> const&) override {
        log.push_back("delegate terrain tap");
    }
    void terrainDidLongPressedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&,
                                           std::shared_ptr<MapPoint> const&) override {
        log.push_back("delegate terrain long press");
    }
    void poiDidTappedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, std::string const& layerID,
                                  std::string const& poiID, std::shared_ptr<MapPoint> const&) override {
        log.push_back("delegate poi " + layerID + " " + poiID);
    }
    void compassDidTappedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&) override {
        log.push_back("delegate compass");
    }
    void cameraWillMoveWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, sdk::MoveBy by) override {
        log.push_back("delegate will move " + std::to_string(static_cast<int>(by)));
    }
    void cameraDidStoppedWithVarmoMap(std::shared_ptr<sdk::VarmoMap> const&, sdk::MoveBy by) override {
        log.push_back("delegate did stop " + std::to_string(static_cast<int>(by)));
    }

    // Closure handlers for all twelve events, this object their target.
    void listenTo(sdk::VarmoMap& map) {
        // shared_from_this needs an object already owned by a shared_ptr, so the recorder is made
        // with make_shared in Session and never on the stack.
        auto const self = shared_from_this();
        using R = EventRecorder;
        // Assigning the list drops any handles from an earlier call, so one recorder keeps the
        // handles of one map at a time.
        handles = {
            map.addMapTappedEventHandler<R>(self, [](R& r, sdk::ViewInteractionEventParam const&) {
                r.log.push_back("handler map tap");
            }),
            map.addTerrainTappedEventHandler<R>(self, [](R& r, sdk::TerrainInteractionEventParam const&) {
                r.log.push_back("handler terrain tap");
            }),
            map.addTerrainLongPressedEventHandler<R>(self, [](R& r, sdk::TerrainInteractionEventParam const&) {
                r.log.push_back("handler terrain long press");
            }),
            map.addPoisTappedEventHandler<R>(self, [](R& r, sdk::PoisInteractionEventParam const& e) {
                r.log.push_back("handler poi " + e.layerID + " " + e.poiID);
            }),
            map.addCompassTappedEventHandler<R>(self, [](R& r, std::shared_ptr<sdk::VarmoMap> const&) {
                r.log.push_back("handler compass");
            }),
            map.addCameraWillMovedEventHandler<R>(self, [](R& r, sdk::CameraActionEventParam const& e) {
                r.log.push_back("handler will move " + std::to_string(static_cast<int>(e.by)));
            }),
            map.addCameraStoppedEventHandler<R>(self, [](R& r, sdk::CameraActionEventParam const& e) {
                r.log.push_back("handler did stop " + std::to_string(static_cast<int>(e.by)));
            }),
            map.addFocusChangedEventHandler<R>(self, [](R& r, sdk::FocusChangedEventParam const& e) {
                r.log.push_back(std::string("handler focus ") + (e.focus ? "on" : "off"));
            }),
            map.addViewResizedEventHandler<R>(self, [](R& r, std::shared_ptr<sdk::VarmoMap> const&) {
                r.log.push_back("handler resized");
            }),
            map.addMarginUpdatedEventHandler<R>(self, [](R& r, std::shared_ptr<sdk::VarmoMap> const&) {
                r.log.push_back("handler margins");
            }),
            map.addEnterZoneEventHandler<R>(self, [](R& r, sdk::ZoneEnterEventParam const&) {
                // The two zone events have no delegate line in this recorder. If one arrived
                // during a step that checks pairs, the handler line would stand alone and the
                // check would fail.
                r.log.push_back("handler enter zone");
            }),
            map.addLeaveZoneEventHandler<R>(self, [](R& r, sdk::ZoneLeaveEventParam const&) {
                r.log.push_back("handler leave zone");
            }),
        };
    }

    // Hands over the log and leaves it empty, so the next call answers only what arrived since
    // this one. Steps also call it just to discard what they do not check.
    Log take() { return std::exchange(log, {}); }

    Log log;
    std::vector<std::shared_ptr<sdk::DisposableEventHandler>> handles;
};

// The tap and animation events of the screen GUIs, from their closure
// handlers and their delegate, in the order they arrive.
class GuiRecorder : public sdk::GuiEventDelegate, public std::enable_shared_from_this<GuiRecorder> {
public:
    // A tap that names no component is written with "-", which keeps every line at the same number
    // of words. A tap on the swatch of the panel reads "delegate tap panel swatch".
    void guiDidTapped(std::shared_ptr<sdk::GuiBase> const& gui,
                      std::optional<std::string> const& component) override {
        log.push_back("delegate tap " + gui->name() + " " + component.value_or("-"));
    }
    void guiAnimationStateDidChanged(std::shared_ptr<sdk::GuiBase> const& gui,
                                     std::optional<std::string> const& component,
                                     sdk::AnimationState state) override {
        log.push_back("delegate animation " + gui->name() + " " + component.value_or("-") + " " +
                      std::to_string(static_cast<int>(state)));
    }

    // Appends to the handles instead of replacing them, because one recorder listens to several
    // GUIs: the panel and the information window share one log. The name in each line tells them
    // apart.
    void listenTo(sdk::GuiBase& gui) {
        using R = GuiRecorder;
        // The GUI is given a weak reference, so whoever made the recorder has to keep it for as
        // long as events are expected.
        gui.setDelegate(weak_from_this());
        handles.push_back(gui.addTapEventHandler<R>(shared_from_this(), [](R& r, sdk::GuiInteractionEventParam const& e) {
            r.log.push_back("handler tap " + e.gui->name() + " " + e.guiComponentName.value_or("-"));
        }));
        handles.push_back(
            gui.addAnimationEventHandler<R>(shared_from_this(), [](R& r, sdk::GuiAnimationEventParam const& e) {
                r.log.push_back("handler animation " + e.gui->name() + " " + e.guiComponentName.value_or("-") + " " +
                                std::to_string(static_cast<int>(e.state)));
            }));
    }

    Log take() { return std::exchange(log, {}); }

    Log log;
    std::vector<std::shared_ptr<sdk::DisposableEventHandler>> handles;
};

// What the panorama view tells the host, from its closure handlers and its
// delegate, in the order it arrives.
class WayscopeRecorder : public sdk::WayscopeEventDelegate,
                         public std::enable_shared_from_this<WayscopeRecorder> {
public:
    // Keeps the position beside the log line, since a line of text could not show whether the
    // position came with a coordinate. The date goes in brackets so that an empty one is still
    // visible, as "[]".
    void wayscopeResultDidReceivedWithWayscope(std::shared_ptr<sdk::Wayscope> const& wayscope,
                                               std::string const& panoID, std::string const& date,
                                               std::shared_ptr<MapPoint> const& position) override {
        log.push_back("delegate result " + wayscope->viewName() + " " + panoID + " [" + date + "]");
        lastPosition = position;
    }
    void wayscopeDidResized(std::shared_ptr<sdk::Wayscope> const&) override { log.push_back("delegate resized"); }
    void panoramaUpdated(std::string const& panoID) override { log.push_back("delegate updated " + panoID); }
    void wayscopeFocusDidChangedWithWayscope(std::shared_ptr<sdk::Wayscope> const&, bool focus) override {
        log.push_back(std::string("delegate focus ") + (focus ? "on" : "off"));
    }
    void noWayscopeResult(std::shared_ptr<sdk::Wayscope> const&) override { log.push_back("delegate no result"); }
    void wayscopeRequestDidFailed(std::shared_ptr<sdk::Wayscope> const&) override {
        log.push_back("delegate failed");
    }
    void invalidWayscopeRequest(std::shared_ptr<sdk::Wayscope> const&) override { log.push_back("delegate invalid"); }
    void wayscopeDidTappedWithWayscope(std::shared_ptr<sdk::Wayscope> const&, platform::Point) override {
        log.push_back("delegate tap");
    }

    void listenTo(sdk::Wayscope& view) {
        using R = WayscopeRecorder;
        view.setEventDelegate(weak_from_this());
        auto const self = shared_from_this();
        // Only focus, resize and tap have closure handlers here. Results, updates and failures are
        // heard from the delegate alone, so a log that holds them cannot go through the pairing
        // check.
        handles = {
            view.addFocusChangedEventHandler<R>(self, [](R& r, bool const& focus) {
                r.log.push_back(std::string("handler focus ") + (focus ? "on" : "off"));
            }),
            view.addViewResizedEventHandler<R>(
                self, [](R& r, std::shared_ptr<sdk::Wayscope> const&) { r.log.push_back("handler resized"); }),
            view.addWayscopeTappedEventHandler<R>(
                self, [](R& r, sdk::ViewInteractionEventParam const&) { r.log.push_back("handler tap"); }),
        };
    }
    // Looks without taking, so it can be asked again each round of a wait while the log stays
    // whole for the comparison that follows.
    bool heard(std::string const& prefix) const {
        return std::any_of(log.begin(), log.end(), [&](auto const& line) { return line.starts_with(prefix); });
    }

    Log take() { return std::exchange(log, {}); }

    Log log;
    std::shared_ptr<MapPoint> lastPosition;
    std::vector<std::shared_ptr<sdk::DisposableEventHandler>> handles;
};

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// Colours are written 0xRRGGBBAA: 0x2060E0FF gives r 32, g 96, b 224, a 255. The top byte needs no
// mask because the value is unsigned and 32 bits wide.
Rgba rgbaOf(std::uint32_t colour) {
    return {static_cast<int>(colour >> 24), static_cast<int>((colour >> 16) & 0xFF),
            static_cast<int>((colour >> 8) & 0xFF), static_cast<int>(colour & 0xFF)};
}

// Compares red, green and blue, each on its own, and leaves alpha out. Expected colours can
// therefore carry any alpha without changing the result.
bool near(Rgba a, Rgba b) {
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
           std::abs(a.b - b.b) <= kTolerance;
}

// The mean colour of a square of the frame around (x, y) in pixels.
Rgba meanAround(image::ImageData const& frame, int x, int y, int half) {
    // Sums first and divides once at the end, so the loss to integer division is less than one
    // step per channel however large the square is.
    long sum[4] = {0, 0, 0, 0};
    long count = 0;
    // The square runs from the centre minus `half` up to, but not including, the centre plus
    // `half`: around (200, 150) with 10 it covers columns 190 to 209 and rows 140 to 159, 400
    // pixels. The bounds are clipped to the frame, so a square at the edge averages fewer pixels.
    for (int row = std::max(0, y - half); row < std::min<int>(frame.getHeight(), y + half); ++row) {
        for (int col = std::max(0, x - half); col < std::min<int>(frame.getWidth(), x + half); ++col) {
            auto const c = rgbaOf(container::rgbaAt(frame, static_cast<unsigned>(col), static_cast<unsigned>(row)));
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
            sum[3] += c.a;
            ++count;
        }
    }
    // A square wholly outside the frame has no pixels to divide by. It answers zeros, which
    // compare as black.
    if (count == 0) {
        return {};
    }
    return {static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count), static_cast<int>(sum[2] / count),
            static_cast<int>(sum[3] / count)};
}

// How many pixels of the frame are within the tolerance of `colour`.
int pixelsNear(image::ImageData const& frame, std::uint32_t colour) {
    // Unpacked once before the loops, as the wanted colour is compared with every pixel of the
    // frame.
    auto const want = rgbaOf(colour);
    int count = 0;
    for (unsigned y = 0; y < frame.getHeight(); ++y) {
        for (unsigned x = 0; x < frame.getWidth(); ++x) {
            count += near(rgbaOf(container::rgbaAt(frame, x, y)), want) ? 1 : 0;
        }
    }
    return count;
}

// The box of the frame's pixels within the tolerance of `colour`: left,
// top, right, bottom (exclusive); empty when there are none.
struct Box {
    // A left edge of -1 marks the empty box, which no real hit can produce since columns start at
    // 0. Right and bottom lie one past the last hit, so their difference from left and top is the
    // size in pixels.
    int left = -1, top = -1, right = -1, bottom = -1;
    bool empty() const { return left < 0; }
    // Turns a box found in a frame into a place to touch. Left 20 and right 68 have their middle
    // at pixel 44, which is point 22 at scale 2. The box must not be empty, or the answer is a
    // point just outside the view.
    platform::Point centreInPoints() const {
        return {(left + right) / 2.0 / kScale, (top + bottom) / 2.0 / kScale};
    }
};

// The box of the pixels (x, y) of a frame of `width` × `height` for which
// `hit` holds.
template <class Hit>
Box boxWhere(unsigned width, unsigned height, Hit&& hit) {
    Box box;
    for (int y = 0; y < static_cast<int>(height); ++y) {
        for (int x = 0; x < static_cast<int>(width); ++x) {
            if (!hit(static_cast<unsigned>(x), static_cast<unsigned>(y))) {
                continue;
            }
            // The first hit has to replace the empty box outright: taking the minimum with its -1
            // edges would keep left and top at -1 for good. Hits at (5, 3) and (2, 7) grow the box
            // from {5, 3, 6, 4} to {2, 3, 6, 8}.
            if (box.empty()) {
                box = {x, y, x + 1, y + 1};
            }
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
        }
    }
    return box;
}

Box boxNear(image::ImageData const& frame, std::uint32_t colour) {
    auto const want = rgbaOf(colour);
    return boxWhere(frame.getWidth(), frame.getHeight(),
                    [&](unsigned x, unsigned y) { return near(rgbaOf(container::rgbaAt(frame, x, y)), want); });
}

// Where two frames of one size differ beyond the tolerance.
Box changedBetween(image::ImageData const& a, image::ImageData const& b) {
    // Walks the size of `a` and reads `b` at the same places, so `b` must be at least as large.
    // The box spans all differences: two small changes in opposite corners give a box as large as
    // the frame.
    return boxWhere(a.getWidth(), a.getHeight(), [&](unsigned x, unsigned y) {
        return !near(rgbaOf(container::rgbaAt(a, x, y)), rgbaOf(container::rgbaAt(b, x, y)));
    });
}

platform::ImagePtr solidSymbol(int size, std::uint32_t colour) {
    auto const c = rgbaOf(colour);
    // Four bytes per pixel in the order r, g, b, a. A symbol of size 24 comes to 2304 bytes, and
    // since every pixel is the same the row order does not matter.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) {
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                     static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.a)});
    }
    return platform::Image::fromPixels(size, size, std::move(pixels));
}

// One opaque fill at every level.
std::shared_ptr<sdk::PolygonStyleSet> solidPolygonStyles(std::string id, platform::Color colour) {
    return sdk::PolygonStyleSet::create(
        std::move(id), {sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(colour, 0)})});
}

// The engine the ordered tests share, made by the first and torn down after
// the last.
struct Session {
    // Declared first and so destroyed last: the map, POI and recorder references below go before
    // the engine they belong to when the session is deleted. Held by pointer so that step 15 can
    // end it early.
    std::unique_ptr<ControllerHarness> harness = std::make_unique<ControllerHarness>();
    // Filled by the harness when its start fails, and shown by SetUp as the reason for each test.
    std::string why;
    bool started = false;
    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
    // The sample's centre, set by step 01. Later steps place their objects relative to it and
    // bring the camera back to it.
    std::shared_ptr<MapPoint> start;
    // What the test made, watched for expiry at teardown.
    std::vector<std::weak_ptr<void>> made;
    std::shared_ptr<sdk::LabelLayer> labels;
    std::shared_ptr<sdk::Poi> poi;
    std::shared_ptr<sdk::Wayscope> pano;
    std::shared_ptr<WayscopeRecorder> panoEvents = std::make_shared<WayscopeRecorder>();
};

// googletest makes a new fixture object for each test, so whatever has to last from step to step
// lives in the static session. Ordinary members such as touchId start afresh with each step.
class PublicApiIntegration : public ::testing::Test {
protected:
    // A failed start is only recorded here. SetUp looks at it before every test, so no step
    // touches an engine that never came up.
    static void SetUpTestSuite() {
        session = new Session;
        ControllerHarness::Options options;
        options.frame = {{0.0, 0.0}, {200.0, 150.0}};
        options.screenScale = kScale;
        options.folder = "public-api-e2e";
        // No view is made by the harness, because step 01 adds the map itself and checks what the
        // delegate is told about it.
        options.addMapView = false;
        options.factoryObjects = true;
        // Needed by step 12, which asks for a panorama and compares it with the sample's data.
        options.servePanorama = true;
        session->started = session->harness->start(options, session->why);
    }
    // The session goes first and the notices are checked afterwards, because the last of them is
    // posted only when the container is destroyed. If step 15 has already ended the harness and
    // checked, the token list is empty and the check does nothing.
    static void TearDownTestSuite() {
        delete session;
        session = nullptr;
        checkTeardownNotices();
    }
    // Once the container is gone.
    static void checkTeardownNotices() {
        // The tokens do two jobs: they name the observers to remove, and their presence shows that
        // step 14 got as far as registering them. Without that step there is nothing to compare.
        for (auto const token : teardownTokens) {
            platform::NotificationCenter::defaultCenter().removeObserver(token);
        }
        // The OpenGL ES container announces its destruction beforehand only
        // while it is still active, and the reset has stopped it already.
        if (!teardownTokens.empty()) {
            // The first three come from the engine reset in step 14, the fourth from the
            // destruction of the container. The comparison covers order as well as content, and a
            // repeated notice fails it.
            EXPECT_EQ(teardownPosted, (Log{"Z4rEngineRenderingStopped", "Z4rEngineWillStop", "Z4rEngineDidStop",
                                           "Z4rEngineDidDestroy"}));
        }
        // Cleared so that a second call in the same run, from the suite's teardown after step 15,
        // does not compare again against an empty list.
        teardownTokens.clear();
        // A repeated run records its own teardown.
        teardownPosted.clear();
    }
    void SetUp() override {
        if (!session->started) {
            VARMO_SERVICE_MISSING("OpenGL ES and nginx", session->why);
        }
    }
    // Writes the last frame read back as a picture when the test has failed. The harness is tested
    // first because step 15 lets go of it, and harness() would dereference a null pointer. The
    // file is named after the test, so a later failure of the same test replaces it.
    void TearDown() override {
        if (HasFailure() && session->harness && harness().lastFrame()) {
            auto const* test = ::testing::UnitTest::GetInstance()->current_test_info();
            auto const path = std::filesystem::path(VARMO_E2E_FRAME_DIR) / (std::string(test->name()) + ".png");
            std::filesystem::create_directories(path.parent_path());
            // The read-back rows run top down already; the encoder's file
            // writer would turn them over as raw framebuffer rows.
            auto const png = image::ImageEncoder().encode(*harness().lastFrame(), image::ImageFormat::PNG, false);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<char const*>(png->getConstBuffer()),
                       static_cast<std::streamsize>(png->getLength()));
            std::cerr << "frame written to " << path << "\n";
        }
    }

    // Neither accessor checks its pointer. The harness is there until step 15 releases it, and the
    // map from the end of step 01 until step 14 drops it.
    static ControllerHarness& harness() { return *session->harness; }
    static sdk::VarmoMap& map() { return *session->map; }
    void frames(int count) { harness().pumpFrames(count); }
    // Frames until `done`, bounded by real time: the downloads and the
    // decoding run on their own threads, and a frame the timer skips (while
    // the container is between states) does not end the wait.
    bool until(std::function<bool()> const& done) {
        // `done` may draw a frame: it is asked once per round.
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is asked before each frame, so one that already holds returns without
        // pumping any. That is why callers pump a few more frames after the wait: a callback that
        // wrongly runs twice would otherwise not be noticed.
        while (std::chrono::steady_clock::now() < end) {
            if (done()) {
                return true;
            }
            frames(1);
            std::this_thread::yield();
        }
        // Asked once more after the deadline, so a condition met by the very last frame still
        // counts.
        return done();
    }
    // A frame drawn and read back.
    std::shared_ptr<image::ImageData const> drawnFrame() {
        // Reading back is switched on only for these frames, which spares all other pumped frames
        // the copy. The draw request comes before the pumping so that a map at rest is drawn again
        // too. The pointer can be null before anything has been drawn.
        harness().readBackFrames(true);
        harness().engine()->needDrawing();
        frames(2);
        harness().readBackFrames(false);
        return harness().lastFrame();
    }
    // One host touch set, as the Linux window adapter hands it to the
    // container: the changed finger and every finger on the window.
    void touch(platform::TouchPhase phase, platform::Point at) {
        // Touch times are seconds on the project's steady clock, with the fraction kept. Gestures
        // are told apart by real elapsed time, so they need frames pumped between their touches.
        double const now = std::chrono::duration<double>(base::time::steadyNow().time_since_epoch()).count();
        platform::HostTouch const finger{touchId, phase, at, now};
        harness().container().touchEvent({phase, {finger}, {finger}});
    }
    // A new identifier marks each gesture as a new finger. Nothing is pumped after the finger
    // lifts, so callers have to run frames, usually through settle(), before they look for events.
    void tap(platform::Point at) {
        ++touchId;
        touch(platform::TouchPhase::Began, at);
        frames(2);
        touch(platform::TouchPhase::Ended, at);
    }
    // A pan along the row y, from x `from` to x `to` in steps of 10 points,
    // a frame between touches.
    void drag(double from, double to, double y) {
        ++touchId;
        touch(platform::TouchPhase::Began, {from, y});
        // The sign follows the direction, and the loop condition turns with it. From 60 to 140 the
        // moves go to 70, 80 and so on up to 140, eight in all, then the finger lifts at 140. With
        // a distance that is no multiple of 10 the last move stops short and the lift covers the
        // rest.
        double const step = to > from ? 10.0 : -10.0;
        for (double x = from + step; step > 0 ? x <= to : x >= to; x += step) {
            frames(1);
            touch(platform::TouchPhase::Moved, {x, y});
        }
        frames(1);
        touch(platform::TouchPhase::Ended, {to, y});
    }
    // The events of a gesture, once the tap interval has passed.
    Log settle() {
        // A fixed number of frames and not a wait for a condition, because the point is also that
        // nothing further arrives. Waiting for the first event would miss a late or extra one.
        frames(40);
        return session->events->take();
    }
    static double metresBetween(std::shared_ptr<MapPoint> const& a, std::shared_ptr<MapPoint> const& b) {
        return sdk::Primitives::distance(a, b);
    }
    // Each event arrives as its handler then its delegate, nothing between.
    static void expectPairedHandlersFirst(Log const& log) {
        // An odd count means that a handler or a delegate was left out. ASSERT returns from this
        // helper only, so the calling test goes on to its own comparisons.
        ASSERT_EQ(log.size() % 2, 0u) << ::testing::PrintToString(log);
        for (std::size_t i = 0; i < log.size(); i += 2) {
            // Also guards the line below: "handler " is 8 characters long, so once the prefix is
            // known substr(8) is within the string.
            ASSERT_TRUE(log[i].starts_with("handler ")) << ::testing::PrintToString(log);
            EXPECT_EQ(log[i + 1], "delegate " + log[i].substr(8)) << ::testing::PrintToString(log);
        }
    }
    // The events of `log`, each from its handler then its delegate, in
    // name order.
    static Log handlersOf(Log const& log) {
        // Pairs are checked on the log as it arrived, before sorting loses the order. The result
        // is sorted because steps care which events came, not whether the focus or the tap was
        // first. Repeated events stay repeated, so a double tap report still shows.
        expectPairedHandlersFirst(log);
        Log names;
        for (auto const& line : log) {
            if (line.starts_with("handler ")) {
                names.push_back(line.substr(8));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static Log lastPair(Log const& log) { return log.size() < 2 ? log : Log(log.end() - 2, log.end()); }
    // Starts the animator and waits for its stop: the stop callback runs
    // once and the engine runs the animation no more.
    void expectOneStop(sdk::Animator& animator) {
        // The counter is a local captured by reference, which is why the callback is replaced by
        // an empty one before returning. Left in place, a later stop would write to a variable
        // that is gone.
        int stops = 0;
        animator.setStopCallback([&stops](auto const&) { ++stops; });
        animator.start();
        EXPECT_TRUE(until([&] { return stops > 0; })) << "no stop";
        // Extra frames after the first stop give a second one, or an animation that runs on, time
        // to show.
        frames(20);
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(animator.isStart());
        animator.setStopCallback({});
    }
    // Adds through `add`, which passes the completion it is handed on,
    // waits for that completion and checks it ran once; answers what `add`
    // answered, watched for expiry at teardown.
    template <class Add>
    auto addedOnce(Add&& add) {
        int calls = 0;
        // Generic in its argument, since the completions of POIs, shapes and routes each pass a
        // different type. It writes to the local above, so the wait has to come before the return.
        auto made = add([&calls](auto const&) { ++calls; });
        // Reported but not fatal, as this function returns a value and ASSERT cannot be used in
        // it. Callers that go on to use the object assert it again.
        EXPECT_NE(made, nullptr);
        EXPECT_TRUE(until([&] { return calls > 0; }));
        frames(3);
        EXPECT_EQ(calls, 1);
        // Stored as a weak reference, so watching does not keep the object alive. Step 14 walks
        // the list after every owner has let go.
        session->made.push_back(made);
        return made;
    }
    // Counted up before each gesture, so the first finger of a test is 1. It starts again with
    // every test, which works because each gesture lifts its finger before the test ends.
    std::uint64_t touchId = 0;
    // The pixel of the view's centre.
    static constexpr int kCentreX = static_cast<int>(200 * kScale / 2);
    // With kCentreX this is pixel (200, 150), the same place as the point {100, 75} that the steps
    // pass to getPosition and tap.
    static constexpr int kCentreY = static_cast<int>(150 * kScale / 2);

    // Made in SetUpTestSuite and deleted in TearDownTestSuite, which also sets it back to null. A
    // repeated run gets a new one.
    static Session* session;
    // All five are observed, including the one that checkTeardownNotices does not expect. If it
    // were posted it would land in the log and fail the comparison.
    static constexpr char const* kTeardownNotices[] = {"Z4rEngineRenderingStopped", "Z4rEngineWillStop",
                                                       "Z4rEngineDidStop", "Z4rEngineWillDestroy",
                                                       "Z4rEngineDidDestroy"};
    // Static, since the observers registered in step 14 go on writing after that test's fixture
    // object is gone.
    static inline Log teardownPosted;
    static inline std::vector<platform::NotificationCenter::Token> teardownTokens;
};

Session* PublicApiIntegration::session = nullptr;

// Sets session->start and session->map, which the steps up to 14 rely on. Those steps cannot be
// run on their own through a filter; steps 15 and 16 build their own harness.
TEST_F(PublicApiIntegration, Step01TheMapViewStartsAtItsLevelAndDrawsItsTiles) {
    // Longitude comes first here and in MapPoint::create, while ring and offset arithmetic further
    // down keeps the same order.
    auto const [longitude, latitude] = harness().siteCentre();
    session->start = MapPoint::create(longitude, latitude);
    auto& controller = harness().controller();
    controller.addView(sdk::MapviewInfo::create("map", "varmomap", "map", session->start, 14, true));
    // Adding a view is answered on a later frame through the delegate, so getView is asked only
    // after the delegate has been told.
    ASSERT_TRUE(until([&] { return harness().delegate().toldOfView(); }));
    EXPECT_TRUE(harness().delegate().saw("addViewSucceeded map map"));

    // The controller hands out the base view type. The cast gives null if the view is of another
    // kind, which the assertion below catches before anything uses it.
    session->map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller.getView("map"));
    ASSERT_NE(session->map, nullptr);
    session->made.push_back(session->map);
    EXPECT_EQ(map().zoomLevel(), 14);
    // The sample's document states no terrain levels: the terrain's own
    // range, which holds the start level and the next.
    EXPECT_EQ(map().minLevel(), 0);
    EXPECT_GE(map().maxLevel(), 15);
    EXPECT_EQ(map().cameraMinLevel(), map().minLevel());

    // The sample's polygon is drawn in its fill colour once its tile arrived.
    auto const fill = fixtures::mapSampleSite().fillColour;
    // More than 100 matching pixels out of the 120,000 in the frame: enough to rule out a stray
    // blend of colours, and few enough not to depend on how much of the polygon is in view.
    ASSERT_TRUE(until([&] {
        auto const frame = drawnFrame();
        return frame && pixelsNear(*frame, fill) > 100;
    })) << "the tiles were never drawn";
    // 200 × 150 points at scale 2. The pixel positions used by all later steps rest on this size.
    EXPECT_EQ(harness().lastFrame()->getWidth(), 400u);
    EXPECT_EQ(harness().lastFrame()->getHeight(), 300u);
}

TEST_F(PublicApiIntegration, Step02EveryEventReachesTheHandlersBeforeTheDelegate) {
    // Both stay registered for the steps that follow, so every later step that ends with an empty
    // log also shows that its actions reported nothing to the map's listeners.
    map().setEventDelegate(session->events);
    session->events->listenTo(map());
    frames(5);
    EXPECT_EQ(session->events->take(), Log{}) << "nothing fires on its own";
}

TEST_F(PublicApiIntegration, Step03CameraMovesRunTheirCompletionsInOrderWithTheirEvents) {
    auto& events = *session->events;
    Log completions;
    // The second command is given without waiting for the first, so the order of the completions
    // shows that camera commands are queued: "A" has to come before "B" although "B" belongs to a
    // separate call.
    map().moveCamera(sdk::CameraUpdate::makeWithTarget(session->start, 15, session->map),
                     [&] { completions.push_back("A"); });
    sdk::CameraAnimationOptions animation;
    animation.durationInMillis = 300;
    map().animateCamera(sdk::CameraUpdate::makeWithRotation(0.5, 0.2, session->map), animation,
                        [&] { completions.push_back("B"); });
    ASSERT_TRUE(until([&] { return completions.size() == 2; }));
    // Ten frames beyond the second completion, so that a completion run twice makes the list
    // longer than two and fails the comparison.
    frames(10);
    EXPECT_EQ(completions, (Log{"A", "B"}));
    auto const log = events.take();
    ASSERT_FALSE(log.empty());
    // Each move reports will-move and did-stop, the handler before the delegate.
    for (std::size_t i = 0; i + 1 < log.size(); i += 2) {
        EXPECT_EQ(log[i].substr(0, 8), "handler ") << i;
        EXPECT_EQ(log[i + 1], "delegate " + log[i].substr(8)) << i;
    }
    // Checked apart from the pairing, because a log made of other events alone could pass the loop
    // above.
    EXPECT_NE(std::find_if(log.begin(), log.end(), [](auto const& l) { return l.starts_with("handler will move"); }),
              log.end());
    EXPECT_NE(std::find_if(log.begin(), log.end(), [](auto const& l) { return l.starts_with("handler did stop"); }),
              log.end());
    EXPECT_EQ(map().zoomLevel(), 15);
    // The angles are in radians and have to arrive at the values given to makeWithRotation, while
    // the level and target set by the first move stay as they were.
    EXPECT_NEAR(map().rotationAngle(), 0.5, 1e-3);
    EXPECT_NEAR(map().tiltAngle(), 0.2, 1e-3);
    // The middle of the 200 × 150 view. 1e-5 degrees of latitude is about a metre, so the turn and
    // tilt must have left the target in place.
    auto const centre = map().getPosition({100.0, 75.0});
    ASSERT_TRUE(centre->hasWgsCoord());
    EXPECT_NEAR(centre->wgsCoord().longitude, session->start->wgsCoord().longitude, 1e-5);
    EXPECT_NEAR(centre->wgsCoord().latitude, session->start->wgsCoord().latitude, 1e-5);

    int resets = 0;
    map().resetCameraOrientation(animation, [&] { ++resets; });
    ASSERT_TRUE(until([&] { return resets > 0; }));
    frames(5);
    EXPECT_EQ(resets, 1);
    EXPECT_NEAR(map().rotationAngle(), 0.0, 1e-6);
    EXPECT_NEAR(map().tiltAngle(), 0.0, 1e-6);
    // Discards the events of the reset, which are not compared, so that step 04 can expect an
    // empty log at its end.
    events.take();

    // Two points 100 m apart fit at level 15.
    auto const east = MapPoint::create(session->start->wgsCoord().longitude + 100.0 / 111320.0 /
                                                                                 std::cos(session->start->wgsCoord().latitude * M_PI / 180.0),
                                       session->start->wgsCoord().latitude);
    // 100 / 111320 is about 0.0009 degrees. A degree of longitude shrinks with the cosine of the
    // latitude, hence the division by it. The tolerance of one metre covers the difference between
    // this estimate and the library's own distance.
    EXPECT_NEAR(sdk::Primitives::distance(session->start, east), 100.0, 1.0);
    EXPECT_TRUE(map().canShow({session->start, east}, 15, 0.0, 1.0f));
}

// Leaves the POI "here" of the layer "places" at the centre of the view: step 05 taps it by that
// position and those names, and step 11 moves it. The other labels are hidden or kept off the
// centre.
TEST_F(PublicApiIntegration, Step04APoiIsAddedShownAndMoved) {
    auto const& labels = map().getLabelManager();
    ASSERT_NE(labels, nullptr);
    // A colour used for nothing else in the test, so its mean at the centre can only come from the
    // symbol.
    constexpr std::uint32_t kSymbol = 0x2060E0FFu;
    auto const text = sdk::PoiTextStyle::create({sdk::TransitionType::None, sdk::TransitionType::None}, false, true,
                                                {sdk::PoiTextLineStyle::create(sdk::TextStyle::create(14, {0, 0, 0, 1}))});
    labels->addPoiStyle(sdk::PoiStyle::create(
        "pin", {sdk::PerLevelPoiStyle::create(
                   sdk::PoiIconStyle::create(solidSymbol(24, kSymbol), {0.5, 0.5}, {}, false, true, {}), text, 0.0f, 0)}));
    session->labels = labels->addLabelLayer(sdk::LabelLayerOptions::create(
        "places", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));
    ASSERT_NE(session->labels, nullptr);
    session->made.push_back(session->labels);

    auto options = sdk::PoiOptions::create("pin", "here");
    // Step 05 expects a tap on this POI to be reported, so it has to be clickable from the start.
    options->setClickable(true);
    options->addText(sdk::PoiText::create("Here", 0));
    int added = 0;
    std::shared_ptr<sdk::Poi> handed;
    // The object is given twice, as the return value at once and to the completion later. Both are
    // kept so that the step can check that they are the same POI.
    session->poi = session->labels->addPoi(options, session->start, [&](std::shared_ptr<sdk::Poi> poi) {
        ++added;
        handed = std::move(poi);
    });
    ASSERT_NE(session->poi, nullptr);
    session->made.push_back(session->poi);
    ASSERT_TRUE(until([&] { return added > 0; }));
    frames(3);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(handed, session->poi);
    // Being added does not show the POI; the symbol is looked for only after this call.
    session->poi->show();
    // An 8 × 8 pixel square inside the 24 pixel symbol, so the mean is the plain symbol colour
    // without its edges or the map behind it.
    ASSERT_TRUE(until([&] {
        auto const frame = drawnFrame();
        return frame && near(meanAround(*frame, kCentreX, kCentreY, 4), rgbaOf(kSymbol));
    })) << "the POI's symbol never showed at the centre";

    // Three more, reported together.
    auto const p = session->start->wgsCoord();
    std::vector<std::shared_ptr<MapPoint>> three{MapPoint::create(p.longitude + 0.0005, p.latitude),
                                                 MapPoint::create(p.longitude, p.latitude + 0.0005),
                                                 MapPoint::create(p.longitude - 0.0005, p.latitude)};
    int batches = 0;
    // A correct batch adds 1 and a wrong one adds 100, so one number tells both how often the
    // completion ran and what it was handed. Two correct calls give 2 and one wrong call gives
    // 100, and both fail the comparison with 1.
    auto const more = session->labels->addPois(sdk::PoiOptions::create("pin"), three,
                                               [&](auto const& pois) { batches += (pois && pois->size() == 3) ? 1 : 100; });
    EXPECT_EQ(more.size(), 3u);
    ASSERT_TRUE(until([&] { return batches > 0; }));
    frames(3);
    EXPECT_EQ(batches, 1);

    // A level-of-detail layer of ten, in a ring well away from the centre;
    // hidden again so that the later steps see the centre alone.
    auto const lod = labels->addLodLabelLayer(sdk::LodLabelLayerOptions::create(
        "ring", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 20, 8.0f));
    ASSERT_NE(lod, nullptr);
    session->made.push_back(lod);
    std::vector<std::shared_ptr<MapPoint>> ring;
    for (int i = 0; i < 10; ++i) {
        double const a = i * 2.0 * M_PI / 10.0;
        // Ten points 36 degrees apart: i = 0 lies 0.002 degrees east of the start and i = 5 the
        // same distance west. The latitude radius is smaller, so the ring is an ellipse in
        // degrees.
        ring.push_back(MapPoint::create(p.longitude + 0.002 * std::cos(a), p.latitude + 0.0015 * std::sin(a)));
    }
    int lodBatches = 0;
    auto const lodPois = lod->addLodPois(sdk::PoiOptions::create("pin"), ring, [&](auto const& pois) {
        lodBatches += (pois && pois->size() == 10) ? 1 : 100;
    });
    EXPECT_EQ(lodPois.size(), 10u);
    ASSERT_TRUE(until([&] { return lodBatches > 0; }));
    frames(3);
    EXPECT_EQ(lodBatches, 1);
    EXPECT_EQ(lod->getAllLodPois().size(), 10u);
    lod->hideAllLodPois();

    // A text along a line of three points.
    labels->addWaveTextStyle(sdk::WaveTextStyle::create(
        "road", {sdk::PerLevelWaveTextStyle::create(sdk::TextStyle::create(16, {0.0, 0.0, 0.0, 1.0}), 0)}));
    // "road" has to name the style added just above. "high-street" is the item's own identifier,
    // read back below through itemID.
    auto const waveOptions = sdk::WaveTextOptions::create("road", "high-street");
    waveOptions->setText("High Street");
    waveOptions->setPoints(std::vector<std::shared_ptr<MapPoint>>{
        MapPoint::create(p.longitude - 0.0015, p.latitude - 0.0010), MapPoint::create(p.longitude, p.latitude - 0.0012),
        MapPoint::create(p.longitude + 0.0015, p.latitude - 0.0010)});
    int waves = 0;
    std::shared_ptr<sdk::WaveText> handedWave;
    auto const wave = session->labels->addWaveText(waveOptions, [&](auto made) {
        ++waves;
        handedWave = std::move(made);
    });
    ASSERT_NE(wave, nullptr);
    session->made.push_back(wave);
    ASSERT_TRUE(until([&] { return waves > 0; }));
    frames(3);
    EXPECT_EQ(waves, 1);
    EXPECT_EQ(handedWave, wave);
    EXPECT_EQ(wave->itemID(), "high-street");
    wave->show();
    // Showing takes effect on a later frame, so the state is awaited and not read straight after
    // the call. The text is hidden again so that it does not appear in later frames.
    EXPECT_TRUE(until([&] { return wave->isShow(); }));
    wave->hide();

    // The three drop into their places once.
    auto const drop = sdk::DropAnimationEffect::create(30.0f);
    drop->setInterpolation({200, sdk::InterpolationMethodType::Linear});
    auto const dropper = labels->addPoiAnimator("drop-in", drop);
    ASSERT_NE(dropper, nullptr);
    session->made.push_back(dropper);
    // The animator works on the three POIs of the batch and leaves "here" alone, so the POI at the
    // centre is still in place for step 05.
    dropper->addPois(more);
    expectOneStop(*dropper);

    // A move of 200 ms ends exactly at its target.
    auto const target = MapPoint::create(p.longitude + 0.0003, p.latitude + 0.0002);
    // Moves one of the three and not "here". The target is checked to 1e-6 degrees, about a tenth
    // of a metre, which a move still on its way would miss.
    more[0]->moveAt(target, 200);
    frames(20);
    EXPECT_NEAR(more[0]->position()->wgsCoord().longitude, p.longitude + 0.0003, 1e-6);
    EXPECT_NEAR(more[0]->position()->wgsCoord().latitude, p.latitude + 0.0002, 1e-6);
    EXPECT_EQ(session->events->take(), Log{}) << "no map event for labels";
}

// Expects the camera as step 03 left it, at the start on level 15 and without rotation, and the
// POI of step 04 at the centre. It puts the camera back at the end.
TEST_F(PublicApiIntegration, Step05TouchesPickThePoiTheGroundAndMoveTheCamera) {
    auto& events = *session->events;
    events.take();
    // The POI "here" sits at the view's centre. Its own handler runs
    // between the map's handlers and the map's delegate.
    auto const own = session->poi->addPoiTappedEventHandler<EventRecorder>(
        session->events, [](EventRecorder& r, sdk::PoiInteractionEventParam const& e) {
            r.log.push_back("own handler " + e.poiItem->layerID() + " " + e.poiItem->itemID());
        });
    tap({100.0, 75.0});
    auto const poiTap = settle();
    auto const poiAt = std::find(poiTap.begin(), poiTap.end(), "handler poi places here");
    ASSERT_LE(std::distance(poiAt, poiTap.end()), 3) << ::testing::PrintToString(poiTap);
    EXPECT_EQ(Log(poiAt, poiAt + 3),
              (Log{"handler poi places here", "own handler places here", "delegate poi places here"}));
    // The three POI lines are cut out because the POI's own handler sits between the map's handler
    // and delegate. The lines left on either side have to form ordinary pairs again.
    Log aroundPoi(poiTap.begin(), poiAt);
    aroundPoi.insert(aroundPoi.end(), poiAt + 3, poiTap.end());
    EXPECT_EQ(handlersOf(aroundPoi), (Log{"focus off", "focus on", "map tap"}));
    // The own handler is removed so that it writes no unpaired line into the shared log in later
    // steps.
    own->dispose();

    // Empty ground: a map tap at the finger's point, no POI. (The sample's
    // terrain layer holds nothing a pick can hit, so no terrain tap comes
    // from it, and a long press there reports only the focus.)
    tap({30.0, 120.0});
    EXPECT_EQ(handlersOf(settle()), (Log{"focus off", "focus on", "map tap"}));
    // Written out because tap() holds the finger for two frames only. Here it stays down for 60,
    // long enough that lifting it is no longer a tap, so "map tap" is missing from the events.
    ++touchId;
    touch(platform::TouchPhase::Began, {30.0, 120.0});
    frames(60);
    touch(platform::TouchPhase::Ended, {30.0, 120.0});
    EXPECT_EQ(handlersOf(settle()), (Log{"focus off", "focus on"}));

    // A pan drags the map: the target moves, with will-move and did-stop.
    auto const before = map().getPosition({100.0, 75.0});
    // A pan of 80 points to the right along the middle row. The position under the view's centre
    // is read before and after, and the distance between the two shows how far the map was
    // dragged.
    drag(60.0, 140.0, 75.0);
    auto const log = settle();
    auto const after = map().getPosition({100.0, 75.0});
    EXPECT_GT(metresBetween(before, after), 10.0) << "the camera stayed";
    expectPairedHandlersFirst(log);
    auto const first = [&](std::string const& prefix) {
        return std::find_if(log.begin(), log.end(), [&](auto const& l) { return l.starts_with(prefix); });
    };
    // Both have to be found before they are compared: the iterators order the two events only if
    // each of them points at a line.
    ASSERT_NE(first("handler will move"), log.end()) << ::testing::PrintToString(log);
    ASSERT_NE(first("handler did stop"), log.end()) << ::testing::PrintToString(log);
    EXPECT_LT(first("handler will move"), first("handler did stop"));

    // Back to the start for the steps that follow.
    bool back = false;
    // Later steps read the colour at the centre pixel and place shapes at the start, so the pan
    // has to be undone. The completion and three more frames come before the log is emptied, so
    // the events of this move do not leak into step 06.
    map().moveCamera(sdk::CameraUpdate::makeWithTarget(session->start, 15, session->map), [&] { back = true; });
    ASSERT_TRUE(until([&] { return back; }));
    frames(3);
    events.take();
}

TEST_F(PublicApiIntegration, Step06AShownPolygonIsDrawnAndAHiddenOneIsNot) {
    constexpr std::uint32_t kRed = 0xFF0000FFu;
    auto const& shapes = map().getShapeManager();
    ASSERT_NE(shapes, nullptr);
    // The style set stays with the map's shape manager, and step 13 uses "red" again for its
    // tangled polygon.
    shapes->addPolygonStyleSet(solidPolygonStyles("red", {1.0, 0.0, 0.0, 1.0}));
    auto const layer = shapes->addShapeLayer("areas", 10001, sdk::ShapeLayerPassType::Vector);
    ASSERT_NE(layer, nullptr);
    session->made.push_back(layer);
    auto const options = sdk::PolygonShapeOptions::create("square", "red", 0);
    options->setBasePosition(session->start);
    options->setPolygons({sdk::Polygon::create(sdk::Primitives::getRectanglePoints(200, 200, true), std::nullopt, 0)});
    auto const square = addedOnce([&](auto done) { return layer->addPolygonShape(options, done); });
    ASSERT_NE(square, nullptr);

    // The POIs are hidden so that the centre shows the shape alone.
    session->labels->hideAllPois();
    square->show();
    // A 20 × 20 pixel square around the centre. The square's base position is the start, where the
    // camera was left, so it covers this spot.
    ASSERT_TRUE(until([&] {
        auto const frame = drawnFrame();
        return frame && near(meanAround(*frame, kCentreX, kCentreY, 10), rgbaOf(kRed));
    })) << "the square never showed red at the centre";
    square->hide();
    // Hiding reaches the picture on a later frame, so the step waits for the red to go and only
    // then reads the shape's own state.
    ASSERT_TRUE(until([&] {
        auto const frame = drawnFrame();
        return frame && !near(meanAround(*frame, kCentreX, kCentreY, 10), rgbaOf(kRed));
    })) << "the square stayed";
    EXPECT_FALSE(square->isShow());

    // A line with an arrow head, drawn above the square's row.
    constexpr std::uint32_t kMagenta = 0xFF00FFFFu;
    auto const p = session->start->wgsCoord();
    shapes->addPolylineStyleSet(sdk::PolylineStyleSet::create(
        "arrowed", {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create({1.0, 0.0, 1.0, 1.0}, 6, 0)})},
        sdk::PolylineCapType::Arrow));
    auto const lineOptions = sdk::MapPolylineShapeOptions::create("path", "arrowed", 1);
    lineOptions->setPolylines({sdk::MapPolyline::create(
        {MapPoint::create(p.longitude - 0.001, p.latitude + 0.0006), MapPoint::create(p.longitude + 0.001, p.latitude + 0.0006)},
        0)});
    auto const line = addedOnce([&](auto done) { return layer->addMapPolylineShape(lineOptions, done); });
    ASSERT_NE(line, nullptr);
    // The baseline for the two waits below: no magenta before show(), although the line has been
    // added. Any later count therefore comes from the line alone.
    EXPECT_EQ(pixelsNear(*drawnFrame(), kMagenta), 0);
    line->show();
    EXPECT_TRUE(until([&] { return pixelsNear(*drawnFrame(), kMagenta) > 200; })) << "the line never showed";
    line->hide();
    EXPECT_TRUE(until([&] { return pixelsNear(*drawnFrame(), kMagenta) == 0; })) << "the line stayed";

    // A wave over the square, played twice, hides it at its stop.
    auto const effect = sdk::WaveAnimationEffect::create();
    effect->addAnimationData(1.0f, 0.0f, 10.0f, 60.0f, 0);
    effect->setInterpolation({150, sdk::InterpolationMethodType::Linear});
    // Two plays still have to end in a single stop, which expectOneStop checks.
    effect->setPlayCount(2);
    effect->setHideAtStop(true);
    auto const wave = shapes->addShapeAnimator("pulse", effect);
    ASSERT_NE(wave, nullptr);
    session->made.push_back(wave);
    square->show();
    // The square has to be seen as shown before the animation starts. Otherwise the hidden state
    // after it could be left over from the hide() above and not caused by the stop.
    ASSERT_TRUE(until([&] { return square->isShow(); }));
    wave->addPolygonShape(square);
    expectOneStop(*wave);
    EXPECT_FALSE(square->isShow()) << "hidden at the stop";
    // Looks at a newly drawn frame as well as at the state, so a shape that claims to be hidden
    // but is still drawn would be noticed.
    EXPECT_FALSE(near(meanAround(*drawnFrame(), kCentreX, kCentreY, 10), rgbaOf(kRed)));
    EXPECT_EQ(session->events->take(), Log{});
}

TEST_F(PublicApiIntegration, Step07ARouteOfTwoSegmentsCompletesAndIsRemovedOnce) {
    auto const& routes = map().getRouteManager();
    ASSERT_NE(routes, nullptr);
    auto const set = sdk::RouteStyleSet::create(
        "trip", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(8, platform::Color{0, 0, 1, 1}, 0, 0)})});
    set->addPattern(sdk::RoutePattern::create(solidSymbol(4, 0xFFFFFFFFu), 16.0f, nullptr, false, false));
    routes->addRouteStyleSet(set);
    auto const layer = routes->addRouteLayer("trips", 2);
    ASSERT_NE(layer, nullptr);
    session->made.push_back(layer);
    auto const p = session->start->wgsCoord();
    auto const options = sdk::RouteOptions::create("r1", "trip", 3);
    // The first segment ends at the start, where the second begins: the route comes from the west
    // and turns north there. Together they form one connected line of two segments.
    options->setSegments(
        {sdk::RouteSegment::create({MapPoint::create(p.longitude - 0.001, p.latitude), session->start}, 0),
         sdk::RouteSegment::create({session->start, MapPoint::create(p.longitude, p.latitude + 0.001)}, 0)});
    auto const route = addedOnce([&](auto done) { return layer->addRoute(options, done); });
    ASSERT_NE(route, nullptr);
    // Unlike the polygon and the line of step 06, the route is shown as soon as it has been added,
    // without a call to show().
    EXPECT_TRUE(route->isShow());
    EXPECT_EQ(route->zOrder(), 3);

    int removed = 0;
    // Removal goes by the identifier given to RouteOptions. The completion is counted, and the
    // frames after it would reveal a second call.
    layer->removeRoutes({"r1"}, [&] { ++removed; });
    ASSERT_TRUE(until([&] { return removed > 0; }));
    frames(3);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(session->events->take(), Log{});
}

// Compares mean colours at three places: a corner with bare map, the centre with the highlight,
// and a marker to the upper right. They are far enough apart that no shape reaches into another's
// square.
TEST_F(PublicApiIntegration, Step08TheDimmingScreenHalvesTheMapButNotAHighlight) {
    constexpr std::uint32_t kGreen = 0x00FF00FFu;
    auto const& dim = map().dimScreen();
    ASSERT_NE(dim, nullptr);
    // Highlights take their styles from the dimming screen, so the set is added there and not to
    // the shape manager.
    dim->addPolygonStyleSet(solidPolygonStyles("lit", {0.0, 1.0, 0.0, 1.0}));
    auto const centre = map().getPosition({100.0, 75.0});
    auto const options = sdk::PolygonShapeOptions::create("lit-square", "lit", 0);
    options->setBasePosition(centre);
    options->setPolygons({sdk::Polygon::create(sdk::Primitives::getRectanglePoints(60, 60, true), std::nullopt, 0)});
    auto const lit = addedOnce([&](auto done) { return dim->addHighlightPolygonShape(options, done); });
    ASSERT_NE(lit, nullptr);
    lit->show();

    // A corner of the view, away from every shape.
    constexpr int kCornerX = 24;
    constexpr int kCornerY = 24;
    auto const undimmed = drawnFrame();
    ASSERT_NE(undimmed, nullptr);
    // The corner's own colour is measured and not assumed, so the check does not depend on what
    // the sample map draws there. The same value serves at the end to show that the dimming is
    // gone.
    auto const before = meanAround(*undimmed, kCornerX, kCornerY, 8);
    // Black at an opacity of 0.5 over a colour leaves half of each channel, so 200 becomes 100.
    // The alpha of 255 is filler, since near() does not look at it.
    Rgba const half{before.r / 2, before.g / 2, before.b / 2, 255};

    dim->setColor({0.0, 0.0, 0.0, 0.5});
    dim->setEnabled(true);
    EXPECT_TRUE(until([&] {
        auto const frame = drawnFrame();
        return frame && near(meanAround(*frame, kCornerX, kCornerY, 8), half);
    })) << "the corner was not dimmed to half";
    // Reads the frame that the wait above has just accepted, so the dimmed corner and the undimmed
    // highlight are seen in one and the same picture.
    EXPECT_TRUE(near(meanAround(*harness().lastFrame(), kCentreX, kCentreY, 8), rgbaOf(kGreen)))
        << "the highlight was dimmed";

    // A polygon of a shape layer in the top vector pass is drawn between the
    // two covers: the low one dims the map beneath it, the high one dims it.
    constexpr std::uint32_t kYellow = 0xFFFF00FFu;
    constexpr int kTopX = 320;
    constexpr int kTopY = 80;
    auto const top = map().getShapeManager()->addShapeLayer("top", 10, sdk::ShapeLayerPassType::VectorTop);
    ASSERT_NE(top, nullptr);
    session->made.push_back(top);
    map().getShapeManager()->addPolygonStyleSet(solidPolygonStyles("yellow", {1.0, 1.0, 0.0, 1.0}));
    auto const topOptions = sdk::PolygonShapeOptions::create("marker", "yellow", 0);
    // From pixels back to points: (320, 80) becomes {160, 40}. The marker's base is therefore
    // exactly under the pixel that is measured below.
    topOptions->setBasePosition(map().getPosition({kTopX / kScale, kTopY / kScale}));
    topOptions->setPolygons({sdk::Polygon::create(sdk::Primitives::getRectanglePoints(50, 50, true), std::nullopt, 0)});
    auto const marker = addedOnce([&](auto done) { return top->addPolygonShape(topOptions, done); });
    ASSERT_NE(marker, nullptr);
    marker->show();
    auto const yellow = rgbaOf(kYellow);
    // Yellow halves to 127, 127, 0 by integer division, within the tolerance of whatever way the
    // renderer rounds.
    Rgba const halfYellow{yellow.r / 2, yellow.g / 2, yellow.b / 2, 255};
    EXPECT_TRUE(until([&] { return near(meanAround(*drawnFrame(), kTopX, kTopY, 4), halfYellow); }))
        << "the high cover left the marker undimmed";
    // Three states in turn: halved under the cover the screen starts with, full yellow with cover
    // 0, halved again with cover 2. The return to halved shows that the change works in both
    // directions while the screen stays enabled.
    dim->setCover(sdk::DimScreenCover{0});
    EXPECT_TRUE(until([&] { return near(meanAround(*drawnFrame(), kTopX, kTopY, 4), yellow); }))
        << "the low cover dimmed the marker";
    dim->setCover(sdk::DimScreenCover{2});
    EXPECT_TRUE(until([&] { return near(meanAround(*drawnFrame(), kTopX, kTopY, 4), halfYellow); }));
    marker->hide();

    // The corner has to return to the colour measured before, not merely become brighter.
    dim->setEnabled(false);
    EXPECT_TRUE(until([&] {
        auto const frame = drawnFrame();
        return frame && near(meanAround(*frame, kCornerX, kCornerY, 8), before);
    })) << "the corner did not come back";
    EXPECT_EQ(session->events->take(), Log{});
}

// Builds a panel and an information window, hears both through one recorder, and watches the map's
// own log at the same time to show which events belong to whom. Both GUIs are removed and the
// camera is returned at the end.
TEST_F(PublicApiIntegration, Step09GuisAreDrawnTappedMovedIntoViewAndAnimated) {
    auto& events = *session->events;
    events.take();
    auto const& guis = map().getGuiManager();
    ASSERT_NE(guis, nullptr);
    ASSERT_NE(guis->spriteGuiLayer(), nullptr);
    ASSERT_NE(guis->infoWindowLayer(), nullptr);
    auto const recorder = std::make_shared<GuiRecorder>();

    // A panel in the top left corner: a row of a swatch (a button, so that
    // a tap names it), a caption of two parts and a spinner.
    constexpr std::uint32_t kSwatch = 0xE01890FFu;
    auto const panel = sdk::SpriteGui::create("panel");
    auto const row = sdk::GuiLayout::create("row", sdk::LayoutArrangement::Horizontal);
    auto const swatch = sdk::GuiButton::create("swatch");
    swatch->setImage(solidSymbol(24, kSwatch));
    row->addChild(swatch);
    auto const caption = sdk::GuiText::create("caption");
    caption->addText("Varmo", sdk::TextStyle::create(14, {0.0, 0.0, 0.0, 1.0}));
    caption->addText(" GUI", sdk::TextStyle::create(12, {0.2, 0.2, 0.6, 1.0}));
    row->addChild(caption);
    auto const spinner = sdk::GuiAnimatedImage::create("spinner");
    spinner->addImages({solidSymbol(8, 0x404040FFu), solidSymbol(8, 0xC0C0C0FFu)});
    spinner->setDuration(50);
    row->addChild(spinner);
    // The tree is panel, row, then swatch, caption and spinner. Events are reported for the panel,
    // with the component's name beside it.
    panel->addChild(row);
    panel->setOrigin({sdk::VerticalAlign::Top, sdk::HorizontalAlign::Left});
    panel->setPosition({10.0, 10.0});
    recorder->listenTo(*panel);
    guis->spriteGuiLayer()->addSpriteGui(panel);
    session->made.push_back(panel);

    // Declared outside the wait because the box found in the last round is used afterwards for the
    // position checks and for the tap.
    Box swatchBox;
    ASSERT_TRUE(until([&] {
        auto const frame = drawnFrame();
        swatchBox = frame ? boxNear(*frame, kSwatch) : Box{};
        return !swatchBox.empty();
    })) << "the panel's swatch never showed";
    EXPECT_TRUE(panel->isShow());
    auto const width = static_cast<int>(harness().lastFrame()->getWidth());
    auto const height = static_cast<int>(harness().lastFrame()->getHeight());
    // The position a GUI is created with reaches the engine unscaled.
    EXPECT_GE(swatchBox.left, 9);
    EXPECT_GE(swatchBox.top, 9);
    EXPECT_LT(swatchBox.right, width / 2) << "not in the top left";
    EXPECT_LT(swatchBox.bottom, height / 2) << "not in the top left";
    // An 8 × 8 pixel square at the middle of the box, inside the 24 pixel swatch, has to be its
    // plain colour: a box drawn around scattered matching pixels would fail here.
    EXPECT_TRUE(near(meanAround(*harness().lastFrame(), (swatchBox.left + swatchBox.right) / 2,
                                (swatchBox.top + swatchBox.bottom) / 2, 4),
                     rgbaOf(kSwatch)));

    // Every touch on the view moves its focus; a tap on a GUI is the GUI's,
    // never a map tap.
    tap(swatchBox.centreInPoints());
    // Waits for the GUI's event first. settle() then pumps on, so a map tap that arrived late
    // would be among the events compared.
    ASSERT_TRUE(until([&] { return !recorder->log.empty(); }));
    EXPECT_EQ(handlersOf(settle()), (Log{"focus off", "focus on"}));
    EXPECT_EQ(recorder->take(), (Log{"handler tap panel swatch", "delegate tap panel swatch"}));

    // The compass, shown in the top right corner and tapped.
    auto const without = drawnFrame();
    ASSERT_NE(without, nullptr);
    map().setCompassPosition({sdk::VerticalAlign::Top, sdk::HorizontalAlign::Right}, {10.0, 10.0});
    map().showCompass();
    Box compassBox;
    ASSERT_TRUE(until([&] {
        auto const frame = drawnFrame();
        // Everything that differs between the two frames counts as the compass. Any other change,
        // at the panel on the left for example, would stretch the box and fail the checks on its
        // place below.
        compassBox = frame ? changedBetween(*without, *frame) : Box{};
        return !compassBox.empty();
    })) << "the compass never showed";
    EXPECT_GT(compassBox.left, width / 2) << "not in the top right";
    EXPECT_LT(compassBox.bottom, height / 2) << "not in the top right";
    // The compass turns the camera back to the north as it reports the tap.
    tap(compassBox.centreInPoints());
    ASSERT_TRUE(until([&] { return !events.log.empty(); }));
    auto const compassTap = handlersOf(settle());
    // The names come back sorted, which fixes the places: "compass", "did stop …", "focus off",
    // "focus on", "will move …". The camera lines carry a number for the cause of the move, so
    // only their beginnings are compared.
    ASSERT_EQ(compassTap.size(), 5u) << ::testing::PrintToString(compassTap);
    EXPECT_EQ(compassTap[0], "compass");
    EXPECT_TRUE(compassTap[1].starts_with("did stop ")) << compassTap[1];
    EXPECT_EQ(Log(compassTap.begin() + 2, compassTap.begin() + 4), (Log{"focus off", "focus on"}));
    EXPECT_TRUE(compassTap[4].starts_with("will move ")) << compassTap[4];
    map().hideCompass();
    EXPECT_EQ(recorder->take(), Log{}) << "the compass is no GUI of the panel";

    // An information window away from the view, brought into it.
    constexpr std::uint32_t kBody = 0x18C0C0FFu;
    auto const p = session->start->wgsCoord();
    auto const far = MapPoint::create(p.longitude + 0.02, p.latitude + 0.01);
    auto const window = sdk::InfoWindow::create("note");
    auto const body = sdk::GuiImage::create("body");
    body->setImage(solidSymbol(32, kBody));
    window->setBody(body);
    window->setPosition(far);
    recorder->listenTo(*window);
    guis->infoWindowLayer()->addInfoWindow(window);
    session->made.push_back(window);
    frames(3);
    // Adding the window must neither draw it in the present view nor move the camera, or the move
    // checked below would prove nothing. 0.01 degrees of latitude alone is more than a kilometre.
    EXPECT_TRUE(boxNear(*drawnFrame(), kBody).empty()) << "the window is in view already";
    auto const before = map().getPosition({100.0, 75.0});

    int moved = 0;
    window->showWithAutoMove([&] { ++moved; });
    // The completion marks the end of the camera move. The 20 frames after it would show a second
    // call, and they let the last camera events arrive before the log is taken.
    ASSERT_TRUE(until([&] { return moved > 0; }));
    frames(20);
    EXPECT_EQ(moved, 1);
    EXPECT_GT(metresBetween(before, map().getPosition({100.0, 75.0})), 100.0) << "the camera stayed";
    EXPECT_TRUE(until([&] { return !boxNear(*drawnFrame(), kBody).empty(); })) << "the window was not drawn";
    EXPECT_TRUE(window->isShow());
    auto const moves = events.take();
    expectPairedHandlersFirst(moves);
    // Whatever the number of moves, only camera events may be in the log: showing a window must
    // not be reported as a tap or a change of focus.
    for (auto const& line : moves) {
        EXPECT_TRUE(line.find("will move") != std::string::npos || line.find("did stop") != std::string::npos)
            << line;
    }

    // The window dropped into its place once.
    auto const drop = sdk::DropAnimationEffect::create(40.0f);
    drop->setInterpolation({200, sdk::InterpolationMethodType::Linear});
    auto const animator = guis->addInfoWindowAnimator("drop", drop);
    ASSERT_NE(animator, nullptr);
    session->made.push_back(animator);
    animator->addInfoWindow(window);
    expectOneStop(*animator);

    // The spinner's play controls come back as the panel's animation events,
    // in order, from the component.
    for (auto const control : {&sdk::GuiAnimatedImage::start, &sdk::GuiAnimatedImage::pause,
                               &sdk::GuiAnimatedImage::resume, &sdk::GuiAnimatedImage::stop}) {
        // Each control waits for the log to grow before the next one is called. Calling all four
        // at once could let them merge within a frame, and the order would no longer be checked.
        auto const seen = recorder->log.size();
        ((*spinner).*control)();
        ASSERT_TRUE(until([&] { return recorder->log.size() > seen; }));
        frames(3);
    }
    auto const state = [](sdk::AnimationState s) { return std::to_string(static_cast<int>(s)); };
    Log expected;
    for (auto const s : {sdk::AnimationState::Start, sdk::AnimationState::Pause, sdk::AnimationState::Resume,
                         sdk::AnimationState::Stop}) {
        expected.push_back("handler animation panel spinner " + state(s));
        expected.push_back("delegate animation panel spinner " + state(s));
    }
    // Exactly eight lines, a handler and a delegate for each of the four states. The recorder also
    // listens to the window, so this shows too that the window's drop animation reported nothing
    // through it.
    EXPECT_EQ(recorder->take(), expected);
    EXPECT_EQ(events.take(), Log{}) << "no map event for the GUIs";

    // Out of the way of the steps that follow.
    guis->spriteGuiLayer()->removeSpriteGui(panel);
    guis->infoWindowLayer()->removeInfoWindow(window);
    bool back = false;
    // showWithAutoMove has left the camera at the window, so it is brought back to the start on
    // level 15 and the events of that move are discarded.
    map().moveCamera(sdk::CameraUpdate::makeWithTarget(session->start, 15, session->map), [&] { back = true; });
    ASSERT_TRUE(until([&] { return back; }));
    frames(3);
    events.take();
}

TEST_F(PublicApiIntegration, Step10ResizeAndMarginsAreReportedHandlersFirst) {
    auto& events = *session->events;
    events.take();
    map().setViewport({{0.0, 0.0}, {180.0, 140.0}});
    // Looks at the log without pumping a frame: listeners must not be called from within
    // setViewport, only on a later frame.
    EXPECT_EQ(events.log, Log{}) << "not on the caller's turn";
    ASSERT_TRUE(until([&] { return !events.log.empty(); }));
    frames(3);
    // Three frames after the first event leave room for a second report, so the comparison also
    // shows that one resize is told once.
    EXPECT_EQ(events.take(), (Log{"handler resized", "delegate resized"}));

    map().setMargins({10.0, 10.0, 10.0, 10.0});
    ASSERT_TRUE(until([&] { return !events.log.empty(); }));
    frames(3);
    EXPECT_EQ(events.take(), (Log{"handler margins", "delegate margins"}));
    map().resetMargins();
    // The original size is restored because later steps take {100, 75} to be the middle of the
    // view.
    map().setViewport({{0.0, 0.0}, {200.0, 150.0}});
    // Two changes, margins and viewport, with a handler and a delegate line for each make four
    // lines.
    ASSERT_TRUE(until([&] { return events.log.size() >= 4; }));
    frames(3);
    events.take();
}

// Leaves both the camera and the POI away from the start. Steps 12 and 13 do not read the map at
// its centre and give their positions through session->start.
TEST_F(PublicApiIntegration, Step11TheCameraFollowsATrackedPoiUntilTrackingStops) {
    auto const& tracking = map().getTrackingManager();
    ASSERT_NE(tracking, nullptr);
    auto const p = session->start->wgsCoord();
    tracking->startTrackingPoi(session->poi);
    frames(3);
    auto const first = MapPoint::create(p.longitude + 0.0004, p.latitude + 0.0003);
    session->poi->moveAt(first, 0);
    // The POI jumps about 33 metres north and some way east. A camera that stayed behind would be
    // far outside the one metre allowed here.
    ASSERT_TRUE(until([&] { return metresBetween(map().getPosition({100.0, 75.0}), first) < 1.0; }))
        << "the camera did not follow";

    tracking->stopTracking();
    frames(3);
    auto const second = MapPoint::create(p.longitude - 0.0004, p.latitude - 0.0003);
    session->poi->moveAt(second, 0);
    frames(20);
    // The second point lies some 67 metres of latitude from the first, so a camera still following
    // would have left it clearly within the 20 frames.
    EXPECT_LT(metresBetween(map().getPosition({100.0, 75.0}), first), 1.0) << "the camera moved after the stop";
    session->events->take();
}

// Puts a second kind of view beside the map in one container and separates them by frame halves,
// by event logs and by angles. The panorama stays open for step 14, which removes it.
TEST_F(PublicApiIntegration, Step12APanoramaIsFoundShownAndTurnsTheLinkedMap) {
    auto& controller = harness().controller();
    auto& events = *session->panoEvents;
    // Emptied first, so that the comparison after the wait shows that adding this view told the
    // host exactly one thing.
    harness().delegate().take();
    controller.addView(sdk::WayscopeInfo::create("pano", "wayscope", "pano", true));
    ASSERT_TRUE(until([&] { return harness().delegate().saw("addViewSucceeded pano"); }));
    EXPECT_EQ(harness().delegate().take(), (Log{"addViewSucceeded pano pano"}));
    session->pano = std::dynamic_pointer_cast<sdk::Wayscope>(controller.getView("pano"));
    ASSERT_NE(session->pano, nullptr);
    session->made.push_back(session->pano);
    auto& pano = *session->pano;
    EXPECT_TRUE(pano.isEnabled());
    events.listenTo(pano);

    // The panorama takes the right half of the container, through the
    // rectangle its object keeps (the camera's angles are read at its
    // centre).
    pano.setViewRect({{100.0, 0.0}, {100.0, 150.0}});
    ASSERT_TRUE(until([&] { return !events.log.empty(); }));
    frames(3);
    EXPECT_EQ(events.take(), (Log{"handler resized", "delegate resized"}));

    // Any position finds the sample's one panorama; the host is told the
    // date of its one shot.
    auto const site = fixtures::panoramaSampleSite();
    pano.requestWayscope(session->start);
    ASSERT_TRUE(until([&] { return events.heard("delegate result"); })) << ::testing::PrintToString(events.log);
    frames(5);
    // The result first, in the shot date's display form (year and month);
    // then only the view's reports that it shows that panorama.
    auto const told = events.take();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), "delegate result pano " + site.panoramaId + " [2024.05]");
    // Starts at 1 because the first line is the result, checked above. The number of updates is
    // left open; only their panorama is fixed.
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_EQ(told[i], "delegate updated " + site.panoramaId) << ::testing::PrintToString(told);
    }
    ASSERT_NE(events.lastPosition, nullptr);
    EXPECT_TRUE(events.lastPosition->hasWgsCoord());

    // The right half shows the sample's sectors; the one the camera faces
    // fills the middle of the view below the horizon, in its darker shade.
    auto const sectorColour = [&](int sector, bool lower) {
        // The sector colours are 0xRRGGBB without alpha, unlike the 0xRRGGBBAA of the frame
        // helpers. They are taken apart here and packed again with an opaque alpha at the end.
        auto const c = site.sectorColours[static_cast<std::size_t>(sector)];
        std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        // The shade is a fraction of 256, applied to each channel by integer division: a shade of
        // 128 would turn 200 into 100. The product stays far below the 32-bit limit.
        if (lower) {
            r = r * site.lowerShade / 256;
            g = g * site.lowerShade / 256;
            b = b * site.lowerShade / 256;
        }
        return (r << 24) | (g << 16) | (b << 8) | 0xFFu;
    };
    auto const inSectors = [&](image::ImageData const& frame) {
        int count = 0;
        for (unsigned y = 0; y < frame.getHeight(); ++y) {
            // Starts at the middle column, so the map in the left half cannot add to the count.
            for (unsigned x = frame.getWidth() / 2; x < frame.getWidth(); ++x) {
                auto const at = rgbaOf(container::rgbaAt(frame, x, y));
                for (int sector = 0; sector < 8; ++sector) {
                    if (near(at, rgbaOf(sectorColour(sector, false))) || near(at, rgbaOf(sectorColour(sector, true)))) {
                        ++count;
                        // A pixel may match more than one shade within the tolerance. Leaving the
                        // loop at the first match counts it once, so the total cannot exceed the
                        // pixels of the half.
                        break;
                    }
                }
            }
        }
        return count;
    };
    // The right half in pixels, 60,000. More than half of them have to carry a sector colour,
    // which leaves room for seams and blended edges.
    int const half = 200 * 300;
    ASSERT_TRUE(until([&] {
        auto const frame = drawnFrame();
        return frame && inSectors(*frame) > half / 2;
    })) << "the panorama was never drawn: " << inSectors(*harness().lastFrame()) << " of " << half;
    // The map drawn before it in the same container keeps the left half: the
    // panorama clears only its own rectangle.
    {
        auto const& frame = *harness().lastFrame();
        int blank = 0;
        for (unsigned y = 0; y < frame.getHeight(); ++y) {
            for (unsigned x = 0; x < frame.getWidth() / 2; ++x) {
                auto const at = rgbaOf(container::rgbaAt(frame, x, y));
                // A pixel counts as blank when its three channels add up to less than 24, that is
                // almost black. Up to 3,000 of the 60,000 are tolerated.
                blank += at.r + at.g + at.b < 24 ? 1 : 0;
            }
        }
        EXPECT_LT(blank, half / 20) << "the map's half was cleared by the panorama";
    }
    // The pan is in radians and may be negative. Adding a full turn before the remainder brings it
    // into 0 to 360 degrees: a quarter turn to the left, -90, becomes 270.
    double const facing = std::fmod(pano.pan() * 180.0 / M_PI + 360.0, 360.0);
    // Pixel (300, 190): the middle of the right half, 40 pixels below the centre row and so on the
    // lower, darker part of the sector.
    auto const below = meanAround(*harness().lastFrame(), 300, kCentreY + 40, 6);
    EXPECT_TRUE(near(below, rgbaOf(sectorColour(fixtures::panoramaSector(facing), true))))
        << "facing " << facing << "°: " << below.r << " " << below.g << " " << below.b;
    // Linked, a pan in the panorama turns the map's camera with it.
    pano.linkMapView("map");
    frames(3);
    session->events->take();
    events.take();
    double const mapBefore = map().rotationAngle();
    double const panBefore = pano.pan();
    // Both ends lie between 100 and 200 points, in the half that the panorama occupies, so the
    // touches go to it and not to the map.
    drag(180.0, 120.0, 75.0);
    frames(40);
    // The shortest way round between two angles. 3.1 and -3.1 differ by 6.2 as numbers but by only
    // about 0.08 as directions, and the remainder gives the latter.
    auto const turned = [](double a, double b) { return std::abs(std::remainder(a - b, 2.0 * M_PI)); };
    EXPECT_GT(turned(pano.pan(), panBefore), 0.1) << "the panorama did not turn";
    EXPECT_GT(turned(map().rotationAngle(), mapBefore), 0.1) << "the map did not turn with it";
    // The touches move the panorama's focus; the map, turned by the link
    // alone, reports nothing.
    EXPECT_EQ(handlersOf(events.take()), (Log{"focus off", "focus on"}));
    // The log was emptied after linking, so it would hold any camera or focus event that the
    // linked turn caused on the map.
    EXPECT_EQ(session->events->take(), Log{});

    // Unlinked, the map stays where it is.
    pano.unlinkMapView();
    frames(3);
    double const mapUnlinked = map().rotationAngle();
    double const panUnlinked = pano.pan();
    // The same distance in the other direction. The panorama has to turn again, which shows that
    // the drag took effect and that a map at rest is due to the unlinking.
    drag(120.0, 180.0, 75.0);
    frames(40);
    EXPECT_GT(turned(pano.pan(), panUnlinked), 0.1) << "the panorama did not turn back";
    // The tolerance is far below any turn a drag could cause: the angle must be the same value,
    // not merely a similar one.
    EXPECT_NEAR(map().rotationAngle(), mapUnlinked, 1e-9) << "the unlinked map turned";
    events.take();
    session->events->take();
}

TEST_F(PublicApiIntegration, Step13NegativePathsRunWithoutACrash) {
    auto const p = session->start->wgsCoord();

    // A second view, given commands and removed before the next frame: the
    // commands meet no view and call nothing back.
    auto& controller = harness().controller();
    controller.addView(sdk::MapviewInfo::create("side", "varmomap", "map", session->start, 14, true));
    ASSERT_TRUE(until([&] { return harness().delegate().saw("addViewSucceeded side"); }));
    auto side = std::dynamic_pointer_cast<sdk::VarmoMap>(controller.getView("side"));
    ASSERT_NE(side, nullptr);
    Log called;
    // Commands to the camera, a label layer and a shape layer, with no frame pumped before the
    // view is removed. Each completion writes its own word, so a failure would name the one that
    // ran.
    side->moveCamera(sdk::CameraUpdate::makeWithTarget(session->start, 16, side), [&] { called.push_back("camera"); });
    auto const sideLabels = side->getLabelManager()->addLabelLayer(sdk::LabelLayerOptions::create(
        "gone", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 1));
    ASSERT_NE(sideLabels, nullptr);
    sideLabels->addPoi(sdk::PoiOptions::create("pin"), session->start, [&](auto const&) { called.push_back("poi"); });
    auto const sideShapes = side->getShapeManager()->addShapeLayer("gone", 1, sdk::ShapeLayerPassType::Vector);
    ASSERT_NE(sideShapes, nullptr);
    auto const sideSquare = sdk::PolygonShapeOptions::create("gone", "red", 0);
    sideSquare->setBasePosition(session->start);
    sideSquare->setPolygons(
        {sdk::Polygon::create(sdk::Primitives::getRectanglePoints(20, 20, true), std::nullopt, 0)});
    sideShapes->addPolygonShape(sideSquare, [&](auto const&) { called.push_back("shape"); });
    controller.removeView("side");
    frames(20);
    EXPECT_EQ(called, Log{}) << "a completion for a removed view";
    EXPECT_EQ(controller.getView("side"), nullptr);
    // Watched like the other objects. The reset below drops this step's own reference, and step 14
    // checks that nothing else kept the view.
    session->made.push_back(side);
    side.reset();
    EXPECT_EQ(session->events->take(), Log{}) << "the other view's events reached this one";

    // An information window without a body is refused with one warning.
    {
        // The block limits the capture to this one case, so the counts here and in the next block
        // cannot mix.
        LogCapture log;
        auto const bare = sdk::InfoWindow::create("bare");
        bare->setPosition(session->start);
        map().getGuiManager()->infoWindowLayer()->addInfoWindow(bare);
        frames(3);
        // The log names the window with the prefix "iw_" before the name given to create. A count
        // of exactly 1 over three frames shows that the refusal is not repeated with every frame.
        EXPECT_EQ(log.count("the window iw_bare has no body"), 1u);
        EXPECT_FALSE(bare->isShow());
        map().getGuiManager()->infoWindowLayer()->removeInfoWindow(bare);
    }

    // A polygon of 1,000 points strewn over 2 km, whose edges cross some
    // 120,000 times (it held a worker for half a minute before its
    // completion), is refused with one warning, and its completion comes.
    {
        LogCapture log;
        auto const layer = map().getShapeManager()->addShapeLayer("tangle", 10002, sdk::ShapeLayerPassType::Vector);
        ASSERT_NE(layer, nullptr);
        session->made.push_back(layer);
        auto const options = sdk::PolygonShapeOptions::create("tangle", "red", 0);
        options->setBasePosition(session->start);
        options->setPolygons({sdk::Polygon::create(fixtures::strewnRing<platform::Point>(1000, 5, 0.02f), std::nullopt, 0)});
        // The refusal still hands back an object and runs the completion once, both checked by
        // addedOnce, so a host waiting for the completion is not left hanging.
        EXPECT_NE(addedOnce([&](auto done) { return layer->addPolygonShape(options, done); }), nullptr);
        EXPECT_EQ(log.count("polygon of 1000 points not drawn: its rings cross more than 6144 times"), 1u);
    }

    auto const curve = sdk::Primitives::getCurvePoints(MapPoint::create(p.longitude, -90.0), session->start, false);
    // Asserted before front() and back() are used, which need a list that is not empty. A curve
    // that starts at the pole has to come back as its two end points alone.
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_NEAR(curve.front()->wgsCoord().latitude, -90.0, 1e-9);
    EXPECT_NEAR(curve.back()->wgsCoord().latitude, p.latitude, 1e-9);
}

// Runs in three phases: views removed while handles are held, the engine reset, then the last
// references dropped. Afterwards the session's map, labels, POI and recorders are null, so no
// later step may use them.
TEST_F(PublicApiIntegration, Step14TeardownLeavesHeldHandlesHarmlessAndEverythingExpires) {
    auto& controller = harness().controller();
    // These copies keep both view objects alive past their removal from the controller, which is
    // what a host that holds on to a view would do.
    auto held = session->map;
    auto heldPano = session->pano;
    controller.removeView("pano");
    controller.removeView("map");
    frames(3);
    int late = 0;
    held->moveCamera(sdk::CameraUpdate::makeWithTarget(session->start, 14, held), [&] { ++late; });
    session->poi->moveAt(session->start, 0);
    heldPano->requestWayscope(session->start);
    // None of these calls may have an effect. The five frames give a completion or an event time
    // to appear in the counters and logs checked below.
    heldPano->setViewport({{0.0, 0.0}, {50.0, 50.0}});
    frames(5);
    EXPECT_EQ(late, 0) << "no completion for a removed view";
    EXPECT_EQ(session->events->take(), Log{}) << "no handler of a removed view runs";
    EXPECT_EQ(session->panoEvents->take(), Log{}) << "no handler of a removed panorama view runs";

    // What the container posts from the reset on, in order; the container
    // itself goes with the suite, so the last two are checked there.
    auto& centre = platform::NotificationCenter::defaultCenter();
    for (char const* name : kTeardownNotices) {
        teardownTokens.push_back(centre.addObserver(name, platform::NotificationCenter::kAnySender,
                                                    [](platform::Notification const& n) {
                                                        // Copies the name into the static log. The last
                                                        // notice arrives after this test has ended, so
                                                        // nothing local may be captured here.
                                                        teardownPosted.emplace_back(n.name());
                                                    }));
    }
    controller.resetEngine();
    try {
        (void)held->zoomLevel();
        // Reached only if the call above returned. The cast to void discards its result, as just
        // the exception matters.
        ADD_FAILURE() << "a call on the held map view after the reset did not throw";
    } catch (sdk::QMInitializeException const& e) {
        EXPECT_STREQ(e.what(), "Not initialized");
    }
    controller.dispose();
    // Only what the reset posts; the destruction of the container still lies ahead and is checked
    // in checkTeardownNotices.
    EXPECT_EQ(teardownPosted, (Log{"Z4rEngineRenderingStopped", "Z4rEngineWillStop", "Z4rEngineDidStop"}));

    // Once the map view is dropped, the handles still held do nothing.
    session->map.reset();
    held.reset();
    session->pano.reset();
    heldPano.reset();
    // The POI and the layer outlive their map view here. A call on them has to return quietly,
    // without an exception and without a view to act on.
    EXPECT_NO_THROW(session->poi->moveAt(session->start, 0));
    EXPECT_NO_THROW(session->poi->show());
    EXPECT_NO_THROW(session->labels->hideAllPois());

    session->poi.reset();
    session->labels.reset();
    session->events.reset();
    // Added to the watch list while a reference still exists. The recorder keeps handler handles
    // that were registered with itself as target, and its expiry shows that this does not keep it
    // alive in a circle.
    session->made.push_back(session->panoEvents);
    session->panoEvents.reset();
    for (std::size_t i = 0; i < session->made.size(); ++i) {
        // The number in the message is the order of adding: 0 is the map of step 01, 1 the label
        // layer and 2 the POI of step 04. Objects whose references were locals of earlier steps
        // must already have expired.
        EXPECT_TRUE(session->made[i].expired()) << "object " << i << " of the run outlived its last holder";
    }
}


TEST_F(PublicApiIntegration, Step15ASecondStartInTheSameProcessShowsAMapAgain) {
    // The first container goes, and with it the first engine.
    session->harness.reset();
    // Done here and not at the end of the suite, so that the second engine cannot add its own
    // notices to the log. The check removes the observers first.
    checkTeardownNotices();

    // A harness of its own, since harness() and the helpers that pump frames go through the
    // session's, which has just been released. It ends with this test.
    ControllerHarness second;
    ControllerHarness::Options options;
    options.frame = {{0.0, 0.0}, {200.0, 150.0}};
    options.screenScale = kScale;
    // A folder apart from the first run's, so this engine does not share the files of the first
    // one.
    options.folder = "public-api-e2e-second";
    options.factoryObjects = true;
    std::string why;
    ASSERT_TRUE(second.start(options, why)) << why;
    EXPECT_TRUE(second.delegate().saw("addViewSucceeded map map"));
    auto const again = std::dynamic_pointer_cast<sdk::VarmoMap>(second.controller().getView("map"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->zoomLevel(), 14);
    auto const fill = fixtures::mapSampleSite().fillColour;
    second.readBackFrames(true);
    // Uses the second harness's own wait with the same limit of 30 seconds. The draw is requested
    // in every round, because tiles arrive over time and a single request would show only the
    // first state.
    EXPECT_TRUE(second.pumpUntil([&] {
        second.engine()->needDrawing();
        auto const frame = second.lastFrame();
        return frame && pixelsNear(*frame, fill) > 100;
    }, std::chrono::seconds(30))) << "the second engine drew no map";
}

TEST_F(PublicApiIntegration, Step16AHostThatKeepsTheDefaultContainerGetsOpenGlEsAndTheSameMap) {
    // Made before the harness so that it is already listening when the container is chosen during
    // the start.
    LogCapture log;
    ControllerHarness host;
    ControllerHarness::Options options;
    options.frame = {{0.0, 0.0}, {200.0, 150.0}};
    options.screenScale = kScale;
    options.folder = "public-api-e2e-default";
    options.factoryObjects = true;
    // The one setting that differs from step 15 apart from the folder: the harness does not ask
    // for the OpenGL ES container, and the log line checked below shows that the default falls
    // back to it.
    options.useGL = false;
    std::string why;
    ASSERT_TRUE(host.start(options, why)) << why;
    EXPECT_EQ(log.count("QMViewContainer: no Metal device, using OpenGL ES"), 1u);
    EXPECT_TRUE(host.delegate().saw("addViewSucceeded map map"));
    auto const fill = fixtures::mapSampleSite().fillColour;
    host.readBackFrames(true);
    EXPECT_TRUE(host.pumpUntil([&] {
        host.engine()->needDrawing();
        auto const frame = host.lastFrame();
        return frame && pixelsNear(*frame, fill) > 100;
    }, std::chrono::seconds(30))) << "the default container drew no map";
    ASSERT_NE(host.lastFrame(), nullptr);
    // The width in pixels again: 200 points at scale 2, so the default container has taken over
    // the screen scale as well.
    EXPECT_EQ(host.lastFrame()->getWidth(), 400u);
}

}  // namespace
}  // namespace varmo::test
