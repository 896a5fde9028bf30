// The disk cache against the least the same work takes: a buffered read
// against one read() of the same file, a batch of 40 against one SQLite
// transaction of 40 rows plus 40 renames, an eviction against the same query,
// deletes and unlinks done directly; and read latency while batches commit.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/base/DiskCacheTestSupport.h"

namespace {

namespace fs = std::filesystem;
using varmo::base::cache::CLEANINGLIST_QUERY;
using varmo::base::cache::DiskCache;
using varmo::base::cache::DiskCacheItem;
using varmo::base::cache::DiskCacheSpec;
using varmo::base::cache::DiskCacheType;
using varmo::test::TestDiskCache;
using Clock = std::chrono::steady_clock;

// Owns a new directory and deletes it with all its contents on destruction. Each benchmark
// declares it before its cache, so locals are destroyed in the right order: the cache closes
// first, then the tree goes.
class TempDir {
public:
    TempDir() {
        // An unset and an empty TMPDIR both fall back to /tmp. The null test has to come first,
        // because building a std::string from a null pointer is undefined.
        char const* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/diskcache-bench-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of
        // pattern, and the real name is known only after it returns.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        path = pattern;
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        // A directory that cannot be removed is left behind quietly.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// Accepts the success codes of prepare and exec (SQLITE_OK) as well as those of step (SQLITE_ROW,
// SQLITE_DONE), so one helper serves them all. The message comes from the connection's last error,
// so call this before doing anything else with db.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

// The statement text doubles as the label, so an exception names the SQL that failed.
void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// The caller owns the returned handle and must close it. The journal mode is stored in the
// database file, but synchronous belongs to the connection and has to be set on each open. With
// the write-ahead log, readers on another connection can go on while this one writes.
sqlite3* openDb(std::string const& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    exec(db, "PRAGMA journal_mode=WAL;");
    exec(db, "PRAGMA main.synchronous=NORMAL;");
    return db;
}

void writeFile(std::string const& path, std::string const& bytes) {
    // O_TRUNC lets a later round write the same path again without keeping bytes of the earlier
    // file.
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("write " + path);
    }
    ::close(fd);
}

// Spreads entries over 10,000 two-level slots: 12345 gives "23/45", and 10000 starts again at
// "0/0".
std::string slotOf(int i) { return std::to_string(i / 100 % 100) + "/" + std::to_string(i % 100); }

// One fabricated entry. dir is the relative slot from slotOf; it goes into the index row and also
// into the file's path, and the two must agree for the entry to be found.
struct Row {
    std::string key;
    std::string dir;
    long long atime;
};

// Rows "e<i>" with their files, written directly into a cache's index and
// tree (or into a copy of its layout): the oldest gets the smallest atime.
void fabricate(std::string const& dbPath, std::vector<Row> const& rows, int size,
               std::function<std::string(Row const&)> const& pathOf) {
    sqlite3* db = openDb(dbPath);
    // One transaction holds all the rows; without it each insert would commit on its own, which
    // for 20,000 rows would dominate the setup.
    exec(db, "BEGIN;");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, varmo::base::cache::INSERT_OR_REPLACE_QUERY, -1, &insert, nullptr), db, "prepare");
    std::string const bytes(static_cast<std::size_t>(size), 'x');
    for (auto const& r : rows) {
        // A statement that has been stepped takes no new bindings until it is reset. On the first
        // row this does nothing.
        sqlite3_reset(insert);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how long
        // the row's strings live. Parameters 1 to 4 are the key, slot, size and access time; the
        // remaining three are the same for each row.
        sqlite3_bind_text(insert, 1, r.key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, r.dir.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, size);
        sqlite3_bind_int64(insert, 4, r.atime);
        sqlite3_bind_int64(insert, 5, 1);
        sqlite3_bind_int(insert, 6, 0);
        sqlite3_bind_int64(insert, 7, 60);
        check(sqlite3_step(insert), db, "insert");
        std::string const path = pathOf(r);
        // Several rows can share a slot (20,000 rows fill 10,000 slots twice), and
        // create_directories accepts one that exists.
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, bytes);
    }
    // sqlite3_close refuses a connection that still has unfinalized statements, so the statement
    // goes first.
    sqlite3_finalize(insert);
    exec(db, "COMMIT;");
    sqlite3_close(db);
}

