/*
 * Keeps the cache's index rows in SQLite: it finds the one access object of a folder, checks or
 * builds the schema, and reads and writes rows. Access to the connection goes through one
 * recursive mutex, so public methods can call each other while holding it. Writes come in two
 * kinds. Those that take a prepared statement run inside whatever transaction the caller opened
 * with beginTransaction and must close with commit or rollback, while deleteEntities, insertEntity
 * and updateEntity open and end their own. Most reads prepare a statement for a single use through
 * _withStatement, but selectByKey keeps its statement until _close.
 */
#include "varmo/base/cache/DiskCacheDao.h"

#include <filesystem>
#include <iterator>
#include <system_error>

#include "varmo/base/io/file/File.h"
#include "varmo/common/Log.h"

namespace varmo::base::cache {

namespace {

using common::kTagDiskCache;
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr char kCreateVersionTable[] = "CREATE TABLE cache_schema_version(schema_version INTEGER);";
constexpr char kInsertVersion[] = "INSERT INTO cache_schema_version values (?);";
// _createTable compares only the stored version number, not the columns. A change to this table
// therefore needs a new kSchemaVersion, or existing databases keep the old layout and the queries
// written for the new one fail.
constexpr char kCreateResponseTable[] =
    "CREATE TABLE cache_response ( key TEXT PRIMARY KEY NOT NULL UNIQUE, dir TEXT NOT NULL DEFAULT '', size INTEGER "
    "NOT NULL DEFAULT 0, atime INTEGER NOT NULL DEFAULT 0, ctime INTEGER NOT NULL DEFAULT 0, type INTEGER NOT NULL "
    "DEFAULT 0,maxage INTEGER NOT NULL DEFAULT 0, etag TEXT NOT NULL DEFAULT '');";
// SQLite's value for incremental auto-vacuum.
constexpr int kIncrementalAutoVacuum = 2;

// Callers declare their Statement after the Lock, so it is destroyed first and the finalize still
// happens under the mutex. The code that sqlite3_finalize returns only repeats the last step's
// failure and is dropped.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The length is passed explicitly, so the text need not end at a NUL. SQLITE_TRANSIENT makes
// SQLite copy the bytes, so `text` may go away before the step. Parameter indexes start at 1,
// whereas column indexes start at 0.
void bindText(sqlite3_stmt* statement, int index, std::string const& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void bindType(sqlite3_stmt* statement, int index, DiskCacheType type) {
    sqlite3_bind_int(statement, index, static_cast<int>(type));
}

// The text is fetched before its byte count because sqlite3_column_text may convert the value, and
// the count must be that of the converted form. A NULL column reads as an empty string. The copy
// is needed since SQLite's pointer dies with the next step, reset or finalize.
std::string columnText(sqlite3_stmt* statement, int column) {
    auto const* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) {
        return std::string();
    }
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace

DiskCacheDao::DiskCacheDao() = default;

// The connection is closed before the temp directory is emptied, and both happen only if the
// database is still open at this point.
DiskCacheDao::~DiskCacheDao() {
    if (_opened) {
        close();
        if (!_tempDirectory.empty()) {
            io::file::File::ClearDirectory(_tempDirectory.c_str());
        }
    }
}

// Caches on the same folder share one object, and so one connection and one mutex. The map holds
// weak pointers only: the object dies with its last user, and a later call makes a new one.
std::shared_ptr<DiskCacheDao> DiskCacheDao::ForFolder(std::string const& folder) {
    // Never destroyed: a cache released while the process exits may still
    // look its folder up.
    static std::mutex& lock = *new std::mutex;
    static auto& instances = *new std::unordered_map<std::string, std::weak_ptr<DiskCacheDao>>;
    std::error_code error;
    // Resolving links and relative parts makes different spellings of one folder meet at the same
    // key. weakly_canonical accepts a path whose tail does not exist yet; if it fails, the name is
    // used as given and only normalised as text.
    std::filesystem::path name = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        name = std::filesystem::path(folder);
    }
    std::string key = name.lexically_normal().string();
    // Normalising keeps a trailing slash, so "/a/cache/" and "/a/cache" would otherwise get
    // separate connections. The size check leaves the root "/" intact.
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    std::lock_guard<std::mutex> guard(lock);
    // Folders let go of leave their expired entries behind: few in a
    // process, swept when a new one comes.
    std::erase_if(instances, [](auto const& entry) { return entry.second.expired(); });
    // The reference is taken after the sweep. A new slot starts as an empty weak pointer, which
    // counts as expired, so sweeping later would erase the slot while it is still in use.
    std::weak_ptr<DiskCacheDao>& slot = instances[key];
    std::shared_ptr<DiskCacheDao> live = slot.lock();
    if (!live) {
        live = std::make_shared<DiskCacheDao>();
        slot = live;
    }
    return live;
}

bool DiskCacheDao::close() {
    Lock lock(_lockObj);
    bool const closed = _close();
    common::log2Info(kTagDiskCache, "DiskCache db closed.");
    return closed;
}

bool DiskCacheDao::_close() {
    Lock lock(_lockObj);
    // The kept statement belongs to this connection and must be finalized before the connection
    // closes. Clearing the pointer makes selectByKey prepare a new one if the database is opened
    // again.
    if (_selectByKeyStatement != nullptr) {
        sqlite3_finalize(_selectByKeyStatement);
        _selectByKeyStatement = nullptr;
    }
    return BaseSqliteDao::_close();
}

bool DiskCacheDao::initializeDb(bool* schemaChanged) {
    Lock lock(_lockObj);
    return BaseSqliteDao::initializeDb(schemaChanged);
}

// Operations documented as the caller's to lock take the (recursive) lock as
// well, so the connection is never used outside it.

bool DiskCacheDao::_transaction(const char* sql, const char* verb, bool asError) {
    using LogFunction = void (*)(const char*, const char*, ...);
    // A failed begin is logged at debug level only, a failed commit or rollback as an error; the
    // caller learns of each through the result.
    LogFunction const log = asError ? &common::log2Error : &common::log2Debug;
    Lock lock(_lockObj);
    if (!_opened) {
        log(kTagDiskCache, "Failed to %s transaction! [not opened]", verb);
        return false;
    }
    std::string message;
    int const rc = _exec(sql, &message);
    if (rc != SQLITE_OK) {
        log(kTagDiskCache, "Failed to %s transaction! [%s//%d]", verb, message.c_str(), rc);
        return false;
    }
    return true;
}

bool DiskCacheDao::beginTransaction() { return _transaction(BEGIN_TRANSACTION, "begin", false); }

bool DiskCacheDao::commitTransaction() { return _transaction(COMMIT_TRANSACTION, "commit", true); }

// Answers true when no transaction is open, so a caller may roll back after any failed step
// without knowing whether SQLite has already done it. With the database closed it goes on to
// _transaction, which answers false.
bool DiskCacheDao::rollbackTransaction() {
    Lock lock(_lockObj);
    // SQLite ends the transaction itself on some failures (a full disk, an
    // I/O error): there is nothing left to roll back, and no failure to tell.
    if (_opened && _db != nullptr && sqlite3_get_autocommit(_db) != 0) {
        return true;
    }
    return _transaction(ROLLBACK_TRANSACTION, "rollback", true);
}

// On success the caller owns the statement and must finalize it before the connection closes. On
// failure `*statement` is null, so a caller that checks only the pointer is also served correctly.
bool DiskCacheDao::prepareStatement(sqlite3_stmt** statement, std::string const& sql) {
    if (statement == nullptr) {
        return false;
    }
    *statement = nullptr;
    Lock lock(_lockObj);
    if (!_opened) {
        return false;
    }
    int const rc = sqlite3_prepare_v2(_db, sql.c_str(), -1, statement, nullptr);
    if (rc != SQLITE_OK) {
        _logErrorOnPrepareStatement(rc);
        if (*statement != nullptr) {
            sqlite3_reset(*statement);
            sqlite3_finalize(*statement);
        }
        *statement = nullptr;
        return false;
    }
    return true;
}

// The result says only that the SQL was prepared. What the step gave must leave `run` through
// captured variables, which callers set beforehand to their failure value. The statement is
// finalized on return, so no read stays open; the caller holds the lock throughout.
template <class Run>
bool DiskCacheDao::_withStatement(const char* sql, Run&& run) {
    sqlite3_stmt* raw = nullptr;
    if (!prepareStatement(&raw, sql)) {
        return false;
    }
    Statement statement(raw);
    run(statement.get());
    return true;
}

// Gives -1 when the query could not be prepared or run, 0 when the key has no row, and otherwise
// the row's value. A row whose value is 0 cannot be told from a missing one.
long long DiskCacheDao::checkByKey(std::string const& key) {
    Lock lock(_lockObj);
    long long size = -1;
    _withStatement(CHECK_BY_KEY_QUERY, [&](sqlite3_stmt* statement) {
        bindText(statement, 1, key);
        int const rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            size = sqlite3_column_int64(statement, 0);
        } else if (rc == SQLITE_DONE) {
            size = 0;
        } else {
            _logError("failed to check", rc);
        }
    });
    return size;
}

// Use the result, not `dir`, to tell whether the row exists: an empty `dir` is a valid value, the
// one long-term entries have. `dir` is cleared only once the query is prepared, and a failing step
// counts as not found.
bool DiskCacheDao::checkDirByKey(std::string const& key, std::string& dir) {
    Lock lock(_lockObj);
    bool exists = false;
    _withStatement(SELECT_DIR_BY_KEY_QUERY, [&](sqlite3_stmt* statement) {
        bindText(statement, 1, key);
        dir.clear();
        if (sqlite3_step(statement) == SQLITE_ROW) {
            exists = true;
            dir = columnText(statement, 0);
        }
    });
    return exists;
}

bool DiskCacheDao::isExist(std::string const& key) {
    Lock lock(_lockObj);
    bool exists = false;
    _withStatement(IS_EXIST_QUERY, [&](sqlite3_stmt* statement) {
        bindText(statement, 1, key);
        exists = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) > 0;
    });
    return exists;
}

