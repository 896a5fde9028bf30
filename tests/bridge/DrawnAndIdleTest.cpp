// Drawn and idle is told per view and from every back end: a view that never
// drew is not called finished, a host of the Metal container hears it as one
// of the OpenGL ES container does, and a label font still downloading keeps
// it back.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "net/SharedServer.h"
#include "support/ControllerHarness.h"
#include "support/LoopbackPeers.h"
#include "support/NginxServer.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

// Counts a view's drawn-and-idle events for as long as it lives.
class IdleCount {
public:
    explicit IdleCount(sdk::VarmoMap& map)
        : handle_(map.addDrawnAndIdleEventHandler<int>(
              target_, [this](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++events; })) {}
    ~IdleCount() { handle_->dispose(); }
    IdleCount(IdleCount const&) = delete;
    IdleCount& operator=(IdleCount const&) = delete;

    int events = 0;

private:
    std::shared_ptr<int> target_ = std::make_shared<int>(0);
    std::shared_ptr<sdk::DisposableEventHandler> handle_;
};

TEST(DrawnAndIdle, AViewThatNeverDrewIsNotToldItIsDrawnAndIdle) {
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    ASSERT_NE(harness.map(), nullptr);
    IdleCount shown(*harness.map());
    // A second view over the same area, hidden from the start: the frames
    // the first one draws are none of its own.
    harness.controller().addView(harness.mapViewInfo("hidden", "map", 14, false));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().saw("addViewSucceeded hidden"); }));
    auto const hidden = std::dynamic_pointer_cast<sdk::VarmoMap>(harness.controller().getView("hidden"));
    ASSERT_NE(hidden, nullptr);
    IdleCount hiddenIdle(*hidden);

    ASSERT_TRUE(harness.pumpUntil([&] { return shown.events > 0; })) << "the shown view never settled";
    harness.pumpFrames(30);
    EXPECT_EQ(hiddenIdle.events, 0) << "a view that never drew was called drawn and idle";

    // Shown, it draws, loads and settles, and hears it.
    hidden->setEnabled(true);
    ASSERT_TRUE(harness.pumpUntil([&] { return hiddenIdle.events > 0; }))
        << "the view never settled once shown";
    auto const view = harness.engine()->getRenderView("hidden");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContentManager()->getPendingCount(), 0u);
}

// The recording Metal device lets a host's default container be the Metal
// one: its map is built, loads and settles like the OpenGL ES one's.
TEST(DrawnAndIdle, AHostOfTheMetalContainerHearsItsMapIsDrawnAndIdle) {
    platform::metal::setRecordingDeviceEnabled(true);
    struct Restore {
        ~Restore() { platform::metal::setRecordingDeviceEnabled(std::nullopt); }
    } const restore;
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.useGL = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    ASSERT_EQ(harness.container().renderMode(), bridge::QMViewContainer::kRenderModeMetal);
    ASSERT_NE(harness.map(), nullptr);
    IdleCount idle(*harness.map());

    ASSERT_TRUE(harness.pumpUntil([&] { return idle.events > 0; })) << "the Metal host never heard it";
    auto const view = harness.engine()->getRenderView(harness.viewName());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContentManager()->getPendingCount(), 0u) << "told while content was still loading";
    harness.pumpFrames(30);
    EXPECT_EQ(idle.events, 1) << "nothing changed";
}

// The sample's vector style names a font the engine does not carry, which
// nginx passes on to a peer that answers only when the test lets it: the
// labels stand in the default font until it lands, so the map is not drawn
// and idle while it is held, whatever else has settled, and is once it comes.
TEST(DrawnAndIdle, ALabelFontStillDownloadingKeepsTheMapFromBeingDrawnAndIdle) {
    constexpr char kFontName[] = "Harbour Sans";
    constexpr char kFontFile[] = "/usr/share/fonts/truetype/noto/NotoSansLycian-Regular.ttf";
    std::ifstream in(kFontFile, std::ios::binary);
    std::string const font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(font.size(), 1000u) << kFontFile;
    ScriptedHttpPeer fontService(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(font.size()) + "\r\nConnection: close\r\n\r\n" + font,
        false, true);
    ASSERT_TRUE(fontService.ok());
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    bridge::QMController::setFontServiceAddress(
        server->tlsUrl("/held/" + std::to_string(fontService.port()) + "/fonts"));
    struct Restore {
        ~Restore() { bridge::QMController::setFontServiceAddress(""); }
    } const restore;
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.site = SampleMapService::FontSite(kFontName);
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    ASSERT_NE(harness.map(), nullptr);
    IdleCount idle(*harness.map());
    auto const view = harness.engine()->getRenderView(harness.viewName());
    ASSERT_NE(view, nullptr);
    auto const fonts = harness.engine()->getFontManager();
    ASSERT_NE(fonts, nullptr);

    ASSERT_TRUE(harness.pumpUntil([&] {
        return fontService.requestsRead() > 0 && view->getContentManager()->getPendingCount() == 0;
    })) << "the font was never asked for, or the tiles never came";
    harness.pumpFrames(30);
    EXPECT_EQ(idle.events, 0) << "told drawn and idle while its label font was still downloading";
    EXPECT_NE(fonts->getPendingCount(), 0u);

    fontService.release();
    ASSERT_TRUE(harness.pumpUntil([&] { return idle.events > 0; })) << "never settled once the font came";
    EXPECT_EQ(fonts->getPendingCount(), 0u);
    EXPECT_NE(fonts->getFont(kFontName), fonts->getFont(geometry::font::FontManager::DEFAULT_FONT_NAME))
        << "the downloaded font never replaced its stand-in";
}

}  // namespace
}  // namespace varmo::test