// A row depends on its index alone, so makeRows(0, 2000) rebuilds exactly the first 2,000 rows of
// makeRows(0, 20000), access times 1000 to 2999. The eviction benchmarks rely on this to restore
// what they removed.
std::vector<Row> makeRows(int first, int count) {
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = first; i < first + count; ++i) {
        rows.push_back({"e" + std::to_string(i), slotOf(i), 1000 + i});
    }
    return rows;
}

// Opening a cache also creates its index and directories, and some callers below open one only for
// that.
std::unique_ptr<TestDiskCache> openCache(std::string const& dir, DiskCacheSpec spec = DiskCacheSpec::Medium) {
    return std::make_unique<TestDiskCache>("", dir, "", spec);
}

// Must match the layout the cache creates. sqlite3_open makes a missing file, so a wrong path
// would fail later, at the first prepare, for want of a table.
std::string dbPathOf(std::string const& dir) { return dir + "/vectormap/cache/db/cache.db"; }

// ---------------------------------------------------------------- reads

void BM_DiskCacheGetBufferHit(benchmark::State& state) {
    TempDir dir;
    auto cache = openCache(dir.path);
    auto const size = static_cast<std::size_t>(state.range(0));
    cache->setCacheSaveFrequency(0);
    cache->addCache("tile", DiskCacheItem(1, 1, 60, DiskCacheType::Normal, "",
                                                     varmo::test::bytesOf(std::string(size, 'b'))));
    cache->confirmCache("tile", true);
    // Lets the worker finish storing the entry before the clock starts, so that work does not
    // overlap the timed reads.
    cache->waitIdle();
    for (auto _ : state) {
        auto item = cache->getCache("tile");
        // A missing or wrongly sized entry ends the run, so a failed lookup is not reported as a
        // very fast hit.
        if (!item.data || item.data->getLength() != size) {
            state.SkipWithError("not a buffer hit");
            break;
        }
        benchmark::DoNotOptimize(item.data->getBegin());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DiskCacheGetBufferHit)->Arg(4096)->Arg(65536);

// The same file read whole with the system calls alone, into a new buffer.
void BM_RawReadSameFile(benchmark::State& state) {
    TempDir dir;
    auto cache = openCache(dir.path);
    auto const size = static_cast<std::size_t>(state.range(0));
    cache->setCacheSaveFrequency(0);
    cache->addCache("tile", DiskCacheItem(1, 1, 60, DiskCacheType::Normal, "",
                                                     varmo::test::bytesOf(std::string(size, 'b'))));
    cache->confirmCache("tile", true);
    cache->waitIdle();
    // The cache chooses the slot itself, so the path is built from the dir of the stored entry.
    // This works only after the waitIdle() above has let the file be stored.
    std::string const path = cache->getFilePath("tile", DiskCacheType::Normal, cache->getCache("tile").dir);
    for (auto _ : state) {
        // Open, size lookup, allocation, read and close all lie inside the timed region, since a
        // reader that does not know the size in advance needs each of them.
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        ::fstat(fd, &st);
        // new without parentheses leaves the bytes uninitialized, so no zero fill is added to the
        // cost of the read.
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[static_cast<std::size_t>(st.st_size)]);
        ssize_t const got = ::read(fd, buffer.get(), static_cast<std::size_t>(st.st_size));
        ::close(fd);
        if (got != static_cast<ssize_t>(size)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RawReadSameFile)->Arg(4096)->Arg(65536);

// Reads that miss the buffer (index query and file read) with the worker
// idle (0) and while it commits batch after batch (1). Each call is timed;
// the percentiles are counters in microseconds.
// A cache directory with 5000 entries of 8 KB, made once per process: twice
// the Low buffer, so cycling through them in order always misses.
constexpr int kMissRows = 5000;

// Both statics are initialized once, dir before made, so the two runs of the benchmark share one
// fixture and the tree is removed at process exit.
std::string const& missFixture() {
    static TempDir dir;
    static bool const made = [] {
        // The cache has to be opened before fabricate, which needs the table to exist. It also
        // supplies the file paths, and it is closed again when the lambda returns.
        auto probe = openCache(dir.path, DiskCacheSpec::Low);
        // 5000 files of 8192 bytes come to 40,960,000 bytes.
        fabricate(dbPathOf(dir.path), makeRows(0, kMissRows), 8192,
                  [&](Row const& r) { return probe->getFilePath(r.key, DiskCacheType::Normal, r.dir); });
        return true;
    }();
    (void)made;
    return dir.path;
}

void BM_DiskCacheGetMiss(benchmark::State& state) {
    auto cache = openCache(missFixture(), DiskCacheSpec::Low);
    constexpr int kRows = kMissRows;
    bool const writing = state.range(0) != 0;
    // stop and stored are the only locals that both threads change or watch, hence atomics. The
    // writer captures the locals by reference and must be joined before they go out of scope.
    std::atomic<bool> stop{false};
    std::atomic<long> stored{0};
    std::thread writer;
    if (writing) {
        writer = std::thread([&] {
            std::string const bytes(16384, 'w');
            for (long i = 0; !stop.load(); ++i) {
                // The "w" prefix keeps these keys apart from the fixture's "e" keys, so the writer
                // does not replace an entry the reader is about to ask for.
                std::string const key = "w" + std::to_string(state.range(0)) + "/" + std::to_string(i);
                cache->addCache(key, DiskCacheItem(1, 5000 + i, 60, DiskCacheType::Normal, "",
                                                              varmo::test::bytesOf(bytes)));
                cache->confirmCache(key, true);
                if (i % 40 == 39) {
                    cache->waitIdle();  // keep the queue short: one batch at a time
                }
                stored.store(i + 1);
            }
        });
    }
    std::vector<double> micros;
    // Room for 65,536 samples, more than the 20,000 fixed iterations, so the vector does not
    // reallocate during the run.
    micros.reserve(1 << 16);
    int next = 0;
    for (auto _ : state) {
        std::string const key = "e" + std::to_string(next);
        // 20,000 iterations go round the 5,000 keys four times.
        next = (next + 1) % kRows;
        auto const start = Clock::now();
        auto item = cache->getCache(key);
        auto const took = std::chrono::duration<double>(Clock::now() - start).count();
        // With manual time only the getCache call counts; building the key and storing the sample
        // stay outside.
        state.SetIterationTime(took);
        micros.push_back(took * 1e6);
        if (!item.data) {
            state.SkipWithError("entry missing");
            break;
        }
    }
    // The flag must be set before the join, or the writer would loop for ever. This also runs
    // after an early break, because destroying a thread that is still joinable terminates the
    // process.
    stop.store(true);
    if (writer.joinable()) {
        writer.join();
    }
    // With no samples, size() - 1 would wrap around.
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        // Takes the sorted sample at the truncated rank: with 20,000 samples, 0.99 * 19999 =
        // 19799.01 selects index 19799.
        auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = micros.back();
        // Integer division counts whole batches only, so 119 stored entries give 2. Without a
        // writer the counter is 0.
        state.counters["batches"] = static_cast<double>(stored.load() / 40);
    }
}
BENCHMARK(BM_DiskCacheGetMiss)->Arg(0)->Arg(1)->Iterations(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- commits

void BM_DiskCacheCommit40(benchmark::State& state) {
    TempDir dir;
    auto cache = openCache(dir.path);
    cache->setCacheSaveFrequency(1000000);
    std::string const bytes(16384, 'c');
    long n = 0;
    for (auto _ : state) {
        // Adding and confirming the 40 entries happens with the clock stopped; what is measured is
        // the flush() call.
        state.PauseTiming();
        for (int i = 0; i < 40; ++i, ++n) {
            std::string const key = "c" + std::to_string(n);
            cache->addCache(key, DiskCacheItem(1, 1000 + n, 60, DiskCacheType::Normal, "",
                                                          varmo::test::bytesOf(bytes)));
            cache->confirmCache(key, true);
        }
        // Waits while still untimed, so work left over from the adds does not run into the
        // measured flush.
        cache->waitIdle();
        state.ResumeTiming();
        cache->flush();
    }
    cache->waitIdle();
    // n runs on across rounds, so no key repeats and each entry must have its own row: 200 rounds
    // of 40 make 8,000.
    if (cache->getCacheEntitiesCount(DiskCacheType::Normal) != n) {
        state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_DiskCacheCommit40)->Unit(benchmark::kMicrosecond)->Iterations(200);

// One transaction of 40 prepared inserts and the 40 renames (each into a slot
// directory made on first use), nothing else.
void BM_RawSqliteCommit40AndRename(benchmark::State& state) {
    TempDir dir;
    {
        // Opened only for what it leaves on disk, and closed at the end of the block before the
        // plain connection opens the index.
        auto cache = openCache(dir.path);  // the same schema and settings
    }
    std::string const root = dir.path + "/vectormap/cache/";
    sqlite3* db = openDb(dbPathOf(dir.path));
    sqlite3_stmt* insert = nullptr;
    // Prepared once before the loop, so parsing the SQL is not part of the measured commit.
    check(sqlite3_prepare_v2(db, varmo::base::cache::INSERT_OR_REPLACE_QUERY, -1, &insert, nullptr), db, "prepare");
    std::string const bytes(16384, 'c');
    long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::pair<std::string, std::string>> moves;
        for (int i = 0; i < 40; ++i) {
            // n does not advance here; the timed loop below advances it and arrives at the same 40
            // keys and slots.
            std::string const key = "c" + std::to_string(n + i);
            std::string const temp = root + "tempFiles/" + key;
            writeFile(temp, bytes);
            // The modulo keeps the value within int and repeats a slot only after 10,000 keys. The
            // 8,000 keys of a full run each get a slot of their own.
            int const slot = static_cast<int>((n + i) % 10000);
            moves.emplace_back(temp, root + "diskCacheFiles/" + slotOf(slot) + "/" + key);
        }
        state.ResumeTiming();
        exec(db, "BEGIN;");
        for (int i = 0; i < 40; ++i, ++n) {
            std::string const key = "c" + std::to_string(n);
            std::string const slot = slotOf(static_cast<int>(n % 10000));
            sqlite3_reset(insert);
            sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, slot.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, static_cast<int>(bytes.size()));
            sqlite3_bind_int64(insert, 4, 1000 + n);
            sqlite3_bind_int64(insert, 5, 1);
            sqlite3_bind_int(insert, 6, 0);
            sqlite3_bind_int64(insert, 7, 60);
            check(sqlite3_step(insert), db, "insert");
        }
        exec(db, "COMMIT;");
        for (auto const& [from, to] : moves) {
            // A slot directory is made when first used, as the cache does.
            ::mkdir(fs::path(to).parent_path().c_str(), 0755);
            ::rename(from.c_str(), to.c_str());
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
// The same 200 rounds as BM_DiskCacheCommit40, so both tables grow equally during the run.
BENCHMARK(BM_RawSqliteCommit40AndRename)->Unit(benchmark::kMicrosecond)->Iterations(200);

// ---------------------------------------------------------------- eviction

constexpr int kEvictRows = 20000;
constexpr int kEvictSize = 1024;
// 20,000 / 10 * 1024 = 2,048,000 bytes. Because the rows are all the same size, this byte amount
// stands for exactly the 2,000 oldest. The cast widens before the multiplication.
constexpr long long kEvictAmount = static_cast<long long>(kEvictRows / 10) * kEvictSize;

// Ten percent of 20,000 entries, the oldest, evicted; put back (untimed) for
// the next round.
void BM_DiskCacheEvict10PercentOf20k(benchmark::State& state) {
    TempDir dir;
    {
        auto cache = openCache(dir.path);
    }
    auto cache = openCache(dir.path);
    // Asks the cache for each path, so the fabricated files lie where its own eviction will look
    // for them.
    auto pathOf = [&](Row const& r) { return cache->getFilePath(r.key, DiskCacheType::Normal, r.dir); };
    fabricate(dbPathOf(dir.path), makeRows(0, kEvictRows), kEvictSize, pathOf);
    auto const oldest = makeRows(0, kEvictRows / 10);
    for (auto _ : state) {
        cache->reduce(kEvictAmount, DiskCacheType::Normal);
        state.PauseTiming();
        // 18,000 rows must remain. The check and the refill run with the clock stopped.
        if (cache->getCacheEntitiesCount(DiskCacheType::Normal) != kEvictRows - kEvictRows / 10) {
            state.SkipWithError("wrong eviction");
            break;
        }
        // Restores the same keys, slots and access times, so the next round again finds 20,000
        // rows with the same oldest tenth.
        fabricate(dbPathOf(dir.path), oldest, kEvictSize, pathOf);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DiskCacheEvict10PercentOf20k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same selection, deletion in one transaction, vacuum and unlinks, done
// directly on an identical index and tree.
void BM_RawSqliteEvict10PercentOf20k(benchmark::State& state) {
    TempDir dir;
    {
        auto cache = openCache(dir.path);
    }
    std::string const data = dir.path + "/vectormap/cache/diskCacheFiles/";
    // No cache is open here, so the path is put together by hand, using the cache's own mapping
    // from key to file name.
    auto pathOf = [&](Row const& r) { return data + r.dir + "/" + DiskCache::FileNameForKey(r.key); };
    fabricate(dbPathOf(dir.path), makeRows(0, kEvictRows), kEvictSize, pathOf);
    auto const oldest = makeRows(0, kEvictRows / 10);
    sqlite3* db = openDb(dbPathOf(dir.path));
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        // Both statements are prepared inside the loop, so their parsing counts in each round.
        check(sqlite3_prepare_v2(db, CLEANINGLIST_QUERY, -1, &select, nullptr), db, "prepare");
        sqlite3_bind_int(select, 1, 0);
        sqlite3_bind_int64(select, 2, kEvictAmount);
        // Text returned by sqlite3_column_text is valid only until the next step, so key and slot
        // are copied into strings. They are needed again for the deletes and the unlinks.
        std::vector<std::pair<std::string, std::string>> victims;
        while (sqlite3_step(select) == SQLITE_ROW) {
            victims.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
        }
        // Ends the read before the deleting transaction begins.
        sqlite3_finalize(select);
        exec(db, "BEGIN;");
        sqlite3_stmt* remove = nullptr;
        check(sqlite3_prepare_v2(db, varmo::base::cache::DELETE_BY_KEY_QUERY, -1, &remove, nullptr), db, "prepare");
        for (auto const& v : victims) {
            sqlite3_reset(remove);
            sqlite3_bind_text(remove, 1, v.first.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(remove), db, "delete");
        }
        sqlite3_finalize(remove);
        exec(db, "COMMIT;");
        // Gives free pages back to the file system, so it has to follow the deletes that free
        // them.
        exec(db, "PRAGMA incremental_vacuum;");
        for (auto const& v : victims) {
            ::unlink((data + v.second + "/" + DiskCache::FileNameForKey(v.first)).c_str());
        }
        state.PauseTiming();
        if (victims.size() != oldest.size()) {
            state.SkipWithError("wrong eviction");
            break;
        }
        // fabricate writes through a connection of its own. It can do so while db stays open
        // because db has no statement or transaction pending at this point.
        fabricate(dbPathOf(dir.path), oldest, kEvictSize, pathOf);
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteEvict10PercentOf20k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
