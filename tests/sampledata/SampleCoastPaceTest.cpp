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
#include <memory>
#include <string>
#include <vector>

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
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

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

void writeFrame(image::ImageData const& frame, std::string const& name) {
    std::string const path = std::string(VARMO_TEST_OUTPUT_DIR) + "/" + name + ".png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto const png = image::ImageEncoder().encode(frame, image::ImageFormat::PNG, false);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(png->getConstBuffer()), static_cast<std::streamsize>(png->getLength()));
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
        builtAt = std::chrono::steady_clock::now();
    }

    bool loading() const {
        auto const& content = view->getContentManager();
        return content && content->getPendingCount() != 0;
    }

    // Frames until nothing loads and ten frames in a row are the same.
    bool settle() {
        std::vector<unsigned char> last;
        int same = 0;
        return harness.framesUntil(
            [&] {
                auto const frame = harness.readBack();
                std::vector<unsigned char> bytes(frame->getBuffer(), frame->getBuffer() + frame->getLength());
                same = bytes == last && !loading() ? same + 1 : 0;
                last = std::move(bytes);
                return same >= 10;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(40));
    }

    // Runs frames after a camera move until the map settles; answers the
    // frames in which one of `points` on screen showed the bare ground while
    // the settled map draws there (a label's place at one level is not the
    // map's content at the next), describing the first.
    int holeFrames(std::vector<Vector3> const& points, std::string const& name, std::string& first) {
        std::vector<std::vector<std::size_t>> bareByFrame;
        std::vector<std::shared_ptr<image::ImageData>> frames;
        std::vector<unsigned char> last;
        int same = 0;
        int kept = 0;
        std::shared_ptr<image::ImageData> frame;
        // The first frame drawn from the moved camera; what the framebuffer
        // held before is the last camera's.
        auto const movedAt = std::chrono::steady_clock::now();
        auto lastChange = movedAt;
        harness.frame();
        bool const settled = harness.framesUntil(
            [&] {
                frame = harness.readBack();
                std::vector<std::size_t> bare;
                for (std::size_t i = 0; i < points.size(); ++i) {
                    Vector2 const screen = view->project2d(points[i]);
                    if (screen.x < 0 || screen.y < 0 || screen.x >= kSize || screen.y >= kSize) continue;
                    if (bareAround(*frame, screen)) bare.push_back(i);
                }
                // A few frames are kept to show the first hole.
                bool const keep = !bare.empty() && kept < 20;
                kept += keep ? 1 : 0;
                frames.push_back(keep ? frame : nullptr);
                bareByFrame.push_back(std::move(bare));
                std::vector<unsigned char> bytes(frame->getBuffer(), frame->getBuffer() + frame->getLength());
                if (bytes != last) lastChange = std::chrono::steady_clock::now();
                same = bytes == last && !loading() ? same + 1 : 0;
                last = std::move(bytes);
                return same >= 10;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(40));
        EXPECT_TRUE(settled) << "the map did not settle";
        // Read back after the frame that drew it, so within a frame late.
        completeMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(lastChange - movedAt).count();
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
                if (frames[f]) writeFrame(*frames[f], "SampleCoastPace-hole-" + name);
            }
        }
        return holes;
    }

    // Runs frames until the map settles; answers the real time from `from`
    // to the end of the first frame after which nothing the layers asked for
    // was loading: every tile in view delivered and drawn, the labels then
    // only fading in. Minus one when the map did not settle.
    long long deliveredMilliseconds(std::chrono::steady_clock::time_point from) {
        auto drawnAt = from;
        auto previous = std::chrono::steady_clock::now();
        bool wasLoading = true;
        std::vector<unsigned char> last;
        int same = 0;
        loadingFrames = 0;
        longestFrame = {};
        bool const settled = harness.framesUntil(
            [&] {
                bool const now = loading();
                auto const time = std::chrono::steady_clock::now();
                if (wasLoading) {
                    ++loadingFrames;
                    longestFrame = std::max(longestFrame, time - previous);
                }
                previous = time;
                if (wasLoading && !now) drawnAt = time;
                wasLoading = now;
                auto const frame = harness.readBack();
                std::vector<unsigned char> bytes(frame->getBuffer(), frame->getBuffer() + frame->getLength());
                same = bytes == last && !now ? same + 1 : 0;
                last = std::move(bytes);
                return same >= 10;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(40));
        return settled ? std::chrono::duration_cast<std::chrono::milliseconds>(drawnAt - from).count() : -1;
    }

    // Frames run while tiles were loading, and the longest of them with its
    // read-back.
    int loadingFrames = 0;
    std::chrono::steady_clock::duration longestFrame{};

    // From the last move to the last frame that changed, in real time.
    long long completeMilliseconds = 0;
    std::chrono::steady_clock::time_point builtAt;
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
        std::cout << move.name << ": " << holes << " frames with the ground showing; drawn complete "
                  << completeMilliseconds << " ms after the move\n";
        EXPECT_EQ(holes, 0) << "first: " << first;
    }
}

