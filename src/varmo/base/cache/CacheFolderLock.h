#pragma once

#include <string>

namespace varmo::base::cache {

// A cache folder belongs to one process at a time: an advisory lock on a
// file in it, taken before anything of the folder is read, emptied or
// rebuilt, and held until the process lets go of the folder's index. A
// second process on the same folder finds it taken and touches nothing.
//
// The lock file is opened close-on-exec, so a program started from the
// owner does not keep the folder after the owner let go.
class CacheFolderLock {
public:
    enum class Result {
        Taken,     // this process owns the folder now
        Busy,      // another process owns it
        Unusable,  // the lock file cannot be made or locked: the folder cannot be written
    };

    static constexpr char kFileName[] = "lock";

    CacheFolderLock() = default;
    ~CacheFolderLock();
    CacheFolderLock(CacheFolderLock const&) = delete;
    CacheFolderLock& operator=(CacheFolderLock const&) = delete;

    // Takes the lock of `folder` without waiting, letting go of another
    // folder held before; `reason` receives the system's text of an
    // Unusable result.
    Result take(std::string const& folder, std::string* reason);
    void release();
    bool held() const { return _fd >= 0; }
    std::string const& folder() const { return _folder; }

private:
    int _fd = -1;
    std::string _folder;
};

}  // namespace varmo::base::cache
