// Inflating against zlib's own one-shot call, and the disk-cache index
// queries and batch writes against plain SQLite use and the sqlite3 tool.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/cache/DiskCacheDao.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/container/ByteArray.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// runs with this process's environment.
extern char** environ;

namespace {

using varmo::base::cache::DiskCacheDao;
using varmo::base::cache::DiskCacheType;
using varmo::base::compression::Zip;
using varmo::base::container::ByteArray;
using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------- inflating

enum class Kind { Json, Runs, Random };

// The fixed seed gives the same bytes on each run of a build, which keeps ratios and speeds
// comparable.
Bytes makeData(Kind kind) {
    std::mt19937 random(5);
    Bytes out;
    switch (kind) {
        case Kind::Json: {  // about 6:1
            std::string text;
            // Stops at the first record that reaches 1 MiB, so the text ends slightly above it and
            // no record is cut.
            while (text.size() < (1u << 20)) {
                text += "{\"id\":" + std::to_string(random() % 1000000) + ",\"name\":\"road " +
                        std::to_string(random() % 500) + "\",\"x\":" + std::to_string(random() % 100000) + "},\n";
            }
            out.assign(text.begin(), text.end());
            break;
        }
        case Kind::Runs: {  // about 100:1
            out.resize(4u << 20);
            unsigned char value = 0;
            for (std::size_t i = 0; i < out.size(); ++i) {
                // Draws a new byte at index 0, 300, 600 and so on, so 4 MiB consist of 13,982
                // runs, the last one short.
                if (i % 300 == 0) {
                    value = static_cast<unsigned char>(random());
                }
                out[i] = value;
            }
            break;
        }
        case Kind::Random:  // stored blocks: inflating is copying
            out.resize(1u << 20);
            for (auto& b : out) {
                b = static_cast<unsigned char>(random());
            }
            break;
    }
    return out;
}

// An input and its zlib stream. The plain bytes are kept because their length is what an
// inflater's result is checked against.
struct Compressed {
    Bytes plain;
    Bytes stream;
};

Compressed const& compressed(Kind kind) {
    // One slot for each Kind, indexed by its value, so a further Kind needs a larger vector. A
    // slot is filled on first use and shared by the inflating benchmarks. Callers ask for it
    // before their loop, so generating and compressing are not timed.
    static std::vector<std::unique_ptr<Compressed>> cache(3);
    auto& slot = cache[static_cast<int>(kind)];
    if (!slot) {
        slot = std::make_unique<Compressed>();
        slot->plain = makeData(kind);
        // compressBound gives the worst-case size, so the output cannot run out of room. compress2
        // takes size as the capacity and returns the real length in it, hence the second resize.
        uLongf size = compressBound(slot->plain.size());
        slot->stream.resize(size);
        compress2(slot->stream.data(), &size, slot->plain.data(), slot->plain.size(), Z_DEFAULT_COMPRESSION);
        slot->stream.resize(size);
    }
    return *slot;
}

void BM_ZipUncompress(benchmark::State& state, Kind kind) {
    Compressed const& data = compressed(kind);
    // The cast only removes const to suit the constructor. The stream is shared by the other
    // benchmarks of the same kind, so nothing may write through this pointer.
    ByteArray source(const_cast<unsigned char*>(data.stream.data()), static_cast<unsigned>(data.stream.size()), true);
    for (auto _ : state) {
        // Rewinds, so that each call starts at the first byte of the stream wherever the previous
        // one stopped.
        source.setPosition(0);
        auto out = Zip::Uncompress(&source);
        if (out->getLength() != data.plain.size()) {
            state.SkipWithError("wrong length");
            break;
        }
        benchmark::DoNotOptimize(out->getBegin());
    }
    // Counts inflated bytes, not stream bytes, as the two zlib benchmarks do, so their rates
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.plain.size()));
    state.counters["ratio"] = static_cast<double>(data.plain.size()) / static_cast<double>(data.stream.size());
}
BENCHMARK_CAPTURE(BM_ZipUncompress, json, Kind::Json);
BENCHMARK_CAPTURE(BM_ZipUncompress, runs_100to1, Kind::Runs);
BENCHMARK_CAPTURE(BM_ZipUncompress, random, Kind::Random);

