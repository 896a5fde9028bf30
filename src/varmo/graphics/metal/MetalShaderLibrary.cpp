/*
 * Compiles shader source while constructing and afterwards looks up its two entry points by fixed
 * names. Without a device, or when compiling yields no library, the pointer stays null and both
 * lookups return null, so callers must test the result.
 */
#include "varmo/graphics/metal/MetalShaderLibrary.h"

#include "varmo/common/Log.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

MetalShaderLibrary::MetalShaderLibrary(std::shared_ptr<mtl::MTLDevice> const& device,
                                       std::string const& source, bool fastMath) {
    if (!device) {
        return;
    }
    mtl::MTLCompileOptions options;
    options.setLanguageVersion(mtl::MTLLanguageVersion2_2);
    // Only switching off is written; otherwise the compile options keep their own default.
    if (!fastMath) {
        options.setFastMathEnabled(false);
    }
    std::shared_ptr<mtl::NSError> error;
    // The error is filled through the pointer, separately from the returned library, so both can
    // be present.
    library = device->newLibraryWithSource(source, options, &error);
    // Warnings come with a library and are reported the same way.
    if (error) {
        common::log2Error(common::kTagCore, "Shader compile error[%d]!!\nDesc : %s",
                          static_cast<int>(error->code), error->localizedDescription.c_str());
    }
}

MetalShaderLibrary::~MetalShaderLibrary() = default;

std::shared_ptr<mtl::MTLFunction> MetalShaderLibrary::vertexFunction() const {
    return library ? library->newFunctionWithName(kVertexFunctionName) : nullptr;
}

std::shared_ptr<mtl::MTLFunction> MetalShaderLibrary::fragmentFunction() const {
    return library ? library->newFunctionWithName(kFragmentFunctionName) : nullptr;
}

}  // namespace varmo::graphics::effect
