// A map view on the real engine, tiles over nginx over TLS, pixels read
// back: while a tile loads, the content of its ancestor that left the scene
// is drawn on that tile's ground and nowhere else, so the loaded neighbours
// show only their own content.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine/HeldTileClipSite.h"
#include "fixtures/MapSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "varmo/content/IContentManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::test::engine::clip {
namespace {

constexpr char kFolder[] = "held-tile-clip";

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The technique's clear colour, which shows where nothing is drawn.
constexpr Rgb kGround{0xF2, 0xEF, 0xE9};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Rgb fillOf(fixtures::MapSampleSite const& site) {
    return {int(site.fillColour >> 24), int((site.fillColour >> 16) & 0xff), int((site.fillColour >> 8) & 0xff)};
}

class HeldTileClip : public ::testing::Test {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server->tlsUrl("/fonts/");
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        view = harness.makeMapView(*server, kFolder, "map", clipSite(kFolder));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
    }

    Rgb at(image::ImageData const& frame, grid::Point p, std::string const& what) {
        auto const s = view->project({p.x, p.y, 0});
        int const x = int(std::lround(s.x)), y = int(std::lround(s.y));
        if (x < 0 || y < 0 || x >= int(frame.getWidth()) || y >= int(frame.getHeight())) {
            ADD_FAILURE() << what << " at (" << x << ", " << y << ") is off the frame";
            return {};
        }
        unsigned char const* px = frame.getConstBuffer() + std::size_t(y) * frame.getLineByteLength() + std::size_t(x) * 4;
        report << what << " (" << x << ", " << y << "): " << int(px[0]) << "," << int(px[1]) << "," << int(px[2])
               << "\n";
        return {px[0], px[1], px[2]};
    }

    NginxServer* server = nullptr;
    MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::ostringstream report;
};

TEST_F(HeldTileClip, AnAncestorStandsInOnlyOnTheGroundOfTheChildStillLoading) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto const place = parentPlace();
    Rgb const fill = fillOf(fixtures::mapSampleSite());
    auto const shows = [&](image::ImageData const& frame, grid::Point p, Rgb colour, char const* what) {
        return near(at(frame, p, what), colour, 16);
    };

    // The parent drawn, then left behind: its content is held.
    harness.lookAt(*view, place.centre.x, place.centre.y, kParentLevel);
    ASSERT_TRUE(harness.framesUntil([&] {
        return shows(*harness.readBack(), offset(place, kQuarters[0], 0.2), fill, "parent");
    })) << report.str();
    report.str("");
    double const away = 20 * grid::tileSizeAt(kParentLevel);
    harness.lookAt(*view, place.centre.x + away, place.centre.y, kParentLevel);
    ASSERT_TRUE(harness.framesUntil([&] {
        return shows(*harness.readBack(), {place.centre.x + away, place.centre.y}, kGround, "away");
    }));

    // Back, a level down: three children arrive, the fourth stays in flight
    // (the tiles around have nothing and are answered at once).
    harness.lookAt(*view, place.centre.x, place.centre.y, kChildLevel);
    auto const& content = view->getContentManager();
    ASSERT_TRUE(content);
    bool const arrived = harness.framesUntil([&] { return content->getPendingCount() == 1; },
                                             std::numeric_limits<int>::max(), std::chrono::seconds(20));
    std::string const picture = std::string(VARMO_TEST_OUTPUT_DIR) + "/HeldTileClip.png";
    ASSERT_TRUE(arrived) << "frame: " << harness.writeFrame(picture);
    // Past their fade in.
    for (int i = 0; i < 30; ++i) harness.frame();
    ASSERT_EQ(content->getPendingCount(), 1) << "the fourth child arrived too soon for the test";
    auto const frame = harness.readBack();
    report.str("");

    bool ok = shows(*frame, offset(place, kQuarters[0], 0.2), fill, "the loading child's ground");
    for (std::size_t i = 1; i < std::size(kQuarters); ++i) {
        ok = shows(*frame, offset(place, kQuarters[i], kSquareAt), fill, "a loaded child's square") && ok;
        ok = shows(*frame, offset(place, kQuarters[i], 0.08), kGround, "beside a loaded child's square") && ok;
        ok = shows(*frame, offset(place, kQuarters[i], kSquareAt + kSquareHalf + 0.05), kGround,
                   "beyond a loaded child's square") && ok;
    }
    EXPECT_TRUE(ok) << "the parent shows on the loading child's ground only\n"
                    << report.str() << "frame: " << harness.writeFrame(picture);
}

}  // namespace
}  // namespace varmo::test::engine::clip
