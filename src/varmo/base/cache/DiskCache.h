#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/cache/DiskCacheDao.h"
#include "varmo/base/cache/DiskCachePaths.h"
#include "varmo/base/cache/DiskCacheItem.h"
#include "varmo/base/cache/FileMoveJournal.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/invoke/IInvokable.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::cache {

// Process-wide state shared by every disk cache of the process.
extern std::atomic<std::int32_t> InstanceCount;  // constructed caches not yet released
extern std::atomic<bool> DaoInit;                // the shared database has been set up
// Slot a/b of the most recently stored normal entry; changed only under the
// database lock.
extern std::uint32_t slot1;
extern std::uint32_t slot2;
// Reading entry files, deleting replaced files, emptying the data directory.
extern std::recursive_mutex FileAccessLock;
// Writing, moving and deleting temp files.
extern std::recursive_mutex TempFileAccessLock;
// Held from a commit to the end of the file work that follows it, so file
// work happens in commit order while readers query the database meanwhile.
extern std::mutex FileMoveLock;

// Downloaded content kept across runs: each entry's bytes in a file of a
// directory tree under the host's caches directory, an SQLite index telling
// where each key's file lies, with its size and times.
//
// The folder belongs to one process at a time (CacheFolderLock). A cache that
// cannot start, its folder being another process's or not writable, says so
// once and then answers as an empty cache that keeps nothing: the engine runs
// on without it.
//
// Lock order: the database lock, FileMoveLock, FileAccessLock or
// TempFileAccessLock (never both), the buffer lock, the pending lock. No
// mutex is taken while a spin lock is held.
//
// The tree and the file names of entries are DiskCachePaths'.
class DiskCache : public object::ObjectBase<object::IObject> {
public:
    static constexpr std::int64_t kNormalLimit = 500000000;
    static constexpr std::int64_t kLongTermLimit = 100000000;
    static constexpr std::int64_t kCompactNormalLimit = 300000000;
    static constexpr std::int64_t kCompactLongTermLimit = 50000000;
    static constexpr int kDefaultSaveFrequency = 40;
    // Entries read into the buffer at start.
    static constexpr int kPrimedEntries = 50;
    // At most this much free space after a temp write starts an eviction.
    static constexpr std::uint64_t kLowFreeSpace = 9999999;
    static constexpr std::size_t kMaxFileName = DiskCachePaths::kMaxFileName;

    DiskCache(std::string const& documentDirectory, std::string const& cacheDirectory, std::string const& rootPath,
              DiskCacheSpec spec);
    // Releases the cache when nobody did; pending writes are not committed.
    ~DiskCache() override;

    DiskCache(DiskCache const&) = delete;
    DiskCache& operator=(DiskCache const&) = delete;

    // The entry with its bytes, or an item without data. Any thread.
    DiskCacheItem getCache(std::string const& key);

    // The write path: store the received bytes in a temp file, then keep
    // (save true) or discard them once the caller has used them. Both queue
    // work on the cache's worker and return at once.
    void addCache(std::string const& key, DiskCacheItem item);
    void confirmCache(std::string const& key, bool save);
    // The content is unchanged on the server: only its access time moves.
    void updateAccessTime(std::string const& key, long atime);
    // The server confirmed the entry (a 304): it is fresh again from `atime`
    // for `maxage` seconds.
    void renewCache(std::string const& key, long atime, std::int64_t maxage);
    // A reader refused the entry's bytes: row and file go at once, and no
    // read answers with them meanwhile, so the next load downloads again.
    void removeCache(std::string const& key);
    // Commits what is pending on the calling thread.
    void flush();
    // Pending changes that start a batch; -1 and any other negative value mean 40.
    void setCacheSaveFrequency(int frequency);

    // 0 when not initialised; -1 when the database cannot answer.
    std::int32_t getCacheEntitiesCount(DiskCacheType type);
    // As the count; a total beyond the 32-bit range reads as INT32_MAX.
    std::int32_t getCacheSize(DiskCacheType type);

