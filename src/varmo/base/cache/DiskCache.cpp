#include "varmo/base/cache/DiskCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/common/Log.h"

namespace varmo::base::cache {

std::atomic<std::int32_t> InstanceCount{0};
std::recursive_mutex FileAccessLock;
std::recursive_mutex TempFileAccessLock;
std::mutex FileMoveLock;

namespace {

using common::kTagDiskCache;
using container::ByteArray;
using DbLock = std::unique_lock<std::recursive_mutex>;
using FileRead = DiskCachePaths::FileRead;

std::atomic<DiskCacheStageHook> stageHook{nullptr};

// Why an index file cannot be opened as one, before SQLite is asked: a
// directory (or anything but a file) in its place keeps every open failing,
// and an empty file would be taken for a new index while the entry files of
// the one it replaced stay behind. Null when the file may be opened.
const char* unusableIndex(std::string const& path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? "a directory in its place" : "not a regular file";
    }
    return st.st_size == 0 ? "empty" : nullptr;
}

std::shared_ptr<ByteArray> copyBytes(ByteArray const& source) {
    unsigned int const length = source.getLength();
    auto copy = std::make_shared<ByteArray>(length);
    if (length > 0) {
        std::memcpy(copy->getBegin(), source.getBegin(), length);
    }
    copy->setLength(length);
    return copy;
}

}  // namespace

void SetDiskCacheStageHook(DiskCacheStageHook hook) { stageHook.store(hook); }

void ReachDiskCacheStage(DiskCacheStage stage, int index) {
    if (DiskCacheStageHook const hook = stageHook.load(std::memory_order_acquire)) {
        hook(stage, index);
    }
}

// ---------------------------------------------------------------- names

std::string DiskCache::FileNameForKey(std::string const& key) { return DiskCachePaths::FileNameForKey(key); }

bool DiskCache::IsValidLocation(DiskCacheType type, std::string const& dir) {
    return DiskCachePaths::IsValidLocation(type, dir);
}

std::string DiskCache::getFilePath(std::string const& key, unsigned first, unsigned second,
                                   DiskCacheType type) const {
    return _paths.filePath(key, first, second, type);
}

std::string DiskCache::getFilePath(std::string const& key, DiskCacheType type, std::string const& dir) const {
    return _paths.filePath(key, type, dir);
}

std::string DiskCache::getTempFilePath(std::string const& key) const { return _paths.tempFilePath(key); }

// ---------------------------------------------------------------- lifecycle

DiskCache::DiskCache(std::string const& documentDirectory, std::string const& cacheDirectory,
                     std::string const& rootPath, DiskCacheSpec spec)
    : _documentDirectory(documentDirectory),
      _cacheDirectory(cacheDirectory),
      _rootPath(rootPath),
      _index(DiskCacheBufferCapacity(spec), _paths, _journal) {
    int const count = InstanceCount.fetch_add(1) + 1;
    common::log2Info(kTagDiskCache, "DiskCache instance count : %d", count);
    _init();
}

DiskCache::~DiskCache() {
    release();
    if (_worker) {
        _worker->release();
        _worker.reset();
    }
    _dao.reset();
    common::log2Info(kTagDiskCache, "DiskCache destroyed.");
}

void DiskCache::_failInit(bool setsUp) {
    if (setsUp) {
        // Nobody else uses the database object while it is not set up: left
        // open, it would serve the next cache with a file this one gave up.
        if (_dao->isOpened()) {
            _dao->close();
        }
        _dao->unlockFolder();
        _dao->unprepare();
    }
    if (_worker) {
        _worker->release();
        _worker.reset();
    }
    // A cache that failed holds no share of the process's database object.
    _dao.reset();
}

bool DiskCache::_setRoot(std::string const& root) {
    _journal.setRoot(root);
    return _paths.setRoot(root);
}

