#pragma once

#include <memory>
#include <string>

#include "varmo/scene/terrain/TileKey.h"

namespace varmo::geometry::serialization {
class IImporter;
class IShapeData;
}  // namespace varmo::geometry::serialization
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::factory {

// Makes the importers and the empty shape data of the content readers.
class SerializationFactory {
public:
    // Call on the render thread: the importer resolves what it needs of the
    // view here (see W8qImporter).
    static std::shared_ptr<serialization::IImporter> CreateW8qImporter(view::IRenderView const& view,
                                                                       scene::terrain::TileKey const& key,
                                                                       std::string const& name);
    // A model importer for one file; `keepEncodedImages` keeps each embedded
    // image's bytes with its texture (see M6gImporter).
    static std::shared_ptr<serialization::IImporter> CreateM6gImporter(bool first, bool keepEncodedImages);
    static std::shared_ptr<serialization::IShapeData> CreateM6gShapeData();
    // The tile reader's null shape data: an empty model shape data, like
    // CreateM6gShapeData, not a vector one.
    static std::shared_ptr<serialization::IShapeData> CreateVectorShapeData();
};

}  // namespace varmo::geometry::factory
