// A configured map view on the real engine: the generic engine on the EGL
// host draws the sample map, served by nginx over TLS from the fixture
// writer's documents and tiles, through its own frame loop on the test clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/MapSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::test::engine {
namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb rgbOf(std::uint32_t rgba) { return {int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff)}; }

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The technique's clear colour, which shows where nothing is drawn.
Rgb const kBackground{0xF2, 0xEF, 0xE9};

using ScreenPoint = std::pair<int, int>;

ScreenPoint screenOf(view::IRenderView const& view, fixtures::MapSampleSite::Point p) {
    auto const s = view.project({p.x, p.y, 0});
    return {int(std::lround(s.x)), int(std::lround(s.y))};
}

// What the frame shows where the sample's features land.
class FrameCheck {
public:
    FrameCheck(image::ImageData& frame, view::IRenderView const& view) : _frame(frame), _view(view) {}

    bool fill = false;
    bool hole = false;
    bool lineBody = false;
    bool lineStroke = false;
    int textPixels = 0;
    std::ostringstream report;

    bool passed() const { return fill && hole && lineBody && lineStroke && textPixels >= 30; }

    void run() {
        auto const site = fixtures::mapSampleSite();
        // The ring between the hole and the outer edge is filled; the hole
        // shows the background.
        auto const ring = screenOf({site.polygonCentre.x + 0.5 * (site.polygonHalfSize + site.holeHalfSize),
                                    site.polygonCentre.y});
        fill = probe("fill", ring, [&](Rgb c) { return near(c, rgbOf(site.fillColour), 24); });
        hole = probe("hole", screenOf(site.polygonCentre), [&](Rgb c) { return near(c, kBackground, 12); });
        // The line's body at its middle point, give or take a pixel; its
        // stroke a little above and below the body.
        auto const line = screenOf(site.line[1]);
        for (int dy = -1; dy <= 1 && !lineBody; ++dy) {
            lineBody = probe("line body", {line.first, line.second + dy},
                             [&](Rgb c) { return near(c, rgbOf(site.lineColour), 32); });
        }
        int const half = int(std::lround(site.lineWidth / 2));
        for (int dy = half - 1; dy <= half + 4 && !lineStroke; ++dy) {
            for (int sign : {-1, 1}) {
                lineStroke = lineStroke || probe("line stroke", {line.first, line.second + sign * dy}, [&](Rgb c) {
                                 return near(c, rgbOf(site.lineOutlineColour), 40);
                             });
            }
        }
        // The label's text: dark pixels (the text and its anti-aliased
        // edge) around its anchor, where nothing else dark is drawn.
        auto const label = screenOf(site.label);
        for (int y = label.second - 16; y <= label.second + 16; ++y) {
            for (int x = label.first - 48; x <= label.first + 48; ++x) {
                if (inside({x, y})) {
                    Rgb const c = pixel({x, y});
                    textPixels += (c.r <= 160 && c.g <= 160 && c.b <= 160) ? 1 : 0;
                }
            }
        }
        report << "text pixels near (" << label.first << ", " << label.second << "): " << textPixels << "\n";
    }

private:
    using Point = ScreenPoint;

    Point screenOf(fixtures::MapSampleSite::Point p) const { return engine::screenOf(_view, p); }
    bool inside(Point p) const {
        return p.first >= 0 && p.second >= 0 && p.first < int(_frame.getWidth()) && p.second < int(_frame.getHeight());
    }
    Rgb pixel(Point p) const {
        unsigned char const* at =
            _frame.getBuffer() + std::size_t(p.second) * _frame.getLineByteLength() + std::size_t(p.first) * 4;
        return {at[0], at[1], at[2]};
    }
    template <class Test>
    bool probe(char const* what, Point p, Test&& test) {
        if (!inside(p)) {
            report << what << " at (" << p.first << ", " << p.second << ") is off the frame\n";
            return false;
        }
        Rgb const c = pixel(p);
        report << what << " at (" << p.first << ", " << p.second << ") is " << c.r << "," << c.g << "," << c.b
               << "\n";
        return test(c);
    }

