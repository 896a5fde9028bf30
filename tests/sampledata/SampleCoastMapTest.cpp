// The sample coast as a person first sees it: the tool's tiles with the
// view-information and style documents filled for a local nginx over TLS,
// read by the engine's own readers and drawn on Mesa, then drawn again from
// the disk cache alone once that server is gone.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DataPaths.h"
#include "SampleCoastDocumentsSupport.h"
#include "SampleCoastLabels.h"
#include "SampleCoastSite.h"
#include "SampleCoastSupport.h"
#include "fixtures/Images.h"
#include "fixtures/MapGrid.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "sampledata/Documents.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bound/PointLabelBound.h"
#include "varmo/physics/bound/PolylineLabelBound.h"
#include "varmo/physics/chunk/ILabelChunk.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast {
namespace {

namespace fs = std::filesystem;
using gles::Rgba;
using Vector3 = math::algebra::Vector3T<double, double>;
using Vector2 = math::algebra::Vector2T<double, double>;

std::string const& styleText(sampledata::SampleDocuments const& documents, std::string const& name) {
    for (auto const& style : documents.styles) {
        if (style.name == name) return style.text;
    }
    static std::string const none;
    ADD_FAILURE() << "no style document " << name;
    return none;
}

// The colour a category's style 1 gives at a level, as the palette builder
// reads it (the first entry reaches one level lower).
Rgba styleColour(Json::Value const& style, std::string const& category, int level) {
    for (auto const& entry : style["style_set"]) {
        if (entry["category_id"].asString() != category) continue;
        std::string text;
        bool first = true;
        for (auto const& step : entry["styles"]["1"]) {
            int const from = first ? std::max(step["level"].asInt(), 1) - 1 : step["level"].asInt();
            first = false;
            if (from <= level) text = step["color"].asString();
        }
        auto const v = std::stoul(text, nullptr, 16);
        return {int((v >> 24) & 255), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
    }
    ADD_FAILURE() << "no style for " << category;
    return {};
}

bool near(Rgba const& a, Rgba const& b, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) return false;
    }
    return true;
}

std::string describe(Rgba const& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// Pixels of a colour within `radius` of a screen point.
int countNear(image::ImageData const& frame, Vector2 at, int radius, Rgba const& colour, int tolerance) {
    int found = 0;
    int const w = int(frame.getWidth()), h = int(frame.getHeight());
    for (int y = std::max(0, int(at.y) - radius); y <= std::min(h - 1, int(at.y) + radius); ++y) {
        for (int x = std::max(0, int(at.x) - radius); x <= std::min(w - 1, int(at.x) + radius); ++x) {
            if (near(gles::pixelAt(frame, x, y), colour, tolerance)) ++found;
        }
    }
    return found;
}

// Screen pixels within `distance` of the projected polyline.
int countAlong(image::ImageData const& frame, std::vector<Vector2> const& line, double distance, Rgba const& colour,
               int tolerance) {
    int found = 0;
    int const w = int(frame.getWidth()), h = int(frame.getHeight());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!near(gles::pixelAt(frame, x, y), colour, tolerance)) continue;
            Vector2 const p{x + 0.5, y + 0.5};
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                Vector2 const a = line[i], b = line[i + 1];
                double const dx = b.x - a.x, dy = b.y - a.y;
                double const len2 = dx * dx + dy * dy;
                double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                double const ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
                if (ex * ex + ey * ey <= distance * distance) {
                    ++found;
                    break;
                }
            }
        }
    }
    return found;
}

std::string outputPath(std::string const& name) { return std::string(VARMO_TEST_OUTPUT_DIR) + "/" + name + ".png"; }

constexpr unsigned kSize = 384;
// The map technique's clear colour: land without anything drawn on it.
constexpr Rgba kGround{0xF2, 0xEF, 0xE9, 255};
constexpr int kProbeLevel = 17;


// What one probe must show with the camera straight above it.
struct ProbeCheck {
    sampledata::Probe probe;
    std::function<std::string(image::ImageData const&, view::IRenderView const&)> failure;  // empty: passed
};

class SampleCoastMapIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        documents = documentsFor("https://127.0.0.1/");
        vector = parseJson(styleText(documents, "vector"));
        building = parseJson(styleText(documents, "building"));
        poi = parseJson(styleText(documents, "poi"));
    }

    // Skips or fails the test (the caller then returns) without OpenGL ES.
    void startHarness(MapViewHarness& harness, std::string const& dataDirectory, std::string const& fonts) {
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = fonts;
        options.width = kSize;
        options.height = kSize;
        options.dataDirectory = dataDirectory;
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
    }

    // The road probe's source line, by its name.
    std::vector<Vector3> roadLine(sampledata::Probe const& probe) const {
        for (auto const& f : builtSet().sources.at("road")) {
            if (f.name != probe.text) continue;
            for (auto const& part : f.parts) {
                for (auto const& p : part) {
                    if (std::abs(p.x - probe.mercator.x) < 1e-6 && std::abs(p.y - probe.mercator.y) < 1e-6) {
                        std::vector<Vector3> line;
                        for (auto const& q : part) line.push_back({q.x, q.y, 0});
                        return line;
                    }
                }
            }
        }
        return {};
    }

    std::vector<ProbeCheck> checks() const {
        std::vector<ProbeCheck> out;
        for (auto const& probe : builtSet().probes) {
            ProbeCheck check{probe, {}};
            Vector2 const centre{kSize / 2.0, kSize / 2.0};
            if (probe.name == "sea" || probe.name == "building") {
                Rgba const want = probe.name == "sea" ? styleColour(vector, probe.expect, kProbeLevel)
                                                      : styleColour(building, probe.expect, kProbeLevel);
                // The roof is lit from above: its colour within a few steps.
                int const tolerance = probe.name == "sea" ? 4 : 24;
                check.failure = [=](image::ImageData const& frame, view::IRenderView const&) -> std::string {
                    int const count = countNear(frame, centre, 2, want, tolerance);
                    if (count == 25) return {};
                    return probe.name + ": " + std::to_string(count) + " of 25 centre pixels near " + describe(want) +
                           ", the centre is " + describe(gles::pixelAt(frame, int(centre.x), int(centre.y)));
                };
            } else if (probe.name == "road") {
                Rgba const want = styleColour(vector, probe.expect, kProbeLevel);
                auto const line = roadLine(probe);
                check.failure = [=](image::ImageData const& frame, view::IRenderView const& view) -> std::string {
                    if (countNear(frame, centre, 6, want, 6) == 0) {
                        return "road: no " + describe(want) + " within 6 px of the centre";
                    }
                    std::vector<Vector2> screen;
                    for (auto const& p : line) screen.push_back(view.project2d(p));
                    Rgba const text{0x2A, 0x2A, 0x2A, 255};
                    // Small letters with a halo: a few dozen dark pixels.
                    int const along = line.size() < 2 ? 0 : countAlong(frame, screen, 12, text, 70);
                    if (along < 10) {
                        return "road: the name \"" + probe.text + "\" is not drawn along its road (" +
                               std::to_string(along) + " text pixels)";
                    }
                    return {};
                };
            } else if (probe.name == "poi") {
                check.failure = [=](image::ImageData const& frame, view::IRenderView const&) -> std::string {
                    Rgba const icon{176, 32, 40, 255};
                    Rgba const text{0x1A, 0x1A, 0x1A, 255};
                    if (countNear(frame, centre, 14, icon, 24) < 6) return "poi: no icon at the anchor";
                    int const letters = countNear(frame, centre, 60, text, 80);
                    if (letters < 20) {
                        return "poi: no text \"" + probe.text + "\" near the anchor (" + std::to_string(letters) +
                               " text pixels)";
                    }
                    return {};
                };
            }
            if (check.failure) out.push_back(std::move(check));
        }
        return out;
    }

    // Looks down at each probe until it shows what it must (bounded); the
    // last frame of each is written.
    void checkProbes(MapViewHarness& harness, view::IRenderView& view, std::string const& run) {
        auto const all = checks();
        ASSERT_EQ(all.size(), 4u) << "the tool's probes changed";
        for (auto const& check : all) {
            SCOPED_TRACE(run + " " + check.probe.name);
            harness.lookAt(view, check.probe.mercator.x, check.probe.mercator.y, kProbeLevel);
            std::string why;
            bool const shown = harness.framesUntil(
                [&] {
                    why = check.failure(*harness.readBack(), view);
                    return why.empty();
                },
                std::numeric_limits<int>::max(), std::chrono::seconds(40));
            std::string const written = harness.writeFrame(outputPath("SampleCoast-" + run + "-" + check.probe.name));
            EXPECT_TRUE(shown) << why << "; frame written to " << written;
        }
    }

    sampledata::SampleDocuments documents;
    Json::Value vector, building, poi;
};

