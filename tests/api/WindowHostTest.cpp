// The window host of examples/window_host as a desktop developer gets it:
// the SDK installed into a fresh prefix, the host built out of tree against
// it, and run in a window of an X server of its own (Xvfb) against the local
// TLS server serving the sample map. Its first complete frame must show the
// map, a drag with the mouse (xdotool) must move the camera, and its q key
// must end it with status 0.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

std::string fileText(fs::path const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool onPath(char const* program) {
    return runProcess({"sh", "-c", std::string("command -v ") + program}).exitCode == 0;
}

TEST(WindowHostIntegration, ItShowsTheMapInItsWindowADragMovesTheCameraAndItEndsCleanly) {
    for (char const* program : {"Xvfb", "xdotool"}) {
        if (!onPath(program)) {
            if (std::getenv("CI") != nullptr) {
                FAIL() << program << " is missing";
            }
            GTEST_SKIP() << program << " is missing";
        }
    }
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    ScopedTempDir work("varmo-window-host");
    std::string const prefix = work.file("prefix");
    auto const install = runProcess({VARMO_CMAKE, "--install", VARMO_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << describe(install);

    std::string const baseUrl = server->tlsUrl("/window-host/");
    fixtures::writeSampleFiles(fs::path(server->docRoot()) / "window-host", fixtures::mapSampleSet(baseUrl));
    auto const site = fixtures::mapSampleSite();
    auto const start = bridge::QMCoordConverter::to4326(site.centre.x, site.centre.y);

    std::string const build = work.file("build");
    auto const configure = runProcess({VARMO_CMAKE, "-S", VARMO_WINDOW_HOST_SOURCE, "-B", build, "-G", "Ninja",
                                       "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_BUILD_TYPE=Release"});
    ASSERT_EQ(configure.exitCode, 0) << describe(configure);
    auto const built = runProcess({VARMO_CMAKE, "--build", build});
    ASSERT_EQ(built.exitCode, 0) << describe(built);

    fs::path const run = work.file("run");
    for (char const* sub : {"home", "cache", "data", "config", "tmp"}) {
        fs::create_directories(run / sub);
    }
    std::string const out = (run / "out.txt").string();
    std::string const png = (run / "first.png").string();
    auto const result = runProcess(
        {"env", "-u", "VARMO_RESOURCE_DIR", "-u", "DEBUG_CONSOLE", "HOME=" + (run / "home").string(),
         "XDG_CACHE_HOME=" + (run / "cache").string(), "XDG_DATA_HOME=" + (run / "data").string(),
         "XDG_CONFIG_HOME=" + (run / "config").string(), "TMPDIR=" + (run / "tmp").string(), "LP_NUM_THREADS=2",
         "VARMO_XVFB_SCREEN=800x600x24", VARMO_XVFB_SCRIPT, VARMO_WINDOW_HOST_DRIVER, out, build + "/window_host",
         "--service", baseUrl + "v1/view/Z4Rv2/", "--ca-file", server->caFile(), "--center",
         std::to_string(start.x) + "," + std::to_string(start.y), "--level", "14", "--size", "480x320", "--png",
         png, "--seconds", "400"});
    std::string const printed = fileText(out);
    std::string const errors = fileText(out + ".err");
    ASSERT_EQ(result.exitCode, 0) << describe(result) << "\n--- host out\n" << printed << "\n--- host err\n"
                                  << errors;

    // Its standard output is its own lines only.
    std::istringstream lines(printed);
    std::vector<std::string> centres;
    std::regex const idle("^window_host: drawn and idle ([0-9]+) centre (.*)$");
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("window_host: ")) << line;
        std::smatch match;
        if (std::regex_match(line, match, idle)) {
            centres.push_back(match[2].str());
        }
    }
    ASSERT_GE(centres.size(), 2u) << printed;
    // The first settled map is over the centre the host was started with,
    // within about a pixel at level 14: nothing moved it before the drag.
    std::smatch first;
    ASSERT_TRUE(std::regex_match(centres[0], first, std::regex(R"(([-0-9.]+),([-0-9.]+))"))) << printed;
    EXPECT_NEAR(std::stod(first[1]), start.x, 1e-4) << printed;
    EXPECT_NEAR(std::stod(first[2]), start.y, 1e-4) << printed;
    EXPECT_NE(centres[1], centres[0]) << "the drag did not move the camera";
    EXPECT_NE(printed.find("frames per second drawn, first complete frame"), std::string::npos) << printed;

    auto const frame = platform::Image::fromFile(png);
    ASSERT_NE(frame, nullptr) << errors;
    EXPECT_GT(countNear(*frame, site.fillColour), 1000) << "the polygon's tile was never drawn in the window";
}

}  // namespace
}  // namespace varmo::test
