#pragma once

#include <string>

namespace varmo::test {

// The disk cache's index file under a cache directory (the one an asset
// manager's cache directory path names).
std::string cacheIndexFile(std::string const& cacheDirectory);

// The rows of the index for `key`, read with the sqlite3 command-line tool
// from outside the process, as an operator would; -1 when the tool or the
// file cannot be read.
int cacheIndexRows(std::string const& cacheDirectory, std::string const& key);

}  // namespace varmo::test
