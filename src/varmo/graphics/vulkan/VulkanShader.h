#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varmo::graphics::effect {

// One shader stage: its Vulkan module and the SPIR-V words the module was
// made from, which the reflection reads. A shader that could not be made
// (code refused, GLSL that does not compile, Vulkan failure) keeps a null
// module; the failure is logged.
class VulkanShaderBase {
public:
    // `size` is in bytes and must be a whole number of words; anything else
    // is refused and leaves no code and no module.
    VulkanShaderBase(VkDevice device, VkShaderStageFlagBits stage, const std::uint32_t* code,
                     std::size_t size);
    VulkanShaderBase(VkDevice device, VkShaderStageFlagBits stage, std::vector<std::uint32_t> const& code);
    VulkanShaderBase(VkDevice device, VkShaderStageFlagBits stage, const char* glsl);
    virtual ~VulkanShaderBase();

    VulkanShaderBase(VulkanShaderBase const&) = delete;
    VulkanShaderBase& operator=(VulkanShaderBase const&) = delete;

    VkShaderModule getShaderModule() const { return shaderModule_; }
    std::vector<std::uint32_t> const& getSpirVCode() const { return spirvCode_; }
    VkShaderStageFlagBits getStage() const { return stage_; }

private:
    void _createModule();

    VkDevice device_;
    VkShaderModule shaderModule_ = VK_NULL_HANDLE;
    VkShaderStageFlagBits stage_;
    std::vector<std::uint32_t> spirvCode_;
};

class VulkanVertexShader : public VulkanShaderBase {
public:
    VulkanVertexShader(VkDevice device, const std::uint32_t* code, std::size_t size);
    VulkanVertexShader(VkDevice device, std::vector<std::uint32_t> const& code);
    VulkanVertexShader(VkDevice device, const char* glsl);
    ~VulkanVertexShader() override = default;
};

class VulkanFragmentShader : public VulkanShaderBase {
public:
    VulkanFragmentShader(VkDevice device, const std::uint32_t* code, std::size_t size);
    VulkanFragmentShader(VkDevice device, std::vector<std::uint32_t> const& code);
    VulkanFragmentShader(VkDevice device, const char* glsl);
    ~VulkanFragmentShader() override = default;
};

}  // namespace varmo::graphics::effect
