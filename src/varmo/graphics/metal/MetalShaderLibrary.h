#pragma once

#include <memory>
#include <string>

#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLLibrary.h"

namespace varmo::graphics::effect {

// One shader source compiled at run time into a library with the entry
// points "vertexFunc" and "fragmentFunc". Render thread only.
class MetalShaderLibrary {
public:
    static constexpr const char* kVertexFunctionName = "vertexFunc";
    static constexpr const char* kFragmentFunctionName = "fragmentFunc";

    // Compiles at language version 2.2; `fastMath` false switches fast math
    // off. Errors and warnings are logged; after an error the library is empty.
    MetalShaderLibrary(std::shared_ptr<platform::metal::MTLDevice> const& device, std::string const& source,
                       bool fastMath);
    ~MetalShaderLibrary();
    MetalShaderLibrary(MetalShaderLibrary const&) = delete;
    MetalShaderLibrary& operator=(MetalShaderLibrary const&) = delete;

    // A new function object on every call; null when the library is empty or
    // lacks the entry point.
    std::shared_ptr<platform::metal::MTLFunction> vertexFunction() const;
    std::shared_ptr<platform::metal::MTLFunction> fragmentFunction() const;

    std::shared_ptr<platform::metal::MTLLibrary> const& getLibrary() const { return library; }

private:
    std::shared_ptr<platform::metal::MTLLibrary> library;
};

}  // namespace varmo::graphics::effect