// Tiles come from a server on this machine: once the camera stops, every
// tile in view is drawn within a few frames' time, and the whole map within
// half a second of the view's first frame. The limits are the targets with
// room for a loaded machine of two cores, where Mesa draws each frame on the
// processor too.
TEST_F(SampleCoastPace, EveryTileInViewIsDrawnSoonAfterTheCameraStops) {
    if (IsSkipped() || HasFatalFailure()) return;
    constexpr long long kStartLimit = 500 * 2;
    constexpr long long kStopLimit = 300 * 2;
    auto const& set = builtSet();
    // A place in the square, as fractions of its width and height.
    auto const at = [&set](double u, double v) {
        return Vector2{set.boxMin.x + u * (set.boxMax.x - set.boxMin.x), set.boxMin.y + v * (set.boxMax.y - set.boxMin.y)};
    };
    // The host's first camera, set once the view is built.
    Vector2 const centre = at(0.5, 0.5);
    harness.lookAt(*view, centre.x, centre.y, 15);
    long long const start = deliveredMilliseconds(builtAt);
    ASSERT_GE(start, 0) << "the map did not settle";
    std::cout << "start: every tile drawn " << start << " ms after the first frame, "
              << loadingFrames << " frames, longest "
              << std::chrono::duration_cast<std::chrono::milliseconds>(longestFrame).count() << " ms\n";
    EXPECT_LE(start, kStartLimit);

    double const span = view->getDistancePerPixel() * kSize;
    struct Stop {
        const char* name;
        Vector2 place;
        int level;
        bool held;
    };
    // Each stop brings tiles no earlier camera asked for. The level-12 stop
    // is the dearest: one tile of 163 KB holds most of the coast, about
    // 120,000 vertices to build on a content worker and upload, and its
    // frames are the slowest. It takes 75-160 ms on two cores of their own,
    // 75-230 ms when two busy loops share them and 130-325 ms with four
    // (machine load 6-13), its longest frame 27-116 ms: held, with room.
    Stop const stops[] = {{"half a screen east", {centre.x + span / 2, centre.y}, 15, true},
                          {"across the square", at(0.25, 0.3), 15, true},
                          {"at level 14", at(0.7, 0.25), 14, true},
                          {"at level 16", at(0.3, 0.75), 16, true},
                          {"at level 12", at(0.5, 0.5), 12, true}};
    for (auto const& stop : stops) {
        SCOPED_TRACE(stop.name);
        auto const stoppedAt = std::chrono::steady_clock::now();
        harness.lookAt(*view, stop.place.x, stop.place.y, stop.level);
        long long const drawn = deliveredMilliseconds(stoppedAt);
        ASSERT_GE(drawn, 0) << "the map did not settle";
        std::cout << stop.name << ": every tile drawn " << drawn << " ms after the stop, "
                  << loadingFrames << " frames, longest "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(longestFrame).count() << " ms\n";
        if (stop.held) {
            EXPECT_LE(drawn, kStopLimit);
        }
    }
}

}  // namespace
}  // namespace varmo::test::sample_coast::pace
