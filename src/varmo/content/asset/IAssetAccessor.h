#pragma once

#include <memory>
#include <string>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/IObject.h"

namespace varmo::content::asset {

// Reads the packaged files of the framework for the asset manager.
class IAssetAccessor : public base::object::IObject {
public:
    // The directory asset paths are relative to.
    virtual void setRootPath(std::string const& path) = 0;
    virtual bool isCachable() = 0;
    // The full path of an asset path.
    virtual std::string getAssetPath(std::string const& path) = 0;
    // The whole file, or getNullChunk() when it cannot be read.
    virtual std::shared_ptr<base::container::ByteArray> getAssetChunk(std::string const& fullPath) = 0;
    // The accessor's own empty array.
    virtual std::shared_ptr<base::container::ByteArray> const& getNullChunk() = 0;
};

}  // namespace varmo::content::asset
