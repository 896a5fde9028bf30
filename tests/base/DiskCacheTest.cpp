#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DiskCacheTestSupport.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/io/file/File.h"
#include "DataPaths.h"

namespace {

namespace fs = std::filesystem;
using namespace varmo::base::cache;
using varmo::base::io::file::File;
using varmo::test::itemFor;
using varmo::test::LogCapture;
using varmo::test::payloadText;
using varmo::test::ScopedTempDir;
using varmo::test::TestDiskCache;
using varmo::test::textOf;

struct Row {
    std::string key;
    DiskCacheType type = DiskCacheType::Normal;
    std::string dir;
    long long size = 0;
    long long atime = 0;
};

std::string readWhole(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWhole(std::string const& path, std::string const& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Regular files below `path`, as absolute paths.
std::set<std::string> filesUnder(std::string const& path) {
    std::set<std::string> files;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return files;
    }
    for (auto const& entry : fs::recursive_directory_iterator(path, ec)) {
        if (entry.is_regular_file() || entry.is_symlink()) {
            files.insert(fs::path(entry.path()).lexically_normal().string());
        }
    }
    return files;
}

std::string normal(std::string const& path) { return fs::path(path).lexically_normal().string(); }

// Warnings and errors among the captured lines.
std::size_t problems(LogCapture const& log) {
    auto const lines = log.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](LogCapture::Line const& line) {
        return line.level != varmo::common::LogLevel::Info;
    }));
}

// The same for a child's standard error, where its lines go.
std::vector<std::string> problemLines(std::string const& err) {
    std::vector<std::string> found;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("[W]", 0) == 0 || line.rfind("[E]", 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

class DiskCacheTest : public ::testing::Test {
protected:
    std::string root() const { return dir.path() + "/vectormap/cache/"; }
    std::string dataDir() const { return root() + "diskCacheFiles/"; }
    std::string tempDir() const { return root() + "tempFiles/"; }
    std::string dbPath() const { return root() + "db/cache.db"; }

    std::unique_ptr<TestDiskCache> open(DiskCacheSpec spec = DiskCacheSpec::Medium) const {
        return std::make_unique<TestDiskCache>("", dir.path(), "", spec);
    }

    static void store(TestDiskCache& cache, std::string const& key, int version = 1,
                      DiskCacheType type = DiskCacheType::Normal, long atime = 1000) {
        cache.addCache(key, itemFor(key, version, type, atime));
        cache.confirmCache(key, true);
    }

    // `count` entries "prefix0"... stored and committed; their keys.
    static std::vector<std::string> storeCommitted(TestDiskCache& cache, std::string const& prefix, int count) {
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) {
            keys.push_back(prefix + std::to_string(i));
            store(cache, keys.back());
        }
        cache.waitIdle();
        cache.flush();
        return keys;
    }

    // Every key reads back with its own first payload.
    static void expectRead(TestDiskCache& cache, std::vector<std::string> const& keys) {
        for (auto const& key : keys) {
            auto const item = cache.getCache(key);
            ASSERT_TRUE(item.data) << key;
            EXPECT_EQ(textOf(*item.data), payloadText(key));
        }
    }

    // The sqlite3 tool, as an independent reader and writer of the index.
    std::string cli(std::string const& sql) const { return cli(dbPath(), sql); }
    static std::string cli(std::string const& db, std::string const& sql) {
        auto result = varmo::test::runProcess({"sqlite3", "-batch", db, sql});
        EXPECT_EQ(result.exitCode, 0) << sql << ": " << result.err;
        return result.out;
    }

    int rowCount() const { return std::stoi(cli("SELECT count(*) FROM cache_response;")); }

    std::vector<Row> rows() const {
        std::vector<Row> out;
        std::istringstream lines(cli("SELECT hex(key), type, dir, size, atime FROM cache_response ORDER BY atime;"));
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            std::string field;
            while (std::getline(split, field, '|')) {
                fields.push_back(field);
            }
            EXPECT_EQ(fields.size(), 5u) << line;
            if (fields.size() != 5) {
                continue;
            }
            out.push_back({varmo::test::fromHex(fields[0]), static_cast<DiskCacheType>(std::stoi(fields[1])),
                           fields[2], std::stoll(fields[3]), std::stoll(fields[4])});
        }
        return out;
    }

    std::string rowDir(std::string const& key) const {
        for (auto const& r : rows()) {
            if (r.key == key) {
                return r.dir;
            }
        }
        return "<none>";
    }

    // A row written behind the cache's back, with a small real file and a
    // size column as large as the test needs.
    void fabricate(TestDiskCache& cache, std::string const& key, DiskCacheType type, std::string const& dirName,
                   long long size, long long atime) const {
        cli("INSERT INTO cache_response (key, dir, size, atime, ctime, type, maxage) VALUES ('" + key + "', '" +
            dirName + "', " + std::to_string(size) + ", " + std::to_string(atime) + ", 1, " +
            std::to_string(static_cast<int>(type)) + ", 60);");
        std::string const path = cache.getFilePath(key, type, dirName);
        ASSERT_FALSE(path.empty()) << key;
        File::CreateDirectory(fs::path(path).parent_path().string(), true);
        writeWhole(path, payloadText(key));
    }

    // Every row has its file with the row's size and a payload of its key;
    // every file of the data tree belongs to a row; no temp file is left.
    void expectConsistent(TestDiskCache& cache) const {
        std::set<std::string> expected;
        for (auto const& r : rows()) {
            std::string const path = cache.getFilePath(r.key, r.type, r.dir);
            ASSERT_FALSE(path.empty()) << r.key << " " << r.dir;
            std::string const bytes = readWhole(path);
            EXPECT_TRUE(File::IsExist(path)) << "row without file: " << r.key;
            EXPECT_EQ(static_cast<long long>(bytes.size()), r.size) << r.key;
            bool const ours = bytes == payloadText(r.key, 1) || bytes == payloadText(r.key, 2);
            EXPECT_TRUE(ours) << r.key << " holds " << bytes;
            expected.insert(normal(path));
        }
        std::set<std::string> const files = filesUnder(dataDir());
        for (auto const& f : files) {
            EXPECT_TRUE(expected.count(f)) << "orphan file: " << f;
        }
        EXPECT_TRUE(filesUnder(tempDir()).empty());
        EXPECT_FALSE(File::IsExist(root() + "pendingFileMoves"));
    }

    ScopedTempDir dir{"diskcache"};
};

class DiskCacheIntegration : public DiskCacheTest {};
class DiskCacheConcurrency : public DiskCacheTest {};

// ---------------------------------------------------------------- set-up

TEST_F(DiskCacheTest, FirstCacheBuildsTheTreeAndEmptiesTempFiles) {
    ASSERT_TRUE(File::CreateDirectory(tempDir(), true));
    writeWhole(tempDir() + "left-over", "from an earlier run");

    LogCapture log;
    auto cache = open();
    EXPECT_TRUE(log.contains("DiskCache initialized"));
    EXPECT_TRUE(File::IsExist(dbPath()));
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(fs::is_directory(dataDir() + std::to_string(i))) << i;
    }
    EXPECT_TRUE(fs::is_directory(dataDir() + "longterm"));
    EXPECT_FALSE(File::IsExist(tempDir() + "left-over"));
    EXPECT_EQ(cache->getCacheEntitiesCount(DiskCacheType::Normal), 0);
    EXPECT_EQ(cache->getCacheSize(DiskCacheType::Normal), 0);

    // A second live cache shares the open database and clears nothing.
    store(*cache, "shared");
    cache->waitIdle();
    cache->flush();
    writeWhole(tempDir() + "unconfirmed", "belongs to the first cache");
    log.clear();
    auto second = open();
    EXPECT_TRUE(log.contains("Dao already initialized."));
    EXPECT_FALSE(log.contains("Dao initialize.."));
    EXPECT_TRUE(File::IsExist(tempDir() + "unconfirmed"));
    auto const item = second->getCache("shared");
    ASSERT_TRUE(item.data);
    EXPECT_EQ(textOf(*item.data), payloadText("shared"));
}

