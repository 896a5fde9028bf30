#include "support/CacheIndex.h"

#include <filesystem>

#include "support/ChildProcess.h"

namespace varmo::test {

std::string cacheIndexFile(std::string const& cacheDirectory) {
    return (std::filesystem::path(cacheDirectory) / "vectormap/cache/db/cache.db").string();
}

int cacheIndexRows(std::string const& cacheDirectory, std::string const& key) {
    std::string const file = cacheIndexFile(cacheDirectory);
    if (!std::filesystem::is_regular_file(file)) {
        return -1;
    }
    std::string quoted;
    for (char const c : key) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    auto const result = runProcess(
        {"sqlite3", "-readonly", file, "SELECT count(*) FROM cache_response WHERE key = '" + quoted + "';"});
    if (result.exitCode != 0) {
        return -1;
    }
    try {
        return std::stoi(result.out);
    } catch (std::exception const&) {
        return -1;
    }
}

}  // namespace varmo::test
