// The panorama bridges without an engine: how host values become engine
// records and pixels, and that nothing reaches an engine that is not there.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "varmo/api/QMException.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/WayscopeValues.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/controller/BridgeManagers.h"
#include "varmo/bridge/managers/PanoramaManager.h"
#include "varmo/bridge/managers/PanoramaViewInfoManager.h"

namespace varmo::bridge {
namespace {

using Vector3 = app::api::WayscopeSceneManager::Vector3;
using Pixels = base::toolkit::RectangleT<int>;

// An origin is scaled, cut toward zero and clamped to the int range, while a size is also raised
// to at least one pixel. In the second row 10.5 * 3 = 31.5 gives 31 and 20.9 * 3 = 62.7 gives 62.
// A height of 0.2 at scale 2 is 0.4, which would cut to 0 and is raised to 1. The clamp has to
// come before the cast, because converting an out-of-range double to int is undefined in C++.
TEST(PanoramaBridgeValues, ViewportsBecomeWholePixelsHeldToThe32BitRange) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // NaN passes through a plain min/max clamp unpredictably, so it needs its own answer: 0 for an
    // origin and 1 for a size, as the last row expects.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        platform::Rect points;
        double scale;
        Pixels pixels;
    } const cases[] = {
        {"a height under one pixel keeps one", {{0, 0}, {375, 0.2}}, 2.0, {0, 0, 750, 1}},
        {"truncated toward zero", {{10.5, 20.9}, {100.1, 50.5}}, 3.0, {31, 62, 300, 151}},
        {"negative origin", {{-1.7, -0.2}, {10, 10}}, 1.0, {-1, 0, 10, 10}},
        {"beyond the range", {{1e10, -1e10}, {1e12, 3e9}}, 2.0, {kMax, kMin, kMax, kMax}},
        {"just inside", {{1073741823.5, 0}, {1, 1}}, 2.0, {2147483647, 0, 2, 2}},
        {"not a number", {{nan, 0}, {nan, 5}}, 2.0, {0, 0, 1, 10}},
    };
    for (auto const& c : cases) {
        // The row's name is added to the failure text, since the numbers alone would not tell
        // which rule broke.
        EXPECT_EQ(viewportPixels(c.points, c.scale), c.pixels) << c.name;
    }
}

TEST(PanoramaBridgeValues, LookAtsAndMarkersBecomeEngineRecords) {
    auto const at = sdk::MapPoint::create(127.0, 37.5);
    // The expected position goes through the same projection as the bridge, so the test pins which
    // fields are filled and leaves the projection's own accuracy aside.
    auto const xy = QMCoordConverter::to3857(127.0, 37.5);
    Vector3 const metres{xy.x, xy.y, 0.0};

    // A null look-at is an accepted input: it gives type 0 and a zero position instead of an
    // exception.
    auto const none = PanoramaManager::getLookAt(nullptr);
    EXPECT_EQ(none.type, 0);
    EXPECT_EQ(none.position, Vector3::Zero());

    // 0.1 and -0.2 have no exact binary form, so the results are compared with float literals; the
    // double 0.1 would differ from its float rounding.
    auto const angles = PanoramaManager::getLookAt(sdk::WayscopeLookAt::create(0.1, -0.2));
    EXPECT_EQ(angles.type, 2);
    EXPECT_EQ(angles.pan, 0.1f);
    EXPECT_EQ(angles.tilt, -0.2f);
    EXPECT_EQ(angles.position, Vector3::Zero());

    // A look-at made from a point is type 1 with its angles left at zero; one made from angles is
    // type 2 with its position left at zero. The type therefore says which fields carry the
    // target.
    auto const towards = PanoramaManager::getLookAt(sdk::WayscopeLookAt::create(at));
    EXPECT_EQ(towards.type, 1);
    EXPECT_EQ(towards.pan, 0.0f);
    EXPECT_EQ(towards.tilt, 0.0f);
    EXPECT_EQ(towards.position, metres);

    // Marker codes differ from look-at codes: here angles are 0 and a point is 1, where a look-at
    // uses 2 and 1. The two numberings must not be shared or swapped. The records come back in the
    // order of the list.
    auto const markers =
        PanoramaManager::markerData({sdk::PanoramaMarker::create(0.5, -0.25), sdk::PanoramaMarker::create(at)});
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].markerType, 0);
    // 0.5 and -0.25 are exact in binary, so no float suffix is needed here.
    EXPECT_EQ(markers[0].pan, 0.5);
    EXPECT_EQ(markers[0].tilt, -0.25);
    EXPECT_EQ(markers[0].position, Vector3::Zero());
    EXPECT_EQ(markers[1].markerType, 1);
    EXPECT_EQ(markers[1].position, metres);
    EXPECT_TRUE(PanoramaManager::markerData({}).empty());
}

