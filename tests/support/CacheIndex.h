#pragma once

#include <string>
#include <vector>

namespace varmo::test {

// The disk cache's index file under a cache directory (the one an asset
// manager's cache directory path names).
std::string cacheIndexFile(std::string const& cacheDirectory);

// The rows of the index for `key`, read with the sqlite3 command-line tool
// from outside the process, as an operator would; -1 when the tool or the
// file cannot be read.
int cacheIndexRows(std::string const& cacheDirectory, std::string const& key);
// Every row of the index, the same way.
int cacheIndexRows(std::string const& cacheDirectory);

// The files the disk cache keeps under a cache directory (entries, temp
// files; not the index nor the folder's lock), as paths relative to it, sorted, each followed by
// its size: two listings are equal when the same bytes lie in the same
// places.
std::vector<std::string> cacheFiles(std::string const& cacheDirectory);

}  // namespace varmo::test
