#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/asset/IAssetAccessor.h"

namespace varmo::app::host {

// The packaged assets of the SDK's resource directory, read for the asset
// manager. Asset names come from downloaded view documents, so only regular
// files that lie inside the root, after every symbolic link is resolved, are
// read. Every failure throws: the asset manager logs it and answers its empty
// data, so an unreadable file is never taken for an empty one.
class AssetAccessorHost : public base::object::ObjectBase<content::asset::IAssetAccessor> {
public:
    // Larger files are refused before anything is allocated.
    static constexpr std::uint64_t kMaxAssetBytes = std::uint64_t(256) << 20;

    AssetAccessorHost();

    void setRootPath(std::string const& path) override;
    bool isCachable() override { return false; }
    // The root followed by the name; no separator is added and nothing is
    // checked here (the read checks).
    std::string getAssetPath(std::string const& path) override;
    // The whole file. Throws std::runtime_error "need to open a file before
    // close" when the file cannot be opened, and a runtime error naming the
    // path when it lies outside the root or cannot be read after opening.
    std::shared_ptr<base::container::ByteArray> getAssetChunk(std::string const& fullPath) override;
    std::shared_ptr<base::container::ByteArray> const& getNullChunk() override { return _nullChunk; }

private:
    std::string _rootPath;
    std::shared_ptr<base::container::ByteArray> _nullChunk;
};

}  // namespace varmo::app::host