// Two caches of one process on two folders: each folder has its own index,
// so neither answers with, replaces or loses the other's entries, also
// under a key both hold, and each folder's index names only its own files.
TEST_F(DiskCacheTest, CachesOnTwoFoldersKeepTheirOwnEntries) {
    ScopedTempDir otherDir{"diskcache-other"};
    struct Folder {
        std::string directory;
        std::string prefix;  // of the keys only this folder holds
        int sharedVersion;   // of the payload it holds under "shared"
        std::unique_ptr<TestDiskCache> cache;
    };
    std::vector<Folder> folders;
    folders.push_back({dir.path(), "first/", 1, nullptr});
    folders.push_back({otherDir.path(), "second/", 2, nullptr});
    auto openAll = [&folders] {
        for (auto& f : folders) {
            f.cache = std::make_unique<TestDiskCache>("", f.directory, "", DiskCacheSpec::Medium);
        }
    };
    auto expectOwn = [&folders](const char* when) {
        for (auto const& f : folders) {
            for (auto const& other : folders) {
                for (int i = 0; i < 3; ++i) {
                    std::string const key = other.prefix + std::to_string(i);
                    auto const item = f.cache->getCache(key);
                    if (&other == &f) {
                        ASSERT_TRUE(item.data) << when << ": " << key << " in " << f.directory;
                        EXPECT_EQ(textOf(*item.data), payloadText(key)) << when;
                    } else {
                        EXPECT_FALSE(item.data) << when << ": " << key << " read in " << f.directory;
                    }
                }
            }
            auto const shared = f.cache->getCache("shared");
            ASSERT_TRUE(shared.data) << when << ": shared in " << f.directory;
            EXPECT_EQ(textOf(*shared.data), payloadText("shared", f.sharedVersion)) << when << " in " << f.directory;
            std::string const rows =
                cli(f.directory + "/vectormap/cache/db/cache.db", "SELECT hex(key) FROM cache_response ORDER BY key;");
            std::string expected;
            for (std::string const& key :
                 {f.prefix + "0", f.prefix + "1", f.prefix + "2", std::string("shared")}) {
                expected += varmo::test::toHex(key);
                expected += "\n";
            }
            std::transform(expected.begin(), expected.end(), expected.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            EXPECT_EQ(rows, expected) << when << ": the index of " << f.directory;
        }
    };

    openAll();
    for (auto& f : folders) {
        for (int i = 0; i < 3; ++i) {
            store(*f.cache, f.prefix + std::to_string(i));
        }
        store(*f.cache, "shared", f.sharedVersion);
    }
    for (auto& f : folders) {
        f.cache->waitIdle();
        f.cache->flush();
    }
    expectOwn("while both run");
    for (auto& f : folders) {
        f.cache->release();
        f.cache.reset();
    }
    openAll();
    expectOwn("after a restart of both");
    expectConsistent(*folders[0].cache);
}

// An index of an earlier version keyed its entries by their path alone:
// another server's content would be served under the same path. It is
// dropped once, with one line, and nothing of it is served.
TEST_F(DiskCacheTest, IndexOfAnEarlierVersionIsDroppedOnceWithItsEntries) {
    for (int version : {5, 4}) {
        SCOPED_TRACE(version);
        {
            auto cache = open();
            for (int i = 0; i < 3; ++i) {
                store(*cache, "/tiles/" + std::to_string(i));
            }
            store(*cache, "font", 1, DiskCacheType::LongTerm);
            cache->waitIdle();
            cache->flush();
            EXPECT_EQ(filesUnder(dataDir()).size(), 4u);
        }
        cli("UPDATE cache_schema_version SET schema_version = " + std::to_string(version) + ";");
        LogCapture log;
        {
            auto cache = open();
            EXPECT_EQ(log.count("dropped with its entries"), 1u);
            EXPECT_TRUE(log.contains("schema version " + std::to_string(version)));
            EXPECT_TRUE(filesUnder(dataDir()).empty());
            EXPECT_TRUE(fs::is_directory(dataDir() + "99"));
            EXPECT_TRUE(fs::is_directory(dataDir() + "longterm"));
            EXPECT_EQ(rowCount(), 0);
            EXPECT_EQ(cli("SELECT schema_version FROM cache_schema_version;"), "6\n");
            EXPECT_FALSE(cache->getCache("/tiles/0").data);
            EXPECT_FALSE(cache->getCache("font").data);
            store(*cache, "https://tiles.example/tiles/0");
            cache->waitIdle();
            cache->flush();
        }
        // Once: the next start keeps what the new version stored.
        log.clear();
        auto cache = open();
        EXPECT_EQ(log.count("dropped"), 0u);
        EXPECT_TRUE(cache->getCache("https://tiles.example/tiles/0").data);
        cache.reset();
        fs::remove_all(dir.path() + "/vectormap");
    }
}

// A damaged index would keep the cache off for good: it is removed with every
// file of the old cache, and a new cache starts in its place.
TEST_F(DiskCacheTest, DamagedIndexIsReplacedByAnEmptyCache) {
    ScopedTempDir outside{"diskcache-outside"};
    struct Case {
        const char* name;
        // Damages the index at `path`, whose rows' root page is at the offset.
        std::function<void(std::string const& path, long long rootPageOffset)> damage;
        const char* foundBy = "";  // a log line that shows where the damage showed
        const char* said = "is damaged";
    };
    auto const overwrite = [](auto make) {
        return [make](std::string const& path, long long rootPage) { writeWhole(path, make(readWhole(path), rootPage)); };
    };
    std::vector<Case> const cases = {
        {"garbage over the whole file", overwrite([](std::string const& valid, long long) {
             std::string bytes(valid.size(), '\0');
             std::mt19937 generator(11);
             for (auto& c : bytes) {
                 c = static_cast<char>(generator());
             }
             return bytes;
         })},
        {"text", overwrite([](std::string const&, long long) { return std::string("<html>not a database</html>\n"); })},
        {"header cut short", overwrite([](std::string const& valid, long long) { return valid.substr(0, 60); })},
        // The schema and version pages are sound: only reading the rows fails.
        {"entry table overwritten", overwrite([](std::string const& valid, long long rootPage) {
             std::string bytes = valid;
             std::fill(bytes.begin() + rootPage, bytes.begin() + rootPage + 4096, '\xFF');
             return bytes;
         }),
         "failed to sum sizes"},
        {"zero length", overwrite([](std::string const&, long long) { return std::string(); }), "(empty)"},
        {"a directory in its place",
         [](std::string const& path, long long) {
             fs::remove(path);
             fs::create_directories(path + "/inside");
             writeWhole(path + "/inside/file", "x");
         },
         "(a directory in its place)"},
        // A sound SQLite file whose entry table no version of this cache made.
        {"foreign schema",
         [](std::string const& path, long long) {
             fs::remove(path);
             auto const made = varmo::test::runProcess(
                 {"sqlite3", path, "CREATE TABLE cache_response (key TEXT PRIMARY KEY, value BLOB);"
                                   "INSERT INTO cache_response VALUES ('old/1', x'00');"});
             ASSERT_EQ(made.exitCode, 0) << made.err;
         },
         "of another layout"},
        // Not damaged but gone: the files it named are orphans.
        {"index deleted", [](std::string const& path, long long) { fs::remove(path); }, "",
         "entry files without an index removed"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto cache = open();
            for (int i = 0; i < 120; ++i) {
                store(*cache, "old/" + std::to_string(i) + std::string(40, 'k'));
            }
            store(*cache, "old-font", 1, DiskCacheType::LongTerm);
            cache->waitIdle();
            cache->flush();
        }
        ASSERT_EQ(filesUnder(dataDir()).size(), 121u);
        // A link inside the tree to a directory outside it: nothing is
        // removed through it.
        writeWhole(outside.file("precious"), "not the cache's");
        fs::create_directory_symlink(outside.path(), dataDir() + "7/link");
        long long const pageSize = std::stoll(cli("PRAGMA page_size;"));
        long long const rootPage =
            (std::stoll(cli("SELECT rootpage FROM sqlite_master WHERE name = 'cache_response';")) - 1) * pageSize;
        ASSERT_GT(rootPage, 0);
        ASSERT_FALSE(File::IsExist(dbPath() + "-wal")) << "closed cleanly, everything in the main file";
        c.damage(dbPath(), rootPage);

        LogCapture log;
        {
            auto cache = open();
            EXPECT_EQ(log.count(c.said), 1u);
            EXPECT_TRUE(log.contains(c.foundBy));
            EXPECT_TRUE(log.contains("DiskCache initialized"));
            EXPECT_FALSE(log.contains("initialize failed"));
            EXPECT_FALSE(cache->getCache("old/1" + std::string(40, 'k')).data);
            EXPECT_FALSE(cache->getCache("old-font").data);
            EXPECT_TRUE(filesUnder(dataDir()).empty()) << "no file of the old cache is left";
            EXPECT_FALSE(fs::is_symlink(dataDir() + "7/link"));
            EXPECT_TRUE(fs::is_directory(dataDir() + "99"));
            EXPECT_TRUE(fs::is_regular_file(dbPath()));
            EXPECT_EQ(rowCount(), 0);
            store(*cache, "new");
            store(*cache, "new-font", 1, DiskCacheType::LongTerm);
            cache->waitIdle();
            cache->flush();
            ASSERT_TRUE(cache->getCache("new").data);
            EXPECT_EQ(textOf(*cache->getCache("new").data), payloadText("new"));
            expectConsistent(*cache);
        }
        EXPECT_EQ(readWhole(outside.file("precious")), "not the cache's");
        // The new cache is the one the next start finds.
        log.clear();
        auto cache = open();
        EXPECT_FALSE(log.contains("is damaged"));
        EXPECT_FALSE(log.contains("without an index"));
        ASSERT_TRUE(cache->getCache("new-font").data);
        EXPECT_EQ(textOf(*cache->getCache("new-font").data), payloadText("new-font"));
        for (auto const& f : filesUnder(dir.path())) {
            EXPECT_EQ(f.rfind(normal(root()), 0), 0u) << f;
        }
        cache.reset();
        fs::remove_all(dir.path() + "/vectormap");
    }
}

// A directory that cannot be made must not leave its path empty: entries
// would then be written and deleted relative to the working directory.
TEST_F(DiskCacheTest, DirectoryThatCannotBeMadeFailsInitialisation) {
    struct Case {
        const char* name;
        const char* squatted;  // a regular file where a directory belongs
    };
    for (Case const& c : {Case{"cache root", "vectormap/cache"}, Case{"temp directory", "vectormap/cache/tempFiles"},
                          Case{"data directory", "vectormap/cache/diskCacheFiles"},
                          Case{"long-term directory", "vectormap/cache/diskCacheFiles/longterm"},
                          Case{"database directory", "vectormap/cache/db"},
                          Case{"a slot directory", "vectormap/cache/diskCacheFiles/42"}}) {
        ScopedTempDir base{"diskcache-bad"};
        ScopedTempDir scratch{"diskcache-cwd"};
        std::string const squatted = base.file(c.squatted);
        if (fs::path(c.squatted).parent_path().filename() == "diskCacheFiles") {
            // Under an index that already exists: a new index would clear
            // the data directory of whatever it found there.
            { TestDiskCache first("", base.path(), "", DiskCacheSpec::Medium); }
            fs::remove_all(squatted);
        }
        ASSERT_TRUE(File::CreateDirectory(fs::path(squatted).parent_path().string(), true));
        writeWhole(squatted, "not a directory");

        char previous[PATH_MAX];
        ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
        {
            LogCapture log;
            TestDiskCache cache("", base.path(), "", DiskCacheSpec::Medium);
            EXPECT_FALSE(log.contains("DiskCache initialized")) << c.name;
            EXPECT_GE(log.count("cannot create") + log.count("cannot be written") +
                          log.count("Diskcache db initialize failed"),
                      1u)
                << c.name;
            log.clear();
            for (int i = 0; i < 20; ++i) {
                store(cache, "key/with/slashes");
                cache.updateAccessTime("key/with/slashes", 5);
                EXPECT_FALSE(cache.getCache("key/with/slashes").data) << c.name;
            }
            cache.flush();
            cache.clear();
            EXPECT_EQ(problems(log), 0u) << c.name << ": what failed was said once, at the start";
            EXPECT_EQ(cache.getCacheEntitiesCount(DiskCacheType::Normal), 0) << c.name;
            std::string const path = cache.getFilePath("k", 1, 2, DiskCacheType::Normal);
            EXPECT_TRUE(path.empty() || path.front() == '/') << c.name << ": " << path;
        }
        EXPECT_EQ(::chdir(previous), 0);
        EXPECT_TRUE(filesUnder(scratch.path()).empty()) << c.name << ": wrote into the working directory";
    }
    // Failed caches leave nothing behind that stops the next one, even while
    // one of them lives on: the next cache opens its own index file.
    ScopedTempDir base{"diskcache-bad"};
    std::string const squatted = base.file("vectormap/cache/db");
    ASSERT_TRUE(File::CreateDirectory(fs::path(squatted).parent_path().string(), true));
    writeWhole(squatted, "not a directory");
    TestDiskCache failed("", base.path(), "", DiskCacheSpec::Medium);
    LogCapture log;
    auto cache = open();
    EXPECT_TRUE(log.contains("DiskCache initialized"));
    store(*cache, "after");
    cache->waitIdle();
    cache->flush();
    EXPECT_TRUE(cache->getCache("after").data);
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(DiskCacheTest, WithoutACacheDirectoryNothingWorks) {
    LogCapture log;
    int const before = InstanceCount.load();
    {
        TestDiskCache cache("", "", "", DiskCacheSpec::Medium);
        EXPECT_TRUE(log.contains("cacheDirectory is NULL"));
        log.clear();
        cache.updateAccessTime("k", 1);
        EXPECT_FALSE(cache.getCache("k").data);
        EXPECT_EQ(problems(log), 0u);
        log.clear();
        cache.release();
        EXPECT_FALSE(log.contains("DiskCache released.")) << "release of a failed cache does nothing";
        EXPECT_EQ(InstanceCount.load(), before + 1) << "and it stays counted";
    }
}

// ---------------------------------------------------------------- writes

TEST_F(DiskCacheTest, EntriesGoThroughATempFileAndCommitFortyAtOnce) {
    auto cache = open();
    cache->addCache("tile/1", itemFor("tile/1"));
    cache->waitIdle();
    EXPECT_EQ(readWhole(cache->getTempFilePath("tile/1")), payloadText("tile/1"));
    EXPECT_FALSE(cache->getCache("tile/1").data) << "not confirmed yet";

    cache->confirmCache("tile/1", true);
    cache->waitIdle();
    auto pending = cache->getCache("tile/1");
    ASSERT_TRUE(pending.data);
    EXPECT_EQ(textOf(*pending.data), payloadText("tile/1"));
    EXPECT_EQ(pending.ctime, 501);
    EXPECT_EQ(pending.maxage, 3600);
    EXPECT_EQ(rowCount(), 0);

    for (int i = 2; i <= 39; ++i) {
        store(*cache, "tile/" + std::to_string(i));
    }
    cache->waitIdle();
    EXPECT_EQ(rowCount(), 0) << "39 pending entries stay pending";
    EXPECT_EQ(filesUnder(tempDir()).size(), 39u);

    store(*cache, "tile/40");
    cache->waitIdle();
    EXPECT_EQ(rowCount(), 40) << "the 40th confirmation commits the batch";
    EXPECT_TRUE(filesUnder(tempDir()).empty());
    for (auto const& r : rows()) {
        EXPECT_TRUE(DiskCache::IsValidLocation(DiskCacheType::Normal, r.dir)) << r.dir;
    }
    expectConsistent(*cache);
    for (int i = 1; i <= 40; ++i) {
        std::string const key = "tile/" + std::to_string(i);
        auto const item = cache->getCache(key);
        ASSERT_TRUE(item.data) << key;
        EXPECT_EQ(textOf(*item.data), payloadText(key));
    }
}

TEST_F(DiskCacheTest, LongTermEntryIsStoredAtOnceAndReplaced) {
    auto cache = open();
    store(*cache, "fonts/Sans.ttf", 1, DiskCacheType::LongTerm);
    cache->waitIdle();
    EXPECT_EQ(cli("SELECT dir, type FROM cache_response;"), "|1\n");
    std::string const path = dataDir() + "longterm/" + DiskCache::FileNameForKey("fonts/Sans.ttf");
    EXPECT_EQ(readWhole(path), payloadText("fonts/Sans.ttf", 1));

    store(*cache, "fonts/Sans.ttf", 2, DiskCacheType::LongTerm);
    cache->waitIdle();
    EXPECT_EQ(readWhole(path), payloadText("fonts/Sans.ttf", 2));
    EXPECT_EQ(filesUnder(dataDir()).size(), 1u);
    EXPECT_EQ(rowCount(), 1);
    expectConsistent(*cache);
}

TEST_F(DiskCacheTest, ReplacingANormalEntryDeletesItsOldFile) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    store(*cache, "style.json", 1);
    cache->waitIdle();
    std::string const firstDir = rowDir("style.json");
    store(*cache, "style.json", 2);
    cache->waitIdle();
    EXPECT_NE(rowDir("style.json"), firstDir);
    EXPECT_EQ(filesUnder(dataDir()).size(), 1u);
    EXPECT_EQ(textOf(*cache->getCache("style.json").data), payloadText("style.json", 2));
    // From long-term to normal: the long-term file goes too.
    store(*cache, "switch", 1, DiskCacheType::LongTerm);
    store(*cache, "switch", 2, DiskCacheType::Normal);
    cache->waitIdle();
    EXPECT_EQ(filesUnder(dataDir()).size(), 2u);
    expectConsistent(*cache);
}

TEST_F(DiskCacheTest, DiscardedEntryLeavesNothing) {
    auto cache = open();
    cache->addCache("gone", itemFor("gone"));
    cache->confirmCache("gone", false);
    cache->confirmCache("gone", true);  // nothing left to keep
    cache->addCache("empty", varmo::base::cache::DiskCacheItem(1, 1, 1, DiskCacheType::Normal, "",
                                                               varmo::test::bytesOf("")));
    cache->confirmCache("empty", true);
    cache->waitIdle();
    cache->flush();
    EXPECT_TRUE(filesUnder(tempDir()).empty());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(cache->getCache("gone").data);
    EXPECT_FALSE(cache->getCache("empty").data);
}

TEST_F(DiskCacheTest, SaveFrequencyDecidesWhenABatchRuns) {
    struct Case {
        int frequency;
        int commitsAt;  // the confirmation that first commits
    };
    // Every negative value means the default: -5 once meant "never commit".
    for (Case const& c : {Case{-1, 40}, Case{-5, 40}, Case{0, 1}, Case{3, 3}}) {
        ScopedTempDir base{"diskcache-freq"};
        TestDiskCache cache("", base.path(), "", DiskCacheSpec::Medium);
        cache.setCacheSaveFrequency(c.frequency);
        auto count = [&] {
            auto r = varmo::test::runProcess({"sqlite3", base.path() + "/vectormap/cache/db/cache.db",
                                              "SELECT count(*) FROM cache_response;"});
            return std::stoi(r.out);
        };
        for (int i = 1; i <= c.commitsAt; ++i) {
            store(cache, "k" + std::to_string(i));
            if (i >= c.commitsAt - 1) {
                cache.waitIdle();
                EXPECT_EQ(count(), i == c.commitsAt ? i : 0) << c.frequency << " after " << i;
            }
        }
        if (c.frequency == 0) {
            store(cache, "next");
            cache.waitIdle();
            EXPECT_EQ(count(), 2) << "every confirmation commits";
        }
    }
}

// A batch that fails leaves no file without a row and keeps what was there.
TEST_F(DiskCacheTest, FailedInsertPhaseRollsBackItsWholeBatch) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    store(*cache, "kept", 1, DiskCacheType::Normal, 100);
    store(*cache, "refreshed", 1, DiskCacheType::Normal, 100);
    cache->waitIdle();
    cache->setCacheSaveFrequency(40);
    std::string const keptDir = rowDir("kept");

    cli("CREATE TRIGGER refuse BEFORE INSERT ON cache_response WHEN new.key = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    store(*cache, "kept", 2);  // a replacement in the failing batch
    store(*cache, "fresh");
    store(*cache, "bad");
    cache->updateAccessTime("refreshed", 999);
    cache->waitIdle();
    LogCapture log;
    cache->flush();
    EXPECT_TRUE(log.contains("Rollback transaction."));

    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(rowDir("kept"), keptDir);
    EXPECT_EQ(cli("SELECT atime FROM cache_response WHERE key='refreshed';"), "100\n")
        << "the access change of the batch is rolled back too";
    EXPECT_EQ(textOf(*cache->getCache("kept").data), payloadText("kept", 1)) << "the old file was not deleted";
    EXPECT_FALSE(cache->getCache("fresh").data);
    expectConsistent(*cache);
}

// An entry waiting for its batch keeps its bytes in the key's temp file.
// Whatever becomes of that file, the entry alone is concerned: the rest of
// the batch is committed, and no row ever names bytes that are not its own.
TEST_F(DiskCacheTest, ATempFileLostBeforeItsBatchCostsOnlyItsEntry) {
    enum class Then { DeletedBehindTheBack, NewerBodyDiscarded, NewerBodyKeptAfterABatch };
    struct Case {
        Then then;
        int holds;  // the version the entry reads back with at the end; 0 for none
    };
    auto cache = open();
    int round = 0;
    for (Case const& c : {Case{Then::DeletedBehindTheBack, 0}, Case{Then::NewerBodyDiscarded, 0},
                          Case{Then::NewerBodyKeptAfterABatch, 2}}) {
        SCOPED_TRACE(round);
        std::string const prefix = std::to_string(round++) + "/";
        std::string const twice = prefix + "twice";
        std::vector<std::string> others;
        for (auto const* name : {"a", "b", "c"}) {
            others.push_back(prefix + name);
            store(*cache, others.back());
        }
        store(*cache, twice);
        cache->waitIdle();
        switch (c.then) {
            case Then::DeletedBehindTheBack:
                ASSERT_EQ(::unlink(cache->getTempFilePath(twice).c_str()), 0);
                break;
            case Then::NewerBodyDiscarded:
                cache->addCache(twice, itemFor(twice, 2));
                cache->confirmCache(twice, false);
                break;
            case Then::NewerBodyKeptAfterABatch:
                // The batch runs between the newer body's arrival and its
                // confirmation.
                cache->addCache(twice, itemFor(twice, 2));
                cache->waitIdle();
                cache->flush();
                cache->confirmCache(twice, true);
                break;
        }
        cache->waitIdle();
        cache->flush();

        expectRead(*cache, others);
        auto const item = cache->getCache(twice);
        if (c.holds == 0) {
            EXPECT_FALSE(item.data);
            EXPECT_EQ(rowDir(twice), "<none>");
        } else {
            ASSERT_TRUE(item.data);
            EXPECT_EQ(textOf(*item.data), payloadText(twice, c.holds));
        }
        expectConsistent(*cache);
    }
    EXPECT_EQ(rowCount(), 10);
}

// A full disk costs the bodies that reach it meanwhile, never the cache: what
// was stored reads as before, nothing is left behind, and once space is back
// the cache stores again.
TEST_F(DiskCacheTest, AFullDiskCostsOnlyTheBodiesWrittenMeanwhile) {
    auto cache = open();
    auto const kept = storeCommitted(*cache, "kept/", 3);
    std::vector<std::string> const waiting{"waiting/0", "waiting/1"};
    for (auto const& key : waiting) {
        store(*cache, key);
    }
    cache->waitIdle();
    {
        LogCapture log;
        varmo::test::FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        store(*cache, "arriving");
        store(*cache, "fonts/arriving.ttf", 1, DiskCacheType::LongTerm);
        cache->waitIdle();
        cache->flush();  // the waiting entries' batch meets the full disk
        expectRead(*cache, kept);
        EXPECT_TRUE(log.contains("Failed to commit transaction"));
        EXPECT_FALSE(log.contains("Failed to rollback")) << "the failed commit ended the transaction";
    }
    // A record cut short would speak, at a later start, of files of a later run.
    EXPECT_FALSE(File::IsExist(root() + "pendingFileMoves"));
    for (auto const& key : {std::string("arriving"), std::string("fonts/arriving.ttf")}) {
        EXPECT_FALSE(cache->getCache(key).data) << key;
    }
    auto const later = storeCommitted(*cache, "later/", 3);
    expectRead(*cache, kept);
    expectRead(*cache, later);
    expectConsistent(*cache);
}

TEST_F(DiskCacheTest, AccessTimeChanges) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    store(*cache, "stored", 1, DiskCacheType::Normal, 100);
    cache->waitIdle();
    cache->setCacheSaveFrequency(40);

    // Still pending: the new time is the one inserted, nothing is queued.
    store(*cache, "pending", 1, DiskCacheType::Normal, 100);
    cache->waitIdle();
    cache->updateAccessTime("pending", 200);
    EXPECT_EQ(cache->getCache("pending").atime, 200);

    // Stored: a change waits for the next batch and reads see it meanwhile.
    cache->updateAccessTime("stored", 300);
    cache->updateAccessTime("unknown", 300);
    cache->waitIdle();
    auto const before = cache->getCache("stored");
    ASSERT_TRUE(before.data);
    EXPECT_EQ(before.atime, 300);
    EXPECT_EQ(cli("SELECT atime FROM cache_response WHERE key='stored';"), "100\n");
    cache->flush();
    EXPECT_EQ(cli("SELECT key, atime FROM cache_response ORDER BY key;"), "pending|200\nstored|300\n");

    // The change needs the row, not the bytes: a missing file does not stop it.
    ASSERT_TRUE(File::DeleteFile(cache->getFilePath("stored", DiskCacheType::Normal, rowDir("stored"))));
    cache->updateAccessTime("stored", 400);
    cache->waitIdle();
    cache->flush();
    EXPECT_EQ(cli("SELECT atime FROM cache_response WHERE key='stored';"), "400\n");
}

