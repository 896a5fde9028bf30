#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "varmo/base/cache/DiskCacheItem.h"
#include "varmo/base/cache/DiskCacheJournal.h"
#include "varmo/base/concurrency/Spinlock.h"

namespace varmo::base::cache {

class DiskCacheDao;

// The disk cache's index store: the rows of recently used entries kept in
// memory (the buffer), the changes waiting for their batch (the write
// buffer), and the statements that commit a batch, with the file work of
// each commit handed to the journal.
//
// A change is visible to readers from the moment it is queued: a pending or
// in-flight entry answers from its temp file, a refused one answers as
// missing, a refreshed one with its new times.
//
// Lock order: the database lock, FileMoveLock, the buffer lock, the pending
// lock. No mutex is taken while a spin lock is held.
class DiskCacheIndex {
public:
    using Entries = DiskCacheJournal::Entries;
    static constexpr int kDefaultSaveFrequency = 40;
    // Entries read into the buffer at start.
    static constexpr int kPrimedEntries = 50;

    DiskCacheIndex(int bufferCapacity, DiskCachePaths const& paths, DiskCacheJournal& journal)
        : _bufferCapacity(bufferCapacity), _paths(paths), _journal(journal) {}

    // The buffer.
    void prime(DiskCacheDao& dao);
    // The row of a buffered entry whose size is recorded (without data).
    bool buffered(std::string const& key, DiskCacheItem* row) const;
    void remember(std::string const& key, DiskCacheItem const& row);
    void forget(std::string const& key);
    void forget(std::unordered_set<std::string> const& keys);

    // The write buffer.
    enum class Pending {
        None,
        InTemp,     // `item` is the entry: its bytes are still in its temp file
        Refused,    // a reader refused the bytes: no answer until its row went
        Refreshed,  // `item` holds the new atime and maxage for the row
    };
    Pending pending(std::string const& key, DiskCacheItem* item) const;
    // Moves the times of an entry waiting for its batch; false when none waits.
    bool touchPending(std::string const& key, std::int64_t atime, std::int64_t maxage);
    void queueInsert(std::string const& key, DiskCacheItem item);
    // The key's temp file is about to take a newer body: an entry of the
    // key still waiting for its batch would be committed with bytes that
    // are not its own, so it goes.
    void dropPendingInsert(std::string const& key);
    // Queues new times for the entry's row, found wherever it is known;
    // false when no entry has that key. maxage -1 keeps the lifetime.
    bool queueAccess(DiskCacheDao& dao, std::string const& key, std::int64_t atime, std::int64_t maxage);
    void refuse(std::string const& key);
    // The entry's file is missing or not its size: the row goes with the
    // next batch unless the file turned up meanwhile.
    void noData(std::string const& key);
    // Pending changes that start a batch; any negative value means the default.
    void setSaveFrequency(int frequency);
    bool batchDue() const;
    // Empties both buffers; the entries that waited for their batch, whose
    // temp files are the caller's to delete.
    Entries dropAll();

    // Commits what is pending and moves the files in; true when a change
    // reached the database, so the sizes may have grown.
    bool commitBatch(DiskCacheDao& dao);
    // A long-term entry is committed on its own at once.
    void storeLongTerm(DiskCacheDao& dao, std::string const& key, DiskCacheItem const& item);

private:
    struct InFlight {
        DiskCacheItem item;
        std::uint64_t batch = 0;
    };
    using Placement = DiskCacheJournal::Placement;

    enum class RowWrite { Written, NoBytes, Failed };
    // NoBytes: the entry's temp file is gone, so it has nothing to store;
    // the rest of its batch does not depend on it.
    RowWrite _writeRow(DiskCacheDao& dao, std::string const& key, DiskCacheItem const& item,
                       sqlite3_stmt* statement, Placement* placement);
    // Deletes the rows of the no-data list whose file is still missing or of
    // another size than recorded, and those of refused entries; the paths of
    // such files that still exist go to `staleFiles`, to be deleted once the
    // deletion is committed.
    bool _removeNoDataItems(DiskCacheDao& dao, std::vector<FileMoveJournal::Removal>* staleFiles);
    bool _renewRow(DiskCacheDao& dao, std::string const& key, DiskCacheItem const& item, sqlite3_stmt* statement);
    // After a commit: moves the files in and fills the buffer. Without a
    // commit: deletes the temp files. Either way the entries leave the
    // in-flight table.
    void _finishStore(bool committed, Entries const& entries, std::vector<Placement> const& placements,
                      std::uint64_t batch);
    bool _updateBuffered(std::string const& key, std::int64_t atime, std::int64_t maxage);

    int const _bufferCapacity;
    DiskCachePaths const& _paths;
    DiskCacheJournal& _journal;
    std::atomic<int> _saveFrequency{kDefaultSaveFrequency};

    mutable concurrency::Spinlock _pendingLock{200};
    mutable concurrency::Spinlock _bufferLock{200};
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