// Both managers are built on a null pointer, which the constructors accept; the refusal comes at
// the call, as a QMInitializeException.
TEST(PanoramaBridgeValues, EveryOperationRefusesAnEngineThatIsNotThere) {
    auto const panorama = std::make_shared<PanoramaManager>(nullptr);
    auto const viewInfo = std::make_shared<PanoramaViewInfoManager>(nullptr);
    auto const at = sdk::MapPoint::create(127.0, 37.5);
    // Wrapping the calls as std::function<void()> lets one loop check methods of different
    // signatures. The lambdas capture by reference, which holds because the managers and the point
    // outlive the array.
    std::function<void()> const calls[] = {
        [&] { panorama->requestWayscope("pano", std::nullopt, at, {}, nullptr); },
        [&] { panorama->requestPrevWayscope("pano", 1); },
        [&] { panorama->bindMinimap("map", "pano"); },
        [&] { panorama->unbindMinimap("pano"); },
        [&] { panorama->setLogoPosition({}, {1, 2}, "pano"); },
        [&] { panorama->setGestureEnable(true, sdk::GestureType::Pan, "pano"); },
        [&] { (void)panorama->getPanoramaCameraOrientation({1, 2}, "pano"); },
        [&] { viewInfo->setVisible(true, "pano"); },
        [&] { (void)viewInfo->isVisible("pano"); },
        [&] { viewInfo->forceRefresh("pano"); },
        [&] { viewInfo->setViewport("pano", {{0, 0}, {1, 1}}, nullptr); },
    };
    for (auto const& call : calls) {
        EXPECT_THROW(call(), sdk::QMInitializeException);
    }
    // The look-at conversion checks nothing.
    EXPECT_EQ(PanoramaManager::getLookAt(sdk::WayscopeLookAt::create(0.5, 0.5)).type, 2);
}

TEST(PanoramaBridgeValues, TheControllersEngineInterfacesMakeOneOfEachPanoramaBridge) {
    EngineInterface engine(bridgeManagerMakers());
    // The lookup returns a general manager pointer, so the casts below are what prove that the
    // right class was registered under the name.
    auto const panorama = engine.getManagerProtocol("PanoramaManagerProtocol");
    EXPECT_NE(std::dynamic_pointer_cast<PanoramaManager>(panorama), nullptr);
    // Asking again yields the same object, so a manager is made once per interface and then kept;
    // state held in it survives between lookups.
    EXPECT_EQ(engine.getManagerProtocol("PanoramaManagerProtocol"), panorama);
    // getManager takes the class name where getManagerProtocol takes the name with the Protocol
    // ending. Both spellings have to lead to the panorama bridge.
    EXPECT_NE(std::dynamic_pointer_cast<PanoramaManager>(engine.getManager("PanoramaManager")), nullptr);
    auto const viewInfo = engine.getManagerProtocol("PanoramaViewInfoManagerProtocol");
    EXPECT_NE(std::dynamic_pointer_cast<PanoramaViewInfoManager>(viewInfo), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<PanoramaViewInfoManager>(engine.getManager("PanoramaViewInfoManager")),
              nullptr);
}

}  // namespace
}  // namespace varmo::bridge
