// The sample coast over a local nginx over TLS, zoomed out the ways a host
// zooms out: the camera jump of a zoom key, a two-finger pinch and an
// animated move. Every frame from the first input to the settled map is
// read back: none shows the ground where the settled map has content, and
// in none are labels of two levels drawn over each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DataPaths.h"
#include "SampleCoastLabelSets.h"
#include "SampleCoastLabels.h"
#include "SampleCoastSite.h"
#include "SampleCoastSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "support/TouchScript.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/input/touch/TouchEventConverter.h"
#include "varmo/content/IContentManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelsContainer.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast::zoom_out {
namespace {

using gles::Rgba;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;
using EulerAngle = app::api::MapCameraManager::EulerAngle;
using platform::TouchPhase;

constexpr unsigned kWidth = 1280;
constexpr unsigned kHeight = 720;
// The map technique's clear colour: what shows where nothing is drawn.
constexpr Rgba kGround{0xF2, 0xEF, 0xE9, 255};

bool isGround(image::ImageData const& frame, int x, int y) {
    auto const p = gles::pixelAt(frame, x, y);
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - kGround[c]) > 3)
            return false;
    }
    return true;
}

// Whether every pixel within `radius` of a screen point shows the ground
// (`bare`) or none of them does.
bool allAround(image::ImageData const& frame, Vector2 at, int radius, bool bare) {
    for (int y = int(at.y) - radius; y <= int(at.y) + radius; ++y) {
        for (int x = int(at.x) - radius; x <= int(at.x) + radius; ++x) {
            if (x < 0 || y < 0 || x >= int(kWidth) || y >= int(kHeight))
                return false;
            if (isGround(frame, x, y) != bare)
                return false;
        }
    }
    return true;
}

enum class Drive { Key, Pinch, Animation };

struct ZoomOut {
    char const* name;
    int from;
    int to;
    Drive drive;
};

// What one frame showed.
struct Frame {
    std::vector<std::size_t> bare;   // probes on the ground
    std::vector<std::size_t> shown;  // probes on the screen
    int overlaps = 0;
    std::string firstOverlap;
};

std::string outputPath(char const* what, ZoomOut const& zoom) {
    return std::string(VARMO_TEST_OUTPUT_DIR) + "/SampleCoastZoomOut-" + what + "-" + zoom.name + ".png";
}