TEST_F(SampleCoastMapIntegration, TheCoastDrawsItsProbesThenDrawsThemAgainFromTheDiskCacheAlone) {
    NginxServer server;
    VARMO_REQUIRE_SERVICE(server.start(), "nginx", server.error());
    ScopedTempDir data("varmo-sample-coast-map");
    {
        MapViewHarness harness;
        startHarness(harness, data.path(), server.tlsUrl("/fonts/"));
        if (IsSkipped() || HasFatalFailure())
            return;
        auto const view = harness.makeMapView(server, "coast", "map", coastSite(sampledata::kViewService));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";

        // The dataset's start camera: the square's centre at level 15, drawn
        // over a tenth of the screen at least once the map has settled.
        auto const& set = builtSet();
        harness.lookAt(*view, (set.boxMin.x + set.boxMax.x) / 2, (set.boxMin.y + set.boxMax.y) / 2, 15);
        ASSERT_TRUE(harness.settle(
            *view,
            [&](image::ImageData const& frame) {
                int drawn = 0;
                for (int y = 0; y < int(kSize); y += 4) {
                    for (int x = 0; x < int(kSize); x += 4) {
                        if (!near(gles::pixelAt(frame, x, y), kGround, 3))
                            ++drawn;
                    }
                }
                return drawn * 10 > int(kSize / 4) * int(kSize / 4);
            },
            {}, std::chrono::seconds(40)));
        harness.writeFrame(outputPath("SampleCoast-served-start"));
        checkProbes(harness, *view, "served");

        // Walls are the building's colour lit less than its roof: the same
        // hue, darker. Looking straight down shows roofs and hardly any wall
        // (their outlines' edges); tilted over the same place, the walls
        // facing the camera.
        auto const probe = std::find_if(builtSet().probes.begin(), builtSet().probes.end(),
                                        [](auto const& p) { return p.name == "building"; });
        ASSERT_NE(probe, builtSet().probes.end());
        auto const camera = harness.manager<app::api::MapCameraManager>(view.get());
        ASSERT_NE(camera, nullptr);
        Rgba const roof = styleColour(building, "building", kProbeLevel);
        // Roof and wall pixels of a frame.
        auto const buildingPixels = [&](image::ImageData const& frame) {
            std::pair<int, int> count{0, 0};
            double const green = double(roof[1]) / roof[0], blue = double(roof[2]) / roof[0];
            for (int y = 0; y < int(kSize); ++y) {
                for (int x = 0; x < int(kSize); ++x) {
                    Rgba const c = gles::pixelAt(frame, x, y);
                    if (near(c, roof, 24)) {
                        ++count.first;
                    } else if (c[0] > 0 && c[0] < roof[0] - 24 && std::abs(double(c[1]) / c[0] - green) < 0.06 &&
                               std::abs(double(c[2]) / c[0] - blue) < 0.06) {
                        ++count.second;
                    }
                }
            }
            return count;
        };
        double const height =
            view->getSceneManager()->getTerrain()->getTileSystem()->getTileInfoPerLevel(kProbeLevel).height * 0.75;
        auto const lookFrom = [&](double tilt) {
            camera->jumpAt(Vector3(probe->mercator.x, probe->mercator.y - height * std::tan(tilt), height),
                           app::api::MapCameraManager::EulerAngle(0, tilt, 0), false);
            // Until the tiles of the new view have arrived and roofs show.
            EXPECT_TRUE(harness.settle(
                *view, [&](image::ImageData const& frame) { return buildingPixels(frame).first > 0; }, {},
                std::chrono::seconds(30)));
            return buildingPixels(*harness.readBack());
        };
        auto const [flatRoof, flatWall] = lookFrom(0.0);
        harness.writeFrame(outputPath("SampleCoast-served-top"));
        auto const [tiltedRoof, tiltedWall] = lookFrom(50.0 * M_PI / 180.0);
        std::string const written = harness.writeFrame(outputPath("SampleCoast-served-tilted"));
        std::cout << "roof and wall pixels: " << flatRoof << " and " << flatWall << " looking down, " << tiltedRoof
                  << " and " << tiltedWall << " tilted\n";
        ASSERT_GT(flatRoof, 0);
        ASSERT_GT(tiltedRoof, 0) << "no building in the tilted frame, written to " << written;
        // Walls against roofs: a few percent looking down, many times that
        // tilted.
        EXPECT_GT(tiltedWall * 20, tiltedRoof) << written;
        EXPECT_GT(double(tiltedWall) / tiltedRoof, 3.0 * double(flatWall) / flatRoof) << written;
    }

    // The server is gone: documents, styles and tiles come from the disk.
    server.stop();
    MapViewHarness again;
    startHarness(again, data.path(), "");
    if (IsSkipped() || HasFatalFailure()) return;
    auto const view = again.makeMapView(server, "coast", "map", {[](auto const&, auto const&) {},
                                                                          sampledata::kViewService});
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(again.framesUntil([&] { return !again.viewEvents().empty(); }));
    ASSERT_EQ(again.viewEvents().front(), 3u) << "the view failed to build from the disk cache";
    checkProbes(again, *view, "cached");
}