// A 304 renews an entry: its access time and its freshness lifetime change
// together, in the row and in what reads answer, with its bytes untouched.
TEST_F(DiskCacheTest, RenewalMovesAccessTimeAndLifetime) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    store(*cache, "stored", 1, DiskCacheType::Normal, 100);
    cache->waitIdle();
    cache->setCacheSaveFrequency(40);
    store(*cache, "pending", 1, DiskCacheType::Normal, 100);
    cache->waitIdle();

    cache->renewCache("stored", 500, 86400);
    cache->renewCache("pending", 600, 70);
    cache->waitIdle();
    for (auto const& [key, atime, maxage] :
         std::vector<std::tuple<std::string, long, long>>{{"stored", 500, 86400}, {"pending", 600, 70}}) {
        auto const item = cache->getCache(key);
        ASSERT_TRUE(item.data) << key;
        EXPECT_EQ(textOf(*item.data), payloadText(key)) << key;
        EXPECT_EQ(item.atime, atime) << key;
        EXPECT_EQ(item.maxage, maxage) << key;
    }
    cache->flush();
    EXPECT_EQ(cli("SELECT key, atime, maxage FROM cache_response ORDER BY key;"), "pending|600|70\nstored|500|86400\n");
    // A plain access-time change keeps the lifetime.
    cache->updateAccessTime("stored", 700);
    cache->waitIdle();
    cache->flush();
    EXPECT_EQ(cli("SELECT atime, maxage FROM cache_response WHERE key='stored';"), "700|86400\n");
}

