#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLRenderPipeline.h"

// The map and panorama shaders in the Metal shading language and what the engine expects
// of them, for the tests and benchmarks that check them through the layer.
namespace varmo::test::metal::map_shaders {

// One effect element that carries a Metal source: where it is, the source
// relative to the effects folder, the layout its renderables carry and its
// GLSL twins (relative to the effects folder, without ".glsl").
struct MapShader {
    const char* effect;  // the effect folder
    unsigned element;    // index in the effect file
    const char* metal;
    std::function<std::shared_ptr<::varmo::graphics::buffer::VertexComponent const>()> layout;
    const char* vertexGlsl;
    const char* fragmentGlsl;
};

inline std::vector<MapShader> const& mapShaders() {
    using ::varmo::graphics::buffer::VertexComponentPreset;
    static std::vector<MapShader> const shaders{
        {"vector", 0, "vector/df.metal", &VertexComponentPreset::GetDFVertex, "vector/df_vs", "vector/df_fs"},
        {"building", 0, "building/building.metal", &VertexComponentPreset::GetVMVertex,
         "building/building_vs", "building/building_fs"},
        {"building", 1, "building/building_outline.metal", &VertexComponentPreset::GetVMOVertex,
         "building/building_outline_vs", "building/building_outline_fs"},
        {"textured", 0, "textured/textured.metal", &VertexComponentPreset::GetPT, "textured/textured_vs",
         "textured/textured_fs"},
        {"label", 0, "label/label.metal", &VertexComponentPreset::GetP4Cb4, "label/label_vs",
         "label/label_fs"},
        {"sprite", 0, "sprite/sprite.metal", &VertexComponentPreset::GetP4N4, "sprite/sprite_vs",
         "sprite/sprite_fs"},
        {"dim_screen", 1, "dim/dim_rect.metal", &VertexComponentPreset::GetP4T, "dim/dim_rect_vs",
         "dim/dim_rect_fs"},
        {"sphere", 0, "sphere/sphere.metal", &VertexComponentPreset::GetPTD, "sphere/sphere_vs",
         "sphere/sphere_fs"},
    };
    return shaders;
}

inline std::string readShaderText(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the layer makes of one source: the library, the pipeline state built
// with argument and buffer type information, and the errors on the way.
struct Reflected {
    std::shared_ptr<::varmo::platform::metal::MTLLibrary> library;
    std::shared_ptr<::varmo::platform::metal::MTLRenderPipelineState> state;
    std::shared_ptr<::varmo::platform::metal::MTLRenderPipelineReflection> reflection;
    std::shared_ptr<::varmo::platform::metal::NSError> libraryError;
    std::shared_ptr<::varmo::platform::metal::NSError> pipelineError;
};

inline Reflected reflectSource(::varmo::platform::metal::MTLDevice& device, std::string const& source) {
    using namespace ::varmo::platform::metal;
    Reflected r;
    r.library = device.newLibraryWithSource(source, MTLCompileOptions{}, &r.libraryError);
    if (!r.library) {
        return r;
    }
    MTLRenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = r.library->newFunctionWithName("vertexFunc");
    descriptor.fragmentFunction = r.library->newFunctionWithName("fragmentFunc");
    descriptor.colorAttachments[0].pixelFormat = MTLPixelFormatBGRA8Unorm;
    descriptor.depthAttachmentPixelFormat = MTLPixelFormatDepth32Float_Stencil8;
    descriptor.stencilAttachmentPixelFormat = MTLPixelFormatDepth32Float_Stencil8;
    r.state = device.newRenderPipelineStateWithDescriptor(
        descriptor, MTLPipelineOptionArgumentInfo | MTLPipelineOptionBufferTypeInfo, &r.reflection,
        &r.pipelineError);
    return r;
}

// The parameter kind a name stands for, or -1 for a name outside the table.
inline int parameterKind(std::string const& name) {
    auto const it = ::varmo::graphics::effect::StringToEffectParameterType.find(name);
    return it == ::varmo::graphics::effect::StringToEffectParameterType.end() ? -1
                                                                              : static_cast<int>(it->second);
}

// The kinds the active arguments of both functions stand for: the members
// of active buffers (the vertex input aside), and the textures. A sampler
// stands for its texture, as one sampler2D uniform stands for both in GLSL.
inline std::set<int> activeKinds(::varmo::platform::metal::MTLRenderPipelineReflection const& reflection) {
    using namespace ::varmo::platform::metal;
    std::set<int> kinds;
    for (auto const* arguments : {&reflection.vertexArguments(), &reflection.fragmentArguments()}) {
        for (MTLArgument const& a : *arguments) {
            if (!a.isActive()) {
                continue;
            }
            if (a.type() == MTLArgumentTypeBuffer && a.name().find("vertex") == std::string::npos &&
                a.bufferStructType()) {
                for (MTLStructMember const& m : a.bufferStructType()->members()) {
                    kinds.insert(parameterKind(m.name()));
                }
            } else if (a.type() == MTLArgumentTypeTexture) {
                kinds.insert(parameterKind(a.name()));
            }
        }
    }
    return kinds;
}

}  // namespace varmo::test::metal::map_shaders