// The sample coast's competing categories (all of them "all") and their
// text colours.
std::map<std::string, Rgba> const& competingTextColours() {
    static std::map<std::string, Rgba> const colours{
        {"place", {0x1A, 0x1A, 0x1A, 255}}, {"antiquity", {0x6B, 0x3A, 0x1F, 255}}, {"road_name", {0x2A, 0x2A, 0x2A, 255}}};
    return colours;
}

// Over the square's centre at street and overview levels and two headings,
// the labels of places, antiquities and road names the engine placed do not
// overlap (boxes of one label may), and the frame shows each placed text's
// letters inside its box. At level 12 the square is a small patch; what is
// placed there is bounded by what fits on the screen.
TEST_F(SampleCoastMapIntegration, PlacedLabelsNeverOverlapAtAnyLevelOrHeading) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    MapViewHarness harness;
    startHarness(harness, "", server->tlsUrl("/fonts/"));
    if (IsSkipped() || HasFatalFailure()) return;
    auto const view = harness.makeMapView(*server, "coast-labels", "map", coastSite(sampledata::kViewService));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
    ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
    auto const camera = harness.manager<app::api::MapCameraManager>(view.get());
    ASSERT_NE(camera, nullptr);

    std::vector<std::string> categories;
    for (auto const& [category, colour] : competingTextColours()) categories.push_back(category);
    auto const& set = builtSet();
    Vector2 const centre{(set.boxMin.x + set.boxMax.x) / 2, (set.boxMin.y + set.boxMax.y) / 2};
    // At most this many placed labels at level 12 on 384 x 384 pixels: one
    // per 40 x 16 pixels would already be a screen without a free spot.
    constexpr std::size_t kMostAtLevel12 = kSize * kSize / (40 * 16);

    for (int level : {12, 14, 15, 16, 17}) {
        for (double heading : {0.0, 40.0}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", heading " + std::to_string(int(heading)));
            double const height =
                view->getSceneManager()->getTerrain()->getTileSystem()->getTileInfoPerLevel(level).height * 0.75;
            camera->jumpAt(Vector3(centre.x, centre.y, height),
                           app::api::MapCameraManager::EulerAngle(0, 0, heading * M_PI / 180.0), false);
            // Until the placement and the picture hold still: the tiles have
            // arrived and the fades have ended.
            bool const settled = harness.settle(
                *view, [&](image::ImageData const&) { return !placedBoxes(*view, categories).empty(); }, {},
                std::chrono::seconds(40));
            std::vector<PlacedBox> const boxes = placedBoxes(*view, categories);
            std::string const written = harness.writeFrame(
                outputPath("SampleCoast-labels-" + std::to_string(level) + "-" + std::to_string(int(heading))));
            ASSERT_TRUE(settled) << "the labels did not settle; frame written to " << written;

            std::set<physics::label::ILabel const*> labels;
            for (auto const& b : boxes) labels.insert(b.label);
            std::cout << "level " << level << ", heading " << heading << ": " << labels.size()
                      << " labels placed, " << boxes.size() << " boxes\n";
            if (level == 12) {
                EXPECT_LE(labels.size(), kMostAtLevel12) << written;
            }

            int overlaps = 0;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                    if (boxes[i].label == boxes[j].label || !boxes[i].overlaps(boxes[j])) continue;
                    if (++overlaps <= 5) {
                        ADD_FAILURE() << boxes[i].describe() << " overlaps " << boxes[j].describe() << "; frame "
                                      << written;
                    }
                }
            }
            EXPECT_EQ(overlaps, 0);

            // Letters of the text's colour inside each placed point text; a
            // road name's glyphs are sampled together per label.
            auto const frame = harness.readBack();
            std::map<physics::label::ILabel const*, std::pair<int, int>> letters;  // text pixels, area
            for (auto const& b : boxes) {
                // Boxes not wholly on the screen have letters off it.
                if (!b.text || b.minX < 0 || b.minY < 0 || b.maxX > kSize || b.maxY > kSize) continue;
                Rgba const colour = competingTextColours().at(b.category);
                auto& [found, area] = letters[b.label];
                for (int y = std::max(0, int(b.minY)); y < std::min(int(kSize), int(b.maxY)); ++y) {
                    for (int x = std::max(0, int(b.minX)); x < std::min(int(kSize), int(b.maxX)); ++x) {
                        ++area;
                        // Small letters are antialiased to lighter strokes.
                        if (near(gles::pixelAt(*frame, x, y), colour, 96)) ++found;
                    }
                }
            }
            for (auto const& b : boxes) {
                auto const it = letters.find(b.label);
                if (!b.text || it == letters.end()) continue;
                auto const [found, area] = it->second;
                EXPECT_GE(found * 50, area) << b.describe() << ": " << found << " of " << area
                                            << " pixels in the text's colour; frame " << written;
                letters.erase(it);
            }
        }
    }
}