    // Queues the deletion of every entry.
    void clear();
    // Stops the worker (dropping what is queued) and lets go of the database.
    void release();

    void setCompactCacheStorage(bool compact);
    bool usingCompactCacheStorage() const { return _compact.load(std::memory_order_relaxed); }

    // Where a new normal entry in slot first/second (or a long-term entry) goes.
    std::string getFilePath(std::string const& key, unsigned first, unsigned second, DiskCacheType type) const;
    // Where an existing entry lies; empty when `dir` is no slot directory of
    // that type, so a damaged row never names a path outside the tree.
    std::string getFilePath(std::string const& key, DiskCacheType type, std::string const& dir) const;
    std::string getTempFilePath(std::string const& key) const;

    // The file name of a key (DiskCachePaths).
    static std::string FileNameForKey(std::string const& key);
    // "a/b" with slot numbers 0..99 for a normal entry, "" for a long-term one.
    static bool IsValidLocation(DiskCacheType type, std::string const& dir);

protected:
    // Points in the commit sequence, for tests that end a process there.
    enum class Stage {
        BatchWritten,       // rows written and the journal down, before the commit
        BatchCommitted,     // after the commit, before any file moved
        FileMoved,          // after the index-th file of a commit is in place
        EvictionCommitted,  // rows of an eviction deleted, files not yet
    };
    using StageHook = void (*)(Stage stage, int index);
    static void _SetStageHook(StageHook hook);

    using FreeSpaceQuery = std::uint64_t (*)(std::string const& path);
    // Replaces the file-system query of the low-space check.
    void _setFreeSpaceQuery(FreeSpaceQuery query) { _freeSpace.store(query, std::memory_order_relaxed); }
    // Size limits other than the two fixed pairs (tests use small ones).
    void _setSizeLimits(std::int64_t normal, std::int64_t longTerm);

    // Deletes the least recently accessed entries of `type` whose sizes add
    // up to at most `amount` bytes, and at least the oldest one.
    void _reduceCacheData(std::int64_t amount, DiskCacheType type);
    void _clearCacheIfExceedMaxSize(std::int64_t amount, DiskCacheType type);

    std::shared_ptr<invoke::IInvokable> _worker;

private:
    static std::atomic<StageHook> _StageHook;

    struct Placement {
        std::string key;
        DiskCacheItem item;  // without data; what goes into the buffer
        std::string tempPath;
        std::string target;
        std::string oldPath;  // the replaced row's file, when it lies elsewhere
        unsigned first = 0;   // the slot of a normal entry
        unsigned second = 0;
        FileMoveJournal::Move record;
    };
    struct InFlight {
        DiskCacheItem item;
        std::uint64_t batch = 0;
    };
    using Entries = std::vector<std::pair<std::string, DiskCacheItem>>;

    bool _init();
    bool _isInited() const { return _initialised.load(std::memory_order_acquire); }
    bool _setCacheDataDirectories(std::string const& root);
    bool _createSlotDirectories();
    bool _makeSlotIfNotExist(unsigned first, unsigned second);
    static std::string _getFileLocation(unsigned first, unsigned second, DiskCacheType type);
    std::shared_ptr<DiskCacheDao> _getDiskCacheDao() const { return _dao; }
    void _recoverFileMoves();
    void _failInit(bool ownsDaoInit);
    // Database lock held, with DaoInit this cache's: makes the cache root
    // and takes it for this process; says once why not.
    bool _takeFolder(std::string const& root);
    // Database lock held, with DaoInit this cache's: removes a damaged index
    // with everything of the cache it named, and sets up an empty one.
    bool _rebuildDamagedIndex(std::string const& root, const char* reason, bool* schemaChanged);

    void _initBuffer();
    int _getBuffer(std::string const& key, DiskCacheItem& item);
    void _addBuffer(std::string const& key, std::int64_t ctime, std::int64_t atime, std::int64_t maxage,
                    std::string const& dir, DiskCacheType type, std::int64_t fileSize, std::string const& etag);
    void _removeBuffer(std::string const& key);
    bool _updateBuffer(std::string const& key, std::int64_t atime, std::int64_t maxage);