    image::ImageData& _frame;
    view::IRenderView const& _view;
};

// The renderable counts of the view's collector lines in the state report.
int collectedRenderables(std::string const& state) {
    std::istringstream lines(state);
    std::string line;
    bool inCollectors = false;
    int total = 0;
    while (std::getline(lines, line)) {
        if (line == "Collector : Renderables") {
            inCollectors = true;
        } else if (inCollectors && line.rfind("---", 0) == 0) {
            inCollectors = false;
        } else if (inCollectors) {
            auto const colon = line.rfind(" : ");
            if (colon != std::string::npos) {
                total += std::stoi(line.substr(colon + 3));
            }
        }
    }
    return total;
}

TEST(MapViewEngineIntegration, ConfiguredMapViewDrawsThroughTheEngineFrameLoop) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    MapViewHarness harness;
    MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    options.remoteFontLocation = server->tlsUrl("/fonts/");
    options.width = 320;
    options.height = 240;
    VARMO_START_MAP_VIEW_HARNESS(harness, options);

    auto const view = harness.makeMapView(*server, "engine-map-view");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }))
        << "the view was never built";
    ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";

    auto const site = fixtures::mapSampleSite();
    harness.lookAt(*view, site.centre.x, site.centre.y, 14);
    std::string report;
    bool shown = harness.framesUntil([&] {
        auto const frame = harness.readBack();
        FrameCheck check(*frame, *view);
        check.run();
        report = check.report.str();
        return check.passed();
    });
    if (!shown) {
        std::string framePath(VARMO_TEST_OUTPUT_DIR);
        framePath.append("/MapViewEngineIntegration.png");
        ADD_FAILURE() << "the frame never showed the sample map:\n"
                      << report << "frame written to " << harness.writeFrame(framePath);
        return;
    }
    std::string const state = harness.engine().getEngineState();
    EXPECT_NE(state.find(", State : created\n"), std::string::npos) << state;
    EXPECT_GT(collectedRenderables(state), 0) << state;
    EXPECT_NE(state.find("Engine state : running\n"), std::string::npos) << state;
}

// Where a pixel lies against the straight way from the background to a
// colour, which is where a fade of that colour over the background keeps it:
// how far along (0 the background, 1 the colour) and how far off it.
struct FadeStep {
    double along = 0;
    double off = 0;
};

FadeStep fadeStepOf(gles::Rgba const& seen, Rgb colour) {
    double const way[3] = {double(colour.r - kBackground.r), double(colour.g - kBackground.g),
                           double(colour.b - kBackground.b)};
    double const from[3] = {double(seen[0] - kBackground.r), double(seen[1] - kBackground.g),
                            double(seen[2] - kBackground.b)};
    double const length2 = way[0] * way[0] + way[1] * way[1] + way[2] * way[2];
    FadeStep step;
    step.along = (from[0] * way[0] + from[1] * way[1] + from[2] * way[2]) / length2;
    double off2 = 0;
    for (int i = 0; i < 3; ++i) {
        double const d = from[i] - step.along * way[i];
        off2 += d * d;
    }
    step.off = std::sqrt(off2);
    return step;
}

// The sample with its vector style naming a font the engine does not carry,
// which the font service sends at nginx's "/slow/" rate: a few seconds for a
// small font, so it arrives after the tiles and the layer reads them again.
constexpr char kSlowFontName[] = "Harbour Sans";
constexpr char kSmallFontFile[] = "/usr/share/fonts/truetype/noto/NotoSansLycian-Regular.ttf";

