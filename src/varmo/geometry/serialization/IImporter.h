#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::base::io {
class Uri;
}
namespace varmo::content {
class IContentManager;
}

namespace varmo::geometry::serialization {

class IShapeData;

// Decodes the bytes of one piece of content into shape data and keeps the
// result until the caller collects it.
class IImporter : public base::object::IObject {
public:
    virtual void import(std::shared_ptr<base::container::ByteArray> const& bytes,
                        std::shared_ptr<base::io::Uri> const& uri) = 0;
    // Empty before the first import and after an import that produced nothing.
    virtual std::shared_ptr<IShapeData> const& getShapeData() const = 0;
    virtual void serVersion(std::uint32_t version) = 0;
    virtual std::uint32_t getVersion() const = 0;
    virtual void setContentManager(content::IContentManager* contentManager) = 0;
};

}  // namespace varmo::geometry::serialization
