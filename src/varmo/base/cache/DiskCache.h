#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "varmo/base/cache/DiskCacheDao.h"
#include "varmo/base/cache/DiskCacheEviction.h"
#include "varmo/base/cache/DiskCacheIndex.h"
#include "varmo/base/cache/DiskCacheItem.h"
#include "varmo/base/cache/DiskCacheJournal.h"
#include "varmo/base/cache/DiskCachePaths.h"
#include "varmo/base/cache/DiskCacheShared.h"
#include "varmo/base/invoke/IInvokable.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::cache {

// Downloaded content kept across runs: each entry's bytes in a file of a
// directory tree under the host's caches directory, an SQLite index telling
// where each key's file lies, with its size and times.
//
// The folder belongs to one process at a time (CacheFolderLock). A cache that
// cannot start, its folder being another process's or not writable, says so
// once and then answers as an empty cache that keeps nothing: the engine runs
// on without it.
//
// The cache is a facade over its parts, each with its own concern: the tree
// and the file names of entries (DiskCachePaths), the index rows in memory
// and the batches that commit them (DiskCacheIndex), the temp files, file
// moves and their recovery at start (DiskCacheJournal), and the size limits
// (DiskCacheEviction). Writes run on the cache's worker; reads on any thread.
//
// Lock order: the database lock, FileMoveLock, FileAccessLock or
// TempFileAccessLock (never both), the buffer lock, the pending lock. No
// mutex is taken while a spin lock is held.
class DiskCache : public object::ObjectBase<object::IObject> {
public:
    static constexpr std::int64_t kNormalLimit = DiskCacheEviction::kNormalLimit;
    static constexpr std::int64_t kLongTermLimit = DiskCacheEviction::kLongTermLimit;
    static constexpr std::int64_t kCompactNormalLimit = DiskCacheEviction::kCompactNormalLimit;
    static constexpr std::int64_t kCompactLongTermLimit = DiskCacheEviction::kCompactLongTermLimit;
    static constexpr int kDefaultSaveFrequency = DiskCacheIndex::kDefaultSaveFrequency;
    static constexpr int kPrimedEntries = DiskCacheIndex::kPrimedEntries;
    static constexpr std::uint64_t kLowFreeSpace = DiskCacheEviction::kLowFreeSpace;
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
    bool usingCompactCacheStorage() const { return _eviction.compact(); }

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
    using Stage = DiskCacheStage;
    using StageHook = DiskCacheStageHook;
    static void _SetStageHook(StageHook hook) { SetDiskCacheStageHook(hook); }

    using FreeSpaceQuery = DiskCacheEviction::FreeSpaceQuery;
    // Replaces the file-system query of the low-space check.
    void _setFreeSpaceQuery(FreeSpaceQuery query) { _eviction.setFreeSpaceQuery(query); }
    // Size limits other than the two fixed pairs (tests use small ones).
    void _setSizeLimits(std::int64_t normal, std::int64_t longTerm) { _eviction.setLimits(normal, longTerm); }

    // Deletes the least recently accessed entries of `type` whose sizes add
    // up to at most `amount` bytes, and at least the oldest one.
    void _reduceCacheData(std::int64_t amount, DiskCacheType type);
    void _clearCacheIfExceedMaxSize(std::int64_t amount, DiskCacheType type);

    std::shared_ptr<invoke::IInvokable> _worker;

private:
    bool _init();
    bool _isInited() const { return _initialised.load(std::memory_order_acquire); }
    // `setsUp`: this cache was setting the folder's index up.
    void _failInit(bool setsUp);
    // Database lock held, setting the folder's index up: makes the cache root
    // and takes it for this process; says once why not.
    bool _takeFolder(std::string const& root);
    // Database lock held, setting the folder's index up: opens the index, a
    // damaged one removed with everything of the cache it named and an
    // empty one set up.
    bool _openIndex(std::string const& root, bool* schemaChanged);
    bool _rebuildDamagedIndex(std::string const& root, const char* reason, bool* schemaChanged);
    bool _setRoot(std::string const& root);

    void _addCacheTemp(std::string const& key, DiskCacheItem const& item);
    void _saveCache(std::string const& key);
    // maxage -1 keeps the entry's lifetime.
    void _touch(std::string const& key, long atime, std::int64_t maxage);
    void _queueAccessTime(std::string const& key, std::int64_t atime, std::int64_t maxage);
    void _executeTransactionIfNeed();
    void _executeTransaction();
    void _clearTask();
    void _queueSizeCheck();
    void _post(std::function<void()> task);
    // A read from the index's row: the buffer learns it when the file is there.
    DiskCacheItem _readRow(std::string const& key);

    std::atomic<bool> _initialised{false};
    // Set while release() runs, so a second caller returns at once.
    std::atomic<bool> _releasing{false};
    std::shared_ptr<DiskCacheDao> _dao;
    std::string _documentDirectory;
    std::string _cacheDirectory;
    std::string _rootPath;
    DiskCachePaths _paths;
    DiskCacheJournal _journal{_paths};
    DiskCacheIndex _index;
    DiskCacheEviction _eviction{_paths, _journal, _index};
};

}  // namespace varmo::base::cache
