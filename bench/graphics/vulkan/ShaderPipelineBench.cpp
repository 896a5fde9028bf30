// A typical textured shader pair taken from GLSL text to a Vulkan pipeline on
// lavapipe (compile, reflect, create the pipeline), against the OpenGL ES
// driver compiling and linking the GLSL ES equivalent on llvmpipe.
//
// The "First" benchmarks run once and come first: each measures the first
// time its work is done in the process. Drivers and LLVM are loaded before
// any of them (both contexts exist before the first timed region), and
// Mesa's on-disk shader cache is switched off so that a warm compile is a
// compile. Neither driver JIT-compiles its shaders before the first draw.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <glob.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"
#include "varmo/graphics/vulkan/VulkanPipeline.h"
#include "varmo/graphics/vulkan/VulkanShader.h"
#include "varmo/graphics/vulkan/VulkanShaderResourceManager.h"
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"
#include "varmo/common/SystemLog.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;

// Times each step from shader text to a usable pipeline, then the whole chain, with an OpenGL ES
// compile and link as the yardstick. The benchmarks share one lazily built World with the Vulkan
// device, the render pass and a current ES context. compilePair makes SPIR-V, reflectPair reads
// both stages into one resource manager, and buildPipeline joins words, manager and render pass.
// Inputs of a single step are made before its timed loop. Benchmarks run in registration order, so
// one placed above the First group could rob it of its first-time meaning.
const char* const kVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(set = 0, binding = 0) uniform FrameBlock { mat4 u_vp; vec4 u_view_scale; } frameConst;
layout(set = 1, binding = 0) uniform DrawBlock { mat4 u_m; vec4 u_diffuse_color; } draw;
layout(push_constant) uniform Push { vec4 u_pixel_anchor; float u_distance_max; } push;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
void main() {
    v_uv = a_uv + push.u_pixel_anchor.xy;
    v_color = draw.u_diffuse_color * push.u_distance_max;
    gl_Position = frameConst.u_vp * draw.u_m * vec4(a_position, 1.0) * frameConst.u_view_scale.x;
}
)";

// Set 0 is shared with kVertex, which uses binding 0 there, and input locations 0 and 1 must match
// its outputs. The texture array has 8 entries unless the specialisation constant overrides it;
// only entry 0 is sampled.
const char* const kFragment = R"(#version 450
layout(constant_id = 0) const int MAX_TEXTURE_DESCRIPTORS = 8;
layout(set = 2, binding = 0) uniform texture2D u_diffuse_texture[MAX_TEXTURE_DESCRIPTORS];
layout(set = 2, binding = 1) uniform sampler u_diffuse_sampler;
layout(set = 0, binding = 1) uniform ViewBlock { vec4 u_dimmed_color; } viewConst;
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 color;
void main() {
    color = texture(sampler2D(u_diffuse_texture[0], u_diffuse_sampler), v_uv) * v_color + viewConst.u_dimmed_color;
}
)";

// Same arithmetic as kVertex, with plain uniforms in place of blocks and push constants. Without a
// #version line this is GLSL ES 1.00. The varyings must agree with kFragmentEs or the program does
// not link.
const char* const kVertexEs = R"(attribute vec3 a_position;
attribute vec2 a_uv;
uniform mat4 u_vp;
uniform vec4 u_view_scale;
uniform mat4 u_m;
uniform vec4 u_diffuse_color;
uniform vec4 u_pixel_anchor;
uniform float u_distance_max;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv + u_pixel_anchor.xy;
    v_color = u_diffuse_color * u_distance_max;
    gl_Position = u_vp * u_m * vec4(a_position, 1.0) * u_view_scale.x;
}
)";

// GLSL ES 1.00 gives fragment shaders no default precision for float, so the precision line has to
// precede the first float-based declaration.
const char* const kFragmentEs = R"(precision mediump float;
uniform sampler2D u_diffuse_texture;
uniform vec4 u_dimmed_color;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(u_diffuse_texture, v_uv) * v_color + u_dimmed_color;
}
)";

constexpr std::uint32_t kFrames = 3;

class QuietLog final : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return true; }
    void write(varmo::common::LogLevel, std::string const&, std::string const&) override {}
};

