/*
 * Holds the cache's index in memory and writes its changes to the database in batches. An insert
 * waits in the pending table while its bytes lie in a temp file; commitBatch moves it to the
 * in-flight table, writes its row, commits, has the journal move the file into place and then puts
 * the row in the buffer. At each of these steps a reader finds the entry in one of the tables. New
 * access times, refused keys and keys without a usable file wait in lists of their own for the
 * same batch. storeLongTerm takes one entry down the same path at once.
 */
#include "varmo/base/cache/DiskCacheIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <utility>

#include "varmo/base/cache/DiskCacheDao.h"
#include "varmo/base/cache/DiskCacheShared.h"
#include "varmo/base/io/file/File.h"
#include "varmo/base/time/Clock.h"
#include "varmo/common/Log.h"

namespace varmo::base::cache {

namespace {

using common::kTagDiskCache;
using io::file::File;
using DbLock = std::unique_lock<std::recursive_mutex>;
using SpinGuard = concurrency::LockGuard<concurrency::Spinlock>;

// Folds every type other than Normal into LongTerm, so a row and its path are built from one of
// two values.
DiskCacheType normalised(DiskCacheType type) {
    return type == DiskCacheType::Normal ? DiskCacheType::Normal : DiskCacheType::LongTerm;
}

// Finalises a statement the index store prepared, however the work ends.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement() = default;
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;
    ~Statement() {
        if (handle != nullptr) {
            sqlite3_finalize(handle);
        }
    }
};

}  // namespace

// ---------------------------------------------------------------- buffer

void DiskCacheIndex::prime(DiskCacheDao& dao) {
    // The database is read before the spin lock is taken, so no query runs under it.
    auto const started = time::steadyNow();
    int const rows = dao.getCacheEntitiesCount(DiskCacheType::Normal);
    DiskCacheDao::Buffer primed;
    std::vector<std::string> order;
    if (rows > 0) {
        // With 120 rows 50 are read, with 12 rows 12.
        int const n = std::min(rows, kPrimedEntries);
        order.resize(static_cast<std::size_t>(n));
        dao.selectFillBufferList(n, primed, order);
    }
    std::size_t size = 0;
    {
        SpinGuard guard(_bufferLock);
        _buffer.reserve(static_cast<std::size_t>(_bufferCapacity));
        // Keys enter in the order the query gave, so its first key is also the first to leave a
        // full buffer. A key without a row is skipped, which keeps the map and the order list in
        // step.
        for (auto& key : order) {
            auto it = primed.find(key);
            if (it != primed.end()) {
                _buffer.insert_or_assign(key, std::move(it->second));
                _bufferOrder.push_back(key);
            }
        }
        size = _buffer.size();
    }
    auto const elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(time::steadyNow() - started).count();
    common::log2Info(kTagDiskCache, "Buffer initialize elapsed time : %d, buffer size : %d", static_cast<int>(elapsed),
                     static_cast<int>(size));
}

// Copies the fields one by one and leaves the data of `row` as it was; on false `row` is not
// touched at all.
bool DiskCacheIndex::buffered(std::string const& key, DiskCacheItem* row) const {
    SpinGuard guard(_bufferLock);
    auto const it = _buffer.find(key);
    // Without its recorded size the entry cannot be checked: the row tells.
    if (it == _buffer.end() || it->second.fileSize < 0) {
        return false;
    }
    row->fileSize = it->second.fileSize;
    row->ctime = it->second.ctime;
    row->atime = it->second.atime;
    row->maxage = it->second.maxage;
    row->type = it->second.type;
    row->dir = it->second.dir;
    row->etag = it->second.etag;
    return true;
}

// The copy is built without data, so the buffer holds no bodies, and before the lock is taken, so
// the spin lock covers little work.
void DiskCacheIndex::remember(std::string const& key, DiskCacheItem const& row) {
    DiskCacheItem item(0, 0, row.maxage, row.type, row.dir, nullptr);
    item.ctime = row.ctime;
    item.atime = row.atime;
    item.fileSize = row.fileSize;
    item.etag = row.etag;
    SpinGuard guard(_bufferLock);
    // Makes room by insertion order, not by access: with a capacity of 100 and 100 keys listed,
    // the front key goes before the new one is added. Renewing an entry's times does not move it
    // back in the order.
    if (_bufferOrder.size() >= static_cast<std::size_t>(_bufferCapacity)) {
        _buffer.erase(_bufferOrder.front());
        _bufferOrder.pop_front();
    }
    _bufferOrder.push_back(key);
    _buffer.insert_or_assign(key, std::move(item));
}

