#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/cache/DiskCacheItem.h"

namespace varmo::base::cache {

// Where the files of a disk cache lie: under the cache root, "diskCacheFiles/"
// holds normal entries in slot directories a/b (a and b 0..99),
// "diskCacheFiles/longterm/" the long-term entries, "tempFiles/" the bytes
// received and not yet committed.
//
// File names are the key escaped so that no two keys share one and none
// leaves its directory: "/" becomes "_"; "_", "%", "\" and NUL become %XX; a
// leading "." becomes %2E. A name longer than a file system allows keeps a
// prefix and ends in "%%" and the key's SHA-256, which no escaped name
// contains. A path is made only from a slot that parses as one, so a damaged
// row never names a path outside the tree.
class DiskCachePaths {
public:
    static constexpr std::size_t kMaxFileName = 255;

    // Names the directories under `root` and makes those that are missing;
    // false when one cannot be made.
    bool setRoot(std::string const& root);
    // Makes the data, long-term and temp directories again where missing.
    bool makeDirectories() const;
    // The 100 first-level slot directories.
    bool makeSlotDirectories() const;
    // The slot directory a/b (its first level made at start).
    bool makeSlot(unsigned first, unsigned second) const;

    std::string const& root() const { return _root; }
    std::string const& data() const { return _data; }
    std::string const& longTerm() const { return _longTerm; }
    std::string const& temp() const { return _temp; }

    // Where a new normal entry in slot first/second (or a long-term entry) goes.
    std::string filePath(std::string const& key, unsigned first, unsigned second, DiskCacheType type) const;
    // Where an existing entry lies; empty when `dir` is no slot directory of
    // that type.
    std::string filePath(std::string const& key, DiskCacheType type, std::string const& dir) const;
    std::string tempFilePath(std::string const& key) const;

    // "a/b" for a normal entry, "" for a long-term one.
    static std::string Location(unsigned first, unsigned second, DiskCacheType type);
    static std::string FileNameForKey(std::string const& key);
    // "a/b" with slot numbers 0..99 for a normal entry, "" for a long-term one.
    static bool IsValidLocation(DiskCacheType type, std::string const& dir);

    enum class FileRead { Read, Missing, Failed, WrongSize };
    // Reads the whole file under the file lock; one whose size is not
    // `expectedSize` (when that is not negative) is not read.
    static FileRead ReadFile(std::string const& path, std::int64_t expectedSize,
                             std::shared_ptr<container::ByteArray>* data);

    static std::string Join(std::string const& base, std::string const& component);
    static bool IsDirectory(std::string const& path);
    // Makes the directory with its parents; a path that exists but is not a
    // directory counts as a failure: files put "inside" it would fail one by
    // one later.
    static bool MakeDirectory(std::string const& path);
    // As MakeDirectory, logging a failure.
    static bool EnsureDirectory(std::string const& path);
    // Removes what `path` names inside the cache tree: a directory with its
    // contents, anything else (a symbolic link included) as one entry, so
    // the removal never leaves the tree through a link.
    static void RemoveWithin(std::string path);
    // Empties the directory `path` names without leaving it through a link:
    // a link in its place is removed as an entry, the caller makes the
    // directory again. True when there was anything to remove.
    static bool ClearWithin(std::string path);

private:
    std::string _root;
    std::string _data;
    std::string _longTerm;
    std::string _temp;
};

}  // namespace varmo::base::cache
