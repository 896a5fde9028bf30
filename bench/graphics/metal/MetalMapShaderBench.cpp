// Start-up of the map and panorama shader sets: parsing, reflecting and building the
// pipelines of every Metal source through the project's Metal layer,
// against compiling, linking and reflecting their GLSL twins on Mesa's
// llvmpipe. Both run on every iteration from source, with Mesa's shader
// cache off, as a first start of the map would.
//
// llvmpipe generates machine code for a program's shaders when they are
// first drawn with, not when the program is linked, so the GLSL figure is
// the compiler front end and linker only; the Metal layer generates no code
// at all.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "graphics/metal/MetalMapShaderSupport.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/gles/GlesFunctions.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"
#include "varmo/platform/metal/Metal.h"

namespace {

using namespace varmo::graphics::effect;
namespace mtl = varmo::platform::metal;
namespace shaders = varmo::test::metal::map_shaders;

class SilentLog final : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return false; }
    void write(varmo::common::LogLevel, std::string const&, std::string const&) override {}
};

std::filesystem::path mapEffectsDir() {
    return std::filesystem::path(VARMO_MAP_EFFECTS);
}

void BM_MetalMapShaderSetStartup(benchmark::State& state) {
    auto device = mtl::createSystemDefaultDevice();
    std::vector<std::string> sources;
    for (auto const& shader : shaders::mapShaders()) {
        sources.push_back(shaders::readShaderText(mapEffectsDir() / shader.metal));
    }
    for (auto _ : state) {
        for (auto const& source : sources) {
            auto library = std::make_shared<MetalShaderLibrary>(device, source, true);
            MetalPipeline pipeline(device, library);
            pipeline.setRasterizeOptions(RasterizeOptions{});
            pipeline.setDepthStencilOptions(DepthStencilOptions{});
            pipeline.setColorAttachmentOptions(ColorAttachmentOptions{});
            pipeline.makePipeline();
            if (!pipeline.hasRenderPipelineState() ||
                pipeline.getVertexParameters(mtl::MTLArgumentTypeBuffer).count(0) == 0) {
                state.SkipWithError("a map shader did not build");
                return;
            }
            benchmark::DoNotOptimize(pipeline.getFragmentParameters(mtl::MTLArgumentTypeTexture).size());
        }
    }
    state.counters["programs"] = static_cast<double>(sources.size());
}
BENCHMARK(BM_MetalMapShaderSetStartup)->Unit(benchmark::kMicrosecond);

struct GlWorld {
    std::unique_ptr<varmo::platform::egl::EglHost> host;
    std::string error;

    GlWorld() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        varmo::common::setUseDebugConsole(false);
        varmo::common::SystemLog::install(std::make_shared<SilentLog>());
        try {
            host = std::make_unique<varmo::platform::egl::EglHost>();
        } catch (std::exception const& e) {
            error = e.what();
        }
    }
};

GLuint compile(varmo::graphics::device::GlesFunctions const& gl, GLenum type, std::string const& text) {
    // The prefix the map's OpenGL ES device puts before every shader.
    std::string const source = "precision highp float;\n" + text;
    GLuint const shader = gl.CreateShader(type);
    const GLchar* data = source.c_str();
    gl.ShaderSource(shader, 1, &data, nullptr);
    gl.CompileShader(shader);
    return shader;
}

void BM_GlslMapShaderSetCompileLink(benchmark::State& state) {
    static GlWorld world;
    if (!world.host) {
        state.SkipWithError(("no OpenGL ES context: " + world.error).c_str());
        return;
    }
    auto const& gl = varmo::graphics::device::GlesFunctions::System();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto const& shader : shaders::mapShaders()) {
        pairs.emplace_back(
            shaders::readShaderText(mapEffectsDir() / (std::string(shader.vertexGlsl) + ".glsl")),
            shaders::readShaderText(mapEffectsDir() / (std::string(shader.fragmentGlsl) + ".glsl")));
    }
    for (auto _ : state) {
        for (auto const& [vertex, fragment] : pairs) {
            GLuint const vs = compile(gl, GL_VERTEX_SHADER, vertex);
            GLuint const fs = compile(gl, GL_FRAGMENT_SHADER, fragment);
            GLuint const program = gl.CreateProgram();
            gl.AttachShader(program, vs);
            gl.AttachShader(program, fs);
            gl.LinkProgram(program);
            GLint linked = 0;
            gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
            // The reflection the device does after linking: every active uniform.
            GLint uniforms = 0;
            gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
            for (GLint i = 0; i < uniforms; ++i) {
                GLchar name[64];
                GLsizei length = 0;
                GLint size = 0;
                GLenum type = 0;
                gl.GetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), &length, &size, &type,
                                    name);
                benchmark::DoNotOptimize(gl.GetUniformLocation(program, name));
            }
            gl.DeleteShader(vs);
            gl.DeleteShader(fs);
            gl.DeleteProgram(program);
            if (linked != GL_TRUE || uniforms == 0) {
                state.SkipWithError("a GLSL twin did not link");
                return;
            }
        }
    }
    state.counters["programs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_GlslMapShaderSetCompileLink)->Unit(benchmark::kMicrosecond);

}  // namespace
