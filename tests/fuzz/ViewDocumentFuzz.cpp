// A view-information document through the view-information reader of the
// OpenGL ES back end: terrain, technique, languages, switches and the maps
// with their layer entries. The files it names are the packaged ones.
#include <cstddef>
#include <cstdint>

#include "ViewFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo;
    fuzz::quietLogs();
    static fuzz::DocumentView view("");
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    fuzz::readViewDocument(view, bytes);
    return 0;
}