bool DiskCacheDao::selectRow(std::string const& key, DiskCacheItem* row) {
    long atime = 0;
    long ctime = 0;
    long long maxage = 0;
    std::string dir;
    DiskCacheType type = DiskCacheType::Normal;
    long long size = -1;
    std::string etag;
    // `*row` is written only after a successful lookup, so a caller's item stays as it was when
    // the key is missing.
    if (!selectByKey(key, &atime, &ctime, &maxage, &dir, &type, &size, &etag)) {
        return false;
    }
    *row = DiskCacheItem(ctime, atime, maxage, type, std::move(dir), nullptr);
    row->fileSize = size;
    row->etag = std::move(etag);
    return true;
}

// Any output pointer may be null, and none is written unless a row is found. A failed step reads
// as not found.
bool DiskCacheDao::selectByKey(std::string const& key, long* atime, long* ctime, long long* maxage, std::string* dir,
                               DiskCacheType* type, long long* size, std::string* etag) {
    Lock lock(_lockObj);
    if (!_opened) {
        return false;
    }
    // The statement is kept between calls so that a lookup does not parse its SQL each time. If
    // preparing fails the pointer stays null and the next call tries again.
    if (_selectByKeyStatement == nullptr && !prepareStatement(&_selectByKeyStatement, SELECT_BY_KEY_QUERY)) {
        return false;
    }
    sqlite3_stmt* statement = _selectByKeyStatement;
    sqlite3_reset(statement);
    bindText(statement, 1, key);
    bool const found = sqlite3_step(statement) == SQLITE_ROW;
    if (found) {
        if (atime != nullptr) {
            *atime = static_cast<long>(sqlite3_column_int64(statement, 0));
        }
        if (ctime != nullptr) {
            *ctime = static_cast<long>(sqlite3_column_int64(statement, 1));
        }
        if (maxage != nullptr) {
            *maxage = sqlite3_column_int64(statement, 2);
        }
        if (type != nullptr) {
            *type = static_cast<DiskCacheType>(sqlite3_column_int(statement, 3));
        }
        if (dir != nullptr) {
            *dir = columnText(statement, 4);
        }
        if (size != nullptr) {
            *size = sqlite3_column_int64(statement, 5);
        }
        if (etag != nullptr) {
            *etag = columnText(statement, 6);
        }
    }
    // A statement left mid-row would hold its read transaction open.
    sqlite3_reset(statement);
    return found;
}

