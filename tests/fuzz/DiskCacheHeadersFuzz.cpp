// The response-header text kept with a disk-cache record: any text parses
// into names and values that hold no line break and, written out and read
// again, keep their names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "varmo/base/cache/DiskCacheEntity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using varmo::base::cache::DiskCacheEntity;
    std::string const text(reinterpret_cast<const char*>(data), size);
    DiskCacheEntity entity;
    entity.setResponseHeaders(text);
    auto const headers = entity.getResponseHeaders();
    if (!headers) {
        return 0;
    }
    for (auto const& [name, value] : *headers) {
        if (!value || name.find_first_of(":\n") != std::string::npos || value->find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    auto const written = entity.getResponseHeaderString();
    DiskCacheEntity again;
    again.setResponseHeaders(*written);
    auto const reread = again.getResponseHeaders();
    for (auto const& [name, value] : *headers) {
        bool const kept = !name.empty() && !value->empty();
        if (kept != (reread && reread->count(name) == 1)) {
            __builtin_trap();
        }
    }
    varmo::base::cache::trim(text);
    return 0;
}