// Reference: zlib's one-shot call into a buffer of the known size, made once.
void BM_ZlibUncompress(benchmark::State& state, Kind kind) {
    Compressed const& data = compressed(kind);
    Bytes out(data.plain.size());
    for (auto _ : state) {
        // uncompress overwrites size with the length it produced, so the capacity is set again
        // each round.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, data.stream.data(), data.stream.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.plain.size()));
}
BENCHMARK_CAPTURE(BM_ZlibUncompress, json, Kind::Json);
BENCHMARK_CAPTURE(BM_ZlibUncompress, runs_100to1, Kind::Runs);
BENCHMARK_CAPTURE(BM_ZlibUncompress, random, Kind::Random);

// Reference: the same call into a new buffer each time, as any inflater that
// hands out a fresh array must write into memory that is not yet in cache.
void BM_ZlibUncompressNewBuffer(benchmark::State& state, Kind kind) {
    Compressed const& data = compressed(kind);
    for (auto _ : state) {
        // Allocated and freed inside the timed loop and not zero-filled, so the cost added is that
        // of new memory alone.
        std::unique_ptr<unsigned char[]> out(new unsigned char[data.plain.size()]);
        uLongf size = data.plain.size();
        if (uncompress(out.get(), &size, data.stream.data(), data.stream.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.plain.size()));
}
BENCHMARK_CAPTURE(BM_ZlibUncompressNewBuffer, json, Kind::Json);
BENCHMARK_CAPTURE(BM_ZlibUncompressNewBuffer, runs_100to1, Kind::Runs);
BENCHMARK_CAPTURE(BM_ZlibUncompressNewBuffer, random, Kind::Random);

// ---------------------------------------------------------------- the index

class TempDir {
public:
    TempDir() {
        // Falls back to /tmp when TMPDIR is unset or empty, testing for null before the pointer is
        // read.
        char const* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/varmo-bench-XXXXXX";
        // The call fills in the X characters of pattern itself; path takes the finished name
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
    }
    ~TempDir() {
        // Passing an error_code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// Created on first use and shared by all the databases here. The static DAOs and the tool finish
// construction after it, so they are destroyed before it, and the files are closed by then.
TempDir& benchDir() {
    static TempDir dir;
    return dir;
}

constexpr int kRows = 100000;
// One tenth of the normal size limit: what a size check after a batch evicts.
constexpr long long kCleaningAmount = 50000000;

// Each name gets a subdirectory of its own, so databases with the same file name do not collide.
// An existing cache.db in it is opened with its rows, which the insert benchmark depends on.
std::shared_ptr<DiskCacheDao> openDao(std::string const& name) {
    auto dao = std::make_shared<DiskCacheDao>();
    dao->setDbDirectory(benchDir().path + "/" + name);
    dao->setDbFileName("cache.db");
    if (!dao->initializeDb(nullptr)) {
        throw std::runtime_error("cannot open the benchmark database");
    }
    return dao;
}

// The two numbers together are unique for the indexes used here: 12345 gives 27345/12012.
std::string tileKey(int i) {
    return "https://map.example.com/tiles/15/" + std::to_string(27000 + i % 1000) + "/" +
           std::to_string(12000 + i / 1000) + ".w8q";
}

// 100,000 normal rows of 1 kB to 100 kB, access times in shuffled order,
// plus a few long-term rows.
std::shared_ptr<DiskCacheDao> const& populatedDao() {
    static std::shared_ptr<DiskCacheDao> dao = [] {
        auto d = openDao("populated");
        std::vector<long> atimes(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Distinct access times, one second apart. Shuffled below, they put the order by age
            // at odds with the order of insertion, so a query by age has to visit scattered rows.
            atimes[i] = 1700000000L + i;
        }
        std::mt19937 random(17);
        std::shuffle(atimes.begin(), atimes.end(), random);
        // Held from begin to commit, so no other user of this DAO can slip statements into the
        // transaction.
        std::lock_guard<std::recursive_mutex> lock(d->getLockObj());
        d->beginTransaction();
        sqlite3_stmt* statement = nullptr;
        d->prepareStatement(&statement, varmo::base::cache::INSERT_OR_REPLACE_QUERY);
        // The last 100 indexes, from 100,000 on, are the long-term rows. They have no entry in
        // atimes, which is why the access time is chosen by longTerm and not simply read.
        for (int i = 0; i < kRows + 100; ++i) {
            bool const longTerm = i >= kRows;
            // Sizes run from 1,000 to 99,999 bytes and average about 50,500, so kCleaningAmount
            // corresponds to roughly 990 rows.
            d->insertOrUpdate(statement, longTerm ? "font" + std::to_string(i) : tileKey(i),
                              longTerm ? "" : std::to_string(i % 100) + "/" + std::to_string(i / 100 % 100),
                              static_cast<int>(1000 + random() % 99000), longTerm ? 1700000000L : atimes[i],
                              1690000000L, longTerm ? DiskCacheType::LongTerm : DiskCacheType::Normal, 86400);
        }
        sqlite3_finalize(statement);
        d->commitTransaction();
        return d;
    }();
    return dao;
}

// A second connection to the same file, for the plain-SQLite references.
sqlite3* referenceConnection() {
    static sqlite3* db = [] {
        // The database must be filled first, because a read-only open does not create a missing
        // file.
        populatedDao();
        sqlite3* handle = nullptr;
        sqlite3_open_v2((benchDir().path + "/populated/cache.db").c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
        return handle;
    }();
    return db;
}

void BM_DaoSelectCleaningList(benchmark::State& state) {
    auto const& dao = populatedDao();
    std::size_t rows = 0;
    for (auto _ : state) {
        // Locked inside the loop, so taking the lock counts as part of each query.
        std::lock_guard<std::recursive_mutex> lock(dao->getLockObj());
        rows = dao->selectCleaningList(kCleaningAmount, DiskCacheType::Normal)->getEntities()->size();
    }
    // The row count of the last round. It should match the counter of the plain query below, which
    // shows that both did the same work.
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DaoSelectCleaningList)->Unit(benchmark::kMillisecond);

// Reference: the same statement stepped with plain SQLite, reading the same
// columns into nothing.
void BM_SqliteCleaningListQuery(benchmark::State& state) {
    sqlite3* db = referenceConnection();
    sqlite3_stmt* statement = nullptr;
    // Prepared once, so the loop measures only binding and stepping.
    sqlite3_prepare_v2(db, varmo::base::cache::CLEANINGLIST_QUERY, -1, &statement, nullptr);
    std::size_t rows = 0;
    for (auto _ : state) {
        // Rewinds the statement, which must happen before it takes new bindings.
        sqlite3_reset(statement);
        sqlite3_bind_int(statement, 1, 0);
        sqlite3_bind_int64(statement, 2, kCleaningAmount);
        // Starts again at zero, so the counter reports one round and not the sum of them all.
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Fetching the columns makes SQLite produce the values, as a caller that uses the rows
            // would require.
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 2));
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 3));
            ++rows;
        }
    }
    sqlite3_finalize(statement);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SqliteCleaningListQuery)->Unit(benchmark::kMillisecond);