int DiskCacheDao::getCacheEntitiesCount(DiskCacheType type) {
    Lock lock(_lockObj);
    // Stays -1 unless the step delivers a row, which keeps a failed query apart from a count of 0.
    int count = -1;
    _withStatement(ENTITYCOUNT_QUERY, [&](sqlite3_stmt* statement) {
        bindType(statement, 1, type);
        int const rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        } else {
            _logError("failed to count", rc);
        }
    });
    return count;
}

long long DiskCacheDao::getCacheSize(DiskCacheType type) {
    Lock lock(_lockObj);
    long long size = -1;
    _withStatement(TOTAL_SIZE_QUERY, [&](sqlite3_stmt* statement) {
        bindType(statement, 1, type);
        int const rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            // SUM over no rows is NULL, which reads as 0.
            size = sqlite3_column_int64(statement, 0);
        } else {
            _logError("failed to sum sizes", rc);
        }
    });
    return size;
}

std::shared_ptr<DiskCacheEntityList> DiskCacheDao::selectCleaningList(long long amount, DiskCacheType type) {
    return _selectEntities(CLEANINGLIST_QUERY, type, amount, true);
}

// This query is not given an amount, so the 0 is a filler that _selectEntities does not bind.
std::shared_ptr<DiskCacheEntityList> DiskCacheDao::selectOldestEntity(DiskCacheType type) {
    return _selectEntities(OLDEST_QUERY, type, 0, false);
}

