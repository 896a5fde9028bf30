// A style document through the style reader, as the map configuration loads
// it: the categories and font names, then the style sets that the style
// builder makes of the same document (palettes, dash patterns, label styles,
// the icon atlas).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "FuzzWorld.h"
#include "varmo/app/config/builder/StyleResult.h"
#include "varmo/app/config/reader/JsonTypeReaderToStyleResult.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo;
    fuzz::quietLogs();
    static fuzz::FuzzWorld world("vector", fuzz::sampleMapFile("styles/vector/"));
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    for (app::DeviceType device : {0, 1}) {
        app::config::reader::JsonTypeReaderToStyleResult reader(&world.view(), "styleReader", device);
        int calls = 0;
        auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
            [&calls](std::shared_ptr<base::object::IObject> object) {
                ++calls;
                auto const result = std::dynamic_pointer_cast<app::config::builder::StyleResult>(object);
                if (!result || !result->styles || !result->labelStyles) {
                    __builtin_trap();  // every answer carries both sets
                }
            });
        bytes->setPosition(0);
        try {
            reader.read(bytes, nullptr, callback);
        } catch (std::exception const&) {
            // A value of the wrong JSON type deep in the document throws out
            // of the reader; the content manager answers such a read with
            // the reader's null data, as here.
            (*callback)(reader.getNullData());
        }
        if (calls != 1) {
            __builtin_trap();
        }
    }
    return 0;
}
