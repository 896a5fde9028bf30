/*
 * Builds Vulkan shader modules from raw SPIR-V words, a SPIR-V vector or GLSL text. Accepted input
 * first lands in spirvCode_, and _createModule then builds from that copy, so the stored words and
 * the module agree. The constructors return no status, so a caller learns of a failure from a null
 * getShaderModule(). The vertex and fragment classes just fix the stage.
 */
#include "varmo/graphics/vulkan/VulkanShader.h"

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"

namespace varmo::graphics::effect {

using common::kTagCore;

VulkanShaderBase::VulkanShaderBase(VkDevice device, VkShaderStageFlagBits stage, const std::uint32_t* code,
                                   std::size_t size)
    : device_(device), stage_(stage) {
    if (code == nullptr || size == 0 || size % sizeof(std::uint32_t) != 0) {
        // Refused, with its log line, by the module builder.
        VulkanShaderUtil::BuildShaderModuleWithSPV(device_, code, size, &shaderModule_);
        return;
    }
    // `size` counts bytes while the pointer steps in words: 64 bytes copy 16 words. The check
    // above has ruled out a remainder.
    spirvCode_.assign(code, code + size / sizeof(std::uint32_t));
    _createModule();
}

VulkanShaderBase::VulkanShaderBase(VkDevice device, VkShaderStageFlagBits stage,
                                   std::vector<std::uint32_t> const& code)
    : device_(device), stage_(stage), spirvCode_(code) {
    _createModule();
}

VulkanShaderBase::VulkanShaderBase(VkDevice device, VkShaderStageFlagBits stage, const char* glsl)
    : device_(device), stage_(stage) {
    // A failed compile is logged by the compiler and leaves no code: asking
    // Vulkan for a module from nothing would only be refused.
    if (VulkanShaderUtil::GLSLtoSPV(stage_, glsl, spirvCode_)) {
        _createModule();
    }
}

VulkanShaderBase::~VulkanShaderBase() {
    // The module belongs to device_, so the device must still exist when the shader is destroyed.
    if (shaderModule_ != VK_NULL_HANDLE) {
        VulkanShaderUtil::DestroyShader(device_, shaderModule_);
    }
}

void VulkanShaderBase::_createModule() {
    VkResult const result = VulkanShaderUtil::BuildShaderModuleWithSPV(device_, spirvCode_, &shaderModule_);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "shader module of stage %d not created: VkResult %d",
                          static_cast<int>(stage_), static_cast<int>(result));
        // The destructor tests for null, so this keeps it from destroying a handle that was not
        // created.
        shaderModule_ = VK_NULL_HANDLE;
    }
}

VulkanVertexShader::VulkanVertexShader(VkDevice device, const std::uint32_t* code, std::size_t size)
    : VulkanShaderBase(device, VK_SHADER_STAGE_VERTEX_BIT, code, size) {}
VulkanVertexShader::VulkanVertexShader(VkDevice device, std::vector<std::uint32_t> const& code)
    : VulkanShaderBase(device, VK_SHADER_STAGE_VERTEX_BIT, code) {}
// The stage passed here also tells the GLSL compiler which kind of shader the text is.
VulkanVertexShader::VulkanVertexShader(VkDevice device, const char* glsl)
    : VulkanShaderBase(device, VK_SHADER_STAGE_VERTEX_BIT, glsl) {}

VulkanFragmentShader::VulkanFragmentShader(VkDevice device, const std::uint32_t* code, std::size_t size)
    : VulkanShaderBase(device, VK_SHADER_STAGE_FRAGMENT_BIT, code, size) {}
VulkanFragmentShader::VulkanFragmentShader(VkDevice device, std::vector<std::uint32_t> const& code)
    : VulkanShaderBase(device, VK_SHADER_STAGE_FRAGMENT_BIT, code) {}
VulkanFragmentShader::VulkanFragmentShader(VkDevice device, const char* glsl)
    : VulkanShaderBase(device, VK_SHADER_STAGE_FRAGMENT_BIT, glsl) {}

}  // namespace varmo::graphics::effect