bool DiskCache::_init() {
    common::log2Info(kTagDiskCache, "DiskCache check init state..");
    // Drains on stop: release() lets queued saves finish.
    _worker = std::make_shared<invoke::AsyncInvokableWorker>(true);
    _worker->start();
    if (_cacheDirectory.empty()) {
        common::log2Error(kTagDiskCache, "cacheDirectory is NULL");
        return false;  // the worker stays until the cache goes
    }
    std::string const root = DiskCachePaths::Join(_cacheDirectory, "vectormap/cache/");
    // The index of this folder: the caches of the process on one folder
    // share it, one on another folder never sees it.
    _dao = DiskCacheDao::ForFolder(root);
    std::shared_ptr<DiskCacheDao> const dao = _dao;  // outlives the lock below
    DbLock db(dao->getLockObj());
    if (_dao->prepared()) {
        common::log2Info(kTagDiskCache, "Dao already initialized.");
        if (!_setRoot(root)) {
            _failInit(false);
            return false;
        }
    } else {
        common::log2Info(kTagDiskCache, "Dao initialize..");
        _dao->setResourceDirectory(_rootPath);
        _dao->setUseBundle(false);
        common::log2Debug(kTagDiskCache, "cacheFileDir : %s", root.c_str());
        std::string const dbDirectory = DiskCachePaths::Join(_cacheDirectory, "vectormap/cache/db/");
        common::log2Debug(kTagDiskCache, "cache db dir : %s", dbDirectory.c_str());
        _dao->setDbDirectory(dbDirectory);
        _dao->setDbFileName("cache.db");
        if (!_takeFolder(root) || !_setRoot(root)) {
            _failInit(true);
            return false;
        }
        _dao->setTempDirectory(_paths.temp());
        bool schemaChanged = false;
        if (!_openIndex(root, &schemaChanged)) {
            common::log2Error(kTagDiskCache, "Diskcache db initialize failed");
            _failInit(true);
            return false;
        }
        // An index of an earlier version keyed its entries otherwise (by path
        // alone, before version 6): none of them may be served. A new index
        // names no entry, so any file found is an orphan of an index that is
        // gone.
        bool removed = false;
        if (!_journal.recoverAtOpen(*_dao, schemaChanged || _dao->createdTables(), &removed) ||
            !_paths.makeSlotDirectories()) {
            _failInit(true);
            return false;
        }
        if (schemaChanged) {
            common::log2Warn(kTagDiskCache,
                             "Disk cache index of schema version %lld dropped with its entries: this version keys "
                             "entries by the whole address",
                             _dao->previousSchemaVersion());
        } else if (removed) {
            common::log2Warn(kTagDiskCache, "Disk cache entry files without an index removed");
        }
        _eviction.reduceToLimit(*_dao);
    }
    _dao->join();
    _index.prime(*_dao);
    _initialised.store(true, std::memory_order_release);
    common::log2Info(kTagDiskCache, "DiskCache initialized");
    return true;
}

bool DiskCache::_takeFolder(std::string const& root) {
    std::string reason = "it cannot be made";
    CacheFolderLock::Result const result =
        DiskCachePaths::MakeDirectory(root) ? _dao->lockFolder(root, &reason) : CacheFolderLock::Result::Unusable;
    // Said once here: a cache that did not start answers every later call
    // as empty without a word, so the engine runs on without it. The other
    // caches of the process on the same folder find the same.
    if (result != CacheFolderLock::Result::Taken) {
        static std::mutex toldLock;
        static std::set<std::pair<std::string, CacheFolderLock::Result>> told;
        std::lock_guard<std::mutex> guard(toldLock);
        if (!told.emplace(root, result).second) {
            return false;
        }
    }
    if (result == CacheFolderLock::Result::Busy) {
        common::log2Warn(kTagDiskCache,
                         "Disk cache folder %s is in use by another process: this one runs without the disk cache",
                         root.c_str());
    } else if (result == CacheFolderLock::Result::Unusable) {
        common::log2Warn(kTagDiskCache, "Disk cache folder %s cannot be written (%s): running without the disk cache",
                         root.c_str(), reason.c_str());
    }
    return result == CacheFolderLock::Result::Taken;
}

