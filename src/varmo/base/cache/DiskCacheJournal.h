#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/cache/DiskCachePaths.h"
#include "varmo/base/cache/FileMoveJournal.h"

namespace varmo::base::cache {

class DiskCacheDao;

// The disk cache's file work around its index: the bytes received and not
// yet confirmed in temp files, their moves into the entry tree after a
// commit, the deletion of files whose rows went, and the record of that
// work (FileMoveJournal) that lets the next start complete it when a
// process ended halfway.
class DiskCacheJournal {
public:
    using Entries = std::vector<std::pair<std::string, DiskCacheItem>>;

    // Where one committed row's file goes, and the record of that move.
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

    explicit DiskCacheJournal(DiskCachePaths const& paths) : _paths(paths) {}

    // The record lies in the cache root, beside the tree it speaks of.
    void setRoot(std::string const& root);

    // At the first start of the process, database lock held: an index that
    // names no entry of this tree (`indexIsNew`) gets the tree emptied;
    // otherwise the moves and removals of an interrupted commit are
    // completed. Then temp files left by a previous run go. False when the
    // tree cannot be made again; `removed` tells whether entry files went.
    bool recoverAtOpen(DiskCacheDao& dao, bool indexIsNew, bool* removed);
    // The index was removed as damaged: every file of the old cache goes.
    void dropAll(std::string const& root);

    // Worker tasks only. Keeps the bytes in the key's temp file; false when
    // they cannot be written there (nothing is kept then).
    bool writeTemp(std::string const& key, DiskCacheItem const& item);
    // The confirmed entry, its bytes left in the temp file.
    bool takeTemp(std::string const& key, DiskCacheItem* item);
    void removeTemp(std::string const& key);
    // Every entry still waiting for its confirmation.
    Entries dropTemps();
    void deleteTempFiles(Entries const& entries) const;
    // The bytes of an entry that is not in place yet.
    DiskCachePaths::FileRead readTemp(std::string const& key, DiskCacheItem* item) const;

    // Writes down the file work of a commit before the commit; true when
    // written, and the caller then calls done() once the work is over.
    bool note(FileMoveJournal::Content const& content) const { return _file && _file->write(content); }
    bool noteClear() const;
    void done() const;

    // After the commit: the temp file into place, replacing the old one.
    bool moveIn(Placement const& placement) const;
    void removeEntryFiles(std::vector<FileMoveJournal::Removal> const& removals) const;
    // Empties the entry tree and makes its directories again.
    void emptyTree() const;

private:
    void _completeMoves(DiskCacheDao& dao, FileMoveJournal::Content const& content) const;

    DiskCachePaths const& _paths;
    std::unique_ptr<FileMoveJournal> _file;
    // Worker tasks only.
    std::unordered_map<std::string, DiskCacheItem> _temps;
};

}  // namespace varmo::base::cache
