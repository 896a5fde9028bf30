/*
 * Derives an application's cache and data directories from its id and the environment, and does
 * the file work on such paths: creating, tagging, replacing and removing. A bad app id or a
 * missing home directory throws, while the file operations report failure as an errno value, with
 * 0 for success. Tree removal works through open directory descriptors, with removeContents and
 * removeEntryAt calling each other one level down at a time.
 */
#include "varmo/platform/HostPaths.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace varmo::platform {

namespace {

std::string join(std::string const& directory, std::string const& name) {
    if (!directory.empty() && directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

std::string withoutTrailingSlashes(std::string path) {
    // A lone "/" is kept, so the root does not turn into an empty path.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The XDG rules ignore values that are not absolute paths.
bool isUsable(std::optional<std::string> const& xdg) {
    return xdg && !xdg->empty() && xdg->front() == '/';
}

std::string passwordEntryHome() {
    long const suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 16384;
    // ERANGE means the buffer was too small, so each retry doubles it: from 16384 bytes, the
    // eighth and last attempt uses 2097152.
    for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
        std::vector<char> buffer(size);
        struct passwd entry {};
        struct passwd* found = nullptr;
        int const rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) {
            return {};
        }
        // pw_dir points into the buffer, so it is copied into the result before the buffer goes
        // away.
        return found->pw_dir;
    }
    return {};
}

// A single write may take fewer bytes than asked, so this goes on from where the last one stopped.
// Returns 0 or the errno value.
int writeAll(int fd, std::string const& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// With O_NOFOLLOW, opening fails when the last component is a symbolic link, so removal does not
// descend into the link's target.
constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int removeEntryAt(int directoryFd, char const* name);

// Removes everything inside the open directory; keeps going after a failure.
int removeContents(int directoryFd) {
    // closedir also closes the descriptor it reads from, so the listing gets a duplicate and
    // directoryFd stays open for the removals.
    int const listingFd = ::dup(directoryFd);
    if (listingFd < 0) {
        return errno;
    }
    DIR* listing = ::fdopendir(listingFd);
    if (listing == nullptr) {
        int const error = errno;
        ::close(listingFd);
        return error;
    }
    // Names first, removals after: the listing is not disturbed by them.
    std::vector<std::string> names;
    int first = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        dirent const* entry = ::readdir(listing);
        if (entry == nullptr) {
            // After a read error the names gathered so far are still removed.
            first = errno;
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    ::closedir(listing);
    for (auto const& name : names) {
        int const error = removeEntryAt(directoryFd, name.c_str());
        // The first failure is the one reported; later ones do not replace it.
        if (first == 0) {
            first = error;
        }
    }
    return first;
}

// An entry that has already gone counts as removed, so another process deleting the same tree
// causes no error.
int removeEntryAt(int directoryFd, char const* name) {
    // Files and links go at once; Linux answers EISDIR for a directory.
    if (::unlinkat(directoryFd, name, 0) == 0 || errno == ENOENT) {
        return 0;
    }
    if (errno != EISDIR) {
        return errno;
    }
    int const child = ::openat(directoryFd, name, kOpenDirectoryFlags);
    if (child < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            // Replaced by a link or a file since: remove that instead.
            return ::unlinkat(directoryFd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
        }
        return errno;
    }
    int first = removeContents(child);
    ::close(child);
    // When something inside could not be removed this fails too, so the earlier error is kept as
    // the real cause.
    if (::unlinkat(directoryFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT && first == 0) {
        first = errno;
    }
    return first;
}

}  // namespace

std::optional<std::string> HostPaths::environmentVariable(char const* name) {
    char const* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    // A variable that is set but empty comes back as an empty string, distinct from an unset one.
    return std::string(value);
}

HostPaths::Environment HostPaths::Environment::fromProcess() {
    return Environment{environmentVariable("XDG_CACHE_HOME"), environmentVariable("XDG_DATA_HOME"),
                       environmentVariable("HOME")};
}

bool HostPaths::isValidAppId(std::string const& appId) {
    // A slash or a dot name would lead to some other directory, and a NUL would cut the path short
    // in system calls.
    return !appId.empty() && appId != "." && appId != ".." && appId.find('/') == std::string::npos &&
           appId.find('\0') == std::string::npos;
}

HostPaths::HostPaths(std::string const& appId, Environment const& environment)
    : appId_(appId),
      caches_(applicationDirectory(appId, environment.xdgCacheHome, environment.home, ".cache")),
      documents_(applicationDirectory(appId, environment.xdgDataHome, environment.home, ".local/share")) {}

std::string HostPaths::applicationDirectory(std::string const& appId, std::optional<std::string> const& xdg,
                                            std::optional<std::string> const& home, char const* fallback) {
    if (!isValidAppId(appId)) {
        throw std::invalid_argument("invalid app id \"" + appId +
                                    "\": it must be one path component, not empty, \".\" or \"..\" "
                                    "and without \"/\"");
    }
    // With xdg "/var/cache/" and id "demo" the result is "/var/cache/demo". With xdg unset, home
    // "/home/u" and fallback ".cache" it is "/home/u/.cache/demo". The home directory is looked up
    // only in the second case, so its absence does no harm in the first.
    if (isUsable(xdg)) {
        return join(withoutTrailingSlashes(*xdg), appId);
    }
    std::string const homePath = homeDirectory(home);
    if (homePath.empty()) {
        throw std::runtime_error("no home directory: HOME is unset and the user has no password entry");
    }
    return join(join(withoutTrailingSlashes(homePath), fallback), appId);
}

std::string HostPaths::homeDirectory(std::optional<std::string> const& home) {
    if (home && !home->empty()) {
        return *home;
    }
    return passwordEntryHome();
}

// Checks each leading part of the path in turn and makes the missing ones: "/a/b" is handled as
// "/a", then "/a/b". Directories made before a failure are left in place.
int HostPaths::createDirectories(std::string const& path) {
    if (path.empty()) {
        return EINVAL;
    }
    std::size_t position = path.front() == '/' ? 1 : 0;
    for (;;) {
        std::size_t const slash = path.find('/', position);
        std::string const prefix = path.substr(0, slash);
        // A prefix ending in a slash comes from the root, a doubled slash or a trailing one, and
        // names nothing new: in "/a//b" the prefix "/a/" is skipped.
        if (!prefix.empty() && prefix.back() != '/') {
            struct stat st {};
            if (::stat(prefix.c_str(), &st) != 0) {
                if (errno != ENOENT) {
                    return errno;
                }
                // EEXIST means another process made the entry since the stat above. The second
                // stat then finds out whether it is a directory.
                if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
                    return errno;
                }
                if (::stat(prefix.c_str(), &st) != 0) {
                    return errno;
                }
            }
            // stat follows links, so a link to a directory is accepted as one.
            if (!S_ISDIR(st.st_mode)) {
                return ENOTDIR;
            }
        }
        if (slash == std::string::npos) {
            return 0;
        }
        position = slash + 1;
    }
}

// The directory must exist already. The tag is truncated and written afresh at each call.
int HostPaths::excludeFromBackup(std::string const& directory) {
    // Appended rather than built with operator+: GCC 12 warns falsely about
    // the inlined copy of a temporary string's small buffer.
    std::string text(kCacheDirSignature);
    text.append("\n"
                "# This file is a cache directory tag created by the map SDK.\n"
                "# For information about cache directory tags, see:\n"
                "#\thttps://bford.info/cachedir/\n");
    // O_NOFOLLOW: a link planted under the tag's name must not redirect the write.
    int const fd = ::open(join(directory, "CACHEDIR.TAG").c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    int error = writeAll(fd, text);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old contents or the new, not a mixture. On failure before or at the rename the target
// is unchanged and the temporary is unlinked.
int HostPaths::replaceFile(std::string const& path, std::string const& contents, BeforeRename const& beforeRename) {
    if (path.empty() || path.back() == '/') {
        return EINVAL;
    }
    // mkostemp makes the name and opens it exclusively with mode 0600: nothing
    // planted beside the target can be written through.
    std::string temporary = path + ".XXXXXX";
    // Fills in the X characters in place, so from here on the string holds the real file name.
    int const fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = writeAll(fd, contents);
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete contents.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // The hook sees the finished, closed file; a nonzero result abandons the replacement and is
    // returned to the caller.
    if (error == 0 && beforeRename) {
        error = beforeRename(temporary);
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk with the directory's entries; a
    // directory that cannot be synced leaves the new file in place all the same.
    std::size_t const slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    std::string const directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int const directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return 0;
}

int HostPaths::removeTree(std::string const& path) {
    if (path.empty()) {
        return EINVAL;
    }
    struct stat st {};
    // lstat looks at a link itself, so a link to a directory is unlinked below and its target
    // kept. A missing path is an error here, unlike a missing entry inside the tree.
    if (::lstat(path.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ::unlink(path.c_str()) == 0 ? 0 : errno;
    }
    int const fd = ::open(path.c_str(), kOpenDirectoryFlags);
    if (fd < 0) {
        // The directory was swapped for a link or a file after the lstat, so that entry is
        // unlinked instead.
        if (errno == ELOOP || errno == ENOTDIR) {
            return ::unlink(path.c_str()) == 0 ? 0 : errno;
        }
        return errno;
    }
    int first = removeContents(fd);
    ::close(fd);
    if (::rmdir(path.c_str()) != 0 && first == 0) {
        first = errno;
    }
    return first;
}

}  // namespace varmo::platform