void BM_DaoSelectFillBufferList(benchmark::State& state) {
    auto const& dao = populatedDao();
    int const n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new buffer and a new order list of n elements each round, so no entries carry over.
        // Building them is part of the time.
        DiskCacheDao::Buffer buffer;
        std::vector<std::string> order(n);
        // Declared last, so the lock is released before the buffer and the list are freed.
        std::lock_guard<std::recursive_mutex> lock(dao->getLockObj());
        dao->selectFillBufferList(n, buffer, order);
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(BM_DaoSelectFillBufferList)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SqliteFillBufferQuery(benchmark::State& state) {
    sqlite3* db = referenceConnection();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, varmo::base::cache::FILL_BUFFER_QUERY, -1, &statement, nullptr);
    for (auto _ : state) {
        sqlite3_reset(statement);
        sqlite3_bind_int(statement, 1, 0);
        sqlite3_bind_int(statement, 2, 0);
        // The same count that the DAO benchmark passes as n, so both ask for equally many rows.
        sqlite3_bind_int(statement, 3, static_cast<int>(state.range(0)));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 2));
        }
    }
    sqlite3_finalize(statement);
}
BENCHMARK(BM_SqliteFillBufferQuery)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

constexpr int kBatch = 40;
// Batches cycle through this many keys, so after the first rounds every
// batch replaces rows and the table keeps its size however long a run lasts.
constexpr long kKeyPool = 4000;

// Key 4005 becomes pool entry 5 again. The suffix keeps the pool apart from the copied keys, so
// the first 4,000 inserts add rows, taking the table from 100,100 to 104,100, and later ones
// replace them.
std::string batchKey(long n) {
    long const k = n % kKeyPool;
    return tileKey(static_cast<int>(k)) + "?v=" + std::to_string(k);
}

// A copy of the 100,000-row file for one writer, so both writers start alike.
std::string copyOfPopulated(std::string const& name) {
    std::string const dir = benchDir().path + "/" + name;
    // SQLite creates the file but not the directories above it.
    std::filesystem::create_directories(dir);
    std::string const path = dir + "/cache.db";
    sqlite3_stmt* statement = nullptr;
    // VACUUM INTO writes a consistent copy even though the source connection is read-only. It
    // refuses a target that already has content, so each name can be used only once per process.
    sqlite3_prepare_v2(referenceConnection(), "VACUUM INTO ?;", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    // The result is kept and tested after finalize, so the statement is released on failure too.
    int const rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error("cannot copy the benchmark database");
    }
    return path;
}