std::shared_ptr<DiskCacheEntityList> DiskCacheDao::_selectEntities(const char* sql, DiskCacheType type,
                                                                   long long amount, bool bindAmount) {
    Lock lock(_lockObj);
    // The result is never null. An empty list means either that no row matched or that the query
    // failed; the lambda captures `list` by reference so that it can swap a partial list for an
    // empty one.
    auto list = std::make_shared<DiskCacheEntityList>();
    _withStatement(sql, [&](sqlite3_stmt* statement) {
        bindType(statement, 1, type);
        if (bindAmount) {
            sqlite3_bind_int64(statement, 2, amount);
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            auto entity = std::make_shared<DiskCacheEntity>();
            entity->setKey(columnText(statement, 0));
            entity->setDir(columnText(statement, 1));
            entity->setSize(static_cast<unsigned long>(sqlite3_column_int64(statement, 2)));
            entity->setAtime(sqlite3_column_int64(statement, 3));
            entity->setCtime(sqlite3_column_int64(statement, 4));
            entity->setType(static_cast<DiskCacheType>(sqlite3_column_int(statement, 5)));
            list->addEntity(std::move(entity));
        }
        if (rc != SQLITE_DONE) {
            // Half a list is not the oldest run: evict nothing this time.
            _logError("failed to select the cleaning list", rc);
            list = std::make_shared<DiskCacheEntityList>();
        }
    });
    return list;
}

