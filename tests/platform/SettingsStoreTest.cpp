#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "platform/FileChecks.h"
#include "support/ScopedTempDir.h"
#include "varmo/platform/SettingsStore.h"

namespace varmo::platform {
namespace {

using files::modeOf;
using files::readFile;

namespace fs = std::filesystem;
using namespace std::string_literals;

void writeFile(std::string const& path, std::string const& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> entriesOf(std::string const& directory) {
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// An object holding an object ... depth levels down.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\": ";
    }
    return text + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStore::Environment environment() const { return {dir.file("config"), dir.path()}; }
    std::string settingsPath() const { return dir.file("config/app/settings.json"); }

    test::ScopedTempDir dir{"settings"};
};

TEST(SettingsStorePath, FollowsTheHostPathRules) {
    using Env = SettingsStore::Environment;
    struct Case {
        char const* name;
        Env environment;
        std::string path;
    } const cases[] = {
        {"set", Env{"/x/config", "/home/u"}, "/x/config/app/settings.json"},
        {"trailing slash", Env{"/x/config/", "/home/u"}, "/x/config/app/settings.json"},
        {"unset", Env{std::nullopt, "/home/u"}, "/home/u/.config/app/settings.json"},
        {"empty", Env{"", "/home/u/"}, "/home/u/.config/app/settings.json"},
        {"relative", Env{"config", "/home/u"}, "/home/u/.config/app/settings.json"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(SettingsStore("app", c.environment).path(), c.path) << c.name;
    }
    for (std::string const& bad : {""s, "."s, ".."s, "a/b"s, "../up"s}) {
        EXPECT_THROW(SettingsStore(bad, Env{"/x/config", "/home/u"}), std::invalid_argument) << bad;
    }
}

TEST_F(SettingsStoreTest, ValuesPersistAcrossInstances) {
    std::int64_t const low = std::numeric_limits<std::int64_t>::min();
    std::int64_t const high = std::numeric_limits<std::int64_t>::max();
    {
        SettingsStore store("app", environment());
        // Nothing is written until something changed.
        EXPECT_EQ(store.synchronize(), 0);
        EXPECT_FALSE(fs::exists(dir.file("config")));

        store.setString("VersionOfLastRun", "1042");
        store.setString("text", "Zoë \"東京\"\n\\ end");
        store.setInteger("low", low);
        store.setInteger("high", high);
        store.setBool("on", true);
        store.setBool("off", false);
        store.setString("gone", "soon");
        store.remove("gone");
        store.remove("never there");
        EXPECT_EQ(store.getString("VersionOfLastRun"), "1042");
        EXPECT_EQ(store.synchronize(), 0);
    }
    EXPECT_EQ(modeOf(settingsPath()), 0600u);
    EXPECT_EQ(modeOf(dir.file("config/app")), 0700u);

    SettingsStore const store("app", environment());
    EXPECT_EQ(store.getString("VersionOfLastRun"), "1042");
    EXPECT_EQ(store.getString("text"), "Zoë \"東京\"\n\\ end");
    EXPECT_EQ(store.getInteger("low"), low);
    EXPECT_EQ(store.getInteger("high"), high);
    EXPECT_EQ(store.getBool("on"), true);
    EXPECT_EQ(store.getBool("off"), false);
    EXPECT_EQ(store.getString("gone"), std::nullopt);
    EXPECT_EQ(store.getString("missing"), std::nullopt);
}

TEST_F(SettingsStoreTest, GettersAnswerOnlyTheirOwnType) {
    writeFile(settingsPath(), R"({"s": "12", "i": 12, "b": true, "d": 1.5, "whole": 3.0, "big": 18446744073709551615,
                                   "n": null, "o": {"k": 1}, "a": [1]})");
    test::LogCapture log;
    SettingsStore const store("app", environment());
    EXPECT_TRUE(log.lines().empty());
    struct Case {
        char const* key;
        std::optional<std::string> string;
        std::optional<std::int64_t> integer;
        std::optional<bool> boolean;
    } const cases[] = {
        {"s", "12", std::nullopt, std::nullopt},
        {"i", std::nullopt, 12, std::nullopt},
        {"b", std::nullopt, std::nullopt, true},
        {"d", std::nullopt, std::nullopt, std::nullopt},
        {"whole", std::nullopt, std::nullopt, std::nullopt},
        {"big", std::nullopt, std::nullopt, std::nullopt},
        {"n", std::nullopt, std::nullopt, std::nullopt},
        {"o", std::nullopt, std::nullopt, std::nullopt},
        {"a", std::nullopt, std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(store.getString(c.key), c.string) << c.key;
        EXPECT_EQ(store.getInteger(c.key), c.integer) << c.key;
        EXPECT_EQ(store.getBool(c.key), c.boolean) << c.key;
    }
}

TEST_F(SettingsStoreTest, ValuesOfOtherTypesSurviveAWrite) {
    writeFile(settingsPath(), R"({"o": {"k": [1, 2]}, "d": 1.5, "kept": "yes"})");
    {
        SettingsStore store("app", environment());
        store.setBool("new", true);
        ASSERT_EQ(store.synchronize(), 0);
    }
    SettingsStore const store("app", environment());
    EXPECT_EQ(store.getString("kept"), "yes");
    EXPECT_EQ(store.getBool("new"), true);
    std::string const text = readFile(settingsPath());
    EXPECT_NE(text.find("\"o\""), std::string::npos) << text;
    EXPECT_NE(text.find("1.5"), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, ACorruptFileReadsEmptyWithOneWarningAndIsReplaced) {
    struct Case {
        char const* name;
        std::string contents;
    } const cases[] = {
        {"empty", ""},
        {"cut short", R"({"VersionOfLastRun": "10)"},
        {"array", "[1, 2]"},
        {"string", R"("text")"},
        {"trailing garbage", R"({"a": 1} x)"},
        {"comment", "{\"a\": 1} // note"},
        {"duplicate key", R"({"a": 1, "a": 2})"},
        {"binary", "\x89PNG\r\n\x1a\n\0\0"s},
        {"nested too deep", nested(5000)},
        {"too large", "{\"a\": \"" + std::string(SettingsStore::kMaxFileBytes, 'x') + "\"}"},
    };
    for (auto const& c : cases) {
        writeFile(settingsPath(), c.contents);
        {
            test::LogCapture log;
            SettingsStore store("app", environment());
            EXPECT_EQ(store.getString("VersionOfLastRun"), std::nullopt) << c.name;
            EXPECT_EQ(store.getInteger("a"), std::nullopt) << c.name;
            ASSERT_EQ(log.lines().size(), 1u) << c.name;
            EXPECT_EQ(log.lines()[0].level, common::LogLevel::Warning) << c.name;
            EXPECT_TRUE(log.contains(settingsPath())) << c.name;
            // Replaced even when nothing was set since.
            EXPECT_EQ(store.synchronize(), 0) << c.name;
        }
        test::LogCapture log;
        SettingsStore const reread("app", environment());
        EXPECT_TRUE(log.lines().empty()) << c.name << ": " << readFile(settingsPath());
    }
}

TEST_F(SettingsStoreTest, AMissingFileReadsEmptyWithoutAWarning) {
    test::LogCapture log;
    SettingsStore const store("app", environment());
    EXPECT_EQ(store.getString("VersionOfLastRun"), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsStoreTest, AFailureBeforeTheRenameLeavesTheOldFileIntact) {
    {
        SettingsStore store("app", environment());
        store.setString("VersionOfLastRun", "1");
        ASSERT_EQ(store.synchronize(), 0);
    }
    std::string const before = readFile(settingsPath());

    SettingsStore store("app", environment());
    store.setString("VersionOfLastRun", "2");
    std::string seenPath;
    std::string seenContents;
    store.setBeforeRenameHook([&](std::string const& temporary) {
        seenPath = temporary;
        seenContents = readFile(temporary);
        return EIO;
    });
    {
        test::LogCapture log;
        EXPECT_EQ(store.synchronize(), EIO);
        EXPECT_EQ(log.count(settingsPath()), 1u);
    }
    // The whole new text was in a file beside the old one when it failed.
    EXPECT_EQ(fs::path(seenPath).parent_path(), fs::path(settingsPath()).parent_path());
    EXPECT_NE(seenContents.find("\"2\""), std::string::npos) << seenContents;
    EXPECT_EQ(modeOf(settingsPath()), 0600u);

    EXPECT_EQ(readFile(settingsPath()), before);
    EXPECT_EQ(entriesOf(dir.file("config/app")), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(SettingsStore("app", environment()).getString("VersionOfLastRun"), "1");

    // The values are kept for the next attempt.
    EXPECT_EQ(store.getString("VersionOfLastRun"), "2");
    store.setBeforeRenameHook({});
    EXPECT_EQ(store.synchronize(), 0);
    EXPECT_EQ(SettingsStore("app", environment()).getString("VersionOfLastRun"), "2");
    EXPECT_EQ(entriesOf(dir.file("config/app")), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsStoreTest, ADirectoryThatCannotBeMadeFailsTheWrite) {
    writeFile(dir.file("config"), "a file where the directory belongs");
    SettingsStore store("app", environment());
    store.setBool("on", true);
    test::LogCapture log;
    EXPECT_EQ(store.synchronize(), ENOTDIR);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(store.getBool("on"), true);
}

}  // namespace
}  // namespace varmo::platform