void DiskCacheIndex::forget(std::string const& key) {
    SpinGuard guard(_bufferLock);
    // A key that is not buffered ends here and spares the linear search through the order list.
    if (_buffer.erase(key) == 0) {
        return;
    }
    auto const it = std::find(_bufferOrder.begin(), _bufferOrder.end(), key);
    if (it != _bufferOrder.end()) {
        _bufferOrder.erase(it);
    }
}

void DiskCacheIndex::forget(std::unordered_set<std::string> const& keys) {
    SpinGuard guard(_bufferLock);
    for (auto const& key : keys) {
        _buffer.erase(key);
    }
    // One pass over the order list for the whole set, instead of one search for each key as in the
    // overload above.
    _bufferOrder.erase(std::remove_if(_bufferOrder.begin(), _bufferOrder.end(),
                                      [&](std::string const& key) { return keys.count(key) != 0; }),
                       _bufferOrder.end());
}

// False tells _renewRow that the key is not buffered, so that it can add the whole row. Here
// maxage is stored as given, since queueAccess has already replaced a negative one by the entry's
// own.
bool DiskCacheIndex::_updateBuffered(std::string const& key, std::int64_t atime, std::int64_t maxage) {
    SpinGuard guard(_bufferLock);
    auto const it = _buffer.find(key);
    if (it == _buffer.end()) {
        return false;
    }
    it->second.atime = atime;
    it->second.maxage = maxage;
    return true;
}

// ---------------------------------------------------------------- write buffer

DiskCacheIndex::Pending DiskCacheIndex::pending(std::string const& key, DiskCacheItem* item) const {
    // The order of the lookups is the rule: the newest version answers first. A waiting insert
    // hides an in-flight one, and either hides an older refusal of the same key, so a new body can
    // be read although its predecessor was refused.
    SpinGuard guard(_pendingLock);
    if (auto const it = _pendingInsert.find(key); it != _pendingInsert.end()) {
        *item = it->second;
        return Pending::InTemp;
    }
    if (auto const flight = _inFlight.find(key); flight != _inFlight.end()) {
        *item = flight->second.item;
        return Pending::InTemp;
    }
    if (std::find(_refused.begin(), _refused.end(), key) != _refused.end()) {
        return Pending::Refused;
    }
    if (auto const access = _pendingAccess.find(key); access != _pendingAccess.end()) {
        // Just the two times are set; the caller gets the other fields from the row or the buffer.
        item->atime = access->second.atime;
        item->maxage = access->second.maxage;
        return Pending::Refreshed;
    }
    return Pending::None;
}

// Covers inserts still waiting, not those in flight, whose rows are being written already. A
// negative maxage keeps the lifetime the entry has.
bool DiskCacheIndex::touchPending(std::string const& key, std::int64_t atime, std::int64_t maxage) {
    SpinGuard guard(_pendingLock);
    auto const it = _pendingInsert.find(key);
    if (it == _pendingInsert.end()) {
        return false;
    }
    it->second.atime = atime;
    if (maxage >= 0) {
        it->second.maxage = maxage;
    }
    return true;
}

void DiskCacheIndex::queueInsert(std::string const& key, DiskCacheItem item) {
    SpinGuard guard(_pendingLock);
    // A second insert of a key before the batch replaces the first, so a batch writes one row for
    // it.
    _pendingInsert.insert_or_assign(key, std::move(item));
}

void DiskCacheIndex::dropPendingInsert(std::string const& key) {
    SpinGuard guard(_pendingLock);
    _pendingInsert.erase(key);
}