// The server's entity tag comes back with the entry from every place a read
// finds it: the pending table, the buffer, the row after a restart.
TEST_F(DiskCacheTest, EntityTagTravelsWithTheEntry) {
    auto tagged = [](std::string const& key) {
        DiskCacheItem item = itemFor(key);
        item.etag = "\"tag-of-" + key + "\"";
        return item;
    };
    {
        auto cache = open();
        cache->setCacheSaveFrequency(40);
        cache->addCache("k", tagged("k"));
        cache->confirmCache("k", true);
        cache->waitIdle();
        EXPECT_EQ(cache->getCache("k").etag, "\"tag-of-k\"") << "pending";
        cache->flush();
        EXPECT_EQ(cache->getCache("k").etag, "\"tag-of-k\"") << "buffered";
        EXPECT_EQ(cli("SELECT etag FROM cache_response WHERE key='k';"), "\"tag-of-k\"\n");
    }
    auto cache = open();
    EXPECT_EQ(cache->getCache("k").etag, "\"tag-of-k\"") << "after a restart";
}

// A reader refused an entry's bytes: from that call on no read answers with
// them, and row and file are gone once the worker ran; a newer version on
// its way in is not touched.
TEST_F(DiskCacheTest, RemovedEntryIsNeverReadAgainAndLeavesNothing) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    store(*cache, "refused");
    store(*cache, "kept");
    store(*cache, "long", 1, DiskCacheType::LongTerm);
    cache->waitIdle();
    ASSERT_TRUE(cache->getCache("refused").data);
    std::string const file = cache->getFilePath("refused", DiskCacheType::Normal, rowDir("refused"));
    ASSERT_TRUE(File::IsExist(file));

    cache->removeCache("refused");
    cache->removeCache("long");
    cache->removeCache("never stored");
    EXPECT_FALSE(cache->getCache("refused").data) << "at once";
    cache->updateAccessTime("refused", 5000);
    cache->waitIdle();
    EXPECT_FALSE(cache->getCache("refused").data);
    EXPECT_FALSE(cache->getCache("long").data);
    EXPECT_TRUE(cache->getCache("kept").data);
    EXPECT_EQ(cli("SELECT key FROM cache_response ORDER BY key;"), "kept\n");
    EXPECT_FALSE(File::IsExist(file));
    expectConsistent(*cache);

    // Stored again, it is read again.
    store(*cache, "refused", 2);
    cache->waitIdle();
    ASSERT_TRUE(cache->getCache("refused").data);
    EXPECT_EQ(textOf(*cache->getCache("refused").data), payloadText("refused", 2));
    expectConsistent(*cache);
}

