// The resource bundle lookup over a temporary application resource directory,
// over the default directory from the build tree, and from an installed
// prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ScopedTempDir.h"
#include "varmo/api/view/PublicApiResources.h"
#include "varmo/platform/HostBundle.h"
#include "DataPaths.h"

namespace varmo::sdk {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent directories first, so a caller can name a nested path in a tree that
// does not exist yet. The stream is a temporary, so it is flushed and closed at the end of the
// statement and the file is complete before any lookup runs.
void writeFile(fs::path const& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "<plist version=\"1.0\"><dict/></plist>\n";
}

// Restores the default directory after a test that set its own.
class PublicResourcesTest : public ::testing::Test {
protected:
    // The directory is set through a static call and would otherwise carry over into the next
    // test. GoogleTest runs TearDown after a failed assertion too.
    void TearDown() override { PublicApiResources::setApplicationResourceDirectory(""); }
};

TEST_F(PublicResourcesTest, TheFirstBundleInNameOrderHoldingTheMarkerIsTheAnswer) {
    struct Case {
        char const* name;
        std::vector<std::string> directories;  // bundles without the marker
        std::vector<std::string> markers;      // bundles with it
        std::vector<std::string> files;        // anything else, relative to the root
        std::optional<std::string> expected;
    } const cases[] = {
        {"only the second holds it", {"a.bundle"}, {"b.bundle"}, {}, "b.bundle"},
        {"name order, not creation order", {}, {"b", "a"}, {}, "a"},
        {"byte order: upper case first", {}, {"z", "Z"}, {}, "Z"},
        {"none holds it", {"a", "b"}, {}, {}, std::nullopt},
        {"an empty directory", {}, {}, {}, std::nullopt},
        {"a plain file is skipped", {}, {"b"}, {"a", "a.plist"}, "b"},
        {"the marker's name without its type", {"a"}, {}, {"a/assets/VarmoMapsSDKBundle"}, std::nullopt},
        {"the marker at the bundle's top level", {}, {}, {"a/VarmoMapsSDKBundle.plist"}, std::nullopt},
        {"a directory named like the marker", {"a/assets/VarmoMapsSDKBundle.plist"}, {}, {}, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        varmo::test::ScopedTempDir root("sdk-bundles");
        for (auto const& d : c.directories) {
            // Missing parents are made as well, so "a/assets/VarmoMapsSDKBundle.plist" becomes
            // three nested directories, the last one bearing the marker's name.
            fs::create_directories(root.file(d));
        }
        for (auto const& m : c.markers) {
            // The marker path is relative to the bundle. Markers are written in list order, so for
            // {"b", "a"} the bundle b exists before a, and the expected "a" cannot come from
            // creation order.
            writeFile(root.file(m) + "/" + PublicApiResources::kMarkerResource);
        }
        for (auto const& f : c.files) {
            writeFile(root.file(f));
        }
        // Set once the tree is filled, so the lookup sees the finished layout.
        PublicApiResources::setApplicationResourceDirectory(root.path());
        // The flag must not change the answer, so each layout is asked with both values.
        for (bool const open : {true, false}) {
            // The table names bundles relative to the root, while the lookup answers with a full
            // path. A case without a bundle stays nullopt and is not turned into a path.
            std::optional<std::string> const expected =
                c.expected ? std::optional<std::string>(root.file(*c.expected)) : std::nullopt;
            EXPECT_EQ(PublicApiResources::resourceBundleWithOpen(open), expected) << "open " << open;
        }
    }
}

// Covers two unusable settings: a path that does not exist and a path that is a plain file. Both
// must give an empty answer, not an exception.
TEST_F(PublicResourcesTest, AMissingApplicationDirectoryHasNoBundle) {
    varmo::test::ScopedTempDir root("sdk-bundles");
    PublicApiResources::setApplicationResourceDirectory(root.file("missing"));
    EXPECT_EQ(PublicApiResources::resourceBundleWithOpen(true), std::nullopt);
    writeFile(root.file("plain"));
    PublicApiResources::setApplicationResourceDirectory(root.file("plain"));
    EXPECT_EQ(PublicApiResources::resourceBundleWithOpen(true), std::nullopt);
}

// From the build tree the default directory is the one holding the SDK's
// resource directory, and the bundle found is that directory with the
// assembled assets.
TEST_F(PublicResourcesTest, TheDefaultDirectoryFindsTheSdkResourcesOfTheBuildTree) {
    std::string const sdk = platform::SdkBundle::main().resourceDirectory;
    // Normalising is purely textual: it folds "." and ".." parts without asking the disk. The test
    // stops here on a mismatch because the checks below are all derived from this path.
    ASSERT_EQ(fs::path(sdk).lexically_normal(),
              (fs::path(VARMO_TEST_BUILD_DIR) / "share/varmo").lexically_normal())
        << "the build tree's SDK resource directory (is VARMO_RESOURCE_DIR set?)";
    // The lookup searches the children of its directory, so the default has to be the parent: for
    // a bundle at build/share/varmo it is build/share.
    EXPECT_EQ(fs::path(PublicApiResources::applicationResourceDirectory()), fs::path(sdk).parent_path());
    auto const bundle = PublicApiResources::resourceBundleWithOpen(true);
    // Has to be fatal, since the next lines dereference the optional.
    ASSERT_TRUE(bundle);
    EXPECT_EQ(fs::path(*bundle), fs::path(sdk));
    EXPECT_TRUE(fs::is_directory(fs::path(*bundle) / "assets/svc/config"));
}

// The probe program answers from where it runs: in the build tree and in a
// prefix the install rules filled.
TEST(PublicResourcesIntegration, HostsFindTheSdkResourcesInTheBuildTreeAndInAnInstall) {
    varmo::test::ScopedTempDir prefix("sdk-install");
    // Installs one component only, the resources. The probe is copied in by hand below.
    auto const install =
        varmo::test::runProcess({VARMO_TEST_CMAKE, "--install", VARMO_TEST_BUILD_DIR, "--prefix",
                                 prefix.path(), "--component", "varmo_resources"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    fs::path const installedProbe = fs::path(prefix.path()) / "bin" / "varmo_sdk_resource_probe";
    // copy_file does not create directories, so bin has to exist before the copy.
    fs::create_directories(installedProbe.parent_path());
    fs::copy_file(VARMO_TEST_RESOURCE_PROBE, installedProbe);

    struct Case {
        std::string probe;
        fs::path expected;
    } const cases[] = {
        {VARMO_TEST_RESOURCE_PROBE, fs::path(VARMO_TEST_BUILD_DIR) / "share/varmo"},
        {installedProbe.string(), fs::path(prefix.path()) / "share/varmo"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.probe);
        // Removes the variable from the child's environment, so a value set in the shell running
        // the tests does not reach the probe.
        auto const run = varmo::test::runProcess({"env", "-u", "VARMO_RESOURCE_DIR", c.probe});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_FALSE(run.out.empty());
        // Drops the last character, the line end after the printed path: "/p/share/varmo" plus a
        // newline is 15 characters, of which 14 are kept. The check for empty output must come
        // first, because size() - 1 would wrap around on an empty string.
        EXPECT_EQ(fs::path(run.out.substr(0, run.out.size() - 1)).lexically_normal(),
                  c.expected.lexically_normal());
        // Equal paths alone would not show that resources are there, so the marker and a directory
        // of the assets are looked up on disk too.
        EXPECT_TRUE(fs::is_regular_file(c.expected / PublicApiResources::kMarkerResource));
        EXPECT_TRUE(fs::is_directory(c.expected / "assets/svc/config"));
    }
}

}  // namespace
}  // namespace varmo::sdk
