#pragma once

#include <glslang/Public/ShaderLang.h>
#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varmo::graphics::effect {

// The run-time GLSL compiler front and the shader-module helpers of the
// Vulkan back end. All members are static; the process state of the compiler
// is set up and torn down from the thread that builds shaders.
class VulkanShaderUtil {
public:
    VulkanShaderUtil() = delete;

    // Sets up the compiler's process state once; later calls do nothing.
    static void Initialize();
    // Tears it down when it is set up; otherwise does nothing.
    static void Finalize();
    static bool IsInitialized() { return _isInitialized; }

    // Every Vulkan graphics device attaches itself when it initialises and
    // detaches when it is released: the compiler is set up with the first and
    // torn down with the last.
    static void AttachDevice();
    static void DetachDevice();
    static unsigned AttachedDeviceCount() { return _attachedDevices; }

    // The compiler language of a Vulkan stage. A stage outside the six single
    // stage bits answers EShLangCount, which no compilation accepts.
    static EShLanguage GetLanguage(VkShaderStageFlagBits stage);

    static void initializeResources(TBuiltInResource& resources);

    // Compiles one GLSL source. On success replaces `spirv` with the words and
    // returns true; on failure logs the compiler's messages as an error,
    // leaves `spirv` as it was and returns false.
    static bool GLSLtoSPV(VkShaderStageFlagBits stage, const char* source, std::vector<std::uint32_t>& spirv);

    // `size` is in bytes. A null pointer, a zero size or a size that is not a
    // whole number of words is refused with a log line and
    // VK_ERROR_INITIALIZATION_FAILED, and no module is asked of Vulkan.
    static VkResult BuildShaderModuleWithSPV(VkDevice device, const std::uint32_t* code, std::size_t size,
                                             VkShaderModule* module);
    static VkResult BuildShaderModuleWithSPV(VkDevice device, std::vector<std::uint32_t> code,
                                             VkShaderModule* module);
    // A source that does not compile gives VK_ERROR_INITIALIZATION_FAILED and
    // no module.
    static VkResult BuildShaderModuleWithGLSL(VkDevice device, VkShaderStageFlagBits stage,
                                              const char* source, VkShaderModule* module);
    static void DestroyShader(VkDevice device, VkShaderModule module);

private:
    static bool _isInitialized;
    static unsigned _attachedDevices;
};

}  // namespace varmo::graphics::effect
