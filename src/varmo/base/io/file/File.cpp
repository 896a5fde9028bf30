#include "varmo/base/io/file/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "varmo/common/Log.h"

namespace varmo::base::io::file {

namespace {

using common::kTagCore;

// Child paths longer than this are left alone: cutting them to fit could
// name another file.
constexpr std::size_t kMaxChildPath = 1999;

bool isDirectory(std::string const& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deletes what `path` holds and, with `removeSelf`, the directory itself.
// Only the top level may be reached through a symbolic link (the caller named
// it); below it links are removed as entries and never entered.
void removeTree(std::string const& path, bool removeSelf, bool followTop) {
    int const flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followTop ? 0 : O_NOFOLLOW);
    int const fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    bool const endsWithSlash = !path.empty() && path.back() == '/';
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::string child = path;
        if (!endsWithSlash) {
            child.push_back('/');
        }
        child.append(entry->d_name);
        if (child.size() > kMaxChildPath) {
            common::log2Warn(kTagCore, "path too long, not removed: %.256s...", child.c_str());
            continue;
        }
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            removeTree(child, true, false);
        } else {
            ::unlink(child.c_str());
        }
    }
    ::closedir(dir);
    if (removeSelf) {
        ::rmdir(path.c_str());
    }
}

}  // namespace

File::File() = default;

File::~File() {
    if (_stream.is_open()) {
        _stream.close();
    }
}

void File::open(Uri const& uri, FileMode mode, bool readOnly, bool truncate) {
    std::string const& path = uri.getUri();
    if (_stream.is_open()) {
        std::string const message = "Already opened: " + path;
        common::log2Info(kTagCore, "%s", message.c_str());
        throw std::runtime_error(message);
    }
    std::string const cannotOpen = "Can't open a file: " + path;
    // A directory opens as a stream on Linux but reads nothing.
    if (isDirectory(path)) {
        throw std::runtime_error(cannotOpen);
    }

    std::ios::openmode const binary = mode == FileMode::Text ? std::ios::openmode{} : std::ios::binary;
    std::ios::openmode const trunc = truncate ? std::ios::trunc : std::ios::openmode{};
    // Opened apart and moved in at the end, so a failure leaves this File as it was.
    std::fstream stream;
    if (readOnly) {
        stream.open(path, std::ios::in | binary);
        if (!stream.is_open()) {
            throw std::runtime_error(cannotOpen);
        }
    } else {
        stream.open(path, std::ios::in | std::ios::out | binary | trunc);
        if (!stream.is_open()) {
            // Usually a missing file: output alone creates it.
            stream.clear();
            stream.open(path, std::ios::out | binary | trunc);
            if (!stream.is_open()) {
                throw std::runtime_error(cannotOpen);
            }
            _uri = uri;
            _stream = std::move(stream);
            _length = 0;
            return;
        }
    }

    stream.seekg(0, std::ios::end);
    std::streamoff const end = stream.tellg();
    if (end < 0 || static_cast<std::uint64_t>(end) > std::numeric_limits<std::uint32_t>::max()) {
        // The length is 32 bits wide: a larger file cannot be read whole.
        throw std::runtime_error(cannotOpen);
    }
    _uri = uri;
    _stream = std::move(stream);
    _length = static_cast<std::uint32_t>(end);
}

void File::close() {
    if (!_stream.is_open()) {
        throw std::runtime_error("need to open a file before close");
    }
    _stream.close();
}

void File::read(container::ByteArray* target) {
    if (!_stream.is_open()) {
        throw std::runtime_error("need to open a file before read");
    }
    unsigned int const room = target == nullptr || target->getPosition() >= target->getCapacity()
                                  ? 0
                                  : target->getCapacity() - target->getPosition();
    if (room < _length) {
        throw std::runtime_error("bytes'length is too short.");
    }
    _stream.clear();
    _stream.seekg(0, std::ios::beg);
    _stream.read(reinterpret_cast<char*>(target->getBuffer()), _length);
    if (static_cast<std::uint64_t>(_stream.gcount()) != _length) {
        // The file shrank since it was opened: the bytes past its end are not data.
        throw std::runtime_error("Can't read a file: " + _uri.getUri());
    }
    target->setLength(_length);
}

void File::write(container::ByteArray const& data) {
    if (!_stream.is_open()) {
        throw std::runtime_error("need to open a file before write");
    }
    if (data.getLength() == 0) {
        common::log2Warn(kTagCore, "write data length is zero. %s", _uri.getUri().c_str());
        throw std::runtime_error("write data length is zero");
    }
    _length = data.getLength();
    _stream.seekp(0, std::ios::beg);
    _stream.write(reinterpret_cast<const char*>(data.getBegin()), _length);
    _stream.flush();
}

bool File::isOK() const { return !_stream.fail(); }

bool File::IsExist(std::string const& path) {
    if (path.empty()) {
        return false;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool File::CreateDirectory(std::string const& path, bool recursive) {
    if (!recursive) {
        return ::mkdir(path.c_str(), 0771) == 0;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        char const c = path[i];
        if (c != '/' && c != '\\' && i + 1 != path.size()) {
            continue;
        }
        std::string const prefix = path.substr(0, i + 1);
        if (IsExist(prefix)) {
            continue;
        }
        // Another thread or process may create the same level in between.
        if (::mkdir(prefix.c_str(), 0755) != 0 && !(errno == EEXIST && isDirectory(prefix))) {
            common::log2Error(kTagCore, "cannot create directory : %s", prefix.c_str());
            return false;
        }
    }
    return true;
}

bool File::DeleteFile(std::string const& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool File::CopyFile(std::string const& source, std::string const& target) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) {
        common::log2Error(kTagCore, "copyFile failed to open source file. errno=%d : '%s'", errno, source.c_str());
        return false;
    }
    std::FILE* out = std::fopen(target.c_str(), "w+b");
    if (out == nullptr) {
        common::log2Error(kTagCore, "copyFile failed to open destination file. errno=%d : '%s'", errno,
                          target.c_str());
        std::fclose(in);
        return false;
    }
    char block[1024];
    bool completed = true;
    for (;;) {
        std::size_t const count = std::fread(block, 1, sizeof block, in);
        if (count == 0) {
            // End of file, or a read error that would leave the copy short.
            completed = std::ferror(in) == 0;
            break;
        }
        if (std::fwrite(block, 1, count, out) != count) {
            common::log2Error(kTagCore, "copyFile failed to write to destination file. errno=%d", errno);
            completed = false;
            break;
        }
    }
    std::fclose(in);
    // Buffered bytes reach the file only here; a failure means a short copy.
    if (std::fclose(out) != 0) {
        completed = false;
    }
    return completed;
}

void File::RemoveDirectory(const char* path) {
    if (path != nullptr) {
        removeTree(path, true, true);
    }
}

void File::ClearDirectory(const char* path) {
    if (path != nullptr) {
        removeTree(path, false, true);
    }
}

}  // namespace varmo::base::io::file
