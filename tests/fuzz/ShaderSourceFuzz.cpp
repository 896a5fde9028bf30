// libFuzzer entry over the Metal layer's shader front end: any bytes must
// give either a parsed shader or diagnostics, within the front end's limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "varmo/platform/metal/ShaderSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo::platform::metal::detail;
    std::string_view source(reinterpret_cast<const char*>(data), size);
    ShaderParseResult result = parseShaderSource(source);
    if (!result.shader && result.diagnostics.empty()) {
        __builtin_trap();  // a failure must say why
    }
    if (result.shader) {
        for (ShaderStructLayout const& s : result.shader->structs) {
            if (s.complete && s.size % s.alignment != 0) {
                __builtin_trap();  // sizes are rounded up to the alignment
            }
        }
    }
    formatDiagnostics(result.diagnostics);
    return 0;
}
