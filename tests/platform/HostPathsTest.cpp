#include <gtest/gtest.h>

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/FileChecks.h"
#include "support/ScopedTempDir.h"
#include "varmo/platform/HostPaths.h"

namespace varmo::platform {
namespace {

using files::modeOf;
using files::readFile;

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string passwordHome() {
    struct passwd const* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(HostPaths, DirectoriesFollowTheXdgRules) {
    using Env = HostPaths::Environment;
    struct Case {
        char const* name;
        Env environment;
        std::string caches;
        std::string documents;
    } const cases[] = {
        {"both set", Env{"/x/cache", "/x/data", "/home/u"}, "/x/cache/app", "/x/data/app"},
        {"trailing slashes", Env{"/x/cache//", "/x/data/", "/home/u"}, "/x/cache/app", "/x/data/app"},
        {"unset", Env{std::nullopt, std::nullopt, "/home/u"}, "/home/u/.cache/app",
         "/home/u/.local/share/app"},
        {"empty", Env{"", "", "/home/u"}, "/home/u/.cache/app", "/home/u/.local/share/app"},
        {"relative", Env{"cache", "./data", "/home/u"}, "/home/u/.cache/app", "/home/u/.local/share/app"},
        {"one of each", Env{"/x/cache", "data", "/home/u/"}, "/x/cache/app", "/home/u/.local/share/app"},
        {"home is root", Env{std::nullopt, std::nullopt, "/"}, "/.cache/app", "/.local/share/app"},
    };
    for (auto const& c : cases) {
        HostPaths const paths("app", c.environment);
        EXPECT_EQ(paths.cachesDirectory(), c.caches) << c.name;
        EXPECT_EQ(paths.documentsDirectory(), c.documents) << c.name;
    }
}

TEST(HostPaths, WithoutHomeUsesThePasswordEntry) {
    std::string const home = passwordHome();
    ASSERT_FALSE(home.empty());
    std::string const base = home == "/" ? "" : home;
    for (auto const& unsetOrEmpty : {std::optional<std::string>(), std::optional<std::string>("")}) {
        HostPaths const paths("app", HostPaths::Environment{std::nullopt, std::nullopt, unsetOrEmpty});
        EXPECT_EQ(paths.cachesDirectory(), base + "/.cache/app");
        EXPECT_EQ(paths.documentsDirectory(), base + "/.local/share/app");
    }
}

TEST(HostPaths, AppIdMustBeOnePathComponent) {
    HostPaths::Environment const env{"/x/cache", "/x/data", "/home/u"};
    for (std::string const& bad : {""s, "."s, ".."s, "a/b"s, "/abs"s, "../up"s, "app/"s, "a\0b"s}) {
        EXPECT_FALSE(HostPaths::isValidAppId(bad)) << bad;
        try {
            HostPaths paths(bad, env);
            ADD_FAILURE() << "accepted " << bad;
        } catch (std::invalid_argument const& error) {
            EXPECT_NE(std::string(error.what()).find("app id"), std::string::npos) << error.what();
        }
    }
    for (std::string const& good : {"app"s, "org.example.maps"s, "..."s, ".hidden"s, "a b"s}) {
        EXPECT_NO_THROW(HostPaths(good, env)) << good;
    }
}

TEST(HostPaths, CreateDirectoriesMakesPrivateDirectoriesAndKeepsExistingOnes) {
    test::ScopedTempDir root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    std::string const deep = root.file("a/b/c");
    EXPECT_EQ(HostPaths::createDirectories(deep), 0);
    EXPECT_EQ(modeOf(root.file("a")), 0700u);
    EXPECT_EQ(modeOf(root.file("a/b")), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_EQ(modeOf(root.path()), 0755u);  // existed before: untouched

    EXPECT_EQ(HostPaths::createDirectories(deep + "/"), 0);  // already there
    std::ofstream(root.file("file")) << "x";
    EXPECT_EQ(HostPaths::createDirectories(root.file("file/sub")), ENOTDIR);
    EXPECT_EQ(HostPaths::createDirectories(""), EINVAL);
}

TEST(HostPaths, ExcludeFromBackupWritesTheCacheDirectoryTag) {
    test::ScopedTempDir root;
    EXPECT_EQ(HostPaths::excludeFromBackup(root.path()), 0);
    std::string const tag = readFile(root.file("CACHEDIR.TAG"));
    EXPECT_EQ(tag.rfind("Signature: 8a477f597d28d172789f06886806bc55\n", 0), 0u) << tag;
    EXPECT_EQ(HostPaths::excludeFromBackup(root.path()), 0);  // again: same file
    EXPECT_EQ(readFile(root.file("CACHEDIR.TAG")), tag);

    EXPECT_EQ(HostPaths::excludeFromBackup(root.file("missing")), ENOENT);
}

TEST(HostPaths, ExcludeFromBackupDoesNotWriteThroughALink) {
    test::ScopedTempDir root;
    test::ScopedTempDir outside;
    std::ofstream(outside.file("victim")) << "keep";
    fs::create_directory(root.file("cache"));
    fs::create_symlink(outside.file("victim"), root.file("cache/CACHEDIR.TAG"));
    EXPECT_EQ(HostPaths::excludeFromBackup(root.file("cache")), ELOOP);
    EXPECT_EQ(readFile(outside.file("victim")), "keep");
}

TEST(HostPaths, RemoveTreeRemovesLinksButNotWhatTheyPointAt) {
    test::ScopedTempDir root;
    test::ScopedTempDir outside;
    fs::create_directories(outside.file("keep/inner"));
    std::ofstream(outside.file("keep/inner/file")) << "outside";
    std::ofstream(outside.file("keep.txt")) << "outside";

    fs::create_directories(root.file("tree/sub/deeper"));
    std::ofstream(root.file("tree/file")) << "x";
    std::ofstream(root.file("tree/sub/deeper/file")) << "x";
    fs::create_directory_symlink(outside.file("keep"), root.file("tree/sub/dirlink"));
    fs::create_symlink(outside.file("keep.txt"), root.file("tree/filelink"));
    fs::create_symlink(root.file("nowhere"), root.file("tree/dangling"));

    EXPECT_EQ(HostPaths::removeTree(root.file("tree")), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.file("tree"))));
    EXPECT_EQ(readFile(outside.file("keep/inner/file")), "outside");
    EXPECT_EQ(readFile(outside.file("keep.txt")), "outside");
}

TEST(HostPaths, RemoveTreeOnALinkRemovesOnlyTheLink) {
    test::ScopedTempDir root;
    test::ScopedTempDir outside;
    std::ofstream(outside.file("file")) << "outside";
    fs::create_directory_symlink(outside.path(), root.file("link"));
    EXPECT_EQ(HostPaths::removeTree(root.file("link")), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.file("link"))));
    EXPECT_EQ(readFile(outside.file("file")), "outside");
}

TEST(HostPaths, RemoveTreeReportsMissingPathsAndRemovesSingleFiles) {
    test::ScopedTempDir root;
    EXPECT_EQ(HostPaths::removeTree(root.file("missing")), ENOENT);
    EXPECT_EQ(HostPaths::removeTree(""), EINVAL);
    std::ofstream(root.file("file")) << "x";
    EXPECT_EQ(HostPaths::removeTree(root.file("file")), 0);
    EXPECT_FALSE(fs::exists(root.file("file")));
}

}  // namespace
}  // namespace varmo::platform