TEST_F(DiskCacheTest, SlotsAdvanceAndWrap) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    struct Case {
        std::uint32_t first, second;
        const char* next;
    };
    for (Case const& c : {Case{0, 98, "0/99"}, Case{0, 99, "1/0"}, Case{42, 7, "42/8"}, Case{99, 99, "0/0"}}) {
        DiskCacheDao::ForFolder(root())->setLastSlot(c.first, c.second);
        std::string const key = std::string("after ") + c.next;
        store(*cache, key);
        cache->waitIdle();
        EXPECT_EQ(rowDir(key), c.next);
        EXPECT_EQ(cache->getCache(key).dir, c.next);
    }
    expectConsistent(*cache);
}

// ---------------------------------------------------------------- reads

TEST_F(DiskCacheTest, ReadsComeFromPendingBufferOrDatabase) {
    {
        auto cache = open();
        cache->setCacheSaveFrequency(0);
        for (int i = 0; i < 60; ++i) {
            store(*cache, "k" + std::to_string(i), 1, DiskCacheType::Normal, 1000 + i);
        }
        cache->waitIdle();
    }
    LogCapture log;
    auto cache = open();
    EXPECT_TRUE(log.contains("buffer size : 50")) << "primed with the 50 newest rows";
    EXPECT_FALSE(cache->getCache("").data);

    // Rows deleted behind the cache's back: a buffered entry is still found
    // through its file, an unbuffered one needs its row.
    cli("DELETE FROM cache_response WHERE key IN ('k59', 'k0');");
    auto const buffered = cache->getCache("k59");
    ASSERT_TRUE(buffered.data);
    EXPECT_EQ(textOf(*buffered.data), payloadText("k59"));
    EXPECT_EQ(buffered.atime, 1059);
    EXPECT_FALSE(cache->getCache("k0").data) << "k0 was not among the newest 50";

    // A database read puts the entry into the buffer.
    auto const read = cache->getCache("k1");
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.atime, 1001);
    cli("DELETE FROM cache_response WHERE key = 'k1';");
    EXPECT_TRUE(cache->getCache("k1").data);

    // A pending entry answers before all of them, with its own bytes.
    store(*cache, "k2", 2);
    cache->waitIdle();
    EXPECT_EQ(textOf(*cache->getCache("k2").data), payloadText("k2", 2));
}

TEST_F(DiskCacheTest, FileDeletedBehindTheCachesBackLosesItsRow) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    store(*cache, "buffered");
    cache->waitIdle();
    cache->setCacheSaveFrequency(40);
    fabricate(*cache, "unbuffered", DiskCacheType::Normal, "2/3", 20, 5);

    for (std::string const key : {"buffered", "unbuffered"}) {
        ASSERT_TRUE(File::DeleteFile(cache->getFilePath(key, DiskCacheType::Normal, rowDir(key))));
        auto const item = cache->getCache(key);
        EXPECT_FALSE(item.data) << key;
        EXPECT_EQ(item.atime, 0) << key;
        EXPECT_EQ(item.ctime, 0) << key;
        EXPECT_EQ(item.maxage, 0) << key;
    }
    EXPECT_EQ(rowCount(), 2) << "rows go with the next batch";
    cache->flush();
    EXPECT_EQ(rowCount(), 0);
}

