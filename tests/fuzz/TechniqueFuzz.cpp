// A technique description through the view-information reader of the OpenGL
// ES back end, which builds the view's technique from it: render targets,
// render passes, commands and the effect files the passes name (those are
// the packaged ones). The view document is a fixed, usable one naming the
// fuzzed technique.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ViewFuzzSupport.h"

namespace {

std::string const kDocument = R"({
  "terrain": {"system": "map"},
  "technique": "fuzz",
  "maps": {"basemap": {"name": "base", "layers": [{"id": "vector", "config": "vector"}]}}
})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo;
    fuzz::quietLogs();
    // A view per input: its asset manager keeps what it has read.
    fuzz::DocumentView view("svc/config/techniques/fuzz");
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    view.accessor->serve(bytes);
    fuzz::readViewDocument(
        view, fuzz::ownedBytes(reinterpret_cast<const std::uint8_t*>(kDocument.data()), kDocument.size()));
    return 0;
}