// The sample's tiles fade in over the background as they arrive, and a
// tile whose ground showed other content while it loaded takes that
// content's place at once. Each case makes its own view, moves the camera
// through its levels in turn and reads back every frame at a point of the
// area's fill until nothing is in flight and the fill is whole. The point
// must only ever move toward the style's colour, on the way from the
// background to it (no other palette). Faults it catches: a tile drawn once
// in full colour in the frame it arrives, before its fade's first step drops
// it to nearly nothing; a zoom out whose held tiles stand in for the new
// tile until it comes, which then fades in from the bare ground; a font
// arriving after the tiles, whose layer reads them again, taking the map
// off the screen until they are back and faded in.
TEST(MapViewEngineIntegration, TheMapNeverStepsBackTowardTheBackgroundWhileItsTilesArrive) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    struct Case {
        char const* name;
        std::vector<int> levels;
        bool slowFont = false;
    };
    Case const cases[] = {
        {"first-tiles", {14}},
        {"zoom-out", {16, 14}},
        {"font-after-tiles", {14}, true},
    };
    auto const site = fixtures::mapSampleSite();
    auto const fill = rgbOf(site.fillColour);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MapViewHarness harness;
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server->tlsUrl(c.slowFont ? "/slow/fonts/" : "/fonts/");
        if (c.slowFont) {
            std::ifstream in(kSmallFontFile, std::ios::binary);
            std::string const font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GT(font.size(), 1000u) << kSmallFontFile;
            server->writeFile(std::string("slow/fonts/") + kSlowFontName + ".otf", font);
        }
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        auto const view = harness.makeMapView(
            *server, std::string("engine-map-fade-") + c.name, "map",
            c.slowFont ? SampleMapService::FontSite(kSlowFontName) : SampleMapService::MilestoneSite());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }))
            << "the view was never built";
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
        auto const& content = view->getContentManager();
        ASSERT_TRUE(content);
        auto const& fonts = harness.engine().getFontManager();
        ASSERT_TRUE(fonts);
        // Until the font arrives the manager answers with its default one.
        auto const fontArrived = [&] {
            return !c.slowFont || fonts->getFont(kSlowFontName) !=
                                      fonts->getFont(geometry::font::FontManager::DEFAULT_FONT_NAME);
        };

        for (int level : c.levels) {
            harness.lookAt(*view, site.centre.x, site.centre.y, level);
            auto const ring = screenOf(
                *view, {site.polygonCentre.x + 0.5 * (site.polygonHalfSize + site.holeHalfSize), site.polygonCentre.y});
            std::vector<FadeStep> steps;
            bool const settled = harness.framesUntil([&] {
                auto const frame = harness.readBack();
                steps.push_back(fadeStepOf(gles::pixelAt(*frame, ring.first, ring.second), fill));
                return content->getPendingCount() == 0 && fontArrived() && steps.size() >= 2 &&
                       steps.back().along > 0.97 && steps[steps.size() - 2].along > 0.97;
            });
            std::ostringstream path;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (i == 0 || std::abs(steps[i].along - steps[i - 1].along) > 0.005) {
                    path << " frame " << i << ": " << steps[i].along;
                }
            }
            std::string const picture =
                std::string(VARMO_TEST_OUTPUT_DIR) + "/MapFade-" + c.name + "-" + std::to_string(level) + ".png";
            ASSERT_TRUE(settled) << "level " << level << ": the fill never settled at its colour at (" << ring.first
                                 << ", " << ring.second << "):" << path.str() << "\nframe written to "
                                 << harness.writeFrame(picture);
            // A step of the colour's quantisation either way is no flash.
            for (std::size_t i = 1; i < steps.size(); ++i) {
                EXPECT_GE(steps[i].along, steps[i - 1].along - 0.02)
                    << "level " << level << ": frame " << i << " fell back toward the background:" << path.str();
            }
            for (std::size_t i = 0; i < steps.size(); ++i) {
                EXPECT_LE(steps[i].off, 8.0)
                    << "level " << level << ": frame " << i << " is off the way from the background to the fill";
            }
        }
    }
}

}  // namespace
}  // namespace varmo::test::engine