// One batch as the disk cache commits it: lock, one transaction, one
// statement reused for 40 rows.
void BM_DaoInsert40InOneTransaction(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count. The
    // statics make the copy once, before the DAO opens it, and let next continue through the pool.
    static std::shared_ptr<DiskCacheDao> dao = [] {
        copyOfPopulated("inserts");
        return openDao("inserts");
    }();
    static long next = 0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(dao->getLockObj());
        dao->beginTransaction();
        sqlite3_stmt* statement = nullptr;
        // Prepared once per batch inside the timed region, then reused for its 40 rows.
        dao->prepareStatement(&statement, varmo::base::cache::INSERT_OR_REPLACE_QUERY);
        for (int i = 0; i < kBatch; ++i, ++next) {
            // The access time rises with each row and starts above those of the copied rows, so
            // replacing a row also moves it in any order by access time.
            dao->insertOrUpdate(statement, batchKey(next), "12/34", 54321, 1800000000L + next, 1690000000L,
                                DiskCacheType::Normal, 86400);
        }
        sqlite3_finalize(statement);
        if (!dao->commitTransaction()) {
            state.SkipWithError("commit failed");
            break;
        }
    }
    // Counts rows, so the rate reads directly against the tool's.
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DaoInsert40InOneTransaction)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reference: a long-running sqlite3 tool reading the same batch as a script
// from a pipe (a copy of the same file, write-ahead log, synchronous NORMAL);
// one round trip per batch, no process start in the loop.
class SqliteTool {
public:
    // Starts the tool with one pipe as its standard input and another as its standard output. The
    // parent keeps the write end of the first and the read end of the second.
    explicit SqliteTool(std::string const& path) {
        int in[2], out[2];
        // O_CLOEXEC keeps the parent's ends out of the child. If the child held a copy of its own
        // input's write end, it would not see end of input, and the destructor would wait for
        // ever. The copies made by adddup2 on descriptors 0 and 1 stay open.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // argv wants pointers to non-const characters, so the arguments are arrays and a copied
        // string, not literals.
        char arg0[] = "sqlite3", arg1[] = "-batch";
        std::string file = path;
        char* argv[] = {arg0, arg1, file.data(), nullptr};
        if (::posix_spawnp(&_pid, "sqlite3", &actions, nullptr, argv, environ) != 0) {
            throw std::runtime_error("cannot start sqlite3");
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // Only these two ends remain open here. With the child's ends closed in the parent, a read
        // returns 0 once the tool exits.
        _in = in[1];
        _out = out[0];
    }
    // Closing the pipes comes first: end of input makes the tool quit, and only then can waitpid
    // return and reap it.
    ~SqliteTool() {
        ::close(_in);
        ::close(_out);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    // Sends a script ending in "SELECT 'done';" and waits for that line.
    bool run(std::string const& script) {
        std::size_t sent = 0;
        // A pipe may accept only part of the script at a time, so writing goes on from where the
        // last call stopped.
        while (sent < script.size()) {
            ssize_t const n = ::write(_in, script.data() + sent, script.size() - sent);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        std::string got;
        char buffer[256];
        // Searches all the output gathered so far, because the marker can be split between reads,
        // such as "do" and then "ne\n". Output from earlier statements before it is ignored.
        while (got.find("done\n") == std::string::npos) {
            ssize_t const n = ::read(_out, buffer, sizeof buffer);
            // 0 means the tool has closed its output, so the marker can no longer arrive.
            if (n <= 0) {
                return false;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    pid_t _pid = -1;
    int _in = -1;
    int _out = -1;
};

void BM_SqliteToolInsert40InOneTransaction(benchmark::State& state) {
    // One process serves all calls of this function, so starting it and copying the database stay
    // out of the timing.
    static SqliteTool tool(copyOfPopulated("tool"));
    // The initializer runs once, which is enough because both settings hold for as long as the
    // tool's connection lives.
    static bool ready = tool.run("PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\nSELECT 'done';\n");
    if (!ready) {
        state.SkipWithError("sqlite3 did not start");
        return;
    }
    static long next = 0;
    std::string script;
    for (auto _ : state) {
        // The tool takes text; the values are this benchmark's own counters.
        script = "BEGIN;\n";
        for (int i = 0; i < kBatch; ++i, ++next) {
            // The same columns and values as the DAO's rows, with the type written as 0. The keys
            // contain no quote characters, so they can be pasted in unescaped. Building the text
            // is part of the measured time.
            script += "INSERT OR REPLACE INTO cache_response (key, dir, size, atime, ctime, type, maxage) VALUES('" +
                      batchKey(next) + "', '12/34', 54321, " + std::to_string(1800000000L + next) +
                      ", 1690000000, 0, 86400);\n";
        }
        // The tool works through its input in order, so the marker cannot appear before the COMMIT
        // has been processed.
        script += "COMMIT;\nSELECT 'done';\n";
        if (!tool.run(script)) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// The work happens in another process, whose CPU time is not counted here, so only wall-clock time
// shows the cost. The DAO benchmark uses the same clock for that comparison.
BENCHMARK(BM_SqliteToolInsert40InOneTransaction)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
