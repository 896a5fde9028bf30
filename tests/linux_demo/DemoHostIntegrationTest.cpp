// The demo program itself, on the sample map served by nginx over TLS:
// headless runs with and without a frame count, a second run served from the
// disk cache, starts that must fail, and a window in an X server resized
// twice. The written read-backs must show the sample's polygon with its hole,
// the line with its outline and the label's text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/MapSample.h"
#include "linux_demo/MapPicture.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/platform/Image.h"
#include "DataPaths.h"

namespace varmo::demo {
namespace {

using test_picture::look;
using test_picture::MapPicture;

class DemoHostIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        windowed = name.find("Window") != std::string::npos;
        if (windowed && std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display: the .x11 entry runs this";
        }
        server = std::make_unique<test::NginxServer>();
        server->start();
        VARMO_REQUIRE_SERVER(server.get());
        site = server->tlsUrl("/");
        fixtures::writeMapSampleSet(server->docRoot(), site);
    }

    // The program with the service and CA of the sample, its caches in
    // `home` (one per server: a cached view document names its server's
    // port); answers its result. Run from the build tree, it finds the SDK's
    // resources without being told.
    test::ProcessResult runDemo(std::vector<std::string> arguments, std::string const& home = "home",
                                std::vector<std::string> environment = {}) const {
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "VARMO_RESOURCE_DIR",
                                         "LP_NUM_THREADS=2",
                                         "XDG_CACHE_HOME=" + out.file(home + "/cache"),
                                         "XDG_DATA_HOME=" + out.file(home + "/data"),
                                         "XDG_CONFIG_HOME=" + out.file(home + "/config")};
        if (!windowed) {
            // Headless because there is no display, not because it was asked.
            argv.insert(argv.begin() + 1, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"});
        }
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {VARMO_DEMO_PROGRAM, "--service", site + "v1/view/Z4Rv2/", "--ca-file",
                                 server->caFile(), "--timeout", "60"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::runProcess(argv);
    }

    // Requests of the sample's view document, tiles and styles that sent a
    // body, and those that were answered "not modified".
    struct Downloads {
        int full = 0;
        int notModified = 0;
        std::string fullUris;
    };
    Downloads downloadsSince(std::size_t first) const {
        Downloads counted;
        auto const log = server->accessLog();
        for (std::size_t i = first; i < log.size(); ++i) {
            if (log[i].status == 200) {
                ++counted.full;
                counted.fullUris += log[i].uri + "\n";
            } else if (log[i].status == 304) {
                ++counted.notModified;
            }
        }
        return counted;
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
    bool windowed = false;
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

TEST_F(DemoHostIntegration, HeadlessRunWithoutAFrameCountEndsOnceTheMapIsDrawnAndIdle) {
    auto const result = runDemo({"--size", "320x240", "--png", out.file("idle.png")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("no display: drawing headless"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("addViewSucceeded"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("drawn and idle"), std::string::npos) << result.out;
    expectMap(out.file("idle.png"), 320, 240);
}

TEST_F(DemoHostIntegration, ASecondRunIsServedFromTheDiskCacheAndFreshEmptiesIt) {
    // Served with a lifetime (Cache-Control max-age), so that cached copies
    // are fresh for the second run.
    site = server->tlsUrl("/cached/");
    fixtures::writeMapSampleSet(server->docRoot() + "/cached", site);
    auto const first = runDemo({"--offscreen", "--size", "320x240", "--png", out.file("first.png")});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    Downloads const initial = downloadsSince(0);
    EXPECT_GT(initial.full, 0) << "the first run downloads the map";

    auto const logged = server->accessLog().size();
    auto const second = runDemo({"--offscreen", "--size", "320x240", "--png", out.file("second.png")});
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    Downloads const cached = downloadsSince(logged);
    EXPECT_EQ(cached.full, 0) << "revalidations or nothing, not full downloads:\n" << cached.fullUris;
    expectMap(out.file("second.png"), 320, 240);
    auto const a = platform::Image::fromFile(out.file("first.png"));
    auto const b = platform::Image::fromFile(out.file("second.png"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels(), b->pixels()) << "the same snapshot";

    auto const beforeFresh = server->accessLog().size();
    auto const fresh = runDemo({"--offscreen", "--fresh", "--size", "320x240", "--png", out.file("fresh.png")});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.out << fresh.err;
    EXPECT_EQ(downloadsSince(beforeFresh).full, initial.full) << "emptied caches download everything again";
    expectMap(out.file("fresh.png"), 320, 240);
}

TEST_F(DemoHostIntegration, BadStartsEndWithTheirStatusAndALineSayingWhy) {
    struct Case {
        char const* name;
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        int exitCode;
        char const* says;
    };
    std::vector<Case> const cases = {
        // glvnd finds no vendor library: no EGL display at all.
        {"no EGL display", {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json"}, {"--offscreen"}, 1,
         "no EGL display"},
        {"no SDK resources", {}, {"--offscreen", "--resources", out.file("nothing/varmo")}, 1, "no SDK resources found"},
        {"a view document the server cannot serve", {}, {"--offscreen", "--service", site + "v1/view/missing/"}, 2,
         "addViewFailed"},
        {"an option it does not know", {}, {"--camera", "1,2,3"}, 1, "unknown option"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--size", "64x48", "--png", out.file("bad.png")});
        auto const result = runDemo(arguments, std::string("bad-") + std::to_string(&c - cases.data()), c.environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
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
