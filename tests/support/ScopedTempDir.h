#pragma once

#include <string>

namespace varmo::test {

// A fresh directory under $TMPDIR (or /tmp), removed recursively on destruction.
class ScopedTempDir {
public:
    explicit ScopedTempDir(std::string const& prefix = "varmo");
    ~ScopedTempDir();
    ScopedTempDir(ScopedTempDir const&) = delete;
    ScopedTempDir& operator=(ScopedTempDir const&) = delete;

    std::string const& path() const { return path_; }
    // path() + "/" + relative
    std::string file(std::string const& relative) const;

private:
    std::string path_;
};

}  // namespace varmo::test
