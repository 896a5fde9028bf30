// A POI document through the POI reader: the JSON walk and the point labels
// it builds with the sample map's label styles. The reader's work and its
// completion run at once, in order, where the content manager would hand
// them to a worker and then to the render thread.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzWorld.h"
#include "support/ScriptedContentManager.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/geometry/reader/JsonTypeReaderToLabelsShape.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/node/shape/LabelsContainerShape.h"

namespace {

using namespace varmo;

class InlineContentManager final : public test::ScriptedContentManager {
public:
    CommandPtr requestProcessing(std::shared_ptr<Work> const& work, std::shared_ptr<Work> const& completion,
                                 base::invoke::Priority) override {
        (*work)();
        (*completion)();
        return nullptr;
    }
};

// The layer the documents are read for, as the map configuration names
// style sets.
constexpr char kLayer[] = "poi";

// Reads one document; the number of labels it gave, -1 for the null data.
int readDocument(fuzz::FuzzWorld& world, std::shared_ptr<base::container::ByteArray> const& bytes) {
    static InlineContentManager manager;
    geometry::reader::JsonTypeReaderToLabelsShape reader(&world.view());
    reader.setContentManager(&manager);
    auto option = std::make_shared<content::LoadingOption>();
    option->tileKey = {15, 17000, 11000};
    option->group = kLayer;
    reader.setOption(option);
    int calls = 0;
    int labels = -1;
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
        [&](std::shared_ptr<base::object::IObject> object) {
            ++calls;
            if (object == reader.getNullData()) {
                return;
            }
            auto const container = std::dynamic_pointer_cast<scene::node::shape::LabelsContainerShape>(object);
            if (!container || !container->getLabels()) {
                __builtin_trap();  // anything but the null data is a filled container
            }
            for (auto const& label : container->getLabels()->labels) {
                if (!label) {
                    __builtin_trap();
                }
            }
            labels = static_cast<int>(container->getLabels()->labels.size());
        });
    reader.read(bytes, nullptr, callback);
    reader.release();
    if (calls != 1) {
        __builtin_trap();  // exactly one answer per read
    }
    return labels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static fuzz::FuzzWorld world(kLayer, fuzz::sampleMapFile("styles/poi/"));
    // The sample map's own document builds labels with these styles: a
    // world whose styles are not in use reads every input to no label.
    static bool const stylesInUse = [] {
        auto const sample = fuzz::sampleMapFile("poi/");
        return readDocument(world, fuzz::ownedBytes(reinterpret_cast<const std::uint8_t*>(sample.data()),
                                                    sample.size())) > 0;
    }();
    if (!stylesInUse) {
        __builtin_trap();
    }
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    readDocument(world, bytes);
    return 0;
}