// Each raster tile is a checker of 32-pixel blocks whose phase follows the
// tile's column and row, so a tile drawn in a neighbour's place, or turned,
// shows the other phase where the texture is sampled.
TEST_F(SampleCoastMapIntegration, TheRasterVariantShowsEachTilesCheckerAtItsPlace) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    MapViewHarness harness;
    startHarness(harness, "", "");
    if (IsSkipped() || HasFatalFailure()) return;
    auto const view = harness.makeMapView(*server, "coast-raster", "map", coastSite(sampledata::kRasterViewService));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
    ASSERT_EQ(harness.viewEvents().front(), 3u) << "the raster view failed to build";

    constexpr int kLevel = 15;
    Rgba const dark{150, 170, 190, 255}, light{225, 232, 240, 255};
    sampledata::Point const start = builtSet().probes.front().mercator;
    int const column = fixtures::map_grid::columnOf(kLevel, start.x);
    int const row = fixtures::map_grid::rowOf(kLevel, start.y);
    for (int c : {column, column + 1}) {
        SCOPED_TRACE("column " + std::to_string(c));
        auto const centre = fixtures::map_grid::tileCentre(kLevel, c, row);
        double const size = fixtures::map_grid::tileSizeAt(kLevel);
        harness.lookAt(*view, centre.x, centre.y, kLevel);
        int const phase = (c + row) & 1;
        std::string why;
        bool const shown = harness.framesUntil(
            [&] {
                auto const frame = harness.readBack();
                // Block centres on the rows above and below the key's text.
                for (int block = 1; block < 7; ++block) {
                    for (int blockRow : {3, 4}) {
                        double const u = 32.0 * block + 16.0, v = 32.0 * blockRow + 16.0;
                        Vector3 const at(centre.x - size / 2 + u / 256.0 * size, centre.y + size / 2 - v / 256.0 * size,
                                         0);
                        Vector2 const screen = view->project2d(at);
                        Rgba const want = ((block + blockRow + phase) & 1) != 0 ? dark : light;
                        Rgba const got = gles::pixelAt(*frame, int(screen.x), int(screen.y));
                        if (!near(got, want, 10)) {
                            why = "block (" + std::to_string(block) + ", " + std::to_string(blockRow) + ") is " +
                                  describe(got) + ", not " + describe(want);
                            return false;
                        }
                    }
                }
                return true;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(40));
        std::string const written =
            harness.writeFrame(outputPath("SampleCoast-raster-" + std::to_string(kLevel) + "-" + std::to_string(c)));
        EXPECT_TRUE(shown) << why << "; frame written to " << written;
    }
}