// A lavapipe device with a render pass to build pipelines for, and a
// surfaceless OpenGL ES context on llvmpipe, both made once.
struct World {
    std::shared_ptr<VulkanInstance> instance;
    std::shared_ptr<VulkanDevice> device;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    // The environment comes first because the drivers read it once makeVulkan and makeGles bring
    // them in. A last setenv argument of 1 overrides what the caller exported, while 0 keeps an
    // LP_NUM_THREADS that is already set.
    World() {
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ::setenv("LP_NUM_THREADS", "2", 0);
        // Points the Vulkan loader at the first lavapipe manifest found, so that another installed
        // driver is not picked. With no match the environment is left as it was.
        glob_t found{};
        if (::glob("/usr/share/vulkan/icd.d/lvp_icd*.json", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
            ::setenv("VK_ICD_FILENAMES", found.gl_pathv[0], 1);
        }
        ::globfree(&found);
        varmo::common::setUseDebugConsole(false);
        varmo::common::SystemLog::install(std::make_shared<QuietLog>());

        makeVulkan();
        makeGles();
        VulkanShaderUtil::Initialize();
    }

    // Runs at process exit, since the only World is a function-local static. Children go before
    // parents: the render pass needs a live device, and the device a live instance.
    ~World() {
        vkDestroyRenderPass(device->getDevice(), renderPass, nullptr);
        device->destroyDevice();
        instance->destroyInstance();
        // A context that is still current is only marked for deletion, so it is released from the
        // thread before eglDestroyContext.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglTerminate(display);
        VulkanShaderUtil::Finalize();
        varmo::common::SystemLog::install(nullptr);
    }

    void makeVulkan() {
        instance = std::make_shared<VulkanInstance>();
        std::vector<const char*> none;
        std::vector<const char*> extensions{VK_KHR_SURFACE_EXTENSION_NAME};
        if (instance->createInstance(none, extensions, "Bench") != VK_SUCCESS) {
            throw std::runtime_error("no Vulkan instance");
        }
        uint32_t count = 1;
        VkPhysicalDevice gpu = VK_NULL_HANDLE;
        vkEnumeratePhysicalDevices(instance->getInstance(), &count, &gpu);
        device = std::make_shared<VulkanDevice>(gpu, instance);
        device->getPhysicalDeviceQueuesAndProperties();
        if (device->createDevice(none, none) != VK_SUCCESS) {
            throw std::runtime_error("no Vulkan device");
        }

        // No frame is drawn with this render pass. It exists because the pipeline is created
        // against one, and compatibility between the two rests on attachment formats and sample
        // counts, not on load operations or layouts.
        VkAttachmentDescription attachments[2]{};
        attachments[0].format = VK_FORMAT_B8G8R8A8_UNORM;
        attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        attachments[1] = attachments[0];
        attachments[1].format = VK_FORMAT_D32_SFLOAT_S8_UINT;
        attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &colour;
        subpass.pDepthStencilAttachment = &depth;
        VkRenderPassCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = 2;
        info.pAttachments = attachments;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        if (vkCreateRenderPass(device->getDevice(), &info, nullptr, &renderPass) != VK_SUCCESS) {
            throw std::runtime_error("no render pass");
        }
    }

    void makeGles() {
        auto const getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            throw std::runtime_error("no eglGetPlatformDisplayEXT");
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
            throw std::runtime_error("no EGL display");
        }
        // EGL_SURFACE_TYPE defaults to EGL_WINDOW_BIT. Setting the mask to 0 drops that demand,
        // which configs on a surfaceless display might not meet.
        EGLint const configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                           EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8,
                                           EGL_BLUE_SIZE,    8, EGL_ALPHA_SIZE,      8,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        // eglChooseConfig returns EGL_TRUE even when nothing matches, so the count needs its own
        // check.
        if (eglChooseConfig(display, configAttributes, &config, 1, &configs) != EGL_TRUE || configs < 1) {
            throw std::runtime_error("no EGL config");
        }
        // eglCreateContext builds a context for the API bound at that moment, so this call has to
        // come first.
        eglBindAPI(EGL_OPENGL_ES_API);
        EGLint const contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        // No surface is needed because compiling and linking draw nothing. The binding belongs to
        // this thread, so the ES benchmarks have to run on the thread that first called world().
        if (context == EGL_NO_CONTEXT ||
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
            throw std::runtime_error("no OpenGL ES context");
        }
    }
};

// Built on the first call and reused afterwards. Benchmarks call it, directly or through
// compilePair, before their loop so that driver loading stays out of the measured time.
World& world() {
    static World instance;
    return instance;
}

struct SpirvPair {
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> fragment;
};

// Calling world() first ensures that VulkanShaderUtil::Initialize has run. The fragment stage is
// compiled only when the vertex stage succeeded.
SpirvPair compilePair(benchmark::State& state) {
    world();
    SpirvPair pair;
    if (!VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_VERTEX_BIT, kVertex, pair.vertex) ||
        !VulkanShaderUtil::GLSLtoSPV(VK_SHADER_STAGE_FRAGMENT_BIT, kFragment, pair.fragment)) {
        state.SkipWithError("GLSL did not compile");
    }
    return pair;
}

// Both stages go into one manager because they share descriptor set 0. The raw device pointer
// stays valid while World lives.
std::shared_ptr<VulkanShaderResourceManager> reflectPair(SpirvPair const& pair) {
    auto resources = std::make_shared<VulkanShaderResourceManager>(world().device.get());
    resources->loadFromSpirv(pair.vertex, pair.fragment);
    return resources;
}