bool DiskCache::_openIndex(std::string const& root, bool* schemaChanged) {
    if (const char* const unusable = unusableIndex(_dao->getDbPath())) {
        return _rebuildDamagedIndex(root, unusable, schemaChanged);
    }
    bool const ready = _dao->initializeDb(schemaChanged);
    // Summing the sizes reads every row: a table the file cannot hold shows
    // here rather than in every later batch.
    if ((!ready || _dao->getCacheSize(DiskCacheType::Normal) < 0) && _dao->foundDamage()) {
        return _rebuildDamagedIndex(root, "unreadable or of another layout", schemaChanged);
    }
    return ready;
}

bool DiskCache::_rebuildDamagedIndex(std::string const& root, const char* reason, bool* schemaChanged) {
    common::log2Warn(kTagDiskCache,
                     "Disk cache index %s is damaged (%s): it is removed with the entry files and a new cache begins",
                     _dao->getDbPath().c_str(), reason);
    if (_dao->isOpened()) {
        _dao->close();
    }
    _journal.dropAll(root);
    if (!_setRoot(root)) {
        return false;
    }
    *schemaChanged = false;
    return _dao->initializeDb(schemaChanged);
}

void DiskCache::release() {
    if (!_isInited() || _releasing.exchange(true)) {
        return;
    }
    // What was handed over before release is kept: the writer runs what is
    // queued (saves of confirmed entries among it) while the cache is still
    // open, and the entries waiting for their batch are committed.
    if (_worker) {
        _worker->release();
        _worker.reset();
    }
    _executeTransaction();
    _initialised.store(false, std::memory_order_release);
    int const before = InstanceCount.fetch_sub(1);
    common::log2Info(kTagDiskCache, "DiskCache instance count : %d", before - 1);
    if (std::shared_ptr<DiskCacheDao> const dao = _dao) {
        DbLock db(dao->getLockObj());
        dao->leave();
    }
    _dao.reset();
    common::log2Info(kTagDiskCache, "DiskCache released.");
    _releasing.store(false, std::memory_order_release);
}

void DiskCache::_post(std::function<void()> task) {
    if (std::shared_ptr<invoke::IInvokable> const worker = _worker) {
        worker->invoke(command::MakeCommand(std::move(task)), invoke::PriorityNormal);
    }
}

// ---------------------------------------------------------------- reads

DiskCacheItem DiskCache::getCache(std::string const& key) {
    if (!_isInited() || key.empty()) {
        return DiskCacheItem();
    }
    DiskCacheItem item;
    DiskCacheIndex::Pending const pending = _index.pending(key, &item);
    if (pending == DiskCacheIndex::Pending::Refused) {
        // A reader refused these bytes: its row goes with the next batch.
        return DiskCacheItem();
    }
    if (pending == DiskCacheIndex::Pending::InTemp) {
        // Its bytes are in its temporary file until the commit moves it in.
        // Caught while it moves, it is a miss: the row may already name a
        // file not yet in place, which must not count as lost.
        if (_journal.readTemp(key, &item) != FileRead::Read) {
            return DiskCacheItem();
        }
        return item;
    }
    DiskCacheItem answer = _readRow(key);
    if (pending == DiskCacheIndex::Pending::Refreshed && answer.data) {
        answer.atime = item.atime;
        answer.maxage = item.maxage;
    }
    return answer;
}