// A raster tile whose embedded image does not decode has no texture: it is
// not drawn, and its area shows the ground, never the checker of the tile
// drawn before it with the texture that tile left bound.
TEST_F(SampleCoastMapIntegration, ARasterTileWhoseImageDoesNotDecodeShowsTheGround) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    MapViewHarness harness;
    startHarness(harness, "", "");
    if (IsSkipped() || HasFatalFailure()) return;
    LogCapture log;

    constexpr int kLevel = 15;
    sampledata::Point const start = builtSet().probes.front().mercator;
    int const column = fixtures::map_grid::columnOf(kLevel, start.x);
    int const row = fixtures::map_grid::rowOf(kLevel, start.y);
    int const broken = column + 1;
    bool damaged = false;
    SampleMapService::Site site = coastSite(sampledata::kRasterViewService);
    site.write = [write = site.write, &damaged, broken, row](std::string const& folder, std::string const& baseUrl) {
        write(folder, baseUrl);
        // The compressed pixels of the tile's PNG become zeros: its header
        // still reads, its data does not.
        fs::path const tile = fs::path(folder) / "raster" / std::to_string(kLevel) / std::to_string(broken) /
                              (std::to_string(row) + ".png");
        std::string bytes;
        {
            std::ifstream in(tile, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto const data = bytes.find("IDAT");
        if (data == std::string::npos) return;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(data + 4),
                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), data + 4 + 64)), '\0');
        std::ofstream(tile, std::ios::binary | std::ios::trunc) << bytes;
        damaged = true;
    };
    auto const view = harness.makeMapView(*server, "coast-raster-broken", "map", site);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(damaged) << "the tile to damage was not found";
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
    ASSERT_EQ(harness.viewEvents().front(), 3u) << "the raster view failed to build";

    Rgba const dark{150, 170, 190, 255}, light{225, 232, 240, 255};
    double const size = fixtures::map_grid::tileSizeAt(kLevel);
    // Block centres of a tile, as the checker test reads them.
    auto const blocks = [&](int c) {
        auto const centre = fixtures::map_grid::tileCentre(kLevel, c, row);
        std::vector<std::pair<Vector2, bool>> out;  // screen point, dark in phase 0
        for (int block = 1; block < 7; ++block) {
            for (int blockRow : {3, 4}) {
                double const u = 32.0 * block + 16.0, v = 32.0 * blockRow + 16.0;
                Vector3 const at(centre.x - size / 2 + u / 256.0 * size, centre.y + size / 2 - v / 256.0 * size, 0);
                out.emplace_back(view->project2d(at), ((block + blockRow) & 1) != 0);
            }
        }
        return out;
    };
    // First the sound tile, which leaves its texture bound.
    auto const sound = fixtures::map_grid::tileCentre(kLevel, column, row);
    harness.lookAt(*view, sound.x, sound.y, kLevel);
    int const phase = (column + row) & 1;
    ASSERT_TRUE(harness.framesUntil(
        [&] {
            auto const frame = harness.readBack();
            for (auto const& [at, dark0] : blocks(column)) {
                if (!near(gles::pixelAt(*frame, int(at.x), int(at.y)), (dark0 != (phase != 0)) ? dark : light, 10)) {
                    return false;
                }
            }
            return true;
        },
        std::numeric_limits<int>::max(), std::chrono::seconds(40)))
        << "the sound tile's checker never showed";

    auto const centre = fixtures::map_grid::tileCentre(kLevel, broken, row);
    harness.lookAt(*view, centre.x, centre.y, kLevel);
    // Until the damaged tile has been read its area shows the ground anyway.
    // The decoder's reason is told in the one line that names the tile's
    // address, not in a line of its own.
    ASSERT_TRUE(harness.framesUntil([&] { return log.contains("png_image_finish_read error"); },
                                    std::numeric_limits<int>::max(), std::chrono::seconds(40)))
        << "the damaged tile was never read";
    for (auto const& line : log.lines()) {
        if (line.text.find("png_image_finish_read error") != std::string::npos) {
            EXPECT_NE(line.text.find("refused the body from the network"), std::string::npos) << line.text;
            EXPECT_NE(line.text.find("https://"), std::string::npos) << line.text;
        }
    }
    harness.framesUntil([] { return false; }, 5);
    std::string why;
    bool const ground = harness.framesUntil(
        [&] {
            auto const frame = harness.readBack();
            for (auto const& [at, dark0] : blocks(broken)) {
                Rgba const got = gles::pixelAt(*frame, int(at.x), int(at.y));
                if (!near(got, kGround, 6)) {
                    why = "a block shows " + describe(got) + ", not the ground";
                    return false;
                }
            }
            return true;
        },
        60, std::chrono::seconds(20));
    std::string const written = harness.writeFrame(outputPath("SampleCoast-raster-undecoded"));
    EXPECT_TRUE(ground) << why << "; frame written to " << written;
}

