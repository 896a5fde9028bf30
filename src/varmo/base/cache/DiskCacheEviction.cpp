/*
 * Keeps the disk cache within its size limits by deleting index rows first and their files
 * afterwards. The checks compare the recorded sizes, or the free space of the file system, with a
 * threshold and hand reduce an amount to free. It picks the entries, notes their files in the
 * journal, deletes the rows, releases the database lock, unlinks the files and has the index
 * forget the keys. FileMoveLock is taken after the database lock and held to the end.
 */
#include "varmo/base/cache/DiskCacheEviction.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <limits>
#include <mutex>
#include <unordered_set>

#include "varmo/base/cache/DiskCacheDao.h"
#include "varmo/base/cache/DiskCacheIndex.h"
#include "varmo/base/cache/DiskCacheJournal.h"
#include "varmo/base/cache/DiskCachePaths.h"
#include "varmo/base/cache/DiskCacheShared.h"
#include "varmo/common/Log.h"

namespace varmo::base::cache {

namespace {

using common::kTagDiskCache;
using DbLock = std::unique_lock<std::recursive_mutex>;

std::uint64_t statvfsFreeSpace(std::string const& path) {
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0) {
        // A failed query counts as unlimited space, so checkFreeSpace evicts nothing because of
        // it.
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

}  // namespace

DiskCacheEviction::DiskCacheEviction(DiskCachePaths const& paths, DiskCacheJournal& journal, DiskCacheIndex& index)
    : _paths(paths), _journal(journal), _index(index), _freeSpace(&statvfsFreeSpace) {}

void DiskCacheEviction::setCompact(bool compact) {
    _compact.store(compact, std::memory_order_relaxed);
    // Replaces whatever limits setLimits was given before.
    setLimits(compact ? kCompactNormalLimit : kNormalLimit, compact ? kCompactLongTermLimit : kLongTermLimit);
}

void DiskCacheEviction::setLimits(std::int64_t normal, std::int64_t longTerm) {
    _normalLimit.store(normal, std::memory_order_relaxed);
    _longTermLimit.store(longTerm, std::memory_order_relaxed);
}

std::int64_t DiskCacheEviction::limit(DiskCacheType type) const {
    return (type == DiskCacheType::Normal ? _normalLimit : _longTermLimit).load(std::memory_order_relaxed);
}

std::int64_t DiskCacheEviction::tenth(DiskCacheType type) const {
    // A limit of 500000000 gives 50000000. A float holds about seven decimal digits, so other
    // limits may come out slightly rounded.
    return static_cast<std::int64_t>(static_cast<float>(limit(type)) / 10.0f);
}

void DiskCacheEviction::reduceIfOver(DiskCacheDao& dao, std::int64_t amount, DiskCacheType type) {
    std::int64_t total = 0;
    {
        DbLock db(dao.getLockObj());
        total = dao.getCacheSize(type);
    }
    // The total may have changed since the lock was released, as reduce takes it anew. A total
    // equal to the limit evicts nothing.
    if (total > limit(type)) {
        reduce(dao, amount, type);
    }
}

void DiskCacheEviction::reduceToLimit(DiskCacheDao& dao) {
    std::int64_t const total = dao.getCacheSize(DiskCacheType::Normal);
    std::int64_t const normal = limit(DiskCacheType::Normal);
    if (total > normal) {
        reduce(dao, total - normal, DiskCacheType::Normal);
    }
}

void DiskCacheEviction::checkFreeSpace(DiskCacheDao& dao, std::string const& directory) {
    std::uint64_t const free = _freeSpace.load(std::memory_order_relaxed)(directory);
    if (free <= kLowFreeSpace) {
        common::log2Info(kTagDiskCache, "Free space : %lu bytes. Reduce cache size.", static_cast<unsigned long>(free));
        reduce(dao, limit(DiskCacheType::Normal) / 10, DiskCacheType::Normal);
    }
}

void DiskCacheEviction::reduce(DiskCacheDao& dao, std::int64_t amount, DiskCacheType type) {
    // A caller that finds an eviction running returns before it waits for any lock, and frees
    // nothing itself.
    if (_reducing.exchange(true)) {
        return;
    }
    DbLock db(dao.getLockObj());
    std::lock_guard<std::mutex> moves(FileMoveLock);
    std::shared_ptr<DiskCacheEntityList> list = dao.selectCleaningList(amount, type);
    if (list->getEntities()->empty() && amount > 0) {
        // The oldest entry alone is larger than the amount: it goes anyway,
        // or the cache would stay over its limit for good.
        list = dao.selectOldestEntity(type);
    }
    // Bound after the fallback above, which may have replaced the list.
    auto const& entities = *list->getEntities();
    bool deleted = false;
    bool journalWritten = false;
    if (!entities.empty()) {
        FileMoveJournal::Content content;
        content.removals.reserve(entities.size());
        for (auto const& e : entities) {
            content.removals.push_back({e->getKey(), e->getType(), e->getDir()});
        }
        // Noted while the rows still exist: once they are gone, the database no longer tells where
        // the files lie.
        journalWritten = _journal.note(content);
        // All or nothing: files are deleted only for rows that went.
        deleted = dao.deleteEntities(list);
    }
    // The unlinks below need no database access, so other users of it need not wait for them.
    db.unlock();
    if (deleted) {
        ReachDiskCacheStage(DiskCacheStage::EvictionCommitted, 0);
        std::unordered_set<std::string> keys;
        keys.reserve(entities.size());
        for (auto const& e : entities) {
            std::string const path = _paths.filePath(e->getKey(), e->getType(), e->getDir());
            if (!path.empty()) {
                ::unlink(path.c_str());
            }
            keys.insert(e->getKey());
        }
        // Reached when the rows went; after a failed deletion the buffered copies stay, as their
        // rows do.
        _index.forget(keys);
    }
    if (journalWritten) {
        _journal.done();
    }
    _reducing.store(false);
}

}  // namespace varmo::base::cache
