// The sample coast over a local nginx over TLS while the camera moves: no
// frame shows the bare ground where the map has drawn content, whatever is
// still loading.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "SampleCoastSite.h"
#include "SampleCoastSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/IContentManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast::pace {
namespace {

using gles::Rgba;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;

constexpr unsigned kSize = 256;
// The map technique's clear colour: what shows where nothing is drawn.
constexpr Rgba kGround{0xF2, 0xEF, 0xE9, 255};

bool near(Rgba const& a, Rgba const& b, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) return false;
    }
    return true;
}

// Every `kStep` pixels, the ground points whose whole neighbourhood shows
// something drawn: places the data fills, away from its edges.
std::vector<Vector3> contentPoints(image::ImageData const& frame, view::IRenderView const& view) {
    constexpr int kStep = 8, kMargin = 4;
    std::vector<Vector3> out;
    for (int y = kMargin; y < int(kSize) - kMargin; y += kStep) {
        for (int x = kMargin; x < int(kSize) - kMargin; x += kStep) {
            bool inside = true;
            for (int dy = -kMargin; dy <= kMargin && inside; ++dy) {
                for (int dx = -kMargin; dx <= kMargin && inside; ++dx) {
                    inside = !near(gles::pixelAt(frame, x + dx, y + dy), kGround, 3);
                }
            }
            if (inside) out.push_back(view.getViewPosition(Vector2(x + 0.5, y + 0.5)));
        }
    }
    return out;
}

// Whether the block around a screen point shows only the ground: a tile's
// hole, not the light halo of a label's letters.
bool bareAround(image::ImageData const& frame, Vector2 at) {
    constexpr int kRadius = 2;
    for (int y = int(at.y) - kRadius; y <= int(at.y) + kRadius; ++y) {
        for (int x = int(at.x) - kRadius; x <= int(at.x) + kRadius; ++x) {
            if (x < 0 || y < 0 || x >= int(kSize) || y >= int(kSize)) continue;
            if (!near(gles::pixelAt(frame, x, y), kGround, 3)) return false;
        }
    }
    return true;
}

class SampleCoastPace : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_SERVICE(server.start(), "nginx", server.error());
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server.tlsUrl("/fonts/");
        options.width = kSize;
        options.height = kSize;
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        view = harness.makeMapView(server, "coast-pace", "map", coastSite(sampledata::kViewService));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
    }

    bool loading() const {
        auto const& content = view->getContentManager();
        return content && content->getPendingCount() != 0;
    }

    bool settle() { return harness.settle(*view, {}, {}, std::chrono::seconds(40)); }

    // Runs frames after a camera move until the map settles; answers the
    // frames in which one of `points` on screen showed the bare ground while
    // the settled map draws there (a label's place at one level is not the
    // map's content at the next), describing the first.
    int holeFrames(std::vector<Vector3> const& points, std::string const& name, std::string& first) {
        std::vector<std::vector<std::size_t>> bareByFrame;
        std::vector<std::shared_ptr<image::ImageData>> frames;
        int kept = 0;
        std::shared_ptr<image::ImageData> frame;
        // From the first frame drawn from the moved camera on.
        bool const settled = harness.settle(
            *view, {},
            [&] {
                frame = harness.readBack();
                std::vector<std::size_t> bare;
                for (std::size_t i = 0; i < points.size(); ++i) {
                    Vector2 const screen = view->project2d(points[i]);
                    if (screen.x < 0 || screen.y < 0 || screen.x >= kSize || screen.y >= kSize)
                        continue;
                    if (bareAround(*frame, screen))
                        bare.push_back(i);
                }
                // A few frames are kept to show the first hole.
                bool const keep = !bare.empty() && kept < 20;
                kept += keep ? 1 : 0;
                frames.push_back(keep ? frame : nullptr);
                bareByFrame.push_back(std::move(bare));
            },
            std::chrono::seconds(40));
        EXPECT_TRUE(settled) << "the map did not settle";
        frame = harness.readBack();
        // The camera stood still since the move: the settled frame is where
        // every point lies on all of them.
        int holes = 0;
        for (std::size_t f = 0; f < bareByFrame.size(); ++f) {
            int real = 0;
            Vector2 at;
            for (std::size_t i : bareByFrame[f]) {
                Vector2 const screen = view->project2d(points[i]);
                if (bareAround(*frame, screen)) continue;
                if (real++ == 0) at = screen;
            }
            if (real > 0 && holes++ == 0) {
                first = "frame " + std::to_string(f) + ": " + std::to_string(real) + " bare points, one at (" +
                        std::to_string(int(at.x)) + ", " + std::to_string(int(at.y)) + ")";
                if (frames[f])
                    writePicture(*frames[f], std::string(VARMO_TEST_OUTPUT_DIR) + "/SampleCoastPace-hole-" + name + ".png");
            }
        }
        return holes;
    }

    // The tiles each layer of the view holds, by layer.
    using Tiles = std::map<std::string, std::set<scene::terrain::TileKey>>;
    Tiles tiles() const {
        Tiles out;
        for (auto const& [id, layer] : view->getSceneManager()->getLayers()) {
            if (!layer)
                continue;
            auto& keys = out[id];
            for (auto const& [key, shape] : layer->getContentTiles())
                keys.insert(key);
        }
        return out;
    }

    // What one stop of the camera cost until the map settled.
    struct Stop {
        bool settled = false;
        // The frames in which a delivery ended the loading: each stretch of
        // frames with requests under way is one spell.
        int spells = 0;
        // The tiles held in the frame that ended the last spell, and once
        // settled.
        Tiles whenLoaded, whenSettled;
        // The documents nginx served from the move until the map settled.
        std::vector<std::string> served;
    };

    // Moves the camera and runs frames until the map settles, watching when
    // the loading ends.
    Stop stopAt(Vector2 place, int level) {
        Stop stop;
        std::size_t const logged = server.accessLog().size();
        harness.lookAt(*view, place.x, place.y, level);
        bool wasLoading = false;
        stop.settled = harness.settle(
            *view, {},
            [&] {
                bool const now = loading();
                if (wasLoading && !now) {
                    ++stop.spells;
                    stop.whenLoaded = tiles();
                }
                wasLoading = now;
            },
            std::chrono::seconds(40));
        stop.whenSettled = tiles();
        if (stop.spells == 0)
            stop.whenLoaded = stop.whenSettled;
        auto const log = server.accessLog();
        for (std::size_t i = logged; i < log.size(); ++i)
            stop.served.push_back(log[i].uri);
        return stop;
    }

    NginxServer server;
    MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
};