class SampleCoastZoomOut : public ::testing::TestWithParam<ZoomOut> {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server->tlsUrl("/fonts/");
        options.width = kWidth;
        options.height = kHeight;
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        view = harness.makeMapView(*server, std::string("coast-zoom-out-") + GetParam().name, "map",
                                   coastSite(sampledata::kViewService));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
        camera = harness.manager<app::api::MapCameraManager>(view.get());
        ASSERT_NE(camera, nullptr);
        labelSets = std::make_unique<LabelSets>(*view);
        // The sea and the land cover around it near the square's
        // north-western corner: plenty of drawn places to probe.
        auto const& set = builtSet();
        auto const sea =
            std::find_if(set.probes.begin(), set.probes.end(), [](auto const& p) { return p.name == "sea"; });
        ASSERT_NE(sea, set.probes.end());
        centre = {sea->mercator.x, sea->mercator.y};
    }

    bool loading() const {
        auto const& content = view->getContentManager();
        return content && content->getPendingCount() != 0;
    }

    // The middle of a level's heights, where a zoom key puts the camera.
    double heightAt(int level) const {
        return (camera->getCameraHeightPerLevel(level) + camera->getCameraHeightPerLevel(level + 1)) / 2;
    }

    // Frames until nothing loads and ten frames in a row are the same; each
    // is recorded when `record`.
    bool settle(bool record) {
        std::vector<unsigned char> last;
        int same = 0;
        return harness.framesUntil(
            [&] {
                auto const frame = harness.readBack();
                if (record)
                    this->record(frame);
                std::vector<unsigned char> bytes(frame->getBuffer(), frame->getBuffer() + frame->getLength());
                same = bytes == last && !loading() ? same + 1 : 0;
                last = std::move(bytes);
                return same >= 10;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(40));
    }

    // The probes whose whole neighbourhood the frame on screen draws, away
    // from its labels: a label's place is not the map's content in a frame
    // where it stands elsewhere.
    std::vector<bool> drawnProbes() {
        auto const frame = harness.readBack();
        auto const labels = placedBoxes(*view, labelSets->categories());
        std::vector<bool> drawn(probes.size(), false);
        for (std::size_t i = 0; i < probes.size(); ++i) {
            Vector2 const s = view->project2d(probes[i]);
            drawn[i] =
                allAround(*frame, s, 4, false) &&
                std::none_of(labels.begin(), labels.end(), [&](PlacedBox const& b) {
                    return s.x > b.minX - 6 && s.x < b.maxX + 6 && s.y > b.minY - 6 && s.y < b.maxY + 6;
                });
        }
        return drawn;
    }

    void step() {
        harness.frame();
        record(harness.readBack());
    }

    void record(std::shared_ptr<image::ImageData> const& image) {
        auto const& frame = *image;
        Frame out;
        // A few pictures, for the failure's report.
        if (pictures.size() < 80)
            pictures.push_back(image);
        for (std::size_t i = 0; i < probes.size(); ++i) {
            Vector2 const s = view->project2d(probes[i]);
            if (s.x < 4 || s.y < 4 || s.x >= kWidth - 4 || s.y >= kHeight - 4)
                continue;
            out.shown.push_back(i);
            // A block, not a pixel: the light halo of a label's letters is
            // no hole.
            if (allAround(frame, s, 2, true))
                out.bare.push_back(i);
        }

        // Labels of two levels over each other.
        out.overlaps = labelSets->overlaps(&out.firstOverlap);
        frames.push_back(std::move(out));
    }

    void drive(ZoomOut const& zoom) {
        switch (zoom.drive) {
            case Drive::Key:
                // What the bridge does with a zoom-level camera update
                // that is not animated.
                camera->jumpAt({centre.x, centre.y, heightAt(zoom.to)}, EulerAngle(0, 0, 0), false);
                return;
            case Drive::Animation:
                camera->moveAt({centre.x, centre.y, heightAt(zoom.to)}, EulerAngle(0, 0, 0), 600, false,
                               false, false);
                return;
            case Drive::Pinch: {
                // Two fingers closing to half their distance: the map's
                // scale halves, one level out.
                app::input::touch::TouchEventConverter converter(&harness.engine());
                TouchScript script(converter, base::time::steadyNow());
                double const density = harness.appInfo().graphicsDeviceInfo.density;
                Vector2 const at{kWidth / 2.0, kHeight / 2.0};
                auto const fingers = [&](TouchPhase phase, double half) {
                    script.playFromNow(0, {{phase, 1, at.x - half, at.y}, {phase, 2, at.x + half, at.y}},
                                       density);
                };
                constexpr double kStart = 120.0;
                fingers(TouchPhase::Began, kStart);
                step();
                for (int i = 1; i <= 12; ++i) {
                    fingers(TouchPhase::Moved, kStart * (1.0 - i / 24.0));
                    step();
                }
                fingers(TouchPhase::Ended, kStart / 2);
                step();
                return;
            }
        }
    }

    NginxServer* server = nullptr;
    MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<app::api::MapCameraManager> camera;
    Vector2 centre;
    std::vector<Vector3> probes;
    std::vector<Frame> frames;
    std::vector<std::shared_ptr<image::ImageData>> pictures;
    std::unique_ptr<LabelSets> labelSets;
};

