/*
 * Tests DiskCacheDao, which keeps the disk cache's entries as rows of an SQLite file: schema
 * creation and rebuild, damage detection, queries, transactions, shared instances and threads. The
 * fixture gives a test its own directory and a DAO that must be opened with initializeDb before it
 * answers with data. Batches follow one order: take the DAO's lock, begin, prepare a statement,
 * run it per row, finalize, commit. Many results are checked through the sqlite3 command-line
 * tool, a separate process that sees only what was committed.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/cache/DiskCacheDao.h"
#include "varmo/base/io/file/File.h"

namespace {

using namespace varmo::base::cache;
using varmo::base::io::file::File;
using varmo::common::LogLevel;
using varmo::test::LogCapture;
using varmo::test::ScopedTempDir;

// The defaults let a test name just the leading fields. Here type comes before ctime, whereas
// insertOrUpdate takes ctime before type, so copy values by name and not by position.
struct Row {
    std::string key;
    std::string dir;
    int size = 0;
    long atime = 0;
    DiskCacheType type = DiskCacheType::Normal;
    long ctime = 0;
    long long maxage = 0;
};

class CacheDao : public ::testing::Test {
protected:
    std::string dbDir() const { return dir.file("cache/db/"); }
    std::string dbPath() const { return dbDir() + "cache.db"; }

    // Returns a configured but unopened DAO, so a test can still change its directories or check
    // how it answers while closed.
    std::shared_ptr<DiskCacheDao> makeDao() const {
        auto dao = std::make_shared<DiskCacheDao>();
        dao->setDbDirectory(dbDir());
        dao->setDbFileName("cache.db");
        return dao;
    }

    std::shared_ptr<DiskCacheDao> openDao() const {
        auto dao = makeDao();
        // Starts as true so that the check below proves initializeDb wrote the flag. The helper
        // suits a missing file or one with the current schema, not one that needs a rebuild.
        bool changed = true;
        EXPECT_TRUE(dao->initializeDb(&changed));
        EXPECT_FALSE(changed);
        return dao;
    }

    // Rows written the way a batch writes them: one transaction, one statement.
    static void insertRows(DiskCacheDao& dao, std::vector<Row> const& rows) {
        // The lock is held until after the commit, because a transaction belongs to the connection
        // and another thread's statement on it would join this one. The mutex is recursive, so
        // this thread may lock it again meanwhile.
        std::lock_guard<std::recursive_mutex> lock(dao.getLockObj());
        // A failed ASSERT leaves just this helper, not the calling test, which then goes on
        // without the rows.
        ASSERT_TRUE(dao.beginTransaction());
        sqlite3_stmt* statement = nullptr;
        ASSERT_TRUE(dao.prepareStatement(&statement, INSERT_OR_REPLACE_QUERY));
        for (auto const& r : rows) {
            EXPECT_TRUE(dao.insertOrUpdate(statement, r.key, r.dir, r.size, r.atime, r.ctime, r.type, r.maxage))
                << r.key;
        }
        // The statement belongs to the caller of prepareStatement and is finalized before the
        // transaction ends.
        sqlite3_finalize(statement);
        ASSERT_TRUE(dao.commitTransaction());
    }

    // Keeps the order of the list, so comparing the result also checks sorting.
    static std::vector<std::string> keysOf(DiskCacheEntityList const& list) {
        std::vector<std::string> keys;
        for (auto const& e : *list.getEntities()) {
            keys.push_back(e->getKey());
        }
        return keys;
    }

    // The sqlite3 tool, as an independent reader and writer of the file.
    std::string cli(std::string const& sql) const {
        // Needs a sqlite3 executable that can be found by name. Output is one line per row with
        // columns parted by '|', which is why the expected strings end in a newline.
        auto result = varmo::test::runProcess({"sqlite3", "-batch", dbPath(), sql});
        EXPECT_EQ(result.exitCode, 0) << sql << ": " << result.err;
        return result.out;
    }

    static std::size_t errorLines(LogCapture const& log) {
        std::size_t n = 0;
        for (auto const& line : log.lines()) {
            // The comparisons bind before &&, and the resulting true or false adds 1 or 0.
            n += line.level == LogLevel::Error && line.tag == "DiskCache";
        }
        return n;
    }

    // googletest builds a new fixture object for each test, so no database file carries over from
    // one test to the next.
    ScopedTempDir dir;
};

// The derived fixtures add nothing but a suite name, by which a test filter can pick these tests.
class CacheDaoIntegration : public CacheDao {};
class CacheDaoConcurrency : public CacheDao {};

TEST_F(CacheDaoIntegration, FreshFileGetsTheSchema) {
    {
        LogCapture log;
        auto dao = makeDao();
        // Preset to the opposite of the expected answer, so an untouched flag would fail the
        // check.
        bool changed = true;
        ASSERT_TRUE(dao->initializeDb(&changed));
        EXPECT_FALSE(changed);
        EXPECT_TRUE(log.contains("Table created."));
        // Checked while the DAO is open, since SQLite normally removes the write-ahead log when
        // the last connection closes.
        EXPECT_TRUE(File::IsExist(dbPath() + "-wal"));

        EXPECT_EQ(cli("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;"),
                  "cache_response\ncache_schema_version\n");
        EXPECT_EQ(cli("SELECT schema_version FROM cache_schema_version;"), "6\n");
        EXPECT_TRUE(dao->createdTables());
        // The columns are name, type, not-null flag, default and primary-key position. notnull is
        // quoted because it is also an SQL keyword.
        EXPECT_EQ(cli("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('cache_response');"),
                  "key|TEXT|1||1\n"
                  "dir|TEXT|1|''|0\n"
                  "size|INTEGER|1|0|0\n"
                  "atime|INTEGER|1|0|0\n"
                  "ctime|INTEGER|1|0|0\n"
                  "type|INTEGER|1|0|0\n"
                  "maxage|INTEGER|1|0|0\n"
                  "etag|TEXT|1|''|0\n");
        EXPECT_EQ(cli("PRAGMA journal_mode;"), "wal\n");
        // SQLite takes this mode directly only before the first table exists; later it needs a
        // VACUUM. Setting it after creating the schema would leave the file without it.
        EXPECT_EQ(cli("PRAGMA auto_vacuum;"), "2\n") << "incremental";
        insertRows(*dao, {{"kept", "0/1", 10, 5}});
    }
    // Opening it again finds the current schema and keeps the rows.
    LogCapture log;
    auto dao = openDao();
    EXPECT_FALSE(log.contains("Table created."));
    // createdTables is about this open alone: the first one made the tables, this one found them.
    EXPECT_FALSE(dao->createdTables());
    EXPECT_TRUE(dao->isExist("kept"));
}

TEST_F(CacheDaoIntegration, OlderSchemaVersionIsRebuilt) {
    ASSERT_TRUE(File::CreateDirectory(dbDir(), true));
    // Builds a file with version 4 and a four-column entry table, so that the rebuild has an old
    // row to drop and columns to add.
    cli("CREATE TABLE cache_schema_version(schema_version INTEGER);"
        "INSERT INTO cache_schema_version VALUES (4);"
        "CREATE TABLE cache_response (key TEXT PRIMARY KEY, dir TEXT, size INTEGER, atime INTEGER);"
        "INSERT INTO cache_response VALUES ('old', '3/4', 100, 7);");
    auto dao = makeDao();
    bool changed = false;
    ASSERT_TRUE(dao->initializeDb(&changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(dao->previousSchemaVersion(), 4);
    // A rebuild is reported through the changed flag and the previous version, not as a first
    // creation.
    EXPECT_FALSE(dao->createdTables());
    EXPECT_EQ(cli("SELECT schema_version FROM cache_schema_version;"), "6\n");
    EXPECT_EQ(cli("SELECT count(*) FROM cache_response;"), "0\n");
    EXPECT_EQ(cli("SELECT count(*) FROM pragma_table_info('cache_response');"), "8\n");
    // The tool created this file without asking for incremental mode, so the rebuild has to bring
    // the mode in along with the new tables.
    EXPECT_EQ(cli("PRAGMA auto_vacuum;"), "2\n");
}

// Rows of a layout this cache does not know cannot be trusted to name its
// files: the file counts as damaged, for the disk cache to replace.
TEST_F(CacheDaoIntegration, EntryTableWithoutVersionTableCountsAsDamaged) {
    ASSERT_TRUE(File::CreateDirectory(dbDir(), true));
    cli("CREATE TABLE cache_response (key TEXT PRIMARY KEY);");
    LogCapture log;
    auto dao = makeDao();
    bool changed = false;
    // Failure is told apart by foundDamage, and the count of -1 below is the answer of a closed
    // DAO, so the connection must not stay open after the check.
    EXPECT_FALSE(dao->initializeDb(&changed));
    EXPECT_TRUE(dao->foundDamage());
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), -1) << "closed after the failed check";
    // The file is left as it was.
    EXPECT_EQ(cli("SELECT name FROM sqlite_master WHERE type='table';"), "cache_response\n");
}

TEST_F(CacheDaoIntegration, DamagedFileFailsWithALogLine) {
    // A valid file first, to damage afterwards.
    ASSERT_TRUE(File::CreateDirectory(dbDir(), true));
    {
        // The DAO goes at the end of this block, which closes the connection and moves the logged
        // pages into the main file before its bytes are read.
        auto dao = openDao();
        insertRows(*dao, {{"a", "0/1", 1, 1}});
    }
    std::string valid;
    {
        std::ifstream in(dbPath(), std::ios::binary);
        valid.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The fill below writes up to offset 4096, so a shorter file would be overrun.
    ASSERT_GE(valid.size(), 4096u);
    std::string random(8192, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(3);
    for (auto& c : random) {
        c = static_cast<char>(generator());
    }
    std::string schemaPageDamaged = valid;
    // The first 100 bytes are the SQLite file header and stay intact. The file still passes as a
    // database at first sight, and the damage shows only when the schema page is read.
    std::fill(schemaPageDamaged.begin() + 100, schemaPageDamaged.begin() + 4096, '\xFF');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The check after the loop expects the bytes of the last entry, so "text" has to stay at the
    // end. The 60-byte case is shorter than the 100-byte header.
    std::vector<Case> const cases = {
        {"random bytes", random},
        {"header cut short", valid.substr(0, 60)},
        {"schema page overwritten", schemaPageDamaged},
        {"text", std::string("this is not a database\n")},
    };
    for (auto const& c : cases) {
        {
            std::ofstream out(dbPath(), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        LogCapture log;
        auto dao = makeDao();
        bool changed = false;
        EXPECT_FALSE(dao->initializeDb(&changed)) << c.name;
        EXPECT_TRUE(dao->foundDamage()) << c.name;
        // At least one line, not an exact number, because the step that detects the damage may
        // differ between cases.
        EXPECT_GE(errorLines(log), 1u) << c.name;
        EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), -1) << c.name;
        EXPECT_TRUE(File::IsExist(dbPath())) << c.name << ": a damaged file is not deleted";
    }
    std::ifstream in(dbPath(), std::ios::binary);
    // The file still holds what the last case wrote, so initializeDb neither replaced nor repaired
    // it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "this is not a database\n");
}

// Rows are taken by ascending access time while their running total stays within the amount. For
// the Normal rows a, b and c the totals are 400, 900 and 1200, so 900 gives a and b, while 899
// gives a alone.
TEST_F(CacheDao, CleaningListIsTheOldestRunWithinTheAmount) {
    auto dao = openDao();
    insertRows(*dao, {
                         {"c", "0/3", 300, 30, DiskCacheType::Normal, 3},
                         {"a", "0/1", 400, 10, DiskCacheType::Normal, 1},
                         {"long", "", 50, 5, DiskCacheType::LongTerm, 9},
                         {"b", "0/2", 500, 20, DiskCacheType::Normal, 2},
                     });
    struct Case {
        long long amount;
        std::vector<std::string> keys;
    };
    // With 300 the list is empty: the oldest row a needs 400, and c, which would fit with exactly
    // 300, is not taken out of turn. The last amount does not fit in 32 bits.
    for (Case const& c : {Case{1000, {"a", "b"}}, Case{900, {"a", "b"}}, Case{899, {"a"}}, Case{300, {}},
                          Case{1200, {"a", "b", "c"}}, Case{5000000000LL, {"a", "b", "c"}}}) {
        auto list = dao->selectCleaningList(c.amount, DiskCacheType::Normal);
        EXPECT_EQ(keysOf(*list), c.keys) << c.amount;
    }
    auto list = dao->selectCleaningList(1000, DiskCacheType::Normal);
    ASSERT_EQ(list->getEntities()->size(), 2u);
    auto const& b = list->getEntities()->at(1);
    EXPECT_EQ(b->getDir(), "0/2");
    EXPECT_EQ(b->getSize(), 500u);
    EXPECT_EQ(b->getAtime(), 20);
    EXPECT_EQ(b->getCtime(), 2);
    EXPECT_EQ(b->getType(), DiskCacheType::Normal);
    // The LongTerm row is the oldest of all four yet appears just when its own type is asked for.
    // An amount equal to its size is enough.
    EXPECT_EQ(keysOf(*dao->selectCleaningList(50, DiskCacheType::LongTerm)), std::vector<std::string>{"long"});
}

TEST_F(CacheDao, FillBufferListTakesTheNewestNormalRowsOldestFirst) {
    auto dao = openDao();
    insertRows(*dao, {
                         {"k10", "1/1", 1, 10, DiskCacheType::Normal, 110, 1000},
                         {"k40", "4/4", 1, 40, DiskCacheType::Normal, 140, 4000},
                         {"k20", "2/2", 1, 20, DiskCacheType::Normal, 120, 2000},
                         {"long", "", 1, 50, DiskCacheType::LongTerm, 150, 5000},
                         {"k30", "3/3", 1, 30, DiskCacheType::Normal, 130, 3000},
                     });
    DiskCacheDao::Buffer buffer;
    // The order vector is sized to the number of rows asked for before the call.
    std::vector<std::string> order(3);
    ASSERT_TRUE(dao->selectFillBufferList(3, buffer, order));
    // The three newest Normal rows have access times 20, 30 and 40, and they come back in
    // ascending order. k10 falls outside the limit and the LongTerm row is left out despite its
    // time of 50.
    EXPECT_EQ(order, (std::vector<std::string>{"k20", "k30", "k40"}));
    ASSERT_EQ(buffer.size(), 3u);
    DiskCacheItem const& item = buffer.at("k30");
    EXPECT_EQ(item.ctime, 130);
    EXPECT_EQ(item.atime, 30);
    EXPECT_EQ(item.maxage, 3000);
    EXPECT_EQ(item.dir, "3/3");
    EXPECT_EQ(item.type, DiskCacheType::Normal);
    // The query fills in metadata from the row; the content is not loaded here.
    EXPECT_EQ(item.data, nullptr);

    // Fewer rows than asked for leave no empty keys in the order.
    DiskCacheDao::Buffer all;
    // Ten places for four rows: the call has to shrink the vector, or a caller walking it would
    // meet empty keys that the buffer does not hold.
    std::vector<std::string> allOrder(10);
    ASSERT_TRUE(dao->selectFillBufferList(10, all, allOrder));
    EXPECT_EQ(allOrder, (std::vector<std::string>{"k10", "k20", "k30", "k40"}));
}

TEST_F(CacheDaoIntegration, DeleteEntitiesWithNothingCommitsAndVacuums) {
    auto dao = openDao();
    std::vector<Row> rows;
    for (int i = 0; i < 3000; ++i) {
        // The 300-character dir makes the rows large enough to fill many pages, about 900 kB for
        // that column, so deleting them leaves plenty to reclaim.
        rows.push_back({"key" + std::to_string(i), std::string(300, 'd'), 1, i});
    }
    insertRows(*dao, rows);
    {
        // Deleting row by row, as a batch does, leaves the pages on the free list.
        std::lock_guard<std::recursive_mutex> lock(dao->getLockObj());
        ASSERT_TRUE(dao->beginTransaction());
        sqlite3_stmt* statement = nullptr;
        ASSERT_TRUE(dao->prepareStatement(&statement, DELETE_BY_KEY_QUERY));
        for (auto const& r : rows) {
            ASSERT_TRUE(dao->deleteEntity(statement, r.key));
        }
        sqlite3_finalize(statement);
        ASSERT_TRUE(dao->commitTransaction());
    }
    // Incremental mode keeps freed pages in the file until a vacuum is asked for, so the deletes
    // alone do not shrink it.
    EXPECT_NE(cli("PRAGMA freelist_count;"), "0\n");
    // An empty list counts as success and still vacuums, so a caller that deleted rows through its
    // own batch can use this call to give the pages back.
    EXPECT_TRUE(dao->deleteEntities(std::make_shared<DiskCacheEntityList>()));
    EXPECT_EQ(cli("PRAGMA freelist_count;"), "0\n");
    // Nothing was left open.
    EXPECT_TRUE(dao->beginTransaction());
    EXPECT_TRUE(dao->rollbackTransaction());
}

TEST_F(CacheDaoIntegration, DeleteEntitiesIsAllOrNothing) {
    auto dao = openDao();
    insertRows(*dao, {{"a", "0/1", 1, 1}, {"b", "0/2", 1, 2}, {"c", "0/3", 1, 3}});
    // The trigger makes deleting b fail in the middle of the list, after a has gone. The tool adds
    // it while the DAO is open, and SQLite connections pick up such schema changes.
    cli("CREATE TRIGGER keep_b BEFORE DELETE ON cache_response WHEN old.key = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    // Sets only the key of each entity, which is enough for deletion.
    auto listOf = [](std::vector<std::string> const& keys) {
        auto list = std::make_shared<DiskCacheEntityList>();
        for (auto const& k : keys) {
            auto e = std::make_shared<DiskCacheEntity>();
            e->setKey(k);
            list->addEntity(e);
        }
        return list;
    };
    LogCapture log;
    EXPECT_FALSE(dao->deleteEntities(listOf({"a", "b", "c"})));
    EXPECT_TRUE(log.contains("failed to delete"));
    EXPECT_EQ(cli("SELECT key FROM cache_response ORDER BY key;"), "a\nb\nc\n") << "rolled back";
    // A key without a row is no failure, so the list commits although "missing" was not there.
    EXPECT_TRUE(dao->deleteEntities(listOf({"a", "c", "missing"})));
    EXPECT_EQ(cli("SELECT key FROM cache_response ORDER BY key;"), "b\n");
}

TEST_F(CacheDaoIntegration, WritesSucceedOnlyWhenTheStatementCompletes) {
    auto dao = openDao();
    insertRows(*dao, {{"frozen", "0/1", 1, 100}});
    // The triggers make chosen rows fail while the statement is running, after it was prepared and
    // bound without error. A write that reported success without looking at the result of the step
    // would pass unnoticed otherwise.
    cli("CREATE TRIGGER no_insert BEFORE INSERT ON cache_response WHEN new.key = 'blocked' "
        "BEGIN SELECT RAISE(ABORT, 'blocked'); END;"
        "CREATE TRIGGER no_touch BEFORE UPDATE OF atime ON cache_response WHEN old.key = 'frozen' "
        "BEGIN SELECT RAISE(ABORT, 'frozen'); END;");
    LogCapture log;
    std::lock_guard<std::recursive_mutex> lock(dao->getLockObj());
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* touch = nullptr;
    ASSERT_TRUE(dao->prepareStatement(&insert, INSERT_OR_REPLACE_QUERY));
    ASSERT_TRUE(dao->prepareStatement(&touch, UPDATE_ACCESS_TIME_QUERY));

    EXPECT_FALSE(dao->insertOrUpdate(insert, "blocked", "0/1", 1, 1, 1, DiskCacheType::Normal, 1));
    EXPECT_TRUE(log.contains("Failed to insert"));
    // The same statement is used straight after a failure, so the failed call must leave it reset
    // and ready for new values.
    EXPECT_TRUE(dao->insertOrUpdate(insert, "fine", "0/2", 1, 1, 1, DiskCacheType::Normal, 1));
    EXPECT_FALSE(dao->updateAccessTime(touch, "frozen", 999));
    EXPECT_TRUE(log.contains("failed to update access time"));
    EXPECT_TRUE(dao->updateAccessTime(touch, "fine", 999));
    // An empty key answers false, as does the blocked row above.
    EXPECT_FALSE(dao->updateAccessTime(touch, "", 999));
    sqlite3_finalize(insert);
    sqlite3_finalize(touch);

    // This update also sets atime, so the trigger stops it and the row keeps dir 0/1 and time 100.
    EXPECT_FALSE(dao->updateEntity("frozen", "0/9", 5, 999, 1, 1));
    EXPECT_EQ(dao->insertEntity("blocked", "", 1, 1, 1, DiskCacheType::Normal, 1), 0);
    // insertEntity does not replace an existing row, unlike the batch statement. It answers 0, and
    // the final select shows that "fine" keeps dir 0/2 and time 999.
    EXPECT_EQ(dao->insertEntity("fine", "", 1, 1, 1, DiskCacheType::Normal, 1), 0) << "the key exists";
    EXPECT_EQ(cli("SELECT key, dir, atime FROM cache_response ORDER BY key;"), "fine|0/2|999\nfrozen|0/1|100\n");
}

TEST_F(CacheDaoIntegration, InsertOrUpdateReplacesTheWholeRow) {
    auto dao = openDao();
    insertRows(*dao, {{"k", "0/1", 10, 1, DiskCacheType::Normal, 2, 3}});
    insertRows(*dao, {{"k", "", 20, 5, DiskCacheType::LongTerm, 6, 7}});
    // The second column is empty because the later row has no dir, so nothing of the first row
    // survives. LongTerm is stored as 1.
    EXPECT_EQ(cli("SELECT key, dir, size, atime, ctime, type, maxage FROM cache_response;"), "k||20|5|6|1|7\n");

    long atime = 0, ctime = 0;
    long long maxage = 0;
    // Preset so that the empty dir read back is known to be written by the call.
    std::string dirOut = "x";
    DiskCacheType type = DiskCacheType::Normal;
    ASSERT_TRUE(dao->selectByKey("k", &atime, &ctime, &maxage, &dirOut, &type));
    EXPECT_EQ(atime, 5);
    EXPECT_EQ(ctime, 6);
    EXPECT_EQ(maxage, 7);
    EXPECT_EQ(dirOut, "");
    EXPECT_EQ(type, DiskCacheType::LongTerm);
    // Replacing the row also moves it to the other type, so the counts follow it.
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), 0);
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::LongTerm), 1);
}

TEST_F(CacheDao, LookupsByKey) {
    auto dao = openDao();
    insertRows(*dao, {{"k", "12/7", 42, 1, DiskCacheType::Normal, 2, 3}});
    // checkByKey answers with the stored size: 42 here, 0 for a missing key and -1 when the
    // database is closed. A row of size 0 therefore looks the same as a missing one, and isExist
    // tells them apart.
    EXPECT_EQ(dao->checkByKey("k"), 42);
    EXPECT_EQ(dao->checkByKey("none"), 0);
    EXPECT_TRUE(dao->isExist("k"));
    EXPECT_FALSE(dao->isExist("none"));
    std::string dirOut = "stale";
    EXPECT_TRUE(dao->checkDirByKey("k", dirOut));
    EXPECT_EQ(dirOut, "12/7");
    EXPECT_FALSE(dao->checkDirByKey("none", dirOut));
    // checkDirByKey clears its output on a miss, whereas selectByKey below leaves its outputs
    // alone. The stale value must not reach a caller as a directory.
    EXPECT_EQ(dirOut, "");
    long atime = -1;
    // Null is accepted for outputs the caller does not want.
    EXPECT_FALSE(dao->selectByKey("none", &atime, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(atime, -1) << "outputs are written only for a row";

    EXPECT_GT(dao->insertEntity("new", "1/2", 5, 6, 7, DiskCacheType::Normal, 8), 0);
    // The numbers are size, atime, ctime and maxage in that order, so distinct values reveal a
    // swapped binding. The size of 50 is then replaced by the next call.
    EXPECT_TRUE(dao->updateEntity("new", "3/4", 50, 60, 70, 80));
    EXPECT_TRUE(dao->updateEntitySize("new", 500));
    long ctime = 0;
    long long maxage = 0;
    ASSERT_TRUE(dao->selectByKey("new", &atime, &ctime, &maxage, &dirOut, nullptr));
    EXPECT_EQ(dirOut, "3/4");
    EXPECT_EQ(atime, 60);
    EXPECT_EQ(ctime, 70);
    EXPECT_EQ(maxage, 80);
    EXPECT_EQ(dao->checkByKey("new"), 500);

    dao->invalidateAllEntries();
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), 0);
}

TEST_F(CacheDao, KeysAreBoundNeverSpliced) {
    auto dao = openDao();
    // The keys hold quotes, SQL text, a line break and printf conversions, which would alter a
    // query built by joining or formatting strings.
    std::vector<std::string> const keys = {
        "it's", "a\"b", "x'); DROP TABLE cache_response; --", "https://h/p?q=1&r='2'", "line\nbreak", "%s%n",
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        rows.push_back({keys[i], "0/" + std::to_string(i), static_cast<int>(i + 1), static_cast<long>(i)});
    }
    insertRows(*dao, rows);
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), static_cast<int>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Row i has size i + 1, so the size identifies the row found and a lookup that hit another
        // key would fail.
        EXPECT_EQ(dao->checkByKey(keys[i]), static_cast<long long>(i + 1)) << keys[i];
    }
    // A prefix of "it's" must not match: the key is compared whole and is not cut at the quote.
    EXPECT_EQ(dao->checkByKey("it"), 0);
}

TEST_F(CacheDao, CacheSizeSumsBeyond32Bits) {
    auto dao = openDao();
    // In SQL a SUM over no rows is NULL, yet an open, empty cache must report 0, because -1 stands
    // for a closed one.
    EXPECT_EQ(dao->getCacheSize(DiskCacheType::Normal), 0);
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), 0);
    insertRows(*dao, {{"a", "0/1", 2000000000, 1}, {"b", "0/2", 2000000000, 2}, {"l", "", 7, 3, DiskCacheType::LongTerm}});
    // Both sizes fit an int, but their sum exceeds the signed 32-bit limit of 2147483647.
    EXPECT_EQ(dao->getCacheSize(DiskCacheType::Normal), 4000000000LL);
    EXPECT_EQ(dao->getCacheSize(DiskCacheType::LongTerm), 7);
}

// Callers can tell "closed" from "empty" where the answer is numeric: counts, sizes and checkByKey
// give -1, while insertEntity gives 0, its usual failure value. Lists come back empty rather than
// null.
TEST_F(CacheDao, ClosedDatabaseAnswersFailureValues) {
    auto dao = makeDao();  // never opened
    LogCapture log;
    EXPECT_FALSE(dao->beginTransaction());
    EXPECT_FALSE(dao->commitTransaction());
    EXPECT_TRUE(log.contains("Failed to commit transaction! [not opened]"));
    EXPECT_FALSE(dao->rollbackTransaction());
    EXPECT_TRUE(log.contains("Failed to rollback transaction! [not opened]"));
    // A made-up non-null pointer that is not dereferenced: it shows that a failed prepare
    // overwrites the output with null, so finalizing it later does nothing.
    sqlite3_stmt* statement = reinterpret_cast<sqlite3_stmt*>(1);
    EXPECT_FALSE(dao->prepareStatement(&statement, INSERT_OR_REPLACE_QUERY));
    EXPECT_EQ(statement, nullptr);
    EXPECT_EQ(dao->checkByKey("k"), -1);
    EXPECT_FALSE(dao->isExist("k"));
    std::string d;
    EXPECT_FALSE(dao->checkDirByKey("k", d));
    EXPECT_FALSE(dao->selectByKey("k", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), -1);
    EXPECT_EQ(dao->getCacheSize(DiskCacheType::Normal), -1);
    EXPECT_TRUE(dao->selectCleaningList(100, DiskCacheType::Normal)->getEntities()->empty());
    DiskCacheDao::Buffer buffer;
    std::vector<std::string> order(2);
    EXPECT_FALSE(dao->selectFillBufferList(2, buffer, order));
    EXPECT_FALSE(dao->insertOrUpdate(nullptr, "k", "", 1, 1, 1, DiskCacheType::Normal, 1));
    EXPECT_FALSE(dao->updateAccessTime(nullptr, "k", 1));
    EXPECT_FALSE(dao->deleteEntity(nullptr, "k"));
    EXPECT_FALSE(dao->deleteEntities(std::make_shared<DiskCacheEntityList>()));
    EXPECT_EQ(dao->insertEntity("k", "", 1, 1, 1, DiskCacheType::Normal, 1), 0);
    EXPECT_FALSE(dao->updateEntity("k", "", 1, 1, 1, 1));
    EXPECT_FALSE(dao->updateEntitySize("k", 1));
    dao->invalidateAllEntries();
    // Closing a DAO that was not opened counts as success.
    EXPECT_TRUE(dao->close());
}

TEST_F(CacheDao, CloseAndReopenKeepRows) {
    auto dao = openDao();
    insertRows(*dao, {{"k", "0/1", 1, 1}});
    LogCapture log;
    EXPECT_TRUE(dao->close());
    EXPECT_TRUE(log.contains("DiskCache db closed."));
    EXPECT_FALSE(dao->isExist("k"));
    bool changed = true;
    // The same object can be opened again after close with the directories it was given before.
    ASSERT_TRUE(dao->initializeDb(&changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(dao->isExist("k"));
}

TEST_F(CacheDao, OneSharedInstancePerFolderThatEmptiesTheTempDirectoryWhenItGoes) {
    std::string const temp = dir.file("temp");
    ASSERT_TRUE(File::CreateDirectory(temp, true));
    std::ofstream(temp + "/pending") << "x";
    std::ofstream(temp + "/.keep") << "x";

    // The instance is found by folder, and the next checks ask for that folder with a trailing
    // slash and through "..", so the path has to be normalised before the lookup.
    auto first = DiskCacheDao::ForFolder(dir.file("cache"));
    EXPECT_EQ(DiskCacheDao::ForFolder(dir.file("cache")), first);
    EXPECT_EQ(DiskCacheDao::ForFolder(dir.file("cache") + "/"), first) << "one folder, spelt otherwise";
    EXPECT_EQ(DiskCacheDao::ForFolder(dir.file("other") + "/../cache"), first);
    EXPECT_NE(DiskCacheDao::ForFolder(dir.file("other")), first) << "another folder has its own";
    first->setDbDirectory(dbDir());
    first->setDbFileName("cache.db");
    first->setTempDirectory(temp);
    // The changed output is optional, so null is allowed.
    ASSERT_TRUE(first->initializeDb(nullptr));
    std::weak_ptr<DiskCacheDao> weak = first;
    first.reset();
    // Whatever ForFolder keeps for lookup must not own the instance, or this reset would not
    // destroy it and the database would stay open.
    EXPECT_TRUE(weak.expired()) << "the instance lives only while someone holds it";
    // Destroying an opened instance removes the pending file but spares .keep.
    EXPECT_FALSE(File::IsExist(temp + "/pending"));
    EXPECT_TRUE(File::IsExist(temp + "/.keep"));
    // Asking after the old instance has gone must give a new one, not the expired entry.
    EXPECT_NE(DiskCacheDao::ForFolder(dir.file("cache")), nullptr);

    // Not opened: the temp directory is left alone.
    std::ofstream(temp + "/pending") << "x";
    {
        // Created and destroyed without initializeDb, so its destructor must not touch files it
        // may not be responsible for.
        auto unopened = makeDao();
        unopened->setTempDirectory(temp);
    }
    EXPECT_TRUE(File::IsExist(temp + "/pending"));
}

TEST_F(CacheDao, PreparedCopyFromTheResourceDirectory) {
    std::string const resources = dir.file("resources/");
    {
        // The block closes the source before it is used, so its rows are in the main file and not
        // just in the write-ahead log.
        auto source = makeDao();
        source->setDbDirectory(resources);
        ASSERT_TRUE(source->initializeDb(nullptr));
        insertRows(*source, {{"shipped", "0/1", 1, 1}});
    }
    auto dao = makeDao();
    dao->setUseBundle(true);
    dao->setResourceDirectory(resources);
    ASSERT_TRUE(dao->initializeDb(nullptr));
    // The target directory had no database, so this row can only have come from the prepared file.
    EXPECT_TRUE(dao->isExist("shipped"));

    LogCapture log;
    auto other = makeDao();
    other->setDbDirectory(dir.file("elsewhere/"));
    // The bundle is switched on but no resource directory is set, and initializeDb has to fail
    // instead of quietly creating an empty database.
    other->setUseBundle(true);
    EXPECT_FALSE(other->initializeDb(nullptr));
    EXPECT_TRUE(log.contains("resourceDirectory is empty"));
}

TEST_F(CacheDao, HostConnectionsKeepTheLibraryMutexes) {
    // Whatever the data access object does to SQLite stays with its own
    // connection: a connection the host opens afterwards is still serialised.
    auto dao = openDao();
    // A library built without mutexes would return null from sqlite3_db_mutex whatever the DAO
    // did, so the checks below need this condition.
    ASSERT_NE(sqlite3_threadsafe(), 0);
    sqlite3* host = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.file("host.db").c_str(), &host,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    EXPECT_NE(sqlite3_db_mutex(host), nullptr);
    sqlite3_close(host);
    // This open names no threading mode and so depends on the process-wide default, which a change
    // made through SQLite's global configuration would alter. The first one asked for full mutexes
    // itself.
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("plain.db").c_str(), &plain), SQLITE_OK);
    EXPECT_NE(sqlite3_db_mutex(plain), nullptr) << "the library's default mode is kept";
    sqlite3_close(plain);
}

TEST_F(CacheDaoConcurrency, ThreadsShareOneConnection) {
    auto dao = openDao();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 40;
    std::vector<std::thread> threads;
    // One slot per thread and a last one for the batch, so no counter is shared. The checks are
    // made after the joins, on the main thread.
    std::vector<int> failures(kThreads + 1, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the thread is already running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::string const key = "t" + std::to_string(t) + "-" + std::to_string(i);
                failures[t] += dao->insertEntity(key, "0/1", i, i, i, DiskCacheType::Normal, i) <= 0;
                long atime = -1;
                failures[t] += !dao->selectByKey(key, &atime, nullptr, nullptr, nullptr, nullptr) || atime != i;
                // A lower bound, since the other threads insert as well: after its insert number i
                // this thread has i + 1 rows of its own.
                failures[t] += dao->getCacheEntitiesCount(DiskCacheType::Normal) < i + 1;
            }
        });
    }
    // A batch holds the lock across its whole transaction meanwhile.
    threads.emplace_back([&] {
        for (int round = 0; round < 5; ++round) {
            // Without the lock, an insert from another thread would land inside this transaction,
            // because they share one connection.
            std::lock_guard<std::recursive_mutex> lock(dao->getLockObj());
            failures[kThreads] += !dao->beginTransaction();
            sqlite3_stmt* statement = nullptr;
            failures[kThreads] += !dao->prepareStatement(&statement, INSERT_OR_REPLACE_QUERY);
            for (int i = 0; i < 8; ++i) {
                // round * 8 + i runs from 0 to 39, so the batches write 40 different keys and
                // replace none.
                failures[kThreads] += !dao->insertOrUpdate(statement, "batch" + std::to_string(round * 8 + i), "1/1",
                                                           1, 1, 1, DiskCacheType::Normal, 1);
            }
            sqlite3_finalize(statement);
            failures[kThreads] += !dao->commitTransaction();
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
    // 4 threads with 40 rows each plus 40 batch rows make 200; a lost or overwritten row would
    // lower the count.
    EXPECT_EQ(dao->getCacheEntitiesCount(DiskCacheType::Normal), kThreads * kPerThread + 40);
}

}  // namespace