// A file cut short or grown behind the cache's back is not the entry: it
// reads as not cached, and the next batch deletes its row and the file.
TEST_F(DiskCacheTest, EntryFileOfAnotherSizeReadsAsNotCached) {
    struct Case {
        const char* name;
        DiskCacheType type;
        bool restart;  // read after a restart, so the row answers, not the buffer
        int keep;      // bytes of the stored payload left; -1 appends instead
    };
    for (Case const& c : {Case{"truncated, buffered", DiskCacheType::Normal, false, 5},
                          Case{"emptied, buffered", DiskCacheType::Normal, false, 0},
                          Case{"truncated, after a restart", DiskCacheType::Normal, true, 7},
                          Case{"grown, after a restart", DiskCacheType::Normal, true, -1},
                          Case{"long-term, truncated", DiskCacheType::LongTerm, false, 3}}) {
        SCOPED_TRACE(c.name);
        std::string const key = std::string("tiles/") + c.name;
        std::string path;
        {
            auto cache = open();
            store(*cache, key, 1, c.type);
            store(*cache, "neighbour");
            cache->waitIdle();
            cache->flush();
            path = cache->getFilePath(key, c.type, rowDir(key));
            ASSERT_EQ(readWhole(path), payloadText(key));
            if (!c.restart) {
                ASSERT_TRUE(cache->getCache(key).data) << "buffered by the read";
                std::string const bytes = readWhole(path);
                writeWhole(path, c.keep < 0 ? bytes + "tail" : bytes.substr(0, static_cast<std::size_t>(c.keep)));
                LogCapture log;
                auto const item = cache->getCache(key);
                EXPECT_FALSE(item.data);
                EXPECT_EQ(item.atime, 0);
                EXPECT_EQ(log.count("is not the size recorded"), 1u);
                EXPECT_FALSE(cache->getCache(key).data) << "nor on a second read";
                cache->flush();
                EXPECT_EQ(rowDir(key), "<none>");
                EXPECT_FALSE(File::IsExist(path));
                EXPECT_TRUE(cache->getCache("neighbour").data);
                // Stored again, it reads whole.
                store(*cache, key, 2, c.type);
                cache->waitIdle();
                cache->flush();
                ASSERT_TRUE(cache->getCache(key).data);
                EXPECT_EQ(textOf(*cache->getCache(key).data), payloadText(key, 2));
                expectConsistent(*cache);
            }
        }
        if (c.restart) {
            std::string const bytes = readWhole(path);
            writeWhole(path, c.keep < 0 ? bytes + "tail" : bytes.substr(0, static_cast<std::size_t>(c.keep)));
            auto cache = open();
            EXPECT_FALSE(cache->getCache(key).data);
            cache->flush();
            EXPECT_EQ(rowDir(key), "<none>");
            EXPECT_FALSE(File::IsExist(path));
            expectConsistent(*cache);
        }
        fs::remove_all(dir.path() + "/vectormap");
    }
}

// Keys are outside names: no two may share a file and none may leave the tree.
TEST_F(DiskCacheTest, KeysNeverShareAFileNorLeaveTheTree) {
    std::vector<std::string> const keys = {
        "a/b",
        "a_b",
        "a%2Fb",
        "a%5Fb",
        "a%5fb",
        "..",
        ".",
        "../../../escape",
        "/absolute/path",
        "\\leading-backslash",
        "leading-backslash",
        "x\\y",
        "%",
        "%%",
        ".hidden",
        std::string("nul\0byte", 8),
        "nul",
        "http://host/tiles/1/2/3.w8q?lang=en&v=2",
        std::string(255, 'n'),
        std::string(256, 'n'),
        std::string(300, 'k') + "a",
        std::string(300, 'k') + "b",
        std::string(254, '_'),
        std::string(200, '/') + "z",
    };
    {
        // Long-term files and temp files lie flat in one directory each: any
        // two keys sharing a name would show there. All temp files first.
        auto cache = open();
        for (auto const& key : keys) {
            cache->addCache(key, itemFor(key, 1, DiskCacheType::LongTerm));
        }
        cache->waitIdle();
        EXPECT_EQ(filesUnder(tempDir()).size(), keys.size());
        for (auto const& key : keys) {
            cache->confirmCache(key, true);
        }
        cache->waitIdle();
        for (auto const& key : keys) {
            EXPECT_LE(DiskCache::FileNameForKey(key).size(), DiskCache::kMaxFileName) << key.size();
        }
    }
    auto cache = open();  // read back after a restart
    EXPECT_EQ(rowCount(), static_cast<int>(keys.size()));
    for (auto const& key : keys) {
        auto const item = cache->getCache(key);
        ASSERT_TRUE(item.data) << key;
        EXPECT_EQ(textOf(*item.data), payloadText(key)) << key;
    }
    expectConsistent(*cache);
    EXPECT_EQ(filesUnder(dataDir()).size(), keys.size());
    for (auto const& f : filesUnder(dir.path())) {
        EXPECT_EQ(f.rfind(normal(root()), 0), 0u) << f;
    }
}

TEST_F(DiskCacheTest, DamagedRowsNeverNameAPathOutsideTheTree) {
    auto cache = open();
    fabricate(*cache, "good", DiskCacheType::Normal, "3/4", 10, 1);
    writeWhole(dir.file("secret"), "outside");
    for (std::string const bad : {"../..", "3/../../..", "100/1", "03/4", "3/4/5", "", "-1/2", "3/"}) {
        cli("UPDATE cache_response SET dir = '" + bad + "' WHERE key = 'good';");
        EXPECT_TRUE(cache->getFilePath("good", DiskCacheType::Normal, bad).empty()) << bad;
        EXPECT_FALSE(cache->getCache("good").data) << bad;
    }
    cli("UPDATE cache_response SET dir = '3/4', type = 1 WHERE key = 'good';");
    EXPECT_FALSE(cache->getCache("good").data) << "a long-term row has no slot";
    cache->flush();
    EXPECT_EQ(readWhole(dir.file("secret")), "outside");
}

// ---------------------------------------------------------------- sizes

TEST_F(DiskCacheTest, EvictionTakesTheOldestAndAlwaysMakesProgress) {
    struct Case {
        const char* name;
        DiskCacheType type;
        std::vector<long long> sizes;  // oldest first
        std::size_t evicted;           // how many of the oldest go
    };
    // Test limits: 1000 normal, 500 long-term; a batch then evicts a tenth.
    for (Case const& c : {Case{"run within the amount", DiskCacheType::Normal, {40, 50, 60, 900}, 2},
                          Case{"oldest alone exceeds the amount", DiskCacheType::Normal, {300, 300, 300, 300}, 1},
                          Case{"long-term", DiskCacheType::LongTerm, {200, 200, 200}, 1},
                          Case{"under the limit", DiskCacheType::Normal, {100, 100}, 0}}) {
        ScopedTempDir base{"diskcache-evict"};
        TestDiskCache cache("", base.path(), "", DiskCacheSpec::Medium);
        cache.setLimits(1000, 500);
        cache.setCacheSaveFrequency(0);
        auto sql = [&](std::string const& s) {
            return varmo::test::runProcess({"sqlite3", base.path() + "/vectormap/cache/db/cache.db", s}).out;
        };
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            std::string const key = "old" + std::to_string(i);
            std::string const dirName = c.type == DiskCacheType::Normal ? "5/" + std::to_string(i) : "";
            sql("INSERT INTO cache_response (key, dir, size, atime, ctime, type, maxage) VALUES ('" + key + "', '" + dirName + "', " +
                std::to_string(c.sizes[i]) + ", " + std::to_string(10 + i) + ", 1, " +
                std::to_string(static_cast<int>(c.type)) + ", 60);");
            paths.push_back(cache.getFilePath(key, c.type, dirName));
            File::CreateDirectory(fs::path(paths.back()).parent_path().string(), true);
            writeWhole(paths.back(), "x");
        }
        store(cache, "trigger", 1, DiskCacheType::Normal, 100000);  // its batch checks the sizes
        cache.waitIdle();
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            bool const gone = i < c.evicted;
            EXPECT_EQ(File::IsExist(paths[i]), !gone) << c.name << " " << i;
            EXPECT_EQ(sql("SELECT count(*) FROM cache_response WHERE key='old" + std::to_string(i) + "';"),
                      gone ? "0\n" : "1\n")
                << c.name << " " << i;
        }
    }
}

TEST_F(DiskCacheTest, CompactStorageLowersBothLimits) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    for (int i = 0; i < 16; ++i) {
        fabricate(*cache, "n" + std::to_string(i), DiskCacheType::Normal, "7/" + std::to_string(i), 20000000, 10 + i);
    }
    for (int i = 0; i < 9; ++i) {
        fabricate(*cache, "l" + std::to_string(i), DiskCacheType::LongTerm, "", 6000000, 10 + i);
    }
    EXPECT_FALSE(cache->usingCompactCacheStorage());
    store(*cache, "first");
    cache->waitIdle();
    EXPECT_EQ(rowCount(), 26) << "320 MB and 54 MB are within the usual limits";

    cache->setCompactCacheStorage(true);
    EXPECT_TRUE(cache->usingCompactCacheStorage());
    store(*cache, "second");
    cache->waitIdle();
    // 30 MB of normal entries may go: one of 20 MB; 5 MB of long-term: the oldest anyway.
    EXPECT_EQ(cli("SELECT key FROM cache_response WHERE key IN ('n0', 'n1', 'l0', 'l1') ORDER BY key;"), "l1\nn1\n");
    EXPECT_FALSE(File::IsExist(cache->getFilePath("n0", DiskCacheType::Normal, "7/0")));
    EXPECT_FALSE(File::IsExist(cache->getFilePath("l0", DiskCacheType::LongTerm, "")));
}