TEST_P(SampleCoastZoomOut, NoFrameShowsTheGroundWhereTheMapHasContentNorLabelsOfTwoLevelsOverEachOther) {
    if (IsSkipped() || HasFatalFailure())
        return;
    auto const& zoom = GetParam();
    camera->jumpAt({centre.x, centre.y, heightAt(zoom.from)}, EulerAngle(0, 0, 0), false);
    ASSERT_TRUE(settle(false)) << "the map did not settle at level " << zoom.from;
    frames.clear();
    // Every four pixels of the settled screen, as places on the ground.
    double const metres = view->getDistancePerPixel() * std::pow(2.0, zoom.from - zoom.to);
    for (double y = -(kHeight / 2.0); y < kHeight / 2.0; y += 4) {
        for (double x = -(kWidth / 2.0); x < kWidth / 2.0; x += 4) {
            probes.push_back({centre.x + (x + 2) * metres, centre.y + (y + 2) * metres, 0.0});
        }
    }
    auto const drawnBefore = drawnProbes();
    // The levels the labels shown are placed from, for their leaving copies.
    labelSets->drawn();

    // The first frame after the input, when that input is a single call.
    drive(zoom);
    if (zoom.drive != Drive::Pinch)
        step();
    ASSERT_TRUE(settle(true)) << "the map did not settle after the zoom out";
    std::string const picture =
        harness.writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/SampleCoastZoomOut-" + zoom.name + ".png");

    // Where the map drew its own content before the zoom out and draws it
    // once settled: the ground just looked at, which the tiles drawn there
    // can keep covering while the new level loads.
    auto const drawnAfter = drawnProbes();
    std::vector<bool> content(probes.size(), false);
    int contentCount = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        content[i] = drawnBefore[i] && drawnAfter[i];
        contentCount += content[i] ? 1 : 0;
    }
    ASSERT_GT(contentCount, 20) << "too little drawn before and after to probe: " << picture;

    int holeFrames = 0, overlapFrames = 0;
    double worst = 0.0;
    std::string firstHole, firstOverlap;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        auto const& frame = frames[f];
        int shown = 0, holes = 0;
        for (std::size_t i : frame.shown)
            shown += content[i] ? 1 : 0;
        for (std::size_t i : frame.bare)
            holes += content[i] ? 1 : 0;
        if (holes > 0) {
            double const share = double(holes) / std::max(shown, 1);
            worst = std::max(worst, share);
            if (holeFrames++ == 0) {
                if (f < pictures.size()) {
                    firstHole =
                        writePicture(*pictures[f], outputPath("hole", zoom)) + ", ";
                }
                firstHole += "frame " + std::to_string(f) + ": " + std::to_string(holes) + " of " +
                             std::to_string(shown) + " probes with content on the ground";
            }
        }
        if (frame.overlaps > 0 && overlapFrames++ == 0) {
            if (f < pictures.size()) {
                firstOverlap =
                    writePicture(*pictures[f], outputPath("labels", zoom)) + ", ";
            }
            firstOverlap += "frame " + std::to_string(f) + ": " + std::to_string(frame.overlaps) +
                            " overlaps, " + frame.firstOverlap;
        }
    }
    std::cout << zoom.name << ": " << frames.size() << " frames checked, " << holeFrames
              << " with the ground where the map has content (at most " << std::lround(worst * 100)
              << "% of the probes), " << overlapFrames << " with labels of two levels over each other\n";
    EXPECT_EQ(holeFrames, 0) << "first: " << firstHole << "; settled frame: " << picture;
    EXPECT_EQ(overlapFrames, 0) << "first: " << firstOverlap << "; settled frame: " << picture;
}

INSTANTIATE_TEST_SUITE_P(OneAndThreeLevels, SampleCoastZoomOut,
                         ::testing::Values(ZoomOut{"key-17-16", 17, 16, Drive::Key},
                                           ZoomOut{"key-16-15", 16, 15, Drive::Key},
                                           ZoomOut{"key-15-14", 15, 14, Drive::Key},
                                           ZoomOut{"pinch-17-16", 17, 16, Drive::Pinch},
                                           ZoomOut{"pinch-16-15", 16, 15, Drive::Pinch},
                                           ZoomOut{"pinch-15-14", 15, 14, Drive::Pinch},
                                           ZoomOut{"animated-17-14", 17, 14, Drive::Animation}),
                         [](::testing::TestParamInfo<ZoomOut> const& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace varmo::test::sample_coast::zoom_out
