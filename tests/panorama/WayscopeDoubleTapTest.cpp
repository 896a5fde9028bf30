// A double tap in a panorama view asks for the panorama where the depth map
// puts the tapped point: the navigation manager, the depth-map manager and
// the scene manager of one view, the service served by nginx over TLS; the
// request is read from the real downloader's options.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/DepthMap.h"
#include "panorama/DepthMapSupport.h"
#include "panorama/PanoramaDeviceSupport.h"
#include "panorama/PanoramaNavigationSupport.h"
#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/api/PanoramaMultitouchNavigationManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/math/MathConstants.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeSceneManager;
using Func = app::api::controller::CommonSphereNodeControlFunc;
using Vector3 = WayscopeSceneManager::Vector3;

// Packed into the depth pixels and decoded again for the expected target, so both ends of the test
// agree on one distance.
constexpr std::uint32_t kDepthCode = 3000;

class WayscopeDoubleTapIntegration : public PanoramaServedTest {
protected:
    void SetUp() override {
        PanoramaServedTest::SetUp();
        // A skip or fatal failure in the base SetUp does not stop this one, and the view, server
        // and rig used below may then be missing.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        cameraRig = std::make_unique<PanoramaCameraRig>(view, dir.path(), false);
        depthMaps = cameraRig->add(std::make_shared<app::api::DepthMapManager>(&cameraRig->engine, &view));
        scenes = cameraRig->add(std::make_shared<WayscopeSceneManager>(&cameraRig->engine, &view));
        info.setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/info/")));
        search.setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/search")));
        // setUri takes addresses; as members the two URIs last for the whole test.
        scenes->setUri(&info, &search);
        cameraRig->add(
            std::make_shared<app::api::PanoramaMultitouchNavigationManager>(&cameraRig->engine, &view, true));
        // P1 becomes the panorama shown, standing at here; a depth map counts for a tap when it is
        // filed under this id.
        auto record = PanoramaRecord("P1");
        record->setPanoCoord(here);
        rig->show(record);
    }
    void TearDown() override {
        // Goes before the base TearDown because it was built on the base's view. It is null after
        // an early return from SetUp, which reset accepts.
        cameraRig.reset();
        PanoramaServedTest::TearDown();
    }
    // Every grid pixel at one distance, no surface direction.
    static std::shared_ptr<image::ImageData> uniformDepth(fixtures::DepthMapLayout const& layout) {
        // One depth everywhere makes the expected distance independent of the grid pixel the tap
        // falls on.
        std::uint32_t const pixel = fixtures::packDepthPixel(layout, kDepthCode, 0, 0, 0);
        return DecodeDepthImage(fixtures::depthMapImage(layout, [pixel](std::uint32_t, std::uint32_t) { return pixel; }));
    }
    void look(double tilt) {
        // A tilt of 0 looks level and negative ones look down: -1.1 is about 63 degrees below the
        // horizon.
        rig->camera().setOrientation(Func::GetQuaternion(Func::EulerAngle(0.0, math::PI / 2.0 + tilt, 0.3)));
        rig->camera().updateTransform();
    }
    std::vector<std::string> searches() const {
        std::vector<std::string> uris;
        for (auto const& option : downloader->matching("wayscope/search")) {
            uris.push_back(option->uri.getUri());
        }
        return uris;
    }

    std::unique_ptr<PanoramaCameraRig> cameraRig;
    std::shared_ptr<app::api::DepthMapManager> depthMaps;
    std::shared_ptr<WayscopeSceneManager> scenes;
    app::config::uri::RequestUri info;
    app::config::uri::RequestUri search;
    Vector3 const here{14135000.0, 4518000.0, 2.0};
};

TEST_F(WayscopeDoubleTapIntegration, NoDepthNoRequest) {
    // The grid of this map is 128 rows of which the image holds 100: no
    // depth more than about 50° below the horizon.
    auto const shortMap = fixtures::depthMapLayout(512, 100, 0, 12, 4, 300);
    struct Case {
        char const* name;
        fixtures::DepthMapLayout layout;
        std::string panoramaId;
        double tilt;
    };
    // The P2 case runs first, while no map for P1 has been added. In the second, 100 of 128 rows
    // over 180 degrees end at about 140.6, or 50.6 below the horizon, and the camera looks 63
    // down, past the last row held.
    for (auto const& c : std::vector<Case>{
             {"the map of another panorama", fixtures::defaultDepthMapLayout(), "P2", 0.0},
             {"nothing under the point", shortMap, "P1", -1.1},
         }) {
        SCOPED_TRACE(c.name);
        depthMaps->addDepthMap(uniformDepth(c.layout), c.panoramaId);
        look(c.tilt);
        cameraRig->moves.clear();
        cameraRig->doubleTapAt(400.0, 300.0);
        cameraRig->frame();
        cameraRig->frame();
        // Both camera moves still take place, which shows that the tap was handled and just the
        // request was left out.
        EXPECT_EQ(cameraRig->moves, (std::vector<CameraMove>{{0, 1}, {1, 1}}));
        EXPECT_FALSE(scenes->getPendingSearch());
        EXPECT_FALSE(scenes->getPendingRequest());
    }
    EXPECT_TRUE(searches().empty());
}

TEST_F(WayscopeDoubleTapIntegration, TheTappedPointsPanoramaIsAskedFor) {
    auto const layout = fixtures::defaultDepthMapLayout();
    depthMaps->addDepthMap(uniformDepth(layout), "P1");
    look(0.1);
    double const x = 520.0;
    double const y = 240.0;
    auto const angle = cameraRig->at(x, y);
    // The angle pair turns counterclockwise, the direction clockwise from +y: a pan of pi/2 gives
    // p = 3pi/2 and points along -x. The sine of the tilt is set against a level part of length 1
    // and then normalised.
    double const p = 2.0 * math::PI - angle.first;
    Vector3 const direction = Vector3(std::sin(p), std::cos(p), std::sin(angle.second)).normalizedCopy();
    Vector3 const target = here + direction * fixtures::depthOfCode(kDepthCode, 12, 300);
    // The request carries whole grid units, so the casts below drop the fraction, as 12.9 would
    // give 12.
    auto const grid = WayscopeSceneManager::To5181(target);

    cameraRig->doubleTapAt(x, y);
    cameraRig->frame();
    EXPECT_EQ(cameraRig->moves, (std::vector<CameraMove>{{0, 1}}));
    // By now the tap may stand as a search or already as a panorama request; either counts.
    EXPECT_TRUE(scenes->getPendingSearch() || scenes->getPendingRequest());
    ASSERT_TRUE(framesUntil([&] { return !searches().empty(); }));
    auto const uris = searches();
    // More than one would mean that a single tap asked repeatedly.
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_NE(uris[0].find("PX=" + std::to_string(static_cast<long long>(grid.x)) +
                           "&PY=" + std::to_string(static_cast<long long>(grid.y))),
              std::string::npos)
        << uris[0];
    cameraRig->frame();
    EXPECT_EQ(cameraRig->moves, (std::vector<CameraMove>{{0, 1}, {1, 1}}));
}

}  // namespace
}  // namespace varmo::test::panorama
