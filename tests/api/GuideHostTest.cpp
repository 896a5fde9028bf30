// The host of tests/api/guide_host, written from the guide and the installed
// headers alone, built against a fresh install and run against the local
// TLS server serving the sample map: its first complete frame shows the
// map, its animated camera ends where it asked, its tap on a POI answers
// that POI, its snapshot shows the map and the information window it opened
// on the tap, and it tears down cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>

#include "DataPaths.h"
#include "api/InstalledHostChecks.h"
#include "fixtures/MapSample.h"
#include "net/SharedServer.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/platform/Image.h"

namespace varmo::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

TEST(GuideHostIntegration, TheHostOfTheGuideDrawsMovesTapsSnapsAndTearsDown) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    ScopedTempDir work("varmo-guide-host");
    std::string const prefix = work.file("prefix");
    auto const install = runProcess({VARMO_CMAKE, "--install", VARMO_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << describe(install);
    std::string const build = work.file("build");
    auto const configure = runProcess({VARMO_CMAKE, "-S", VARMO_GUIDE_HOST_SOURCE, "-B", build, "-G", "Ninja",
                                       "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_BUILD_TYPE=Release"});
    ASSERT_EQ(configure.exitCode, 0) << describe(configure);
    auto const built = runProcess({VARMO_CMAKE, "--build", build});
    ASSERT_EQ(built.exitCode, 0) << describe(built);

    std::string const baseUrl = server->tlsUrl("/guide-host/");
    fixtures::writeSampleFiles(fs::path(server->docRoot()) / "guide-host", fixtures::mapSampleSet(baseUrl));
    auto const site = fixtures::mapSampleSite();
    // It starts over the site's centre, which the polygon covers, and flies
    // to the middle of the polygon's hole, where it puts its own things.
    auto const start = bridge::QMCoordConverter::to4326(site.centre.x, site.centre.y);
    auto const hole = bridge::QMCoordConverter::to4326(site.polygonCentre.x, site.polygonCentre.y);
    auto const pair = [](auto const& wgs) {
        return std::to_string(wgs.x) + "," + std::to_string(wgs.y);
    };
    fs::path const run = work.file("run");
    for (char const* sub : {"home", "cache", "data", "tmp"}) {
        fs::create_directories(run / sub);
    }
    std::string const first = (run / "first.png").string();
    std::string const snapshot = (run / "snapshot.png").string();
    auto const result = runProcess(
        {"env", "-u", "VARMO_RESOURCE_DIR", "-C", run.string(), "HOME=" + (run / "home").string(),
         "XDG_CACHE_HOME=" + (run / "cache").string(), "XDG_DATA_HOME=" + (run / "data").string(),
         "TMPDIR=" + (run / "tmp").string(), "LP_NUM_THREADS=2", build + "/guide_host", "--service",
         baseUrl + "v1/view/Z4Rv2/", "--ca-file", server->caFile(), "--png", snapshot, "--first-png", first,
         "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--centre", pair(start), "--target",
         pair(hole)});
    ASSERT_EQ(result.exitCode, 0) << describe(result);

    // Its standard output is its own lines; the engine reported no error
    // but the second map's missing document.
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("guide_host: ")) << line;
    }
    std::istringstream errors(result.err);
    for (std::string line; std::getline(errors, line);) {
        if (line.find("map error") != std::string::npos) {
            EXPECT_NE(line.find("/no-such-view"), std::string::npos) << line;
        }
    }

    // The first complete frame: the polygon of the site's tiles around it.
    auto const firstFrame = platform::Image::fromFile(first);
    ASSERT_NE(firstFrame, nullptr) << describe(result);
    EXPECT_GT(countNear(*firstFrame, site.fillColour), 1000) << "the first complete frame shows no map";

    // The animation ended at the target, level and turn it asked for.
    std::smatch camera;
    ASSERT_TRUE(std::regex_search(result.out, camera,
                                  std::regex(R"(camera at ([-0-9.]+),([-0-9.]+) level (\d+) rotation ([-0-9.]+) )"
                                             R"(tilt ([-0-9.]+))")))
        << result.out;
    EXPECT_NEAR(std::stod(camera[1]), hole.x, 1e-4);
    EXPECT_NEAR(std::stod(camera[2]), hole.y, 1e-4);
    EXPECT_EQ(camera[3], "15");
    EXPECT_NEAR(std::stod(camera[4]), std::numbers::pi / 6, 0.01);
    EXPECT_NEAR(std::stod(camera[5]), std::numbers::pi / 9, 0.01);

    // The tap at the view's middle answered the POI there, and no other.
    EXPECT_NE(result.out.find("guide_host: tapped target of places\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("guide_host: tapped p"), std::string::npos) << result.out;
    // A double tap there answered it again, and a tap on the window's text
    // named the text.
    EXPECT_NE(result.out.find("guide_host: double-tapped target\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("guide_host: the window's tap names name\n"), std::string::npos) << result.out;

    // The snapshot: the map around the hole and the window's body.
    auto const picture = platform::Image::fromFile(snapshot);
    ASSERT_NE(picture, nullptr) << describe(result);
    EXPECT_EQ(picture->width(), kWidth);
    EXPECT_EQ(picture->height(), kHeight);
    EXPECT_GT(countNear(*picture, site.fillColour), 1000) << "the snapshot shows no map";
    // The body asked for 120 x 40 draws about 60 x 17 at scale 1: what is
    // asked for is that it is there.
    EXPECT_GT(countNear(*picture, 0xC020A0FF), 400) << "the snapshot shows no information window";

    // Paused, the host's loop sleeps in its wait instead of turning.
    std::smatch paused;
    ASSERT_TRUE(std::regex_search(result.out, paused,
                                  std::regex(R"(paused for a second: (\d+) loop turns, a frame due after: (\w+))")))
        << result.out;
    std::cout << "guide_host " << paused[0] << "\n";
    EXPECT_LE(std::stoi(paused[1]), 3) << result.out;
    EXPECT_EQ(paused[2], "yes");

    EXPECT_NE(result.out.find("guide_host: view map goes\nguide_host: torn down\n"), std::string::npos)
        << result.out;
    // A host that ends its map from within a view's failure callback.
    EXPECT_TRUE(result.out.ends_with("guide_host: the second map ended in its failure callback\n")) << result.out;
}

}  // namespace
}  // namespace varmo::test
