#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/base/cache/DiskCacheItem.h"

namespace varmo::base::cache {

// The file work that follows a database commit of the disk cache, written
// down before the commit so that a process that dies between the commit and
// the end of that work can be completed at the next start: rows committed
// for a file still in the temp directory get it moved in, and files whose
// rows are gone get deleted.
//
// Written without syncing: it guards against the process dying, like the
// database's own synchronous=NORMAL setting. On reading, the file counts as
// outside bytes; a damaged tail is ignored from the first bad record on.
class FileMoveJournal {
public:
    // A temp file to move into place once its row is committed, replacing
    // the file of the row it replaces.
    struct Move {
        std::string key;
        DiskCacheType type = DiskCacheType::Normal;
        std::string dir;
        bool replaces = false;
        DiskCacheType oldType = DiskCacheType::Normal;
        std::string oldDir;
        // The row as written, to tell whether the commit happened.
        std::int64_t size = 0;
        std::int64_t atime = 0;
        std::int64_t ctime = 0;
        std::int64_t maxage = 0;
    };
    // An entry file whose row is being deleted.
    struct Removal {
        std::string key;
        DiskCacheType type = DiskCacheType::Normal;
        std::string dir;
    };
    struct Content {
        std::vector<Move> moves;
        std::vector<Removal> removals;
        // Every row is being deleted and the data directory emptied.
        bool clearAll = false;
    };

    explicit FileMoveJournal(std::string path) : _path(std::move(path)) {}

    std::string const& path() const { return _path; }
    // False when the record is not written whole; none is left then.
    bool write(Content const& content) const;
    // False when there is no journal; what parses is kept otherwise.
    bool read(Content* content) const;
    void remove() const;

    // Larger journals are not read: no batch or eviction writes one.
    static constexpr std::size_t kMaxBytes = 64u << 20;

private:
    std::string _path;
};

}  // namespace varmo::base::cache