// A raster layer over the map whose tiles have nothing to show: none served
// (404), an empty body, a body that does not decode. Such a tile shows what
// lies under it, or the layer's empty colour with that colour's own alpha;
// a sound tile beside them shows its picture. Each case compares the frame
// with the same frame drawn with the raster layer hidden.
TEST_F(SampleCoastMapIntegration, RasterTilesWithNothingToShowLetTheMapUnderThemShow) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    constexpr int kLevel = 15;
    // Around the corner the middle of the data shares with its neighbours:
    // south-east a sound picture, north-east an empty body, south-west a
    // body that does not decode, every other tile none served.
    double const size = fixtures::map_grid::tileSizeAt(kLevel);
    int const c0 = int(std::lround((builtSet().boxMin.x + builtSet().boxMax.x) / 2 / size +
                                   fixtures::map_grid::kOrigin / size));
    int const r0 = int(std::lround(fixtures::map_grid::kOrigin / size -
                                   (builtSet().boxMin.y + builtSet().boxMax.y) / 2 / size));
    Vector3 const corner(c0 * size - fixtures::map_grid::kOrigin, fixtures::map_grid::kOrigin - r0 * size,
                         0.0);
    Rgba const picture{40, 160, 90, 255};
    auto const kind = [&](int column, int row) {
        if (column == c0 && row == r0)
            return "a sound picture";
        if (column == c0 && row == r0 - 1)
            return "an empty body";
        if (column == c0 - 1 && row == r0)
            return "an undecodable body";
        return "none served";
    };

    struct Case {
        char const* name;
        // The layer entry's "emptyColor"; empty: none given.
        std::string emptyColor;
        Rgba colour;
        int alpha;
    };
    for (Case const& c :
         {Case{"no empty colour", "", {0, 0, 0, 0}, 0},
          Case{"a half transparent empty colour", "#C0304080", {0xC0, 0x30, 0x40, 255}, 0x80}}) {
        SCOPED_TRACE(c.name);
        MapViewHarness harness;
        startHarness(harness, "", "");
        if (IsSkipped() || HasFatalFailure())
            return;
        SampleMapService::Site site = coastSite("v1/view/Z4Rv2/holes/");
        site.write = [write = site.write, &c, c0, r0, picture](std::string const& folder,
                                                               std::string const& base) {
            write(folder, base);
            std::string const colour =
                c.emptyColor.empty() ? "" : R"(, "emptyColor": ")" + c.emptyColor + "\"";
            fs::create_directories(fs::path(folder) / "v1/view/Z4Rv2/holes/varmomap");
            std::ofstream(fs::path(folder) / "v1/view/Z4Rv2/holes/varmomap/map")
                << R"({"terrain": {"system": "map"}, "technique": "map", "languages": ["en"], "clickable": true,
                      "display_logo": false, "maps": {"basemap": {"name": "coast-holes", "layers": [
                      {"id": "vector", "type": "vector", "tile": ")"
                << base << R"(vector/[z]/[x]/[y].w8q", "styles": [{"key": "default", "url": ")" << base
                << R"(styles/vector.json"}], "minLevel": 0, "maxLevel": 17, "emptyColor": "#F2EFE900"},
                      {"id": "holes", "type": "raster", "tile": ")"
                << base << R"(holes/[z]/[x]/[y].png", "styles": [{"key": "default", "url": ")" << base
                << R"(styles/raster.json"}], "minLevel": 11, "maxLevel": 17)" << colour << "}]}}}";
            auto const tile = [&](int column, int row) {
                fs::path const path = fs::path(folder) / "holes" / std::to_string(kLevel) /
                                      std::to_string(column) / (std::to_string(row) + ".png");
                fs::create_directories(path.parent_path());
                return std::ofstream(path, std::ios::binary);
            };
            tile(c0, r0 - 1);
            tile(c0 - 1, r0) << std::string(400, 'x');
            fixtures::Image solid{256, 256, 3, {}};
            for (int i = 0; i < 256 * 256; ++i) {
                solid.pixels.insert(solid.pixels.end(), {std::uint8_t(picture[0]), std::uint8_t(picture[1]),
                                                         std::uint8_t(picture[2])});
            }
            auto const png = fixtures::encodePng(solid);
            tile(c0, r0).write(reinterpret_cast<char const*>(png.data()), std::streamsize(png.size()));
        };
        auto const view = harness.makeMapView(*server, "coast-holes-" + std::to_string(c.alpha), "map", site);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
        harness.lookAt(*view, corner.x, corner.y, kLevel);
        auto const layer = view->getSceneManager()->getLayer("holes");
        ASSERT_NE(layer, nullptr);

        // Every tile read and the picture unchanged over two frames with
        // nothing left to load.
        auto const settled = [&] {
            std::shared_ptr<image::ImageData> previous;
            bool const done = harness.framesUntil(
                [&] {
                    auto frame = harness.readBack();
                    bool const same =
                        previous && frame->getLength() == previous->getLength() &&
                        std::equal(frame->getConstBuffer(), frame->getConstBuffer() + frame->getLength(),
                                   previous->getConstBuffer());
                    previous = std::move(frame);
                    return same && view->getContentManager()->getPendingCount() == 0;
                },
                std::numeric_limits<int>::max(), std::chrono::seconds(40));
            return done ? previous : nullptr;
        };
        ASSERT_TRUE(harness.framesUntil(
            [&] {
                for (int column : {c0 - 1, c0}) {
                    for (int row : {r0 - 1, r0}) {
                        if (layer->getContentTiles().count(scene::terrain::TileKey{kLevel, row, column}) ==
                            0) {
                            return false;
                        }
                    }
                }
                return true;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(40)))
            << "the four tiles were never read";
        auto const over = settled();
        ASSERT_NE(over, nullptr) << "the map never settled";
        std::string const written =
            harness.writeFrame(outputPath("SampleCoast-raster-holes-" + std::to_string(c.alpha)));
        layer->setVisible(false);
        harness.anyEngine().needDrawing();
        auto const under = settled();
        ASSERT_NE(under, nullptr) << "the map without the raster layer never settled";
        harness.writeFrame(outputPath("SampleCoast-raster-holes-" + std::to_string(c.alpha) + "-under"));

        // Probes away from the tile edges.
        double const a = c.alpha / 255.0;
        int ground = 0;
        std::map<std::string, int> checked;
        std::map<std::string, std::string> failed;
        for (int y = 2; y < int(kSize); y += 5) {
            for (int x = 2; x < int(kSize); x += 5) {
                Vector3 const at = view->getViewPosition(Vector2(x + 0.5, y + 0.5));
                double const u = (at.x + fixtures::map_grid::kOrigin) / size;
                double const v = (fixtures::map_grid::kOrigin - at.y) / size;
                if (std::abs(u - std::round(u)) < 0.02 || std::abs(v - std::round(v)) < 0.02)
                    continue;
                std::string const what = kind(int(std::floor(u)), int(std::floor(v)));
                Rgba const got = gles::pixelAt(*over, x, y);
                Rgba const map = gles::pixelAt(*under, x, y);
                Rgba want = map;
                if (what == "a sound picture" || c.alpha != 0) {
                    // Features are drawn over the raster layer: only the
                    // bare ground shows what the layer drew.
                    if (!near(map, kGround, 1))
                        continue;
                    ++ground;
                    if (what == "a sound picture") {
                        want = picture;
                    } else {
                        for (int k = 0; k < 3; ++k)
                            want[k] = int(std::lround(c.colour[k] * a + map[k] * (1.0 - a)));
                    }
                }
                ++checked[what];
                if (!near(got, want, 3) && failed.count(what) == 0) {
                    failed[what] = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                                   describe(got) + ", not " + describe(want);
                }
            }
        }
        EXPECT_GT(ground, 100) << "too little bare ground to see the raster layer on";
        for (char const* what : {"a sound picture", "an empty body", "an undecodable body", "none served"}) {
            EXPECT_GT(checked[what], 20) << what;
            EXPECT_EQ(failed.count(what), 0u)
                << what << " at " << failed[what] << "; frame written to " << written;
        }
    }
}

}  // namespace
}  // namespace varmo::test::sample_coast
