#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/cache/CacheFolderLock.h"
#include "varmo/base/cache/DiskCacheEntity.h"
#include "varmo/base/cache/DiskCacheItem.h"
#include "varmo/base/toolkit/BaseSqliteDao.h"

namespace varmo::base::cache {

// Every statement of the disk-cache index. Values are always bound ("?"),
// numbered from 1 in the order they appear.
inline constexpr char INSERT_QUERY[] =
    "INSERT INTO cache_response (key, dir, size, atime, ctime, type, maxage) VALUES(?, ?, ?, ?, ?, ?, ?);";
inline constexpr char CHECK_TABLE[] = "SELECT name FROM sqlite_master WHERE type='table' AND name='cache_response';";
inline constexpr char CHECK_TABLE_SCHEME_VERSION[] = "SELECT schema_version FROM cache_schema_version;";
inline constexpr char BEGIN_TRANSACTION[] = "BEGIN;";
inline constexpr char COMMIT_TRANSACTION[] = "COMMIT;";
inline constexpr char ROLLBACK_TRANSACTION[] = "ROLLBACK;";
inline constexpr char CHECK_BY_KEY_QUERY[] = "SELECT size FROM cache_response WHERE key=?;";
inline constexpr char SELECT_DIR_BY_KEY_QUERY[] = "SELECT dir FROM cache_response where key=?;";
inline constexpr char IS_EXIST_QUERY[] = "SELECT count(*) FROM cache_response WHERE key=?;";
inline constexpr char SELECT_BY_KEY_QUERY[] =
    "SELECT atime, ctime, maxage, type, dir, size, etag FROM cache_response WHERE key=?;";
inline constexpr char ENTITYCOUNT_QUERY[] = "SELECT count(*) FROM cache_response where type=?;";
inline constexpr char CLEANINGLIST_QUERY[] =
    "SELECT key, dir, size, atime, ctime, type FROM ( SELECT key, dir, size, atime, ctime, type, SUM(size) OVER "
    "(ORDER BY atime ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS cumulative_size FROM cache_response where "
    "type=?) AS subquery WHERE cumulative_size <= ? ORDER BY atime;";
inline constexpr char INSERT_OR_REPLACE_QUERY[] =
    "INSERT OR REPLACE INTO cache_response (key, dir, size, atime, ctime, type, maxage, etag) VALUES(?, ?, ?, ?, ?, "
    "?, ?, ?);";
inline constexpr char UPDATE_QUERY[] = "UPDATE cache_response SET dir=?, size=?, atime=?, ctime=?, maxage=? WHERE key=?;";
inline constexpr char UPDATE_SIZE_QUERY[] = "UPDATE cache_response SET size=? WHERE key=?;";
inline constexpr char UPDATE_ACCESS_TIME_QUERY[] = "UPDATE cache_response SET atime=? WHERE key=?;";
inline constexpr char RENEW_QUERY[] = "UPDATE cache_response SET atime=?, maxage=? WHERE key=?;";
inline constexpr char DELETE_BY_KEY_QUERY[] = "DELETE FROM cache_response WHERE key=?;";
inline constexpr char INVALIDATE_QUERY[] = "DELETE FROM cache_response;";
inline constexpr char INCREMENTAL_VACUUME[] = "PRAGMA incremental_vacuum;";
inline constexpr char FILL_BUFFER_QUERY[] =
    "SELECT key, ctime, atime, maxage, dir, size, etag from cache_response where type=? ORDER BY atime DESC LIMIT ?, "
    "?;";
inline constexpr char TOTAL_SIZE_QUERY[] = "SELECT SUM(size) from cache_response where type=?;";
inline constexpr char OLDEST_QUERY[] =
    "SELECT key, dir, size, atime, ctime, type FROM cache_response where type=? ORDER BY atime LIMIT 1;";

// The disk cache's index: one row per entry in "cache_response", the schema
// version in "cache_schema_version". Version 6 keys entries by the whole
// address and keeps the server's entity tag; earlier versions keyed them by
// the path alone, so an index of theirs is dropped, never read. One instance serves every disk cache of
// the process on one folder; a cache on another folder has its own. All use of the connection happens under the recursive lock
// object: operations that do not take it themselves expect their caller to
// hold it (a whole batch, an eviction selection, initialisation).
class DiskCacheDao : public toolkit::BaseSqliteDao {
public:
    static constexpr int kSchemaVersion = 6;

    // Key to entry (no bytes): the disk cache's in-memory buffer.
    using Buffer = std::unordered_map<std::string, DiskCacheItem>;

    DiskCacheDao();
    ~DiskCacheDao() override;

    // The live instance of the cache folder `folder`, or a new one when the
    // last holder let go. Spellings of one folder (a trailing separator, a
    // link) share the instance: two would take the folder's lock from one
    // process and one of them would find it busy.
    static std::shared_ptr<DiskCacheDao> ForFolder(std::string const& folder);

    bool close() override;
    bool initializeDb(bool* schemaChanged) override;
    // The version the last initializeDb found before it rebuilt the schema:
    // 0 when the file held no cache tables.
    long long previousSchemaVersion() const { return _previousVersion; }
    // Whether the last initializeDb made the tables in a file without them.
    bool createdTables() const { return _createdTables; }
    // Emptied when this object goes while the database is open.
    void setTempDirectory(std::string const& directory) { _tempDirectory = directory; }
    // Owns the cache folder for the process (CacheFolderLock) until this
    // object goes, after the temp directory was emptied, or until unlocked.
    CacheFolderLock::Result lockFolder(std::string const& folder, std::string* reason) {
        return _folderLock.take(folder, reason);
    }
    void unlockFolder() { _folderLock.release(); }

