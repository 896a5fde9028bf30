/*
 * Chooses the concrete importer and shape data classes for the content readers and returns them as
 * IImporter and IShapeData. Each call makes a separate object and holds no state between calls.
 */
#include "varmo/geometry/factory/SerializationFactory.h"

#include "varmo/geometry/serialization/m6g/M6gImporter.h"
#include "varmo/geometry/serialization/m6g/M6gShapeData.h"
#include "varmo/geometry/serialization/w8q/W8qImporter.h"

namespace varmo::geometry::factory {

std::shared_ptr<serialization::IImporter> SerializationFactory::CreateW8qImporter(view::IRenderView const& view,
                                                                                  scene::terrain::TileKey const& key,
                                                                                  std::string const& name) {
    return std::make_shared<serialization::w8q::W8qImporter>(view, key, name);
}

std::shared_ptr<serialization::IImporter> SerializationFactory::CreateM6gImporter(bool first, bool keepEncodedImages) {
    return std::make_shared<serialization::m6g::M6gImporter>(first, keepEncodedImages);
}

std::shared_ptr<serialization::IShapeData> SerializationFactory::CreateM6gShapeData() {
    return std::make_shared<serialization::m6g::M6gShapeData>();
}

// The result is a new object each time, so a caller that recognises null data by comparing
// pointers has to keep the one it got and compare with that.
std::shared_ptr<serialization::IShapeData> SerializationFactory::CreateVectorShapeData() {
    return std::make_shared<serialization::m6g::M6gShapeData>();
}

}  // namespace varmo::geometry::factory
