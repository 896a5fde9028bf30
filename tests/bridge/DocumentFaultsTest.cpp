// View documents that are broken or missing, through the controller on a
// headless OpenGL ES container with the sample map served by nginx over TLS:
// a tile address the address parser cannot take, a change to a document the
// server does not have, and the language the label tiles are asked in. The
// host process lives on, the failure reaches the host with its address and
// reason, and the map that was drawn stays drawn and movable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/MapSample.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/bridge/PublicServices.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/bridge/managers/MapCameraManager.h"
#include "varmo/bridge/managers/MapViewInfoManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/NotificationCenter.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using Calls = std::vector<std::string>;

// What the host hears of failed view documents: view, address and reason.
class FailureNotifications {
public:
    FailureNotifications() {
        _token = platform::NotificationCenter::defaultCenter().addObserver(
            bridge::kApplyViewInfoFailed, platform::NotificationCenter::kAnySender,
            [this](platform::Notification const& n) {
                auto text = [&n](char const* key) {
                    auto const* value = n.find<std::string>(key);
                    return value ? *value : std::string("?");
                };
                seen.push_back({text("viewName"), text("address"), text("reason")});
            });
    }
    ~FailureNotifications() { platform::NotificationCenter::defaultCenter().removeObserver(_token); }
    FailureNotifications(FailureNotifications const&) = delete;
    FailureNotifications& operator=(FailureNotifications const&) = delete;

    struct Seen {
        std::string view;
        std::string address;
        std::string reason;
    };
    std::vector<Seen> seen;

private:
    platform::NotificationCenter::Token _token{};
};

bool near(std::uint32_t rgba, std::uint32_t want, int tolerance) {
    for (int shift : {24, 16, 8}) {
        int const a = int((rgba >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            return false;
        }
    }
    return true;
}

// Whether the frame shows the sample polygon's fill where the view puts it:
// the map's own content, not only the clear colour.
bool showsTheSampleFill(image::ImageData const& frame, view::IRenderView const& view) {
    auto const site = fixtures::mapSampleSite();
    auto const at = view.project2d(
        {site.polygonCentre.x + 0.5 * (site.polygonHalfSize + site.holeHalfSize), site.polygonCentre.y, 0.0});
    if (at.x < 1 || at.y < 1 || at.x >= frame.getWidth() - 1 || at.y >= frame.getHeight() - 1) {
        return false;
    }
    return near(container::rgbaAt(frame, unsigned(at.x), unsigned(at.y)), site.fillColour, 24);
}

std::string readFile(std::string const& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DocumentFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
        bridge::registerPublicServices();
        ASSERT_NE(harness.map(), nullptr);
        harness.map()->take();
        harness.delegate().take();
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
        harness.readBackFrames(true);
    }

    // Frames until the first view shows the sample's fill (bounded).
    bool mapDrawn() {
        engine->needDrawing();
        return harness.pumpUntil([&] {
            engine->needDrawing();
            auto const frame = harness.lastFrame();
            return frame && showsTheSampleFill(*frame, *view);
        });
    }

    std::string documentPath(std::string const& name) {
        return harness.service().folder() + "/v1/view/Z4Rv2/varmomap/" + name;
    }

    template <class Bridge>
    std::shared_ptr<Bridge> bridgeOf() {
        return std::dynamic_pointer_cast<Bridge>(
            harness.controller().engineInterface()->getManagerProtocol(Bridge::kName));
    }

    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
};

