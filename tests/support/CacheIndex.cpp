#include "support/CacheIndex.h"

#include <algorithm>
#include <filesystem>

#include "support/ChildProcess.h"
#include "varmo/base/cache/CacheFolderLock.h"

namespace varmo::test {

std::string cacheIndexFile(std::string const& cacheDirectory) {
    return (std::filesystem::path(cacheDirectory) / "vectormap/cache/db/cache.db").string();
}

namespace {

int countRows(std::string const& cacheDirectory, std::string const& query) {
    std::string const file = cacheIndexFile(cacheDirectory);
    if (!std::filesystem::is_regular_file(file)) {
        return -1;
    }
    auto const result = runProcess({"sqlite3", "-readonly", file, query});
    if (result.exitCode != 0) {
        return -1;
    }
    try {
        return std::stoi(result.out);
    } catch (std::exception const&) {
        return -1;
    }
}

}  // namespace

int cacheIndexRows(std::string const& cacheDirectory, std::string const& key) {
    std::string quoted;
    for (char const c : key) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return countRows(cacheDirectory, "SELECT count(*) FROM cache_response WHERE key = '" + quoted + "';");
}

int cacheIndexRows(std::string const& cacheDirectory) {
    return countRows(cacheDirectory, "SELECT count(*) FROM cache_response;");
}

std::vector<std::string> cacheFiles(std::string const& cacheDirectory) {
    std::filesystem::path const root = std::filesystem::path(cacheDirectory) / "vectormap/cache";
    std::filesystem::path const index = std::filesystem::path(cacheIndexFile(cacheDirectory)).parent_path();
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path() == index) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path() == root / base::cache::CacheFolderLock::kFileName) {
            continue;
        }
        if (it->is_regular_file()) {
            files.push_back(std::filesystem::relative(it->path(), cacheDirectory).string() + " " +
                            std::to_string(it->file_size()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace varmo::test