    void _addCacheTemp(std::string const& key, DiskCacheItem const& item);
    void _saveCache(std::string const& key);
    void _removeTemp(std::string const& key);
    // maxage -1 keeps the entry's lifetime.
    void _touch(std::string const& key, long atime, std::int64_t maxage);
    void _queueAccessTime(std::string const& key, std::int64_t atime, std::int64_t maxage);
    bool _insertOrUpdateItem(std::string const& key, DiskCacheItem const& item, sqlite3_stmt* statement,
                             bool ownLock, Placement* placement);
    void _executeTransactionIfNeed();
    void _executeTransaction();
    void _storeLongTerm(std::string const& key, DiskCacheItem const& item);
    // Deletes the rows of the no-data list whose file is still missing or of
    // another size than recorded; the paths of such files that still exist
    // go to `staleFiles`, to be deleted once the deletion is committed.
    bool _removeNoDataItems(std::vector<FileMoveJournal::Removal>* staleFiles);
    bool _updateAccessTime(std::string const& key, DiskCacheItem const& item, sqlite3_stmt* statement,
                           bool ownLock);
    // After a commit: moves the files in and fills the buffer. Without a
    // commit: deletes the temp files. Either way the entries leave the
    // in-flight table.
    void _finishStore(bool committed, Entries const& entries, std::vector<Placement> const& placements,
                      std::uint64_t batch);
    void _deleteTempFiles(Entries const& entries);
    void _clearTask();
    void _queueSizeCheck();
    void _post(std::function<void()> task);
    void _noData(std::string const& key);
    static void _stage(Stage stage, int index);
    enum class FileRead { Read, Missing, Failed, WrongSize };
    // Reads the whole file; one whose size is not `expectedSize` (when that
    // is not negative) is not read.
    static FileRead _readFile(std::string const& path, std::int64_t expectedSize,
                              std::shared_ptr<container::ByteArray>* data);
    std::int64_t _normalLimit() const { return _normalLimitBytes.load(std::memory_order_relaxed); }
    std::int64_t _longTermLimit() const { return _longTermLimitBytes.load(std::memory_order_relaxed); }

    std::atomic<bool> _initialised{false};
    // Set while release() runs, so a second caller returns at once.
    std::atomic<bool> _releasing{false};
    std::atomic<int> _saveFrequency{kDefaultSaveFrequency};
    int _bufferCapacity;
    std::shared_ptr<DiskCacheDao> _dao;
    std::string _documentDirectory;
    std::string _cacheDirectory;
    std::string _rootPath;
    DiskCachePaths _paths;
    std::unique_ptr<FileMoveJournal> _journal;
    concurrency::Spinlock _pendingLock{200};
    concurrency::Spinlock _bufferLock{200};
    std::atomic<std::int64_t> _normalLimitBytes{kNormalLimit};
    std::atomic<std::int64_t> _longTermLimitBytes{kLongTermLimit};
    std::atomic<bool> _compact{false};
    std::atomic<bool> _reducing{false};
    std::atomic<FreeSpaceQuery> _freeSpace;

    // Worker tasks only.
    std::unordered_map<std::string, DiskCacheItem> _tempTable;
    // Under the pending lock.
    std::unordered_map<std::string, DiskCacheItem> _pendingInsert;
    std::unordered_map<std::string, DiskCacheItem> _pendingAccess;
    std::vector<std::string> _noDataList;
    // Entries a reader refused, until their deletion is committed.
    std::vector<std::string> _refused;
    // Entries of a commit whose files are not in place yet; reads answer
    // from here meanwhile.
    std::unordered_map<std::string, InFlight> _inFlight;
    // Under the buffer lock.
    std::unordered_map<std::string, DiskCacheItem> _buffer;
    std::deque<std::string> _bufferOrder;
    // Under the database lock.
    std::uint64_t _batchCount = 0;
};

}  // namespace varmo::base::cache