// Loads up to `n` normal entries into `buffer` and lists their keys in `order`, oldest first. With
// n = 5 and rows A, B, C, newest first, the keys land in slots 4, 3 and 2; dropping the 2 unused
// front slots leaves C, B, A. For n of 0 or less no row is read, `order` ends empty and the result
// is true.
bool DiskCacheDao::selectFillBufferList(int n, Buffer& buffer, std::vector<std::string>& order) {
    Lock lock(_lockObj);
    std::size_t const wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    order.resize(wanted);
    bool ran = false;
    bool const prepared = _withStatement(FILL_BUFFER_QUERY, [&](sqlite3_stmt* statement) {
        bindType(statement, 1, DiskCacheType::Normal);
        sqlite3_bind_int(statement, 2, 0);
        sqlite3_bind_int(statement, 3, static_cast<int>(wanted));
        std::size_t filled = 0;
        int rc = SQLITE_DONE;
        // Most recent first; the order is filled from its end so it reads oldest first.
        while (filled < wanted && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string key = columnText(statement, 0);
            // The constructor takes the creation time before the access time, as in selectRow, so
            // columns 1 and 2 come in that order here, the reverse of columns 0 and 1 in
            // selectByKey.
            DiskCacheItem item(static_cast<long>(sqlite3_column_int64(statement, 1)),
                               static_cast<long>(sqlite3_column_int64(statement, 2)), sqlite3_column_int64(statement, 3),
                               DiskCacheType::Normal, columnText(statement, 4), nullptr);
            item.fileSize = sqlite3_column_int64(statement, 5);
            item.etag = columnText(statement, 6);
            // The key is copied into the buffer here and moved into `order` on the next line, so
            // these two lines cannot change places. An entry already buffered under the key is
            // replaced.
            buffer.insert_or_assign(key, std::move(item));
            order[wanted - 1 - filled] = std::move(key);
            ++filled;
        }
        // Only a short fill looks at rc. When all wanted rows arrived, the loop stopped before
        // another step, so rc still holds SQLITE_ROW, which is no error.
        if (filled < wanted) {
            // Fewer rows than asked for: the slots at the front stay unused.
            order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(wanted - filled));
            ran = rc == SQLITE_DONE;
            if (!ran) {
                _logError("failed to fill the buffer", rc);
            }
        } else {
            ran = true;
        }
    });
    return prepared && ran;
}

// The caller prepares the statement, may reuse it for many rows and finalizes it. No transaction
// is begun or ended here, so after a false result the caller decides what becomes of the rows
// already written.
bool DiskCacheDao::insertOrUpdate(sqlite3_stmt* statement, std::string const& key, std::string const& dir, int size,
                                  long atime, long ctime, DiskCacheType type, long long maxage,
                                  std::string const& etag) {
    Lock lock(_lockObj);
    if (!_opened || statement == nullptr) {
        return false;
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset. Success leaves
    // the statement as it ended, so each call resets it before binding.
    sqlite3_reset(statement);
    bindText(statement, 1, key);
    bindText(statement, 2, dir);
    sqlite3_bind_int(statement, 3, size);
    sqlite3_bind_int64(statement, 4, atime);
    sqlite3_bind_int64(statement, 5, ctime);
    bindType(statement, 6, type);
    sqlite3_bind_int64(statement, 7, maxage);
    bindText(statement, 8, etag);
    int const rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        _logError("Failed to insert", rc);
        sqlite3_reset(statement);
        return false;
    }
    return true;
}

// True means the statement ran, not that a row changed: an update that matches no key also ends
// with SQLITE_DONE.
bool DiskCacheDao::updateAccessTime(sqlite3_stmt* statement, std::string const& key, long atime) {
    Lock lock(_lockObj);
    if (key.empty() || !_opened || statement == nullptr) {
        return false;
    }
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, atime);
    bindText(statement, 2, key);
    int const rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        _logError("failed to update access time", rc);
        sqlite3_reset(statement);
        return false;
    }
    return true;
}

// Works like updateAccessTime but also sets the lifetime, which moves the key from parameter 2 to
// parameter 3.
bool DiskCacheDao::renew(sqlite3_stmt* statement, std::string const& key, long atime, long long maxage) {
    Lock lock(_lockObj);
    if (key.empty() || !_opened || statement == nullptr) {
        return false;
    }
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, atime);
    sqlite3_bind_int64(statement, 2, maxage);
    bindText(statement, 3, key);
    int const rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        _logError("failed to renew", rc);
        sqlite3_reset(statement);
        return false;
    }
    return true;
}

// Deleting a key that has no row also succeeds, so repeating a deletion does no harm.
bool DiskCacheDao::deleteEntity(sqlite3_stmt* statement, std::string const& key) {
    Lock lock(_lockObj);
    if (!_opened || statement == nullptr) {
        return false;
    }
    sqlite3_reset(statement);
    bindText(statement, 1, key);
    int const rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        _logError("failed to delete", rc);
        sqlite3_reset(statement);
        return false;
    }
    return true;
}

