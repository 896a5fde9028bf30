// A panorama whose tiles cannot be had: the host's log holds one line per
// layer and level with the first address, not one per tile.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "fixtures/PanoramaSample.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeers.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/api/view/Wayscope.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/content/IContentManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

// The sample's detail tiles are pointed at a port where nobody listens, the panorama is requested,
// and the warnings are then grouped by layer and level. Several tiles failing on one level must
// still leave one line.
TEST(PanoramaTileFailures, AreOneWarningPerLayerAndLevel) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.servePanorama = true;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    // A closed loopback port refuses the connection at once, so the failures need neither an
    // outside network nor a long timeout.
    int const closed = closedLoopbackPort();
    ASSERT_GT(closed, 0);
    std::string const unreachable = "https://127.0.0.1:" + std::to_string(closed) + "/wayscope/images/";
    {
        // The detail layer's tiles at a closed port; the preview still
        // arrives, so the panorama is shown.
        std::filesystem::path const document =
            std::filesystem::path(harness.service().folder()) / "v1/view/Z4Rv2/wayscope/pano";
        std::ifstream in(document);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Closed before the same path is opened again for truncation below.
        in.close();
        // The pattern ends with the opening quote of the address, so the value starts right at its
        // end.
        std::string const layer = R"({"name": "tile", "tile": ")";
        auto const at = text.find(layer);
        ASSERT_NE(at, std::string::npos);
        auto const from = at + layer.size();
        // Replaces the text from there up to the next quote: in {"name": "tile", "tile": "X" just
        // X changes, and the document stays valid JSON.
        text.replace(from, text.find('"', from) - from, unreachable);
        // The temporary stream closes at the end of this statement, so the changed document is on
        // disk before the controller asks the service for it.
        std::ofstream(document, std::ios::trunc) << text;
    }
    LogCapture log;
    // Drops what the delegate heard during start-up, so that the wait below ends on news of this
    // view.
    harness.delegate().take();
    harness.controller().addView(sdk::WayscopeInfo::create("pano", "wayscope", "pano", true));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
    ASSERT_TRUE(harness.delegate().saw("addViewSucceeded pano"));
    auto const wayscope = std::dynamic_pointer_cast<sdk::Wayscope>(harness.controller().getView("pano"));
    ASSERT_NE(wayscope, nullptr);
    auto const view = harness.engine()->getRenderView("pano");
    ASSERT_NE(view, nullptr);
    wayscope->requestWayscopeWithPosition(sdk::MapPoint::create(127.0, 37.5),
                                          fixtures::panoramaSampleSite().panoramaId);
    // Until the view has asked for its detail tiles and heard back of each.
    auto const& contents = view->getSceneManager()->getContentManager();
    // An idle content manager proves nothing before the first request, so the wait also needs the
    // bad address in the log. With that seen, no pending and no queued work means the tiles have
    // been answered.
    ASSERT_TRUE(harness.pumpUntil([&] {
        return log.contains(unreachable) && contents->getPendingCount() == 0 && !contents->hasQueuedWork();
    }));
    // A few more frames give a surplus warning the chance to appear before the lines are counted.
    harness.pumpFrames(10);

    std::map<std::string, int> byLayerAndLevel;
    for (auto const& line : log.lines()) {
        // Without its level and tag.
        std::string const text = line.text.substr(line.text.find("] ") + 2);
        // Skips Info lines and lines about other addresses, leaving the detail tiles' failures.
        if (line.level == common::LogLevel::Info || text.find(unreachable) == std::string::npos) {
            continue;
        }
        auto const level = text.find(", level ");
        // rfind with position 0 matches at the start of the text or not at all, so this is a
        // prefix check.
        ASSERT_EQ(text.rfind("layer ", 0), 0u) << text;
        ASSERT_NE(level, std::string::npos) << text;
        EXPECT_NE(text.find(" failed: no connection: "), std::string::npos) << text;
        // The key runs up to the first colon after the level, as in "layer tile, level 3", and so
        // leaves out the address. Two failed tiles of one level would share the key and count 2.
        ++byLayerAndLevel[text.substr(0, text.find(':', level))];
    }
    // With an empty map the loop below would pass without checking anything.
    EXPECT_FALSE(byLayerAndLevel.empty());
    for (auto const& [layerAndLevel, lines] : byLayerAndLevel) {
        EXPECT_EQ(lines, 1) << layerAndLevel;
    }
}

}  // namespace
}  // namespace varmo::test