DiskCacheItem DiskCache::_readRow(std::string const& key) {
    DiskCacheItem item;
    if (_index.buffered(key, &item)) {
        FileRead const read = DiskCachePaths::ReadFile(getFilePath(key, item.type, item.dir), item.fileSize, &item.data);
        if (read == FileRead::Read) {
            return item;
        }
        if (read == FileRead::Failed) {
            common::log2Debug(kTagDiskCache, "Cached data file reading failed");
        }
        _index.forget(key);
        _index.noData(key);
    }
    item = DiskCacheItem();
    if (!_dao->selectRow(key, &item)) {
        return item;
    }
    FileRead const read = DiskCachePaths::ReadFile(getFilePath(key, item.type, item.dir), item.fileSize, &item.data);
    if (read == FileRead::Read) {
        _index.remember(key, item);
        return item;
    }
    _index.noData(key);
    if (read == FileRead::Failed) {
        common::log2Debug(kTagDiskCache, "Cached data file reading failed");
        return item;
    }
    if (read == FileRead::WrongSize) {
        common::log2Warn(kTagDiskCache, "Cached data file of %s is not the size recorded (%lld bytes): not cached",
                         key.c_str(), static_cast<long long>(item.fileSize));
    }
    item.ctime = 0;
    item.atime = 0;
    item.maxage = 0;
    return item;
}

std::int32_t DiskCache::getCacheEntitiesCount(DiskCacheType type) {
    if (!_isInited()) {
        return 0;
    }
    DbLock db(_dao->getLockObj());
    return _dao->getCacheEntitiesCount(type);
}