bool DiskCacheIndex::queueAccess(DiskCacheDao& dao, std::string const& key, std::int64_t atime,
                                 std::int64_t maxage) {
    // An insert that still waits carries the new times into its own row, so no separate renewal is
    // queued.
    if (touchPending(key, atime, maxage)) {
        return true;
    }
    // The row or the buffer tells where the entry lies: the bytes are not needed.
    DiskCacheItem item;
    bool found = false;
    {
        SpinGuard guard(_pendingLock);
        // A refused entry counts as missing here too, or a renewal could bring it back into the
        // buffer before its row goes.
        if (std::find(_refused.begin(), _refused.end(), key) != _refused.end()) {
            return false;
        }
        if (auto const it = _inFlight.find(key); it != _inFlight.end()) {
            item = it->second.item;
            // The size is computed as _writeRow computes it for the row, so a renewal that later
            // fills the buffer records the same value.
            item.fileSize = RowSize(item);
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
    // The database is asked last and with no spin lock held, because its mutex must not be taken
    // under one.
    if (!found && !dao.selectRow(key, &item)) {
        return false;
    }
    // The queued item keeps type, directory and size, which _renewRow needs if it has to put the
    // entry into the buffer; the body would just occupy memory.
    item.data.reset();
    item.atime = atime;
    if (maxage >= 0) {
        item.maxage = maxage;
    }
    SpinGuard guard(_pendingLock);
    _pendingAccess.insert_or_assign(key, std::move(item));
    return true;
}

void DiskCacheIndex::refuse(std::string const& key) {
    {
        SpinGuard guard(_pendingLock);
        // A renewal queued earlier must go, since _renewRow would remember the refused entry
        // again.
        _pendingAccess.erase(key);
        if (std::find(_refused.begin(), _refused.end(), key) == _refused.end()) {
            _refused.push_back(key);
        }
    }
    // Called after the pending lock is released: the buffer lock comes before it in the lock
    // order.
    forget(key);
}

void DiskCacheIndex::noData(std::string const& key) {
    SpinGuard guard(_pendingLock);
    // The same key may be listed twice; once its row is deleted, the second pass finds none and
    // skips it.
    _noDataList.push_back(key);
}

void DiskCacheIndex::setSaveFrequency(int frequency) {
    // Zero is kept as it is and makes batchDue true even with nothing waiting.
    _saveFrequency.store(frequency < 0 ? kDefaultSaveFrequency : frequency, std::memory_order_relaxed);
}

bool DiskCacheIndex::batchDue() const {
    std::size_t waiting = 0;
    {
        SpinGuard guard(_pendingLock);
        // With the default of 40, 30 inserts, 9 renewals and 1 missing file make a batch due.
        // Refused keys are not counted; they go along with whichever batch comes next.
        waiting = _pendingInsert.size() + _pendingAccess.size() + _noDataList.size();
    }
    return waiting >= static_cast<std::size_t>(std::max(_saveFrequency.load(std::memory_order_relaxed), 0));
}

DiskCacheIndex::Entries DiskCacheIndex::dropAll() {
    Entries dropped;
    // Both locks are held together, in the lock order, so no reader sees one table emptied and the
    // other not. In-flight entries stay, as the commit that put them there removes them itself.
    SpinGuard buffer(_bufferLock);
    SpinGuard pending(_pendingLock);
    dropped.reserve(_pendingInsert.size());
    for (auto& entry : _pendingInsert) {
        dropped.emplace_back(entry.first, std::move(entry.second));
    }
    _pendingInsert.clear();
    _buffer.clear();
    _bufferOrder.clear();
    return dropped;
}

// ---------------------------------------------------------------- statements

DiskCacheIndex::RowWrite DiskCacheIndex::_writeRow(DiskCacheDao& dao, std::string const& key,
                                                   DiskCacheItem const& item, sqlite3_stmt* statement,
                                                   Placement* placement) {
    // Runs inside the caller's transaction and under the database lock. `placement` is filled once
    // the row is written, so a caller may use it after Written and not otherwise.
    try {
        std::string const temp = _paths.tempFilePath(key);
        if (temp.empty() || !File::IsExist(temp)) {
            common::log2Debug(kTagDiskCache, "Cache temp file not exist.");
            return RowWrite::NoBytes;
        }
        auto const [first, second] = dao.nextSlot();
        DiskCacheType const type = normalised(item.type);
        std::string const location = DiskCachePaths::Location(first, second, type);
        std::string const target = _paths.filePath(key, first, second, type);
        DiskCacheItem old;
        // Read before the write below replaces the row: its old type and directory are what leads
        // to the file of the previous version.
        bool const replaces = dao.selectRow(key, &old);
        int const size = RowSize(item);
        if (!dao.insertOrUpdate(statement, key, location, size, static_cast<long>(item.atime),
                                static_cast<long>(item.ctime), type, item.maxage, item.etag)) {
            common::log2Info(kTagDiskCache, "Insert or update cache failed.");
            return RowWrite::Failed;
        }
        placement->key = key;
        placement->item = DiskCacheItem(0, 0, item.maxage, type, location, nullptr);
        placement->item.ctime = item.ctime;
        placement->item.atime = item.atime;
        placement->item.etag = item.etag;
        placement->item.fileSize = size;
        placement->tempPath = temp;
        placement->target = target;
        placement->first = first;
        placement->second = second;
        placement->oldPath.clear();
        if (replaces) {
            // An old file at another path is passed on with the placement, since after the commit
            // no row points at it.
            std::string const oldPath = _paths.filePath(key, old.type, old.dir);
            // The same path is replaced by the move itself.
            if (oldPath != target) {
                placement->oldPath = oldPath;
            }
        }
        placement->record = FileMoveJournal::Move{key,     type,   location,   replaces,   old.type,
                                                  old.dir, size,   item.atime, item.ctime, item.maxage};
        // The in-flight copy learns its final place, so that a renewal queued from it carries the
        // directory of the new row.
        SpinGuard guard(_pendingLock);
        if (auto const it = _inFlight.find(key); it != _inFlight.end()) {
            it->second.item.dir = location;
            it->second.item.type = type;
        }
        return RowWrite::Written;
    } catch (std::exception const&) {
        // An exception counts as a failed write, which makes the caller roll back.
        common::log2Info(kTagDiskCache, "Cache confirm failed");
        return RowWrite::Failed;
    }
}

bool DiskCacheIndex::_removeNoDataItems(DiskCacheDao& dao, std::vector<FileMoveJournal::Removal>* staleFiles) {
    Statement statement;
    bool const prepared = dao.prepareStatement(&statement.handle, DELETE_BY_KEY_QUERY);
    std::vector<std::string> keys;
    std::vector<std::string> refused;
    {
        // Both lists are taken in one step; keys that readers report from here on wait for the
        // next batch.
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
        DiskCacheItem row;
        // Without a row there is nothing to delete, and its type and directory are needed below
        // for the file.
        if (!dao.selectRow(key, &row)) {
            continue;
        }
        if (!dao.deleteEntity(statement.handle, key)) {
            result = false;
            break;
        }
        // A refused entry loses its file whatever its size, unlike the no-data keys below, which
        // are checked against the file first.
        staleFiles->push_back({key, row.type, row.dir});
    }
    for (auto const& key : result ? keys : std::vector<std::string>()) {
        try {
            if (replacedSoon(key)) {
                continue;
            }
            DiskCacheItem row;
            if (!dao.selectRow(key, &row)) {
                continue;
            }
            // The read raced with a commit whose file is in place by now.
            std::string const path = _paths.filePath(key, row.type, row.dir);
            struct stat st;
            // lstat does not follow a symbolic link, so a link at this path is not taken for the
            // entry's file.
            bool const exists = !path.empty() && ::lstat(path.c_str(), &st) == 0;
            // With a recorded size of 2048, a regular file of 2048 bytes keeps its row. One of
            // 1000 bytes loses the row and goes to the stale files; if nothing is there, just the
            // row goes.
            if (exists && S_ISREG(st.st_mode) && static_cast<std::int64_t>(st.st_size) == row.fileSize) {
                continue;
            }
            result = dao.deleteEntity(statement.handle, key);
            if (!result) {
                common::log2Debug(kTagDiskCache, "Delete no data entry failed.");
            } else if (exists) {
                staleFiles->push_back({key, row.type, row.dir});
            }
        } catch (std::exception const&) {
            common::log2Info(kTagDiskCache, "No Data entry cleanup failed");
        }
    }
    return result;
}

bool DiskCacheIndex::_renewRow(DiskCacheDao& dao, std::string const& key, DiskCacheItem const& item,
                               sqlite3_stmt* statement) {
    if (!dao.renew(statement, key, static_cast<long>(item.atime), item.maxage)) {
        common::log2Info(kTagDiskCache, "Update access time failed.");
        return false;
    }
    // An entry that is not buffered is added whole, provided its type and directory form a valid
    // location.
    if (!_updateBuffered(key, item.atime, item.maxage) && DiskCachePaths::IsValidLocation(item.type, item.dir)) {
        remember(key, item);
    }
    return true;
}

bool DiskCacheIndex::commitBatch(DiskCacheDao& dao) {
    Entries entries;
    Entries discarded;
    std::vector<Placement> placements;
    std::vector<FileMoveJournal::Removal> staleFiles;
    bool insertOk = false;
    bool accessOk = false;
    // The database lock comes first, then FileMoveLock. The second is held until the method
    // returns, past the early release of the first, so the file work of two commits cannot mix.
    DbLock db(dao.getLockObj());
    std::unique_lock<std::mutex> moves(FileMoveLock);
    if (!dao.beginTransaction()) {
        return false;
    }
    // Deletions come first. If they fail they are undone on their own, and the inserts get a fresh
    // transaction instead of failing with them.
    if (!_removeNoDataItems(dao, &staleFiles)) {
        common::log2Debug(kTagDiskCache, "Rollback transaction.");
        dao.rollbackTransaction();
        // The rollback brought these rows back, so their files must stay.
        staleFiles.clear();
        if (!dao.beginTransaction()) {
            {
                SpinGuard guard(_pendingLock);
                for (auto& entry : _pendingInsert) {
                    discarded.emplace_back(entry.first, std::move(entry.second));
                }
                _pendingInsert.clear();
                _pendingAccess.clear();
            }
            db.unlock();
            // Without a transaction the waiting inserts are given up. Their temp files are deleted
            // after the database lock is released, as this needs no query.
            _journal.deleteTempFiles(discarded);
            return false;
        }
    }

    // Marks the in-flight entries of this commit, so that _finishStore can tell them from those
    // another batch stored under the same key.
    std::uint64_t const batch = ++_batchCount;
    {
        Statement insert;
        bool const insertPrepared = dao.prepareStatement(&insert.handle, INSERT_OR_REPLACE_QUERY);
        {
            // Readers find the entries here until their files are in place.
            SpinGuard guard(_pendingLock);
            entries.reserve(_pendingInsert.size());
            for (auto& entry : _pendingInsert) {
                // Copied into the in-flight table and cleared from the pending one under a single
                // hold of the lock, so a reader finds the entry in one of the two. The copy must
                // precede the move in the next statement, which empties the item.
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
                RowWrite const written = _writeRow(dao, key, item, insert.handle, &placement);
                // A failed write ends the loop and undoes the batch, while an entry without a temp
                // file is passed over and the others go on.
                if (written == RowWrite::Failed) {
                    insertOk = false;
                    break;
                }
                if (written == RowWrite::Written) {
                    placements.push_back(std::move(placement));
                }
            }
        }
    }
    if (!insertOk) {
        common::log2Info(kTagDiskCache, "Rollback transaction.");
        dao.rollbackTransaction();
        placements.clear();
        // As discarded entries they have their temp files deleted and leave the in-flight table
        // when _finishStore gets them.
        discarded.swap(entries);
        if (!dao.beginTransaction()) {
            {
                SpinGuard guard(_pendingLock);
                _pendingAccess.clear();
            }
            db.unlock();
            // The in-flight entries must be cleared on this way out too, or readers would keep
            // being sent to temp files that are gone.
            _finishStore(false, discarded, {}, batch);
            return false;
        }
    }

    std::unordered_map<std::string, DiskCacheItem> changes;
    {
        SpinGuard guard(_pendingLock);
        // Taken after the inserts are written; renewals queued from now on belong to the next
        // batch.
        changes.swap(_pendingAccess);
    }
    {
        Statement update;
        accessOk = dao.prepareStatement(&update.handle, RENEW_QUERY);
        if (accessOk) {
            for (auto const& [key, item] : changes) {
                if (!_renewRow(dao, key, item, update.handle)) {
                    accessOk = false;
                    break;
                }
            }
        }
    }

    bool committed = false;
    bool journalWritten = false;
    if (insertOk && accessOk) {
        // A batch that just renews times moves and deletes no file, so it needs no journal record.
        if (!placements.empty() || !staleFiles.empty()) {
            FileMoveJournal::Content content;
            content.moves.reserve(placements.size());
            for (auto const& placement : placements) {
                content.moves.push_back(placement.record);
            }
            content.removals = staleFiles;
            // Written before the commit: from the moment the new rows count, the moves they depend
            // on are already on record.
            journalWritten = _journal.note(content);
        }
        ReachDiskCacheStage(DiskCacheStage::BatchWritten, 0);
        committed = dao.commitTransaction();
        if (!committed) {
            dao.rollbackTransaction();
        }
    } else {
        common::log2Info(kTagDiskCache, "Rollback transaction.");
        dao.rollbackTransaction();
    }
    // Readers may query again while the files move: the entries answer from
    // the in-flight table meanwhile, and FileMoveLock keeps the next
    // commit's file work behind this one's.
    db.unlock();
    if (committed) {
        ReachDiskCacheStage(DiskCacheStage::BatchCommitted, 0);
        // Files whose rows went with this commit because their size was not
        // the recorded one; the key's next version, if any, is placed after
        // this.
        _journal.removeEntryFiles(staleFiles);
    }
    _finishStore(committed, entries, placements, batch);
    // Handles the inserts undone by an earlier rollback; with none the call changes nothing.
    _finishStore(false, discarded, {}, batch);
    // Closed after the stale files are removed and the new ones moved, as the record has to cover
    // that whole span.
    if (journalWritten) {
        _journal.done();
    }
    return insertOk || accessOk;
}

void DiskCacheIndex::storeLongTerm(DiskCacheDao& dao, std::string const& key, DiskCacheItem const& item) {
    Entries entries{{key, item}};
    // One slot is made in advance for _writeRow to fill. If nothing is committed it stays unused,
    // because _finishStore reads placements after a commit alone.
    std::vector<Placement> placements(1);
    DbLock db(dao.getLockObj());
    std::lock_guard<std::mutex> moves(FileMoveLock);
    std::uint64_t const batch = ++_batchCount;
    {
        SpinGuard guard(_pendingLock);
        // Entered before the row is written: readers get the temp file meanwhile, and _writeRow
        // finds the copy whose directory it updates.
        _inFlight.insert_or_assign(key, InFlight{item, batch});
    }
    bool committed = false;
    bool journalWritten = false;
    if (dao.beginTransaction()) {
        Statement insert;
        // A missing temp file ends this store without a commit, whereas a batch skips such an
        // entry and continues.
        if (dao.prepareStatement(&insert.handle, INSERT_OR_REPLACE_QUERY) &&
            _writeRow(dao, key, item, insert.handle, &placements[0]) == RowWrite::Written) {
            FileMoveJournal::Content content;
            content.moves.push_back(placements[0].record);
            journalWritten = _journal.note(content);
            ReachDiskCacheStage(DiskCacheStage::BatchWritten, 0);
            committed = dao.commitTransaction();
        }
        if (!committed) {
            dao.rollbackTransaction();
        }
    }
    // The move needs no database, so queries can go on; FileMoveLock is still held.
    db.unlock();
    if (committed) {
        ReachDiskCacheStage(DiskCacheStage::BatchCommitted, 0);
    }
    _finishStore(committed, entries, placements, batch);
    if (journalWritten) {
        _journal.done();
    }
}

void DiskCacheIndex::_finishStore(bool committed, Entries const& entries, std::vector<Placement> const& placements,
                                  std::uint64_t batch) {
    if (committed) {
        int index = 0;
        for (auto const& placement : placements) {
            // The row enters the buffer before the key leaves the in-flight table, so there is no
            // moment at which neither of them knows it.
            if (_journal.moveIn(placement)) {
                remember(placement.key, placement.item);
            } else {
                // The row points at no file: the next batch deletes it.
                common::log2Debug(kTagDiskCache, "File move failed");
                noData(placement.key);
            }
            {
                SpinGuard guard(_pendingLock);
                auto const it = _inFlight.find(placement.key);
                // An entry with another batch number belongs to a different commit and stays.
                if (it != _inFlight.end() && it->second.batch == batch) {
                    _inFlight.erase(it);
                }
            }
            ReachDiskCacheStage(DiskCacheStage::FileMoved, index++);
        }
    } else {
        _journal.deleteTempFiles(entries);
    }
    // Catches what the loop above did not: entries passed over for want of a temp file and,
    // without a commit, the whole list. Those already erased are simply not found.
    SpinGuard guard(_pendingLock);
    for (auto const& entry : entries) {
        auto const it = _inFlight.find(entry.first);
        if (it != _inFlight.end() && it->second.batch == batch) {
            _inFlight.erase(it);
        }
    }
}

}  // namespace varmo::base::cache
