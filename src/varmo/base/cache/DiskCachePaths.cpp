/*
 * Maps cache keys and slots to paths under one cache root, and makes, empties and reads what lies
 * there. setRoot fixes the directory strings; until it has run, the file path builders return an
 * empty string, which ReadFile reports as a missing file. Keys pass through FileNameForKey, and a
 * location taken from a stored row also passes IsValidLocation, before becoming part of a path.
 * ReadFile takes the process-wide FileAccessLock itself, while the functions that make or clear
 * directories leave locking to their caller.
 */
#include "varmo/base/cache/DiskCachePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <new>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "varmo/base/cache/DiskCacheShared.h"
#include "varmo/base/io/file/File.h"
#include "varmo/base/toolkit/Sha256.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"

namespace varmo::base::cache {

namespace {

using io::file::File;

// The escaped part kept in front of the hash of a name that is too long.
constexpr std::size_t kShortenedPrefix = 150;

// A slot number: "0" to "99", no leading zero.
bool parseSlot(std::string_view text) {
    if (text.empty() || text.size() > 2) {
        return false;
    }
    // "07" and "7" would mean the same slot but name two directories, so just one spelling is
    // accepted.
    if (text.size() == 2 && text[0] == '0') {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string DiskCachePaths::Join(std::string const& base, std::string const& component) {
    return common::StringUtils::StringByAppendingPathComponent(base, component);
}

bool DiskCachePaths::IsDirectory(std::string const& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskCachePaths::MakeDirectory(std::string const& path) {
    if (IsDirectory(path)) {
        return true;
    }
    File::CreateDirectory(path, true);
    // The second look decides the result, so a directory that another thread made in the meantime
    // counts as success.
    return IsDirectory(path);
}

bool DiskCachePaths::EnsureDirectory(std::string const& path) {
    if (MakeDirectory(path)) {
        return true;
    }
    common::log2Error(common::kTagDiskCache, "cannot create cache directory : %s", path.c_str());
    return false;
}

void DiskCachePaths::RemoveWithin(std::string path) {
    // With a trailing slash, lstat would follow a link to the directory behind it; without one it
    // examines the link itself. The size check keeps "/" from turning into an empty path.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        File::RemoveDirectory(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

bool DiskCachePaths::ClearWithin(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return true;
    }
    // Only entries other than directories count: a tree of empty slot directories is cleared as
    // well, yet gives false.
    bool found = false;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // is_directory follows links, so a link to a directory needs the second test to count as
        // something found.
        if (!it->is_directory(error) || it->is_symlink(error)) {
            found = true;
            break;
        }
    }
    File::ClearDirectory(path.c_str());
    return found;
}

bool DiskCachePaths::setRoot(std::string const& root) {
    _root = root;
    _data = Join(root, "diskCacheFiles/");
    _temp = Join(root, "tempFiles/");
    _longTerm = Join(root, "diskCacheFiles/longterm/");
    return makeDirectories();
}

bool DiskCachePaths::makeDirectories() const {
    // The long-term directory lies inside the data directory, hence the order; the first failure
    // stops the chain.
    return EnsureDirectory(_data) && EnsureDirectory(_longTerm) && EnsureDirectory(_temp);
}

bool DiskCachePaths::makeSlotDirectories() const {
    // Makes only the level a of a/b. The second level would be 10,000 directories, so makeSlot
    // adds each when an entry needs it.
    for (int i = 0; i < 100; ++i) {
        if (!EnsureDirectory(Join(_data, std::to_string(i)))) {
            return false;
        }
    }
    return true;
}

bool DiskCachePaths::makeSlot(unsigned first, unsigned second) const {
    std::string const slot = Join(_data, Location(first, second, DiskCacheType::Normal));
    // The first level is made at start: one mkdir is all a new slot takes.
    if (IsDirectory(slot) || ::mkdir(slot.c_str(), 0755) == 0) {
        return true;
    }
    // Reached when the first level is missing or another thread made the slot between the check
    // and mkdir; this call makes parents too and looks again.
    return EnsureDirectory(slot);
}

std::string DiskCachePaths::FileNameForKey(std::string const& key) {
    std::string name;
    name.reserve(key.size() + 8);
    for (std::size_t i = 0; i < key.size(); ++i) {
        char const c = key[i];
        switch (c) {
            case '/':
                // Since "/" takes over "_", a real "_" has to be escaped: "a/b_c" becomes
                // "a_b%5Fc", while "a/b/c" becomes "a_b_c".
                name.push_back('_');
                break;
            case '_':
                name += "%5F";
                break;
            case '%':
                // With "%" itself escaped, each "%" in an escaped name is followed by two hex
                // digits, which keeps "%%" free to mark shortened names.
                name += "%25";
                break;
            case '\\':
                name += "%5C";
                break;
            case '\0':
                // A raw NUL would end the path early once it is passed on as a C string.
                name += "%00";
                break;
            case '.':
                // "." and ".." name directories, and a leading dot hides a
                // file from the directory clean-up.
                name += i == 0 ? "%2E" : ".";
                break;
            default:
                name.push_back(c);
        }
    }
    // The length tested is that of the escaped name, so a key under 255 bytes can still be
    // shortened. The result has 150 + 2 + 64 = 216 characters. The hash covers the whole key, so
    // long keys that share a prefix still get different names.
    if (name.size() > kMaxFileName) {
        name.resize(kShortenedPrefix);
        name += "%%";
        name += toolkit::Sha256Hex(key);
    }
    return name;
}

bool DiskCachePaths::IsValidLocation(DiskCacheType type, std::string const& dir) {
    if (type != DiskCacheType::Normal) {
        return dir.empty();
    }
    std::size_t const slash = dir.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    std::string_view const view(dir);
    // Only the first slash splits: "1/2/3" leaves "2/3" as second part, which is too long for a
    // slot, and ".." fails the digit test.
    return parseSlot(view.substr(0, slash)) && parseSlot(view.substr(slash + 1));
}

std::string DiskCachePaths::Location(unsigned first, unsigned second, DiskCacheType type) {
    if (type != DiskCacheType::Normal) {
        return std::string();
    }
    return std::to_string(first) + common::StringUtils::GetSep() + std::to_string(second);
}

std::string DiskCachePaths::filePath(std::string const& key, unsigned first, unsigned second,
                                     DiskCacheType type) const {
    std::string const& base = type != DiskCacheType::Normal ? _longTerm : _data;
    if (base.empty() || key.empty()) {
        return std::string();
    }
    // The slot numbers are not checked here, so the caller must keep them within 0 to 99. Key
    // "a/b" in slot 3, 17 gives "diskCacheFiles/3/17/a_b" under the root.
    return Join(Join(base, Location(first, second, type)), FileNameForKey(key));
}

std::string DiskCachePaths::filePath(std::string const& key, DiskCacheType type, std::string const& dir) const {
    std::string const& base = type != DiskCacheType::Normal ? _longTerm : _data;
    // Callers must test for the empty result before they rename or unlink.
    if (base.empty() || key.empty() || !IsValidLocation(type, dir)) {
        return std::string();
    }
    return Join(Join(base, dir), FileNameForKey(key));
}

std::string DiskCachePaths::tempFilePath(std::string const& key) const {
    if (_temp.empty() || key.empty()) {
        return std::string();
    }
    return Join(_temp, FileNameForKey(key));
}

DiskCachePaths::FileRead DiskCachePaths::ReadFile(std::string const& path, std::int64_t expectedSize,
                                                  std::shared_ptr<container::ByteArray>* data) {
    // Cleared first, so the caller holds bytes only when the result is Read.
    data->reset();
    if (path.empty()) {
        return FileRead::Missing;
    }
    // Held until the file is read, so deletions under the same lock wait.
    // DiskCacheJournal::readTemp arrives here already holding TempFileAccessLock; taking the two
    // in the opposite order elsewhere could deadlock.
    std::lock_guard<std::recursive_mutex> files(FileAccessLock);
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or parent directory means the entry is gone; other errors, such as too
        // many open files, say nothing about whether it exists.
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    }
    FileRead result = FileRead::Failed;
    struct stat st;
    bool const stated = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    // A file cut short (or grown) behind the cache's back is not the entry:
    // it must never reach a reader as if it were.
    if (stated && expectedSize >= 0 && static_cast<std::int64_t>(st.st_size) != expectedSize) {
        result = FileRead::WrongSize;
    } else if (stated && static_cast<std::uint64_t>(st.st_size) <= std::numeric_limits<unsigned int>::max()) {
        // An entry is read whole into one array, whose length is 32 bits.
        auto const size = static_cast<unsigned int>(st.st_size);
        try {
            auto bytes = std::make_shared<container::ByteArray>(size);
            unsigned int got = 0;
            // read may deliver less than asked for, so the loop goes on from the bytes already
            // received.
            while (got < size) {
                ssize_t const n = ::read(fd, bytes->getBegin() + got, size - got);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                // Zero here means the file shrank after fstat; got then stays below size and the
                // result remains Failed.
                if (n <= 0) {
                    break;
                }
                got += static_cast<unsigned int>(n);
            }
            if (got == size) {
                bytes->setLength(size);
                *data = std::move(bytes);
                result = FileRead::Read;
            }
        } catch (std::bad_alloc const&) {
            // A body too large for the memory at hand fails this one read instead of ending the
            // process.
            result = FileRead::Failed;
        }
    }
    ::close(fd);
    return result;
}

}  // namespace varmo::base::cache