std::int32_t DiskCache::getCacheSize(DiskCacheType type) {
    if (!_isInited()) {
        return 0;
    }
    std::int64_t size = 0;
    {
        DbLock db(_dao->getLockObj());
        size = _dao->getCacheSize(type);
    }
    // The index counts in 64 bits; this answer saturates rather than wraps.
    if (size > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(size);
}

// ---------------------------------------------------------------- limits

void DiskCache::setCompactCacheStorage(bool compact) { _eviction.setCompact(compact); }

void DiskCache::_clearCacheIfExceedMaxSize(std::int64_t amount, DiskCacheType type) {
    if (std::shared_ptr<DiskCacheDao> const dao = _dao) {
        _eviction.reduceIfOver(*dao, amount, type);
    }
}

void DiskCache::_reduceCacheData(std::int64_t amount, DiskCacheType type) {
    if (std::shared_ptr<DiskCacheDao> const dao = _dao) {
        _eviction.reduce(*dao, amount, type);
    }
}

void DiskCache::_queueSizeCheck() {
    std::int64_t const normalTenth = _eviction.tenth(DiskCacheType::Normal);
    std::int64_t const longTermTenth = _eviction.tenth(DiskCacheType::LongTerm);
    _post([this, normalTenth, longTermTenth] {
        _clearCacheIfExceedMaxSize(normalTenth, DiskCacheType::Normal);
        _clearCacheIfExceedMaxSize(longTermTenth, DiskCacheType::LongTerm);
    });
}

// ---------------------------------------------------------------- clear

void DiskCache::clear() {
    if (!_isInited()) {
        return;
    }
    _post([this] { _clearTask(); });
}

void DiskCache::_clearTask() {
    DiskCacheJournal::Entries dropped;
    {
        DbLock db(_dao->getLockObj());
        std::lock_guard<std::mutex> moves(FileMoveLock);
        bool const journalWritten = _journal.noteClear();
        _dao->invalidateAllEntries();
        bool const emptied = _dao->getCacheEntitiesCount(DiskCacheType::Normal) == 0 &&
                             _dao->getCacheEntitiesCount(DiskCacheType::LongTerm) == 0;
        {
            std::lock_guard<std::recursive_mutex> files(FileAccessLock);
            dropped = _index.dropAll();
            for (auto& entry : _journal.dropTemps()) {
                dropped.push_back(std::move(entry));
            }
            if (emptied) {
                _journal.emptyTree();
            } else {
                common::log2Warn(kTagDiskCache, "rows left after clearing: entry files kept");
            }
        }
        if (journalWritten) {
            _journal.done();
        }
    }
    // Their confirmations will find nothing: the temp files would stay for good.
    _journal.deleteTempFiles(dropped);
}

// ---------------------------------------------------------------- writes

void DiskCache::setCacheSaveFrequency(int frequency) { _index.setSaveFrequency(frequency); }

void DiskCache::addCache(std::string const& key, DiskCacheItem item) {
    if (!_isInited()) {
        return;
    }
    // The caller goes on using its array; the cache keeps bytes nobody changes.
    if (item.data) {
        item.data = copyBytes(*item.data);
    }
    item.type = item.type == DiskCacheType::Normal ? DiskCacheType::Normal : DiskCacheType::LongTerm;
    _post([this, key, item = std::move(item)] { _addCacheTemp(key, item); });
}

void DiskCache::confirmCache(std::string const& key, bool save) {
    if (!_isInited()) {
        return;
    }
    if (save) {
        _post([this, key] { _saveCache(key); });
    } else {
        _post([this, key] { _journal.removeTemp(key); });
    }
}

void DiskCache::updateAccessTime(std::string const& key, long atime) { _touch(key, atime, -1); }

void DiskCache::renewCache(std::string const& key, long atime, std::int64_t maxage) {
    _touch(key, atime, std::max<std::int64_t>(maxage, 0));
}

void DiskCache::removeCache(std::string const& key) {
    if (!_isInited() || key.empty()) {
        return;
    }
    _index.refuse(key);
    // Refusals are rare: each is committed at once rather than with the next
    // batch, so the row is gone before the next start whatever happens.
    _post([this] { _executeTransaction(); });
}

void DiskCache::_touch(std::string const& key, long atime, std::int64_t maxage) {
    if (!_isInited() || key.empty() || _index.touchPending(key, atime, maxage)) {
        return;
    }
    _post([this, key, atime, maxage] { _queueAccessTime(key, atime, maxage); });
}

void DiskCache::flush() {
    if (_isInited()) {
        _executeTransaction();
    }
}

void DiskCache::_addCacheTemp(std::string const& key, DiskCacheItem const& item) {
    if (!_isInited()) {
        common::log2Debug(kTagDiskCache, "Add cache failed. Not initialized or closed");
        return;
    }
    if (key.empty() || !item.data || item.data->getLength() == 0) {
        common::log2Debug(kTagDiskCache, "entity is not valid");
        return;
    }
    _index.dropPendingInsert(key);
    _journal.writeTemp(key, item);
    // Outside the temp-file lock: the eviction takes the database lock.
    if (std::shared_ptr<DiskCacheDao> const dao = _dao) {
        _eviction.checkFreeSpace(*dao, _cacheDirectory);
    }
}

void DiskCache::_saveCache(std::string const& key) {
    if (!_isInited()) {
        common::log2Debug(kTagDiskCache, "Add cache failed. Not initialized or closed");
        return;
    }
    DiskCacheItem item;
    if (!_journal.takeTemp(key, &item)) {
        return;
    }
    if (item.type != DiskCacheType::Normal) {
        if (std::shared_ptr<DiskCacheDao> const dao = _dao) {
            _index.storeLongTerm(*dao, key, item);
        }
        return;
    }
    _index.queueInsert(key, std::move(item));
    _executeTransactionIfNeed();
}

void DiskCache::_queueAccessTime(std::string const& key, std::int64_t atime, std::int64_t maxage) {
    std::shared_ptr<DiskCacheDao> const dao = _dao;
    if (dao && _index.queueAccess(*dao, key, atime, maxage)) {
        _executeTransactionIfNeed();
    }
}

void DiskCache::_executeTransactionIfNeed() {
    if (_index.batchDue()) {
        _executeTransaction();
    }
}

void DiskCache::_executeTransaction() {
    std::shared_ptr<DiskCacheDao> const dao = _dao;
    if (dao && _index.commitBatch(*dao)) {
        _queueSizeCheck();
    }
}

}  // namespace varmo::base::cache
