#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/texture/SamplerLayer.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/graphics/vulkan/SpecializationConstantType.h"

namespace spirv_cross {
class Compiler;
}

namespace varmo::graphics {
class VulkanDevice;
}

namespace varmo::graphics::effect {

namespace vulkan {
// The vertex inputs of one vertex-buffer binding, packed tightly in location
// order. In a namespace of its own: the Metal pipeline has another record of
// this name, and two classes of one name in a program are one class to the
// linker (unoptimised code destroyed the Metal record with this one's
// destructor and read past it).
struct VertexAttributeInfo {
    std::uint32_t stride = 0;
    std::vector<std::pair<buffer::VertexSemantic, VkVertexInputAttributeDescription>> attributes;
};
}  // namespace vulkan

struct VulkanUniformBlockStructureInfo {
    // Block kinds.
    static constexpr std::uint32_t kFrameConstant = 0;
    static constexpr std::uint32_t kDynamic = 1;

    std::uint32_t size = 0;
    std::uint32_t set = 0;
    std::uint32_t binding = 0;
    std::uint32_t blockKind = kDynamic;
    // Byte offset of every member whose name is an engine parameter.
    std::map<EffectParameterType, std::uint32_t> members;
};

struct TextureBindingInfo {
    std::uint32_t set = 0;
    std::uint32_t binding = 0;
    std::uint32_t descriptorCount = 0;
};

struct PushConstantStructureInfo {
    EffectParameterType type;
    std::uint32_t size;
    std::uint32_t offset;
};

struct SpecializationConstantInfo {
    SpecializationConstantType type;
    std::uint32_t constantId;
    std::uint32_t size;
};

// What a pipeline needs to know of one vertex and one fragment shader, read
// from their SPIR-V. Shaders meet the engine by name: vertex inputs carry the
// vertex-semantic names; textures, samplers and the members of uniform and
// push-constant blocks the effect-parameter names; a uniform block whose
// variable name contains "Const" is constant for a frame; a specialization
// constant "MAX_TEXTURE_DESCRIPTORS" sizes texture arrays.
class VulkanShaderResourceManager {
public:
    using SetBindings = std::map<std::uint32_t, std::vector<VkDescriptorSetLayoutBinding>>;
    using UniformBlockTable =
        std::map<std::pair<std::uint32_t, std::uint32_t>, VulkanUniformBlockStructureInfo>;
    using TextureLayerTable = std::map<texture::TextureLayer, TextureBindingInfo>;
    using SamplerLayerTable = std::map<texture::SamplerLayer, std::pair<std::uint32_t, std::uint32_t>>;

    // The texture-array size starts as the device's per-stage limit of
    // sampled images.
    explicit VulkanShaderResourceManager(VulkanDevice* device);
    virtual ~VulkanShaderResourceManager() = default;

    // Reflects both shaders and returns true. Malformed SPIR-V raises the
    // reflection library's exception (a std::runtime_error), with the tables
    // then partly filled. Meant to be called once.
    bool loadFromSpirv(std::vector<std::uint32_t> const& vertexSpirv,
                       std::vector<std::uint32_t> const& fragmentSpirv);

    std::map<std::uint32_t, vulkan::VertexAttributeInfo> const& getVertexInputAttributeTable() const {
        return vertexAttributeTable_;
    }
    std::vector<VkVertexInputBindingDescription> getVertexInputBindingDescriptions(
        VkVertexInputRate rate) const;
    std::vector<VkVertexInputAttributeDescription> getVertexInputAttributeDescriptions() const;

    SetBindings getDescriptorSetToLayoutBindingsTable() const { return descriptorSetToLayoutBindings_; }
    UniformBlockTable getUniformBlockStructureInfo() const { return uniformBlockStructureInfo_; }
    SamplerLayerTable getSamplerLayerBindingTable() const { return samplerLayerBindingTable_; }
    TextureLayerTable const& getTextureLayerBindingTable() const { return textureLayerBindingTable_; }
    bool getTextureBindingInfo(texture::TextureLayer layer, std::uint32_t& set, std::uint32_t& binding,
                               std::uint32_t& count) const;

    // Raises std::out_of_range for a stage without a list; after a load the
    // vertex (1) and fragment (16) stages both have one.
    std::vector<PushConstantStructureInfo> const& getPushConstantList(std::uint32_t stage) const {
        return pushConstantLists_.at(stage);
    }
    std::vector<SpecializationConstantInfo> getSpecializationConstantInfos(std::uint32_t stage) const;
    std::uint32_t getMaxTextureDescriptors() const { return maxTextureDescriptors_; }

    // Writes `size` bytes of one member of the block at (set, binding) into a
    // uniform buffer's bytes, at baseOffset plus the member's offset. False,
    // with nothing written, for a missing block or member or a write past the
    // buffer's capacity. A position past the buffer's valid bytes raises the
    // byte array's std::out_of_range.
    bool updateUniformBlockMemberValue(EffectParameterType type, std::uint32_t set, std::uint32_t binding,
                                       std::shared_ptr<base::container::ByteArray> const& buffer,
                                       const void* data, std::uint32_t baseOffset, std::uint32_t size);

private:
    void _extractVertexAttributes(spirv_cross::Compiler const& compiler);
    void _extractSpecializationConstant(spirv_cross::Compiler const& compiler, VkShaderStageFlagBits stage);
    void _extractLayoutBindings(spirv_cross::Compiler const& compiler, VkShaderStageFlagBits stage);
    void _extractPushConstants(spirv_cross::Compiler const& compiler, VkShaderStageFlagBits stage);
    void _addDescriptorSetLayoutBinding(VkShaderStageFlagBits stage, std::uint32_t set, std::uint32_t binding,
                                        VkDescriptorType type, std::uint32_t count);

    SetBindings descriptorSetToLayoutBindings_;
    std::map<std::uint32_t, vulkan::VertexAttributeInfo> vertexAttributeTable_;
    UniformBlockTable uniformBlockStructureInfo_;
    TextureLayerTable textureLayerBindingTable_;
    SamplerLayerTable samplerLayerBindingTable_;
    std::map<std::uint32_t, std::vector<PushConstantStructureInfo>> pushConstantLists_;
    std::vector<SpecializationConstantInfo> vertexSpecializationConstants_;
    std::vector<SpecializationConstantInfo> fragmentSpecializationConstants_;
    std::uint32_t maxTextureDescriptors_;
    std::uint32_t fragmentMaxTextureDescriptors_ = 16;
};

}  // namespace varmo::graphics::effect
