#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/asset/IAssetAccessor.h"

namespace varmo::content::asset {

// Packaged files read from a directory of the local file system. Only regular
// files inside the root are read: a path that leaves it (a ".." segment, or a
// full path that does not start with the root) and every read while no root is
// set give the null chunk with a log line.
class FileAssetAccessor : public base::object::ObjectBase<IAssetAccessor> {
public:
    FileAssetAccessor();
    explicit FileAssetAccessor(std::string const& rootPath);

    // A root without a trailing "/" gets one, so asset paths append to it.
    void setRootPath(std::string const& path) override;
    bool isCachable() override { return false; }
    std::string getAssetPath(std::string const& path) override;
    std::shared_ptr<base::container::ByteArray> getAssetChunk(std::string const& fullPath) override;
    std::shared_ptr<base::container::ByteArray> const& getNullChunk() override { return _nullChunk; }

    std::string const& getRootPath() const { return _rootPath; }

private:
    std::string _rootPath;
    std::shared_ptr<base::container::ByteArray> _nullChunk;
};

// True for a non-empty path relative to an asset root that stays inside it:
// no leading "/", no ".." segment and no NUL byte.
bool IsConfinedAssetPath(std::string const& path);

}  // namespace varmo::content::asset