// Must not be called between beginTransaction and commitTransaction: SQLite does not nest BEGIN,
// so the call would return false with nothing deleted. A null or empty list commits an empty
// transaction and returns true.
bool DiskCacheDao::deleteEntities(std::shared_ptr<DiskCacheEntityList> const& list) {
    Lock lock(_lockObj);
    if (!_opened) {
        return false;
    }
    std::string message;
    if (_exec(BEGIN_TRANSACTION, &message) != SQLITE_OK) {
        return false;
    }
    sqlite3_stmt* raw = nullptr;
    if (!prepareStatement(&raw, DELETE_BY_KEY_QUERY)) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return false;
    }
    Statement statement(raw);
    int rc = SQLITE_DONE;
    if (list) {
        for (auto const& entity : *list->getEntities()) {
            if (!entity) {
                continue;
            }
            bindText(statement.get(), 1, entity->getKey());
            rc = sqlite3_step(statement.get());
            if (rc != SQLITE_DONE) {
                _logError("failed to delete", rc);
                break;
            }
            sqlite3_reset(statement.get());
        }
    }
    // Finalized before the transaction ends, so that no statement is in progress when COMMIT or
    // ROLLBACK runs.
    statement.reset();
    // All or nothing: the caller deletes the files of every listed row.
    if (rc != SQLITE_DONE) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return false;
    }
    if (_exec(COMMIT_TRANSACTION, &message) != SQLITE_OK) {
        common::log2Error(kTagDiskCache, "Failed to commit transaction! [%s//%d]", message.c_str(),
                          sqlite3_errcode(_db));
        // A commit that fails, for instance because the database is busy, can leave the
        // transaction open. Without this rollback the next BEGIN on the connection would fail.
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return false;
    }
    // Hands freed pages back to the file system once the deletion is committed. Its result is
    // ignored because the rows are gone either way.
    _exec(INCREMENTAL_VACUUME, nullptr);
    return true;
}

void DiskCacheDao::invalidateAllEntries() {
    Lock lock(_lockObj);
    if (!_opened) {
        return;
    }
    if (_exec(INVALIDATE_QUERY, nullptr) == SQLITE_OK) {
        _exec(INCREMENTAL_VACUUME, nullptr);
    }
}

// Returns the new rowid, or 0 on any failure. Like deleteEntities it runs its own transaction, so
// it cannot be part of a caller's batch.
long long DiskCacheDao::insertEntity(std::string const& key, std::string const& dir, int size, long atime, long ctime,
                                     DiskCacheType type, long long maxage) {
    Lock lock(_lockObj);
    if (!_opened || _exec(BEGIN_TRANSACTION, nullptr) != SQLITE_OK) {
        return 0;
    }
    sqlite3_stmt* raw = nullptr;
    if (!prepareStatement(&raw, INSERT_QUERY)) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return 0;
    }
    Statement statement(raw);
    bindText(raw, 1, key);
    bindText(raw, 2, dir);
    sqlite3_bind_int(raw, 3, size);
    sqlite3_bind_int64(raw, 4, atime);
    sqlite3_bind_int64(raw, 5, ctime);
    bindType(raw, 6, type);
    sqlite3_bind_int64(raw, 7, maxage);
    int const rc = sqlite3_step(raw);
    if (rc != SQLITE_DONE) {
        _logError("failed to insert", rc);
    }
    // `raw` dangles from here on. rc was saved beforehand, so the statement can be finalized first
    // on both the success and the failure path.
    statement.reset();
    if (rc != SQLITE_DONE) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return 0;
    }
    if (_exec(COMMIT_TRANSACTION, nullptr) != SQLITE_OK) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return 0;
    }
    // The value belongs to the connection, not to a statement. The lock held since the insert
    // keeps another thread's insert from replacing it.
    return sqlite3_last_insert_rowid(_db);
}

