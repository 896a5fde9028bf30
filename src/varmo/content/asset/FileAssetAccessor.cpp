/*
 * Reads whole files from below one root directory and answers a refused path or a failed read with
 * one shared empty array. The root has to be set first. A relative path then becomes a full one
 * through getAssetPath, which only joins the two, and getAssetChunk checks the full path before it
 * opens the file.
 */
#include "varmo/content/asset/FileAssetAccessor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "varmo/common/Log.h"

namespace varmo::content::asset {

using base::container::ByteArray;
using common::kTagBridge;
using common::log2Error;
using common::log2Info;

bool IsConfinedAssetPath(std::string const& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    // Only a segment that is exactly ".." is refused: "a/../b" fails at the segment from 2 to 4,
    // while "..a" passes.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

FileAssetAccessor::FileAssetAccessor() : _nullChunk(std::make_shared<ByteArray>(0u)) {}

FileAssetAccessor::FileAssetAccessor(std::string const& rootPath) : FileAssetAccessor() { setRootPath(rootPath); }

void FileAssetAccessor::setRootPath(std::string const& path) {
    _rootPath = path;
    // The closing "/" makes the prefix test in getAssetChunk end at a directory: with root
    // "/data/a/" the path "/data/ab/x" does not match.
    if (!_rootPath.empty() && _rootPath.back() != '/') {
        _rootPath += '/';
    }
    log2Info(kTagBridge, "ASSET ROOT PATH: %s", _rootPath.c_str());
}

std::string FileAssetAccessor::getAssetPath(std::string const& path) { return _rootPath + path; }

std::shared_ptr<ByteArray> FileAssetAccessor::getAssetChunk(std::string const& fullPath) {
    // An empty root needs its own test, since an empty prefix matches every path. The prefix test
    // also keeps substr in range.
    if (_rootPath.empty() || fullPath.compare(0, _rootPath.size(), _rootPath) != 0 ||
        !IsConfinedAssetPath(fullPath.substr(_rootPath.size()))) {
        log2Error(kTagBridge, "asset path outside the asset root refused: %s", fullPath.c_str());
        return _nullChunk;
    }
    int const fd = ::open(fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return _nullChunk;
    }
    std::shared_ptr<ByteArray> chunk = _nullChunk;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) <= std::numeric_limits<unsigned int>::max()) {
        auto const size = static_cast<unsigned int>(info.st_size);
        auto data = std::make_shared<ByteArray>(size);
        unsigned int done = 0;
        while (done < size) {
            // One read may deliver fewer bytes than asked for, so the next continues at done.
            ssize_t const n = ::read(fd, data->getBegin() + done, size - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<unsigned int>(n);
        }
        // An empty file passes with 0 == 0 and gives a new empty array, not the null chunk.
        if (done == size) {
            data->setLength(size);
            data->setPosition(0);
            chunk = data;
        } else {
            log2Error(kTagBridge, "asset file shorter than announced: %s", fullPath.c_str());
        }
    }
    ::close(fd);
    return chunk;
}

}  // namespace varmo::content::asset
