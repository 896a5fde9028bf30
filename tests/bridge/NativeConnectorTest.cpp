/*
 * Feeds events into the engine's platform interface by hand and checks, as lines of text, what
 * arrives at the view object. An event names a view; the connector finds the object registered
 * under that name and calls it with values converted on the way: metres to degrees, pixels to
 * points, engine codes to host codes. The recording view collects those calls, and taking them
 * empties the list, so a check sees only what came since the last one. The final test calls the
 * connector's code conversions directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bridge/RecordingView.h"
#include "support/ScopedTempDir.h"
#include "varmo/bridge/AppPlatformInterfaceHost.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/platform/Screen.h"

namespace {

using namespace varmo;
using app::host::AppPlatformInterfaceHost;
using bridge::NativeConnector;
using bridge::QMCoordConverter;
using test::RecordingView;
using Calls = std::vector<std::string>;
using Position = app::IAppPlatformInterface::Position;

// EPSG:3857 metres of a WGS84 position.
Position metresOf(double longitude, double latitude) {
    // The chain converts back to degrees, so feeding it metres made here lets the expected lines
    // hold round numbers such as 10 and 20.
    auto const m = QMCoordConverter::to3857(longitude, latitude);
    return {m.x, m.y, 0.0};
}

// A connector with the recording view object "map" registered, and the
// engine's platform interface over it: the chain from the platform
// interface's operations to the public object.
class ConnectorChainTest : public ::testing::Test {
protected:
    // The main screen is shared by the whole process, so a scale set by one test would otherwise
    // carry over into the next.
    void TearDown() override { platform::Screen::setMain({}); }

    // Members are initialised in declaration order: the connector must come before the view, whose
    // initialiser registers with it, and before the platform interface built over it.
    std::shared_ptr<NativeConnector> connector = std::make_shared<NativeConnector>();
    // This member is the only lasting owner of the view object; the lifetime test relies on that
    // when it resets it.
    std::shared_ptr<RecordingView> view = [this] {
        auto made = std::make_shared<RecordingView>("map");
        connector->setDelegate(made, "map");
        return made;
    }();
    AppPlatformInterfaceHost platform{connector};
};

TEST_F(ConnectorChainTest, ClicksReachTheViewObjectInDegreesWithTheHostsClickType) {
    struct Case {
        std::int32_t engineClick;
        std::int32_t hostClick;
    };
    // Codes 0 to 3 pass through unchanged, and codes outside that range, here 5 and -1, become 3.
    for (Case const c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 3}, Case{-1, 3}}) {
        SCOPED_TRACE(c.engineClick);
        std::string const click = std::to_string(c.hostClick);
        platform.onPOIClicked("map", "shop", 0, "poi-1", {0.0, 0.0, 0.0}, c.engineClick);
        platform.onTerrainClicked("map", c.engineClick, metresOf(10.0, 20.0));
        platform.onMapObjectClicked("map", "terrain", "object-1", c.engineClick, metresOf(-30.0, 40.0));
        // A map-object click on the terrain layer is recorded exactly like a terrain click,
        // without its object id. The label's "0 0" is the metre origin turned into degrees.
        EXPECT_EQ(view->take(), (Calls{"label poi-1 shop " + click + " 0 0", "terrain " + click + " 10 20",
                                       "terrain " + click + " -30 40"}));
    }
    // Only the terrain layer answers a map-object click.
    platform.onMapObjectClicked("map", "buildings", "object-1", 0, metresOf(1.0, 2.0));
    // An empty layer name does not count as terrain either.
    platform.onMapObjectClicked("map", "", "object-1", 0, metresOf(1.0, 2.0));
    EXPECT_EQ(view->take(), Calls{});
}

TEST_F(ConnectorChainTest, CameraFocusAndPanoramaUpdates) {
    // Unlike click codes, the move codes are not mapped: 9 arrives as 9.
    platform.onMapMoveStart("map", 2);
    platform.onMapMoveEnd("map", 9);
    platform.onCameraCallback("map", true);
    platform.onFocusChanged("map", true, metresOf(127.5, 37.25));
    platform.onFocusChanged("map", false, metresOf(0.0, 0.0));
    platform.onPanoramaUpdated("map", "pano-7");
    EXPECT_EQ(view->take(), (Calls{"moveStarted 2", "moveEnded 9", "cameraCallback 1", "focus 1 127.5 37.25",
                                   "focus 0 0 0", "panoramaUpdated pano-7"}));
}

TEST_F(ConnectorChainTest, TapsAreTruncatedToPixelsThenDividedIntoPoints) {
    platform::Screen::setMain({2.0, 60, 0.0});
    // 101.9 is cut to 101 and halved to 50.5; 50.2 is cut to 50 and gives 25. Dividing first would
    // give 50.95.
    platform.onRenderViewClicked("map", 0, {101.9f, 50.2f});
    // Truncation goes towards zero: -3.7 becomes -3 and then -1.5, where rounding down would give
    // -2. Click code 7 becomes 3 here too.
    platform.onRenderViewClicked("map", 7, {-3.7f, 0.9f});
    platform::Screen::setMain({3.0, 60, 0.0});
    // The new scale applies to the very next tap, so it must not be cached when the interface is
    // built: 301 / 3 prints as 100.333.
    platform.onRenderViewClicked("map", 0, {301.0f, 9.0f});
    EXPECT_EQ(view->take(), (Calls{"viewClicked 0 50.5 25", "viewClicked 3 -1.5 0", "viewClicked 0 100.333 3"}));
}

TEST_F(ConnectorChainTest, GuiEventsAreClicksOrAnimationStates) {
    struct Case {
        std::int32_t type;
        std::string call;
    };
    // Type 0 is the click. Types 4 to 7 become animation states 0 to 3, the type minus 4, and the
    // unknown types 9 and -2 become state 4.
    for (Case const& c : {Case{0, "guiClicked sprite:menu button"}, Case{4, "gui sprite:menu button 0"},
                          Case{5, "gui sprite:menu button 1"}, Case{6, "gui sprite:menu button 2"},
                          Case{7, "gui sprite:menu button 3"}, Case{9, "gui sprite:menu button 4"},
                          Case{-2, "gui sprite:menu button 4"}}) {
        SCOPED_TRACE(c.type);
        platform.onGuiEvent("map", "sprite:menu", "button", c.type);
        EXPECT_EQ(view->take(), Calls{c.call});
    }
    // A GUI move the engine reports reaches the object in degrees.
    platform.onGuiMoveEvent("map", "info:window", 8, metresOf(15.0, -5.0));
    EXPECT_EQ(view->take(), Calls{"guiMove info:window 15 -5"});
}

TEST_F(ConnectorChainTest, ZonesCarryTheirLinkInfosInListOrder) {
    app::IAppPlatformInterface::LinkInfos links;
    links["north"] = {{"z2", "d2"}, {"z3", "d3"}};
    platform.onZoneCreated("map", "mall", "z1", "d1", {"a", "b"}, links);
    // Empty lists do not suppress the event; they arrive as [] and {}.
    platform.onZoneCreated("map", "mall", "z1", "d1", {}, {});
    platform.onZoneRemoved("map", "mall", "z1", "d1", {"a"});
    EXPECT_EQ(view->take(), (Calls{"zoneCreated map mall z1 d1 [a,b] {north:(z2,d2)(z3,d3)}",
                                   "zoneCreated map mall z1 d1 [] {}", "zoneRemoved map mall z1 d1 [a]"}));
}

TEST_F(ConnectorChainTest, PanoramaOutcomesChooseTheCall) {
    struct Case {
        std::uint32_t outcome;
        Calls calls;
    };
    // Outcomes 1 and 3 both end as a failed request, while 5 and 6 make no call at all. Only
    // outcome 0 passes on the id, lists and position.
    for (Case const& c : {Case{0, {"panoramaResult pano-1 126 37.5 [m1,m2] [addr]"}}, Case{1, {"requestFailed"}},
                          Case{2, {"noResult"}}, Case{3, {"requestFailed"}}, Case{4, {"invalidRequest"}},
                          Case{5, {}}, Case{6, {}}}) {
        SCOPED_TRACE(c.outcome);
        platform.onWayscopeRequestResultReceived("map", c.outcome, "pano-1", {"m1", "m2"}, {"addr"},
                                                 metresOf(126.0, 37.5));
        EXPECT_EQ(view->take(), c.calls);
    }
    // The other panorama request never reaches the host.
    platform.onShelfscopeRequestResultReceived("map", 0, "a", "b", "c", {"d"}, "e", {});
    EXPECT_EQ(view->take(), Calls{});
}

TEST_F(ConnectorChainTest, EventsForNoObjectAreDropped) {
    // An object that implements no entry point ignores every event.
    class Silent : public sdk::ViewBase {
    public:
        Silent() : ViewBase(sdk::MapType::Panorama, "pano", {}, nullptr) {}
        void setViewport(platform::Rect) override {}
    };
    auto const silent = std::make_shared<Silent>();
    connector->setDelegate(silent, "pano");
    // Silent records nothing, so these two calls check only that the events pass without a crash.
    platform.onPOIClicked("pano", "shop", 0, "poi-1", {}, 0);
    platform.onTerrainClicked("pano", 0, {});

    // Another view's name, a removed entry.
    platform.onPOIClicked("other", "shop", 0, "poi-1", {}, 0);
    connector->removeDelegateForView("map");
    EXPECT_EQ(connector->getDelegate("map"), nullptr);
    platform.onCameraCallback("map", true);
    // Nothing has been taken since the start, so this covers the event for "other" as well as the
    // one after the removal. The view is still alive, so only the missing table entry stops the
    // latter.
    EXPECT_EQ(view->take(), Calls{});

    // A second registration under a name replaces the first.
    auto const second = std::make_shared<RecordingView>("map");
    // The entry was removed above, so the first view is put back to give the second one something
    // to replace.
    connector->setDelegate(view, "map");
    connector->setDelegate(second, "map");
    platform.onCameraCallback("map", true);
    EXPECT_EQ(view->take(), Calls{});
    EXPECT_EQ(second->take(), Calls{"cameraCallback 1"});
}

TEST_F(ConnectorChainTest, TheConnectorNeverKeepsAViewObjectAlive) {
    std::weak_ptr<RecordingView> const watched = view;
    view.reset();
    EXPECT_TRUE(watched.expired()) << "the connector retained the view object";
    // An entry whose object has died answers like one that was never registered.
    EXPECT_EQ(connector->getDelegate("map"), nullptr);
    // The controller dropped the object; its removal from the table is still
    // a frame away. Events in between go nowhere.
    platform.onPOIClicked("map", "shop", 0, "poi-1", {}, 0);
    platform.onZoneCreated("map", "mall", "z1", "d1", {}, {});
    platform.onWayscopeRequestResultReceived("map", 0, "pano-1", {}, {}, {});
}

TEST_F(ConnectorChainTest, WithoutItsConnectorThePlatformInterfaceForwardsNothing) {
    test::ScopedTempDir dir("varmo-connector");
    image::ImageData pixels(2, 1, image::PixelFormat::RGBA8888);
    for (unsigned i = 0; i < pixels.getLength(); ++i) {
        // From i = 7 the product no longer fits a byte: 280 is stored as 24.
        pixels.getBuffer()[i] = static_cast<unsigned char>(40 * i);
    }
    std::string const png = dir.file("marker.png");
    image::ImageEncoder::WritePngFile(pixels, png);
    // Loading works while the connector lives, which shows that the null for the same file further
    // down comes from the connector's absence.
    auto const bitmap = platform.getBitmapResource(png, false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getWidth(), 2u);
    EXPECT_EQ(bitmap->getPixelFormat(), image::PixelFormat::RGBA8888);
    EXPECT_EQ(platform.getBitmapResource(png, true)->getPixelFormat(), image::PixelFormat::RGBA4444);
    // A file that is no image, a missing one, and the integer form.
    std::ofstream(dir.file("garbage.png")) << "not an image";
    // The temporary stream above closes at the end of its statement, so the text is on disk before
    // this read.
    EXPECT_EQ(platform.getBitmapResource(dir.file("garbage.png"), false), nullptr);
    EXPECT_EQ(platform.getBitmapResource(dir.path(), false), nullptr);
    EXPECT_EQ(platform.getBitmapResource(dir.file("missing.png"), false), nullptr);
    EXPECT_EQ(platform.getBitmapResource(7, false), nullptr);

    // The platform interface does not keep the connector alive, so this reset ends it. The calls
    // below must cope with its absence.
    connector.reset();
    EXPECT_EQ(platform.getBitmapResource(png, false), nullptr);
    platform.onPOIClicked("map", "shop", 0, "poi-1", {}, 0);
    platform.onCameraCallback("map", true);
    platform.onWayscopeRequestResultReceived("map", 1, "pano-1", {}, {}, {});
    platform.onZoneCreated("map", "mall", "z1", "d1", {}, {});
    // The view object outlives the connector and would have recorded any event that got through.
    EXPECT_EQ(view->take(), Calls{});
}

TEST(NativeConnectorConversions, ClickTypesAndAnimationStates) {
    struct Case {
        std::int32_t in;
        std::int32_t click;
        std::int32_t animation;
    };
    // The two conversions are independent and accept any input: 5 is click 3 but animation 1, and
    // 0 is click 0 but animation 4. At the lowest 32-bit value, subtracting 4 would overflow, so
    // the range has to be settled before any such arithmetic.
    for (Case const c : {Case{0, 0, 4}, Case{1, 1, 4}, Case{2, 2, 4}, Case{3, 3, 4}, Case{4, 3, 0}, Case{5, 3, 1},
                         Case{6, 3, 2}, Case{7, 3, 3}, Case{8, 3, 4}, Case{-1, 3, 4},
                         Case{std::numeric_limits<std::int32_t>::min(), 3, 4}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NativeConnector::convertToClickType(c.in), c.click);
        EXPECT_EQ(NativeConnector::convertToAnimationState(c.in), c.animation);
    }
}

}  // namespace
