#include "varmo/base/cache/DiskCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <unordered_set>

#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/base/io/file/File.h"
#include "varmo/base/time/Clock.h"
#include "varmo/common/Log.h"

namespace varmo::base::cache {

std::atomic<std::int32_t> InstanceCount{0};
std::atomic<bool> DaoInit{false};
std::uint32_t slot1 = 0;
std::uint32_t slot2 = 0;
std::recursive_mutex FileAccessLock;
std::recursive_mutex TempFileAccessLock;
std::mutex FileMoveLock;

std::atomic<DiskCache::StageHook> DiskCache::_StageHook{nullptr};

namespace {

using common::kTagDiskCache;
using container::ByteArray;
using io::file::File;
using DbLock = std::unique_lock<std::recursive_mutex>;
using SpinGuard = concurrency::LockGuard<concurrency::Spinlock>;

std::uint64_t statvfsFreeSpace(std::string const& path) {
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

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

DiskCacheType normalised(DiskCacheType type) {
    return type == DiskCacheType::Normal ? DiskCacheType::Normal : DiskCacheType::LongTerm;
}

// The body's length; once the body is in its temporary file, the length
// recorded there.
int rowSize(DiskCacheItem const& item) {
    std::int64_t const length =
        item.data ? std::int64_t{item.data->getLength()} : std::max<std::int64_t>(item.fileSize, 0);
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

}  // namespace

// ---------------------------------------------------------------- names

std::string DiskCache::FileNameForKey(std::string const& key) { return DiskCachePaths::FileNameForKey(key); }

bool DiskCache::IsValidLocation(DiskCacheType type, std::string const& dir) {
    return DiskCachePaths::IsValidLocation(type, dir);
}

std::string DiskCache::_getFileLocation(unsigned first, unsigned second, DiskCacheType type) {
    return DiskCachePaths::Location(first, second, type);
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
    : _bufferCapacity(DiskCacheBufferCapacity(spec)),
      _documentDirectory(documentDirectory),
      _cacheDirectory(cacheDirectory),
      _rootPath(rootPath),
      _freeSpace(&statvfsFreeSpace) {
    int const count = InstanceCount.fetch_add(1) + 1;
    common::log2Info(kTagDiskCache, "DiskCache instance count : %d", count);
    _dao = DiskCacheDao::GetInstance();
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

void DiskCache::_failInit(bool ownsDaoInit) {
    if (ownsDaoInit) {
        // Nobody else uses the database object while the flag is clear: left
        // open, it would serve the next cache with this cache's file.
        if (_dao->isOpened()) {
            _dao->close();
        }
        _dao->unlockFolder();
        DaoInit.store(false);
    }
    if (_worker) {
        _worker->release();
        _worker.reset();
    }
    // A cache that failed holds no share of the process's database object.
    _dao.reset();
}

bool DiskCache::_init() {
    std::shared_ptr<DiskCacheDao> const dao = _dao;  // outlives the lock below
    DbLock db(dao->getLockObj());
    common::log2Info(kTagDiskCache, "DiskCache check init state..");
    // Drains on stop: release() lets queued saves finish.
    _worker = std::make_shared<invoke::AsyncInvokableWorker>(true);
    _worker->start();
    if (_cacheDirectory.empty()) {
        common::log2Error(kTagDiskCache, "cacheDirectory is NULL");
        _dao.reset();  // the worker stays until the cache goes
        return false;
    }
    std::string const root = DiskCachePaths::Join(_cacheDirectory, "vectormap/cache/");
    // A flag left set by caches whose database object is gone since does not
    // count: whoever finds the database closed sets it up.
    bool const wasSet = DaoInit.exchange(true);
    if (wasSet && _dao->isOpened()) {
        common::log2Info(kTagDiskCache, "Dao already initialized.");
        if (!_setCacheDataDirectories(root)) {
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
        if (!_takeFolder(root) || !_setCacheDataDirectories(root)) {
            _failInit(true);
            return false;
        }
        _dao->setTempDirectory(_paths.temp());
        bool schemaChanged = false;
        bool ready = false;
        if (const char* const unusable = unusableIndex(_dao->getDbPath())) {
            ready = _rebuildDamagedIndex(root, unusable, &schemaChanged);
        } else {
            ready = _dao->initializeDb(&schemaChanged);
            // Summing the sizes reads every row: a table the file cannot hold
            // shows here rather than in every later batch.
            if ((!ready || _dao->getCacheSize(DiskCacheType::Normal) < 0) && _dao->foundDamage()) {
                ready = _rebuildDamagedIndex(root, "unreadable or of another layout", &schemaChanged);
            }
        }
        if (!ready) {
            common::log2Error(kTagDiskCache, "Diskcache db initialize failed");
            _failInit(true);
            return false;
        }
        {
            std::lock_guard<std::mutex> moves(FileMoveLock);
            if (schemaChanged || _dao->createdTables()) {
                // An index of an earlier version keyed its entries otherwise
                // (by path alone, before version 6): none of them may be
                // served. A new index names no entry, so any file found is
                // an orphan of an index that is gone.
                FileMoveJournal::Content wipe;
                wipe.clearAll = true;
                _journal->write(wipe);
                bool removed = false;
                {
                    std::lock_guard<std::recursive_mutex> files(FileAccessLock);
                    removed = DiskCachePaths::ClearWithin(_paths.data());
                }
                if (schemaChanged) {
                    common::log2Warn(kTagDiskCache,
                                     "Disk cache index of schema version %lld dropped with its entries: this "
                                     "version keys entries by the whole address",
                                     _dao->previousSchemaVersion());
                } else if (removed) {
                    common::log2Warn(kTagDiskCache, "Disk cache entry files without an index removed");
                }
                if (!_setCacheDataDirectories(root)) {
                    _failInit(true);
                    return false;
                }
            } else {
                _recoverFileMoves();
            }
            _journal->remove();
        }
        // Temp files of a previous run belong to no entry: emptied only after
        // the journal had its chance to move them in.
        {
            std::lock_guard<std::recursive_mutex> files(FileAccessLock);
            File::ClearDirectory(_paths.temp().c_str());
        }
        if (!_createSlotDirectories()) {
            _failInit(true);
            return false;
        }
        std::int64_t const total = _dao->getCacheSize(DiskCacheType::Normal);
        if (total > _normalLimit()) {
            _reduceCacheData(total - _normalLimit(), DiskCacheType::Normal);
        }
    }
    _initBuffer();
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

bool DiskCache::_rebuildDamagedIndex(std::string const& root, const char* reason, bool* schemaChanged) {
    common::log2Warn(kTagDiskCache,
                     "Disk cache index %s is damaged (%s): it is removed with the entry files and a new cache begins",
                     _dao->getDbPath().c_str(), reason);
    if (_dao->isOpened()) {
        _dao->close();
    }
    {
        // The entries the index named cannot be told apart any more: every
        // file of the old cache goes, so none outlives its row.
        std::lock_guard<std::mutex> moves(FileMoveLock);
        std::lock_guard<std::recursive_mutex> files(FileAccessLock);
        DiskCachePaths::RemoveWithin(DiskCachePaths::Join(root, "db"));
        DiskCachePaths::RemoveWithin(_paths.data());
        if (_journal) {
            _journal->remove();
        }
    }
    if (!_setCacheDataDirectories(root)) {
        return false;
    }
    *schemaChanged = false;
    return _dao->initializeDb(schemaChanged);
}

bool DiskCache::_setCacheDataDirectories(std::string const& root) {
    _journal = std::make_unique<FileMoveJournal>(DiskCachePaths::Join(root, "pendingFileMoves"));
    return _paths.setRoot(root);
}

bool DiskCache::_createSlotDirectories() { return _paths.makeSlotDirectories(); }

bool DiskCache::_makeSlotIfNotExist(unsigned first, unsigned second) { return _paths.makeSlot(first, second); }

// Database lock and FileMoveLock held, at the first start of the process.
void DiskCache::_recoverFileMoves() {
    FileMoveJournal::Content content;
    if (!_journal || !_journal->read(&content)) {
        return;
    }
    common::log2Info(kTagDiskCache, "Completing interrupted file moves: %zu moves, %zu removals%s",
                     content.moves.size(), content.removals.size(), content.clearAll ? ", clear" : "");
    if (content.clearAll) {
        // Only when the rows went: otherwise the commit never happened.
        if (_dao->getCacheEntitiesCount(DiskCacheType::Normal) == 0 &&
            _dao->getCacheEntitiesCount(DiskCacheType::LongTerm) == 0) {
            std::lock_guard<std::recursive_mutex> files(FileAccessLock);
            File::ClearDirectory(_paths.data().c_str());
            DiskCachePaths::EnsureDirectory(_paths.data());
            DiskCachePaths::EnsureDirectory(_paths.longTerm());
        }
    }
    for (auto const& move : content.moves) {
        long atime = 0;
        long ctime = 0;
        long long maxage = 0;
        std::string dir;
        DiskCacheType type = DiskCacheType::Normal;
        if (!_dao->selectByKey(move.key, &atime, &ctime, &maxage, &dir, &type)) {
            continue;
        }
        bool const committed = type == move.type && dir == move.dir && atime == move.atime &&
                               ctime == move.ctime && maxage == move.maxage &&
                               _dao->checkByKey(move.key) == move.size;
        if (!committed) {
            continue;
        }
        std::string const target = getFilePath(move.key, move.type, move.dir);
        std::string const temp = getTempFilePath(move.key);
        if (target.empty() || temp.empty()) {
            continue;
        }
        if (File::IsExist(temp)) {
            std::size_t const slash = move.dir.find('/');
            if (move.type == DiskCacheType::Normal) {
                _makeSlotIfNotExist(static_cast<unsigned>(std::stoul(move.dir.substr(0, slash))),
                                    static_cast<unsigned>(std::stoul(move.dir.substr(slash + 1))));
            }
            ::rename(temp.c_str(), target.c_str());
        }
        if (move.replaces) {
            std::string const old = getFilePath(move.key, move.oldType, move.oldDir);
            if (!old.empty() && old != target) {
                ::unlink(old.c_str());
            }
        }
    }
    for (auto const& removal : content.removals) {
        std::string const path = getFilePath(removal.key, removal.type, removal.dir);
        if (path.empty()) {
            continue;
        }
        long atime = 0;
        long ctime = 0;
        long long maxage = 0;
        std::string dir;
        DiskCacheType type = DiskCacheType::Normal;
        if (_dao->selectByKey(removal.key, &atime, &ctime, &maxage, &dir, &type) &&
            getFilePath(removal.key, type, dir) == path) {
            continue;
        }
        ::unlink(path.c_str());
    }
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
    if (before <= 1) {
        common::log2Info(kTagDiskCache, "DaoInit reset.");
        DaoInit.store(false);
    }
    _dao.reset();
    common::log2Info(kTagDiskCache, "DiskCache released.");
    _releasing.store(false, std::memory_order_release);
}

void DiskCache::_SetStageHook(StageHook hook) { _StageHook.store(hook); }

void DiskCache::_stage(Stage stage, int index) {
    if (StageHook const hook = _StageHook.load(std::memory_order_acquire)) {
        hook(stage, index);
    }
}

void DiskCache::_post(std::function<void()> task) {
    if (std::shared_ptr<invoke::IInvokable> const worker = _worker) {
        worker->invoke(command::MakeCommand(std::move(task)), invoke::PriorityNormal);
    }
}

// ---------------------------------------------------------------- buffer

void DiskCache::_initBuffer() {
    auto const noted = time::steadyNow();
    auto const millisecondsSince = [](time::TimePoint from) {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(time::steadyNow() - from).count());
    };
    common::log2Info(kTagDiskCache, "Buffer initialize lock waiting : %d", millisecondsSince(noted));
    auto const started = time::steadyNow();
    int const rows = _dao->getCacheEntitiesCount(DiskCacheType::Normal);
    DiskCacheDao::Buffer primed;
    std::vector<std::string> order;
    if (rows > 0) {
        int const n = std::min(rows, kPrimedEntries);
        order.resize(static_cast<std::size_t>(n));
        _dao->selectFillBufferList(n, primed, order);
    }
    std::size_t size = 0;
    {
        SpinGuard guard(_bufferLock);
        _buffer.reserve(static_cast<std::size_t>(_bufferCapacity));
        for (auto& key : order) {
            auto it = primed.find(key);
            if (it != primed.end()) {
                _buffer.insert_or_assign(key, std::move(it->second));
                _bufferOrder.push_back(key);
            }
        }
        size = _buffer.size();
    }
    common::log2Info(kTagDiskCache, "Buffer initialize elapsed time : %d, buffer size : %d", millisecondsSince(started),
                     static_cast<int>(size));
}

void DiskCache::_addBuffer(std::string const& key, std::int64_t ctime, std::int64_t atime, std::int64_t maxage,
                           std::string const& dir, DiskCacheType type, std::int64_t fileSize,
                           std::string const& etag) {
    SpinGuard guard(_bufferLock);
    if (_bufferOrder.size() >= static_cast<std::size_t>(_bufferCapacity)) {
        _buffer.erase(_bufferOrder.front());
        _bufferOrder.pop_front();
    }
    _bufferOrder.push_back(key);
    DiskCacheItem item(0, 0, maxage, type, dir, nullptr);
    item.ctime = ctime;
    item.atime = atime;
    item.fileSize = fileSize;
    item.etag = etag;
    _buffer.insert_or_assign(key, std::move(item));
}

void DiskCache::_removeBuffer(std::string const& key) {
    SpinGuard guard(_bufferLock);
    if (_buffer.erase(key) == 0) {
        return;
    }
    auto const it = std::find(_bufferOrder.begin(), _bufferOrder.end(), key);
    if (it != _bufferOrder.end()) {
        _bufferOrder.erase(it);
    }
}

bool DiskCache::_updateBuffer(std::string const& key, std::int64_t atime, std::int64_t maxage) {
    SpinGuard guard(_bufferLock);
    auto const it = _buffer.find(key);
    if (it == _buffer.end()) {
        return false;
    }
    it->second.atime = atime;
    it->second.maxage = maxage;
    return true;
}

DiskCache::FileRead DiskCache::_readFile(std::string const& path, std::int64_t expectedSize,
                                         std::shared_ptr<ByteArray>* data) {
    data->reset();
    if (path.empty()) {
        return FileRead::Missing;
    }
    std::lock_guard<std::recursive_mutex> files(FileAccessLock);
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    }
    FileRead result = FileRead::Failed;
    struct stat st;
    bool const stated = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    // A file cut short (or grown) behind the cache's back is not the entry:
    // it must never reach a reader as if it were.
    if (stated && expectedSize >= 0 && static_cast<std::int64_t>(st.st_size) != expectedSize) {
        result = FileRead::WrongSize;
    } else if (stated && static_cast<std::uint64_t>(st.st_size) <= std::numeric_limits<unsigned int>::max()) {
        // An entry is read whole into one array, whose length is 32 bits.
        auto const size = static_cast<unsigned int>(st.st_size);
        try {
            auto bytes = std::make_shared<ByteArray>(size);
            unsigned int got = 0;
            while (got < size) {
                ssize_t const n = ::read(fd, bytes->getBegin() + got, size - got);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                got += static_cast<unsigned int>(n);
            }
            if (got == size) {
                bytes->setLength(size);
                *data = std::move(bytes);
                result = FileRead::Read;
            }
        } catch (std::bad_alloc const&) {
            result = FileRead::Failed;
        }
    }
    ::close(fd);
    return result;
}

int DiskCache::_getBuffer(std::string const& key, DiskCacheItem& item) {
    item.ctime = 0;
    item.atime = 0;
    item.maxage = 0;
    item.data.reset();
    {
        SpinGuard guard(_bufferLock);
        auto const it = _buffer.find(key);
        // Without its recorded size the entry cannot be checked: the row tells.
        if (it == _buffer.end() || it->second.fileSize < 0) {
            return 0;
        }
        item.fileSize = it->second.fileSize;
        item.ctime = it->second.ctime;
        item.atime = it->second.atime;
        item.maxage = it->second.maxage;
        item.type = it->second.type;
        item.dir = it->second.dir;
        item.etag = it->second.etag;
    }
    FileRead const read = _readFile(getFilePath(key, item.type, item.dir), item.fileSize, &item.data);
    if (read != FileRead::Read) {
        if (read == FileRead::Failed) {
            common::log2Debug(kTagDiskCache, "Cached data file reading failed");
        }
        item.ctime = 0;
        item.atime = 0;
        item.maxage = 0;
        item.data.reset();
        return -1;
    }
    return 1;
}

// ---------------------------------------------------------------- reads

DiskCacheItem DiskCache::getCache(std::string const& key) {
    if (!_isInited() || key.empty()) {
        return DiskCacheItem();
    }
    DiskCacheItem item;
    bool pending = false;
    bool refreshed = false;
    std::int64_t refreshedAtime = 0;
    std::int64_t refreshedMaxage = 0;
    {
        SpinGuard guard(_pendingLock);
        if (auto const it = _pendingInsert.find(key); it != _pendingInsert.end()) {
            item = it->second;
            pending = true;
        } else if (auto const flight = _inFlight.find(key); flight != _inFlight.end()) {
            item = flight->second.item;
            pending = true;
        } else if (std::find(_refused.begin(), _refused.end(), key) != _refused.end()) {
            // A reader refused these bytes: its row goes with the next batch.
            return item;
        } else if (auto const access = _pendingAccess.find(key); access != _pendingAccess.end()) {
            refreshed = true;
            refreshedAtime = access->second.atime;
            refreshedMaxage = access->second.maxage;
        }
    }
    if (pending) {
        // Its bytes are in its temporary file until the commit moves it in.
        // Caught while it moves, it is a miss: the row may already name a
        // file not yet in place, which must not count as lost.
        std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
        if (_readFile(getTempFilePath(key), item.fileSize, &item.data) != FileRead::Read) {
            return DiskCacheItem();
        }
        return item;
    }
    auto const answer = [&]() -> DiskCacheItem& {
        if (refreshed && item.data) {
            item.atime = refreshedAtime;
            item.maxage = refreshedMaxage;
        }
        return item;
    };

    int const buffered = _getBuffer(key, item);
    if (buffered == 1) {
        return answer();
    }
    if (buffered == -1) {
        _removeBuffer(key);
        _noData(key);
    }
    long atime = 0;
    long ctime = 0;
    long long maxage = 0;
    std::string dir;
    DiskCacheType type = DiskCacheType::Normal;
    long long size = -1;
    std::string etag;
    if (!_dao->selectByKey(key, &atime, &ctime, &maxage, &dir, &type, &size, &etag)) {
        return item;
    }
    item.etag = std::move(etag);
    item.atime = atime;
    item.ctime = ctime;
    item.maxage = maxage;
    item.type = type;
    item.dir = dir;
    item.fileSize = size;
    FileRead const read = _readFile(getFilePath(key, type, dir), size, &item.data);
    if (read == FileRead::Read) {
        _addBuffer(key, ctime, atime, maxage, dir, type, size, item.etag);
        return answer();
    }
    _noData(key);
    if (read == FileRead::Failed) {
        common::log2Debug(kTagDiskCache, "Cached data file reading failed");
        return item;
    }
    if (read == FileRead::WrongSize) {
        common::log2Warn(kTagDiskCache, "Cached data file of %s is not the size recorded (%lld bytes): not cached",
                         key.c_str(), size);
    }
    item.ctime = 0;
    item.atime = 0;
    item.maxage = 0;
    return item;
}

void DiskCache::_noData(std::string const& key) {
    SpinGuard guard(_pendingLock);
    _noDataList.push_back(key);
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

void DiskCache::setCompactCacheStorage(bool compact) {
    _compact.store(compact, std::memory_order_relaxed);
    _setSizeLimits(compact ? kCompactNormalLimit : kNormalLimit, compact ? kCompactLongTermLimit : kLongTermLimit);
}

void DiskCache::_setSizeLimits(std::int64_t normal, std::int64_t longTerm) {
    _normalLimitBytes.store(normal, std::memory_order_relaxed);
    _longTermLimitBytes.store(longTerm, std::memory_order_relaxed);
}

void DiskCache::_clearCacheIfExceedMaxSize(std::int64_t amount, DiskCacheType type) {
    if (!_dao) {
        return;
    }
    std::int64_t total = 0;
    {
        DbLock db(_dao->getLockObj());
        total = _dao->getCacheSize(type);
    }
    std::int64_t const limit = type == DiskCacheType::Normal ? _normalLimit() : _longTermLimit();
    if (total > limit) {
        _reduceCacheData(amount, type);
    }
}

void DiskCache::_reduceCacheData(std::int64_t amount, DiskCacheType type) {
    if (_reducing.exchange(true) || !_dao) {
        return;
    }
    std::shared_ptr<DiskCacheEntityList> list;
    bool deleted = false;
    bool journalWritten = false;
    {
        DbLock db(_dao->getLockObj());
        std::lock_guard<std::mutex> moves(FileMoveLock);
        list = _dao->selectCleaningList(amount, type);
        if (list->getEntities()->empty() && amount > 0) {
            // The oldest entry alone is larger than the amount: it goes
            // anyway, or the cache would stay over its limit for good.
            list = _dao->selectOldestEntity(type);
        }
        auto const& entities = *list->getEntities();
        if (!entities.empty()) {
            FileMoveJournal::Content content;
            content.removals.reserve(entities.size());
            for (auto const& e : entities) {
                content.removals.push_back({e->getKey(), e->getType(), e->getDir()});
            }
            journalWritten = _journal && _journal->write(content);
            // All or nothing: files are deleted only for rows that went.
            deleted = _dao->deleteEntities(list);
        }
        db.unlock();
        if (deleted) {
            _stage(Stage::EvictionCommitted, 0);
            std::unordered_set<std::string> keys;
            keys.reserve(entities.size());
            for (auto const& e : entities) {
                std::string const path = getFilePath(e->getKey(), e->getType(), e->getDir());
                if (!path.empty()) {
                    ::unlink(path.c_str());
                }
                keys.insert(e->getKey());
            }
            SpinGuard guard(_bufferLock);
            for (auto const& key : keys) {
                _buffer.erase(key);
            }
            _bufferOrder.erase(std::remove_if(_bufferOrder.begin(), _bufferOrder.end(),
                                              [&](std::string const& key) { return keys.count(key) != 0; }),
                               _bufferOrder.end());
        }
        if (journalWritten) {
            _journal->remove();
        }
    }
    _reducing.store(false);
}

// ---------------------------------------------------------------- clear

void DiskCache::clear() {
    if (!_isInited()) {
        return;
    }
    _post([this] { _clearTask(); });
}

void DiskCache::_clearTask() {
    Entries dropped;
    {
        DbLock db(_dao->getLockObj());
        std::lock_guard<std::mutex> moves(FileMoveLock);
        FileMoveJournal::Content wipe;
        wipe.clearAll = true;
        bool const journalWritten = _journal->write(wipe);
        _dao->invalidateAllEntries();
        bool const emptied = _dao->getCacheEntitiesCount(DiskCacheType::Normal) == 0 &&
                             _dao->getCacheEntitiesCount(DiskCacheType::LongTerm) == 0;
        {
            std::lock_guard<std::recursive_mutex> files(FileAccessLock);
            {
                SpinGuard buffer(_bufferLock);
                SpinGuard pending(_pendingLock);
                for (auto& entry : _pendingInsert) {
                    dropped.emplace_back(entry.first, std::move(entry.second));
                }
                _pendingInsert.clear();
                _buffer.clear();
                _bufferOrder.clear();
            }
            for (auto& entry : _tempTable) {
                dropped.emplace_back(entry.first, std::move(entry.second));
            }
            _tempTable.clear();
            if (emptied) {
                File::ClearDirectory(_paths.data().c_str());
                DiskCachePaths::EnsureDirectory(_paths.data());
                DiskCachePaths::EnsureDirectory(_paths.longTerm());
                _createSlotDirectories();
            } else {
                common::log2Warn(kTagDiskCache, "rows left after clearing: entry files kept");
            }
        }
        if (journalWritten) {
            _journal->remove();
        }
    }
    // Their confirmations will find nothing: the temp files would stay for good.
    _deleteTempFiles(dropped);
}

// ---------------------------------------------------------------- writes

void DiskCache::setCacheSaveFrequency(int frequency) {
    _saveFrequency.store(frequency < 0 ? kDefaultSaveFrequency : frequency, std::memory_order_relaxed);
}

void DiskCache::addCache(std::string const& key, DiskCacheItem item) {
    if (!_isInited()) {
        return;
    }
    // The caller goes on using its array; the cache keeps bytes nobody changes.
    if (item.data) {
        item.data = copyBytes(*item.data);
    }
    item.type = normalised(item.type);
    _post([this, key, item = std::move(item)] { _addCacheTemp(key, item); });
}

void DiskCache::confirmCache(std::string const& key, bool save) {
    if (!_isInited()) {
        return;
    }
    if (save) {
        _post([this, key] { _saveCache(key); });
    } else {
        _post([this, key] { _removeTemp(key); });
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
    {
        SpinGuard guard(_pendingLock);
        _pendingAccess.erase(key);
        if (std::find(_refused.begin(), _refused.end(), key) == _refused.end()) {
            _refused.push_back(key);
        }
    }
    _removeBuffer(key);
    // Refusals are rare: each is committed at once rather than with the next
    // batch, so the row is gone before the next start whatever happens.
    _post([this] { _executeTransaction(); });
}

void DiskCache::_touch(std::string const& key, long atime, std::int64_t maxage) {
    if (!_isInited() || key.empty()) {
        return;
    }
    {
        SpinGuard guard(_pendingLock);
        auto const it = _pendingInsert.find(key);
        if (it != _pendingInsert.end()) {
            it->second.atime = atime;
            if (maxage >= 0) {
                it->second.maxage = maxage;
            }
            return;
        }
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
    std::string const path = getTempFilePath(key);
    {
        std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
        bool written = false;
        try {
            File file;
            file.open(io::Uri(path), io::file::FileMode::Binary, false, true);
            file.write(*item.data);
            written = file.isOK();
            file.close();
        } catch (std::exception const&) {
            common::log2Info(kTagDiskCache, "File write failed");
            written = false;
        }
        if (written) {
            // The bytes are in the file now: held here and on to the commit,
            // every body of a batch stayed resident until it was committed
            // (forty POI documents of megabytes each, for one).
            DiskCacheItem kept = item;
            kept.fileSize = rowSize(item);
            kept.data.reset();
            _tempTable.insert_or_assign(key, std::move(kept));
        } else {
            // A short file under the key's name would be moved in by nobody.
            ::unlink(path.c_str());
        }
    }
    // Outside the temp-file lock: the eviction takes the database lock.
    std::uint64_t const free = _freeSpace.load(std::memory_order_relaxed)(_cacheDirectory);
    if (free <= kLowFreeSpace) {
        common::log2Info(kTagDiskCache, "Free space : %lu bytes. Reduce cache size.", static_cast<unsigned long>(free));
        _reduceCacheData(_normalLimit() / 10, DiskCacheType::Normal);
    }
}

void DiskCache::_removeTemp(std::string const& key) {
    std::string const path = getTempFilePath(key);
    if (File::IsExist(path)) {
        std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
        File::DeleteFile(path);
    }
    _tempTable.erase(key);
}

void DiskCache::_saveCache(std::string const& key) {
    if (!_isInited()) {
        common::log2Debug(kTagDiskCache, "Add cache failed. Not initialized or closed");
        return;
    }
    auto const it = _tempTable.find(key);
    if (it == _tempTable.end()) {
        return;
    }
    DiskCacheItem item = it->second;
    _tempTable.erase(it);
    if (item.type != DiskCacheType::Normal) {
        _storeLongTerm(key, item);
        return;
    }
    {
        SpinGuard guard(_pendingLock);
        _pendingInsert.insert_or_assign(key, std::move(item));
    }
    _executeTransactionIfNeed();
}

void DiskCache::_queueAccessTime(std::string const& key, std::int64_t atime, std::int64_t maxage) {
    // The row or the buffer tells where the entry lies: the bytes are not needed.
    DiskCacheItem item;
    bool found = false;
    {
        SpinGuard guard(_pendingLock);
        if (auto const it = _pendingInsert.find(key); it != _pendingInsert.end()) {
            it->second.atime = atime;
            if (maxage >= 0) {
                it->second.maxage = maxage;
            }
            return;
        }
        if (std::find(_refused.begin(), _refused.end(), key) != _refused.end()) {
            return;
        }
        if (auto const it = _inFlight.find(key); it != _inFlight.end()) {
            item = it->second.item;
            item.fileSize = rowSize(item);
            found = true;
        }
    }
    if (!found) {
        SpinGuard guard(_bufferLock);
        if (auto const it = _buffer.find(key); it != _buffer.end()) {
            item = it->second;
            found = true;
        }
    }
    if (!found) {
        long rowAtime = 0;
        long ctime = 0;
        std::string dir;
        DiskCacheType type = DiskCacheType::Normal;
        long long size = -1;
        long long rowMaxage = 0;
        std::string etag;
        if (_dao->selectByKey(key, &rowAtime, &ctime, &rowMaxage, &dir, &type, &size, &etag)) {
            item = DiskCacheItem(ctime, rowAtime, rowMaxage, type, dir, nullptr);
            item.fileSize = size;
            item.etag = std::move(etag);
            found = true;
        }
    }
    if (!found) {
        return;  // no entry to refresh
    }
    item.data.reset();
    item.atime = atime;
    if (maxage >= 0) {
        item.maxage = maxage;
    }
    {
        SpinGuard guard(_pendingLock);
        _pendingAccess.insert_or_assign(key, std::move(item));
    }
    _executeTransactionIfNeed();
}

void DiskCache::_executeTransactionIfNeed() {
    std::size_t waiting = 0;
    {
        SpinGuard guard(_pendingLock);
        waiting = _pendingInsert.size() + _pendingAccess.size() + _noDataList.size();
    }
    int const frequency = _saveFrequency.load(std::memory_order_relaxed);
    if (waiting >= static_cast<std::size_t>(std::max(frequency, 0))) {
        _executeTransaction();
    }
}

bool DiskCache::_insertOrUpdateItem(std::string const& key, DiskCacheItem const& item, sqlite3_stmt* statement,
                                    bool ownLock, Placement* placement) {
    DbLock db(_dao->getLockObj(), std::defer_lock);
    if (ownLock) {
        db.lock();
    }
    sqlite3_stmt* own = nullptr;
    if (statement == nullptr) {
        if (!_dao->prepareStatement(&own, INSERT_OR_REPLACE_QUERY)) {
            return false;
        }
        statement = own;
    }
    bool stored = false;
    try {
        std::string const temp = getTempFilePath(key);
        if (temp.empty() || !File::IsExist(temp)) {
            common::log2Debug(kTagDiskCache, "Cache temp file not exist.");
        } else {
            if (++slot2 >= 100) {
                slot2 = 0;
                slot1 = (slot1 + 1) % 100;
            }
            unsigned const first = slot1;
            unsigned const second = slot2;
            DiskCacheType const type = normalised(item.type);
            std::string const location = _getFileLocation(first, second, type);
            std::string const target = getFilePath(key, first, second, type);
            long oldAtime = 0;
            long oldCtime = 0;
            long long oldMaxage = 0;
            std::string oldDir;
            DiskCacheType oldType = DiskCacheType::Normal;
            {
                bool const replaces = _dao->selectByKey(key, &oldAtime, &oldCtime, &oldMaxage, &oldDir, &oldType);
                int const size = rowSize(item);
                if (!_dao->insertOrUpdate(statement, key, location, size, static_cast<long>(item.atime),
                                          static_cast<long>(item.ctime), type, item.maxage, item.etag)) {
                    common::log2Info(kTagDiskCache, "Insert or update cache failed.");
                } else {
                    placement->key = key;
                    placement->item = DiskCacheItem(0, 0, item.maxage, type, location, nullptr);
                    placement->item.ctime = item.ctime;
                    placement->item.atime = item.atime;
                    placement->item.etag = item.etag;
                    placement->tempPath = temp;
                    placement->target = target;
                    placement->first = first;
                    placement->second = second;
                    placement->oldPath.clear();
                    if (replaces) {
                        std::string const old = getFilePath(key, oldType, oldDir);
                        // The same path is replaced by the move itself.
                        if (old != target) {
                            placement->oldPath = old;
                        }
                    }
                    placement->record = FileMoveJournal::Move{key,    type,       location,   replaces,
                                                              oldType, oldDir,    size,       item.atime,
                                                              item.ctime, item.maxage};
                    {
                        SpinGuard guard(_pendingLock);
                        if (auto const it = _inFlight.find(key); it != _inFlight.end()) {
                            it->second.item.dir = location;
                            it->second.item.type = type;
                        }
                    }
                    stored = true;
                }
            }
        }
    } catch (std::exception const&) {
        common::log2Info(kTagDiskCache, "Cache confirm failed");
        stored = false;
    }
    if (own != nullptr) {
        sqlite3_finalize(own);
    }
    return stored;
}

bool DiskCache::_removeNoDataItems(std::vector<FileMoveJournal::Removal>* staleFiles) {
    sqlite3_stmt* statement = nullptr;
    bool const prepared = _dao->prepareStatement(&statement, DELETE_BY_KEY_QUERY);
    std::vector<std::string> keys;
    std::vector<std::string> refused;
    {
        SpinGuard guard(_pendingLock);
        keys.swap(_noDataList);
        refused.swap(_refused);
    }
    // A newer version of the key is on its way in: its row replaces this one.
    auto const replacedSoon = [this](std::string const& key) {
        SpinGuard guard(_pendingLock);
        return _inFlight.count(key) != 0 || _pendingInsert.count(key) != 0;
    };
    bool result = prepared;
    for (auto const& key : refused) {
        if (replacedSoon(key)) {
            continue;
        }
        long atime = 0;
        long ctime = 0;
        long long maxage = 0;
        std::string dir;
        DiskCacheType type = DiskCacheType::Normal;
        if (!_dao->selectByKey(key, &atime, &ctime, &maxage, &dir, &type)) {
            continue;
        }
        if (!_dao->deleteEntity(statement, key)) {
            result = false;
            break;
        }
        staleFiles->push_back({key, type, dir});
    }
    for (auto const& key : result ? keys : std::vector<std::string>()) {
        try {
            if (replacedSoon(key)) {
                continue;
            }
            long atime = 0;
            long ctime = 0;
            long long maxage = 0;
            std::string dir;
            DiskCacheType type = DiskCacheType::Normal;
            long long size = -1;
            if (!_dao->selectByKey(key, &atime, &ctime, &maxage, &dir, &type, &size)) {
                continue;
            }
            // The read raced with a commit whose file is in place by now.
            std::string const path = getFilePath(key, type, dir);
            struct stat st;
            bool const exists = !path.empty() && ::lstat(path.c_str(), &st) == 0;
            if (exists && S_ISREG(st.st_mode) && static_cast<long long>(st.st_size) == size) {
                continue;
            }
            result = _dao->deleteEntity(statement, key);
            if (!result) {
                common::log2Debug(kTagDiskCache, "Delete no data entry failed.");
            } else if (exists) {
                staleFiles->push_back({key, type, dir});
            }
        } catch (std::exception const&) {
            common::log2Info(kTagDiskCache, "No Data entry cleanup failed");
        }
    }
    if (statement != nullptr) {
        sqlite3_finalize(statement);
    }
    return result;
}

bool DiskCache::_updateAccessTime(std::string const& key, DiskCacheItem const& item, sqlite3_stmt* statement,
                                  bool ownLock) {
    DbLock db(_dao->getLockObj(), std::defer_lock);
    if (ownLock) {
        db.lock();
    }
    sqlite3_stmt* own = nullptr;
    if (statement == nullptr) {
        if (!_dao->prepareStatement(&own, RENEW_QUERY)) {
            return false;
        }
        statement = own;
    }
    bool const updated = _dao->renew(statement, key, static_cast<long>(item.atime), item.maxage);
    if (!updated) {
        common::log2Info(kTagDiskCache, "Update access time failed.");
    } else if (!_updateBuffer(key, item.atime, item.maxage) && IsValidLocation(item.type, item.dir)) {
        _addBuffer(key, item.ctime, item.atime, item.maxage, item.dir, item.type, item.fileSize, item.etag);
    }
    if (own != nullptr) {
        sqlite3_finalize(own);
    }
    return updated;
}

void DiskCache::_executeTransaction() {
    std::shared_ptr<DiskCacheDao> const dao = _dao;
    if (!dao) {
        return;
    }
    Entries entries;
    Entries discarded;
    std::vector<Placement> placements;
    std::vector<FileMoveJournal::Removal> staleFiles;
    bool insertOk = false;
    bool accessOk = false;
    {
        DbLock db(dao->getLockObj());
        std::unique_lock<std::mutex> moves(FileMoveLock);
        if (!dao->beginTransaction()) {
            return;
        }
        if (!_removeNoDataItems(&staleFiles)) {
            common::log2Debug(kTagDiskCache, "Rollback transaction.");
            dao->rollbackTransaction();
            staleFiles.clear();
            if (!dao->beginTransaction()) {
                {
                    SpinGuard guard(_pendingLock);
                    for (auto& entry : _pendingInsert) {
                        discarded.emplace_back(entry.first, std::move(entry.second));
                    }
                    _pendingInsert.clear();
                    _pendingAccess.clear();
                }
                db.unlock();
                _deleteTempFiles(discarded);
                return;
            }
        }

        sqlite3_stmt* insert = nullptr;
        bool const insertPrepared = dao->prepareStatement(&insert, INSERT_OR_REPLACE_QUERY);
        std::uint64_t const batch = ++_batchCount;
        {
            // Readers find the entries here until their files are in place.
            SpinGuard guard(_pendingLock);
            entries.reserve(_pendingInsert.size());
            for (auto& entry : _pendingInsert) {
                _inFlight.insert_or_assign(entry.first, InFlight{entry.second, batch});
                entries.emplace_back(entry.first, std::move(entry.second));
            }
            _pendingInsert.clear();
        }
        insertOk = insertPrepared;
        if (insertPrepared) {
            placements.reserve(entries.size());
            for (auto const& [key, item] : entries) {
                Placement placement;
                if (!_insertOrUpdateItem(key, item, insert, false, &placement)) {
                    insertOk = false;
                    break;
                }
                placements.push_back(std::move(placement));
            }
        }
        if (insert != nullptr) {
            sqlite3_finalize(insert);
        }
        if (!insertOk) {
            common::log2Info(kTagDiskCache, "Rollback transaction.");
            dao->rollbackTransaction();
            placements.clear();
            discarded.swap(entries);
            if (!dao->beginTransaction()) {
                {
                    SpinGuard guard(_pendingLock);
                    _pendingAccess.clear();
                }
                db.unlock();
                _finishStore(false, discarded, {}, batch);
                return;
            }
        }

        std::unordered_map<std::string, DiskCacheItem> changes;
        {
            SpinGuard guard(_pendingLock);
            changes.swap(_pendingAccess);
        }
        sqlite3_stmt* update = nullptr;
        accessOk = dao->prepareStatement(&update, RENEW_QUERY);
        if (accessOk) {
            for (auto const& [key, item] : changes) {
                if (!_updateAccessTime(key, item, update, false)) {
                    accessOk = false;
                    break;
                }
            }
        }
        if (update != nullptr) {
            sqlite3_finalize(update);
        }

        bool committed = false;
        bool journalWritten = false;
        if (insertOk && accessOk) {
            if (!placements.empty() || !staleFiles.empty()) {
                FileMoveJournal::Content content;
                content.moves.reserve(placements.size());
                for (auto const& placement : placements) {
                    content.moves.push_back(placement.record);
                }
                content.removals = staleFiles;
                journalWritten = _journal->write(content);
            }
            _stage(Stage::BatchWritten, 0);
            committed = dao->commitTransaction();
            if (!committed) {
                dao->rollbackTransaction();
            }
        } else {
            common::log2Info(kTagDiskCache, "Rollback transaction.");
            dao->rollbackTransaction();
        }
        // Readers may query again while the files move: the entries answer
        // from the in-flight table meanwhile, and FileMoveLock keeps the next
        // commit's file work behind this one's.
        db.unlock();
        if (committed) {
            _stage(Stage::BatchCommitted, 0);
            // Files whose rows went with this commit because their size was
            // not the recorded one; the key's next version, if any, is
            // placed after this.
            std::lock_guard<std::recursive_mutex> files(FileAccessLock);
            for (auto const& stale : staleFiles) {
                std::string const path = getFilePath(stale.key, stale.type, stale.dir);
                if (!path.empty()) {
                    ::unlink(path.c_str());
                }
            }
        }
        _finishStore(committed, entries, placements, batch);
        _finishStore(false, discarded, {}, batch);
        if (journalWritten) {
            _journal->remove();
        }
    }
    if (insertOk || accessOk) {
        _queueSizeCheck();
    }
}

void DiskCache::_storeLongTerm(std::string const& key, DiskCacheItem const& item) {
    std::shared_ptr<DiskCacheDao> const dao = _dao;
    if (!dao) {
        return;
    }
    Entries entries{{key, item}};
    std::vector<Placement> placements(1);
    DbLock db(dao->getLockObj());
    std::lock_guard<std::mutex> moves(FileMoveLock);
    std::uint64_t const batch = ++_batchCount;
    {
        SpinGuard guard(_pendingLock);
        _inFlight.insert_or_assign(key, InFlight{item, batch});
    }
    bool committed = false;
    bool journalWritten = false;
    if (dao->beginTransaction()) {
        if (_insertOrUpdateItem(key, item, nullptr, false, &placements[0])) {
            FileMoveJournal::Content content;
            content.moves.push_back(placements[0].record);
            journalWritten = _journal->write(content);
            _stage(Stage::BatchWritten, 0);
            committed = dao->commitTransaction();
        }
        if (!committed) {
            dao->rollbackTransaction();
        }
    }
    db.unlock();
    if (committed) {
        _stage(Stage::BatchCommitted, 0);
    }
    _finishStore(committed, entries, placements, batch);
    if (journalWritten) {
        _journal->remove();
    }
}

void DiskCache::_finishStore(bool committed, Entries const& entries, std::vector<Placement> const& placements,
                             std::uint64_t batch) {
    if (committed) {
        int index = 0;
        for (auto const& placement : placements) {
            if (!placement.oldPath.empty()) {
                std::lock_guard<std::recursive_mutex> files(FileAccessLock);
                ::unlink(placement.oldPath.c_str());
            }
            // Made here rather than with the row, so the database lock is not
            // held across a directory creation.
            if (placement.item.type == DiskCacheType::Normal) {
                _makeSlotIfNotExist(placement.first, placement.second);
            }
            bool moved = false;
            {
                std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
                moved = ::rename(placement.tempPath.c_str(), placement.target.c_str()) == 0;
                if (!moved) {
                    ::unlink(placement.tempPath.c_str());
                }
            }
            if (moved) {
                DiskCacheItem const& item = placement.item;
                _addBuffer(placement.key, item.ctime, item.atime, item.maxage, item.dir, item.type,
                           placement.record.size, item.etag);
            } else {
                // The row points at no file: the next batch deletes it.
                common::log2Debug(kTagDiskCache, "File move failed");
                _noData(placement.key);
            }
            {
                SpinGuard guard(_pendingLock);
                auto const it = _inFlight.find(placement.key);
                if (it != _inFlight.end() && it->second.batch == batch) {
                    _inFlight.erase(it);
                }
            }
            _stage(Stage::FileMoved, index++);
        }
    } else {
        _deleteTempFiles(entries);
    }
    SpinGuard guard(_pendingLock);
    for (auto const& entry : entries) {
        auto const it = _inFlight.find(entry.first);
        if (it != _inFlight.end() && it->second.batch == batch) {
            _inFlight.erase(it);
        }
    }
}

void DiskCache::_deleteTempFiles(Entries const& entries) {
    for (auto const& entry : entries) {
        std::string const path = getTempFilePath(entry.first);
        if (!path.empty()) {
            std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
            ::unlink(path.c_str());
        }
    }
}

void DiskCache::_queueSizeCheck() {
    auto const normalTenth = static_cast<std::int64_t>(static_cast<float>(_normalLimit()) / 10.0f);
    auto const longTermTenth = static_cast<std::int64_t>(static_cast<float>(_longTermLimit()) / 10.0f);
    _post([this, normalTenth, longTermTenth] {
        _clearCacheIfExceedMaxSize(normalTenth, DiskCacheType::Normal);
        _clearCacheIfExceedMaxSize(longTermTenth, DiskCacheType::LongTerm);
    });
}

}  // namespace varmo::base::cache