    // Lock object held: whether a cache of the process has set this index up
    // and still uses it, so the next one on the folder joins it as it is.
    bool prepared() const { return _users > 0 && isOpened(); }
    void join() { ++_users; }
    // The last cache that leaves lets the next one set the index up again.
    void leave() { _users = _users > 0 ? _users - 1 : 0; }
    void unprepare() { _users = 0; }
    // Lock object held: the slot a/b (0..99 each) of the next normal entry's
    // file, following the last one given in the order a new index starts
    // with (0/1, 0/2, ... 0/99, 1/0, ...).
    std::pair<unsigned, unsigned> nextSlot() {
        if (++_slotSecond >= 100) {
            _slotSecond = 0;
            _slotFirst = (_slotFirst + 1) % 100;
        }
        return {_slotFirst, _slotSecond};
    }
    void setLastSlot(unsigned first, unsigned second) {
        _slotFirst = first % 100;
        _slotSecond = second % 100;
    }

    std::recursive_mutex& getLockObj() { return _lockObj; }
    void acquireLock() { _lockObj.lock(); }
    void releaseLock() { _lockObj.unlock(); }

    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    bool prepareStatement(sqlite3_stmt** statement, std::string const& sql);

    // The row's size; 0 without a row; -1 when the database cannot answer.
    long long checkByKey(std::string const& key);
    // True when a row exists; `dir` then holds its directory.
    bool checkDirByKey(std::string const& key, std::string& dir);
    bool isExist(std::string const& key);
    // True when a row exists; the outputs are written only then.
    bool selectByKey(std::string const& key, long* atime, long* ctime, long long* maxage, std::string* dir,
                     DiskCacheType* type, long long* size = nullptr, std::string* etag = nullptr);
    // As selectByKey, into an item without data; `row` is written only when
    // a row exists.
    bool selectRow(std::string const& key, DiskCacheItem* row);
    // -1 when the database cannot answer.
    int getCacheEntitiesCount(DiskCacheType type);
    // Sum of the sizes of the rows of `type`, 0 without rows; -1 when the
    // database cannot answer.
    long long getCacheSize(DiskCacheType type);
    // The least recently accessed rows of `type`, oldest first, as long as
    // their sizes add up to at most `amount` bytes.
    std::shared_ptr<DiskCacheEntityList> selectCleaningList(long long amount, DiskCacheType type);
    // The least recently accessed row of `type` alone; an empty list without
    // rows or when the database cannot answer.
    std::shared_ptr<DiskCacheEntityList> selectOldestEntity(DiskCacheType type);
    // The `n` most recently accessed normal rows (with their file sizes) into
    // `buffer`; `order` gets their keys oldest first.
    bool selectFillBufferList(int n, Buffer& buffer, std::vector<std::string>& order);

    // Run a statement prepared from INSERT_OR_REPLACE_QUERY,
    // UPDATE_ACCESS_TIME_QUERY, RENEW_QUERY or DELETE_BY_KEY_QUERY once; true
    // only when it completed.
    bool insertOrUpdate(sqlite3_stmt* statement, std::string const& key, std::string const& dir, int size, long atime,
                        long ctime, DiskCacheType type, long long maxage, std::string const& etag = std::string());
    bool updateAccessTime(sqlite3_stmt* statement, std::string const& key, long atime);
    bool renew(sqlite3_stmt* statement, std::string const& key, long atime, long long maxage);
    bool deleteEntity(sqlite3_stmt* statement, std::string const& key);
    // Deletes every listed row in one transaction, or none of them.
    bool deleteEntities(std::shared_ptr<DiskCacheEntityList> const& list);
    void invalidateAllEntries();
    // The new row's id; 0 on failure.
    long long insertEntity(std::string const& key, std::string const& dir, int size, long atime, long ctime,
                           DiskCacheType type, long long maxage);
    bool updateEntity(std::string const& key, std::string const& dir, int size, long atime, long ctime,
                      long long maxage);
    bool updateEntitySize(std::string const& key, int size);

protected:
    bool _createTable(bool* schemaChanged) override;
    // Finalises the kept statements first: an open statement keeps the
    // connection from closing.
    bool _close() override;

private:
    // Prepares `sql` and hands the statement to `run`, finalising it after.
    // False when not opened or when the statement cannot be prepared.
    template <class Run>
    bool _withStatement(const char* sql, Run&& run);
    std::shared_ptr<DiskCacheEntityList> _selectEntities(const char* sql, DiskCacheType type, long long amount,
                                                         bool bindAmount);
    bool _createSchema();
    void _useIncrementalVacuum();
    // Executes a transaction statement; logs `failure` with the message.
    bool _transaction(const char* sql, const char* what, bool asError);


    std::recursive_mutex _lockObj;
    std::string _tempDirectory;
    CacheFolderLock _folderLock;
    long long _previousVersion = 0;
    int _users = 0;
    unsigned _slotFirst = 0;
    unsigned _slotSecond = 0;
    bool _createdTables = false;
    // Every read of the cache looks a key up: prepared once per connection.
    sqlite3_stmt* _selectByKeyStatement = nullptr;
};

}  // namespace varmo::base::cache
