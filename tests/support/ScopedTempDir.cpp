/*
 * Makes a uniquely named directory when constructed and deletes its whole tree when destroyed.
 */
#include "support/ScopedTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace varmo::test {

ScopedTempDir::ScopedTempDir(std::string const& prefix) {
    char const* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it gets a writable, null-terminated copy;
    // pattern stays intact for the error message.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = buffer.data();
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ec;
    // With ec, a failed removal is reported rather than thrown, since an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::file(std::string const& relative) const { return path_ + "/" + relative; }

}  // namespace varmo::test