TEST_F(DiskCacheTest, StartOverTheLimitEvictsTheExcess) {
    {
        auto cache = open();
        for (int i = 0; i < 26; ++i) {
            fabricate(*cache, "n" + std::to_string(i), DiskCacheType::Normal, "8/" + std::to_string(i), 20000000,
                      10 + i);
        }
    }
    auto cache = open();  // 520 MB against 500 MB
    EXPECT_EQ(rowCount(), 25);
    EXPECT_EQ(cli("SELECT count(*) FROM cache_response WHERE key = 'n0';"), "0\n");
    EXPECT_FALSE(File::IsExist(cache->getFilePath("n0", DiskCacheType::Normal, "8/0")));
}

TEST_F(DiskCacheTest, LowFreeSpaceEvictsAfterATempWrite) {
    auto cache = open();
    cache->setLimits(1000, 500);
    for (int i = 0; i < 4; ++i) {
        fabricate(*cache, "n" + std::to_string(i), DiskCacheType::Normal, "9/" + std::to_string(i), 40 + 10 * i, 10 + i);
    }
    cache->setFreeSpaceQuery([](std::string const&) -> std::uint64_t { return 5000000; });
    LogCapture log;
    cache->addCache("incoming", itemFor("incoming"));
    cache->waitIdle();
    EXPECT_TRUE(log.contains("Free space : 5000000 bytes. Reduce cache size."));
    EXPECT_EQ(cli("SELECT key FROM cache_response ORDER BY key;"), "n2\nn3\n") << "40 + 50 within a tenth of 1000";
}

TEST_F(DiskCacheTest, SizeBeyond32BitsSaturates) {
    auto cache = open();
    for (int i = 0; i < 3; ++i) {
        cli("INSERT INTO cache_response (key, dir, size, atime, ctime, type, maxage) VALUES ('big" +
            std::to_string(i) + "', '1/1', 1500000000, 1, 1, 0, 1);");
    }
    EXPECT_EQ(cache->getCacheSize(DiskCacheType::Normal), INT32_MAX);
    EXPECT_EQ(cache->getCacheEntitiesCount(DiskCacheType::Normal), 3);
    EXPECT_EQ(cache->getCacheSize(DiskCacheType::LongTerm), 0);
}

// ---------------------------------------------------------------- clear

TEST_F(DiskCacheTest, ClearRemovesEverythingAndTheCacheGoesOn) {
    auto cache = open();
    cache->setCacheSaveFrequency(0);
    store(*cache, "normal");
    store(*cache, "font", 1, DiskCacheType::LongTerm);
    cache->waitIdle();
    cache->setCacheSaveFrequency(40);
    store(*cache, "pending");
    cache->addCache("unconfirmed", itemFor("unconfirmed"));
    cache->updateAccessTime("normal", 77);
    cache->waitIdle();

    cache->clear();
    cache->waitIdle();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(filesUnder(dataDir()).empty());
    EXPECT_TRUE(filesUnder(tempDir()).empty());
    EXPECT_TRUE(fs::is_directory(dataDir() + "longterm"));
    EXPECT_TRUE(fs::is_directory(dataDir() + "0"));
    for (std::string const key : {"normal", "font", "pending", "unconfirmed"}) {
        EXPECT_FALSE(cache->getCache(key).data) << key;
    }
    cache->confirmCache("unconfirmed", true);
    cache->flush();  // the access change queued before updates no row
    EXPECT_EQ(rowCount(), 0);

    store(*cache, "after");
    cache->waitIdle();
    cache->flush();
    EXPECT_EQ(textOf(*cache->getCache("after").data), payloadText("after"));
    expectConsistent(*cache);
}

// ---------------------------------------------------------------- restart

const char* childProgram() { return VARMO_DISK_CACHE_CHILD; }

std::string hexLines(std::vector<std::string> const& keys) {
    std::string input;
    for (auto const& key : keys) {
        input += varmo::test::toHex(key) + "\n";
    }
    return input;
}

