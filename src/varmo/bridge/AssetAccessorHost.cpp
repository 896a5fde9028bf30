#include "varmo/bridge/AssetAccessorHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/content/asset/FileAssetAccessor.h"

namespace varmo::app::host {

using base::container::ByteArray;

namespace {

// Closes the descriptor on every way out of the read.
class OpenAsset {
public:
    explicit OpenAsset(std::string const& path) : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenAsset() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    OpenAsset(OpenAsset const&) = delete;
    OpenAsset& operator=(OpenAsset const&) = delete;
    int fd() const { return _fd; }

private:
    int _fd;
};

std::string resolvedPath(std::string const& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// The file the descriptor really names, whatever links led to it.
std::string openedPath(int fd) {
    char buffer[PATH_MAX];
    std::string const link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t const n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool isInside(std::string const& path, std::string const& root) {
    return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (root.back() == '/' || path[root.size()] == '/');
}

}  // namespace

AssetAccessorHost::AssetAccessorHost() : _nullChunk(std::make_shared<ByteArray>(0u)) {}

void AssetAccessorHost::setRootPath(std::string const& path) {
    _rootPath = path;
    common::log2Info(common::kTagBridge, "ASSET ROOT PATH: %s", _rootPath.c_str());
}

std::string AssetAccessorHost::getAssetPath(std::string const& path) {
    return _rootPath + path;
}

std::shared_ptr<ByteArray> AssetAccessorHost::getAssetChunk(std::string const& fullPath) {
    // The name as given must stay below the root; links are judged on the
    // opened file below, so one swapped in meanwhile changes nothing.
    if (_rootPath.empty() || fullPath.compare(0, _rootPath.size(), _rootPath) != 0 ||
        !content::asset::IsConfinedAssetPath(fullPath.substr(_rootPath.size()))) {
        throw std::runtime_error("asset path outside the asset root: " + fullPath);
    }
    OpenAsset const file(fullPath);
    if (file.fd() < 0) {
        throw std::runtime_error("need to open a file before close");
    }
    if (!isInside(openedPath(file.fd()), resolvedPath(_rootPath))) {
        throw std::runtime_error("asset path outside the asset root: " + fullPath);
    }
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw std::runtime_error("Can't read a file: " + fullPath);
    }
    auto const size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxAssetBytes) {
        throw std::runtime_error("asset file too large: " + fullPath);
    }
    auto chunk = std::make_shared<ByteArray>(static_cast<unsigned int>(size));
    std::uint64_t done = 0;
    while (done < size) {
        ssize_t const n = ::read(file.fd(), chunk->getBuffer() + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A file that shrank or an I/O error: the bytes past this point
            // are no data.
            throw std::runtime_error("Can't read a file: " + fullPath);
        }
        done += static_cast<std::uint64_t>(n);
    }
    chunk->setLength(static_cast<unsigned int>(size));
    chunk->setPosition(0);
    return chunk;
}

}  // namespace varmo::app::host