TEST_F(DocumentFaultsTest, ATileAddressThatIsNoAddressRefusesItsDocumentAndTheOtherViewDrawsOn) {
    ASSERT_TRUE(mapDrawn());
    std::string document = readFile(documentPath("map"));
    std::string const good = harness.service().baseUrl() + "tiles/vector/[z]/[x]/[y].w8q";
    auto const at = document.find(good);
    ASSERT_NE(at, std::string::npos);
    // No "/" after the host: every tile's address would be refused.
    std::string const bad = harness.server().tlsUrl("/").substr(0, harness.server().tlsUrl("/").size() - 1) +
                            "?z=[z]&x=[x]&y=[y]";
    document.replace(at, good.size(), bad);
    std::ofstream(documentPath("broken")) << document;

    LogCapture log;
    FailureNotifications failures;
    harness.controller().addView(harness.mapViewInfo("second", "broken", 14));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
    EXPECT_EQ(harness.delegate().take(), (Calls{"addViewFailed second broken"}));
    // One line of the reader's with the key and the value.
    EXPECT_EQ(log.count("refused: \"tile\" \"" + bad + "\" is no address"), 1u);
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_EQ(failures.seen[0].view, "second");
    EXPECT_EQ(failures.seen[0].address, harness.service().baseUrl() + "v1/view/Z4Rv2/varmomap/broken");
    EXPECT_NE(failures.seen[0].reason.find("is no address"), std::string::npos) << failures.seen[0].reason;

    // The process is alive and the first view is drawn on, frame after frame.
    EXPECT_TRUE(mapDrawn());
    harness.pumpFrames(10);
    EXPECT_TRUE(mapDrawn());
}

TEST_F(DocumentFaultsTest, AChangeToAMissingDocumentKeepsTheMapDrawnAndMovable) {
    ASSERT_TRUE(mapDrawn());
    auto const viewInfos = bridgeOf<bridge::MapViewInfoManager>();
    auto const camera = bridgeOf<bridge::MapCameraManager>();
    ASSERT_NE(viewInfos, nullptr);
    ASSERT_NE(camera, nullptr);

    LogCapture log;
    FailureNotifications failures;
    viewInfos->changeViewInfo("varmomap", "no-such-document", "map", false);
    ASSERT_TRUE(harness.pumpUntil([&] { return !harness.map()->calls.empty(); }));
    EXPECT_EQ(harness.map()->take(), (Calls{"viewInfoChangeFailure"}));
    ASSERT_EQ(failures.seen.size(), 1u);
    EXPECT_EQ(failures.seen[0].address, harness.service().baseUrl() + "v1/view/Z4Rv2/varmomap/no-such-document");
    EXPECT_EQ(failures.seen[0].reason, "no document received: HTTP status 404");
    EXPECT_TRUE(log.contains("the view keeps its previous document"));

    // Still built from the served document, still drawn.
    auto const& viewManager = engine->getViewManager(view.get());
    ASSERT_NE(viewManager, nullptr);
    EXPECT_TRUE(viewManager->getState());
    EXPECT_EQ(viewManager->getViewData().viewKind, "map");
    EXPECT_TRUE(mapDrawn());

    // A camera move completes and the map is drawn where it went.
    auto const [longitude, latitude] = harness.siteCentre();
    double const before = view->getSceneManager()->getCamera()->getAbsolutePosition().z;
    camera->animateCameraWithCameraUpdate(
        sdk::CameraUpdate::makeWithTarget(sdk::MapPoint::create(longitude, latitude), 15, harness.map()),
        {true, false, 300}, "map", true);
    ASSERT_TRUE(harness.pumpUntil([&] {
        auto const& calls = harness.map()->calls;
        return std::find(calls.begin(), calls.end(), "camera done") != calls.end();
    }));
    EXPECT_LT(view->getSceneManager()->getCamera()->getAbsolutePosition().z, before);
    EXPECT_TRUE(mapDrawn());

    // Asking for the failed document again tries again.
    viewInfos->changeViewInfo("varmomap", "no-such-document", "map", false);
    harness.map()->take();
    ASSERT_TRUE(harness.pumpUntil([&] { return failures.seen.size() == 2u; }));
}

// The sample document lists only "en", and the host chose no language.
TEST_F(DocumentFaultsTest, LabelTilesAreAskedInTheLanguageOfTheDocument) {
    ASSERT_TRUE(mapDrawn());
    std::string const base = harness.service().baseUrl();
    // The served folder's path on the server: what follows the host.
    std::string const folder = base.substr(base.find('/', std::string("https://").size()));
    auto const lines = harness.server().waitForLogLines(folder + "poi/", 1);
    ASSERT_FALSE(lines.empty()) << "no label tile was asked for";
    for (auto const& line : lines) {
        SCOPED_TRACE(line.uri);
        EXPECT_NE(line.uri.find("language=en"), std::string::npos);
        EXPECT_EQ(line.uri.find("language=ko"), std::string::npos);
    }
}

}  // namespace
}  // namespace varmo::test