std::string repeated(std::string const& line, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

TEST_F(DiskCacheIntegration, EntriesSurviveARestartAndAnotherProcess) {
    std::vector<std::string> keys;
    {
        auto cache = open();
        for (int i = 0; i < 120; ++i) {
            keys.push_back("tiles/" + std::to_string(i % 7) + "/" + std::to_string(i));
            store(*cache, keys.back(), 1, i % 10 == 0 ? DiskCacheType::LongTerm : DiskCacheType::Normal, 1000 + i);
        }
        cache->waitIdle();
        cache->flush();
        cache->release();
    }
    {
        auto cache = open();
        expectRead(*cache, keys);
        expectConsistent(*cache);
    }
    auto const result = varmo::test::runProcess({childProgram(), dir.path(), "read"}, hexLines(keys));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, repeated("match\n", keys.size()));

    // And the other way round: what a child wrote, this process reads.
    auto const written = varmo::test::runProcess({childProgram(), dir.path(), "write", "child/", "45", "1"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    auto cache = open();
    for (int i = 0; i < 45; ++i) {
        std::string const key = "child/" + std::to_string(i);
        auto const item = cache->getCache(key);
        ASSERT_TRUE(item.data) << key;
        EXPECT_EQ(textOf(*item.data), payloadText(key));
    }
}

// A folder belongs to the process that opened it first: a second process
// started on it runs without the disk cache, says so once (whatever number of
// caches it opens there), and neither
// empties the first one's temp files nor adds rows to its index; once the
// first lets go, the next process has the folder and its entries.
TEST_F(DiskCacheIntegration, ASecondProcessOnTheFolderKeepsEveryEntryOfTheFirst) {
    auto cache = open();
    std::vector<std::string> keys = storeCommitted(*cache, "first/", 45);
    // Received but not yet confirmed: its bytes wait in the temp directory.
    cache->addCache("unconfirmed", itemFor("unconfirmed"));
    cache->waitIdle();

    // Two caches in the child, as two content managers of one engine.
    auto const wrote = varmo::test::runProcess({childProgram(), dir.path(), "write-twice", "child/", "45", "1"});
    ASSERT_EQ(wrote.exitCode, 0) << wrote.err;
    auto const told = problemLines(wrote.err);
    EXPECT_EQ(told.size(), 1u) << wrote.err;
    for (auto const& line : told) {
        EXPECT_NE(line.find("in use by another process"), std::string::npos) << line;
        EXPECT_NE(line.find(root()), std::string::npos) << "names the folder: " << line;
    }
    auto const read = varmo::test::runProcess({childProgram(), dir.path(), "read"}, hexLines(keys));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, repeated("missing\n", keys.size()));

    cache->confirmCache("unconfirmed", true);
    cache->waitIdle();
    cache->flush();
    keys.push_back("unconfirmed");
    expectRead(*cache, keys);
    EXPECT_EQ(rowCount(), 46);
    expectConsistent(*cache);

    cache->release();
    cache.reset();
    auto const after = varmo::test::runProcess({childProgram(), dir.path(), "read"}, hexLines(keys));
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(after.out, repeated("match\n", keys.size()));
    EXPECT_TRUE(problemLines(after.err).empty()) << after.err;
}

// A cache folder the process cannot write: one warning naming it, then every
// read misses and every write is dropped without a word, and the folder is
// left as it was.
TEST_F(DiskCacheIntegration, AReadOnlyFolderIsToldOnceAndLeftAsItWas) {
    std::vector<std::string> keys;
    {
        auto cache = open();
        keys = storeCommitted(*cache, "kept/", 30);
        cache->release();
    }
    auto const result = varmo::test::runProcess({childProgram(), dir.path(), "read-only"}, hexLines(keys));
    if (result.exitCode == 77) {
        VARMO_SERVICE_MISSING("a read-only mount for a test", result.err);
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, repeated("missing\n", keys.size()));
    auto const told = problemLines(result.err);
    ASSERT_EQ(told.size(), 1u) << result.err;
    EXPECT_NE(told[0].find("cannot be written"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(root()), std::string::npos) << "names the folder: " << told[0];

    auto cache = open();
    expectRead(*cache, keys);
    expectConsistent(*cache);
}

TEST_F(DiskCacheIntegration, ReleaseKeepsWhatWasConfirmedBeforeIt) {
    // Confirmed just before release: still queued on the writer, or waiting
    // for a batch of 40. Neither may be lost.
    std::vector<std::string> keys;
    {
        auto cache = open();
        for (int i = 0; i < 5; ++i) {
            keys.push_back("late/" + std::to_string(i));
            store(*cache, keys.back());
        }
        cache->release();
    }
    auto cache = open();
    expectRead(*cache, keys);
    expectConsistent(*cache);
}

TEST_F(DiskCacheIntegration, AFreshProcessStartsAtSlotZeroOne) {
    auto const result = varmo::test::runProcess({childProgram(), dir.path(), "slots", "3"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0/1\n0/2\n0/3\n");
}

struct CrashCase {
    const char* name;
    std::vector<std::string> die;  // the child's command after the directory
    int expectedRows;
    int version;  // which payload the surviving "k" entries hold
};

void PrintTo(CrashCase const& c, std::ostream* out) { *out << c.name; }

class DiskCacheCrashIntegration : public DiskCacheTest, public ::testing::WithParamInterface<CrashCase> {};

// A process dies somewhere between a confirmation and the end of the file
// work of its commit; the next start leaves every row with its file and no
// file without a row.
TEST_P(DiskCacheCrashIntegration, NextStartIsConsistent) {
    CrashCase const& c = GetParam();
    // Ten entries committed first, replaced by the batch that is cut short.
    auto const base = varmo::test::runProcess({childProgram(), dir.path(), "write", "k", "10", "1"});
    ASSERT_EQ(base.exitCode, 0) << base.err;
    std::vector<std::string> argv = {childProgram(), dir.path()};
    argv.insert(argv.end(), c.die.begin(), c.die.end());
    auto const died = varmo::test::runProcess(argv);
    ASSERT_EQ(died.exitCode, 0) << "the child did not reach its stage: " << died.err;

    auto cache = open();
    expectConsistent(*cache);
    EXPECT_EQ(rowCount(), c.expectedRows);
    for (auto const& r : rows()) {
        auto const item = cache->getCache(r.key);
        ASSERT_TRUE(item.data) << r.key;
        int const version = r.key.size() > 2 && std::stoi(r.key.substr(1)) >= 10 ? 2 : c.version;
        EXPECT_EQ(textOf(*item.data), payloadText(r.key, version)) << r.key;
    }
}

// Stage numbers: 0 rows written, 1 committed, 2 a file moved, 3 eviction committed.
INSTANTIATE_TEST_SUITE_P(
    Stages, DiskCacheCrashIntegration,
    ::testing::Values(CrashCase{"BeforeTheBatch", {"die-before-batch", "k", "30"}, 10, 1},
                      CrashCase{"BeforeTheCommit", {"die-at", "0", "0", "k", "40", "2"}, 10, 1},
                      CrashCase{"AfterTheCommit", {"die-at", "1", "0", "k", "40", "2"}, 40, 2},
                      CrashCase{"HalfTheFilesMoved", {"die-at", "2", "4", "k", "40", "2"}, 40, 2},
                      CrashCase{"AllFilesMoved", {"die-at", "2", "39", "k", "40", "2"}, 40, 2},
                      CrashCase{"DuringEviction", {"die-evicting", "27"}, 7, 1}),
    [](auto const& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- threads

// Readers on two threads while the worker commits batches and another thread
// flushes: a committed entry is always found, and an entry is only ever
// found with its own bytes.
TEST_F(DiskCacheConcurrency, ReadersDuringBatchesAndFlushes) {
    auto cache = open();
    std::vector<std::string> const old = storeCommitted(*cache, "old/", 50);

    constexpr int kNew = 400;
    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    std::atomic<int> wrong{0};
    std::atomic<int> found{0};
    auto reader = [&](int seed) {
        int i = seed;
        while (!stop.load()) {
            ++i;
            std::string const& committed = old[static_cast<std::size_t>(i) % old.size()];
            auto const a = cache->getCache(committed);
            if (!a.data) {
                ++lost;
            } else if (textOf(*a.data) != payloadText(committed)) {
                ++wrong;
            }
            std::string const fresh = "new/" + std::to_string(i % kNew);
            auto const b = cache->getCache(fresh);
            if (b.data) {
                ++found;
                if (textOf(*b.data) != payloadText(fresh)) {
                    ++wrong;
                }
            }
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 7);
    std::thread flusher([&] {
        while (!stop.load()) {
            cache->flush();
        }
    });
    for (int i = 0; i < kNew; ++i) {
        store(*cache, "new/" + std::to_string(i));
        if (i % 25 == 0) {
            cache->updateAccessTime(old[static_cast<std::size_t>(i) % old.size()], 5000 + i);
        }
    }
    cache->waitIdle();
    stop.store(true);
    first.join();
    second.join();
    flusher.join();
    cache->flush();

    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(rowCount(), 50 + kNew);
    for (int i = 0; i < kNew; ++i) {
        std::string const key = "new/" + std::to_string(i);
        auto const item = cache->getCache(key);
        ASSERT_TRUE(item.data) << key;
        EXPECT_EQ(textOf(*item.data), payloadText(key));
    }
    expectConsistent(*cache);
}

// Evictions run, from the cache's own size checks and from another thread,
// while readers read the entries they delete and the worker stores more: an
// entry is found with its own bytes or not at all, and what is left at the
// end is whole (every row with its file, no file without a row).
TEST_F(DiskCacheConcurrency, EvictionWhileReadsAreInFlight) {
    auto cache = open();
    cache->setCacheSaveFrequency(4);
    cache->setLimits(1500, 1500);
    constexpr int kStored = 200;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> found{0};
    auto reader = [&](int seed) {
        for (int i = seed; !stop.load(); i += 3) {
            std::string const key = "e/" + std::to_string(i % kStored);
            auto const item = cache->getCache(key);
            if (item.data) {
                ++found;
                if (textOf(*item.data) != payloadText(key)) {
                    ++wrong;
                }
                cache->updateAccessTime(key, 2000 + i % 50);
            }
        }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    std::thread evictor([&] {
        while (!stop.load()) {
            cache->reduce(200, DiskCacheType::Normal);
        }
    });
    for (int i = 0; i < kStored; ++i) {
        store(*cache, "e/" + std::to_string(i), 1, DiskCacheType::Normal, 1000 + i);
    }
    cache->waitIdle();
    stop.store(true);
    first.join();
    second.join();
    evictor.join();
    cache->flush();
    cache->waitIdle();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LT(rowCount(), kStored) << "evictions happened";
    auto const tail = storeCommitted(*cache, "tail/", 3);
    expectRead(*cache, tail);
    for (auto const& r : rows()) {
        auto const item = cache->getCache(r.key);
        ASSERT_TRUE(item.data) << r.key;
        EXPECT_EQ(textOf(*item.data), payloadText(r.key));
    }
    expectConsistent(*cache);
}

// What the cache's own commit sequence sees from another thread, at each
// point the stage hook stops it.
std::atomic<TestDiskCache*> gObserved{nullptr};
std::string gObservedRoot;  // set before the hook, read by its threads
std::atomic<int> gMovesSeen{0};
std::atomic<int> gDatabaseLockFree{0};
std::atomic<int> gAnswered{0};

void observeFromAnotherThread(TestDiskCache::Stage stage, int) {
    if (stage != TestDiskCache::Stage::FileMoved && stage != TestDiskCache::Stage::EvictionCommitted) {
        return;
    }
    ++gMovesSeen;
    std::thread other([] {
        auto const dao = DiskCacheDao::ForFolder(gObservedRoot);
        auto& lock = dao->getLockObj();
        if (!lock.try_lock()) {
            return;  // a read would wait for the file work: that is the fault
        }
        ++gDatabaseLockFree;
        lock.unlock();
        // Every entry of the commit reads back with its bytes, also those
        // whose files are still on the way.
        TestDiskCache* cache = gObserved.load();
        if (cache == nullptr) {
            return;
        }
        int whole = 0;
        for (int i = 0; i < 40; ++i) {
            std::string const key = "moving/" + std::to_string(i);
            auto const item = cache->getCache(key);
            whole += item.data && textOf(*item.data) == payloadText(key);
        }
        if (whole == 40) {
            ++gAnswered;
        }
    });
    other.join();
}

// Files move and evicted files go after the database lock is released, so a
// reader on another thread is never held up by them.
TEST_F(DiskCacheConcurrency, FilesMoveWithoutTheDatabaseLock) {
    auto cache = open();
    gObservedRoot = root();
    gObserved.store(cache.get());
    TestDiskCache::setStageHook(&observeFromAnotherThread);
    for (int i = 0; i < 40; ++i) {
        store(*cache, "moving/" + std::to_string(i), 1, DiskCacheType::Normal, 1000 + i);
    }
    cache->waitIdle();
    EXPECT_EQ(gMovesSeen.load(), 40);
    EXPECT_EQ(gDatabaseLockFree.load(), 40);
    EXPECT_EQ(gAnswered.load(), 40);

    gObserved.store(nullptr);
    cache->reduce(1, DiskCacheType::Normal);
    TestDiskCache::setStageHook(nullptr);
    EXPECT_EQ(gMovesSeen.load(), 41);
    EXPECT_EQ(gDatabaseLockFree.load(), 41);
    EXPECT_EQ(rowCount(), 39);
    expectConsistent(*cache);
}

}  // namespace
