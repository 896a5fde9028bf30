/*
 * Turns GLSL source into SPIR-V words with glslang and wraps SPIR-V words in Vulkan shader
 * modules. A GLSL build passes through stage mapping, parsing, linking and translation, then joins
 * the path that takes ready-made words. Compiling needs the compiler's process state, which a flag
 * records and a count of attached devices brings up and down; wrapping existing words does not
 * touch it. The flag and the count are plain statics, so calls that change them must not overlap
 * each other or a compilation.
 */
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"

#include <glslang/SPIRV/GlslangToSpv.h>

#include <memory>
#include <string>

#include "varmo/common/Log.h"

namespace varmo::graphics::effect {

using common::kTagCore;

// GLSLtoSPV reads this flag to refuse work outside the span between set-up and tear-down.
bool VulkanShaderUtil::_isInitialized = false;
// Attaches not yet matched by a detach. Initialize and Finalize do not consult it, so a direct
// Finalize takes effect whatever the count.
unsigned VulkanShaderUtil::_attachedDevices = 0;

namespace {

// SPIR-V generation under Vulkan's rules.
constexpr EShMessages kMessages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
// Applies only to sources without a #version directive.
constexpr int kDefaultVersion = 100;

// Either log may be null and is then printed as an empty string, because %s must not receive a
// null pointer. The stage appears as its bit value, so a fragment shader shows as 16.
void logCompileFailure(const char* what, VkShaderStageFlagBits stage, const char* infoLog,
                       const char* debugLog) {
    common::log2Error(kTagCore, "GLSL %s failed for shader stage %d: %s%s", what, static_cast<int>(stage),
                      infoLog != nullptr ? infoLog : "", debugLog != nullptr ? debugLog : "");
}

}  // namespace

void VulkanShaderUtil::Initialize() {
    if (!_isInitialized) {
        glslang::InitializeProcess();
        _isInitialized = true;
    }
}

void VulkanShaderUtil::Finalize() {
    if (_isInitialized) {
        glslang::FinalizeProcess();
        _isInitialized = false;
    }
}

// Initialize's own check turns later attaches into mere counting. Two attaches followed by two
// detaches take the count through 1, 2, 1, 0, with the tear-down at the final step.
void VulkanShaderUtil::AttachDevice() {
    ++_attachedDevices;
    Initialize();
}

void VulkanShaderUtil::DetachDevice() {
    // The count is unsigned: taking one from zero would wrap it to the largest value, and later
    // detaches would no longer reach zero.
    if (_attachedDevices == 0) {
        return;
    }
    if (--_attachedDevices == 0) {
        Finalize();
    }
}

EShLanguage VulkanShaderUtil::GetLanguage(VkShaderStageFlagBits stage) {
    switch (stage) {
        case VK_SHADER_STAGE_VERTEX_BIT:
            return EShLangVertex;
        case VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT:
            return EShLangTessControl;
        case VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT:
            return EShLangTessEvaluation;
        case VK_SHADER_STAGE_GEOMETRY_BIT:
            return EShLangGeometry;
        case VK_SHADER_STAGE_FRAGMENT_BIT:
            return EShLangFragment;
        case VK_SHADER_STAGE_COMPUTE_BIT:
            return EShLangCompute;
        // Combined masks land here too: vertex with fragment is 1 | 16 = 17, which matches no
        // case, since one compilation handles one stage.
        default:
            // The host process is not ours to end: the compilation fails
            // instead, and its caller says why.
            return EShLangCount;
    }
}

// Fills the limits glslang checks a source against and offers to it as gl_Max constants. They are
// fixed numbers rather than values queried from the device, so passing them does not prove that a
// device accepts the shader. Fields not assigned here keep the caller's value, which is why
// GLSLtoSPV hands in a zeroed structure.
void VulkanShaderUtil::initializeResources(TBuiltInResource& r) {
    r.maxLights = 32;
    r.maxClipPlanes = 6;
    r.maxTextureUnits = 32;
    r.maxTextureCoords = 32;
    r.maxVertexAttribs = 64;
    r.maxVertexUniformComponents = 4096;
    r.maxVaryingFloats = 64;
    r.maxVertexTextureImageUnits = 32;
    r.maxCombinedTextureImageUnits = 80;
    r.maxTextureImageUnits = 32;
    r.maxFragmentUniformComponents = 4096;
    r.maxDrawBuffers = 32;
    r.maxVertexUniformVectors = 128;
    r.maxVaryingVectors = 8;
    r.maxFragmentUniformVectors = 16;
    r.maxVertexOutputVectors = 16;
    r.maxFragmentInputVectors = 15;
    r.minProgramTexelOffset = -8;
    r.maxProgramTexelOffset = 7;
    r.maxClipDistances = 8;
    r.maxComputeWorkGroupCountX = 65535;
    r.maxComputeWorkGroupCountY = 65535;
    r.maxComputeWorkGroupCountZ = 65535;
    r.maxComputeWorkGroupSizeX = 1024;
    r.maxComputeWorkGroupSizeY = 1024;
    r.maxComputeWorkGroupSizeZ = 64;
    r.maxComputeUniformComponents = 1024;
    r.maxComputeTextureImageUnits = 16;
    r.maxComputeImageUniforms = 8;
    r.maxComputeAtomicCounters = 8;
    r.maxComputeAtomicCounterBuffers = 1;
    r.maxVaryingComponents = 60;
    r.maxVertexOutputComponents = 64;
    r.maxGeometryInputComponents = 64;
    r.maxGeometryOutputComponents = 128;
    r.maxFragmentInputComponents = 128;
    r.maxImageUnits = 8;
    r.maxCombinedImageUnitsAndFragmentOutputs = 8;
    r.maxCombinedShaderOutputResources = 8;
    r.maxImageSamples = 0;
    // Zero grants a stage no image uniforms. Among the graphics stages only the fragment stage
    // gets some, so the combined limit equals its 8.
    r.maxVertexImageUniforms = 0;
    r.maxTessControlImageUniforms = 0;
    r.maxTessEvaluationImageUniforms = 0;
    r.maxGeometryImageUniforms = 0;
    r.maxFragmentImageUniforms = 8;
    r.maxCombinedImageUniforms = 8;
    r.maxGeometryTextureImageUnits = 16;
    r.maxGeometryOutputVertices = 256;
    r.maxGeometryTotalOutputComponents = 1024;
    r.maxGeometryUniformComponents = 1024;
    r.maxGeometryVaryingComponents = 64;
    r.maxTessControlInputComponents = 128;
    r.maxTessControlOutputComponents = 128;
    r.maxTessControlTextureImageUnits = 16;
    r.maxTessControlUniformComponents = 1024;
    r.maxTessControlTotalOutputComponents = 4096;
    r.maxTessEvaluationInputComponents = 128;
    r.maxTessEvaluationOutputComponents = 128;
    r.maxTessEvaluationTextureImageUnits = 16;
    r.maxTessEvaluationUniformComponents = 1024;
    r.maxTessPatchComponents = 120;
    r.maxPatchVertices = 32;
    r.maxTessGenLevel = 64;
    r.maxViewports = 16;
    r.maxVertexAtomicCounters = 0;
    r.maxTessControlAtomicCounters = 0;
    r.maxTessEvaluationAtomicCounters = 0;
    r.maxGeometryAtomicCounters = 0;
    r.maxFragmentAtomicCounters = 8;
    r.maxCombinedAtomicCounters = 8;
    r.maxAtomicCounterBindings = 1;
    r.maxVertexAtomicCounterBuffers = 0;
    r.maxTessControlAtomicCounterBuffers = 0;
    r.maxTessEvaluationAtomicCounterBuffers = 0;
    r.maxGeometryAtomicCounterBuffers = 0;
    r.maxFragmentAtomicCounterBuffers = 1;
    r.maxCombinedAtomicCounterBuffers = 1;
    r.maxAtomicCounterBufferSize = 16384;
    r.maxTransformFeedbackBuffers = 4;
    r.maxTransformFeedbackInterleavedComponents = 64;
    r.maxCullDistances = 8;
    r.maxCombinedClipAndCullDistances = 8;
    r.maxSamples = 4;
    // Mesh, task and dual-source limits: no vertex or fragment shader reads them.
    r.maxMeshOutputVerticesNV = 256;
    r.maxMeshOutputPrimitivesNV = 512;
    r.maxMeshWorkGroupSizeX_NV = 32;
    r.maxMeshWorkGroupSizeY_NV = 1;
    r.maxMeshWorkGroupSizeZ_NV = 1;
    r.maxTaskWorkGroupSizeX_NV = 32;
    r.maxTaskWorkGroupSizeY_NV = 1;
    r.maxTaskWorkGroupSizeZ_NV = 1;
    r.maxMeshViewCountNV = 4;
    r.maxMeshOutputVerticesEXT = 256;
    r.maxMeshOutputPrimitivesEXT = 256;
    r.maxMeshWorkGroupSizeX_EXT = 128;
    r.maxMeshWorkGroupSizeY_EXT = 128;
    r.maxMeshWorkGroupSizeZ_EXT = 128;
    r.maxTaskWorkGroupSizeX_EXT = 128;
    r.maxTaskWorkGroupSizeY_EXT = 128;
    r.maxTaskWorkGroupSizeZ_EXT = 128;
    r.maxMeshViewCountEXT = 4;
    r.maxDualSourceDrawBuffersEXT = 1;
    // These switches permit loop and indexing forms that a restricted GLSL ES implementation may
    // leave out. With whileLoops off, for example, glslang would reject a while loop.
    r.limits.nonInductiveForLoops = true;
    r.limits.whileLoops = true;
    r.limits.doWhileLoops = true;
    r.limits.generalUniformIndexing = true;
    r.limits.generalAttributeMatrixVectorIndexing = true;
    r.limits.generalVaryingIndexing = true;
    r.limits.generalSamplerIndexing = true;
    r.limits.generalVariableIndexing = true;
    r.limits.generalConstantMatrixVectorIndexing = true;
}

// Works on local objects until the final swap, which is how every early return leaves the caller's
// words alone. The stage is linked by itself, so a mismatch between vertex outputs and fragment
// inputs does not show up here.
bool VulkanShaderUtil::GLSLtoSPV(VkShaderStageFlagBits stage, const char* source,
                                 std::vector<std::uint32_t>& spirv) {
    if (!_isInitialized) {
        common::log2Error(kTagCore,
                          "GLSL compilation for shader stage %d before the compiler was initialised",
                          static_cast<int>(stage));
        return false;
    }
    if (source == nullptr) {
        common::log2Error(kTagCore, "GLSL compilation for shader stage %d without a source",
                          static_cast<int>(stage));
        return false;
    }
    EShLanguage const language = GetLanguage(stage);
    // EShLangCount is the number of stages, not a stage, so it has to be stopped before it reaches
    // TShader.
    if (language == EShLangCount) {
        common::log2Error(kTagCore, "GLSL compilation failed: unknown shader stage %d",
                          static_cast<int>(stage));
        return false;
    }

    TBuiltInResource resources{};
    initializeResources(resources);
    auto shader = std::make_unique<glslang::TShader>(language);
    // setStrings keeps the address it is given, here that of the parameter, which outlives the
    // parse. No lengths are passed, so the source must end in a null character.
    shader->setStrings(&source, 1);
    // Declared after the shader it refers to, so it is released first.
    auto program = std::make_unique<glslang::TProgram>();

    // This includer resolves nothing, so a source has to be complete without #include files.
    glslang::TShader::ForbidIncluder includer;
    // The first false lets a #version directive in the source win over the default version; the
    // second leaves forward-compatible mode off.
    if (!shader->parse(&resources, kDefaultVersion, ENoProfile, false, false, kMessages, includer)) {
        logCompileFailure("parsing", stage, shader->getInfoLog(), shader->getInfoDebugLog());
        return false;
    }
    // The program stores a bare pointer; ownership stays with the unique_ptr above.
    program->addShader(shader.get());
    if (!program->link(kMessages)) {
        logCompileFailure("linking", stage, program->getInfoLog(), program->getInfoDebugLog());
        return false;
    }
    // The translator appends to what the vector holds, and a failure above
    // must leave the caller's words alone: translate into a fresh vector.
    std::vector<std::uint32_t> words;
    // getIntermediate gives null for a stage the program lacks. The dereference relies on the
    // shader having been added under this same language and linked.
    glslang::GlslangToSpv(*program->getIntermediate(language), words);
    spirv.swap(words);
    return true;
}

VkResult VulkanShaderUtil::BuildShaderModuleWithSPV(VkDevice device, const std::uint32_t* code,
                                                    std::size_t size, VkShaderModule* module) {
    // Only the shape is checked: 12 bytes pass as three words, while 10 are refused because 10 % 4
    // is 2. On refusal the output handle is set to null, so the caller is not left with an
    // uninitialised one.
    if (code == nullptr || size == 0 || size % sizeof(std::uint32_t) != 0) {
        common::log2Error(kTagCore,
                          "refused a shader module of %zu bytes: SPIR-V is a non-empty run of 4-byte words",
                          size);
        *module = VK_NULL_HANDLE;
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.pNext = nullptr;
    info.flags = 0;
    info.codeSize = size;
    info.pCode = code;
    // No allocation callbacks are given, and DestroyShader has to match that by passing none
    // either.
    return vkCreateShaderModule(device, &info, nullptr, module);
}

// Converts the word count to bytes, so three words become 12 and an empty vector is refused as
// size zero. The words may go away on return, because Vulkan does not need them after the module
// is created.
VkResult VulkanShaderUtil::BuildShaderModuleWithSPV(VkDevice device, std::vector<std::uint32_t> code,
                                                    VkShaderModule* module) {
    return BuildShaderModuleWithSPV(device, code.data(), code.size() * sizeof(std::uint32_t), module);
}

VkResult VulkanShaderUtil::BuildShaderModuleWithGLSL(VkDevice device, VkShaderStageFlagBits stage,
                                                     const char* source, VkShaderModule* module) {
    std::vector<std::uint32_t> spirv;
    // The reason has already been logged by GLSLtoSPV; the returned code does not tell a bad
    // source from an uninitialised compiler.
    if (!GLSLtoSPV(stage, source, spirv)) {
        *module = VK_NULL_HANDLE;
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    return BuildShaderModuleWithSPV(device, std::move(spirv), module);
}

// Vulkan ignores a null handle, so the result of a refused build may be passed here. Pipelines
// already created from the module stay usable.
void VulkanShaderUtil::DestroyShader(VkDevice device, VkShaderModule module) {
    vkDestroyShaderModule(device, module, nullptr);
}

}  // namespace varmo::graphics::effect