// The key is the last parameter here, number 6, not the first as in insertEntity. A key without a
// row still gives true.
bool DiskCacheDao::updateEntity(std::string const& key, std::string const& dir, int size, long atime, long ctime,
                                long long maxage) {
    Lock lock(_lockObj);
    if (!_opened || _exec(BEGIN_TRANSACTION, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_stmt* raw = nullptr;
    if (!prepareStatement(&raw, UPDATE_QUERY)) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return false;
    }
    Statement statement(raw);
    bindText(raw, 1, dir);
    sqlite3_bind_int(raw, 2, size);
    sqlite3_bind_int64(raw, 3, atime);
    sqlite3_bind_int64(raw, 4, ctime);
    sqlite3_bind_int64(raw, 5, maxage);
    bindText(raw, 6, key);
    int const rc = sqlite3_step(raw);
    if (rc != SQLITE_DONE) {
        _logError("failed to update", rc);
    }
    statement.reset();
    if (rc != SQLITE_DONE) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return false;
    }
    if (_exec(COMMIT_TRANSACTION, nullptr) != SQLITE_OK) {
        _exec(ROLLBACK_TRANSACTION, nullptr);
        return false;
    }
    return true;
}

// Opens no transaction of its own: called alone it commits at once, called inside a caller's
// transaction it shares that one's fate.
bool DiskCacheDao::updateEntitySize(std::string const& key, int size) {
    Lock lock(_lockObj);
    bool updated = false;
    _withStatement(UPDATE_SIZE_QUERY, [&](sqlite3_stmt* statement) {
        sqlite3_bind_int(statement, 1, size);
        bindText(statement, 2, key);
        int const rc = sqlite3_step(statement);
        updated = rc == SQLITE_DONE;
        if (!updated) {
            _logError("failed to update", rc);
        }
    });
    return updated;
}

// Leaves a current schema alone and otherwise goes on to _createSchema, which drops all rows.
// `*schemaChanged` is set only when an older or different version is replaced, not for a new
// database, and it is never cleared here, so the caller must start it at false. Each failure
// closes the connection.
bool DiskCacheDao::_createTable(bool* schemaChanged) {
    Lock lock(_lockObj);
    _previousVersion = 0;
    _createdTables = false;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(_db, CHECK_TABLE, -1, &raw, nullptr);
    Statement check(raw);
    if (rc != SQLITE_OK) {
        _logError("DB check failed!", rc);
        // The statement is finalized before _close, since SQLite cannot fully close a connection
        // that still has statements.
        check.reset();
        _close();
        return false;
    }
    rc = sqlite3_step(check.get());
    check.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        _logError("DB check failed!", rc);
        _close();
        return false;
    }
    if (rc == SQLITE_ROW) {
        raw = nullptr;
        rc = sqlite3_prepare_v2(_db, CHECK_TABLE_SCHEME_VERSION, -1, &raw, nullptr);
        Statement version(raw);
        if (rc != SQLITE_OK) {
            // An entry table without a version table was written by nobody
            // this cache knows: its rows cannot be trusted to name our files.
            // It counts as a damaged index, to be replaced with them.
            _damaged = true;
            version.reset();
            _close();
            return false;
        }
        rc = sqlite3_step(version.get());
        bool changed = false;
        if (rc == SQLITE_ROW) {
            // A stored value equal to kSchemaVersion keeps the rows. Another integer, say
            // kSchemaVersion - 1, forces a rebuild and is remembered in _previousVersion; a value
            // of another type forces one too and is remembered as -1.
            changed = sqlite3_column_type(version.get(), 0) != SQLITE_INTEGER ||
                      sqlite3_column_int64(version.get(), 0) != kSchemaVersion;
            _previousVersion = sqlite3_column_type(version.get(), 0) == SQLITE_INTEGER
                                   ? sqlite3_column_int64(version.get(), 0)
                                   : -1;
        } else if (rc != SQLITE_DONE) {
            _logError("DB check failed!", rc);
            version.reset();
            _close();
            return false;
        }
        // Must come before _createSchema: SQLite refuses to drop a table while a statement is
        // still reading from it.
        version.reset();
        // A version table without a row counts as current.
        if (!changed) {
            return true;
        }
        if (schemaChanged != nullptr) {
            *schemaChanged = true;
        }
    } else {
        _createdTables = true;
        common::log2Info(kTagDiskCache, "Table not exist. Create table.");
    }
    return _createSchema();
}

