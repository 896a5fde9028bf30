// The minimal host of examples/host_minimal as a host developer gets it:
// the SDK installed into a fresh prefix, the host configured and built out
// of tree against it with find_package and again with pkg-config, and each
// build run against the local TLS server serving the sample map, in folders
// of its own. Its PNG must show the map where its camera move put it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Of the square of side 2 × half around the image's centre, the pixels near
// the colour.
int countNearCentre(platform::Image const& image, std::uint32_t colour, int half) {
    int count = 0;
    for (int y = image.height() / 2 - half; y < image.height() / 2 + half; ++y) {
        for (int x = image.width() / 2 - half; x < image.width() / 2 + half; ++x) {
            count += pixelNear(image.pixels(), (static_cast<std::size_t>(y) * image.width() + x) * 4, colour) ? 1 : 0;
        }
    }
    return count;
}

// Every regular file under root, relative to it.
std::vector<std::string> filesUnder(fs::path const& root) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file()) {
            files.push_back(fs::relative(it->path(), root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Where the host would write with its folders taken from the user's
// environment: entries named after it there show it ignored the folders it
// was given.
std::vector<std::string> userEntriesOfTheHost() {
    std::vector<fs::path> places{fs::temp_directory_path(), "/tmp"};
    if (char const* home = std::getenv("HOME")) {
        for (char const* sub : {"", ".cache", ".local/share", ".config"}) {
            places.push_back(fs::path(home) / sub);
        }
    }
    std::vector<std::string> found;
    for (auto const& place : places) {
        std::error_code error;
        for (auto it = fs::directory_iterator(place, error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            if (it->path().filename().string().find("host_minimal") != std::string::npos) {
                found.push_back(it->path().string());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(MinimalHostIntegration, BuiltBothWaysItDrawsTheServedMapWhereItsCameraMoved) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    ScopedTempDir work("varmo-minimal-host");
    std::string const prefix = work.file("prefix");
    auto const install = runProcess({VARMO_CMAKE, "--install", VARMO_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << describe(install);

    // The sample map under its own folder of the server, for this server's
    // address.
    std::string const baseUrl = server->tlsUrl("/minimal-host/");
    fixtures::writeSampleFiles(fs::path(server->docRoot()) / "minimal-host", fixtures::mapSampleSet(baseUrl));
    auto const site = fixtures::mapSampleSite();
    // It starts over the site's centre, which the polygon covers, and moves
    // to the middle of the polygon's hole: the centre of the frame then
    // shows the ground, the polygon all around it.
    auto const start = bridge::QMCoordConverter::to4326(site.centre.x, site.centre.y);
    auto const hole = bridge::QMCoordConverter::to4326(site.polygonCentre.x, site.polygonCentre.y);
    auto const pair = [](auto const& wgs) {
        return std::to_string(wgs.x) + "," + std::to_string(wgs.y);
    };
    std::vector<std::string> const before = userEntriesOfTheHost();

    for (std::string const way : {"cmake", "pkg-config"}) {
        SCOPED_TRACE(way);
        std::string const build = work.file("build-" + way);
        auto const configure =
            runProcess({"env", "PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig", VARMO_CMAKE, "-S",
                        VARMO_HOST_MINIMAL_SOURCE, "-B", build, "-G", "Ninja", "-DVARMO_FIND=" + way,
                        "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_BUILD_TYPE=Release"});
        ASSERT_EQ(configure.exitCode, 0) << describe(configure);
        auto const built = runProcess({VARMO_CMAKE, "--build", build});
        ASSERT_EQ(built.exitCode, 0) << describe(built);

        // Its home, caches, data, settings, temporary files and working
        // folder are the run's folder; the resources are the prefix's.
        fs::path const run = work.file("run-" + way);
        for (char const* sub : {"home", "cache", "data", "config", "tmp"}) {
            fs::create_directories(run / sub);
        }
        std::string const png = (run / "frame.png").string();
        auto const result = runProcess(
            {"env", "-u", "VARMO_RESOURCE_DIR", "-u", "DEBUG_CONSOLE", "-C", run.string(),
             "HOME=" + (run / "home").string(), "XDG_CACHE_HOME=" + (run / "cache").string(),
             "XDG_DATA_HOME=" + (run / "data").string(), "XDG_CONFIG_HOME=" + (run / "config").string(),
             "TMPDIR=" + (run / "tmp").string(), "LP_NUM_THREADS=2", build + "/host_minimal", "--service",
             baseUrl + "v1/view/Z4Rv2/", "--ca-file", server->caFile(), "--png", png, "--size",
             std::to_string(kWidth) + "x" + std::to_string(kHeight), "--center", pair(start), "--level", "14",
             "--target", pair(hole), "--target-level", "15"});
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_NE(result.out.find("first complete frame of the map"), std::string::npos) << result.out;
        // Its standard output is its own: the library writes nothing there.
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(line.starts_with("host_minimal: ")) << line;
        }

        auto const frame = platform::Image::fromFile(png);
        ASSERT_NE(frame, nullptr) << describe(result);
        EXPECT_EQ(frame->width(), kWidth);
        EXPECT_EQ(frame->height(), kHeight);
        EXPECT_GT(countNear(*frame, site.fillColour), 1000) << "the polygon's tile was never drawn";
        EXPECT_EQ(countNearCentre(*frame, site.fillColour, 10), 0) << "the camera did not move into the hole";

        // Only the caches and data it was pointed at, and its PNG; nothing
        // left in its temporary folder, its home or its working folder.
        for (auto const& file : filesUnder(run)) {
            EXPECT_TRUE(file == "frame.png" || file.starts_with("cache/") || file.starts_with("data/") ||
                        file.starts_with("config/"))
                << file;
        }
    }
    EXPECT_EQ(userEntriesOfTheHost(), before);

    // The CA file is what the server is verified against: with an unrelated
    // one the view cannot be built and nothing is written.
    fs::path const refused = work.file("run-foreign-ca");
    fs::create_directories(refused);
    auto const result = runProcess(
        {"env", "-C", refused.string(), "XDG_CACHE_HOME=" + (refused / "cache").string(),
         "XDG_DATA_HOME=" + (refused / "data").string(), "LP_NUM_THREADS=2", work.file("build-cmake/host_minimal"),
         "--service", baseUrl + "v1/view/Z4Rv2/", "--ca-file", server->foreignCaFile(), "--png",
         (refused / "frame.png").string(), "--center", pair(start), "--level", "14", "--target", pair(hole),
         "--target-level", "15"});
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    EXPECT_NE(result.err.find("(tls)"), std::string::npos) << "the reason reaches the host: " << describe(result);
    EXPECT_FALSE(fs::exists(refused / "frame.png"));
}

}  // namespace
}  // namespace varmo::test
