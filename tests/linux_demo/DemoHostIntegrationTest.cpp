// The demo program itself, on the sample map served by nginx over TLS: a
// headless run, and a window in an X server resized twice. The written
// read-backs must show the sample's polygon with its hole, the line with its
// outline and the label's text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/MapSample.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/platform/Image.h"
#include "DataPaths.h"

namespace varmo::demo {
namespace {

using fixtures::MapSampleSite;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb rgbOf(std::uint32_t rgba) {
    return {int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff)};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The map's clear colour, which shows in the polygon's hole.
constexpr Rgb kBackground{0xF2, 0xEF, 0xE9};

// What a frame of the sample map shows, found without knowing the camera's
// projection: the camera looks straight down on the site's centre with north
// up, so the texts lie right of the centre above the line, and the polygon's
// hole at the centre of its fill.
struct MapPicture {
    int fillPixels = 0;
    bool holeShowsBackground = false;
    int linePixels = 0;
    int lineWithOutline = 0;
    int textPixels = 0;
    std::string report;

    bool showsTheMap(int width, int height) const {
        int const area = width * height;
        return fillPixels > area / 200 && holeShowsBackground && linePixels > area / 2000 && lineWithOutline > 0 &&
               textPixels >= 80;
    }
};

MapPicture look(platform::Image const& frame) {
    MapSampleSite const site = fixtures::mapSampleSite();
    Rgb const fill = rgbOf(site.fillColour);
    Rgb const line = rgbOf(site.lineColour);
    Rgb const outline = rgbOf(site.lineOutlineColour);
    int const w = frame.width();
    int const h = frame.height();
    auto at = [&](int x, int y) {
        auto const* p = frame.pixels().data() + (std::size_t(y) * w + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    };
    MapPicture out;
    int left = w, right = -1, top = h, bottom = -1;
    int lineTop = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb const c = at(x, y);
            if (near(c, fill, 24)) {
                ++out.fillPixels;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else if (near(c, line, 32)) {
                ++out.linePixels;
                lineTop = std::min(lineTop, y);
                for (int dy = 1; dy <= 12 && y + dy < h; ++dy) {
                    if (near(at(x, y + dy), outline, 32)) {
                        ++out.lineWithOutline;
                        break;
                    }
                }
            }
        }
    }
    // The texts (the tile's label and the POI) are right of the centre and
    // above the line: the dark pixels there, text colour and anti-aliased
    // edge, clear of the line's dark outline.
    for (int y = 0; y < std::min(h, lineTop - 12); ++y) {
        for (int x = w / 2; x < w; ++x) {
            Rgb const c = at(x, y);
            if (c.r <= 96 && c.g <= 96 && c.b <= 96) {
                ++out.textPixels;
            }
        }
    }
    if (right >= 0) {
        Rgb const c = at((left + right) / 2, (top + bottom) / 2);
        out.holeShowsBackground = near(c, kBackground, 12);
        out.report += "fill box " + std::to_string(left) + ".." + std::to_string(right) + " x " +
                      std::to_string(top) + ".." + std::to_string(bottom) + ", its centre " + std::to_string(c.r) +
                      "," + std::to_string(c.g) + "," + std::to_string(c.b) + "\n";
    }
    out.report += "fill " + std::to_string(out.fillPixels) + ", line " + std::to_string(out.linePixels) +
                  " (outlined " + std::to_string(out.lineWithOutline) + ", top row " + std::to_string(lineTop) +
                  "), text " + std::to_string(out.textPixels) + "\n";
    return out;
}

class DemoHostIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name.find("Window") != std::string::npos && std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display: the .x11 entry runs this";
        }
        server = std::make_unique<test::NginxServer>();
        server->start();
        VARMO_REQUIRE_SERVER(server.get());
        site = server->tlsUrl("/");
        fixtures::writeMapSampleSet(server->docRoot(), site);
    }

    // The program with the service, CA and camera of the sample; answers its
    // result. Run from the build tree, it finds the SDK's resources without
    // being told.
    test::ProcessResult runDemo(std::vector<std::string> arguments) const {
        MapSampleSite const s = fixtures::mapSampleSite();
        // Caches and documents of this run only: a disk cache of an earlier
        // run would hand out its documents, which name another server port.
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "VARMO_RESOURCE_DIR",
                                         "XDG_CACHE_HOME=" + out.file("cache"),
                                         "XDG_DATA_HOME=" + out.file("data"),
                                         VARMO_DEMO_PROGRAM,
                                         "--service",
                                         site + "v1/view/Z4Rv2/",
                                         "--ca-file",
                                         server->caFile(),
                                         "--camera",
                                         std::to_string(s.centre.x) + "," + std::to_string(s.centre.y) + "," +
                                             std::to_string(1.6 * s.tileSize)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::runProcess(argv);
    }

    // The written frame, checked; a frame that does not show the map is kept
    // in the test output folder.
    void expectMap(std::string const& png, int width, int height) const {
        SCOPED_TRACE(png);
        auto const frame = platform::Image::fromFile(png);
        ASSERT_TRUE(frame) << "no PNG written";
        ASSERT_EQ(frame->width(), width);
        ASSERT_EQ(frame->height(), height);
        MapPicture const picture = look(*frame);
        EXPECT_TRUE(picture.showsTheMap(width, height)) << picture.report;
        if (!picture.showsTheMap(width, height)) {
            char const* folder = std::getenv("VARMO_TEST_OUTPUT_DIR");
            auto const keep = std::filesystem::path(folder != nullptr ? folder : "/tmp") /
                              ("demo-" + std::filesystem::path(png).filename().string());
            std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << "frame kept as " << keep;
        }
    }

    std::unique_ptr<test::NginxServer> server;
    std::string site;
    test::ScopedTempDir out{"varmo-demo-run"};
};

TEST_F(DemoHostIntegration, OffscreenRunWritesTheSampleMap) {
    auto const result = runDemo({"--offscreen", "--frames", "240", "--size", "320x240", "--png", out.file("demo.png"),
                                 "--frame-log", out.file("frames.txt")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    expectMap(out.file("demo.png"), 320, 240);
    EXPECT_NE(result.out.find("drawn "), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::exists(out.file("frames.txt")));
}

// Run in an X server by its own ctest entry; skipped without a display.
TEST_F(DemoHostIntegration, WindowResizedTwiceKeepsDrawingTheMapAtEachSize) {
    auto const result = runDemo({"--frames", "150", "--size", "320x240", "--resize", "400x300", "--resize", "240x320",
                                 "--png", out.file("window.png")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    expectMap(out.file("window-1.png"), 320, 240);
    expectMap(out.file("window-2.png"), 400, 300);
    expectMap(out.file("window.png"), 240, 320);
}

}  // namespace
}  // namespace varmo::demo