// From the coast at level 15, fully drawn: out, across by half a screen, and
// in again, each move jumping at once so the next tiles are all unloaded.
TEST_F(SampleCoastPace, NoFrameShowsTheGroundWhereTheMapHasContentWhileTilesLoad) {
    if (IsSkipped() || HasFatalFailure()) return;
    // The sea probe lies near the square's north-western corner: the sea
    // and the land cover around it leave plenty of drawn places to probe.
    auto const sea = std::find_if(builtSet().probes.begin(), builtSet().probes.end(),
                                  [](auto const& p) { return p.name == "sea"; });
    ASSERT_NE(sea, builtSet().probes.end());
    Vector2 const centre{sea->mercator.x, sea->mercator.y};
    harness.lookAt(*view, centre.x, centre.y, 15);
    ASSERT_TRUE(settle());
    auto const points = contentPoints(*harness.readBack(), *view);
    harness.writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/SampleCoastPace-start.png");
    ASSERT_GT(points.size(), 100u) << "too little drawn under the start camera to probe";

    double const span = view->getDistancePerPixel() * kSize;
    struct Move {
        const char* name;
        double dx;
        int level;
    };
    Move const moves[] = {{"zoom-out", 0.0, 14}, {"pan", span / 2, 14}, {"zoom-in", span / 2, 15}};
    for (auto const& move : moves) {
        SCOPED_TRACE(move.name);
        harness.lookAt(*view, centre.x + move.dx, centre.y, move.level);
        std::string first;
        int const holes = holeFrames(points, move.name, first);
        std::cout << move.name << ": " << holes << " frames with the ground showing\n";
        EXPECT_EQ(holes, 0) << "first: " << first;
    }
}

// Once the camera stops, every tile in view is drawn as soon as its body is
// in: the frame whose delivery ends the loading already holds every tile
// the settled map holds (no frame of the engine's is spent after the last
// body), the requests come in one spell, and nothing is downloaded twice.
// These counts do not depend on the machine's load; how soon in real time
// is `varmo_sample_coast_pace_bench`'s (bench/README.md).
TEST_F(SampleCoastPace, EveryTileInViewIsDrawnSoonAfterTheCameraStops) {
    if (IsSkipped() || HasFatalFailure()) return;
    // The stops past the first are placed by the start camera's span.
    auto places = paceStops(0);
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i == 1)
            places = paceStops(view->getDistancePerPixel() * kSize);
        auto const& place = places[i];
        SCOPED_TRACE(place.name);
        Stop const stop = stopAt({place.x, place.y}, place.level);
        ASSERT_TRUE(stop.settled) << "the map did not settle";
        std::size_t held = 0;
        for (auto const& [id, keys] : stop.whenSettled) {
            held += keys.size();
            auto const loaded = stop.whenLoaded.find(id);
            for (auto const& key : keys) {
                EXPECT_TRUE(loaded != stop.whenLoaded.end() && loaded->second.count(key) != 0)
                    << "layer " << id << ": tile " << std::get<0>(key) << "/" << std::get<1>(key) << "/"
                    << std::get<2>(key) << " came after the loading ended";
            }
        }
        std::cout << place.name << ": " << stop.served.size() << " documents served, " << held
                  << " tiles held, " << stop.spells << " loading spells\n";
        EXPECT_EQ(stop.spells, 1) << "the loading ended and began again";
        EXPECT_FALSE(stop.served.empty()) << "the stop brought no new tiles";
        std::set<std::string> seen;
        for (auto const& uri : stop.served) {
            EXPECT_TRUE(seen.insert(uri).second) << uri << " served twice";
        }
    }
}

}  // namespace
}  // namespace varmo::test::sample_coast::pace
