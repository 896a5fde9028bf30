// A w8q tile body through the importer the tile reader runs on its content
// worker: the container header, then every chunk of the tile's kind, into the
// tile shape data that the render thread later turns into GPU buffers. The
// styles are those of the sample map's vector layer.
#include <cstddef>
#include <cstdint>

#include "FuzzWorld.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/scene/label/Labels.h"

namespace {
// The layer the tiles are read for, as the map configuration names style sets.
constexpr char kLayer[] = "vector";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo;
    fuzz::quietLogs();
    static fuzz::FuzzWorld world(kLayer, fuzz::sampleMapFile("styles/vector/"));
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    auto importer =
        geometry::factory::SerializationFactory::CreateW8qImporter(world.view(), {14, 8, 9}, kLayer);
    importer->import(bytes, nullptr);
    auto const shape =
        std::dynamic_pointer_cast<geometry::serialization::w8q::TileShapeDataBase>(importer->getShapeData());
    if (shape) {
        for (auto const& [category, labels] : shape->getLabels()) {
            if (!labels) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
