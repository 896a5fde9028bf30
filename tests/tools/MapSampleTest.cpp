// The sample map's file set: what a server folder needs for a map view, every
// level of tiles down to the deepest, and the label and the POI written once
// per level.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/MapSample.h"
#include "support/ChildProcess.h"
#include "support/ScopedTempDir.h"
#include "DataPaths.h"

namespace varmo::fixtures {
namespace {

// Copies every byte, zeros included, so binary tiles can be searched for a label just like the
// JSON documents.
std::string text(Bytes const& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(MapSampleTest, DocumentsNameTheServedAddressAndTilesCoverEveryLevelWithOneLabelEach) {
    std::string const base = "https://127.0.0.1:9443/sample/";
    auto const files = mapSampleSet(base);
    auto const site = mapSampleSite();

    std::map<std::string, Bytes> byPath;
    for (auto const& file : files) {
        // On a repeated path emplace keeps the first entry and returns false, which is how a file
        // written twice shows up.
        EXPECT_TRUE(byPath.emplace(file.path, file.bytes).second) << "written twice: " << file.path;
    }
    // A missing path makes at() throw, which fails the test here rather than searching an empty
    // document.
    auto const document = text(byPath.at("v1/view/Z4Rv2/varmomap/map"));
    EXPECT_NE(document.find(base + "tiles/vector/[z]/[x]/[y].w8q"), std::string::npos);
    EXPECT_NE(document.find(base + "styles/vector/default.json"), std::string::npos);
    EXPECT_NE(document.find("\"" + site.layerId + "\""), std::string::npos);
    EXPECT_NE(document.find(base + "poi/[z]/[x]/[y].json"), std::string::npos);
    EXPECT_NE(document.find("\"" + site.poiLayerId + "\""), std::string::npos);
    // The suffix follows "@2x", giving names such as styles/vector/default@2x-1.5x.json. Each
    // scale needs a file for the vector style and one for the POI style.
    for (char const* scale : {"-1.5x", "-2x", "-2.5x", "-3x"}) {
        EXPECT_EQ(byPath.count(std::string("styles/vector/default@2x") + scale + ".json"), 1u) << scale;
        EXPECT_EQ(byPath.count(std::string("styles/poi/default@2x") + scale + ".json"), 1u) << scale;
    }

    std::map<int, int> tilesPerLevel;
    std::map<int, int> labelsPerLevel;
    std::map<int, int> poisPerLevel;
    for (auto const& [path, bytes] : byPath) {
        if (path.rfind("poi/", 0) == 0) {
            // Dropping the four characters of "poi/" leaves the level in front, and stoi stops at
            // the next slash: "poi/12/5/7.json" counts for level 12.
            ++poisPerLevel[std::stoi(path.substr(4))];
            EXPECT_NE(text(bytes).find(site.poiText), std::string::npos) << path;
            continue;
        }
        if (path.rfind("tiles/vector/", 0) != 0) {
            continue;
        }
        // The prefix "tiles/vector/" is 13 characters long.
        int const level = std::stoi(path.substr(13));
        ++tilesPerLevel[level];
        EXPECT_EQ(text(bytes).substr(0, 2), "W8") << path;
        // Counts tiles that contain the label, not occurrences, so a total of 1 means that a
        // single tile of the level carries it.
        if (text(bytes).find(site.labelText) != std::string::npos) {
            ++labelsPerLevel[level];
        }
    }
    // Indexing a map creates a zero for a level never seen, so a gap in the levels fails these
    // checks.
    for (int level = 0; level <= kMapSampleMaxLevel; ++level) {
        EXPECT_GE(tilesPerLevel[level], 1) << level;
        EXPECT_EQ(labelsPerLevel[level], 1) << level;
        EXPECT_EQ(poisPerLevel[level], 1) << level;
    }
    EXPECT_GT(tilesPerLevel[kMapSampleMaxLevel], 1) << "the deepest level spans several tiles";
}

// The tool writes into the folder it is given: an option must never be taken
// for one. Run from an empty folder, which must stay empty.
TEST(MapSampleTool, OptionsPrintTheUsageAndWriteNothing) {
    // usageOnStdout selects the stream that must hold the usage text: stdout when help was asked
    // for, stderr when the arguments were rejected.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        bool usageOnStdout;
    };
    // Help wins wherever it stands, even after a folder name, and exits with 0. Unknown options, a
    // lone dash among them, exit with 2.
    std::vector<Case> const cases{
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"--help", "https://127.0.0.1:8443/"}, 0, true},
        {{"sample", "--help"}, 0, true},
        {{"--version"}, 2, false},
        {{"-"}, 2, false},
        {{"sample", "-o"}, 2, false},
    };
    varmo::test::ScopedTempDir folder("varmo-sample-tool");
    // The working directory belongs to the whole process, so it is saved here and put back after
    // the loop for the tests that follow.
    auto const previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (auto const& c : cases) {
        std::vector<std::string> argv{VARMO_SAMPLE_DATA_TOOL};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto const result = varmo::test::runProcess(argv);
        // Names the case by its first two arguments; front() requires every case to have at least
        // one.
        std::string const what = c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
        EXPECT_EQ(result.exitCode, c.exitCode) << what;
        EXPECT_NE((c.usageOnStdout ? result.out : result.err).find("usage:"), std::string::npos) << what;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << what;
    }
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace varmo::fixtures
