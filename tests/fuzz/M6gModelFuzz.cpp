// A model file through the m6g importer as the model reader runs it on its
// content worker: the header, every chunk, the embedded images' headers and
// bitmaps, into the model shape data the render thread later turns into
// meshes. Its answer is no data or model data whose counts name only what it
// holds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/m6g/M6gShapeData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo;
    fuzz::quietLogs();
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    // Both ways the readers make it: with and without the images' encoded
    // bytes kept.
    for (bool const keepEncoded : {false, true}) {
        auto importer = geometry::factory::SerializationFactory::CreateM6gImporter(true, keepEncoded);
        bytes->setPosition(0);
        importer->import(bytes, nullptr);
        auto const& result = importer->getShapeData();
        if (!result) {
            continue;
        }
        auto const model = std::dynamic_pointer_cast<geometry::serialization::m6g::M6gShapeData>(result);
        if (!model) {
            __builtin_trap();
        }
        for (std::uint32_t i = 0; i < model->getGeometryLength(); ++i) {
            if (!model->getGeometry(i)) {
                __builtin_trap();
            }
        }
        for (std::uint32_t i = 0; i < model->getMaterialLength(); ++i) {
            if (!model->getMaterial(i)) {
                __builtin_trap();
            }
        }
        for (std::uint32_t i = 0; i < model->getTextureLength(); ++i) {
            if (!model->getTexture(i)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