// All steps run in one transaction, so an interruption leaves the old schema or the new one, never
// a mixture. The drops do nothing on a new database, which lets one list serve both creation and
// replacement.
bool DiskCacheDao::_createSchema() {
    static constexpr const char* kSteps[] = {
        BEGIN_TRANSACTION,
        "DROP TABLE IF EXISTS cache_schema_version;",
        "DROP TABLE IF EXISTS cache_response;",
        "PRAGMA auto_vacuum = incremental;",
        "PRAGMA encoding = \"UTF-8\";",
        kCreateVersionTable,
        kInsertVersion,
        kCreateResponseTable,
    };
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        std::string message;
        int rc;
        // This compares addresses, not text, so the list must name the constant itself. The step
        // is singled out because it needs a bound value, which a plain _exec cannot supply.
        if (kSteps[i] == kInsertVersion) {
            sqlite3_stmt* raw = nullptr;
            rc = sqlite3_prepare_v2(_db, kInsertVersion, -1, &raw, nullptr);
            Statement insert(raw);
            if (rc == SQLITE_OK) {
                sqlite3_bind_int(raw, 1, kSchemaVersion);
                rc = sqlite3_step(raw);
                // A finished insert reports SQLITE_DONE, while _exec reports SQLITE_OK; mapping
                // one to the other lets a single check below serve all steps.
                rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            }
            if (rc != SQLITE_OK) {
                message = sqlite3_errmsg(_db);
            }
        } else {
            rc = _exec(kSteps[i], &message);
        }
        if (rc != SQLITE_OK) {
            _noteDamage(rc);
            // The logged number is the index in kSteps: 0 is the BEGIN, 6 the insert of the
            // version row, 7 the creation of the entry table.
            common::log2Error(kTagDiskCache, "runtime creation of disk cache db failed! %zu [%s//%d]", i,
                              message.c_str(), rc);
            // At index 0 the BEGIN itself failed, so there is no transaction to roll back.
            if (i > 0) {
                _exec(ROLLBACK_TRANSACTION, nullptr);
            }
            _close();
            return false;
        }
    }
    std::string message;
    int const rc = _exec(COMMIT_TRANSACTION, &message);
    if (rc != SQLITE_OK) {
        common::log2Error(kTagDiskCache, "Failed to commit transaction! [%s//%d]", message.c_str(), rc);
        _exec(ROLLBACK_TRANSACTION, nullptr);
        _close();
        return false;
    }
    common::log2Info(kTagDiskCache, "Table created.");
    // Called only after the commit, because VACUUM cannot run inside a transaction.
    _useIncrementalVacuum();
    return true;
}

void DiskCacheDao::_useIncrementalVacuum() {
    // Once the file is in write-ahead-log mode (set when it was opened), the
    // auto-vacuum setting inside the creation transaction no longer takes:
    // it needs a VACUUM, cheap while the tables are empty.
    int mode = -1;
    _withStatement("PRAGMA auto_vacuum;", [&](sqlite3_stmt* statement) {
        if (sqlite3_step(statement) == SQLITE_ROW) {
            mode = sqlite3_column_int(statement, 0);
        }
    });
    // If the mode could not be read it is still -1, and the setting is applied as though it were
    // missing.
    if (mode == kIncrementalAutoVacuum) {
        return;
    }
    std::string message;
    int rc = _exec("PRAGMA auto_vacuum = incremental;", &message);
    if (rc == SQLITE_OK) {
        rc = _exec("VACUUM;", &message);
    }
    if (rc != SQLITE_OK) {
        common::log2Warn(kTagDiskCache, "incremental auto-vacuum not enabled [%s//%d]", message.c_str(), rc);
    }
}

}  // namespace varmo::base::cache
