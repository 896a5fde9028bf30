// The disk cache's file-move journal as the cache reads it at start-up: any
// file content parses into records that the journal writes back and reads
// again unchanged, and whose keys and directories make file names that stay
// inside the cache's folders.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/cache/FileMoveJournal.h"

namespace {

using varmo::base::cache::DiskCache;
using varmo::base::cache::DiskCacheType;
using varmo::base::cache::FileMoveJournal;

// A private folder for the journal files, removed when the process ends.
class JournalFolder {
public:
    JournalFolder() {
        char pattern[] = "/tmp/varmo-journal-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            __builtin_trap();
        }
        _path = pattern;
    }
    ~JournalFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    JournalFolder(JournalFolder const&) = delete;
    JournalFolder& operator=(JournalFolder const&) = delete;

    std::string file(const char* name) const { return _path + "/" + name; }

private:
    std::string _path;
};

bool sameMove(FileMoveJournal::Move const& a, FileMoveJournal::Move const& b) {
    return a.key == b.key && a.type == b.type && a.dir == b.dir && a.replaces == b.replaces &&
           a.oldType == b.oldType && a.oldDir == b.oldDir && a.size == b.size && a.atime == b.atime &&
           a.ctime == b.ctime && a.maxage == b.maxage;
}

bool sameRemoval(FileMoveJournal::Removal const& a, FileMoveJournal::Removal const& b) {
    return a.key == b.key && a.type == b.type && a.dir == b.dir;
}

bool same(FileMoveJournal::Content const& a, FileMoveJournal::Content const& b) {
    if (a.clearAll != b.clearAll || a.moves.size() != b.moves.size() || a.removals.size() != b.removals.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.moves.size(); ++i) {
        if (!sameMove(a.moves[i], b.moves[i])) return false;
    }
    for (std::size_t i = 0; i < a.removals.size(); ++i) {
        if (!sameRemoval(a.removals[i], b.removals[i])) return false;
    }
    return true;
}

// A file name made of a key never leaves its folder, nor names one.
void checkKey(std::string const& key) {
    std::string const name = DiskCache::FileNameForKey(key);
    if (name.size() > DiskCache::kMaxFileName || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name == "." || name == "..") {
        __builtin_trap();
    }
}

// A directory the cache accepts is a slot "<digits>/<digits>" or, for the
// long-term kind, none.
void checkLocation(DiskCacheType type, std::string const& dir) {
    if (!DiskCache::IsValidLocation(type, dir)) {
        return;
    }
    std::size_t slashes = 0;
    for (char const c : dir) {
        if (c == '/') {
            ++slashes;
        } else if (c < '0' || c > '9') {
            __builtin_trap();
        }
    }
    bool const slot = slashes == 1 && dir.front() != '/' && dir.back() != '/';
    if (type == DiskCacheType::Normal ? !slot : !dir.empty()) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varmo::fuzz::quietLogs();
    static JournalFolder const folder;
    std::string const path = folder.file("journal");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            __builtin_trap();
        }
    }
    FileMoveJournal const journal(path);
    FileMoveJournal::Content content;
    if (!journal.read(&content)) {
        __builtin_trap();  // the file is there
    }
    for (auto const& move : content.moves) {
        checkKey(move.key);
        checkLocation(move.type, move.dir);
        checkLocation(move.oldType, move.oldDir);
    }
    for (auto const& removal : content.removals) {
        checkKey(removal.key);
        checkLocation(removal.type, removal.dir);
    }
    FileMoveJournal const again(folder.file("again"));
    FileMoveJournal::Content reread;
    if (!again.write(content) || !again.read(&reread) || !same(content, reread)) {
        __builtin_trap();
    }
    return 0;
}
