/*
 * Holds a cache folder for one process through a non-blocking flock on a file inside it. The open
 * descriptor is the lock, so take keeps it and release closes it.
 */
#include "varmo/base/cache/CacheFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "varmo/common/StringUtils.h"

namespace varmo::base::cache {

CacheFolderLock::~CacheFolderLock() { release(); }

void CacheFolderLock::release() {
    if (_fd >= 0) {
        // Closing the last descriptor of the open file releases the lock.
        ::close(_fd);
        _fd = -1;
        _folder.clear();
    }
}

CacheFolderLock::Result CacheFolderLock::take(std::string const& folder, std::string* reason) {
    // Returning early keeps the lock unbroken; releasing and locking again would let another
    // process in between.
    if (_fd >= 0 && folder == _folder) {
        return Result::Taken;
    }
    // The old folder is given up first, so a failed take leaves none held.
    release();
    std::string const path = common::StringUtils::StringByAppendingPathComponent(folder, kFileName);
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return Result::Unusable;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close may overwrite errno.
        int const error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return Result::Busy;
        }
        *reason = std::strerror(error);
        return Result::Unusable;
    }
    _fd = fd;
    _folder = folder;
    return Result::Taken;
}

}  // namespace varmo::base::cache
