// Building a pipeline from a 300-line Metal shader source (parse, lay out,
// reflect, make both states and the parameter tables), which happens once per
// pipeline, against glslang compiling the equivalent GLSL pair to SPIR-V.
// Both shaders are generated from one description: the same structs, helper
// functions and entry points.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"

namespace {

using namespace varmo::graphics::effect;
namespace mtl = varmo::platform::metal;

// Keep this even: the vertex stage takes helpers 0 to 14 and the fragment stage 15 to 29, and an
// odd count would split unevenly.
constexpr int kHelpers = 30;

// Replaces every occurrence from left to right, resuming after the inserted text so that a
// replacement containing the search text is not expanded again. With "V" to "vec4", "V(V" becomes
// "vec4(V" and then "vec4(vec4". The search text must not be empty, or the loop would keep
// inserting.
std::string replaceAll(std::string text, std::string const& from, std::string const& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// One helper in the shading languages' shared syntax; `V` is the vector type.
std::string helper(int i) {
    // The number serves twice, in the name and as a factor: helper7 multiplies by 7.5, so no two
    // helpers have the same body. A capital V stands only where the type is meant, which lets
    // plain text replacement pick the language.
    std::string n = std::to_string(i);
    return "V helper" + n +
           "(V a, V b) {\n"
           "    V c = a * " +
           n +
           ".5 + b;\n"
           "    c = c * c + V(0.5);\n"
           "    float d = dot(c, b) * 0.25;\n"
           "    c.xy += V(d, -d, d, -d).xy;\n"
           "    return normalize(c + a);\n"
           "}\n\n";
}

// Writes one call per line for helpers first up to, but not including, last. Each result is the
// next call's input, so the calls form a chain: calls(0, 2, "p", "x") gives "p = helper0(p, x);"
// and then "p = helper1(p, x);". An empty range gives an empty string.
std::string calls(int first, int last, const char* var, const char* other) {
    std::string s;
    for (int i = first; i < last; ++i) {
        s += std::string("    ") + var + " = helper" + std::to_string(i) + "(" + var + ", " + other + ");\n";
    }
    return s;
}

// Builds one source holding both entry points. The structs come first, then the helpers, then the
// functions that use them, since Metal's language, like C++, needs a declaration before its use.
std::string metalSource() {
    std::string s =
        "#include <metal_stdlib>\nusing namespace metal;\n\n"
        "struct VertexInput {\n    packed_float3 a_position;\n    packed_float2 a_uv;\n    packed_float3 "
        "a_normal;\n"
        "    uchar4 a_color_b;\n};\n\n"
        "struct VertexOut {\n    float4 position [[position]];\n    float2 uv;\n    float4 color;\n};\n\n"
        "struct DrawUniforms {\n    float4x4 u_mvp;\n    float4x4 u_m;\n    float4 u_diffuse_color;\n"
        "    float4 u_ambient_color;\n    float4 u_specular_color;\n    float u_extrude_weight;\n};\n\n"
        "struct ViewConstants {\n    float4x4 u_vp;\n    float4 u_view_info;\n    float4 u_view_scale;\n"
        "    float2 u_viewport;\n};\n\n";
    // Each helper takes eight lines, counting the blank one after it, so this loop adds 240.
    for (int i = 0; i < kHelpers; ++i) {
        s += replaceAll(helper(i), "V", "float4");
    }
    // The vertex function pulls its vertices from buffer 0 by vertex id and reads uniforms from
    // buffers 1 and 2. The benchmark checks for exactly these three buffers, so a change to the
    // parameters must be carried over there.
    s += "vertex VertexOut vertexFunc(const device VertexInput* vertex_in [[buffer(0)]],\n"
         "                            constant DrawUniforms& draw [[buffer(1)]],\n"
         "                            constant ViewConstants& view_const [[buffer(2)]],\n"
         "                            uint vid [[vertex_id]])\n{\n"
         "    VertexInput v = vertex_in[vid];\n"
         "    float4 p = view_const.u_vp * draw.u_m * float4(float3(v.a_position), 1.0);\n";
    // First half of the helpers; the fragment function calls the rest, so every helper defined
    // above is used once.
    s += calls(0, kHelpers / 2, "p", "draw.u_diffuse_color");
    s += "    VertexOut out;\n    out.position = p * view_const.u_view_scale.x;\n"
         "    out.uv = float2(v.a_uv);\n    out.color = float4(v.a_color_b) / 255.0;\n    return out;\n}\n\n";
    // Shares the DrawUniforms struct and buffer index 1 with the vertex function.
    s += "fragment float4 fragmentFunc(VertexOut in [[stage_in]],\n"
         "                             texture2d<float> u_decal_texture [[texture(0)]],\n"
         "                             sampler u_decal_sampler [[sampler(0)]],\n"
         "                             constant DrawUniforms& draw [[buffer(1)]])\n{\n"
         "    float4 c = u_decal_texture.sample(u_decal_sampler, in.uv) * in.color;\n";
    s += calls(kHelpers / 2, kHelpers, "c", "draw.u_ambient_color");
    s += "    return c * draw.u_specular_color;\n}\n";
    return s;
}

// Used by both GLSL stages, so the block has one layout and one binding in each. Being a
// std::string, it can be joined with + to the literals on either side.
std::string const kGlslBlocks =
    "layout(set = 0, binding = 0) uniform DrawUniforms { mat4 u_mvp; mat4 u_m; vec4 u_diffuse_color;\n"
    "    vec4 u_ambient_color; vec4 u_specular_color; float u_extrude_weight; } draw;\n";

// Declares only the helpers that this stage calls. The two GLSL stages together define the same 30
// that the single Metal source holds. Vertex data arrives as four input attributes here, in place
// of the buffer of structs.
std::string glslVertex() {
    std::string s =
        "#version 450\n"
        "layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec2 a_uv;\n"
        "layout(location = 2) in vec3 a_normal;\nlayout(location = 3) in vec4 a_color_b;\n" +
        kGlslBlocks +
        "layout(set = 0, binding = 1) uniform ViewConstants { mat4 u_vp; vec4 u_view_info;\n"
        "    vec4 u_view_scale; vec2 u_viewport; } view_const;\n"
        "layout(location = 0) out vec2 v_uv;\nlayout(location = 1) out vec4 v_color;\n\n";
    // The bounds must agree with those of calls() below, or the shader would call a helper that it
    // does not define.
    for (int i = 0; i < kHelpers / 2; ++i) {
        s += replaceAll(helper(i), "V", "vec4");
    }
    s += "void main() {\n    vec4 p = view_const.u_vp * draw.u_m * vec4(a_position, 1.0);\n";
    s += calls(0, kHelpers / 2, "p", "draw.u_diffuse_color");
    s += "    gl_Position = p * view_const.u_view_scale.x;\n    v_uv = a_uv;\n    v_color = a_color_b / "
         "255.0;\n}\n";
    return s;
}

// The inputs at locations 0 and 1 match the vertex stage's outputs in type and order. The texture
// sits in set 1, apart from the uniform blocks in set 0.
std::string glslFragment() {
    std::string s = "#version 450\n" + kGlslBlocks +
                    "layout(set = 1, binding = 0) uniform sampler2D u_decal_texture;\n"
                    "layout(location = 0) in vec2 v_uv;\nlayout(location = 1) in vec4 v_color;\n"
                    "layout(location = 0) out vec4 color;\n\n";
    // Keeps the numbering of the Metal source, starting at helper15, so the constants in the
    // bodies are the same in both languages.
    for (int i = kHelpers / 2; i < kHelpers; ++i) {
        s += replaceAll(helper(i), "V", "vec4");
    }
    s += "void main() {\n    vec4 c = texture(u_decal_texture, v_uv) * v_color;\n";
    s += calls(kHelpers / 2, kHelpers, "c", "draw.u_ambient_color");
    s += "    color = c * draw.u_specular_color;\n}\n";
    return s;
}

// Counts newline characters, so text after the last newline is not counted: "a\nb" gives 1. The
// generated sources all end in a newline.
std::size_t lineCount(std::string const& s) {
    std::size_t n = 0;
    for (char c : s) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

// The source text is generated once, outside the timing. Library and pipeline are made anew in
// each iteration, so parsing is measured every time along with the building of the states.
void BM_MetalPipelineFromSource(benchmark::State& state) {
    auto device = mtl::createSystemDefaultDevice();
    std::string const source = metalSource();
    for (auto _ : state) {
        auto library = std::make_shared<MetalShaderLibrary>(device, source, true);
        MetalPipeline pipeline(device, library);
        pipeline.setRasterizeOptions(RasterizeOptions{});
        pipeline.setDepthStencilOptions(DepthStencilOptions{});
        pipeline.setColorAttachmentOptions(ColorAttachmentOptions{});
        pipeline.makePipeline();
        // Checked in every iteration: the state must exist and reflection must find the vertex
        // function's three buffers, 0, 1 and 2.
        if (!pipeline.hasRenderPipelineState() ||
            pipeline.getVertexParameters(mtl::MTLArgumentTypeBuffer).size() != 3) {
            // SkipWithError() only marks the run as failed, so the loop has to be left explicitly.
            state.SkipWithError("the generated Metal source did not build");
            break;
        }
        benchmark::DoNotOptimize(pipeline.getFragmentParameters(mtl::MTLArgumentTypeTexture).size());
    }
    state.counters["lines"] = static_cast<double>(lineCount(source));
}
BENCHMARK(BM_MetalPipelineFromSource)->Unit(benchmark::kMicrosecond);

// Compiles the two stages one after the other to SPIR-V. It creates no pipeline, so the figure
// covers the shader compiler alone.
void BM_GlslangCompilePair(benchmark::State& state) {
    VulkanShaderUtil::Initialize();
    std::string const vertex = glslVertex();
    std::string const fragment = glslFragment();
    std::vector<std::uint32_t> spirv;
    // The first compile in a process sets the compiler up; keep it out.
    if (!VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_VERTEX_BIT, vertex.c_str(), spirv)) {
        state.SkipWithError("the generated GLSL vertex shader did not compile");
        return;
    }
    for (auto _ : state) {
        // Both stages write to the same vector, whose contents are not kept between compiles. If
        // the vertex stage fails, && skips the fragment stage.
        bool ok = VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_VERTEX_BIT, vertex.c_str(), spirv) &&
                  VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_FRAGMENT_BIT, fragment.c_str(), spirv);
        if (!ok) {
            state.SkipWithError("the generated GLSL did not compile");
            break;
        }
        benchmark::DoNotOptimize(spirv.data());
    }
    // Adds up both stages, to be set against the single count of the Metal source.
    state.counters["lines"] = static_cast<double>(lineCount(vertex) + lineCount(fragment));
}
BENCHMARK(BM_GlslangCompilePair)->Unit(benchmark::kMicrosecond);

}  // namespace