// Modules from the words, the pipeline with its layout and sets, then the
// VkPipeline itself.
std::unique_ptr<VulkanPipeline> buildPipeline(benchmark::State& state, SpirvPair const& pair,
                                              std::shared_ptr<VulkanShaderResourceManager> const& resources) {
    VkDevice const device = world().device->getDevice();
    auto vertex = std::make_shared<VulkanVertexShader>(device, pair.vertex);
    auto fragment = std::make_shared<VulkanFragmentShader>(device, pair.fragment);
    auto pipeline = std::make_unique<VulkanPipeline>(device, kFrames, resources, vertex, fragment);
    // Zeroed, so blending is off. Mask 0xf is 1 + 2 + 4 + 8, the bits for red, green, blue and
    // alpha. The one state matches the subpass's one colour attachment.
    VkPipelineColorBlendAttachmentState blend{};
    blend.colorWriteMask = 0xf;
    pipeline->addColorBlendAttachmentState(blend);
    pipeline->createPipeline(world().renderPass, 0);
    if (pipeline->getPipeline() == VK_NULL_HANDLE) {
        state.SkipWithError("no pipeline");
    }
    return pipeline;
}

// Calls destroyPipeline while the wrapper still exists, then frees the wrapper. The pointer is
// taken by reference, so the caller's is null afterwards.
void releasePipeline(std::unique_ptr<VulkanPipeline>& pipeline) {
    pipeline->destroyPipeline();
    pipeline.reset();
}

// The null length array makes GL read up to the terminating zero. A shader that fails to compile
// shows up later as a failed link in compileAndLinkEs.
GLuint compileEs(GLenum kind, const char* source) {
    GLuint const shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Compiles and links the pair; true when the program linked.
bool compileAndLinkEs() {
    GLuint const vertex = compileEs(GL_VERTEX_SHADER, kVertexEs);
    GLuint const fragment = compileEs(GL_FRAGMENT_SHADER, kFragmentEs);
    GLuint const program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    // Besides giving the result, the query makes the driver finish a link it may have deferred, so
    // its cost is timed.
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Deleting the program first detaches both shaders, so the next two deletes free them at once
    // and iterations pile up no objects.
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return linked == GL_TRUE;
}

void BM_First_VulkanCompile(benchmark::State& state) {
    world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(compilePair(state));
    }
}
// A fixed count of 1 stops the library from calling the function again with growing iteration
// counts, so the timed run stays the first.
BENCHMARK(BM_First_VulkanCompile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_First_VulkanReflect(benchmark::State& state) {
    SpirvPair const pair = compilePair(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reflectPair(pair));
    }
}
BENCHMARK(BM_First_VulkanReflect)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_First_VulkanPipeline(benchmark::State& state) {
    SpirvPair const pair = compilePair(state);
    auto const resources = reflectPair(pair);
    // Declared outside the loop so the finished pipeline survives it and its release is not timed.
    std::unique_ptr<VulkanPipeline> pipeline;
    for (auto _ : state) {
        pipeline = buildPipeline(state, pair, resources);
    }
    releasePipeline(pipeline);
}
BENCHMARK(BM_First_VulkanPipeline)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_First_GlesCompileLink(benchmark::State& state) {
    world();
    for (auto _ : state) {
        if (!compileAndLinkEs()) {
            state.SkipWithError("GLSL ES did not link");
        }
    }
}
BENCHMARK(BM_First_GlesCompileLink)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VulkanCompile(benchmark::State& state) {
    world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(compilePair(state));
    }
}
BENCHMARK(BM_VulkanCompile)->Unit(benchmark::kMillisecond);

void BM_VulkanReflect(benchmark::State& state) {
    SpirvPair const pair = compilePair(state);
    for (auto _ : state) {
        // The manager is a temporary, so its destruction is timed together with the reflection.
        benchmark::DoNotOptimize(reflectPair(pair));
    }
}
BENCHMARK(BM_VulkanReflect)->Unit(benchmark::kMillisecond);

void BM_VulkanPipeline(benchmark::State& state) {
    SpirvPair const pair = compilePair(state);
    auto const resources = reflectPair(pair);
    for (auto _ : state) {
        auto pipeline = buildPipeline(state, pair, resources);
        // Release happens with the clock stopped. The reflected resources serve all iterations,
        // while shader objects and pipeline are made anew.
        state.PauseTiming();
        releasePipeline(pipeline);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VulkanPipeline)->Unit(benchmark::kMillisecond);

// The whole road from GLSL text to a pipeline, the counterpart of the
// OpenGL ES compile and link below.
void BM_VulkanCompileReflectPipeline(benchmark::State& state) {
    world();
    for (auto _ : state) {
        SpirvPair const pair = compilePair(state);
        // Reflection runs inside the argument list, so it is timed too, and no result of an
        // earlier iteration is reused.
        auto pipeline = buildPipeline(state, pair, reflectPair(pair));
        state.PauseTiming();
        releasePipeline(pipeline);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VulkanCompileReflectPipeline)->Unit(benchmark::kMillisecond);

void BM_GlesCompileLink(benchmark::State& state) {
    world();
    for (auto _ : state) {
        if (!compileAndLinkEs()) {
            state.SkipWithError("GLSL ES did not link");
        }
    }
}
BENCHMARK(BM_GlesCompileLink)->Unit(benchmark::kMillisecond);

}  // namespace
