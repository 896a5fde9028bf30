#include "varmo/base/cache/DiskCacheJournal.h"

#include <unistd.h>

#include <exception>
#include <mutex>

#include "varmo/base/cache/DiskCacheDao.h"
#include "varmo/base/cache/DiskCacheShared.h"
#include "varmo/base/io/file/File.h"
#include "varmo/common/Log.h"

namespace varmo::base::cache {

namespace {

using common::kTagDiskCache;
using io::file::File;

}  // namespace

void DiskCacheJournal::setRoot(std::string const& root) {
    _file = std::make_unique<FileMoveJournal>(DiskCachePaths::Join(root, "pendingFileMoves"));
}

bool DiskCacheJournal::recoverAtOpen(DiskCacheDao& dao, bool indexIsNew, bool* removed) {
    *removed = false;
    bool made = true;
    {
        std::lock_guard<std::mutex> moves(FileMoveLock);
        if (indexIsNew) {
            // Written first: a process that ends while the tree empties
            // finishes the job at its next start.
            noteClear();
            {
                std::lock_guard<std::recursive_mutex> files(FileAccessLock);
                *removed = DiskCachePaths::ClearWithin(_paths.data());
            }
            made = _paths.makeDirectories();
        } else {
            FileMoveJournal::Content content;
            if (_file && _file->read(&content)) {
                _completeMoves(dao, content);
            }
        }
        done();
    }
    // Temp files of a previous run belong to no entry: emptied only after
    // the journal had its chance to move them in.
    {
        std::lock_guard<std::recursive_mutex> files(FileAccessLock);
        File::ClearDirectory(_paths.temp().c_str());
    }
    return made;
}

void DiskCacheJournal::_completeMoves(DiskCacheDao& dao, FileMoveJournal::Content const& content) const {
    common::log2Info(kTagDiskCache, "Completing interrupted file moves: %zu moves, %zu removals%s",
                     content.moves.size(), content.removals.size(), content.clearAll ? ", clear" : "");
    // Only when the rows went: otherwise the commit never happened.
    if (content.clearAll && dao.getCacheEntitiesCount(DiskCacheType::Normal) == 0 &&
        dao.getCacheEntitiesCount(DiskCacheType::LongTerm) == 0) {
        emptyTree();
    }
    for (auto const& move : content.moves) {
        DiskCacheItem row;
        if (!dao.selectRow(move.key, &row)) {
            continue;
        }
        bool const committed = row.type == move.type && row.dir == move.dir && row.atime == move.atime &&
                               row.ctime == move.ctime && row.maxage == move.maxage && row.fileSize == move.size;
        if (!committed) {
            continue;
        }
        std::string const target = _paths.filePath(move.key, move.type, move.dir);
        std::string const temp = _paths.tempFilePath(move.key);
        if (target.empty() || temp.empty()) {
            continue;
        }
        if (File::IsExist(temp)) {
            std::size_t const slash = move.dir.find('/');
            if (move.type == DiskCacheType::Normal) {
                _paths.makeSlot(static_cast<unsigned>(std::stoul(move.dir.substr(0, slash))),
                                static_cast<unsigned>(std::stoul(move.dir.substr(slash + 1))));
            }
            ::rename(temp.c_str(), target.c_str());
        }
        if (move.replaces) {
            std::string const old = _paths.filePath(move.key, move.oldType, move.oldDir);
            if (!old.empty() && old != target) {
                ::unlink(old.c_str());
            }
        }
    }
    for (auto const& removal : content.removals) {
        std::string const path = _paths.filePath(removal.key, removal.type, removal.dir);
        if (path.empty()) {
            continue;
        }
        DiskCacheItem row;
        if (dao.selectRow(removal.key, &row) && _paths.filePath(removal.key, row.type, row.dir) == path) {
            continue;
        }
        ::unlink(path.c_str());
    }
}

void DiskCacheJournal::dropAll(std::string const& root) {
    // The entries the index named cannot be told apart any more: every
    // file of the old cache goes, so none outlives its row.
    std::lock_guard<std::mutex> moves(FileMoveLock);
    std::lock_guard<std::recursive_mutex> files(FileAccessLock);
    DiskCachePaths::RemoveWithin(DiskCachePaths::Join(root, "db"));
    DiskCachePaths::RemoveWithin(_paths.data());
    done();
}

bool DiskCacheJournal::writeTemp(std::string const& key, DiskCacheItem const& item) {
    std::string const path = _paths.tempFilePath(key);
    std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
    bool written = false;
    try {
        File file;
        file.open(io::Uri(path), io::file::FileMode::Binary, false, true);
        file.write(*item.data);
        written = file.isOK();
        file.close();
        // Some file systems tell of a full disk only when the file closes.
        written = written && file.isOK();
    } catch (std::exception const&) {
        common::log2Info(kTagDiskCache, "File write failed");
        written = false;
    }
    if (!written) {
        // A short file under the key's name would be moved in by nobody.
        ::unlink(path.c_str());
        return false;
    }
    // The bytes are in the file now: held here and on to the commit, every
    // body of a batch stayed resident until it was committed (forty POI
    // documents of megabytes each, for one).
    DiskCacheItem kept = item;
    kept.fileSize = RowSize(item);
    kept.data.reset();
    _temps.insert_or_assign(key, std::move(kept));
    return true;
}

bool DiskCacheJournal::takeTemp(std::string const& key, DiskCacheItem* item) {
    auto const it = _temps.find(key);
    if (it == _temps.end()) {
        return false;
    }
    *item = std::move(it->second);
    _temps.erase(it);
    return true;
}

void DiskCacheJournal::removeTemp(std::string const& key) {
    std::string const path = _paths.tempFilePath(key);
    if (File::IsExist(path)) {
        std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
        File::DeleteFile(path);
    }
    _temps.erase(key);
}

DiskCacheJournal::Entries DiskCacheJournal::dropTemps() {
    Entries dropped;
    dropped.reserve(_temps.size());
    for (auto& entry : _temps) {
        dropped.emplace_back(entry.first, std::move(entry.second));
    }
    _temps.clear();
    return dropped;
}

void DiskCacheJournal::deleteTempFiles(Entries const& entries) const {
    for (auto const& entry : entries) {
        std::string const path = _paths.tempFilePath(entry.first);
        if (!path.empty()) {
            std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
            ::unlink(path.c_str());
        }
    }
}

DiskCachePaths::FileRead DiskCacheJournal::readTemp(std::string const& key, DiskCacheItem* item) const {
    std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
    return DiskCachePaths::ReadFile(_paths.tempFilePath(key), item->fileSize, &item->data);
}

bool DiskCacheJournal::noteClear() const {
    FileMoveJournal::Content wipe;
    wipe.clearAll = true;
    return note(wipe);
}

void DiskCacheJournal::done() const {
    if (_file) {
        _file->remove();
    }
}

bool DiskCacheJournal::moveIn(Placement const& placement) const {
    if (!placement.oldPath.empty()) {
        std::lock_guard<std::recursive_mutex> files(FileAccessLock);
        ::unlink(placement.oldPath.c_str());
    }
    // Made here rather than with the row, so the database lock is not held
    // across a directory creation.
    if (placement.item.type == DiskCacheType::Normal) {
        _paths.makeSlot(placement.first, placement.second);
    }
    std::lock_guard<std::recursive_mutex> temp(TempFileAccessLock);
    if (::rename(placement.tempPath.c_str(), placement.target.c_str()) == 0) {
        return true;
    }
    ::unlink(placement.tempPath.c_str());
    return false;
}

void DiskCacheJournal::removeEntryFiles(std::vector<FileMoveJournal::Removal> const& removals) const {
    std::lock_guard<std::recursive_mutex> files(FileAccessLock);
    for (auto const& removal : removals) {
        std::string const path = _paths.filePath(removal.key, removal.type, removal.dir);
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    }
}

void DiskCacheJournal::emptyTree() const {
    std::lock_guard<std::recursive_mutex> files(FileAccessLock);
    File::ClearDirectory(_paths.data().c_str());
    DiskCachePaths::EnsureDirectory(_paths.data());
    DiskCachePaths::EnsureDirectory(_paths.longTerm());
    _paths.makeSlotDirectories();
}

}  // namespace varmo::base::cache
