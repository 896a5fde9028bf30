#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/serialization/IImporter.h"

namespace varmo::geometry::serialization {

// The shared frame of the importers. import runs on a content worker, where
// nothing above it catches: a decoding failure (a truncated or malformed file
// ends in the byte array's "buffer overflow") is logged here, the previous
// result stays, and the reader delivers its null shape.
class ImporterBase : public base::object::ObjectBase<IImporter> {
public:
    void import(std::shared_ptr<base::container::ByteArray> const& bytes,
                std::shared_ptr<base::io::Uri> const& uri) override;
    std::shared_ptr<IShapeData> const& getShapeData() const override { return _shapeData; }
    void serVersion(std::uint32_t version) override { _version = version; }
    std::uint32_t getVersion() const override { return _version; }
    void setContentManager(content::IContentManager* contentManager) override { _contentManager = contentManager; }

protected:
    virtual std::shared_ptr<IShapeData> _doImport(std::shared_ptr<base::container::ByteArray> const& bytes,
                                                  std::shared_ptr<base::io::Uri> const& uri) = 0;
    // Names the importer and its content in the failure line.
    virtual std::string _describe() const = 0;

private:
    content::IContentManager* _contentManager = nullptr;
    std::uint32_t _version = 0;
    std::shared_ptr<IShapeData> _shapeData;
};

}  // namespace varmo::geometry::serialization
